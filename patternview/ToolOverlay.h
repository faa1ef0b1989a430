#pragma once

// Marks the 2D tools draw over the pattern: the tool pen (display colour 9, opaque, 3 px), the
// lines of part edges, flap fills, corner circles, and the green joining arrows between the two
// sides of a cut edge.

#include <QColor>
#include <QPoint>
#include <QRectF>

#include "core/geometry/Geometry.h"
#include "patternview/PatternPainter.h"

class CHalfEdge;
class CPartEdge;
class PatternViewState;

// The green of joining arrows and of the edges a join would bring together.
QColor joinArrowGreen();
// Display colour 9, opaque.
QColor toolMarkColour();
// A solid pen in display colour 9, opaque.
PainterPen toolMarkPen(double width = 3.0);

// The page position of the corner a part edge starts at (its half-edge's corner plus the
// part's position); false when the edge is not laid out on a part.
bool partEdgeStart(const CPartEdge* edge, qvx::Vec2& page);

// The line of one side of an edge, from the half-edge's corner to the next corner of its face,
// on the half-edge's part, in truncated client pixels. Nothing for a half-edge without a part.
void drawHalfEdgeLine(PatternPainter& painter, const PatternViewState& view, const CHalfEdge* h);
// The outline of the half-edge's flap (open at the edge) in truncated client pixels; nothing for
// a half-edge without a part.
void drawFlapOutlineOf(PatternPainter& painter, const PatternViewState& view, const CHalfEdge* h);
// The flap quadrilateral of the half-edge (on its part) filled with the colour; nothing for a
// half-edge without a part.
void fillFlapOf(PatternPainter& painter, const PatternViewState& view, const CHalfEdge* h, const QColor& colour);
// A filled circle of about the box, outlined 1 px.
void drawDisc(PatternPainter& painter, const QRectF& box, const QColor& fill, const QColor& outline);
// A circle with the bounding box (x - 3, y - 3) to (x + 4, y + 4), filled and outlined 1 px.
void drawCornerCircle(PatternPainter& painter, const QPoint& centre, const QColor& fill, const QColor& outline);
// The outline of the ellipse inside the box, with the current pen.
void drawEllipseOutline(PatternPainter& painter, const QRectF& box);

// The ends of the joining arrow of a part edge: `from` the midpoint of its partner side, `to`
// the midpoint of this side (page mm). When either lies outside the client area the two ends
// are those of the piece of the segment inside it (unchanged when none lies inside). False
// when the edge has no partner side on the page.
bool computeJoinArrow(const PatternViewState& view, const CPartEdge& edge, qvx::Vec2& from, qvx::Vec2& to);
// A green line with an arrowhead 15 px long and 10 px wide in its middle, pointing to `to`;
// nothing for ends closer than 0.0001 mm.
void drawJoinArrow(PatternPainter& painter, const PatternViewState& view, const qvx::Vec2& from,
                   const qvx::Vec2& to);
