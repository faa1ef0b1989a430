/*
 * Builds the settings dialog with its four pages and moves values between the controls, the open
 * document and the global options. runOtherSettings() drives it: it fills the line and shortcut
 * pages, runs the sheet, and after OK copies the results to the document and the globals. The
 * pages commit at different times: colours take effect when picked, the advanced rows are written
 * to the options in accept(), and line styles and shortcuts are applied after the sheet has
 * closed. The advanced grid is built when its page is first shown, and until then its rows change
 * nothing.
 */
#include "app/SettingsSheet.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Flaps.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/settings/QColorRef.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "output/PrintSettingsValues.h"
#include "output/ui/PrintSettingsCommands.h"
#include "output/ui/PrintSettingsDialogs.h"
#include "platform/Strings.h"

namespace {

QString str(int id) { return QString::fromStdString(loadString(id)); }

// The text of a control of a settings page (308 line style, 310 colour, 302 shortcuts).
QString ctl(int page, int control, const char* english)
{
    return QString::fromStdString(loadControlText(page, control, english));
}

// The radio buttons one below the other: in a grid, each in a row of its own in column 0.
QButtonGroup* radioGroup(QWidget* owner, QLayout* into, std::initializer_list<std::pair<int, const char*>> buttons)
{
    auto* group = new QButtonGroup(owner);
    auto* grid = qobject_cast<QGridLayout*>(into);
    int index = 0;
    for (const auto& [controlId, text] : buttons) {
        auto* radio = new QRadioButton(ctl(308, controlId, text), owner);
        radio->setObjectName(QStringLiteral("ctl_%1").arg(controlId));
        if (grid)
            grid->addWidget(radio, index, 0);
        else
            into->addWidget(radio);
        group->addButton(radio, index++);
    }
    return group;
}

// ---- Advanced page rows

enum class RowKind { YesNo, Integer, Length };

// One line of the Advanced page, tying a global option to its texts, its editor and its limits.
struct AdvancedRow {
    int group;       // string id of the group
    int label;       // string id of the label
    int description; // string id of the description
    // Decides how option is cast: bool for YesNo, int for Integer, double for Length. The compiler
    // cannot check this through a void pointer, so the kind must match the variable's real type,
    // whatever its prefix suggests.
    RowKind kind;
    // The global that is read when the grid is built and written on OK. Null is allowed for a
    // YesNo row only, where it stands for the rendering choice.
    void* option;
    double low = 0.0, high = 0.0; // limits of integer and length rows (length in mm)
};

const std::vector<AdvancedRow>& advancedRows()
{
    using L = OptionLimits;
    // Rows of one group must stay together, because buildGrid() opens a new heading whenever the
    // group id changes. Tree items refer to a row by its position here.
    static const std::vector<AdvancedRow> rows = {
        {469, 450, 449, RowKind::YesNo, &bTextureSmooth},
        {469, 436, 435, RowKind::YesNo, &bInvertEdgeID},
        {469, 460, 459, RowKind::Integer, &iEdgeIDfontSizePoint, L::edgeIdFontSizeMin, L::edgeIdFontSizeMax},
        {469, 462, 461, RowKind::Length, &dGridSizeMM, L::gridSizeMin, L::gridSizeMax},
        {469, 464, 463, RowKind::Length, &iVirtualFlapHeightMM, L::virtualFlapHeightMin, L::virtualFlapHeightMax},
        {469, 458, 457, RowKind::YesNo, &bPaintFlapWithNeighboringFaceInsteadOfOffsetFill},
        {469, 448, 447, RowKind::YesNo, &bSetSelectedModelFaceRed},
        {469, 476, 475, RowKind::Integer, &iOpacityOfUnselectedParts, L::opacityMin, L::opacityMax},
        {469, 478, 477, RowKind::YesNo, &bTextureBackside},
        {469, 486, 485, RowKind::YesNo, &bShowAllJoiningArrows},
        {470, 434, 433, RowKind::YesNo, &bZoomWheelInvert},
        {470, 444, 443, RowKind::YesNo, &bKeepCenterAfterRotate},
        {470, 446, 445, RowKind::YesNo, &bUseAnimationForFaceCheck},
        {470, 438, 437, RowKind::YesNo, &bFlapAlternate},
        {470, 456, 455, RowKind::YesNo, &bMergeNearEdgeOnVuzovudu},
        {470, 466, 465, RowKind::Length, &dMergeNearEdgeOnVuzovuduEPSMM, L::mergeNearEdgeEpsMin, L::mergeNearEdgeEpsMax},
        {470, 432, 431, RowKind::YesNo, &bSoundForPick},
        {470, 468, 467, RowKind::Integer, &iMaxFlapBaseAngle, L::maxFlapBaseAngleMin, L::maxFlapBaseAngleMax},
        {471, 442, 441, RowKind::YesNo, &bBackUpOldFile},
        {471, 454, 453, RowKind::YesNo, &bAutoMergeOrphanEdgesWhenOpenModel},
        {471, 484, 483, RowKind::YesNo, &bExportTextureFileName},
        {472, 440, 439, RowKind::YesNo, &bCheckNewVersionAtStart},
        {472, 452, 451, RowKind::YesNo, nullptr}, // hardware rendering: the saved choice, inverted
    };
    return rows;
}

// Group headings carry no such value, and that is how the other methods tell them from option
// rows.
constexpr int kRowRole = Qt::UserRole;       // index into advancedRows()
// applyRows() reads this number and not the cell's text, so formatting for display costs no
// precision.
constexpr int kValueRole = Qt::UserRole + 1; // the exact shown value (display unit)

bool inches() { return iLengthUnitID == 1; }

// Millimetres in the unit a row shows.
double rowUnit(const AdvancedRow& row)
{
    // Divide by this to show a value and multiply to store it. With inches chosen, a length of
    // 50.8 mm is shown as 2; integer rows keep a factor of 1.
    return row.kind == RowKind::Length && inches() ? 25.4 : 1.0;
}

// The numbers a row takes, in the unit it shows.
FieldRange rowRange(const AdvancedRow& row)
{
    // The table keeps length limits in millimetres. They are converted here so that a typed number
    // can be compared without converting it first.
    return {row.low / rowUnit(row), row.high / rowUnit(row)};
}

QString valueText(const AdvancedRow& row, double value)
{
    if (row.kind == RowKind::Integer) return QString::number(static_cast<int>(value));
    return fieldText(value);
}

// A row's description as its panel shows it: the label in bold over the text, both shown as they
// are written (a catalog's text is never taken for markup).
QString rowDescription(const QString& label, const QString& text)
{
    // Escaping comes first; the other way round the inserted line breaks would be escaped too and
    // appear as text.
    const auto shown = [](const QString& t) { return t.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); };
    // Both texts go in through one arg() call, so a percent sign with a digit inside the label is
    // not taken for a placeholder.
    return QStringLiteral("<b>%1</b><br>%2").arg(shown(label), shown(text));
}

} // namespace

// ---------------------------------------------------------------------------------------------

CSimpleColorButton::CSimpleColorButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setFixedSize(48, 20);
}

// Replaces the button's own painting completely, so the swatch shows no text, focus mark or
// pressed look.
void CSimpleColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), qColorFromColorRef(colour));
    // A thin frame keeps a white (or any background-coloured) swatch visible.
    painter.setPen(palette().color(QPalette::Dark));
    // A one pixel outline reaches one pixel beyond the rectangle's width and height, so 47 by 19
    // just fills the 48 by 20 button.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------

CPPLineStyle::CPPLineStyle(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);

    auto* cutBox = new QGroupBox(ctl(308, -1, "Cut Line"), this);
    auto* cutLayout = new QVBoxLayout(cutBox);
    cut_ = radioGroup(cutBox, cutLayout, {{1104, "Solid"}, {1106, "None"}});
    layout->addWidget(cutBox);

    // Builds one fold line box, adds it to the page and returns its Edit button. The radio group
    // and the preview come back through the reference parameters, which lets the same code fill
    // the mountain and the valley members.
    auto foldBox = [this, layout](const char* title, std::initializer_list<std::pair<int, const char*>> radios,
                                  int previewId, int editId, QButtonGroup*& group, CDotLineViewButton*& preview) {
        // The dash preview and its Edit button on the row of the last choice, "Dashed".
        auto* box = new QGroupBox(ctl(308, -1, title), this);
        auto* grid = new QGridLayout(box);
        group = radioGroup(box, grid, radios);
        const int dashedRow = static_cast<int>(radios.size()) - 1;
        preview = new CDotLineViewButton(box);
        preview->setObjectName(QStringLiteral("ctl_%1").arg(previewId));
        preview->setMinimumWidth(160);
        grid->addWidget(preview, dashedRow, 1);
        grid->setColumnStretch(1, 1);
        auto* edit = new QPushButton(ctl(308, editId, "Edit..."), box);
        edit->setObjectName(QStringLiteral("ctl_%1").arg(editId));
        grid->addWidget(edit, dashedRow, 2);
        layout->addWidget(box);
        return edit;
    };
    QPushButton* editMountain = foldBox("Mountain Fold Line", {{1090, "Solid"}, {1093, "None"}, {1096, "Dashed"}}, 1098,
                                        1101, mountain_, mountainPreview_);
    QPushButton* editValley = foldBox("Valley Fold Line", {{1107, "Solid"}, {1108, "None"}, {1110, "Dashed"}}, 1112,
                                      1114, valley_, valleyPreview_);
    connect(editMountain, &QPushButton::clicked, this, &CPPLineStyle::editMountainDashes);
    connect(editValley, &QPushButton::clicked, this, &CPPLineStyle::editValleyDashes);

    white_ = new QCheckBox(ctl(308, 1045, "Draw white lines under dashed lines"), this);
    white_->setObjectName(QStringLiteral("ctl_1045"));
    layout->addWidget(white_);
    layout->addStretch(1);

    // Dash patterns belong to the document. With none open the previews are given no pattern and
    // the Edit buttons do nothing.
    if (g_pGFdoc) {
        mountainPreview_->setDashPattern(g_pGFdoc->settings.mountainDash);
        valleyPreview_->setDashPattern(g_pGFdoc->settings.valleyDash);
    }
}

// Shows the public choice members in the controls, so the caller sets those members first.
// Clamping keeps button() from returning null for an id that does not exist: a fold choice of 5
// selects button 2, Dashed.
void CPPLineStyle::loadControls()
{
    cut_->button(std::clamp(cutChoice, 0, 1))->setChecked(true);
    mountain_->button(std::clamp(mountainChoice, 0, 2))->setChecked(true);
    valley_->button(std::clamp(valleyChoice, 0, 2))->setChecked(true);
    white_->setChecked(whiteLine);
}

// The reverse of loadControls(), run from the sheet's accept(); after a Cancel the members still
// hold what the caller put in.
void CPPLineStyle::storeControls()
{
    // checkedId() is -1 when no button is checked, which becomes 0, Solid.
    cutChoice = std::max(0, cut_->checkedId());
    mountainChoice = std::max(0, mountain_->checkedId());
    valleyChoice = std::max(0, valley_->checkedId());
    whiteLine = white_->isChecked();
}

void CPPLineStyle::editMountainDashes()
{
    if (g_pGFdoc) editDashPattern(this, g_pGFdoc->settings.mountainDash, mountainPreview_, kDefaultMountainDash);
}

void CPPLineStyle::editValleyDashes()
{
    if (g_pGFdoc) editDashPattern(this, g_pGFdoc->settings.valleyDash, valleyPreview_, kDefaultValleyDash);
}

// ---------------------------------------------------------------------------------------------

CPPColor::CPPColor(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    // The index is the display colour's number, not the row. Colours 5 and 6 have no entry here,
    // so row 5 of the page edits colour 7.
    const struct { int controlId; int index; const char* label; } entries[] = {
        {1109, 0, "Faces without Material"},
        {1111, 1, "Mountain Edge"},
        {1113, 2, "Valley Edge"},
        {1115, 3, "Single Sided Edge"},
        {1116, 4, "User Specified Open Edge"},
        {1123, 7, "Background of Model Window (Top)"},
        {1126, 8, "Background of Model Window (Bottom)"},
        {1119, 9, "Edit Handles in Layout Window"},
        {1122, 10, "Edge ID"},
    };
    int row = 0;
    for (const auto& e : entries) {
        auto* swatch = new CSimpleColorButton(this);
        swatch->setObjectName(QStringLiteral("ctl_%1").arg(e.controlId));
        swatch->colour = getDisplayColor(e.index);
        grid->addWidget(swatch, row, 0);
        grid->addWidget(plainLabel(ctl(310, -1, e.label), this), row, 1);
        // The click handler outlives this loop and its table, so it captures the number by value.
        const int index = e.index;
        connect(swatch, &QPushButton::clicked, this, [this, index] { pickColour(index); });
        buttons_.emplace_back(e.index, swatch);
        ++row;
    }
    auto* reset = new QPushButton(ctl(310, 1089, "Reset to Default"), this);
    reset->setObjectName(QStringLiteral("ctl_1089"));
    connect(reset, &QPushButton::clicked, this, &CPPColor::resetToDefault);
    // After nine entries row is 9: the reset button spans both columns there, and the empty row 10
    // takes up the spare height.
    grid->addWidget(reset, row, 0, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(1, 1);
}

// Searches by colour number, since numbers and positions differ; a number without a swatch, such
// as 5, gives null.
CSimpleColorButton* CPPColor::button(int index) const
{
    for (const auto& [i, swatch] : buttons_)
        if (i == index) return swatch;
    return nullptr;
}

// Takes effect at once through setDisplayColor(). The sheet's accept() therefore collects nothing
// from this page, and its Cancel does not bring the former colour back.
void CPPColor::pickColour(int index)
{
    CSimpleColorButton* swatch = button(index);
    if (!swatch) return;
    const QColor chosen = QColorDialog::getColor(qColorFromColorRef(swatch->colour), this);
    // A cancelled colour dialog returns an invalid colour.
    if (!chosen.isValid()) return;
    swatch->colour = colorRefFromQColor(chosen);
    // Colour 0 also reaches the plain material of the document's model.
    setDisplayColor(index, swatch->colour);
    swatch->update();
}

void CPPColor::resetToDefault()
{
    // The stored colours are reset first, because the loop then reads them back into the swatches.
    // Like a picked colour, this does not wait for OK.
    resetDisplayColors();
    for (const auto& [index, swatch] : buttons_) swatch->colour = getDisplayColor(index);
    update();
}

// ---------------------------------------------------------------------------------------------

CPPShortCutKey::CPPShortCutKey(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    const char* heads[] = {"[Command]", "[Key]", "(A-Z)", "[Modifier]", "Alt", "Ctrl", "Shift"};
    grid->addWidget(plainLabel(ctl(302, -1, heads[0]), this), 0, 0);
    grid->addWidget(plainLabel(ctl(302, -1, heads[1]), this), 0, 1);
    grid->addWidget(plainLabel(ctl(302, -1, heads[2]), this), 1, 1);
    grid->addWidget(plainLabel(ctl(302, -1, heads[3]), this), 0, 2, 1, 3);
    // The headings take two grid rows, with Alt, Ctrl and Shift in columns 2 to 4, which is why
    // the slots below start at row 2.
    for (int i = 0; i < 3; ++i) grid->addWidget(plainLabel(ctl(302, -1, heads[4 + i]), this), 1, 2 + i);

    const char* labels[kUserAccelCount] = {"Select and Move", "Rotate Part",     "Join/Disjoin Face",
                                           "Set Edge Color",  "Edit Flaps",      "Input Text",
                                           "Check Correspondence", "Scale Up by 10%", "Scale Down by 10%"};
    // For each slot the key list's id comes first, then those of Alt, Ctrl and Shift. That order
    // must match the headings and the columns array below, and the slots must be in the same order
    // as labels.
    const int ids[kUserAccelCount][4] = {{1236, 1158, 1162, 1164}, {1237, 1166, 1168, 1171}, {1239, 1174, 1181, 1185},
                                         {1241, 1186, 1189, 1192}, {1243, 1195, 1198, 1201}, {1245, 1204, 1206, 1209},
                                         {1247, 1212, 1215, 1217}, {1249, 1220, 1223, 1226}, {1251, 1228, 1229, 1230}};
    // The list starts with a blank item, so index 0 is a space, 1 is A and 26 is Z.
    QStringList letters{QStringLiteral(" ")};
    for (char c = 'A'; c <= 'Z'; ++c) letters << QString(QChar(c));
    for (int slot = 0; slot < kUserAccelCount; ++slot) {
        const int row = slot + 2;
        grid->addWidget(plainLabel(ctl(302, -1, labels[slot]), this), row, 0);
        keys_[slot] = new QComboBox(this);
        keys_[slot]->addItems(letters);
        // Adding items to an empty combo box selects the first one; this returns it to no
        // selection until setRows() fills it.
        keys_[slot]->setCurrentIndex(-1);
        keys_[slot]->setObjectName(QStringLiteral("ctl_%1").arg(ids[slot][0]));
        grid->addWidget(keys_[slot], row, 1);
        // Pointers to the three member arrays let one loop create and file the boxes of a slot.
        std::array<QCheckBox*, kUserAccelCount>* columns[3] = {&alt_, &ctrl_, &shift_};
        for (int m = 0; m < 3; ++m) {
            auto* box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("ctl_%1").arg(ids[slot][1 + m]));
            (*columns[m])[slot] = box;
            grid->addWidget(box, row, 2 + m, Qt::AlignCenter);
        }
    }
    grid->addWidget(plainLabel(ctl(302, -1, "The shortcuts listed here are given priority over standard ones."), this),
                    kUserAccelCount + 2, 0, 1, 5);
    grid->setRowStretch(kUserAccelCount + 3, 1);
}

void CPPShortCutKey::setRows(const std::array<ShortcutRow, kUserAccelCount>& rows)
{
    for (int slot = 0; slot < kUserAccelCount; ++slot) {
        // A text that no item begins with makes findText() return -1, which also leaves the list
        // without a selection.
        const ShortcutRow& row = rows[slot];
        // The item that begins with the text is selected; an empty text selects nothing.
        keys_[slot]->setCurrentIndex(row.key.isEmpty() ? -1 : keys_[slot]->findText(row.key, Qt::MatchStartsWith));
        alt_[slot]->setChecked(row.alt);
        ctrl_[slot]->setChecked(row.ctrl);
        shift_[slot]->setChecked(row.shift);
    }
}

// Reads the controls back in slot order. No selection gives an empty key, while the blank item
// gives a single space, so a caller has to expect both.
std::array<ShortcutRow, kUserAccelCount> CPPShortCutKey::rows() const
{
    std::array<ShortcutRow, kUserAccelCount> out;
    for (int slot = 0; slot < kUserAccelCount; ++slot) {
        out[slot].key = keys_[slot]->currentIndex() < 0 ? QString() : keys_[slot]->currentText();
        out[slot].alt = alt_[slot]->isChecked();
        out[slot].ctrl = ctrl_[slot]->isChecked();
        out[slot].shift = shift_[slot]->isChecked();
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

CPPAdvance::CPPAdvance(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTreeWidget(this);
    grid_->setObjectName(QStringLiteral("ctl_1282"));
    grid_->setColumnCount(2);
    grid_->setHeaderLabels({str(473), str(474)});
    grid_->setFont(QFont(str(158), 10));
    grid_->setRootIsDecorated(true);
    // The description is the program's own markup around the row's label and text, both escaped.
    description_ = new QLabel(this);
    description_->setTextFormat(Qt::RichText);
    description_->setTextInteractionFlags(Qt::NoTextInteraction);
    description_->setObjectName(QStringLiteral("description"));
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description_->setMinimumHeight(3 * fontMetrics().lineSpacing() + 8);
    description_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(grid_);
    layout->addWidget(description_);
}

void CPPAdvance::showEvent(QShowEvent* event)
{
    // Show events come again each time the user returns to the tab; the flag keeps the rows from
    // being added twice and keeps values that were edited but not yet applied.
    if (!built_) buildGrid();
    QWidget::showEvent(event);
}

// Fills the tree from advancedRows() with the options' present values, sizes the columns and
// connects the editing. The length unit is taken here, once, for the labels and the values.
void CPPAdvance::buildGrid()
{
    built_ = true;
    const QString suffix = inches() ? QStringLiteral(" (in)") : QStringLiteral(" (mm)");
    updating_ = true;
    QTreeWidgetItem* group = nullptr;
    int groupId = 0;
    const std::vector<AdvancedRow>& rows = advancedRows();
    for (int i = 0; i < int(rows.size()); ++i) {
        const AdvancedRow& row = rows[i];
        // groupId starts at 0, which no row uses, so the first row opens a heading and group is
        // set before an item is added to it.
        if (row.group != groupId) {
            groupId = row.group;
            group = new QTreeWidgetItem(grid_, {str(groupId)});
            group->setFirstColumnSpanned(true);
        }
        auto* item = new QTreeWidgetItem(group);
        item->setText(0, row.kind == RowKind::Length ? str(row.label) + suffix : str(row.label));
        item->setData(0, kRowRole, i);
        item->setToolTip(0, plainToolTip(str(row.description)));
        switch (row.kind) {
        case RowKind::YesNo: {
            // The row without an option is ticked while bSoftwareRenderingActive is false.
            // applyRows() writes the opposite of the tick to bSoftwareRendering, a different
            // variable.
            const bool on = row.option ? *static_cast<bool*>(row.option) : !bSoftwareRenderingActive;
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(1, on ? Qt::Checked : Qt::Unchecked);
            break;
        }
        case RowKind::Integer:
        case RowKind::Length: {
            double value = row.kind == RowKind::Integer ? *static_cast<int*>(row.option) : *static_cast<double*>(row.option);
            // Stored values are in millimetres: with inches chosen, 25.4 becomes 1 in both the
            // cell and kValueRole.
            value /= rowUnit(row);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(1, kValueRole, value);
            item->setText(1, valueText(row, value));
            break;
        }
        }
    }
    updating_ = false;
    // Every label whole in the grid's font and the interface language; the page at least as wide
    // as the labels, the values and the scroll bar.
    grid_->expandAll();
    // QTreeView makes sizeHintForColumn() protected while the base class has it public. The call
    // is virtual, so the tree's own measurement still runs through this pointer.
    auto* view = static_cast<QAbstractItemView*>(grid_);
    const int labels = std::max(380, view->sizeHintForColumn(0));
    const int values = std::max({grid_->header()->sectionSizeHint(1), view->sizeHintForColumn(1),
                                 grid_->header()->defaultSectionSize()});
    grid_->collapseAll();
    grid_->header()->resizeSection(0, labels);
    // Labels of 380 and values of 100 pixels, with a frame of 1 and a scroll bar of 16, would give
    // a minimum of 498.
    grid_->setMinimumWidth(labels + values + 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width());

    // Only the value column is edited; a text that is not a number, or a number outside the row's
    // limits, keeps the last value, is named in a message and is edited again.
    connect(grid_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // The clicked column is ignored, so a double click on the label also opens the value.
        if (item->flags() & Qt::ItemIsEditable) grid_->editItem(item, 1);
    });
    // The editable flag covers the whole item, label included. With the built-in triggers off,
    // editors are opened by explicit editItem() calls, and these name column 1.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grid_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Skips changes made by this handler itself, label changes and group headings.
        if (updating_ || column != 1 || !item->data(0, kRowRole).isValid()) return;
        const AdvancedRow& row = advancedRows()[item->data(0, kRowRole).toInt()];
        // A tick also arrives here as a change of column 1, but it needs no checking and is read
        // on OK.
        if (row.kind == RowKind::YesNo) return;
        const FieldNumber kind = row.kind == RowKind::Integer ? FieldNumber::Whole : FieldNumber::Decimal;
        const FieldRange range = rowRange(row);
        const std::optional<double> typed = fieldNumber(item->text(1), kind);
        const bool taken = typed && range.holds(*typed);
        // A refused entry falls back to the last accepted number. With a grid size shown as 10,
        // typing "abc" puts 10 back.
        const double value = taken ? *typed : item->data(1, kValueRole).toDouble();
        // Both calls below emit itemChanged again; without the flag the handler would call itself.
        // Writing the text also brings an accepted entry into the standard format.
        updating_ = true;
        item->setData(1, kValueRole, value);
        item->setText(1, valueText(row, value));
        updating_ = false;
        if (!taken) {
            // Once the editor that gave the text has closed.
            QTimer::singleShot(0, this, [this, item, kind, range, number = typed.has_value()] {
                // The last argument tells a number outside the range from a text that is no
                // number. The range is in the shown unit, which the label names for a length.
                refuseFieldText(grid_, item->text(0), kind, range, number);
                grid_->setCurrentItem(item, 1);
                grid_->editItem(item, 1);
            });
        }
    });
    connect(grid_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Headings have no description, and the current item can be null, so both clear the panel.
        if (!item || !item->data(0, kRowRole).isValid()) {
            description_->clear();
            return;
        }
        const AdvancedRow& row = advancedRows()[item->data(0, kRowRole).toInt()];
        description_->setText(rowDescription(item->text(0), str(row.description)));
    });
}

// Finds a row by the string id of its label. The result is null for an unknown id, and for every
// id before the page has first been shown.
QTreeWidgetItem* CPPAdvance::row(int labelId) const
{
    if (!built_) return nullptr;
    for (QTreeWidgetItemIterator it(grid_); *it; ++it) {
        const QVariant index = (*it)->data(0, kRowRole);
        if (index.isValid() && advancedRows()[index.toInt()].label == labelId) return *it;
    }
    return nullptr;
}

// Takes the value in the shown unit, not in millimetres. A number goes in as text and so passes
// through the itemChanged handler, with the same checks and the same refusal message as typed
// input. Seventeen significant digits are enough to restore a double exactly.
void CPPAdvance::setRowValue(int labelId, double value)
{
    QTreeWidgetItem* item = row(labelId);
    if (!item) return;
    if (advancedRows()[item->data(0, kRowRole).toInt()].kind == RowKind::YesNo)
        item->setCheckState(1, value != 0.0 ? Qt::Checked : Qt::Unchecked);
    else
        item->setText(1, QLocale::c().toString(value, 'g', 17));
}

void CPPAdvance::applyRows()
{
    // If the page was never shown there are no rows to read, and the options must keep their
    // values.
    if (!built_) return;
    for (QTreeWidgetItemIterator it(grid_); *it; ++it) {
        const QVariant index = (*it)->data(0, kRowRole);
        if (!index.isValid()) continue;
        const AdvancedRow& row = advancedRows()[index.toInt()];
        switch (row.kind) {
        case RowKind::YesNo: {
            const bool on = (*it)->checkState(1) == Qt::Checked;
            if (!row.option) {
                bSoftwareRendering = !on;
            } else if (row.option == &bCheckNewVersionAtStart) {
                // The news option follows only when the tick has changed, so the comparison has to
                // come before the assignment. If version checks were on and news off, leaving the
                // tick alone keeps news off; clearing and later setting it again turns both on.
                if (on != bCheckNewVersionAtStart) bCheckNewsAtStart = on;
                bCheckNewVersionAtStart = on;
            } else {
                *static_cast<bool*>(row.option) = on;
            }
            break;
        }
        case RowKind::Integer: {
            // The limits are applied to untouched rows as well, so an option that was out of range
            // is brought inside it on OK.
            const int value = static_cast<int>((*it)->data(1, kValueRole).toDouble());
            *static_cast<int*>(row.option) = std::max(int(row.low), std::min(value, int(row.high)));
            break;
        }
        case RowKind::Length: {
            double value = (*it)->data(1, kValueRole).toDouble();
            // Back to millimetres before the limits are applied, since those are in millimetres: 2
            // inches become 50.8. The clamp also catches a limit value that dividing and
            // multiplying by 25.4 has moved slightly outside.
            value *= rowUnit(row);
            *static_cast<double*>(row.option) = std::max(row.low, std::min(value, row.high));
            break;
        }
        }
    }
}

// ---------------------------------------------------------------------------------------------

CSettingPropertySheet::CSettingPropertySheet(const QString& caption, QWidget* parent) : QDialog(parent)
{
    build(caption, 0);
}

CSettingPropertySheet::CSettingPropertySheet(int captionId, QWidget* parent, int startPage) : QDialog(parent)
{
    build(str(captionId), startPage);
}

void CSettingPropertySheet::build(const QString& caption, int startPage)
{
    setWindowTitle(caption);
    tabs_ = new QTabWidget(this);
    // The pages are made without a parent; addTab() hands them to the tab widget, which then
    // deletes them with the sheet.
    lineStyle_ = new CPPLineStyle;
    colour_ = new CPPColor;
    shortcuts_ = new CPPShortCutKey;
    advance_ = new CPPAdvance;
    tabs_->addTab(lineStyle_, ctl(308, 0, "Line Style"));
    tabs_->addTab(colour_, ctl(310, 0, "Color"));
    tabs_->addTab(shortcuts_, ctl(302, 0, "Keyboard Shortcuts"));
    tabs_->addTab(advance_, ctl(306, 0, "Advanced"));
    // Start pages follow the order of the addTab() calls, from 0 for Line Style to 3 for Advanced;
    // other numbers go to the nearest end.
    tabs_->setCurrentIndex(std::clamp(startPage, 0, 3));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Connected to the sheet's own accept(), so that the pages are read before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingPropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    resize(640, 560);
}

void CSettingPropertySheet::accept()
{
    // Line choices go only as far as the page's members, and runOtherSettings() carries them on;
    // the advanced rows go straight to the options. Shortcuts are read by the caller through
    // rows().
    lineStyle_->storeControls();
    advance_->applyRows();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

void runOtherSettings(CMainFrame& frame)
{
    // Remembered before the sheet runs, because accept() overwrites the option.
    const bool smoothBefore = bTextureSmooth;
    CSettingPropertySheet sheet(340, &frame, 0);

    GFdoc* doc = g_pGFdoc;
    CPPLineStyle* lines = sheet.lineStyle();
    if (doc) {
        const DocumentSettings& s = doc->settings;
        lines->whiteLine = s.drawWhiteLineBefore;
        // Any cut style other than 0 is shown as None and is stored as 1 on OK.
        lines->cutChoice = s.cutLineStyle != 0 ? 1 : 0;
        // Dashed is style 3 for mountain folds but 2 for valley folds, and both become choice 2 on
        // the page. A style without a choice of its own, such as mountain style 2, is shown as
        // Solid.
        lines->mountainChoice = s.mountainLineStyle == 1 ? 1 : s.mountainLineStyle == 3 ? 2 : 0;
        lines->valleyChoice = s.valleyLineStyle == 1 ? 1 : s.valleyLineStyle == 2 ? 2 : 0;
    }
    // Runs without a document too; the page then shows the values its members started with.
    lines->loadControls();
    sheet.shortcuts()->setRows(shortcutRowsFromTable());

    if (sheet.exec() != QDialog::Accepted) return;

    if (doc) {
        DocumentSettings& s = doc->settings;
        s.drawWhiteLineBefore = lines->whiteLine;
        s.cutLineStyle = lines->cutChoice == 1 ? 1 : 0;
        // The inverse of the mapping above, indexed by choice: mountain choice 2 gives style 3,
        // valley choice 2 gives style 2.
        static const int kMountainStyles[3] = {0, 1, 3};
        static const int kValleyStyles[3] = {0, 1, 2};
        s.mountainLineStyle = kMountainStyles[std::clamp(lines->mountainChoice, 0, 2)];
        s.valleyLineStyle = kValleyStyles[std::clamp(lines->valleyChoice, 0, 2)];
        // Runs after the new styles are in the document's settings; a document can be open without
        // a pattern.
        if (doc->pattern) classifyFoldLines(doc->pattern);
        // The globals take over the document's line settings, dash patterns included. Without a
        // document the choices on the line page are dropped.
        bDrawWhiteLineBefore = s.drawWhiteLineBefore;
        iMountainLineStyle = s.mountainLineStyle;
        iValleyLineStyle = s.valleyLineStyle;
        iCutLineStyle = s.cutLineStyle;
        std::copy(s.mountainDash, s.mountainDash + kDashValueCount, dMountainDot);
        std::copy(s.valleyDash, s.valleyDash + kDashValueCount, dValleyDot);
    }
    // The edited rows are applied before the frame rebuilds its accelerators.
    applyShortcutRows(sheet.shortcuts()->rows());
    frame.rebuildUserAccelerators();
    // Hint 14 is sent when the texture smoothing row was changed in the sheet, and 0 in all other
    // cases.
    frame.updateAllViews(bTextureSmooth != smoothBefore ? 14 : 0);
    // Compares the chosen rendering with the active one. This comes last, so the document, the
    // options and the shortcuts have all been updated before the restart is requested.
    if (bSoftwareRendering != bSoftwareRenderingActive) {
        showMessage(385);
        frame.restartProgram();
    }
}
