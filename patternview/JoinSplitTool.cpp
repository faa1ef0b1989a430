// Tool 4: join and split parts. A click on a fold inside a part cuts the part there; a click on
// a cut edge whose other side lies elsewhere in the pattern marks it, and the next click joins
// the two sides: the side whose anchor is nearer the cursor stays, the other part is turned and
// moved onto it. Between clicks parts can still be dragged (with Shift on an edge).

#include <cmath>

#include "core/document/Document.h"
#include "core/document/PartConnectivity.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "patternview/EditModes.h"
#include "patternview/PartOperations.h"
#include "patternview/PatternPainter.h"
#include "patternview/PatternViewState.h"
#include "patternview/ToolOverlay.h"

namespace {

// Share of the visible height that a split moves the separated piece away.
constexpr double kSplitGapShare = 0.025;

GFdoc* documentWithPattern()
{
    GFdoc* doc = g_pGFdoc;
    return doc != nullptr && doc->pattern != nullptr ? doc : nullptr;
}

// The part a half-edge's face lies in, or null.
TKpart* partOf(const CHalfEdge* h)
{
    return h != nullptr && h->face != nullptr ? h->face->part : nullptr;
}

// Whether the part edge is a cut edge with a partner side somewhere in the pattern.
bool isJoinable(const CPartEdge* edge)
{
    const CHalfEdge* h = edge != nullptr ? edge->thisSide : nullptr;
    return h != nullptr && h->joined == nullptr && h->partner != nullptr && partOf(h->partner) != nullptr;
}

// Whether the part edge is a fold inside its part.
bool isFold(const CPartEdge* edge)
{
    return edge != nullptr && edge->thisSide != nullptr && edge->thisSide->joined != nullptr;
}

// The anchors of a joinable edge: `marked` its own side, `partner` the other (page mm).
bool joinAnchors(const PatternViewState& view, const CPartEdge& edge, qvx::Vec2& marked, qvx::Vec2& partner)
{
    return computeJoinArrow(view, edge, partner, marked);
}

// Whether a click at the cursor's last position keeps the marked side in place.
bool keepsMarkedSide(const PatternViewState& view, const qvx::Vec2& marked, const qvx::Vec2& partner)
{
    const qvx::Vec2 cursor = view.screenToPage(view.interaction.lastMousePoint);
    return qvx::distance(partner, cursor) > qvx::distance(marked, cursor);
}

void joinAtMarkedEdge(PatternViewState& view, GFdoc& doc)
{
    ViewInteractionState& s = view.interaction;
    CPartEdge* marked = s.markedEdge;
    s.markedEdge = nullptr;
    if (!isJoinable(marked))
        return;
    CHalfEdge* markedSide = marked->thisSide;
    CPartEdge* partnerEdge = markedSide->partner->partEdge;
    qvx::Vec2 a, b;
    joinAnchors(view, *marked, a, b);
    CPartEdge* kept = keepsMarkedSide(view, a, b) || partnerEdge == nullptr ? marked : partnerEdge;
    // The record of the side that moves is deleted by the join; the half-edges stay.
    joinPartsAtEdge(doc.pattern, kept);
    sortAndNumberParts();
    if (doc.model != nullptr)
        doc.model->updateDisplayPositions();
    refreshPartFlapMerges(partOf(markedSide));
    view.updatePageGrid(true);
    classifyFoldLines(doc.pattern);
    doc.pushUndo(kUndoPatternEdit);
    if (g_checkOverlaps)
        doc.pattern->flagOverlappingParts();
}

void splitAtFold(PatternViewState& view, GFdoc& doc, CPartEdge* fold)
{
    CHalfEdge* side = fold->thisSide;
    CHalfEdge* other = side->partner != nullptr ? side->partner : side->joined;
    // The same distance on screen whatever the zoom.
    const double gap = view.zoom > 0.0 ? kSplitGapShare * view.clientHeight / view.zoom : 0.0;
    splitPartAtEdge(doc.pattern, fold, std::isfinite(gap) ? gap : 0.0);
    sortAndNumberParts();
    if (doc.model != nullptr)
        doc.model->updateDisplayPositions();
    TKpart* part = partOf(side);
    refreshPartFlapMerges(part);
    if (TKpart* separated = partOf(other); separated != nullptr && separated != part)
        refreshPartFlapMerges(separated);
    view.updatePageGrid(false);
    classifyFoldLines(doc.pattern);
    doc.pushUndo(kUndoPatternEdit);
    if (g_checkOverlaps)
        doc.pattern->flagOverlappingParts();
}

// Two filled triangles on both sides of the fold's middle, pointing away from it.
void drawCutMarks(PatternPainter& painter, const PatternViewState& view, const CHalfEdge& h, const QColor& colour)
{
    const qvx::Vec2 origin = h.face->part->origin();
    const qvx::Vec2 start = origin + h.pos2D, end = origin + h.next->pos2D;
    qvx::Vec2 d = end - start;
    if (d.length() < 0.0001)
        return;
    d.normalize();
    const QPoint ps = view.pageToScreen(start), pe = view.pageToScreen(end);
    const QPointF mid((ps.x() + pe.x()) / 2.0, (ps.y() + pe.y()) / 2.0);
    const QPointF along(d.x, d.y), normal(d.y, -d.x);
    for (const double side : {1.0, -1.0})
        painter.fillPolygon({mid + 22.5 * side * normal, mid + 7.5 * side * normal + 5.0 * along,
                             mid + 7.5 * side * normal - 5.0 * along},
                            colour);
}

} // namespace

void EditMode_JoinParts::onMouseMove(unsigned flags, const QPoint& point)
{
    PatternViewState& v = *view();
    if (flags & kMouseFlagLeft) {
        if (v.defaultDrag)
            v.defaultDrag(flags, point);
        return;
    }
    ViewInteractionState& s = v.interaction;
    if (s.markedEdge != nullptr) {
        v.requestRepaint(); // the arrow follows the cursor
        return;
    }
    CPartEdge* edge = v.picker.nearestEdge(point);
    if (edge != s.hoverEdge) {
        s.hoverEdge = edge;
        v.requestRepaint();
    }
}

void EditMode_JoinParts::onLButtonDown(unsigned flags, const QPoint& point)
{
    GFdoc* doc = documentWithPattern();
    if (doc == nullptr)
        return;
    const CPatternPicker& picker = view()->picker;
    // A press on an edge only selects with Shift, so that a click there does not drag the part.
    if (TKelement* element = picker.elementAt(point, kPickAny))
        if ((flags & kMouseFlagShift) != 0 || picker.nearestEdge(point) == nullptr)
            doc->selectOnly(element);
    coreUi().updateAllViews(0);
}

void EditMode_JoinParts::onClick(unsigned, const QPoint& point)
{
    PatternViewState& v = *view();
    ViewInteractionState& s = v.interaction;
    s.hoverEdge = nullptr;
    GFdoc* doc = documentWithPattern();
    if (doc != nullptr && !doc->selection.empty()) {
        doc->clearSelection(true);
        v.requestRepaint();
    }
    bool changed = false;
    if (doc == nullptr) {
        s.markedEdge = nullptr;
    } else if (s.markedEdge != nullptr) {
        joinAtMarkedEdge(v, *doc);
        changed = true;
    } else if (CPartEdge* edge = v.picker.nearestEdge(point); edge != nullptr && edge->thisSide != nullptr) {
        if (isFold(edge)) {
            splitAtFold(v, *doc, edge);
            changed = true;
        } else if (isJoinable(edge)) {
            s.markedEdge = edge;
            v.requestRepaint();
        }
    }
    if (changed) {
        coreUi().updateAllViews(0);
    }
    // The part count in the status bar follows.
    coreUi().refresh(RefreshTarget::StatusBar);
}

void EditMode_JoinParts::onDragEnd(unsigned, const QPoint&)
{
    if (GFdoc* doc = documentWithPattern())
        doc->clearSelection(true);
}

void EditMode_JoinParts::drawOverlay(PatternPainter& painter)
{
    const PatternViewState& v = *view();
    const ViewInteractionState& s = v.interaction;
    PainterPen green = toolMarkPen();
    green.colour = joinArrowGreen();
    if (s.markedEdge != nullptr) {
        const CPartEdge& marked = *s.markedEdge;
        if (!isJoinable(&marked))
            return;
        painter.setPen(green);
        drawHalfEdgeLine(painter, v, marked.thisSide);
        drawHalfEdgeLine(painter, v, marked.thisSide->partner);
        qvx::Vec2 a, b;
        if (joinAnchors(v, marked, a, b)) {
            // The arrow points at the side a click would keep.
            if (keepsMarkedSide(v, a, b))
                drawJoinArrow(painter, v, b, a);
            else
                drawJoinArrow(painter, v, a, b);
        }
        return;
    }
    const CPartEdge* hover = s.hoverEdge;
    if (hover == nullptr || hover->thisSide == nullptr || hover->thisSide->partner == nullptr)
        return;
    const CHalfEdge& h = *hover->thisSide;
    if (isFold(hover)) {
        if (h.next == nullptr || partOf(&h) == nullptr)
            return;
        const PainterPen mark = toolMarkPen();
        if (qvx::distance(h.pos2D, h.next->pos2D) < 0.0001)
            return;
        painter.setPen(mark);
        drawHalfEdgeLine(painter, v, &h);
        drawCutMarks(painter, v, h, mark.colour);
    } else if (isJoinable(hover)) {
        painter.setPen(green);
        drawHalfEdgeLine(painter, v, &h);
        drawHalfEdgeLine(painter, v, h.partner);
        qvx::Vec2 from, to;
        if (computeJoinArrow(v, *hover, from, to))
            drawJoinArrow(painter, v, from, to);
    }
}
