#pragma once

// What the edge-colour tool shares with its tool window beyond the line filters: the paint
// colour, the pick from the screen and the ring of recent colours; the operation the tool runs
// on one line or flap; and the pictures of its three operations (button icons and cursors).

#include <cstdint>

#include <QPixmap>
#include <QPoint>

#include "core/pattern/Pattern.h"

// The tool window implements this; until one is installed a built-in source answers (paint
// colour red, picks go into the ring, picks from the screen are ignored).
class EdgeColorPaintSource {
public:
    virtual ~EdgeColorPaintSource() = default;
    // The colour paint gives (0x00BBGGRR).
    virtual std::uint32_t paintColor() const = 0;
    // A colour read from a line or flap: it becomes the paint colour and enters the ring.
    virtual void takePickedColor(std::uint32_t color) = 0;
    // A pick where no line is: the colour of the view's pixel under the client point becomes
    // the paint colour; it enters the ring when paint is chosen next.
    virtual void pickScreenPixel(const QPoint& clientPoint) = 0;
};
// Installs the source (not owned; null restores the built-in one). Returns the previous one.
EdgeColorPaintSource* setEdgeColorPaintSource(EdgeColorPaintSource* source);
// The installed source, never null.
EdgeColorPaintSource& edgeColorPaintSource();

// Writes the colour into the ring of recent colours (custom colours 8 to 15) at the next slot.
void pushRecentEdgeColor(std::uint32_t color);

// Runs the operation (kEdgeColorPaint, kEdgeColorPick, kEdgeColorHide) on one target. Paint
// colours a part edge's side (both sides of a fold) and shows it again, or a flap; pick reads
// the colour; hide hides a part edge (flaps stay). Nothing for a null target.
void applyEdgeColorOperation(const PartEdgeOrFlap& target, int operation);

// The picture of an operation (a brush, a dropper, an eraser) at `size` pixels square.
QPixmap edgeColorToolPicture(int operation, int size);
