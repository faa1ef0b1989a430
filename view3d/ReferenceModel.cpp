/*
 * Reads a reference figure from a model file, fits it to a body height and hands it to the
 * document, which owns it from then on. Both load commands read and check the file first and end
 * in installFigure; the plain load asks for height and rotation in between, while Load Previous
 * takes the values remembered by the last install. The opacity dialog applies changes while it is
 * open and restores the opening value on Cancel. Display options and remembered values are
 * globals, so they outlive a cleared figure. installReferenceModelCommands ties these functions to
 * the command numbers.
 */
#include "view3d/ReferenceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/paths/PathUtils.h"
#include "core/records/RecordPool.h"
#include "core/settings/Options.h"
#include "core/ui/FileFilter.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "importers/ImportFormats.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "view3d/KovrelView.h"

// Goes up on each clear and each install and is copied into the document, so loading the same file
// again still yields a new generation. An install advances it by two, because it clears first.
int g_refModelIdCounter = 0;

namespace {

constexpr int kLoadDialogId = 507;
constexpr int kOpacityDialogId = 512;

QString controlText(int dialog, int control, const char* english)
{
    return QString::fromStdString(loadControlText(dialog, control, english));
}

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isDaePath(const std::string& path)
{
    return lowerExtension(path) == ".dae";
}

void forEachFaceWithArea(CModel& model, void (*action)(CFace&), int* count = nullptr)
{
    // Only the number of corners is tested, not the area itself. The count is added to the
    // caller's variable, which therefore has to start at zero.
    for (CModelObject* o : model.objects)
        for (CFace* f : o->faces)
            if (f->corners.size() >= 3) {
                action(*f);
                if (count)
                    ++*count;
            }
}

// Message 509 with the warning icon: the reference model could not be read.
void reportReferenceModelUnread()
{
    showMessage(509, MsgButtons::Ok, MsgIcon::Warning);
}

// Frames the 3D camera on the figure (the main window's left pane).
void frameFigure(ViewHost* host)
{
    if (host == nullptr)
        return;
    // The cast gives null when the pane is not a CKovrelView, and framing is then skipped.
    if (auto* view = qobject_cast<CKovrelView*>(host->pane(0)))
        view->frameReferenceModel();
}

// Fits, installs, repaints and frames: the common end of Load and Load Previous.
void installFigure(ViewHost* host, CModel* model, const std::string& path, double heightMM, bool rotate)
{
    // The figure is fitted before the document gets it, so the repaint already finds it at its
    // final size. Framing comes last, when the new figure is installed.
    fitAsReferenceModel(*model, heightMM, rotate);
    setReferenceModel(model, g_pGFdoc, path, heightMM, rotate);
    coreUi().updateAllViews(0);
    frameFigure(host);
}

QLineEdit* numberEdit(int id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // The ctl_ names are the keys by which CRefModelLoadDialog::prepare() finds the controls it
    // shows or hides.
    edit->setObjectName(QString("ctl_%1").arg(id));
    edit->setMaxLength(6);
    return edit;
}

QLabel* staticText(int dialog, int id, const char* english, QWidget* parent)
{
    auto* label = plainLabel(controlText(dialog, id, english), parent);
    label->setObjectName(QString("ctl_%1").arg(id));
    return label;
}

// "OK" (default) and "Cancel" as controls 1 and 2, running the dialog's accept() and reject().
QDialogButtonBox* okCancelButtons(QDialog* dialog, int dialogId)
{
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(controlText(dialogId, 1, "OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ctl_1");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(controlText(dialogId, 2, "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("ctl_2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The range message of a number edit; the edit gets the focus again.
void rangeMessage(QLineEdit* edit, int low, int high)
{
    coreUi().message(0, formatMessage("Please enter an integer between %d and %d.", {low, high}), MsgButtons::Ok,
                     MsgIcon::Warning);
    edit->setFocus();
    edit->selectAll();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading, fitting, installing

CModel* loadReferenceModelFile(const std::filesystem::path& path, GFdoc* document, bool* reported)
{
    // Cleared before the first return, so that an unsupported format leaves it false and the
    // caller shows message 509 itself.
    if (reported)
        *reported = false;
    const ImportFormatEntry* row = findImportFormat(getFileExtension(path.string()));
    if (row == nullptr || !row->referenceFigure)
        return nullptr;
    auto model = std::make_unique<CModel>(document);
    const int status = readModelFile(*row, path, *model);
    if (reported)
        *reported = status == kImportReported;
    // A model that cannot serve gives its memory back to the system at once.
    const auto fail = [&model]() -> CModel* {
        // The model must be destroyed first; until then its memory is still in use and cannot be
        // given back.
        model.reset();
        recordpool::giveBackFreeMemory();
        return nullptr;
    };
    if (status != 0)
        return fail();
    int faces = 0;
    forEachFaceWithArea(*model, [](CFace& f) { f.computePlane(); }, &faces);
    model->computeBoundingBox();
    // A usable figure has at least one face with three or more corners and a finite size above
    // zero. The negated comparison also catches NaN, and isfinite catches infinity.
    if (faces == 0 || !(model->size > 0.0) || !std::isfinite(model->size))
        return fail();
    return model.release();
}

void clearReferenceModel(GFdoc& document)
{
    // Deleting null does nothing, so this also works on a document without a figure. The
    // remembered path, height and rotation stay, which keeps Load Previous working after a clear.
    delete document.referenceModel;
    document.referenceModel = nullptr;
    document.referenceModelPath.clear();
    document.referenceModelGeneration = ++g_refModelIdCounter;
}

void setReferenceModel(CModel* model, GFdoc* document, const std::string& path, double heightMM, bool rotateZupToYup)
{
    // Deletes the old figure and empties the stored path, so neither model nor path may refer to
    // what the document holds at this moment.
    clearReferenceModel(*document);
    document->referenceModel = model;
    document->referenceModelPath = path;
    document->referenceModelHeightMM = heightMM;
    document->referenceModelZUpToYUp = rotateZupToYup;
    document->referenceModelGeneration = ++g_refModelIdCounter;
    sRefModelLastFilePath = path;
    // Rounded to whole centimetres: 1756 mm gives 175.6 + 0.5 = 176.1, kept as 176.
    iRefModelLastHeightCM = static_cast<int>(heightMM / 10.0 + 0.5);
    bRefModelLastRotateZupToYup = rotateZupToYup;
    // A newly installed figure is shown even if the previous one had been hidden.
    bShowReferenceModel = true;
}

int proposedReferenceHeightCM(const CModel& model, bool dae)
{
    // A .dae figure is taken as Z-up, so its height lies along z; for other formats it lies along
    // y.
    const double extent = dae ? model.boxMax.z - model.boxMin.z : model.boxMax.y - model.boxMin.y;
    // Checked as a double before it becomes an int: the extent comes from the file.
    const double proposed = extent * 10.0 + 0.5;
    // Limits the result to 30..300, the range accept() allows. An extent of 17.5 gives 175.5 and
    // proposes 175; one of 30.1 gives 301.5, so the last used height is proposed instead.
    if (std::isfinite(proposed) && proposed >= 30.0 && proposed < 301.0)
        return static_cast<int>(proposed);
    return iRefModelLastHeightCM;
}

std::string referenceSizeText(const CModel& model)
{
    char text[128];
    std::snprintf(text, sizeof text, "W %.2f x H %.2f x D %.2f", model.boxMax.x - model.boxMin.x,
                  model.boxMax.y - model.boxMin.y, model.boxMax.z - model.boxMin.z);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Dialog 507

CRefModelLoadDialog::CRefModelLoadDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString("dlg_%1").arg(kLoadDialogId));
    setWindowTitle(controlText(kLoadDialogId, 0, "Load Reference Model"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The rows for centimetres and for feet and inches are both built here; prepare() later hides
    // the one that does not fit the length unit.
    grid->addWidget(plainLabel(controlText(kLoadDialogId, -1, "Size in file:"), this), 0, 0);
    size_ = staticText(kLoadDialogId, 1306, "", this);
    grid->addWidget(size_, 0, 1, 1, 4);
    grid->addWidget(staticText(kLoadDialogId, 1309, "Body height (cm):", this), 1, 0);
    height_ = numberEdit(1304, this);
    grid->addWidget(height_, 1, 1);
    grid->addWidget(staticText(kLoadDialogId, 1310, "Body height:", this), 2, 0);
    feet_ = numberEdit(1311, this);
    grid->addWidget(feet_, 2, 1);
    grid->addWidget(staticText(kLoadDialogId, 1312, "ft", this), 2, 2);
    inches_ = numberEdit(1313, this);
    grid->addWidget(inches_, 2, 3);
    grid->addWidget(staticText(kLoadDialogId, 1314, "in", this), 2, 4);
    layout->addLayout(grid);
    rotate_ = new QCheckBox(controlText(kLoadDialogId, 1305, "Rotate to stand upright (Z-up to Y-up)"), this);
    rotate_->setObjectName("ctl_1305");
    layout->addWidget(rotate_);
    layout->addWidget(okCancelButtons(this, kLoadDialogId));
}

bool CRefModelLoadDialog::inchesUnit() const
{
    return iLengthUnitID == 1;
}

void CRefModelLoadDialog::prepare()
{
    // Copies the public fields into the controls, so the caller must set them after construction
    // and before the dialog is first shown.
    prepared_ = true;
    size_->setText(QString::fromStdString(sizeText));
    const bool inches = inchesUnit();
    if (inches) {
        // 175 cm is 1750 / 25.4 = 68.9 inches, rounded to 69, which gives 5 ft 9 in. This replaces
        // whatever feet and inches the caller had set.
        const int total = static_cast<int>(heightCM * 10 / 25.4 + 0.5);
        feet = total / 12;
        this->inches = total % 12;
    }
    height_->setText(QString::number(heightCM));
    feet_->setText(QString::number(feet));
    inches_->setText(QString::number(this->inches));
    rotate_->setChecked(rotate != 0);
    // The lookups are used without a null test, so these ids must match controls created in the
    // constructor.
    for (int id : {1309, 1304})
        findChild<QWidget*>(QString("ctl_%1").arg(id))->setVisible(!inches);
    for (int id : {1310, 1311, 1312, 1313, 1314})
        findChild<QWidget*>(QString("ctl_%1").arg(id))->setVisible(inches);
}

void CRefModelLoadDialog::showEvent(QShowEvent* event)
{
    // Only the first show fills the controls; showing the dialog again must not overwrite what was
    // typed.
    if (!prepared_)
        prepare();
    QDialog::showEvent(event);
}

void CRefModelLoadDialog::accept()
{
    // Each failed check returns before QDialog::accept(), so the dialog stays open. The result
    // fields are written only once the numbers in use have passed.
    if (inchesUnit()) {
        const QString height = fieldName(controlText(kLoadDialogId, 1310, "Body height:"));
        const auto inUnit = [&height](int unitId, const char* unit) {
            return QString("%1 (%2)").arg(height, controlText(kLoadDialogId, unitId, unit));
        };
        const std::optional<double> typedFeet = readNumberField(feet_, inUnit(1312, "ft"), FieldNumber::Whole);
        if (!typedFeet)
            return;
        const int f = static_cast<int>(*typedFeet);
        if (f < 1 || f > 9)
            return rangeMessage(feet_, 1, 9);
        const std::optional<double> typedInches = readNumberField(inches_, inUnit(1314, "in"), FieldNumber::Whole);
        if (!typedInches)
            return;
        const int i = static_cast<int>(*typedInches);
        if (i < 0 || i > 11)
            return rangeMessage(inches_, 0, 11);
        feet = f;
        inches = i;
        // 5 ft 9 in is 69 * 25.4 / 10 = 175.26 cm, stored as 175, the same height prepare() turns
        // into 5 ft 9 in.
        heightCM = static_cast<int>((feet * 12 + inches) * 25.4 / 10 + 0.5);
    } else {
        const std::optional<double> typed =
            readNumberField(height_, controlText(kLoadDialogId, 1309, "Body height (cm):"), FieldNumber::Whole);
        if (!typed)
            return;
        const int h = static_cast<int>(*typed);
        if (h < 30 || h > 300)
            return rangeMessage(height_, 30, 300);
        heightCM = h;
    }
    rotate = rotate_->isChecked() ? 1 : 0;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Dialog 512

void applyReferenceModelOpacity(int value)
{
    // Clamped before the comparison, so that 150 while the option is already 100 counts as no
    // change and causes no repaint.
    value = std::clamp(value, 0, 100);
    if (value == iRefModelOpacityPercent)
        return;
    iRefModelOpacityPercent = value;
    if (g_pGFdoc != nullptr)
        coreUi().updateAllViews(0);
}

CRefModelOpacityDialog::CRefModelOpacityDialog(int opening, QWidget* parent) : QDialog(parent), openingValue(opening)
{
    setObjectName(QString("dlg_%1").arg(kOpacityDialogId));
    setWindowTitle(controlText(kOpacityDialogId, 0, "Reference Model Opacity"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(controlText(kOpacityDialogId, -1, "Opacity (%):"), this));
    edit_ = numberEdit(1302, this);
    row->addWidget(edit_);
    layout->addLayout(row);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("ctl_1307");
    slider_->setRange(0, 100);
    // Both controls get their opening values before the signals are connected, so building the
    // dialog does not change the option.
    slider_->setValue(std::clamp(openingValue, 0, 100));
    layout->addWidget(slider_);
    layout->addWidget(okCancelButtons(this, kOpacityDialogId));
    setEditText(openingValue);
    connect(slider_, &QSlider::valueChanged, this, &CRefModelOpacityDialog::sliderMoved);
    connect(edit_, &QLineEdit::textChanged, this, &CRefModelOpacityDialog::editChanged);
}

void CRefModelOpacityDialog::setEditText(int value)
{
    // setText emits textChanged at once; the flag makes editChanged() ignore text set by the
    // program, so a slider move is not handled a second time.
    updating = true;
    edit_->setText(QString::number(value));
    updating = false;
}

void CRefModelOpacityDialog::sliderMoved(int value)
{
    setEditText(value);
    applyReferenceModelOpacity(value);
}

void CRefModelOpacityDialog::editChanged()
{
    if (updating)
        return;
    const std::string text = edit_->text().trimmed().toStdString();
    // Empty text or anything but digits leaves the last applied value in place, so the field can
    // be cleared and retyped without the figure changing in between.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return;
    int value = leadingInt(text);
    // Typing 250 rewrites the field to 100 and then sets slider and opacity to 100.
    if (value > 100) {
        value = 100;
        setEditText(value);
    }
    {
        // Without the blocker the slider would call sliderMoved(), which rewrites the field while
        // the user types, turning 05 into 5.
        const QSignalBlocker block(slider_);
        slider_->setValue(value);
    }
    applyReferenceModelOpacity(value);
}

void CRefModelOpacityDialog::accept()
{
    const std::optional<double> typed =
        readNumberField(edit_, controlText(kOpacityDialogId, -1, "Opacity (%):"), FieldNumber::Whole);
    if (!typed)
        return;
    // Usually the value was already applied during editing, and the call then returns without a
    // repaint.
    applyReferenceModelOpacity(static_cast<int>(*typed));
    QDialog::accept();
}

void CRefModelOpacityDialog::reject()
{
    // Takes back the changes shown while the dialog was open. Escape also ends here, since QDialog
    // routes it through reject().
    applyReferenceModelOpacity(openingValue);
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Commands

void onLoadReferenceModel(ViewHost* host)
{
    QWidget* parent = host ? host->mainWindow() : nullptr;
    // The folder is appended without a separator, so the module directory is expected to end in
    // one.
    const QString folder = QString::fromStdString(getModuleDirectory()) + QStringLiteral("templates/avatar");
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdString(qtFilterFromTable(loadString(508))));
    dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    loadReferenceModelFrom(host, dialog.selectedFiles().front().toStdString());
}

bool loadReferenceModelFrom(ViewHost* host, const std::string& path)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr)
        return false;
    bool reported = false;
    // The unique_ptr keeps ownership while the dialog runs, so Cancel frees the figure and leaves
    // the document's current one untouched. Ownership is given up only on the way into
    // installFigure().
    std::unique_ptr<CModel> model(loadReferenceModelFile(path, doc, &reported));
    if (!model) {
        if (!reported)
            reportReferenceModelUnread();
        return false;
    }
    const bool dae = isDaePath(path);
    CRefModelLoadDialog dialog(host ? host->mainWindow() : nullptr);
    dialog.sizeText = referenceSizeText(*model);
    dialog.heightCM = proposedReferenceHeightCM(*model, dae);
    dialog.feet = 5;
    dialog.inches = 3;
    // A .dae figure starts with the rotation ticked, matching the z extent used for its proposed
    // height; the user can still untick it.
    dialog.rotate = dae ? 1 : 0;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog works in centimetres and the fit in millimetres: 175 becomes 1750.
    installFigure(host, model.release(), path, dialog.heightCM * 10.0, dialog.rotate != 0);
    return true;
}

void onLoadPreviousReferenceModel(ViewHost* host)
{
    if (sRefModelLastFilePath.empty() || g_pGFdoc == nullptr)
        return;
    // A copy, because installing the figure writes to the global it comes from.
    const std::string path = sRefModelLastFilePath;
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be checked is treated
    // like a missing file.
    if (!std::filesystem::exists(path, error)) {
        reportReferenceModelUnread();
        return;
    }
    bool reported = false;
    CModel* model = loadReferenceModelFile(path, g_pGFdoc, &reported);
    if (model == nullptr) {
        if (!reported)
            reportReferenceModelUnread();
        return;
    }
    installFigure(host, model, path, iRefModelLastHeightCM * 10.0, bRefModelLastRotateZupToYup);
}

void onClearReferenceModel()
{
    if (g_pGFdoc == nullptr)
        return;
    clearReferenceModel(*g_pGFdoc);
    coreUi().updateAllViews(0);
}

void onShowReferenceModel()
{
    bShowReferenceModel = !bShowReferenceModel;
    coreUi().updateAllViews(0);
}

void onReferenceModelOpacity(ViewHost* host)
{
    // The current option is passed as the value to return to on Cancel. The result of exec() is
    // not needed, because the dialog applies its changes itself.
    CRefModelOpacityDialog dialog(iRefModelOpacityPercent, host ? host->mainWindow() : nullptr);
    dialog.exec();
}

void installReferenceModelCommands(ViewHost& host)
{
    // The handlers keep this plain pointer, so the host must still exist whenever one of them
    // runs.
    ViewHost* h = &host;
    host.setCommandHandler(33016, [h] { onLoadReferenceModel(h); });
    host.setCommandHandler(33017, [h] { onLoadPreviousReferenceModel(h); });
    host.setCommandHandler(33018, [h] {
        onClearReferenceModel();
        // The camera was framed on the figure: the model comes back into view.
        if (auto* view = qobject_cast<CKovrelView*>(h->pane(0)))
            view->frameModel();
    });
    host.setCommandHandler(33019, [] { onShowReferenceModel(); });
    host.setCommandHandler(33021, [h] { onReferenceModelOpacity(h); });
}
