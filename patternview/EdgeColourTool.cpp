// Tool 7: edge colour. A click paints, picks or hides the line (or flap outline) under the
// cursor; a drag does the same to everything inside the rubber band. The tool window decides
// the operation, the paint colour and which kinds of line the mouse reaches.

#include "patternview/EdgeColourTool.h"

#include <algorithm>

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "patternview/EditModes.h"
#include "patternview/PatternPainter.h"
#include "patternview/PatternViewState.h"
#include "patternview/ToolOverlay.h"

namespace {

constexpr std::uint32_t kInitialPaintColor = 0x0000FF; // red
constexpr int kRingFirst = 8;
constexpr int kRingSize = 8;

// Until the tool window is there: red paint; picks change it and fill the ring.
class BuiltInPaintSource : public EdgeColorPaintSource {
public:
    std::uint32_t paintColor() const override { return color_; }
    // A picked colour serves two purposes: the next paint uses it, and the ring remembers it.
    void takePickedColor(std::uint32_t color) override
    {
        color_ = color;
        pushRecentEdgeColor(color);
    }
    void pickScreenPixel(const QPoint&) override {}

private:
    std::uint32_t color_ = kInitialPaintColor;
};

BuiltInPaintSource& builtInSource()
{
    static BuiltInPaintSource source;
    return source;
}

// Null means that the built-in source answers. The pointer is not owned, so whoever installs a
// source must take it out again before destroying it.
EdgeColorPaintSource* g_paintSource = nullptr;

GFdoc* documentWithPattern()
{
    GFdoc* doc = g_pGFdoc;
    return doc != nullptr && doc->pattern != nullptr ? doc : nullptr;
}

RGBf toRGBf(std::uint32_t color)
{
    return {colorRed(color) / 255.0f, colorGreen(color) / 255.0f, colorBlue(color) / 255.0f};
}

// Packs red into the lowest byte, then green, then blue, cutting off fractions: (1, 0.5, 0) gives
// 255, 127 and 0, that is 0x007FFF.
std::uint32_t toColorRef(const RGBf& c)
{
    // Out-of-range floats from a damaged file must not spill into the neighbouring byte.
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16);
}

// The half-edge whose flap block a flap target is.
CHalfEdge* flapSide(CFlapBlock* flap)
{
    // The downcast has no run-time check: it holds because the flap block is the base part of a
    // half-edge, and it would be invalid for a flap block that stands alone.
    return static_cast<CHalfEdge*>(flap);
}

// Closes an edit of line colours or hidden lines: fold lines, one undo step, every view.
void closeColorEdit(GFdoc& doc)
{
    // Comes before the undo step and the repaint, so that both see the lines as newly classified.
    classifyFoldLines(doc.pattern);
    doc.pushUndo(kUndoPatternEdit);
    coreUi().updateAllViews(0);
}

// Draws at a fixed 32 by 32 and scales at the end, so all the coordinates below are in that square
// whatever size is asked for.
QPixmap drawPicture(int operation, int size)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(Qt::black, 1.5);
    p.setPen(outline);
    switch (operation) {
    case kEdgeColorPick: { // a dropper, its tip at the bottom left
        p.setBrush(QColor(230, 230, 230));
        p.translate(16, 16);
        // The tool is drawn upright around the origin and then turned clockwise. The tip at (0,
        // 15) lands near (5, 27) in the picture, which is the bottom left.
        p.rotate(45);
        p.drawRoundedRect(QRectF(-3.5, -14, 7, 9), 2, 2);
        p.drawRect(QRectF(-2.5, -5, 5, 14));
        QPainterPath tip;
        tip.moveTo(-2.5, 9);
        tip.lineTo(0, 15);
        tip.lineTo(2.5, 9);
        p.setBrush(Qt::black);
        p.drawPath(tip);
        break;
    }
    case kEdgeColorHide: { // an eraser over a dashed line
        QPen dashed(Qt::darkGray, 2, Qt::DashLine);
        p.setPen(dashed);
        p.drawLine(QPointF(2, 29), QPointF(30, 29));
        p.setPen(outline);
        p.translate(16, 14);
        p.rotate(-35);
        p.setBrush(QColor(240, 150, 170));
        p.drawRect(QRectF(-12, -6, 12, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0, -6, 12, 12));
        break;
    }
    default: { // a brush with a red tip, its tip at the bottom left
        p.translate(16, 16);
        p.rotate(45);
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(QRectF(-2, -15, 4, 15));
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(QRectF(-3.5, 0, 7, 4));
        QPainterPath bristles;
        bristles.moveTo(-3.5, 4);
        bristles.quadTo(-4, 11, 0, 15);
        bristles.quadTo(4, 11, 3.5, 4);
        bristles.closeSubpath();
        p.setBrush(QColor(220, 0, 0));
        p.drawPath(bristles);
        break;
    }
    }
    // Painting has to end before the pixmap is copied or scaled.
    p.end();
    return size == 32 ? pixmap : pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The cursors of paint, pick and hide at half the usual cursor size; the hot spot is the tip.
const QCursor& toolCursor(int operation)
{
    // Built at the first call, not at program start, because a QPixmap needs a running GUI
    // application. The array is indexed by operation number, so its order must match the values of
    // the constants.
    static const QCursor cursors[3] = {QCursor(drawPicture(kEdgeColorPaint, 16), 1, 15),
                                       QCursor(drawPicture(kEdgeColorPick, 16), 1, 15),
                                       QCursor(drawPicture(kEdgeColorHide, 16), 8, 14)};
    return cursors[std::clamp(operation, 0, 2)];
}

} // namespace

EdgeColorPaintSource* setEdgeColorPaintSource(EdgeColorPaintSource* source)
{
    EdgeColorPaintSource* previous = g_paintSource;
    g_paintSource = source;
    return previous;
}

EdgeColorPaintSource& edgeColorPaintSource()
{
    return g_paintSource != nullptr ? *g_paintSource : builtInSource();
}

void pushRecentEdgeColor(std::uint32_t color)
{
    // The second modulo brings a negative stored index into range: -3 gives -3, then 5, so the
    // colour goes to entry 13 and the next slot is 6. After slot 7 the ring starts again at 0 and
    // overwrites.
    const int slot = ((iCustomColorIndex % kRingSize) + kRingSize) % kRingSize;
    iCustomColors[kRingFirst + slot] = color;
    iCustomColorIndex = (slot + 1) % kRingSize;
}

void applyEdgeColorOperation(const PartEdgeOrFlap& target, int operation)
{
    CPartEdge* edge = target.partEdge();
    CFlapBlock* flap = target.flap();
    // Past this test at least one of the two is set, so the branches below may use edge without a
    // check once flap is null.
    if (edge == nullptr && flap == nullptr)
        return;
    switch (operation) {
    case kEdgeColorPaint: {
        const RGBf colour = toRGBf(edgeColorPaintSource().paintColor());
        if (flap != nullptr) {
            flap->setFlapColour(colour);
        } else if (edge->thisSide != nullptr) {
            // Clears the flag that hide sets; without this a painted line would keep its hidden
            // state.
            edge->forcedFlat = false;
            edge->thisSide->setLineColour(colour);
            // A fold has a half-edge on each of its two sides, each with its own colour; both are
            // written so that they agree.
            if (edge->thisSide->joined != nullptr)
                edge->thisSide->joined->setLineColour(colour);
        }
        break;
    }
    // Reads one side of an edge, which is enough where paint has given both sides the same colour.
    // An edge without that side picks nothing.
    case kEdgeColorPick:
        if (flap != nullptr)
            edgeColorPaintSource().takePickedColor(toColorRef(flap->flapColour()));
        else if (edge->thisSide != nullptr)
            edgeColorPaintSource().takePickedColor(toColorRef(edge->thisSide->lineColour()));
        break;
    case kEdgeColorHide:
        if (edge != nullptr)
            edge->forcedFlat = true;
        break;
    default:
        break;
    }
}

QPixmap edgeColorToolPicture(int operation, int size)
{
    // Limits the size to 1 to 256, so zero or a negative number still gives a picture of one
    // pixel.
    return drawPicture(operation, std::clamp(size, 1, 256));
}

void EditMode_EdgeColor::onMouseMove(unsigned flags, const QPoint& point)
{
    PatternViewState& v = *view();
    // This list in the view carries the marked lines from here to drawOverlay: at most one while
    // hovering, everything in the band while dragging.
    std::vector<PartEdgeOrFlap>& targets = v.interaction.edgeScratchList;
    if (flags & kMouseFlagLeft) {
        // Cleared first so that lines which have left the band lose their marks. A drag repaints
        // on each move without comparing the old list with the new.
        targets.clear();
        v.picker.edgesInRect(point, targets);
        v.requestRepaint();
        return;
    }
    const PartEdgeOrFlap under = v.picker.nearestColorableEdge(point);
    // Must be worked out before the list is cleared. With nothing marked, a hit counts as a
    // change; otherwise the marked target is compared with the one under the cursor, so moving
    // along one line causes no repaint.
    const bool changed = targets.empty() ? !under.isNull() : !(targets.front() == under);
    targets.clear();
    if (!under.isNull())
        targets.push_back(under);
    if (changed)
        v.requestRepaint();
}

void EditMode_EdgeColor::onLButtonDown(unsigned, const QPoint&)
{
    view()->interaction.rubberBandActive = true;
}

void EditMode_EdgeColor::onClick(unsigned, const QPoint& point)
{
    PatternViewState& v = *view();
    const int operation = currentEdgeColorFilters().operation;
    if (GFdoc* doc = documentWithPattern()) {
        const PartEdgeOrFlap target = v.picker.nearestColorableEdge(point);
        if (!target.isNull()) {
            applyEdgeColorOperation(target, operation);
            // Drops the hover mark before the views are redrawn, so that it does not cover the new
            // colour.
            v.interaction.edgeScratchList.clear();
            closeColorEdit(*doc);
            return;
        }
    }
    // Reached when there is no pattern or no line under the cursor; the paint source then gets the
    // point itself. Paint and hide do nothing there.
    if (operation == kEdgeColorPick)
        edgeColorPaintSource().pickScreenPixel(point);
}

void EditMode_EdgeColor::onDragEnd(unsigned, const QPoint& point)
{
    GFdoc* doc = documentWithPattern();
    if (doc == nullptr)
        return;
    // The targets are collected afresh at the release point instead of being taken from the list
    // of the last mouse move.
    std::vector<PartEdgeOrFlap> targets;
    view()->picker.edgesInRect(point, targets);
    const int operation = currentEdgeColorFilters().operation;
    for (const PartEdgeOrFlap& target : targets)
        applyEdgeColorOperation(target, operation);
    // The edit is closed once after the loop, so a whole drag is one undo step, and a drag over
    // nothing adds none.
    if (!targets.empty())
        closeColorEdit(*doc);
}

void EditMode_EdgeColor::onSetCursor(int, int)
{
    // The callback may be unset, in which case the cursor stays as it is.
    if (view()->showCursor)
        view()->showCursor(toolCursor(currentEdgeColorFilters().operation));
}

void EditMode_EdgeColor::drawOverlay(PatternPainter& painter)
{
    const PatternViewState& v = *view();
    const std::vector<PartEdgeOrFlap>& targets = v.interaction.edgeScratchList;
    if (targets.empty())
        return;
    painter.setPen(toolMarkPen());
    for (const PartEdgeOrFlap& target : targets) {
        // A target is drawn as an edge or as a flap; a flap is turned back into its half-edge,
        // which the outline drawing needs.
        if (const CPartEdge* edge = target.partEdge()) {
            drawHalfEdgeLine(painter, v, edge->thisSide);
        } else if (CFlapBlock* flap = target.flap()) {
            drawFlapOutlineOf(painter, v, flapSide(flap));
        }
    }
}
