/*
 * Lays out fixed-position controls by arithmetic on their designed rectangles. Anchors are
 * registered first; attach then looks up their controls, records the design and restores the
 * stored size. From then on the event filter drives everything: a resize repositions the controls
 * and, while the dialog is visible, starts a timer that stores the size once it settles.
 * fitFixedLayoutToTexts is separate and changes the geometry before attach records it.
 */
#include "core/ui/DialogResizer.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/SettingsStore.h"

namespace {

constexpr int kStretchMinimum = 40;
// A resize that is followed by no other for this long counts as the end of the user's drag.
constexpr int kSizeSettledMs = 300;

} // namespace

DialogResizer::DialogResizer()
{
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(kSizeSettledMs);
    connect(saveTimer_, &QTimer::timeout, this, &DialogResizer::saveSize);
}

DialogResizer::~DialogResizer() = default;

void DialogResizer::addAnchor(int controlId, int vertical, int horizontal)
{
    // The rectangle and the control are filled in by attach, so an anchor added after it has no
    // control and relayout passes over it.
    anchors_.push_back({controlId, vertical, horizontal, QRect(), nullptr});
}

void DialogResizer::attach(QWidget* dialog, const std::string& key)
{
    if (dialog == nullptr)
        return;
    dialog_ = dialog;
    key_ = key;
    initialWidth_ = dialog->width();
    initialHeight_ = dialog->height();
    int shrink = 0;
    for (Anchor& a : anchors_) {
        // An anchor whose control does not exist keeps a null pointer and is skipped here and in
        // relayout.
        a.control = dialog->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(a.controlId));
        if (a.control == nullptr)
            continue;
        a.initial = a.control->geometry();
        // One stretching control 200 high in a dialog designed 300 high may give up 160, so the
        // minimum height becomes 140. A control already under 40 gives up nothing, and the minimum
        // stays at the design.
        if (a.vertical == StretchDown)
            shrink += std::max(0, a.initial.height() - kStretchMinimum);
    }
    minimumWidth_ = initialWidth_;
    minimumHeight_ = initialHeight_ - shrink;
    dialog->setMinimumSize(minimumWidth_, minimumHeight_);

    QSize available(initialWidth_, initialHeight_);
    if (QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen())
        available = screen->availableGeometry().size();
    int width = GetProfileInt("Window", key_ + "Width", 0);
    int height = GetProfileInt("Window", key_ + "Height", 0);
    // A missing, zero or negative stored value means the designed size.
    if (width <= 0)
        width = initialWidth_;
    if (height <= 0)
        height = initialHeight_;
    // With a minimum of 300 and 1920 available, a stored 200 becomes 300 and a stored 2500 becomes
    // 1920.
    width = width < minimumWidth_ ? minimumWidth_ : std::min(width, available.width());
    height = height < minimumHeight_ ? minimumHeight_ : std::min(height, available.height());
    dialog->installEventFilter(this);
    if (width != dialog->width() || height != dialog->height())
        dialog->resize(width, height);
    // A hidden widget gets its resize event only when it is shown, so the controls are placed here
    // at once. The later event then finds the same growth and changes nothing.
    relayout();
}

void DialogResizer::relayout()
{
    if (dialog_ == nullptr)
        return;
    const int dx = dialog_->width() - initialWidth_;
    const int dy = dialog_->height() - initialHeight_;
    if (dx == lastDx_ && dy == lastDy_)
        return;
    lastDx_ = dx;
    lastDy_ = dy;
    for (const Anchor& a : anchors_) {
        if (a.control == nullptr)
            continue;
        // Starts from the designed rectangle, not the current one, so repeated resizes add up no
        // rounding errors and returning to the designed size restores the design exactly.
        QRect r = a.initial;
        // With 50 pixels of growth, a control at y 10 and 100 high either moves to y 60 or stays
        // and becomes 150 high.
        if (a.vertical == MoveDown)
            r.translate(0, dy);
        else if (a.vertical == StretchDown)
            r.setBottom(r.bottom() + dy);
        if (a.horizontal == MoveRight)
            r.translate(dx, 0);
        else if (a.horizontal == MoveRightByHalf)
            r.translate(dx / 2, 0);
        else if (a.horizontal == StretchRight)
            r.setRight(r.right() + dx);
        a.control->setGeometry(r);
    }
    dialog_->update();
}

void DialogResizer::saveSize()
{
    // Without a key the dialog still resizes, but its size is not stored.
    if (dialog_ == nullptr || key_.empty())
        return;
    WriteProfileInt("Window", key_ + "Width", dialog_->width());
    WriteProfileInt("Window", key_ + "Height", dialog_->height());
}

bool DialogResizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dialog_) {
        if (event->type() == QEvent::Resize) {
            relayout();
            // Each further resize restarts the timer, so a drag writes the settings once, after
            // its last step.
            if (dialog_->isVisible())
                saveTimer_->start();
        } else if (event->type() == QEvent::Hide && saveTimer_->isActive()) {
            // A dialog closed before the timer runs out would lose its last size, so it is stored
            // now.
            saveTimer_->stop();
            saveSize();
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// The width a control needs for its text (buttons, check boxes, labels); 0 for a list, which
// shows any width.
int neededWidth(const QWidget* control)
{
    const bool text = qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLabel*>(control);
    return text ? control->sizeHint().width() : 0;
}

} // namespace

void fitFixedLayoutToTexts(QWidget* window, const CentredButtonRows& rows)
{
    if (window == nullptr || rows.pairLeft == nullptr || rows.pairRight == nullptr || rows.close == nullptr)
        return;
    const QRect left = rows.pairLeft->geometry();
    // QRect::right() is the last pixel inside the rectangle, hence the 1: a left button at x 10
    // and 80 wide ends at 89, and a right button at 96 leaves a gap of 6.
    const int gap = rows.pairRight->x() - left.right() - 1;
    const int margin = rows.fullWidth.isEmpty() ? left.x() : rows.fullWidth.front()->x();
    const int inset = left.x() - margin; // the button block sits this far inside the full-width controls

    int buttonWidth = std::max({left.width(), neededWidth(rows.pairLeft), neededWidth(rows.pairRight)});
    int wideWidth = 2 * buttonWidth + gap;
    for (const QPushButton* b : rows.wide)
        wideWidth = std::max({wideWidth, b->width(), neededWidth(b)});
    // Rounds up so that the pair is never narrower than the wide buttons. A wide width of 201 with
    // a gap of 6 needs pair buttons of 98; these span 202, and the next line widens the wide
    // buttons to match.
    buttonWidth = std::max(buttonWidth, (wideWidth - gap + 1) / 2);
    wideWidth = std::max(wideWidth, 2 * buttonWidth + gap);
    const int closeWidth = std::max(rows.close->width(), neededWidth(rows.close));

    // Starting from the present content width keeps the window from shrinking, and the inset is
    // kept on both sides of the button block.
    int contentWidth = std::max(window->width() - 2 * margin, wideWidth + 2 * inset);
    for (const QWidget* w : rows.fullWidth)
        contentWidth = std::max(contentWidth, neededWidth(w));
    const int width = contentWidth + 2 * margin;
    window->resize(width, window->height());

    for (QWidget* w : rows.fullWidth)
        w->setGeometry(margin, w->y(), contentWidth, w->height());
    const int pairX = (width - (2 * buttonWidth + gap)) / 2;
    rows.pairLeft->setGeometry(pairX, left.y(), buttonWidth, left.height());
    rows.pairRight->setGeometry(pairX + buttonWidth + gap, rows.pairRight->y(), buttonWidth, rows.pairRight->height());
    for (QPushButton* b : rows.wide)
        b->setGeometry((width - wideWidth) / 2, b->y(), wideWidth, b->height());
    rows.close->setGeometry((width - closeWidth) / 2, rows.close->y(), closeWidth, rows.close->height());
}
