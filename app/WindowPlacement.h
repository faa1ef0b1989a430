#pragma once

// The stored window placement: the 44-byte record of the original platform (int32 length 44,
// flags, show state, minimised and maximised positions, normal rectangle), little-endian. The
// normal rectangle is the window's client area (without the frame the window manager adds), so
// that what is saved is exactly what is restored.

#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

struct WindowPlacementRecord {
    std::int32_t flags = 0;
    std::int32_t showState = 1; // 1 normal, 2 minimised, 3 maximised
    std::int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
    QRect normal; // the normal (restored) window rectangle
};

constexpr int kPlacementRecordSize = 44;

std::vector<std::uint8_t> encodePlacement(const WindowPlacementRecord& record);
// The record of exactly 44 bytes whose length field is 44; nothing otherwise.
std::optional<WindowPlacementRecord> decodePlacement(const std::vector<std::uint8_t>& bytes);
// Fits a rectangle into a work area: no larger than it, moved left and up to end inside it,
// then right and down to start inside it.
QRect fitIntoWorkArea(QRect rect, const QRect& workArea);

class QWidget;

// The frame a top-level window's client rectangle has around it (what the window manager adds:
// title bar and borders); none while the window system has not told it. Creates the platform
// window when it does not exist yet.
QMargins windowFrameMargins(QWidget& window);
// Gives a top-level window the client rectangle `client`, fitted with its frame (as far as it is
// known) into `workArea`. Once the window is shown and the window manager has told the frame,
// a frame that does not fit the work area (a title bar above the screen, say) is brought back
// into it.
void placeWindowClient(QWidget& window, const QRect& client, const QRect& workArea);
// Gives a top-level window whose place the window manager chooses the client size `client`,
// smaller where it would not fit `workArea` with its frame (as far as it is known); once the
// window is shown and its frame is known, a frame that sticks out is brought into the work area
// as by placeWindowClient.
void sizeWindowClient(QWidget& window, const QSize& client, const QRect& workArea);
// Makes a tool window that is hidden and shown again come back with its client rectangle where
// it was, not moved by its frame: the window system would otherwise take the client position
// for the frame's when the window was first placed by its frame (as a dialog centred on its
// parent is), and the window would come back lower by its title bar.
void keepPlaceWhenShownAgain(QWidget& window);
