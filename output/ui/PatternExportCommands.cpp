/*
 * Runs the commands that write the pattern to a file, the clipboard or a textured model. Each one
 * checks the document, asks for a name or size, then passes the work to an exporter or renderer
 * and shows a message if that fails. The size dialog keeps width, height and resolution in step
 * while the user types, with a flag that stops its own changes from counting as typing. The
 * texture export also changes the document's layout for a while, and must end by either keeping or
 * restoring it.
 */
#include "output/ui/PatternExportCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/pictures/ImageCodec.h"
#include "core/settings/Options.h"
#include "core/ui/DialogParts.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "output/ExporterDXF.h"
#include "output/ExporterEMF.h"
#include "output/ExporterEPS.h"
#include "output/ExporterOBJ.h"
#include "output/ExporterPDF.h"
#include "output/ExporterSVG.h"
#include "output/OutputProgress.h"
#include "output/PatternExport.h"
#include "output/ui/OutputDialogs.h"
#include "output/ui/SaveFileDialog.h"
#include "patternview/PatternRenderer.h"
#include "platform/Strings.h"

namespace {

constexpr int kSizeDialog = 106;
constexpr int kMaterialListWindow = 102;
constexpr int kTexturePictureSide = 2048;

// The wait cursor while a picture is drawn and saved.
class WaitCursor {
public:
    // Qt stacks override cursors, so the destructor has to take off exactly the one set here; a
    // copy would take off one too many.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QLineEdit* sizeEdit(QDialog* dialog, int controlId)
{
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QStringLiteral("ctl_%1").arg(controlId));
    // Five characters limit whole numbers to 99999.
    edit->setMaxLength(5);
    return edit;
}

EmfReference referenceOf(QWidget* parent)
{
    EmfReference reference;
    // Without a parent window the defaults of EmfReference stand.
    if (parent == nullptr)
        return reference;
    reference.dpiX = parent->logicalDpiX();
    reference.dpiY = parent->logicalDpiY();
    if (const QScreen* screen = parent->screen()) {
        reference.widthPixels = screen->size().width();
        reference.heightPixels = screen->size().height();
    }
    return reference;
}

// A single vector file written under the progress window, one step per part: 0 written, 1 failed,
// 2 cancelled (nothing written).
template <typename Exporter>
int writeWithProgress(Exporter&& exporter)
{
    // The progress object lives only for the write, so it is gone before the caller shows a
    // failure message.
    OutputProgress progress(kExportingProgressTitle, 0);
    return exporter.write(&progress);
}

// The whole pattern as a picture file or tiles.
void exportPictureTiled(QWidget* parent, GFdoc& doc, const std::string& path)
{
    int width = 0, height = 0;
    if (!askPatternImageSize(parent, doc, &width, &height, kMaxExportImageSide, 0, 0, false))
        return;
    const PictureArea area = wholePatternArea(doc);
    if (!announceImageTiles(width, height))
        return;
    // Set only after the last question, so the dialogs before it keep the normal cursor.
    WaitCursor wait;
    exportPatternImageTiled(doc, path, width, height, area);
}

// One picture per used page.
void exportPicturePerSheet(QWidget* parent, GFdoc& doc, const std::string& path)
{
    int width = 0, height = 0;
    if (!askPatternImageSize(parent, doc, &width, &height, kMaxExportImageSide, 0, 0, true))
        return;
    if (!confirmImagesPerSheet(path))
        return;
    WaitCursor wait;
    exportPatternImagePerSheet(doc, path, width, height);
}

} // namespace

// The picture formats the image writers offer, BMP, JPEG, GIF, TIFF, PNG, as name filters; the
// JPEG filter's index (1-based) in `jpegIndex`.
QStringList texturePictureFilters(int& jpegIndex)
{
    struct Format {
        const char* description;
        const char* mime;
        const char* patterns;
    };
    static const Format formats[] = {
        {"BMP", "image/bmp", "*.bmp;*.dib;*.rle"}, {"JPEG", "image/jpeg", "*.jpg;*.jpeg;*.jpe;*.jfif"},
        {"GIF", "image/gif", "*.gif"},             {"TIFF", "image/tiff", "*.tif;*.tiff"},
        {"PNG", "image/png", "*.png"},
    };
    const QList<QByteArray> writable = QImageWriter::supportedMimeTypes();
    QStringList filters;
    // Stays 1, the first filter, when no JPEG writer is installed.
    jpegIndex = 1;
    for (const Format& f : formats) {
        // Leaves out formats for which Qt has no writer, so a filter's position depends on the
        // installed plugins.
        if (!writable.contains(QByteArray(f.mime)))
            continue;
        // Filters count from 1. With BMP already in the list its size is 1 here, so JPEG gets
        // index 2.
        if (QByteArray(f.mime) == "image/jpeg")
            jpegIndex = static_cast<int>(filters.size()) + 1;
        // Qt separates the patterns in a name filter with spaces: "*.tif;*.tiff" becomes "*.tif
        // *.tiff".
        const std::string patterns = QString(f.patterns).replace(';', ' ').toStdString();
        filters << QString::fromStdString(formatString(643, {f.description, patterns}));
    }
    // Added last, so it does not shift the JPEG index.
    filters << QString::fromStdString(loadString(644));
    return filters;
}

CBmpSizeDialog::CBmpSizeDialog(const ImageSizeFields& fields, QWidget* parent) : QDialog(parent), fields_(fields)
{
    setObjectName("dlg_106");
    setWindowTitle(dialogControlText(kSizeDialog, 0, "Pattern Output Size"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    width_ = sizeEdit(this, 1016);
    height_ = sizeEdit(this, 1021);
    resolution_ = sizeEdit(this, 1025);
    auto* grid = new QGridLayout;
    int row = 0;
    for (auto [edit, label, unit] : {std::tuple{width_, "Width", "pixel"}, std::tuple{height_, "Height", "pixel"},
                                     std::tuple{resolution_, "Resolution", "pixel/inch"}}) {
        grid->addWidget(plainLabel(dialogControlText(kSizeDialog, -1, label), this), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(plainLabel(dialogControlText(kSizeDialog, -1, unit), this), row, 2);
        ++row;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(okCancelRow(this, kSizeDialog));
    // The first fill comes before the connections, so it does not run edited().
    writeFields();
    connect(width_, &QLineEdit::textChanged, this, [this] { edited(1016); });
    connect(height_, &QLineEdit::textChanged, this, [this] { edited(1021); });
    connect(resolution_, &QLineEdit::textChanged, this, [this] { edited(1025); });
    setFixedSize(sizeHint());
}

namespace {

// A field's number as the sizes follow it while it is typed: 0 (which changes nothing else) for
// a text that is not one.
int pixelsOf(const QLineEdit* edit)
{
    return static_cast<int>(fieldNumber(edit->text(), FieldNumber::Whole).value_or(0.0));
}

} // namespace

void CBmpSizeDialog::readFields()
{
    fields_.width = pixelsOf(width_);
    fields_.height = pixelsOf(height_);
    fields_.resolution = fieldNumber(resolution_->text()).value_or(0.0);
}

void CBmpSizeDialog::writeFields()
{
    // setText() emits textChanged at once, which calls edited(); the flag makes that call return
    // without recomputing.
    writing_ = true;
    auto put = [](QLineEdit* edit, const QString& text) {
        // Equal text is left alone, because setText() would move the cursor to the end.
        if (edit->text() != text)
            edit->setText(text);
    };
    put(width_, QString::number(fields_.width));
    put(height_, QString::number(fields_.height));
    // The resolution the user is typing stays as typed.
    if (fieldNumber(resolution_->text()) != fields_.resolution)
        put(resolution_, fieldText(fields_.resolution));
    writing_ = false;
}

// Takes the typed field as the source, lets fields_ work out the others and writes those back. The
// typed field itself is not rewritten; otherwise clearing the width would put a "0" in it and move
// the cursor.
void CBmpSizeDialog::edited(int controlId)
{
    // Changes made by the dialog itself end here.
    if (writing_)
        return;
    const QString typedResolution = resolution_->text();
    readFields();
    if (controlId == 1016)
        fields_.widthEdited(fields_.width);
    else if (controlId == 1021)
        fields_.heightEdited(fields_.height);
    else
        fields_.resolutionEdited(fields_.resolution);
    // Guards the setText() calls below; without it, updating the height would count as a height
    // edit and change the width again.
    writing_ = true;
    if (width_->text() != QString::number(fields_.width) && controlId != 1016)
        width_->setText(QString::number(fields_.width));
    if (height_->text() != QString::number(fields_.height) && controlId != 1021)
        height_->setText(QString::number(fields_.height));
    if (controlId != 1025 && fieldNumber(typedResolution) != fields_.resolution)
        resolution_->setText(fieldText(fields_.resolution));
    writing_ = false;
}

void CBmpSizeDialog::accept()
{
    const auto label = [](const char* english) { return dialogControlText(kSizeDialog, -1, english); };
    // The chain stops at the first field that fails, and the dialog stays open because
    // QDialog::accept() is not reached.
    if (!readNumberField(width_, label("Width"), FieldNumber::Whole) ||
        !readNumberField(height_, label("Height"), FieldNumber::Whole) || !readNumberField(resolution_, label("Resolution")))
        return;
    // Reads the texts again so that the limits are checked against what the fields show now.
    readFields();
    if (!fields_.acceptable()) {
        showMessage(199, MsgButtons::Ok, MsgIcon::Error, {fields_.maxSize});
        return;
    }
    QDialog::accept();
}

bool askPatternImageSize(QWidget* parent, GFdoc& doc, int* width, int* height, int maxSize, int marginX,
                         int marginY, bool pageMode)
{
    // The mode only selects the area that sets the picture's proportions; the dialog and the
    // limits are the same.
    const PictureArea area = pageMode ? printablePageArea(doc) : wholePatternArea(doc);
    // An unusable area returns false just like Cancel, and the caller's width and height are left
    // unchanged.
    if (!area.isUsable())
        return false;
    CBmpSizeDialog dialog(ImageSizeFields::start(area, maxSize, marginX, marginY), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *width = dialog.fields().width;
    *height = dialog.fields().height;
    return true;
}

void exportPatternCommand(QWidget* parent, GFdoc* doc, bool perSheet)
{
    if (viewerMode || doc == nullptr || doc->pattern == nullptr)
        return;
    // A reference, so the choice is written back to the setting of the same mode; single file and
    // per sheet remember their filters separately.
    int& filterOption = perSheet ? iExportPatternPerSheet_FileFilterIndex : iExportPattern_FileFilterIndex;
    SaveFileRequest request;
    request.folder = proposedExportFolder(*doc);
    request.proposedName = QString::fromStdString(getFileNamePart(doc->documentPath));
    request.filters = nameFiltersFromPairs(patternExportFilter(perSheet));
    request.filterIndex = filterOption;
    request.defaultSuffix = "png";
    const std::optional<QString> chosen = askSaveFileName(parent, request);
    if (!chosen)
        return;
    // Reached only after a name was chosen, so cancelling does not change the remembered filter.
    filterOption = request.filterIndex;
    const std::string path = chosen->toStdString();
    int result = 0;
    // The format follows from the path and the mode, not from the filter index.
    switch (patternOutputFor(path, perSheet)) {
    case PatternOutput::None:
        showMessage(189, MsgButtons::Ok, MsgIcon::Error);
        return;
    case PatternOutput::Dxf:
    case PatternOutput::Svg:
        // Sheets go through their own export, which bypasses the result check at the end.
        if (perSheet) {
            exportPatternSheets(*doc, path, patternOutputFor(path, perSheet));
            return;
        }
        if (patternOutputFor(path, perSheet) == PatternOutput::Dxf)
            result = writeWithProgress(ExporterDXF(path, doc, 0));
        else
            result = writeWithProgress(ExporterSVG(path, doc));
        break;
    case PatternOutput::Picture:
        if (perSheet)
            exportPicturePerSheet(parent, *doc, path);
        else
            exportPictureTiled(parent, *doc, path);
        // Picture exports return here and do not take part in the result check below.
        return;
    case PatternOutput::Eps:
        // The options come before the exporter is created, so cancelling them leaves no file
        // begun.
        if (!runExportEpsOptions(parent))
            return;
        result = writeWithProgress(ExporterEPS(path, doc->pattern));
        break;
    case PatternOutput::Emf:
        result = writeWithProgress(ExporterEMF(path, doc, referenceOf(parent)));
        break;
    case PatternOutput::Pdf:
        // Runs without the progress window used for the other single files.
        result = ExporterPDF(path, doc).write();
        break;
    }
    // Cancelled in the progress window (2): nothing was written and nothing is said.
    if (result == 1)
        showMessage(203);
}

void copyPatternToClipboardCommand(QWidget* parent, GFdoc* doc)
{
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    int width = 0, height = 0;
    // The border is passed as the margin in both directions, which also raises the smallest size
    // the dialog accepts.
    if (!askPatternImageSize(parent, *doc, &width, &height, kMaxClipboardImageSide, kPictureBorder, kPictureBorder,
                             false))
        return;
    const PictureArea area = wholePatternArea(*doc);
    QImage picture;
    {
        // The inner block restores the normal cursor before a message can appear.
        WaitCursor wait;
        picture = renderPatternPicture(*doc, width, height, area);
    }
    // A null image means the drawing failed; the clipboard then keeps what it had.
    if (picture.isNull()) {
        showMessage(202);
        return;
    }
    QGuiApplication::clipboard()->setImage(picture);
}

// Writes a square picture of the pattern and an OBJ model beside it, under one base name. The
// document is switched to the texture layout first, because both files are made from that state.
// From then on, each way out hands the snapshot either to the restore or to the keep function.
void exportModelForTextureEditingCommand(QWidget* parent, GFdoc* doc)
{
    if (doc == nullptr || doc->pattern == nullptr || doc->model == nullptr)
        return;
    if (showMessage(301, MsgButtons::OkCancel, MsgIcon::Information) != MsgResult::Ok)
        return;
    if (ViewHost* host = viewHost())
        if (QWidget* materials = host->toolWindow(kMaterialListWindow))
            materials->hide();

    SaveFileRequest request;
    request.folder = proposedExportFolder(*doc);
    request.proposedName = QString::fromStdString(getFileNamePart(doc->documentPath) + ".jpg");
    // Sets request.filterIndex through the reference as well, so the dialog opens on the JPEG
    // filter.
    request.filters = texturePictureFilters(request.filterIndex);
    request.defaultSuffix = "jpg";
    const std::optional<QString> chosen = askSaveFileName(parent, request);
    if (!chosen)
        return;
    const std::string picturePath = chosen->toStdString();
    const std::string name = getFileNamePart(picturePath);
    // Leaves before the layout is touched, so there is nothing to put back.
    if (name.empty())
        return;

    // The picture shows the pattern in the new layout; a failed export puts the old one back.
    std::unique_ptr<CUndoSnapshot> before = applyPatternTextureLayout(*doc);
    bool pictureWritten = false;
    {
        // Taken after the layout was applied, since the frame has to describe the new one.
        const TextureLayoutFrame frame = TextureLayoutFrame::of(*doc);
        QImage bitmap = allocateExportBitmap(kTexturePictureSide, kTexturePictureSide);
        WaitCursor wait;
        CPatternRenderer renderer(doc);
        // The scale fits the frame's side to the picture: a side of 512 gives 2048 / 512 = 4
        // pixels per unit. A null bitmap skips the drawing and counts as a failure.
        const bool drawn =
            !bitmap.isNull() && renderer.renderToImage(bitmap, kTexturePictureSide / frame.side, {frame.x, frame.y}, false, true);
        renderer.clearCaches();
        pictureWritten = drawn && saveBitmapToFile(bitmap, picturePath);
    }
    if (!pictureWritten) {
        // The snapshot is moved away here, so this branch has to return before the later uses of
        // it.
        restoreTextureState(*doc, std::move(before));
        showMessage(328);
        return;
    }
    // The model takes the picture's directory and name, so the two files lie side by side. Any
    // result other than 0 undoes the layout.
    if (ExporterOBJ(getDirectoryPart(picturePath) + name + ".obj", doc).write() != 0) {
        restoreTextureState(*doc, std::move(before));
        showMessage(203);
        return;
    }
    // Reached only when both files were written; the snapshot goes along with the new layout.
    keepPatternTextureLayout(*doc, std::move(before));
}
