// Mouse, keys, cursor and context menus of the 2D pattern view: Qt events become client points
// and key flags for PatternGestures; the menus run the view's commands.

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/NumberField.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "patternview/PatternPicker.h"
#include "patternview/ViewCommands.h"
#include "patternview/ui/NumberInputDlg.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/Strings.h"

namespace {

// Cursor resource 137: a turning arrow around a dot.
const QCursor& rotationCursor()
{
    // Built on the first call and then kept. It cannot be a plain global, because a QPixmap needs
    // the running application object.
    static const QCursor cursor = [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The wide white stroke goes first and the narrower black one over it, which leaves a
        // white rim one pixel wide on both sides, so the cursor shows on dark and light ground
        // alike.
        for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // The arc starts at 30 degrees and sweeps 300, which leaves a gap of 60 degrees on the
            // right, where the head sits.
            p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 300 * 16);
            QPainterPath head;
            head.moveTo(26, 9);
            head.lineTo(25, 16);
            head.lineTo(19, 12);
            p.drawPath(head);
        }
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(16, 16), 1.5, 1.5);
        // The hot spot is the middle of the pixmap, on the dot.
        return QCursor(pixmap, 16, 16);
    }();
    return cursor;
}

struct MenuEntry {
    int id;
    const char* text;
};

// The view's context menus: 121 texts, 125 images, 291 an edge with a partner, 294 a border edge.
const std::map<int, std::vector<MenuEntry>>& viewMenus()
{
    // Each id stands in one menu only, and menuOfCommand relies on that to find the way back from
    // a command to its menu. An id entered twice would resolve to the lower menu number, since the
    // map is walked in order.
    static const std::map<int, std::vector<MenuEntry>> menus = {
        {121, {{32853, "&Edit"}, {32855, "&Delete"}, {32905, "D&uplicate"}}},
        {125,
         {{32797, "&Top"},
          {32795, "&Up"},
          {32798, "Do&wn"},
          {32800, "&Bottom"},
          {32803, "Move Behi&nd the Pattern"},
          {32808, "Move &in Front of the Pattern"},
          {32922, "&Properties..."},
          {32801, "&Delete"}}},
        {291,
         {{32881, "&Switch Flap Position"},
          {32917, "ON - OFF (&Place Flap on This Side)"},
          {32916, "OFF - ON (Place Flap on the &Other Side)"},
          {32919, "OFF - OFF (&No Flap)"},
          {32920, "ON - ON (Place Flaps on &Both Sides)"}}},
        {294,
         {{32931, "Add a Flap (with &Mountain Fold)"},
          {32932, "Add a Flap (with &Valley Fold)"},
          {32933, "Add a Flap (&Without Fold)"},
          {32934, "&No Flap"}}},
    };
    return menus;
}

// The menu a command belongs to, 0 for none.
int menuOfCommand(int commandId)
{
    for (const auto& [menuId, entries] : viewMenus())
        for (const MenuEntry& entry : entries)
            if (entry.id == commandId)
                return menuId;
    return 0;
}

// A link opens only when it is an http or https address with a host.
void openLinkSafely(const std::string& line)
{
    // Strict mode rejects malformed text instead of repairing it. An address typed without its
    // scheme is not opened either, because its scheme is then empty.
    const QUrl url(QString::fromStdString(line).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        openUrlInBrowser(url);
}

// Comparing fVirt for equality, not testing a bit, leaves out entries that add Shift, Control or
// Alt to the key.
bool userShortcutOnPlainX()
{
    for (const UserAccel& accel : g_userAccelTable)
        if (accel.key == 'X' && accel.fVirt == FVIRTKEY)
            return true;
    return false;
}

} // namespace

void CVuzovuduView::setUpInput()
{
    // Without tracking, Qt reports mouse moves only while a button is down, and the cursor would
    // not follow what lies under the mouse.
    setMouseTracking(true);
    gestures_ = std::make_unique<PatternGestures>(state_);
    gestures_->openLink = openLinkSafely;
    // A view created without a host drops these commands silently.
    gestures_->sendCommand = [this](int id) {
        if (host_ != nullptr)
            host_->runCommand(id);
    };
}

// Qt does not report X and Y as modifiers, so they come from the flags the key handlers keep. A
// left press with Shift while X is held gives kMouseFlagLeft | kMouseFlagShift | kKeyFlagX.
unsigned CVuzovuduView::eventFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const
{
    unsigned flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= kMouseFlagLeft;
    if (buttons & Qt::RightButton)
        flags |= kMouseFlagRight;
    if (buttons & Qt::MiddleButton)
        flags |= kMouseFlagMiddle;
    if (modifiers & Qt::ShiftModifier)
        flags |= kMouseFlagShift;
    if (modifiers & Qt::ControlModifier)
        flags |= kMouseFlagControl;
    if (modifiers & Qt::AltModifier)
        flags |= kKeyFlagAlt;
    if (keyXHeld_)
        flags |= kKeyFlagX;
    if (keyYHeld_)
        flags |= kKeyFlagY;
    return flags;
}

void CVuzovuduView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const unsigned flags = eventFlags(event->buttons(), event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton: gestures_->lButtonDown(flags, point); break;
    case Qt::RightButton: gestures_->rButtonDown(flags, point); break;
    case Qt::MiddleButton: gestures_->mButtonDown(); break;
    default: break;
    }
    updateCursor(point);
}

void CVuzovuduView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    gestures_->mouseMove(eventFlags(event->buttons(), event->modifiers()), point);
    updateCursor(point);
}

void CVuzovuduView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // On a release, buttons() no longer contains the button that went up, so the flags lack it and
    // button() has to tell which one it was.
    const unsigned flags = eventFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton) {
        gestures_->lButtonUp(flags, point);
    } else if (event->button() == Qt::RightButton) {
        const ContextMenuRequest request = gestures_->rButtonUp(flags, point);
        if (request.menuId != 0)
            showContextMenu(request, point);
    }
    updateCursor(point);
}

void CVuzovuduView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        // Qt sends a double-click in place of the second press. Passing it on as a press keeps
        // quick right and middle clicks from being lost.
        mousePressEvent(event);
        return;
    }
    if (!gestures_->lButtonDblClk(eventFlags(event->buttons(), event->modifiers()), point))
        return;
    // A text that is not a number is named, and the popup asks again with it.
    QString typed;
    // The loop ends only with a number or with Cancel. Each round opens a new popup holding the
    // refused text fully selected, so that typing replaces it.
    for (;;) {
        CNumberInputDlg popup(this);
        popup.setPosition(mapToGlobal(point));
        popup.edit()->setText(typed);
        popup.edit()->selectAll();
        if (popup.exec() != QDialog::Accepted)
            return;
        if (const std::optional<double> degrees = popup.value()) {
            gestures_->applyTypedRotation(*degrees);
            return;
        }
        typed = popup.edit()->text();
        refuseNumberField(nullptr, QString::fromStdString(loadString(822)));
    }
}

void CVuzovuduView::wheelEvent(QWheelEvent* event)
{
    // The delta is passed on unscaled, in Qt's eighths of a degree: one notch of a common wheel
    // gives 120 or -120.
    gestures_->mouseWheel(event->angleDelta().y(), event->position().toPoint());
    event->accept();
}

bool CVuzovuduView::event(QEvent* event)
{
    // The picture in the top-right corner switches between editing and viewer mode: it says so.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (CPatternPicker(&state_).isInViewerModeCorner(help->pos())) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(loadString(viewerMode ? 21 : 22)), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        // Handled in both cases, so the base class does not add a tooltip of its own.
        return true;
    }
    // The keys the view handles itself come before the main window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift and the keypad flag are masked out: Shift+Left still belongs to the view, while
        // Ctrl+Left is left to the shortcuts.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Space:
        case Qt::Key_Delete:
            if (mods == Qt::NoModifier) {
                // Accepting the override makes Qt deliver the key as a normal key press instead of
                // triggering a shortcut.
                event->accept();
                return true;
            }
            break;
        case Qt::Key_X:
        case Qt::Key_Y:
            // Here Shift counts as a modifier too, unlike for the arrow keys, so Shift+X goes on
            // to the shortcuts.
            if (key->modifiers() == Qt::NoModifier && !userShortcutOnPlainX()) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void CVuzovuduView::keyPressEvent(QKeyEvent* event)
{
    // Noted before the gestures see the key and whether or not they use it, because later mouse
    // events read these flags through eventFlags.
    if (event->key() == Qt::Key_X)
        keyXHeld_ = true;
    else if (event->key() == Qt::Key_Y)
        keyYHeld_ = true;
    if (gestures_->keyDown(event->key(), (event->modifiers() & Qt::ShiftModifier) != 0))
        return;
    QWidget::keyPressEvent(event);
}

void CVuzovuduView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as pairs of release and press. Skipping the repeated releases keeps X and
    // Y marked as held until the key really goes up.
    if (event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (event->key() == Qt::Key_X)
        keyXHeld_ = false;
    else if (event->key() == Qt::Key_Y)
        keyYHeld_ = false;
    // The gestures may answer with a client point, and the mouse pointer is then moved there.
    if (const auto target = gestures_->keyUp(event->key(), mapFromGlobal(QCursor::pos())))
        QCursor::setPos(mapToGlobal(*target));
    QWidget::keyReleaseEvent(event);
}

// Called after the gesture code has handled a mouse event, so the cursor matches the state that
// event left behind. The kind is also stored for currentCursorKind().
void CVuzovuduView::updateCursor(const QPoint& point)
{
    cursorKind_ = gestures_->cursorAt(point);
    switch (cursorKind_) {
    case ViewCursor::Tool:
        if (state_.currentTool)
            state_.currentTool->onSetCursor(1, 0);
        break;
    case ViewCursor::Rotate: setCursor(rotationCursor()); break;
    case ViewCursor::SizeNWSE: setCursor(Qt::SizeFDiagCursor); break;
    case ViewCursor::SizeNESW: setCursor(Qt::SizeBDiagCursor); break;
    case ViewCursor::SizeWE: setCursor(Qt::SizeHorCursor); break;
    case ViewCursor::SizeNS: setCursor(Qt::SizeVerCursor); break;
    case ViewCursor::SizeAll: setCursor(Qt::SizeAllCursor); break;
    case ViewCursor::Hand: setCursor(Qt::PointingHandCursor); break;
    case ViewCursor::Default: unsetCursor(); break;
    }
}

// --- context menus ------------------------------------------------------------------------------

QMenu* CVuzovuduView::contextMenu(const ContextMenuRequest& request)
{
    // Menu 119 comes from the host and is not stored in menu_, so the view does not own it.
    if (request.menuId == 119)
        return host_ != nullptr ? host_->contextMenu(119) : nullptr;
    const auto found = viewMenus().find(request.menuId);
    if (found == viewMenus().end())
        return nullptr;
    // Replacing menu_ deletes the previous menu, so a returned pointer holds only until the next
    // call that builds one.
    menu_ = std::make_unique<QMenu>(this);
    menu_->setObjectName(QStringLiteral("menu_%1").arg(request.menuId));
    for (const MenuEntry& entry : found->second) {
        // An image offers only the one of the two layer moves that applies to it.
        if (request.menuId == 125 && entry.id == (request.imageInFront ? 32808 : 32803))
            continue;
        auto* action = menu_->addAction(QString::fromStdString(loadControlText(request.menuId, entry.id, entry.text)));
        action->setObjectName(QStringLiteral("cmd_%1").arg(entry.id));
        const int id = entry.id;
        // This mirrors runViewCommand: "Edit" needs the text callback, text deletion and the flap
        // commands run directly, and the others need a handler that is not empty. A command that
        // changes its route there must change here as well.
        const bool available = id == 32853 ? static_cast<bool>(gestures_->editTextElement)
                                           : (id == 32855 || request.menuId == 291 || request.menuId == 294 ||
                                              (viewCommands_.count(id) != 0 && viewCommands_.at(id)));
        action->setEnabled(available);
        connect(action, &QAction::triggered, this, [this, id] { runViewCommand(id); });
    }
    return menu_.get();
}

void CVuzovuduView::showContextMenu(const ContextMenuRequest& request, const QPoint& point)
{
    QMenu* menu = contextMenu(request);
    if (menu == nullptr)
        return;
    const QPoint global = mapToGlobal(point);
    // Centres the menu below the mouse: a menu 200 wide opened at x = 500 starts at 400. popup()
    // returns at once, so the menu has to outlive this call, which menu_ ensures.
    menu->popup(QPoint(global.x() - menu->sizeHint().width() / 2, global.y()));
}

void CVuzovuduView::setViewCommandHandler(int commandId, std::function<void()> handler)
{
    // A later handler replaces an earlier one for the same command, and an empty one disables the
    // entry in menus built afterwards.
    viewCommands_[commandId] = std::move(handler);
}

bool CVuzovuduView::runViewCommand(int commandId)
{
    GFdoc* doc = g_pGFdoc;
    const int menuId = menuOfCommand(commandId);
    if (menuId == 0 || doc == nullptr || doc->pattern == nullptr)
        return false;
    // Flap commands leave before the selection check, since they need no selected text or image.
    if (menuId == 291 || menuId == 294)
        return runFlapCommand(state_, commandId);
    // Text and image commands act on the first selected element, of the menu's kind.
    const std::uint32_t kind = menuId == 121 ? kElementText : kElementImage;
    // The kind check also justifies the cast to TKstring below: command 32853 belongs to menu 121,
    // so the first element is a text by then.
    if (doc->selection.empty() || doc->selection.front()->kind != kind)
        return false;
    if (commandId == 32853) {
        if (gestures_->editTextElement)
            gestures_->editTextElement(static_cast<TKstring*>(doc->selection.front()), QPoint(0, 0));
        // The selection is cleared whether the dialog was confirmed or cancelled, as the callback
        // returns nothing to tell them apart.
        doc->clearSelection(true);
        state_.updatePageGrid(false);
        state_.requestRepaint();
        return true;
    }
    if (commandId == 32855) {
        deleteSelectedText(state_);
        return true;
    }
    const auto handler = viewCommands_.find(commandId);
    // Reached by the image commands and "D&uplicate"; false means that no usable handler was
    // installed.
    if (handler == viewCommands_.end() || !handler->second)
        return false;
    handler->second();
    return true;
}
