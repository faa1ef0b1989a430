/*
 * Paints the 2D pattern into an image as large as the widget and copies that image to the screen
 * at each paint event. The view state reaches the widget through callbacks set in the constructor,
 * and application signals bring update hints and tool changes. g_editMode holds the wanted tool
 * and appliedEditMode_ the one last taken over, so a difference between them means that the tool
 * still has to be switched.
 */
#include "patternview/ui/VuzovuduView.h"

#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include "core/document/Document.h"
#include "core/ui/ViewHost.h"
#include "patternview/PatternPainter.h"

namespace {
CVuzovuduView* g_instance = nullptr;
}

CVuzovuduView::CVuzovuduView(ViewHost* host, QWidget* parent) : QWidget(parent), host_(host)
{
    setObjectName("pane_2d");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    state_.onRepaintRequested = [this] { update(); };
    state_.showCursor = [this](const QCursor& cursor) { setCursor(cursor); };
    state_.onTexturesChanged = [this](int) { drawing_.invalidateTextures(); };
    connect(&viewSignals(), &ViewSignals::updateHint, this, [this](int hint, QWidget*) { onUpdateHint(hint); });
    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::EditMode && g_editMode != appliedEditMode_)
            setEditMode(g_editMode);
        else if (target == RefreshTarget::PageGrid)
            state_.updatePageGrid(true);
    });
    appliedEditMode_ = g_editMode;
    state_.currentTool = createEditMode(g_editMode, &state_);
    g_instance = this;
    // The order matters: setUpInput creates gestures_, and setUpElements stores a callback in it.
    setUpInput();
    setUpElements();
}

CVuzovuduView::~CVuzovuduView()
{
    // Only the registered view clears the pointer, so destroying an older view leaves a newer one
    // reachable.
    if (g_instance == this)
        g_instance = nullptr;
}

CVuzovuduView* CVuzovuduView::instance()
{
    return g_instance;
}

void CVuzovuduView::setEditMode(int mode)
{
    appliedEditMode_ = mode;
    state_.setEditMode(mode);
    update();
}

void CVuzovuduView::onUpdateHint(int hint)
{
    // Hints 0, 7 and 13 only repaint; every other one may have changed the pattern.
    if (hint != 0 && hint != 7 && hint != 13)
        drawing_.invalidateGeometry();
    // Unfold, Undo Unfold, a new document and the end of the animation choose the tool without
    // a refresh of their own: the tool object follows before the hint is handled.
    if (g_editMode != appliedEditMode_) {
        appliedEditMode_ = g_editMode;
        state_.setEditMode(g_editMode);
    }
    state_.onUpdate(hint);
}

void CVuzovuduView::renderBackBuffer()
{
    // At least 1 x 1, because an image without pixels cannot be painted on.
    const QSize size(std::max(1, state_.clientWidth), std::max(1, state_.clientHeight));
    if (backBuffer_.size() != size)
        backBuffer_ = QImage(size, QImage::Format_RGB32);
    QPainter painter(&backBuffer_);
    QPainterPatternPainter seam(painter, &backBuffer_);
    drawing_.draw(seam, state_);
}

void CVuzovuduView::paintEvent(QPaintEvent*)
{
    // Catches a size the state has not been told yet, so that the picture is laid out for the
    // pixels it is copied to.
    if (state_.clientWidth != width() || state_.clientHeight != height())
        state_.setClientSize(width(), height());
    renderBackBuffer();
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), backBuffer_);
}

void CVuzovuduView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    state_.setClientSize(event->size().width(), event->size().height());
}
