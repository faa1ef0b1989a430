// Tool 2: flaps. A click acts on the part edge under the cursor, a drag on every edge inside the
// rubber band, by what the flap tool window is set to: in the position sub-mode the operations
// on the flags of inner and border edges, in the shape sub-mode the panel's height and side
// angles (or, with the pick toggle, reading them from the clicked flap).

#include <vector>

#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/EditModes.h"
#include "patternview/FlapEditing.h"
#include "patternview/PatternPainter.h"
#include "patternview/PatternViewState.h"
#include "patternview/ToolOverlay.h"
#include "patternview/ViewCommands.h"

namespace {

bool hasPattern()
{
    return g_pGFdoc != nullptr && g_pGFdoc->pattern != nullptr;
}

bool inches()
{
    return iLengthUnitID == 1;
}

bool shapeMode()
{
    return flapToolSettings().subMode == kFlapSubModeShape;
}

void shapeSettingsChanged()
{
    // The callback is empty until a window sets it, and calling an empty std::function would
    // throw.
    if (const auto& changed = flapToolSettings().shapeChanged)
        changed();
}

// The pick cursor: a dropper at half the usual cursor size, its tip at the bottom left.
const QCursor& pickCursor()
{
    // Built on the first call, because a QPixmap needs the running GUI application and cannot be
    // made during static initialisation.
    static const QCursor cursor = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The wide white stroke goes first and the narrow black one over it, leaving a white rim
        // of one pixel on each side that keeps the line visible on dark ground.
        for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(1.5, 14.5), QPointF(10, 6));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(9, 1, 6, 6));
        // The hot spot is the pixel holding the start of the line at (1.5, 14.5), so the dropper's
        // tip does the picking.
        return QCursor(pixmap, 1, 14);
    }();
    return cursor;
}

// The midpoint of one side of an edge on the page.
qvx::Vec2 sideMidpoint(const CHalfEdge& side)
{
    // Corner positions are relative to the part, so its origin is added to reach the page. Nothing
    // is checked for null here; callers test the side with onThePage first.
    return side.face->part->origin() + (side.pos2D + side.next->pos2D) * 0.5;
}

bool onThePage(const CHalfEdge* side)
{
    return side != nullptr && side->next != nullptr && side->face != nullptr && side->face->part != nullptr;
}

} // namespace

void EditMode_Flap::onMouseMove(unsigned flags, const QPoint& point)
{
    PatternViewState& v = *view();
    ViewInteractionState& s = v.interaction;
    if (!hasPattern())
        return;
    // With no button held the move only tracks the hovered edge, and a repaint is requested only
    // when that edge changes.
    if ((flags & kMouseFlagLeft) == 0) {
        CPartEdge* hover = v.picker.nearestEdge(point);
        if (hover != s.hoverEdge) {
            s.hoverEdge = hover;
            v.requestRepaint();
        }
        return;
    }
    // The list is rebuilt on every move, so edges drop out again when the band shrinks.
    s.rubberBandEdges.clear();
    v.picker.flapEdgesInRect(point, s.rubberBandEdges);
    v.requestRepaint();
}

void EditMode_Flap::onLButtonDown(unsigned, const QPoint&)
{
    // A press changes no flap; the edit waits for onClick or onDragEnd.
    view()->interaction.rubberBandActive = true;
}

void EditMode_Flap::onClick(unsigned, const QPoint& point)
{
    PatternViewState& v = *view();
    ViewInteractionState& s = v.interaction;
    if (!hasPattern())
        return;
    s.markedEdge = v.picker.nearestEdge(point);
    if (s.markedEdge == nullptr)
        return;
    FlapToolSettings& settings = flapToolSettings();
    // Picking goes before applying and changes only the panel, so nothing is committed. If the
    // clicked edge has no drawn flap, the toggle stays on and the next click tries again.
    if (shapeMode() && settings.shape.pick) {
        if (pickFlapShape(*s.markedEdge, settings.shape, inches()))
            shapeSettingsChanged();
    } else if (shapeMode()) {
        // Readability is tested before clamping, since the clamp would turn an unreadable text
        // into a valid 0 or 1 and hide the mistake.
        if (shapeTextsReadable(settings)) {
            clampShapeTexts(settings.shape);
            shapeSettingsChanged();
            // False means that neither height nor angles are switched on, so the edge is unchanged
            // and no undo step is made.
            if (applyFlapShape(*s.markedEdge, settings.shape, inches())) {
                g_pGFdoc->pattern->updateExtent(true);
                finishMove(v);
            }
        }
    } else if (applyFlapPositionOperation(*s.markedEdge, g_flapInnerEdgeOperation, g_flapBorderEdgeOperation)) {
        commitPatternEdit(v);
    }
    // Both edge pointers are dropped after the edit, so neither outlives the click; the next mouse
    // move finds the hovered edge anew.
    s.markedEdge = nullptr;
    s.hoverEdge = nullptr;
    v.requestRepaint();
}

void EditMode_Flap::onDragEnd(unsigned, const QPoint& point)
{
    PatternViewState& v = *view();
    // Cleared before the early returns, so the overlay keeps no highlighted edges from a finished
    // drag, whatever happens next.
    v.interaction.rubberBandEdges.clear();
    if (!hasPattern())
        return;
    // The edges are collected again at the release point instead of reusing the highlighted list,
    // which may date from an earlier mouse position.
    std::vector<CPartEdge*> edges;
    v.picker.flapEdgesInRect(point, edges);
    if (edges.empty())
        return;
    FlapToolSettings& settings = flapToolSettings();
    if (shapeMode()) {
        // A refused text leaves all the edges alone; the repaint removes the highlights whose list
        // was just cleared.
        if (!shapeTextsReadable(settings)) {
            v.requestRepaint();
            return;
        }
        // The texts are clamped once before the loop, so every edge in the band gets the same
        // values and the window is told once.
        clampShapeTexts(settings.shape);
        shapeSettingsChanged();
        for (CPartEdge* edge : edges)
            applyFlapShape(*edge, settings.shape, inches());
    } else {
        for (CPartEdge* edge : edges)
            applyFlapPositionOperation(*edge, g_flapInnerEdgeOperation, g_flapBorderEdgeOperation);
    }
    // One commit after the loop covers the whole drag, rather than one for each edge.
    commitPatternEdit(v);
}

void EditMode_Flap::onSetCursor(int, int)
{
    PatternViewState& v = *view();
    if (v.showCursor)
        v.showCursor(flapToolSettings().shape.pick ? pickCursor() : QCursor(Qt::ArrowCursor));
}

void EditMode_Flap::drawOverlay(PatternPainter& painter)
{
    const PatternViewState& v = *view();
    const ViewInteractionState& s = v.interaction;
    if (!hasPattern())
        return;
    const QColor mark = toolMarkColour();
    const PainterPen pen = toolMarkPen(3.0);
    const CHalfEdge* hover = s.hoverEdge != nullptr ? s.hoverEdge->thisSide : nullptr;
    if (shapeMode()) {
        // In the shape sub-mode a hovered edge is marked only if it carries a flap and is not
        // joined, as only then is there a flap outline to fill.
        if (onThePage(hover) && hover->joined == nullptr && hover->hasFlap)
            fillFlapOf(painter, v, hover, mark);
        for (const CPartEdge* edge : s.rubberBandEdges)
            fillFlapOf(painter, v, edge->thisSide, mark);
        return;
    }
    painter.setPen(pen);
    // Edges without a flap are marked as well, as a line, because a position operation can switch
    // their flap on.
    for (const CPartEdge* edge : s.rubberBandEdges) {
        const CHalfEdge* h = edge->thisSide;
        if (h != nullptr && h->hasFlap)
            fillFlapOf(painter, v, h, mark);
        else
            drawHalfEdgeLine(painter, v, h);
    }
    if (!onThePage(hover) || hover->joined != nullptr)
        return;
    drawHalfEdgeLine(painter, v, hover);
    // The line between the two midpoints shows which other edge belongs to the hovered one, since
    // the inner-edge operation sets the flags of both sides.
    if (onThePage(hover->partner)) {
        drawHalfEdgeLine(painter, v, hover->partner);
        painter.drawLine(v.pageToScreen(sideMidpoint(*hover)), v.pageToScreen(sideMidpoint(*hover->partner)));
    }
}
