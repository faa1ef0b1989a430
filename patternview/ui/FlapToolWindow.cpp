/*
 * Builds the modeless flap window, which switches between a position panel and a shape panel, and
 * turns their controls into the settings of the flap tool. Position choices go into two global
 * indices. Shape controls go through readPanel into the shared flapToolSettings().shape, and
 * writePanel brings that record back to the controls and decides which are enabled. Two callbacks
 * in the same settings lead back to the shape panel and last only as long as it does. Visibility
 * follows g_editMode: a refresh request shows or hides the window, and closing it switches the
 * tool and hides the window, which is then used again.
 */
#include "patternview/ui/FlapToolWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/settings/Options.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "patternview/FlapEditing.h"
#include "patternview/PatternPicker.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/Strings.h"

namespace {

// The first two are values of g_editMode; the ids below serve both as object names and as keys for
// the control texts.
constexpr int kFlapTool = 2;
constexpr int kSelectAndMoveTool = 1;
constexpr int kToolWindowId = 293;
constexpr int kPositionPanelId = 322;
constexpr int kShapePanelId = 365;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString controlText(int dialog, int control, const char* english)
{
    return qs(loadControlText(dialog, control, english));
}

// Sets the object name, for example ctl_1152 for id 1152, and returns the same pointer with its
// own type, so a widget can be created, named and stored in one expression.
template <class W>
W* named(W* widget, int id)
{
    widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
    return widget;
}

// Icons of push-like buttons: 20 px at 96 dpi, scaled by the screen, 10 to 32 px.
int iconSize(const QWidget* widget)
{
    const QScreen* screen = widget->screen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    // At 96 dpi the result is 20 and at 144 dpi it is 30; 192 dpi would give 40 and is held at 32.
    // A widget without a screen counts as 96 dpi.
    return std::clamp(static_cast<int>(20.0 * dpi / 96.0), 10, 32);
}

// The pictures beside the radio buttons: a fold with the flap on one side (position) and a flap
// with its height and side angles (shape).
QPixmap modePicture(bool shape)
{
    QPixmap pixmap(96, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor face(225, 225, 225), flap(150, 190, 240), line(60, 60, 60);
    p.setPen(QPen(line, 1.5));
    if (!shape) {
        p.setBrush(face);
        p.drawRect(QRectF(6, 8, 30, 32));
        p.drawRect(QRectF(60, 8, 30, 32));
        p.setBrush(flap);
        QPolygonF tab;
        // The long side of the tab lies on x = 36, the right side of the first rectangle (6 + 30).
        // The arrow drawn next fills the gap up to the second rectangle at x = 60.
        tab << QPointF(36, 8) << QPointF(46, 16) << QPointF(46, 32) << QPointF(36, 40);
        p.drawPolygon(tab);
        p.setPen(QPen(QColor(0, 153, 0), 2.0));
        p.drawLine(QPointF(50, 24), QPointF(58, 24));
        p.drawLine(QPointF(54, 20), QPointF(58, 24));
        p.drawLine(QPointF(54, 28), QPointF(58, 24));
    } else {
        p.setBrush(face);
        p.drawRect(QRectF(10, 28, 76, 16));
        p.setBrush(flap);
        QPolygonF tab;
        tab << QPointF(16, 28) << QPointF(30, 8) << QPointF(66, 8) << QPointF(80, 28);
        p.drawPolygon(tab);
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(QPointF(48, 10), QPointF(48, 26));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // This arc is centred on the left base corner (16, 28) and runs from 0 to 60 degrees; the
        // next is centred on (80, 28) and runs from 120 to 180, so both open into the flap.
        p.drawArc(QRectF(8, 20, 16, 16), 0, 60 * 16);
        p.drawArc(QRectF(72, 20, 16, 16), 120 * 16, 60 * 16);
    }
    return pixmap;
}

// A 32 px icon drawn on a transparent, antialiased canvas.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter has to release the pixmap before the icon takes its copy, because pixmaps share
    // their data.
    p.end();
    return QIcon(pixmap);
}

// Icon 162 (pick the setting of a flap): a dropper.
QIcon pickIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 4.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 27), QPointF(20, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QRectF(17, 3, 12, 12));
    });
}

// Icon 355 (swap L= and R=): two opposite arrows.
QIcon swapIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(4, 11), QPointF(28, 11));
        p.drawPolyline(QPolygonF() << QPointF(22, 5) << QPointF(28, 11) << QPointF(22, 17));
        p.drawLine(QPointF(4, 21), QPointF(28, 21));
        p.drawPolyline(QPolygonF() << QPointF(10, 15) << QPointF(4, 21) << QPointF(10, 27));
    });
}

QComboBox* angleBox(QWidget* parent, int id)
{
    auto* box = named(new QComboBox(parent), id);
    box->setEditable(true);
    box->addItems({QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60"), QStringLiteral("90")});
    // Otherwise Enter on a typed angle such as 50 would add it to the list; this way the four
    // presets stay the only entries.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// Leaves equal text alone because QLineEdit::setText moves the cursor to the end and clears the
// selection and the undo history. writePanel can run while the user is halfway through a number.
void setTextIfChanged(QLineEdit* edit, const std::string& text)
{
    const QString value = qs(text);
    if (edit->text() != value)
        edit->setText(value);
}

// The mode is stored before the request goes out, since followEditMode reads g_editMode and gets
// no mode passed to it.
void switchTool(int mode)
{
    g_editMode = mode;
    viewSignals().requestRefresh(RefreshTarget::EditMode);
}

} // namespace

// ---- position panel

CFlapChangeDetailDialog::CFlapChangeDetailDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kPositionPanelId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(controlText(kPositionPanelId, 1071, "Operation for Selected Edges"), this);
    auto* grid = new QVBoxLayout(group);
    grid->addWidget(plainLabel(controlText(kPositionPanelId, 1072, "Inner Edge (with a partner)"), group));
    inner_ = named(new QComboBox(group), 1073);
    // The operation global holds the position in this list, not the string id: string 9 is index 0
    // and string 10 is index 4. Changing the order changes what a held index and the default mean.
    for (int id : {9, 29, 30, 31, 10, 11})
        inner_->addItem(qs(loadString(id)));
    grid->addWidget(inner_);
    grid->addWidget(plainLabel(controlText(kPositionPanelId, 1235, "Border Edge (without a partner)"), group));
    border_ = named(new QComboBox(group), 1236);
    for (int id : {12, 13, 14, 15, 16})
        border_->addItem(qs(loadString(id)));
    grid->addWidget(border_);
    layout->addWidget(group);
    auto* reset = named(new QPushButton(controlText(kPositionPanelId, 1099, "Reset to Default"), this), 1099);
    // Push buttons in a QDialog are auto-default, so without this Enter could trigger the reset.
    reset->setAutoDefault(false);
    layout->addWidget(reset, 0, Qt::AlignRight);
    // Both indices are set before the signals are connected. The handler reads both boxes, so if
    // it were already connected, a change of the inner box would store the border box's initial
    // index 0 over the border global before the next line could use it.
    inner_->setCurrentIndex(g_flapInnerEdgeOperation);
    border_->setCurrentIndex(g_flapBorderEdgeOperation);
    connect(inner_, &QComboBox::currentIndexChanged, this, [this] { onSelChangeOperation(); });
    connect(border_, &QComboBox::currentIndexChanged, this, [this] { onSelChangeOperation(); });
    connect(reset, &QPushButton::clicked, this, [this] { onResetToDefault(); });
}

void CFlapChangeDetailDialog::onSelChangeOperation()
{
    // A combo box without a selection reports -1, which is stored as 0.
    g_flapInnerEdgeOperation = std::max(0, inner_->currentIndex());
    g_flapBorderEdgeOperation = std::max(0, border_->currentIndex());
}

void CFlapChangeDetailDialog::onResetToDefault()
{
    inner_->setCurrentIndex(kDefaultInnerEdgeOperation);
    border_->setCurrentIndex(kDefaultBorderEdgeOperation);
    // Written directly as well, because a box that already stands at its default sends no change
    // signal and the handler then does not run.
    g_flapInnerEdgeOperation = kDefaultInnerEdgeOperation;
    g_flapBorderEdgeOperation = kDefaultBorderEdgeOperation;
}

// ---- shape panel

CFlapEditShapeDialog::CFlapEditShapeDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kShapePanelId));
    const int id = kShapePanelId;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    setHeight_ = named(new QCheckBox(controlText(id, 1152, "Set Height"), this), 1152);
    heightLabel_ = named(plainLabel(controlText(id, 1221, "H="), this), 1221);
    height_ = named(new QLineEdit(this), 1275);
    height_->setMaxLength(10);
    unit_ = named(plainLabel({}, this), 32959);
    auto* heightRow = new QHBoxLayout;
    heightRow->addWidget(heightLabel_);
    heightRow->addWidget(height_);
    heightRow->addWidget(unit_);
    grid->addWidget(setHeight_, 0, 0);
    grid->addLayout(heightRow, 0, 1);

    setAngle_ = named(new QCheckBox(controlText(id, 1163, "Set Angle"), this), 1163);
    // Both radio buttons are children of this panel and belong to no button group, so Qt makes
    // them exclude each other. That is why writePanel checks just one and leaves the other to Qt.
    autoAngle_ = named(new QRadioButton(controlText(id, 1179, "Auto"), this), 1179);
    manualAngle_ = named(new QRadioButton(controlText(id, 1183, "Manual"), this), 1183);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(autoAngle_);
    sourceRow->addWidget(manualAngle_);
    grid->addWidget(setAngle_, 1, 0);
    grid->addLayout(sourceRow, 1, 1);

    firstLabel_ = named(plainLabel(controlText(id, 1219, "L="), this), 1219);
    first_ = angleBox(this, 1232);
    firstDeg_ = named(plainLabel(controlText(id, 1214, "deg"), this), 1214);
    swap_ = named(new QToolButton(this), 1277);
    swap_->setIcon(swapIcon());
    secondLabel_ = named(plainLabel(controlText(id, 1222, "R="), this), 1222);
    second_ = angleBox(this, 1234);
    secondDeg_ = named(plainLabel(controlText(id, 1216, "deg"), this), 1216);
    auto* angleRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{firstLabel_, first_, firstDeg_, swap_, secondLabel_, second_, secondDeg_})
        angleRow->addWidget(w);
    grid->addLayout(angleRow, 2, 0, 1, 2);

    pick_ = named(new QToolButton(this), 1082);
    pick_->setCheckable(true);
    pick_->setIcon(pickIcon());
    const int icon = iconSize(this);
    pick_->setIconSize(QSize(icon, icon));
    swap_->setIconSize(QSize(icon, icon));
    pick_->setToolTip(plainToolTip(qs(loadString(379))));
    auto* applyHint = named(plainLabel(controlText(id, 1213, "Apply to individual edges by clicking, or"), this), 1213);
    toAll_ = named(new QPushButton(controlText(id, 1099, "to All"), this), 1099);
    // Keeps Enter in the height or angle fields from starting the change of all flaps.
    toAll_->setAutoDefault(false);
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(pick_);
    applyRow->addStretch(1);
    applyRow->addWidget(applyHint);
    applyRow->addWidget(toAll_);
    grid->addLayout(applyRow, 3, 0, 1, 2);

    // The height text starts as 5 mm or 0.2 in.
    FlapShapeSettings& shape = flapToolSettings().shape;
    // This overwrites the height text in the shared settings for each new panel; the other shape
    // settings stay as they are and writePanel shows them.
    shape.heightText = formatUiNumber(iLengthUnitID == 1 ? 0.2 : 5.0);
    writePanel();

    // The clicked signal comes from the user and not from setChecked, so writePanel does not start
    // this handler again. The write after the read is what updates the enabled states.
    for (QAbstractButton* option : std::initializer_list<QAbstractButton*>{setHeight_, setAngle_, autoAngle_, manualAngle_, pick_})
        connect(option, &QAbstractButton::clicked, this, [this] {
            readPanel();
            writePanel();
        });
    // textEdited reports typing only, but editTextChanged of the two angle boxes also fires when
    // code sets the text. readPanel therefore needs the writing_ guard.
    connect(height_, &QLineEdit::textEdited, this, [this] { readPanel(); });
    connect(first_, &QComboBox::editTextChanged, this, [this] { readPanel(); });
    connect(second_, &QComboBox::editTextChanged, this, [this] { readPanel(); });
    connect(swap_, &QToolButton::clicked, this, [this] { onSwapAngles(); });
    connect(toAll_, &QPushButton::clicked, this, [this] { onApplyToAll(); });
    // The settings have one slot for each callback, so they serve one shape panel at a time.
    flapToolSettings().shapeChanged = [this] { writePanel(); };
    flapToolSettings().refuseText = [this](FlapShapeText text) { refuseText(text); };
}

// Both callbacks hold a pointer to this panel. They are cleared here so that a later call through
// the settings cannot reach a destroyed object.
CFlapEditShapeDialog::~CFlapEditShapeDialog()
{
    flapToolSettings().shapeChanged = nullptr;
    flapToolSettings().refuseText = nullptr;
}

void CFlapEditShapeDialog::refuseText(FlapShapeText text)
{
    // Named by their check box, and the angles by their side as well.
    const int id = kShapePanelId;
    const QString height = fieldName(controlText(id, 1152, "Set Height"));
    const QString angle = fieldName(controlText(id, 1163, "Set Angle"));
    const auto side = [&angle](const QString& label) { return QStringLiteral("%1 %2").arg(angle, fieldName(label)); };
    switch (text) {
    case FlapShapeText::Height: refuseNumberField(height_, height); break;
    case FlapShapeText::FirstAngle: refuseNumberField(first_, side(controlText(id, 1219, "L="))); break;
    case FlapShapeText::SecondAngle: refuseNumberField(second_, side(controlText(id, 1222, "R="))); break;
    case FlapShapeText::None: break;
    }
}

void CFlapEditShapeDialog::readPanel()
{
    // writePanel is filling the controls. When it sets the first angle, editTextChanged leads here
    // at once; without this return the old text of the second box and the old pick state would be
    // stored over settings not yet shown.
    if (writing_)
        return;
    FlapShapeSettings& shape = flapToolSettings().shape;
    shape.setHeight = setHeight_->isChecked();
    shape.heightText = height_->text().toStdString();
    shape.setAngle = setAngle_->isChecked();
    // Stored as a number: 1 for manual and 0 for auto.
    shape.angleSource = manualAngle_->isChecked() ? 1 : 0;
    shape.firstAngleText = first_->currentText().toStdString();
    shape.secondAngleText = second_->currentText().toStdString();
    shape.pick = pick_->isChecked();
}

void CFlapEditShapeDialog::writePanel()
{
    const FlapShapeSettings& shape = flapToolSettings().shape;
    writing_ = true;
    setHeight_->setChecked(shape.setHeight);
    setTextIfChanged(height_, shape.heightText);
    unit_->setText(iLengthUnitID == 1 ? QStringLiteral("in") : QStringLiteral("mm"));
    setAngle_->setChecked(shape.setAngle);
    (shape.angleSource == 1 ? manualAngle_ : autoAngle_)->setChecked(true);
    if (first_->currentText() != qs(shape.firstAngleText))
        first_->setEditText(qs(shape.firstAngleText));
    if (second_->currentText() != qs(shape.secondAngleText))
        second_->setEditText(qs(shape.secondAngleText));
    pick_->setChecked(shape.pick);
    // The guard is needed only for the values; the enabled states below do not lead to readPanel.
    writing_ = false;

    // With neither height nor angle chosen there is nothing to apply to all flaps.
    toAll_->setEnabled(shape.setHeight || shape.setAngle);
    for (QWidget* w : std::initializer_list<QWidget*>{height_, heightLabel_, unit_})
        w->setEnabled(shape.setHeight);
    autoAngle_->setEnabled(shape.setAngle);
    manualAngle_->setEnabled(shape.setAngle);
    // The angle fields need both Set Angle and Manual. Under Auto they are greyed but keep their
    // texts, so switching back to Manual brings the same angles up again.
    const bool manual = shape.setAngle && shape.angleSource == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{first_, second_, firstLabel_, secondLabel_, firstDeg_, secondDeg_, swap_})
        w->setEnabled(manual);
}

void CFlapEditShapeDialog::clampFields()
{
    // The clamp works on the settings and not on the controls, so the typed texts are fetched
    // first and the result is shown afterwards.
    readPanel();
    clampShapeTexts(flapToolSettings().shape);
    writePanel();
}

void CFlapEditShapeDialog::onSwapAngles()
{
    readPanel();
    FlapShapeSettings& shape = flapToolSettings().shape;
    // The texts are exchanged without being parsed, so 30 and 45 become 45 and 30, and an
    // unfinished entry simply moves to the other side.
    std::swap(shape.firstAngleText, shape.secondAngleText);
    writePanel();
}

void CFlapEditShapeDialog::onApplyToAll()
{
    readPanel();
    // Checked before the clamp, so a text that cannot be read ends the command before the question
    // is asked.
    if (!shapeTextsReadable(flapToolSettings()))
        return;
    // Clamped before the question, so the user confirms the values that will be used. After Cancel
    // the clamped texts stay in the panel.
    clampFields();
    if (showMessage(330, MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    // Read once more, so that what is applied is what the panel shows after the question.
    readPanel();
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr)
        return;
    // Stands in when no 2D view exists, since the call below needs a view state in either case. It
    // is created once and shared by later calls of this kind.
    static PatternViewState detached;
    CVuzovuduView* view = CVuzovuduView::instance();
    applyFlapShapeToAll(*doc, view != nullptr ? view->state() : detached, flapToolSettings().shape,
                        iLengthUnitID == 1);
}

void CFlapEditShapeDialog::convertHeightUnit()
{
    FlapShapeSettings& shape = flapToolSettings().shape;
    // iLengthUnitID is taken as the new unit, so this must run after the unit has changed.
    // writePanel then updates the unit label together with the number.
    shape.heightText = convertedHeightText(shape.heightText, iLengthUnitID == 1);
    writePanel();
}

// ---- the tool window

CFlapToolDialog::CFlapToolDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kToolWindowId));
    setWindowTitle(controlText(kToolWindowId, 0, "Edit Flaps"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* modes = new QGridLayout;
    positionMode_ = named(new QRadioButton(controlText(kToolWindowId, 1143, "Position(&Q)"), this), 1143);
    shapeMode_ = named(new QRadioButton(controlText(kToolWindowId, 1145, "Shape(&S)"), this), 1145);
    auto* positionPicture = named(plainLabel({}, this), 1224);
    auto* shapePicture = named(plainLabel({}, this), 1225);
    positionPicture->setPixmap(modePicture(false));
    shapePicture->setPixmap(modePicture(true));
    modes->addWidget(positionPicture, 0, 0);
    modes->addWidget(positionMode_, 0, 1);
    modes->addWidget(shapePicture, 1, 0);
    modes->addWidget(shapeMode_, 1, 1);
    modes->setColumnStretch(1, 1);
    layout->addLayout(modes);
    position_ = new CFlapChangeDetailDialog(this);
    shape_ = new CFlapEditShapeDialog(this);
    layout->addWidget(position_);
    layout->addWidget(shape_);
    // Opens with the sub-mode held in the settings, which may come from an earlier window.
    showSubMode();
    connect(positionMode_, &QRadioButton::clicked, this, [this] { onPositionMode(); });
    connect(shapeMode_, &QRadioButton::clicked, this, [this] { onShapeMode(); });
    // Other refresh targets are ignored. The request sent by switchTool uses the EditMode target,
    // so leaving the tool from this window takes the same path as choosing another tool elsewhere.
    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::EditMode)
            followEditMode();
    });
    // The main window's shortcuts work while this window has the focus.
    if (parent != nullptr)
        addActions(parent->actions());
}

void CFlapToolDialog::showSubMode()
{
    // The settings decide and the controls follow, so callers change subMode first. Checking a
    // radio button from code sends no clicked signal, hence onPositionMode and onShapeMode are not
    // entered again.
    const bool shape = flapToolSettings().subMode == kFlapSubModeShape;
    (shape ? shapeMode_ : positionMode_)->setChecked(true);
    position_->setVisible(!shape);
    shape_->setVisible(shape);
    adjustSize(); // the window fits the panel shown
    coreUi().updateAllViews(0);
}

void CFlapToolDialog::onPositionMode()
{
    flapToolSettings().subMode = kFlapSubModePosition;
    showSubMode();
}

void CFlapToolDialog::onShapeMode()
{
    flapToolSettings().subMode = kFlapSubModeShape;
    showSubMode();
}

void CFlapToolDialog::toggleSubMode()
{
    // A reference into the settings, so showSubMode and the focus line at the end both see the
    // flipped value: from Position it becomes Shape, and the Shape button gets the focus.
    int& mode = flapToolSettings().subMode;
    mode = mode == kFlapSubModeShape ? kFlapSubModePosition : kFlapSubModeShape;
    showSubMode();
    (mode == kFlapSubModeShape ? shapeMode_ : positionMode_)->setFocus();
}

void CFlapToolDialog::followEditMode()
{
    if (g_editMode != kFlapTool) {
        // Choosing another tool hides the window without destroying it, so its position and
        // controls are there the next time.
        if (isVisible())
            hide();
        return;
    }
    if (!placed_) {
        // The first time: at the bottom-left corner of the main window's lowest toolbar.
        placed_ = true;
        // Bottom edges are compared in screen coordinates, because tool bars can have different
        // parents. Of two visible bars ending at y = 90 and y = 130 the second is taken, and on a
        // tie the first one found stays. If there is none, the window is not moved and later calls
        // do not search again, as placed_ is already set.
        QToolBar* lowest = nullptr;
        if (QWidget* frame = parentWidget())
            for (QToolBar* bar : frame->findChildren<QToolBar*>())
                if (bar->isVisible() && (lowest == nullptr || bar->mapToGlobal(QPoint(0, bar->height())).y() >
                                                                   lowest->mapToGlobal(QPoint(0, lowest->height())).y()))
                    lowest = bar;
        if (lowest != nullptr)
            move(lowest->mapToGlobal(QPoint(0, lowest->height())));
    }
    show();
    raise();
}

void CFlapToolDialog::closeWindow()
{
    // The tool is left first, so the window does not vanish while its tool stays active. The hide
    // below does no harm if the refresh has already hidden the window.
    switchTool(kSelectAndMoveTool);
    hide();
}

void CFlapToolDialog::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps Qt from closing the window itself; closing means switching the tool
    // and hiding.
    event->ignore();
    closeWindow();
}

// Escape arrives here. The base class is not called, so Escape also goes back to Select and Move
// instead of only hiding the window.
void CFlapToolDialog::reject()
{
    closeWindow();
}

void registerFlapToolWindow()
{
    // Only the factory is stored here; the window is built when the factory is called. The parent
    // passed then owns the window, supplies its shortcuts and is searched for the tool bar that
    // sets its first position.
    setToolWindowFactory(kToolWindowId, [](ViewHost&, QWidget* parent) -> QWidget* { return new CFlapToolDialog(parent); });
}
