/*
 * Provides the tool window that holds the line filters, operation and paint colour for edge
 * colouring. Clicks are copied from the controls into filters_, and the window registers itself as
 * filter and paint source for as long as it exists. Colours arrive from the colour dialog, from
 * takePickedColor or from a pixel of the view, and all end up in paintColor_ and the swatch.
 * Visibility follows g_editMode through the refresh signal, and closing the window switches the
 * mode back.
 */
#include "patternview/ui/EdgeColourToolWindow.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/settings/QColorRef.h"
#include "core/ui/DialogParts.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/Strings.h"

namespace {

constexpr int kDialogId = 296;
constexpr int kEdgeColorTool = 7;
constexpr int kSelectTool = 1;

// Icons of the push-like buttons: 20 px at 96 dpi, scaled with the screen, within 10 to 32.
int iconSize(const QWidget* widget)
{
    const QScreen* screen = widget->screen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    // At 144 dpi this gives 30 px; at 192 dpi it would be 40, which is held to 32.
    return std::clamp(static_cast<int>(20.0 * dpi / 96.0), 10, 32);
}

QCheckBox* filterBox(QWidget* parent, int id, const char* english, bool on)
{
    auto* box = new QCheckBox(dialogControlText(kDialogId, id, english), parent);
    box->setObjectName(QStringLiteral("ctl_%1").arg(id));
    box->setChecked(on);
    return box;
}

} // namespace

CEdgeColorToolDialog::CEdgeColorToolDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kDialogId));
    setWindowTitle(dialogControlText(kDialogId, 0, "Edge Color"));
    setModal(false);

    cutLine_ = filterBox(this, 1091, "Cut Line", filters_.cutLine);
    mountain_ = filterBox(this, 1094, "Mountain", filters_.mountain);
    valley_ = filterBox(this, 1097, "Valley", filters_.valley);
    hiddenLine_ = filterBox(this, 1103, "Hidden Line", filters_.hiddenLine);
    // clicked is emitted for the user's clicks but not for setChecked, so code that changes a
    // control itself has to call readControls afterwards.
    for (QCheckBox* box : {cutLine_, mountain_, valley_, hiddenLine_})
        connect(box, &QCheckBox::clicked, this, [this] { readControls(); });

    operations_ = new QButtonGroup(this);
    operations_->setExclusive(true);
    const int icon = iconSize(this);
    // Control id, operation and tooltip string of each button. The operation doubles as the
    // button's id in the group, so checkedId() gives the operation directly.
    const struct {
        int id, operation, tip;
    } buttons[] = {{1235, kEdgeColorPaint, 337}, {1231, kEdgeColorPick, 334}, {1233, kEdgeColorHide, 335}};
    auto* operationRow = new QHBoxLayout;
    for (const auto& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("ctl_%1").arg(b.id));
        button->setCheckable(true);
        button->setIcon(QIcon(edgeColorToolPicture(b.operation, icon)));
        button->setIconSize(QSize(icon, icon));
        button->setToolTip(plainToolTip(QString::fromStdString(loadString(b.tip))));
        operations_->addButton(button, b.operation);
        operationRow->addWidget(button);
    }
    operationRow->addStretch(1);
    operations_->button(kEdgeColorPaint)->setChecked(true);
    connect(operations_, &QButtonGroup::idClicked, this, [this](int operation) {
        if (operation == kEdgeColorPaint)
            onPaint();
        else
            readControls();
    });

    auto* colorGroup = new QGroupBox(dialogControlText(kDialogId, -1, "Line Color"), this);
    colorButton_ = new QToolButton(colorGroup);
    colorButton_->setObjectName(QStringLiteral("ctl_1252"));
    colorButton_->setIconSize(QSize(48, 16));
    colorButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(colorButton_, &QToolButton::clicked, this, [this] { onColorButton(); });
    auto* colorLayout = new QHBoxLayout(colorGroup);
    colorLayout->addWidget(colorButton_);
    colorLayout->addStretch(1);
    showPaintColor();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(operationRow);
    layout->addWidget(colorGroup);
    for (QCheckBox* box : {cutLine_, mountain_, valley_, hiddenLine_})
        layout->addWidget(box);
    // Keeps the window at the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Every shortcut of the main window works while this window has the focus.
    if (parent != nullptr)
        addActions(parent->actions());

    // Each setter hands back the source it replaces; the destructor puts both back, so no pointer
    // to a destroyed window remains registered.
    previousFilters_ = setEdgeColorFilterSource(this);
    previousPaint_ = setEdgeColorPaintSource(this);
    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::EditMode)
            followEditMode();
    });
}

CEdgeColorToolDialog::~CEdgeColorToolDialog()
{
    setEdgeColorFilterSource(previousFilters_);
    setEdgeColorPaintSource(previousPaint_);
}

void CEdgeColorToolDialog::readControls()
{
    filters_.cutLine = cutLine_->isChecked();
    filters_.mountain = mountain_->isChecked();
    filters_.valley = valley_->isChecked();
    filters_.hiddenLine = hiddenLine_->isChecked();
    // checkedId() is -1 when no button is checked; that becomes 0.
    filters_.operation = std::max(0, operations_->checkedId());
}

void CEdgeColorToolDialog::showPaintColor()
{
    QPixmap swatch(colorButton_->iconSize());
    swatch.fill(qColorFromColorRef(paintColor_));
    colorButton_->setIcon(QIcon(swatch));
}

void CEdgeColorToolDialog::onPaint()
{
    readControls();
    // A colour taken from the screen joins the recent colours when painting is chosen, not at the
    // pick. After several picks in a row just the last one is added, because each pick overwrites
    // paintColor_.
    if (screenPickPending_)
        pushRecentEdgeColor(paintColor_);
    screenPickPending_ = false;
}

void CEdgeColorToolDialog::onColorButton()
{
    // Stores a pending screen pick among the recent colours before the dialog can replace it.
    onPaint();
    QColorDialog dialog(qColorFromColorRef(paintColor_), this);
    dialog.setObjectName(QStringLiteral("dlg_color"));
    // Qt keeps the custom colours for all colour dialogs together, so they are loaded from
    // iCustomColors before the dialog runs. They are copied back before the result is tested,
    // which keeps newly defined ones even after Cancel.
    for (int i = 0; i < kCustomColorCount; ++i)
        QColorDialog::setCustomColor(i, qColorFromColorRef(iCustomColors[i]));
    const bool chosen = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < kCustomColorCount; ++i)
        iCustomColors[i] = colorRefFromQColor(QColorDialog::customColor(i));
    if (!chosen || !dialog.selectedColor().isValid())
        return;
    paintColor_ = colorRefFromQColor(dialog.selectedColor());
    showPaintColor();
    // Choosing a colour also switches to painting. setChecked emits no idClicked, hence the
    // explicit readControls.
    operations_->button(kEdgeColorPaint)->setChecked(true);
    readControls();
}

void CEdgeColorToolDialog::takePickedColor(std::uint32_t color)
{
    paintColor_ = color;
    showPaintColor();
    // Joins the recent colours at once, unlike a colour picked from the screen.
    pushRecentEdgeColor(color);
}

void CEdgeColorToolDialog::pickScreenPixel(const QPoint& clientPoint)
{
    const CVuzovuduView* view = CVuzovuduView::instance();
    if (view == nullptr)
        return;
    const QImage& picture = view->backBuffer();
    // A point outside the picture has no pixel to read, so the paint colour stays as it was.
    if (!picture.valid(clientPoint))
        return;
    paintColor_ = colorRefFromQColor(picture.pixelColor(clientPoint));
    showPaintColor();
    screenPickPending_ = true;
}

void CEdgeColorToolDialog::followEditMode()
{
    if (g_editMode != kEdgeColorTool) {
        if (isVisible())
            hide();
        return;
    }
    // The window is placed just below the first visible toolbar the first time it is shown. Later
    // it reappears where the user left it.
    if (!placed_) {
        placed_ = true;
        if (QWidget* frame = parentWidget())
            for (const QToolBar* bar : frame->findChildren<QToolBar*>())
                if (bar->isVisible()) {
                    move(bar->mapToGlobal(QPoint(0, bar->height())));
                    break;
                }
    }
    show();
    raise();
}

void CEdgeColorToolDialog::reject()
{
    // Escape reaches a dialog as reject(), which by default hides it without a close event. Going
    // through close() makes closeEvent run, so Escape leaves the tool as well. closeEvent does not
    // call the base class, which would call reject() again.
    close();
}

void CEdgeColorToolDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing the window leaves the tool.
    if (g_editMode == kEdgeColorTool) {
        // The mode changes before the refresh is sent, because followEditMode reads g_editMode
        // when the signal arrives. If another tool is already active, its mode is left alone.
        g_editMode = kSelectTool;
        viewSignals().requestRefresh(RefreshTarget::EditMode);
    }
}

void registerEdgeColorToolWindow()
{
    // The new window belongs to `parent`, which deletes it along with its other children.
    setToolWindowFactory(kDialogId, [](ViewHost&, QWidget* parent) -> QWidget* { return new CEdgeColorToolDialog(parent); });
}
