/*
 * Builds three settings dialogs in code and paints the button that previews a line style. The
 * dialogs look up their captions by dialog and control id, name their input widgets after those
 * ids, and exchange values through getters and setters. The mark and dash dialogs override accept,
 * so OK closes them only once their texts pass the range check; the print dialog needs no check
 * because its widgets limit the input. The button stores a pattern and a mode and works out the
 * dashes at paint time, so the picture follows its current width.
 */
#include "output/ui/PrintSettingsDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/settings/Options.h"
#include "core/ui/DialogParts.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "output/PrintSettingsValues.h"
#include "platform/Strings.h"

namespace {

// Returns the pointer it was given, so a widget can be made, named and stored in one expression;
// id 1043 gives the name "ctl_1043".
template <typename T>
T* named(T* widget, int id)
{
    widget->setObjectName(QString("ctl_%1").arg(id));
    return widget;
}

// A small picture of the marks of one type: a filled square or an L mark at the top-left, L
// marks at the top-right and bottom-left, and for type 3 at the bottom-right too.
QIcon markTypeIcon(int type)
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    // The type counts from 0 while the list shows it from 1: 0 draws the square, 1 and 2 the L,
    // and the fourth mark below belongs to 2, listed as "Type 3".
    if (type == 0)
        p.fillRect(QRect(2, 2, 4, 4), Qt::black);
    else
        p.drawPolyline(QPolygon({QPoint(7, 2), QPoint(2, 2), QPoint(2, 7)}));
    p.drawPolyline(QPolygon({QPoint(10, 2), QPoint(15, 2), QPoint(15, 7)}));
    p.drawPolyline(QPolygon({QPoint(2, 10), QPoint(2, 15), QPoint(7, 15)}));
    if (type == 2)
        p.drawPolyline(QPolygon({QPoint(15, 10), QPoint(15, 15), QPoint(10, 15)}));
    return QIcon(pixmap);
}

constexpr int kPrintDialog = 331;
constexpr int kMarkDialog = 211;
constexpr int kDashDialog = 159;

} // namespace

// ---- Print Settings

CConfigPrintDailog::CConfigPrintDailog(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg_331");
    setWindowTitle(dialogControlText(kPrintDialog, 0, "Print Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    thickness_ = named(new QComboBox(this), 1043);
    // Eleven entries, so the index equals the number shown; the clamp in setLineThicknessIndex
    // depends on this count.
    for (int i = 0; i <= 10; ++i)
        thickness_->addItem(QString::number(i));
    vector_ = named(new QRadioButton(dialogControlText(kPrintDialog, 1029, "Print lines clearly (Vector print)"), this), 1029);
    bitmap_ = named(new QRadioButton(dialogControlText(kPrintDialog, 1034, "Print lines faintly (Bitmap print)"), this), 1034);
    // The group keeps the two modes exclusive and is owned by the dialog. printMode reads the
    // bitmap button itself, not the group's ids.
    auto* modes = new QButtonGroup(this);
    modes->addButton(vector_, 0);
    modes->addButton(bitmap_, 1);
    opacity_ = named(new QSlider(Qt::Horizontal, this), 1037);
    opacity_->setRange(0, 10);
    // Made in the order the dialog shows them, so that Tab goes down the rows.
    resolution_ = named(new QComboBox(this), 1069);
    // The order of these four strings defines resolutionIndex 0 to 3.
    for (int id : {24, 25, 26, 27})
        resolution_->addItem(QString::fromStdString(loadString(id)));
    pageNumber_ = named(new QCheckBox(dialogControlText(kPrintDialog, 1018, "Page number"), this), 1018);
    marks_ = named(new QCheckBox(dialogControlText(kPrintDialog, 1022, "Page alignment marks"), this), 1022);

    auto* layout = new QVBoxLayout(this);
    auto* thicknessRow = new QHBoxLayout;
    thicknessRow->addWidget(plainLabel(dialogControlText(kPrintDialog, -1, "Line Thickness"), this));
    thicknessRow->addWidget(thickness_);
    thicknessRow->addStretch(1);
    layout->addLayout(thicknessRow);
    layout->addWidget(vector_);
    layout->addWidget(bitmap_);
    auto* transparency = named(plainLabel(dialogControlText(kPrintDialog, 1075, "Transparency"), this), 1075);
    layout->addWidget(transparency);
    auto* sliderRow = new QHBoxLayout;
    // The scale is labelled as transparency and falls to the right: position 0 stands at "100%",
    // position 10 at "0%".
    sliderRow->addWidget(named(plainLabel(dialogControlText(kPrintDialog, 1063, "100%"), this), 1063));
    sliderRow->addWidget(opacity_, 1);
    sliderRow->addWidget(named(plainLabel(dialogControlText(kPrintDialog, 1066, "0%"), this), 1066));
    layout->addLayout(sliderRow);
    auto* resolutionBox = new QGroupBox(dialogControlText(kPrintDialog, -2, "Bitmap Resolution"), this);
    auto* resolutionLayout = new QVBoxLayout(resolutionBox);
    resolutionLayout->addWidget(resolution_);
    layout->addWidget(resolutionBox);
    layout->addWidget(pageNumber_);
    layout->addWidget(marks_);
    layout->addLayout(okCancelRow(this, kPrintDialog));

    vector_->setChecked(true);
    connect(vector_, &QRadioButton::clicked, this, &CConfigPrintDailog::updateSliderState);
    connect(bitmap_, &QRadioButton::clicked, this, &CConfigPrintDailog::updateSliderState);
    updateSliderState();
}

void CConfigPrintDailog::updateSliderState()
{
    // A disabled slider keeps its value, so opacityPosition still returns the last position in
    // vector mode and it is not lost on OK.
    opacity_->setEnabled(bitmap_->isChecked());
}

int CConfigPrintDailog::lineThicknessIndex() const { return thickness_->currentIndex(); }
// An index outside the list would leave the combo without a selection and the getter at -1.
// Clamped, 14 becomes 10 and -1 becomes 0.
void CConfigPrintDailog::setLineThicknessIndex(int index) { thickness_->setCurrentIndex(std::clamp(index, 0, 10)); }
int CConfigPrintDailog::printMode() const { return bitmap_->isChecked() ? 1 : 0; }
void CConfigPrintDailog::setPrintMode(int mode)
{
    (mode != 0 ? bitmap_ : vector_)->setChecked(true);
    // setChecked does not emit clicked, so the connections made in the constructor do not run
    // here. Without this call a dialog opened in bitmap mode would show a disabled slider.
    updateSliderState();
}
int CConfigPrintDailog::opacityPosition() const { return opacity_->value(); }
// No clamp is needed: the slider limits the value to its own range, so 15 becomes 10.
void CConfigPrintDailog::setOpacityPosition(int position) { opacity_->setValue(position); }
bool CConfigPrintDailog::pageNumber() const { return pageNumber_->isChecked(); }
void CConfigPrintDailog::setPageNumber(bool on) { pageNumber_->setChecked(on); }
bool CConfigPrintDailog::alignmentMarks() const { return marks_->isChecked(); }
void CConfigPrintDailog::setAlignmentMarks(bool on) { marks_->setChecked(on); }
int CConfigPrintDailog::resolutionIndex() const { return resolution_->currentIndex(); }
void CConfigPrintDailog::setResolutionIndex(int index) { resolution_->setCurrentIndex(std::clamp(index, 0, 3)); }

// ---- Registration Marks

CConfigCutTombo::CConfigCutTombo(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg_211");
    setWindowTitle(dialogControlText(kMarkDialog, 0, "Registration Marks"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    type_ = named(new QComboBox(this), 1274);
    type_->setIconSize(QSize(18, 18));
    for (int t = 0; t < 3; ++t)
        type_->addItem(markTypeIcon(t), QString("Type %1").arg(t + 1));

    // The unit is read once, when the dialog is made. It only labels the fields; no text is
    // converted here.
    const QString unit = iLengthUnitID == 1 ? "in" : "mm";
    // The row order becomes the order of edits_ and labels_, and accept passes that index to
    // markFieldRange. A row moved here would be checked against another field's limits.
    struct Field {
        int edit;
        int unitLabel;
        const char* caption;
        bool inPosition;
    } fields[] = {
        {1177, 32966, "Length", false},      {1178, 32967, "Thickness", false},  {1175, 32959, "Left Inset", true},
        {1167, 32961, "Top Inset", true},    {1172, 32963, "Right Inset", true}, {1169, 32965, "Bottom Inset", true},
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(type_);
    auto* sizes = new QGridLayout;
    auto* positionBox = new QGroupBox(dialogControlText(kMarkDialog, -1, "Position"), this);
    auto* position = new QGridLayout(positionBox);
    int sizeRow = 0, positionRow = 0;
    for (const Field& f : fields) {
        auto* edit = named(new QLineEdit(this), f.edit);
        auto* unitLabel = named(plainLabel(unit, this), f.unitLabel);
        // Kept beside the edit so that accept can name the field when it refuses its text.
        labels_.push_back(dialogControlText(kMarkDialog, -1, f.caption));
        auto* caption = plainLabel(labels_.back(), this);
        QGridLayout* grid = f.inPosition ? position : sizes;
        // A reference, so that the increment below advances the counter of the chosen grid: length
        // and thickness take rows 0 and 1 of one, the insets rows 0 to 3 of the other.
        int& row = f.inPosition ? positionRow : sizeRow;
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(unitLabel, row, 2);
        ++row;
        edits_.emplace_back(f.edit, edit);
    }
    layout->addLayout(sizes);
    layout->addWidget(positionBox);
    layout->addLayout(okCancelRow(this, kMarkDialog));
}

int CConfigCutTombo::typeIndex() const { return type_->currentIndex(); }
void CConfigCutTombo::setTypeIndex(int index) { type_->setCurrentIndex(std::clamp(index, 0, 2)); }

// An unknown id gives an empty string, which looks the same as an empty edit.
QString CConfigCutTombo::text(int controlId) const
{
    for (const auto& [id, edit] : edits_)
        if (id == controlId)
            return edit->text();
    return {};
}

void CConfigCutTombo::setText(int controlId, const QString& text)
{
    for (const auto& [id, edit] : edits_)
        if (id == controlId)
            edit->setText(text);
}

// Checks the fields in edits_ order and stops at the first refusal, so one field is reported at a
// time. The base accept, which ends exec with Accepted, runs only after all have passed; the
// caller then reads the texts itself.
void CConfigCutTombo::accept()
{
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        const auto [low, high] = markFieldRange(static_cast<int>(i));
        if (!readNumberField(edits_[i].second, labels_[i], FieldNumber::Decimal, FieldRange{low, high}))
            return;
    }
    QDialog::accept();
}

// ---- Edit Dashed Line Style

CConfigDotLineDialog::CConfigDotLineDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg_159");
    setWindowTitle(dialogControlText(kDashDialog, 0, "Edit Dashed Line Style"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Ids and captions run in parallel: even positions are lines and odd ones gaps, the layout
    // that setDashPattern expects of its values.
    const int ids[6] = {1056, 1061, 1064, 1067, 1070, 1072};
    const char* captions[6] = {"Line", "Gap", "Line", "Gap", "Line", "Gap (mm)"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        edits_[static_cast<std::size_t>(i)] = named(new QLineEdit(this), ids[i]);
        labels_[static_cast<std::size_t>(i)] = dialogControlText(kDashDialog, -1, captions[i]);
        grid->addWidget(plainLabel(labels_[static_cast<std::size_t>(i)], this), 0, i);
        grid->addWidget(edits_[static_cast<std::size_t>(i)], 1, i);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(okCancelRow(this, kDashDialog));
}

std::array<QString, 6> CConfigDotLineDialog::values() const
{
    std::array<QString, 6> out;
    for (std::size_t i = 0; i < 6; ++i)
        out[i] = edits_[i]->text();
    return out;
}

void CConfigDotLineDialog::setValues(const std::array<QString, 6>& values)
{
    for (std::size_t i = 0; i < 6; ++i)
        edits_[i]->setText(values[i]);
}

void CConfigDotLineDialog::accept()
{
    // Blank fields, including those holding only spaces, are skipped before the number check
    // because a missing pair is allowed.
    for (std::size_t i = 0; i < 6; ++i)
        if (!edits_[i]->text().trimmed().isEmpty()
            && !readNumberField(edits_[i], labels_[i], FieldNumber::Decimal, FieldRange{0.0, kMaxDashMM}))
            return;
    QDialog::accept();
}

// ---- Line-style preview

CDotLineViewButton::CDotLineViewButton(QWidget* parent) : QPushButton(parent) {}

// Copies all six values but counts only the pairs before the first incomplete one. With {3, 1, -1,
// 0, 2, 2} the second pair stops the loop, leaving cycle_ 4 and used_ 2; the third pair is ignored
// although it is complete. Zero lengths count as complete.
void CDotLineViewButton::setDashPattern(const double values[6])
{
    std::copy(values, values + 6, values_);
    cycle_ = 0.0;
    used_ = 0;
    for (int pair = 0; pair < 3; ++pair) {
        if (values_[2 * pair] < 0.0 || values_[2 * pair + 1] < 0.0)
            break;
        cycle_ += values_[2 * pair] + values_[2 * pair + 1];
        used_ += 2;
    }
    mode_ = 0;
}

// Scales the pattern so that two cycles and one more first dash fill the width, which makes the
// picture begin and end with a dash. The check for a positive total also keeps an all-zero pattern
// from dividing by zero.
std::vector<std::pair<int, int>> CDotLineViewButton::dashSpans(int width) const
{
    std::vector<std::pair<int, int>> spans;
    // Without a complete first pair there is no pattern to show.
    if (used_ == 0 || !(2 * cycle_ + values_[0] > 0.0))
        return spans;
    // For values 3 and 1 on 110 pixels the total is 2 * 4 + 3 = 11, so s is 10 and the spans are 0
    // to 30, 40 to 70 and 80 to 110.
    const double s = width / (2 * cycle_ + values_[0]);
    double x = 0.0;
    // used_ is even, so an even i always meets a line value and an odd one a gap, also after the
    // modulo wraps. The last step, i = 2 * used_, is the closing first dash.
    for (int i = 0; i <= 2 * used_; ++i) {
        const double end = x + s * values_[i % used_];
        if (i % 2 == 0)
            spans.emplace_back(static_cast<int>(std::trunc(x)), std::min(static_cast<int>(std::trunc(end)), width));
        if (end > width)
            break;
        x = end;
    }
    return spans;
}

// The base class is not called, so neither the button frame nor its text is drawn, only the line
// style. An empty pattern in mode 0 paints nothing.
void CDotLineViewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const int w = r.width();
    // bottom() is the last row inside the rectangle, hence the + 1: a height of 30 gives row 15.
    const int y = (r.top() + r.bottom() + 1) / 2;
    painter.setPen(palette().color(QPalette::ButtonText));
    switch (mode_) {
    case 0:
        for (const auto& [from, to] : dashSpans(w))
            painter.drawLine(from, y, to, y);
        break;
    case 1:
        painter.drawLine(0, y, w, y);
        break;
    case 2:
        painter.drawText(r, Qt::AlignCenter, QString::fromStdString(loadString(234)));
        break;
    default:
        break;
    }
}
