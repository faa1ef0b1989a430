/*
 * Draws edge lines, flaps, discs and joining arrows over the pattern. Corner positions are stored
 * relative to a part, so the edge helpers first add the part's origin to get page millimetres,
 * then let the view turn those into client pixels. A half-edge that is null or has no face or part
 * ends a helper early, with nothing drawn or false returned. For a joining arrow, computeJoinArrow
 * supplies the two page points that drawJoinArrow takes.
 */
#include "patternview/ToolOverlay.h"

#include <cmath>
#include <vector>

#include <QRect>

#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/QColorRef.h"
#include "patternview/DeviceMath.h"
#include "patternview/PatternViewState.h"

QColor joinArrowGreen()
{
    return QColor(0, 0x99, 0);
}

QColor toolMarkColour()
{
    return qColorFromColorRef(getDisplayColor(9));
}

PainterPen toolMarkPen(double width)
{
    PainterPen pen;
    pen.colour = toolMarkColour();
    pen.width = width;
    return pen;
}

bool partEdgeStart(const CPartEdge* edge, qvx::Vec2& page)
{
    const CHalfEdge* h = edge != nullptr ? edge->thisSide : nullptr;
    if (h == nullptr || h->face == nullptr || h->face->part == nullptr)
        return false;
    // `page` is written just on success, so a caller must test the result before using it.
    page = h->pos2D + h->face->part->origin();
    return true;
}

void drawHalfEdgeLine(PatternPainter& painter, const PatternViewState& view, const CHalfEdge* h)
{
    if (h == nullptr || h->next == nullptr || h->face == nullptr || h->face->part == nullptr)
        return;
    const qvx::Vec2 origin = h->face->part->origin();
    painter.drawLine(view.pageToScreen(origin + h->pos2D), view.pageToScreen(origin + h->next->pos2D));
}

namespace {

// The flap outline of h in page coordinates; false when h does not lie in a part.
bool flapOutlineInPart(const CHalfEdge* h, FlapOutline& outline)
{
    if (h == nullptr || h->next == nullptr || h->face == nullptr || h->face->part == nullptr)
        return false;
    getEdgeFlapOutline(outline, h, h->face->part->origin());
    return true;
}

} // namespace

void drawFlapOutlineOf(PatternPainter& painter, const PatternViewState& view, const CHalfEdge* h)
{
    FlapOutline f;
    if (!flapOutlineInPart(h, f))
        return;
    painter.drawPath({view.pageToScreen(f.p0), view.pageToScreen(f.p1), view.pageToScreen(f.p2), view.pageToScreen(f.p3)},
                     false);
}

void fillFlapOf(PatternPainter& painter, const PatternViewState& view, const CHalfEdge* h, const QColor& colour)
{
    FlapOutline f;
    if (!flapOutlineInPart(h, f))
        return;
    painter.fillPolygon({view.pageToScreenF(f.p0), view.pageToScreenF(f.p1), view.pageToScreenF(f.p2),
                         view.pageToScreenF(f.p3)},
                        colour);
}

namespace {

std::vector<QPointF> ellipsePoints(const QRectF& box)
{
    // Sixteen points, 22.5 degrees apart, starting at the right end: i = 4 gives a quarter turn,
    // the point (centre x, centre y + ry). The first point is not repeated at the end, so callers
    // ask drawPath to close the outline.
    std::vector<QPointF> points;
    const QPointF c = box.center();
    const double rx = box.width() / 2.0, ry = box.height() / 2.0;
    for (int i = 0; i < 16; ++i) {
        const double a = i * 3.14159265358979323846 / 8.0;
        points.emplace_back(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a));
    }
    return points;
}

} // namespace

void drawCornerCircle(PatternPainter& painter, const QPoint& centre, const QColor& fill, const QColor& outline)
{
    // The box is 7 px wide and its middle is half a pixel past the given point: for x = 10 it runs
    // from 7 to 14 with its middle at 10.5, the middle of pixel 10.
    drawDisc(painter, QRectF(QPointF(centre.x() - 3, centre.y() - 3), QPointF(centre.x() + 4, centre.y() + 4)), fill,
             outline);
}

void drawDisc(PatternPainter& painter, const QRectF& box, const QColor& fill, const QColor& outline)
{
    const std::vector<QPointF> points = ellipsePoints(box);
    // The fill goes first so that the outline is drawn over its rim. The pen set below is not
    // restored afterwards.
    painter.fillPolygon(points, fill);
    PainterPen pen;
    pen.colour = outline;
    pen.width = 1.0;
    painter.setPen(pen);
    painter.drawPath(points, true);
}

void drawEllipseOutline(PatternPainter& painter, const QRectF& box)
{
    painter.drawPath(ellipsePoints(box), true);
}

bool computeJoinArrow(const PatternViewState& view, const CPartEdge& edge, qvx::Vec2& from, qvx::Vec2& to)
{
    const CHalfEdge* h = edge.thisSide;
    const CHalfEdge* q = h != nullptr ? h->partner : nullptr;
    auto midpoint = [](const CHalfEdge* c, qvx::Vec2& out) {
        if (c == nullptr || c->next == nullptr || c->face == nullptr || c->face->part == nullptr)
            return false;
        out = c->face->part->origin() + (c->pos2D + c->next->pos2D) / 2.0;
        return true;
    };
    qvx::Vec2 a, b;
    if (!midpoint(h, a) || !midpoint(q, b))
        return false;
    // The whole segment is the answer unless clipping below replaces it. Both ends are set after
    // the two midpoint tests, so a false result leaves the caller's values alone.
    to = a;
    from = b;
    const QPoint pa = view.pageToScreen(a), pb = view.pageToScreen(b);
    const QRect client(0, 0, view.clientWidth, view.clientHeight);
    if (client.contains(pa) && client.contains(pb))
        return true;
    qvx::Vec2 ca, cb;
    // The clipped ends come back in the order of the input, so `ca` belongs to this side and `cb`
    // to the partner, which keeps the arrow's direction. They are cut to whole pixels before going
    // back to page millimetres.
    if (qvx::clipSegmentToRect(pa.x(), pa.y(), pb.x(), pb.y(), 0.0, view.clientWidth, 0.0, view.clientHeight, ca, cb)) {
        to = view.screenToPage(QPoint(truncToDevice(ca.x), truncToDevice(ca.y)));
        from = view.screenToPage(QPoint(truncToDevice(cb.x), truncToDevice(cb.y)));
    }
    return true;
}

void drawJoinArrow(PatternPainter& p, const PatternViewState& view, const qvx::Vec2& from, const qvx::Vec2& to)
{
    qvx::Vec2 u = to - from;
    // Must come before normalize(), which would have no direction to work with for ends that
    // coincide.
    if (u.length() < 0.0001)
        return;
    u.normalize();
    const QColor green = joinArrowGreen();
    PainterPen pen;
    pen.colour = green;
    pen.width = 1.0;
    p.setPen(pen);
    p.drawLine(view.pageToScreen(from), view.pageToScreen(to));
    const QPointF m = view.pageToScreenF((from + to) / 2.0);
    // These offsets are in pixels, so the arrowhead keeps its size at every zoom. For u = (1, 0)
    // the tip lies 7.5 px right of the middle and the two rear corners 7.5 px left of it, 5 px
    // above and below.
    const QPointF along(7.5 * u.x, 7.5 * u.y), across(-5.0 * u.y, 5.0 * u.x);
    p.fillPolygon({m + along, m - along + across, m - along - across}, green);
}
