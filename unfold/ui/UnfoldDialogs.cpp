/*
 * Builds four dialogs in code: the undo options, the layout settings, the page settings and a
 * warning with two ways to go on. The constructors fill the controls from the values passed in; OK
 * runs accept(), which in the layout and page dialogs checks the number fields before it lets the
 * dialog close, and the caller then reads the result through the accessors. Lengths stay in
 * millimetres in the Values structs and are converted only when a field is shown or read in
 * inches. Control numbers serve twice, to look up a control's text and to form its object name.
 */
#include "unfold/ui/UnfoldDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/hooks/CoreUi.h"
#include "core/settings/Options.h"
#include "core/settings/Paper.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "platform/Strings.h"

namespace {

// Control 0 stands for the window title, and the numbers from 65535 downwards for captions that
// get no object name. `english` goes along with every lookup.
QString ctl(int dialog, int control, const char* english)
{
    return QString::fromStdString(loadControlText(dialog, control, english));
}

// Hands back the same pointer with its own type, so a widget can be created, named and stored in
// one expression. Id 1284 gives "ctl_1284". Ids are unique only within one dialog: 1001 and 1002
// occur both in the undo dialog and in the warning.
template <typename W>
W* named(W* widget, int id)
{
    widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
    return widget;
}

// The dialog is the parent of the button box and so owns it. OK is always number 1 and Cancel
// number 2.
QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    named(buttons->button(QDialogButtonBox::Ok), 1);
    named(buttons->button(QDialogButtonBox::Cancel), 2);
    // QDialog::accept is virtual, so connecting the base member still runs the accept() override
    // of the layout and page dialogs, and with it their checks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// No validator is set, so the field can hold any text of up to 10 characters; whoever reads it
// must expect that it is not a number.
QLineEdit* numberEdit(QWidget* parent, int id)
{
    auto* edit = named(new QLineEdit(parent), id);
    edit->setMaxLength(10);
    return edit;
}

// The number in `edit` times `unit`, or `kept` when the field holds no number.
double lengthOr(const QLineEdit* edit, double unit, double kept)
{
    // The test asks whether there is a number, not whether it is nonzero: a typed 0 gives 0 and
    // does not fall back to `kept`.
    const std::optional<double> value = fieldNumber(edit->text());
    return value ? *value * unit : kept;
}

// Shows a length of `mm` millimetres in the dialog's unit.
void showLength(QLineEdit* edit, double mm, bool inches)
{
    // 50.8 mm goes into the field as 2 when the dialog works in inches. lengthOr() with unit 25.4
    // is the way back.
    showFieldNumber(edit, inches ? mm / 25.4 : mm);
}

// The dialog's number fields with their labels, in the order of the dialog.
struct LabelledField {
    // Borrowed from the dialog, which owns the field.
    QLineEdit* edit;
    QString label;
};

// True when every field holds a number of `kind`; otherwise the first that does not is refused.
bool fieldsHoldNumbers(std::initializer_list<LabelledField> fields, FieldNumber kind = FieldNumber::Decimal)
{
    // Stops at the first refused field, so the user deals with one field at a time.
    for (const LabelledField& field : fields)
        if (!readNumberField(field.edit, field.label, kind))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CUnfoldUndoDialog::CUnfoldUndoDialog(bool hasTexts, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_123"));
    setWindowTitle(ctl(123, 0, "Undo Unfold"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(ctl(123, 65535, "Current Part Layout will be discarded.\nThis operation cannot be undone!"), this));
    keepTexts_ = named(new QCheckBox(ctl(123, 1001, "Keep text data for the next unfold"), this), 1001);
    // The box stays checked when it is disabled, so keepTexts() returns true also when `hasTexts`
    // is false.
    keepTexts_->setChecked(true);
    keepTexts_->setEnabled(hasTexts);
    applyOpenEdges_ = named(new QCheckBox(ctl(123, 1002, "Apply open edge info to 3D model."), this), 1002);
    applyOpenEdges_->setChecked(true);
    layout->addWidget(keepTexts_);
    layout->addWidget(applyOpenEdges_);
    layout->addWidget(okCancel(this));
}

bool CUnfoldUndoDialog::keepTexts() const
{
    return keepTexts_->isChecked();
}

bool CUnfoldUndoDialog::applyOpenEdges() const
{
    return applyOpenEdges_->isChecked();
}

// ---------------------------------------------------------------------------------------------

CLayoutSettingDialog::CLayoutSettingDialog(const Values& values, bool withUnfoldOptions, bool inches, QWidget* parent)
    : QDialog(parent), inches_(inches), initial_(values)
{
    setObjectName(QStringLiteral("dlg_501"));
    setWindowTitle(ctl(501, 0, "Layout Settings"));
    const QString unit = inches ? QStringLiteral("in") : QStringLiteral("mm");
    auto* layout = new QVBoxLayout(this);

    auto* spacingRow = new QHBoxLayout;
    spacingRow->addWidget(plainLabel(ctl(501, 65535, "Margin between parts:"), this));
    // The field is filled from the millimetre value; initial_ keeps the unconverted one as the
    // fallback for values().
    spacing_ = numberEdit(this, 1284);
    showLength(spacing_, values.spacingMM, inches);
    spacingRow->addWidget(spacing_);
    spacingRow->addWidget(named(plainLabel(unit, this), 1291));
    layout->addLayout(spacingRow);

    avoid_ = named(new QCheckBox(ctl(501, 1285, "Avoid page boundaries"), this), 1285);
    avoid_->setChecked(values.avoidPageBoundaries);
    tight_ = named(new QCheckBox(ctl(501, 1286, "Pack parts tightly"), this), 1286);
    tight_->setChecked(values.packTightly);
    flaps_ = named(new QCheckBox(ctl(501, 1287, "Add flaps"), this), 1287);
    flaps_->setChecked(values.addFlaps);
    layout->addWidget(avoid_);
    layout->addWidget(tight_);
    layout->addWidget(flaps_);

    auto* flapGroup = new QGroupBox(ctl(501, 65534, "Flap height"), this);
    auto* flapRow = new QHBoxLayout(flapGroup);
    // Qt makes radio buttons exclusive among those with the same parent. This pair belongs to
    // flapGroup and the method pair to methodGroup, so a choice in one does not clear the other.
    auto_ = named(new QRadioButton(ctl(501, 1288, "Auto"), flapGroup), 1288);
    custom_ = named(new QRadioButton(ctl(501, 1289, "Custom:"), flapGroup), 1289);
    (values.autoFlapHeight ? auto_ : custom_)->setChecked(true);
    flapHeight_ = numberEdit(flapGroup, 1290);
    showLength(flapHeight_, values.flapHeightMM, inches);
    flapUnit_ = named(plainLabel(unit, flapGroup), 1292);
    flapRow->addWidget(auto_);
    flapRow->addWidget(custom_);
    flapRow->addWidget(flapHeight_);
    flapRow->addWidget(flapUnit_);
    layout->addWidget(flapGroup);

    // The unfold options are created even when they are to be hidden, because values() reads them
    // in both cases; hidden check boxes simply return the state they were given.
    symmetric_ = named(new QCheckBox(ctl(501, 1322, "Consider symmetrical edges"), this), 1322);
    symmetric_->setChecked(values.symmetric);
    auto* methodGroup = named(new QGroupBox(ctl(501, 1318, "Unfold method"), this), 1318);
    auto* methodRow = new QHBoxLayout(methodGroup);
    // Only method 1 selects Fast. Every other number shows as Standard and comes back from
    // values() as 0.
    standard_ = named(new QRadioButton(ctl(501, 1319, "Standard (balanced)"), methodGroup), 1319);
    fast_ = named(new QRadioButton(ctl(501, 1320, "Fast"), methodGroup), 1320);
    (values.unfoldMethod == 1 ? fast_ : standard_)->setChecked(true);
    methodRow->addWidget(standard_);
    methodRow->addWidget(fast_);
    materials_ = named(new QCheckBox(ctl(501, 1323, "Separate parts at material boundaries"), this), 1323);
    materials_->setChecked(values.separateMaterials);
    auto* note = named(
        plainLabel(ctl(501, 1321, "Fast is quicker on large models, but tends to leave many small parts."), this), 1321);
    note->setWordWrap(true);
    layout->addWidget(symmetric_);
    layout->addWidget(methodGroup);
    layout->addWidget(materials_);
    layout->addWidget(note);
    // Re-layout shows the shorter dialog without the unfold options.
    for (QWidget* w : std::initializer_list<QWidget*>{symmetric_, methodGroup, materials_, note})
        w->setVisible(withUnfoldOptions);
    layout->addWidget(okCancel(this));

    // Connected after the starting states are set, so those changes do not reach the slot and it
    // has to be called once by hand below. Switching between Auto and Custom toggles both buttons
    // and runs the slot twice, which does no harm because it reads the current states afresh.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{flaps_, auto_, custom_})
        connect(b, &QAbstractButton::toggled, this, &CLayoutSettingDialog::updateEnabling);
    updateEnabling();
}

// The height field is open only with flaps on and Custom chosen. accept() relies on this state to
// decide whether the height has to be checked.
void CLayoutSettingDialog::updateEnabling()
{
    const bool flaps = flaps_->isChecked();
    auto_->setEnabled(flaps);
    custom_->setEnabled(flaps);
    flapHeight_->setEnabled(flaps && custom_->isChecked());
    flapUnit_->setEnabled(flaps && custom_->isChecked());
}

CLayoutSettingDialog::Values CLayoutSettingDialog::values() const
{
    // Starting from initial_ means that a member without a control of its own would pass through
    // unchanged.
    Values v = initial_;
    const double unit = inches_ ? 25.4 : 1.0;
    v.spacingMM = lengthOr(spacing_, unit, initial_.spacingMM);
    v.avoidPageBoundaries = avoid_->isChecked();
    v.packTightly = tight_->isChecked();
    v.addFlaps = flaps_->isChecked();
    v.autoFlapHeight = auto_->isChecked();
    // Read even while the field is disabled, so the number survives alongside autoFlapHeight.
    v.flapHeightMM = lengthOr(flapHeight_, unit, initial_.flapHeightMM);
    v.unfoldMethod = fast_->isChecked() ? 1 : 0;
    v.symmetric = symmetric_->isChecked();
    v.separateMaterials = materials_->isChecked();
    return v;
}

void CLayoutSettingDialog::accept()
{
    using L = OptionLimits;
    // The limits are in millimetres but the field is checked in the unit it shows, so the range is
    // divided by the unit: a limit of 50.8 mm would be checked as 2 in.
    const double unit = inches_ ? 25.4 : 1.0;
    const FieldRange spacing{L::partsSpacingMin / unit, L::partsSpacingMax / unit};
    const FieldRange flapHeight{L::flapHeightMin / unit, L::flapHeightMax / unit};
    if (!readNumberField(spacing_, ctl(501, 65535, "Margin between parts:"), FieldNumber::Decimal, spacing))
        return;
    // A disabled height field is skipped; otherwise the user could be stopped by a number that
    // cannot be edited.
    if (flapHeight_->isEnabled() &&
        !readNumberField(flapHeight_, ctl(501, 65534, "Flap height"), FieldNumber::Decimal, flapHeight))
        return;
    // Only this base call closes the dialog; the returns above leave it open with the input in
    // place.
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

namespace {
// List index -> paper type.
const int kPaperTypeOfIndex[12] = {0, 1, 2, 3, 9, 10, 4, 5, 6, 7, 8, 11};
// Names for list indexes 0 to 10, which must keep the order of kPaperTypeOfIndex. Index and type
// differ from the fifth entry on: Letter is index 4 but type 9, B5 is index 6 but type 4. The
// twelfth entry gets its text from the string table.
const char* const kPaperItems[11] = {"A4", "A3", "A2", "A1", "Letter", "legal", "B5", "B4", "B3", "B2", "B1"};
} // namespace

// An index outside the list, such as the -1 a combo box reports when nothing is selected, gives
// type 0, which is A4.
int CConfigPageDialog::paperTypeOfIndex(int index)
{
    return index >= 0 && index < 12 ? kPaperTypeOfIndex[index] : 0;
}

// Searches the same table backwards, so the two functions undo each other for types 0 to 11: type
// 4 is found at index 6. An unknown type falls back to the first entry.
int CConfigPageDialog::indexOfPaperType(int type)
{
    for (int i = 0; i < 12; ++i)
        if (kPaperTypeOfIndex[i] == type) return i;
    return 0;
}

CConfigPageDialog::CConfigPageDialog(const Values& values, bool inches, bool readOnly, QWidget* parent)
    : QDialog(parent), inches_(inches), readOnly_(readOnly), initial_(values)
{
    setObjectName(QStringLiteral("dlg_141"));
    setWindowTitle(ctl(141, 0, "Page Settings"));
    const QString unit = inches ? QStringLiteral("in") : QStringLiteral("mm");
    auto* grid = new QGridLayout(this);
    paper_ = named(new QComboBox(this), 1009);
    for (const char* item : kPaperItems) paper_->addItem(QString::fromUtf8(item));
    paper_->addItem(QString::fromStdString(loadString(23)));
    paper_->setCurrentIndex(indexOfPaperType(values.paperType));
    grid->addWidget(plainLabel(ctl(141, 65535, "Paper Size"), this), 0, 0);
    grid->addWidget(paper_, 0, 1, 1, 2);
    portrait_ = named(new QRadioButton(ctl(141, 1010, "Portrait"), this), 1010);
    landscape_ = named(new QRadioButton(ctl(141, 1011, "Landscape"), this), 1011);
    (values.landscape ? landscape_ : portrait_)->setChecked(true);
    grid->addWidget(portrait_, 1, 1);
    grid->addWidget(landscape_, 1, 2);

    // Width and height stay empty here; paperSelected() fills them once the controls exist.
    width_ = numberEdit(this, 1027);
    height_ = numberEdit(this, 1041);
    side_ = numberEdit(this, 1012);
    top_ = numberEdit(this, 1013);
    showLength(side_, values.sideMarginMM, inches);
    showLength(top_, values.topMarginMM, inches);
    // The three arrays run in parallel and in the order of labels_, which accept() indexes by
    // position. Caption numbers count down from 65534, so Width is 65534 and Top is 65531.
    const int unitIds[4] = {32959, 32961, 32963, 32965};
    const char* labels[4] = {"Width", "Height", "Left && Right", "Top && Bottom"};
    QLineEdit* edits[4] = {width_, height_, side_, top_};
    for (int i = 0; i < 4; ++i) {
        labels_[i] = ctl(141, 65534 - i, labels[i]);
        // The label shows "Left & Right" for a catalog text "Left && Right". The replacement works
        // on a copy because labels_ must keep the catalog's spelling for readNumberField().
        grid->addWidget(plainLabel(QString(labels_[i]).replace(QStringLiteral("&&"), QStringLiteral("&")), this), 2 + i, 0);
        grid->addWidget(edits[i], 2 + i, 1);
        grid->addWidget(named(plainLabel(unit, this), unitIds[i]), 2 + i, 2);
    }
    grid->addWidget(okCancel(this), 6, 0, 1, 3);
    // The current index was set before this connection, so the first fill needs the direct call
    // that follows.
    connect(paper_, &QComboBox::currentIndexChanged, this, &CConfigPageDialog::paperSelected);
    paperSelected();
    if (readOnly) {
        // paperSelected() never touches the margins, so they are locked here. A combo box and
        // radio buttons have no read-only state and are disabled instead.
        for (QLineEdit* e : edits) e->setReadOnly(true);
        paper_->setEnabled(false);
        portrait_->setEnabled(false);
        landscape_->setEnabled(false);
    }
}

// Keeps the size fields in step with the list. A listed paper shows its fixed size and locks both
// fields; the custom entry reloads the size from initial_, so a custom size typed earlier is lost
// after switching to another paper and back. The orientation does not affect the numbers shown.
void CConfigPageDialog::paperSelected()
{
    const int index = paper_->currentIndex();
    if (index >= 0 && index <= 10) {
        // The table is indexed by paper type, not by list position, hence the conversion.
        const PaperSize& size = paperSizeTable[paperTypeOfIndex(index)];
        showLength(width_, size.width, inches_);
        showLength(height_, size.height, inches_);
        width_->setReadOnly(true);
        height_->setReadOnly(true);
    } else {
        showLength(width_, initial_.customWidthMM, inches_);
        showLength(height_, initial_.customHeightMM, inches_);
        width_->setReadOnly(readOnly_);
        height_->setReadOnly(readOnly_);
    }
}

CConfigPageDialog::Values CConfigPageDialog::values() const
{
    Values v = initial_;
    const double unit = inches_ ? 25.4 : 1.0;
    v.paperType = paperTypeOfIndex(paper_->currentIndex());
    v.landscape = landscape_->isChecked();
    // With a listed paper the fields show that paper's size, and reading them would overwrite the
    // stored custom size.
    if (v.paperType == kPaperTypeCustom) {
        v.customWidthMM = lengthOr(width_, unit, initial_.customWidthMM);
        v.customHeightMM = lengthOr(height_, unit, initial_.customHeightMM);
    }
    // Margins are returned as typed; accept() checks what kind of number they are but not their
    // range.
    v.sideMarginMM = lengthOr(side_, unit, initial_.sideMarginMM);
    v.topMarginMM = lengthOr(top_, unit, initial_.topMarginMM);
    return v;
}

void CConfigPageDialog::accept()
{
    // The sizes of listed papers come from the table and need no check.
    const bool custom = paperTypeOfIndex(paper_->currentIndex()) == kPaperTypeCustom;
    if (custom && !fieldsHoldNumbers({{width_, labels_[0]}, {height_, labels_[1]}}))
        return;
    // Margins are kept in whole millimetres: in millimetres a fraction is refused, in inches the
    // nearest millimetre is kept (applyPageSettings).
    if (!fieldsHoldNumbers({{side_, labels_[2]}, {top_, labels_[3]}}, inches_ ? FieldNumber::Decimal : FieldNumber::Whole))
        return;
    // values() converts to millimetres, so the size test below is the same for both units.
    const Values v = values();
    if (v.paperType == kPaperTypeCustom) {
        // Comparing the smaller and larger side makes the test independent of which one is the
        // width: 40 x 200 and 200 x 40 are both refused. Exactly 50 and exactly 100000 are
        // accepted.
        const double smaller = std::min(v.customWidthMM, v.customHeightMM);
        const double larger = std::max(v.customWidthMM, v.customHeightMM);
        if (smaller < 50.0 || larger > 100000.0) {
            // The same limits in the user's unit: 50 / 25.4 is about 1.9685 and 100000 / 25.4
            // about 3937.008.
            if (inches_)
                showMessage(382, MsgButtons::Ok, MsgIcon::Error, {1.968503937007874, 3937.0078740157483});
            else
                showMessage(383, MsgButtons::Ok, MsgIcon::Error, {50, 100000});
            return;
        }
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

CFaceFitWarning::CFaceFitWarning(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_facefit"));
    setWindowTitle(QString::fromStdString(loadString(524)));
    auto* layout = new QVBoxLayout(this);
    auto* title = plainLabel(QString::fromStdString(loadString(525)), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* body = plainLabel(text, this);
    body->setObjectName(QStringLiteral("facefit_text"));
    body->setWordWrap(true);
    // Without this the label would guess the format and could treat text that resembles markup as
    // rich text.
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(body);
    auto* change = named(new QCommandLinkButton(QString::fromStdString(loadString(527)), this), 1001);
    auto* anyway = named(new QCommandLinkButton(QString::fromStdString(loadString(528)), this), 1002);
    layout->addWidget(change);
    layout->addWidget(anyway);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    named(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    // The choice has to be stored before accept(), since the caller may read choice() as soon as
    // the dialog has closed.
    connect(change, &QPushButton::clicked, this, [this] {
        choice_ = FaceFitChoice::ChangeSettings;
        accept();
    });
    connect(anyway, &QPushButton::clicked, this, [this] {
        choice_ = FaceFitChoice::UnfoldAnyway;
        accept();
    });
    // Cancelling leaves choice_ at its starting value, FaceFitChoice::Cancel, so no handler has to
    // set it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
