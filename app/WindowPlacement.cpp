/*
 * Converts window placement records to and from bytes, and keeps top-level windows inside a work
 * area once their frame is known. The placing functions set a first geometry with the margins
 * known so far, then leave a FrameKeeper to correct it after the show. FrameKeeper and PlaceKeeper
 * are children of the window they watch, so they go with it.
 */
#include "app/WindowPlacement.h"

#include <algorithm>

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

void put(std::vector<std::uint8_t>& out, std::int32_t v)
{
    // Unsigned shifts work on the plain bit pattern: -1 goes out as FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Does no range check; decodePlacement tests the length before its first call.
std::int32_t get(const std::vector<std::uint8_t>& in, size_t offset)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(in[offset + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

} // namespace

std::vector<std::uint8_t> encodePlacement(const WindowPlacementRecord& r)
{
    std::vector<std::uint8_t> out;
    out.reserve(kPlacementRecordSize);
    // The order of these calls is the layout that decodePlacement reads at offsets 0 to 40.
    put(out, kPlacementRecordSize);
    put(out, r.flags);
    put(out, r.showState);
    put(out, r.minX);
    put(out, r.minY);
    put(out, r.maxX);
    put(out, r.maxY);
    // The platform's rectangles end one past their last pixel.
    put(out, r.normal.left());
    put(out, r.normal.top());
    // QRect::right() is one less: left 10 and width 100 store 110, not 109.
    put(out, r.normal.left() + r.normal.width());
    put(out, r.normal.top() + r.normal.height());
    return out;
}

std::optional<WindowPlacementRecord> decodePlacement(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() != kPlacementRecordSize || get(bytes, 0) != kPlacementRecordSize) return std::nullopt;
    WindowPlacementRecord r;
    r.flags = get(bytes, 4);
    r.showState = get(bytes, 8);
    r.minX = get(bytes, 12);
    r.minY = get(bytes, 16);
    r.maxX = get(bytes, 20);
    r.maxY = get(bytes, 24);
    const std::int32_t left = get(bytes, 28), top = get(bytes, 32), right = get(bytes, 36), bottom = get(bytes, 40);
    // An inverted rectangle, such as left 100 and right 40, gets width 0, not -60.
    r.normal = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    return r;
}

QRect fitIntoWorkArea(QRect rect, const QRect& workArea)
{
    // Shrinking first lets the later moves satisfy both edges. In an area from 0 to 1000, a
    // rectangle at 900 of width 300 moves to 700.
    rect.setWidth(std::min(rect.width(), workArea.width()));
    rect.setHeight(std::min(rect.height(), workArea.height()));
    const int areaRight = workArea.left() + workArea.width();
    const int areaBottom = workArea.top() + workArea.height();
    if (rect.left() + rect.width() > areaRight) rect.moveLeft(areaRight - rect.width());
    if (rect.top() + rect.height() > areaBottom) rect.moveTop(areaBottom - rect.height());
    if (rect.left() < workArea.left()) rect.moveLeft(workArea.left());
    if (rect.top() < workArea.top()) rect.moveTop(workArea.top());
    return rect;
}

QMargins windowFrameMargins(QWidget& window)
{
    // Called for its side effect: it creates the platform window that windowHandle() returns.
    window.winId();
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

namespace {

// After the window is shown, waits for the window manager's frame and brings the whole frame
// into the work area when it sticks out; then it is done. Without a window manager (no frame)
// it gives up after a few seconds.
class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget& window, const QRect& workArea) : QObject(&window), window_(window), workArea_(workArea)
    {
        window.installEventFilter(this);
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &FrameKeeper::check);
        if (window.isVisible())
            timer_.start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show && !timer_.isActive())
            timer_.start();
        return false;
    }

private:
    void check()
    {
        const QMargins margins = windowFrameMargins(window_);
        // At 50 ms a try, the hundredth empty answer, after about five seconds, ends the wait.
        if (margins.isNull() && ++tries_ < 100)
            return;
        timer_.stop();
        // deleteLater waits for the event loop; a Show before then must not restart the timer.
        window_.removeEventFilter(this);
        if (!margins.isNull() && !window_.isMaximized() && !window_.isFullScreen()) {
            // geometry() leaves out the frame. A client at y 0 under a 30 pixel title bar has its
            // frame at -30; in an area starting at 0 the client moves to 30.
            const QRect frame = window_.geometry().marginsAdded(margins);
            const QRect fitted = fitIntoWorkArea(frame, workArea_);
            if (fitted != frame)
                window_.setGeometry(fitted.marginsRemoved(margins));
        }
        deleteLater();
    }

    QWidget& window_;
    QRect workArea_;
    QTimer timer_;
    int tries_ = 0;
};

} // namespace

void placeWindowClient(QWidget& window, const QRect& client, const QRect& workArea)
{
    const QMargins margins = windowFrameMargins(window);
    window.setGeometry(fitIntoWorkArea(client.marginsAdded(margins), workArea).marginsRemoved(margins));
    new FrameKeeper(window, workArea);
}

void sizeWindowClient(QWidget& window, const QSize& client, const QRect& workArea)
{
    const QMargins margins = windowFrameMargins(window);
    const QSize room(workArea.width() - margins.left() - margins.right(),
                     workArea.height() - margins.top() - margins.bottom());
    // The lower bound comes last, so a frame larger than the work area still leaves a positive
    // size.
    window.resize(client.boundedTo(room).expandedTo(QSize(1, 1)));
    new FrameKeeper(window, workArea);
}

namespace {

class PlaceKeeper : public QObject {
public:
    explicit PlaceKeeper(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window_)
            return false;
        // A minimised window keeps the rectangle stored earlier. Before the first stored hide,
        // client_ is invalid and a Show moves nothing.
        if (event->type() == QEvent::Hide && !window_.isMinimized() && window_.windowHandle() != nullptr)
            client_ = window_.geometry();
        else if (event->type() == QEvent::Show && client_.isValid())
            window_.setGeometry(client_); // the client rectangle, sent before the window is mapped
        return false;
    }

private:
    QWidget& window_;
    QRect client_;
};

} // namespace

void keepPlaceWhenShownAgain(QWidget& window)
{
    new PlaceKeeper(window);
}
