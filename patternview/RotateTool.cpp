// Tool 3: rotate. A click near a corner makes its part (or the outermost group holding it) the
// active element with that corner as pivot; a drag then turns it about the pivot so that the
// grabbed point follows the cursor, snapping its direction to multiples of 15 degrees; the
// release applies the turn with one undo step. A double click on an edge makes it horizontal or
// vertical. Without an active element the tool selects and moves like tool 1.

#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "patternview/EditModes.h"
#include "patternview/PatternGestures.h" // kKeyFlagAlt
#include "patternview/PatternPainter.h"
#include "patternview/PatternViewState.h"
#include "patternview/ToolOverlay.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSnapStep = kPi / 12.0;     // 15 degrees
constexpr double kSnapTolerance = kPi / 60.0; // 3 degrees

CPattern* currentPattern()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->pattern : nullptr;
}

// The part of a part edge's shown side; null for a damaged record.
TKpart* partOf(const CPartEdge* edge)
{
    const CHalfEdge* h = edge != nullptr ? edge->thisSide : nullptr;
    return h != nullptr && h->face != nullptr ? h->face->part : nullptr;
}

// The page position of the corner a part edge starts at.
qvx::Vec2 cornerOf(const CPartEdge& edge)
{
    return edge.thisSide->pos2D + partOf(&edge)->origin();
}

// What turns when a part is turned: the outermost group holding it, or the part itself.
TKelement* turnedElementOf(TKpart* part)
{
    return part->owner != nullptr ? part->topOwner() : static_cast<TKelement*>(part);
}

double signedAngle(const qvx::Vec2& from, const qvx::Vec2& to)
{
    return std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
}

// Makes `part`'s element the active one with `pivot` as the point it turns about.
void activate(ViewInteractionState& s, TKpart* part, const qvx::Vec2& pivot)
{
    s.rotationPivot = pivot;
    s.rotationElement = turnedElementOf(part);
    s.rotationSavedCentre = s.rotationElement->centre();
    s.rotationActivePart = part;
}

// Moves the active element back so that its box centre is where it was at activation.
void keepCentre(ViewInteractionState& s)
{
    if (!bKeepCenterAfterRotate)
        return;
    TKelement* e = s.rotationElement;
    e->updateBounds();
    const qvx::Vec2 shift = s.rotationSavedCentre - e->centre();
    e->move(shift.x, shift.y);
}

// Closes a finished turn: extent, page grid, one undo step; the element is no longer active.
void applyTurn(PatternViewState& view)
{
    ViewInteractionState& s = view.interaction;
    keepCentre(s);
    currentPattern()->updateExtent(true);
    view.updatePageGrid(false);
    g_pGFdoc->pushUndo(kUndoPatternEdit);
    s.rotationElement = nullptr;
    s.rotationArmShown = false;
}

// Turns the active element by `angle` about the pivot, with the refreshes every step needs.
void turnBy(PatternViewState& view, double angle)
{
    ViewInteractionState& s = view.interaction;
    s.rotationElement->rotate(s.rotationPivot, angle);
    ++view.patternRevision;
    view.updatePageGrid(false);
    if (g_checkOverlaps)
        currentPattern()->flagOverlappingParts();
    s.markedEdge = nullptr;
}

} // namespace

void EditMode_Rotate::onMouseMove(unsigned flags, const QPoint& point)
{
    PatternViewState& v = *view();
    ViewInteractionState& s = v.interaction;
    if (currentPattern() == nullptr)
        return;
    if ((flags & kMouseFlagLeft) == 0) {
        CPartEdge* hover = v.picker.nearestVertex(point);
        const bool isVertex = hover != nullptr;
        if (hover == nullptr)
            hover = v.picker.nearestEdge(point);
        if (hover != s.hoverEdge || isVertex != s.vertexHoverShown) {
            s.hoverEdge = hover;
            s.vertexHoverShown = isVertex;
            v.requestRepaint();
        }
        return;
    }
    if (s.rotationElement == nullptr) {
        if (v.defaultDrag)
            v.defaultDrag(flags, point);
        return;
    }
    if (!s.rotationArmShown)
        return; // the button went down before the element became active
    // Turn so that the grabbed point follows the cursor, snapping its direction from the pivot.
    const qvx::Vec2 cursor = v.screenToPage(point);
    const qvx::Vec2 grab = s.rotationGrabPoint - s.rotationPivot;
    const double turn = signedAngle(grab, cursor - s.rotationPivot);
    const double start = std::atan2(grab.y, grab.x);
    const double direction = turn + start;
    const double tolerance = (flags & kMouseFlagControl) ? kSnapStep : (flags & kKeyFlagAlt) ? 0.0 : kSnapTolerance;
    const double snapped = std::floor(direction / kSnapStep + 0.5) * kSnapStep;
    const double target = std::fabs(snapped - direction) < tolerance ? snapped - start : turn;
    s.rotationAngleStep = target - s.rotationAngleTotal;
    turnBy(v, s.rotationAngleStep);
    s.rotationArmEnd = s.rotationPivot + rotateVector(s.rotationArmEnd - s.rotationPivot, s.rotationAngleStep);
    s.rotationAngleTotal += s.rotationAngleStep;
    v.requestRepaint();
}

void EditMode_Rotate::onLButtonDown(unsigned, const QPoint& point)
{
    PatternViewState& v = *view();
    ViewInteractionState& s = v.interaction;
    if (currentPattern() == nullptr)
        return;
    if (s.rotationElement == nullptr) {
        TKelement* under = v.picker.elementAt(point, kPickAny);
        if (under != nullptr)
            g_pGFdoc->selectOnly(under);
        else
            g_pGFdoc->clearSelection(true);
        coreUi().updateAllViews(0);
        return;
    }
    s.rotationAngleStep = 0.0;
    s.rotationAngleTotal = 0.0;
    const CPartEdge* corner = v.picker.nearestVertex(point);
    s.rotationGrabPoint = corner != nullptr && partOf(corner) != nullptr ? cornerOf(*corner) : v.screenToPage(point);
    s.rotationArmEnd = s.rotationGrabPoint;
    s.rotationArmShown = true;
    v.requestRepaint();
}

void EditMode_Rotate::onClick(unsigned, const QPoint& point)
{
    PatternViewState& v = *view();
    ViewInteractionState& s = v.interaction;
    if (s.suppressNextClick) {
        s.suppressNextClick = false;
        return;
    }
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    if (!doc->selection.empty()) {
        doc->clearSelection(true);
        coreUi().updateAllViews(0);
    }
    if (s.rotationElement == nullptr) {
        CPartEdge* corner = v.picker.nearestVertex(point);
        TKpart* part = partOf(corner);
        if (part == nullptr)
            return;
        activate(s, part, cornerOf(*corner));
    } else {
        applyTurn(v);
    }
    v.requestRepaint();
}

void EditMode_Rotate::onDragEnd(unsigned flags, const QPoint& point)
{
    if (view()->interaction.rotationElement != nullptr) {
        onClick(flags, point);
        return;
    }
    if (g_pGFdoc != nullptr)
        g_pGFdoc->clearSelection(true);
    coreUi().updateAllViews(0);
}

void EditMode_Rotate::onDoubleClick(unsigned, const QPoint& point)
{
    PatternViewState& v = *view();
    ViewInteractionState& s = v.interaction;
    if (s.vertexHoverShown || currentPattern() == nullptr)
        return;
    CPartEdge* edge = v.picker.nearestEdge(point);
    s.markedEdge = edge;
    TKpart* part = partOf(edge);
    if (part == nullptr || edge->thisSide->next == nullptr)
        return;
    // The smallest turn that makes the edge point down, left, up or right; on a tie between down
    // and right, right wins.
    const qvx::Vec2 d = edge->thisSide->next->pos2D - edge->thisSide->pos2D;
    double angle = signedAngle(d, {0.0, 1.0});
    if (const double a = signedAngle(d, {1.0, 0.0}); std::fabs(a) <= std::fabs(angle))
        angle = a;
    for (const qvx::Vec2 target : {qvx::Vec2{-1.0, 0.0}, qvx::Vec2{0.0, -1.0}})
        if (const double a = signedAngle(d, target); std::fabs(a) < std::fabs(angle))
            angle = a;
    activate(s, part, cornerOf(*edge));
    s.rotationAngleStep = angle;
    turnBy(v, angle);
    applyTurn(v);
    s.suppressNextClick = true;
    v.requestRepaint();
    s.vertexHoverShown = true;
}

void EditMode_Rotate::drawOverlay(PatternPainter& painter)
{
    const PatternViewState& v = *view();
    const ViewInteractionState& s = v.interaction;
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return;
    const QColor mark = toolMarkColour();
    const bool active = s.rotationElement != nullptr;
    // Corner circles: all parts while idle, the active part's while it waits for the press.
    if (!active || !s.rotationArmShown) {
        const TKpart* only = active ? s.rotationActivePart : nullptr;
        const TKpart* hoverPart = s.vertexHoverShown ? partOf(s.hoverEdge) : nullptr;
        for (const TKpart* part : pattern->parts) {
            if (only != nullptr && part != only)
                continue;
            for (const CPartEdge* edge : part->edges)
                if (edge->thisSide != nullptr)
                    drawCornerCircle(painter, v.pageToScreen(edge->thisSide->pos2D + part->origin()), Qt::white, mark);
        }
        if (hoverPart != nullptr && (only == nullptr || hoverPart == only))
            drawCornerCircle(painter, v.pageToScreen(cornerOf(*s.hoverEdge)), mark, mark);
        if (!active && !s.vertexHoverShown && partOf(s.hoverEdge) != nullptr) {
            painter.setPen(toolMarkPen(3.0));
            drawHalfEdgeLine(painter, v, s.hoverEdge->thisSide);
        }
    }
    if (active) {
        const QPoint c = v.pageToScreen(s.rotationPivot);
        painter.setPen(toolMarkPen(1.0));
        drawEllipseOutline(painter, QRectF(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 6, c.y() + 6)));
        painter.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() + 8, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 8));
    }
}
