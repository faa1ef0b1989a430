/*
 * Computes rotations, products, determinants and inverses of 4 x 4 matrices stored row by row, and
 * answers questions about points, segments, triangles and upright boxes in the plane. Inversion
 * and determinant share one set of 2 x 2 minors, while the segment tests reject by bounding box
 * before they look at sides or solve for a point. The triangle test builds on a four-way
 * orientation code, and clipping on border codes. Results depend on the arguments and the matrix
 * alone, as nothing is kept between calls. Tolerances differ: some tests compare exactly with
 * zero, others allow a small fixed margin.
 */
#include "core/geometry/Geometry.h"

#include <algorithm>

namespace qvx {

// ---------------------------------------------------------------------------------------------
// Mat4

void Mat4::setRotation(const Vec3& axisIn, double angleRad)
{
    // The axis is normalized in a copy, because the formula below gives a rotation only for a unit
    // axis. Only the upper-left 3 x 3 block is written, so m[3], m[7], m[11] and the last row keep
    // their values. A quarter turn about z gives m[1] = -1 and m[4] = 1, which takes the column
    // (1, 0, 0) to (0, 1, 0).
    Vec3 axis = axisIn;
    axis.normalize();
    const double x = axis.x, y = axis.y, z = axis.z;
    const double c = std::cos(angleRad), s = std::sin(angleRad), k = 1.0 - c;
    m[0] = x * x * k + c;     m[1] = x * y * k - z * s; m[2] = x * z * k + y * s;
    m[4] = x * y * k + z * s; m[5] = y * y * k + c;     m[6] = y * z * k - x * s;
    m[8] = x * z * k - y * s; m[9] = y * z * k + x * s; m[10] = z * z * k + c;
}

void Mat4::setAxisRotation(const Vec4& axisAngle)
{
    // Read before any element is overwritten: this factor multiplies all nine new elements. Here
    // the angle in radians travels in the w of the argument.
    const double s = linearNorm();
    Vec3 axis(axisAngle.x, axisAngle.y, axisAngle.z);
    axis.normalize();
    const double x = axis.x, y = axis.y, z = axis.z;
    const double c = std::cos(axisAngle.w), t = std::sin(axisAngle.w), k = 1.0 - c;
    m[0] = s * (x * x * k + c);     m[1] = s * (x * y * k - z * t); m[2] = s * (x * z * k + y * t);
    m[4] = s * (x * y * k + z * t); m[5] = s * (y * y * k + c);     m[6] = s * (y * z * k - x * t);
    m[8] = s * (x * z * k - y * t); m[9] = s * (y * z * k + x * t); m[10] = s * (z * z * k + c);
}

void multiplyMat4(Mat4& out, const Mat4& a, const Mat4& b)
{
    // Collected apart from `out`, so that `out` may be the same matrix as `a` or `b`; writing in
    // place would spoil elements still to be read.
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j] +
                           a.m[4 * i + 3] * b.m[12 + j];
    for (int i = 0; i < 16; ++i)
        out.m[i] = r[i];
}

namespace {

// The twelve 2 x 2 minors of the upper two rows (s) and the lower two rows (c).
struct Minors {
    // Numbers 0 to 5 stand for the column pairs 01, 02, 03, 12, 13 and 23, in both rows of fields.
    double s0, s1, s2, s3, s4, s5;
    double c0, c1, c2, c3, c4, c5;
};

Minors minorsOf(const double* a)
{
    Minors r{};
    r.s0 = a[0] * a[5] - a[4] * a[1];
    r.s1 = a[0] * a[6] - a[4] * a[2];
    r.s2 = a[0] * a[7] - a[4] * a[3];
    r.s3 = a[1] * a[6] - a[5] * a[2];
    r.s4 = a[1] * a[7] - a[5] * a[3];
    r.s5 = a[2] * a[7] - a[6] * a[3];
    r.c5 = a[10] * a[15] - a[14] * a[11];
    r.c4 = a[9] * a[15] - a[13] * a[11];
    r.c3 = a[9] * a[14] - a[13] * a[10];
    r.c2 = a[8] * a[15] - a[12] * a[11];
    r.c1 = a[8] * a[14] - a[12] * a[10];
    r.c0 = a[8] * a[13] - a[12] * a[9];
    return r;
}

double determinantOf(const Minors& n)
{
    // Expansion along the upper two rows: each minor meets the one of the two remaining columns,
    // so the numbers of a pair add up to 5 (s0 with c5, s1 with c4).
    return n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
}

} // namespace

double Mat4::determinant() const
{
    return determinantOf(minorsOf(m));
}

void Mat4::invert()
{
    const Minors n = minorsOf(m);
    const double det = determinantOf(n);
    // Only a determinant of exactly zero counts as singular; the matrix then stays as it was and
    // the caller gets no signal.
    if (det == 0.0)
        return;
    const double* a = m;
    // The adjugate is gathered here first, since every element of it is made from the old values
    // that `a` still points at.
    double r[16];
    r[0] = a[5] * n.c5 - a[6] * n.c4 + a[7] * n.c3;
    r[1] = -a[1] * n.c5 + a[2] * n.c4 - a[3] * n.c3;
    r[2] = a[13] * n.s5 - a[14] * n.s4 + a[15] * n.s3;
    r[3] = -a[9] * n.s5 + a[10] * n.s4 - a[11] * n.s3;
    r[4] = -a[4] * n.c5 + a[6] * n.c2 - a[7] * n.c1;
    r[5] = a[0] * n.c5 - a[2] * n.c2 + a[3] * n.c1;
    r[6] = -a[12] * n.s5 + a[14] * n.s2 - a[15] * n.s1;
    r[7] = a[8] * n.s5 - a[10] * n.s2 + a[11] * n.s1;
    r[8] = a[4] * n.c4 - a[5] * n.c2 + a[7] * n.c0;
    r[9] = -a[0] * n.c4 + a[1] * n.c2 - a[3] * n.c0;
    r[10] = a[12] * n.s4 - a[13] * n.s2 + a[15] * n.s0;
    r[11] = -a[8] * n.s4 + a[9] * n.s2 - a[11] * n.s0;
    r[12] = -a[4] * n.c3 + a[5] * n.c1 - a[6] * n.c0;
    r[13] = a[0] * n.c3 - a[1] * n.c1 + a[2] * n.c0;
    r[14] = -a[12] * n.s3 + a[13] * n.s1 - a[14] * n.s0;
    r[15] = a[8] * n.s3 - a[9] * n.s1 + a[10] * n.s0;
    const double inv = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        m[i] = r[i] * inv;
}

// ---------------------------------------------------------------------------------------------
// 2D functions

bool isPointInBox(const Vec2& p, const Vec2& a, const Vec2& b)
{
    // The corners may come in either order, and points on the border count as inside.
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Bits: 1 above maxY, 2 below minY, 4 beyond maxX, 8 before minX; the border itself gives 0. With
// both ranges 0 to 10, the point (12, -1) gives 2 | 4 = 6.
int computeOutcode(double x, double y, double minX, double maxX, double minY, double maxY)
{
    int code = 0;
    if (y > maxY)
        code = 1;
    else if (y < minY)
        code = 2;
    if (x > maxX)
        code |= 4;
    else if (x < minX)
        code |= 8;
    return code;
}

// Cohen-Sutherland clipping; the outputs are written only on success. For the range 0 to 10 both
// ways, (-5, 5) to (15, 5) has codes 8 and 4: the first step moves the start to (0, 5), the second
// the end to (10, 5).
bool clipSegmentToRect(double x0, double y0, double x1, double y1, double minX, double maxX, double minY,
                       double maxY, Vec2& out0, Vec2& out1)
{
    int code0 = computeOutcode(x0, y0, minX, maxX, minY, maxY);
    int code1 = computeOutcode(x1, y1, minX, maxX, minY, maxY);
    // Each step moves one end onto a border; a handful of steps always suffices for finite input.
    // The bound keeps rounding ping-pong or non-finite input from looping forever.
    for (int step = 0; step < 32; ++step) {
        if (code0 == 0 && code1 == 0) {
            out0 = {x0, y0};
            out1 = {x1, y1};
            return true;
        }
        // A shared bit means both ends lie beyond the same border, so nothing can be inside.
        if (code0 & code1)
            return false;
        const int code = code0 != 0 ? code0 : code1;
        const double dx = x1 - x0, dy = y1 - y0;
        double x = 0.0, y = 0.0;
        // The divisions need no zero check: the other end lacks this bit, as shared bits were
        // rejected above, so the ends differ in this coordinate. The moved coordinate is set to
        // the border value itself, which clears its bit in the new code.
        if (code & 1) {
            x = x0 + dx * (maxY - y0) / dy;
            y = maxY;
        } else if (code & 2) {
            x = x0 + dx * (minY - y0) / dy;
            y = minY;
        } else if (code & 4) {
            x = maxX;
            y = y0 + dy * (maxX - x0) / dx;
        } else {
            x = minX;
            y = y0 + dy * (minX - x0) / dx;
        }
        if (code == code0) {
            x0 = x;
            y0 = y;
            code0 = computeOutcode(x0, y0, minX, maxX, minY, maxY);
        } else {
            x1 = x;
            y1 = y;
            code1 = computeOutcode(x1, y1, minX, maxX, minY, maxY);
        }
    }
    return false;
}

namespace {

// Strict rejection of cd against the box of ab, first in x, then in y.
bool boxesApart(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d)
{
    const double maxX = std::max(a.x, b.x), minX = std::min(a.x, b.x);
    if ((c.x > maxX && d.x > maxX) || (c.x < minX && d.x < minX))
        return true;
    const double maxY = std::max(a.y, b.y), minY = std::min(a.y, b.y);
    return (c.y > maxY && d.y > maxY) || (c.y < minY && d.y < minY);
}

} // namespace

bool segmentsIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, bool touchingCounts)
{
    if (boxesApart(a, b, c, d))
        return false;
    // Each helper gives the side of a line a point lies on, by sign, and 0 on the line. A negative
    // product means the two points lie on opposite sides.
    auto side = [&](const Vec2& p) { return (p.y - a.y) * (a.x - b.x) + (a.x - p.x) * (a.y - b.y); };
    auto sideCd = [&](const Vec2& p) { return (c.x - p.x) * (c.y - d.y) + (p.y - c.y) * (c.x - d.x); };
    const double s = side(c) * side(d);
    const double t = sideCd(a) * sideCd(b);
    // Collinear segments make both products 0, so they count here; those lying apart were already
    // rejected by their boxes. With (0, 0)-(4, 0) and (2, 0)-(2, 3), s is 0 and t negative: a hit
    // only when touching counts.
    if (touchingCounts)
        return s <= 0.0 && t <= 0.0;
    return s < 0.0 && t < 0.0;
}

// Tests the box around the segment, not the distance to its line, so it settles the matter only
// for a point known to lie on that line. The margin lets rounded intersection points pass on
// horizontal or vertical segments, whose box has no thickness.
bool isPointWithinSegmentBounds(const Vec2& a, const Vec2& b, const Vec2& p)
{
    constexpr double eps = 1e-6;
    return std::min(a.x, b.x) - eps <= p.x && p.x <= std::max(a.x, b.x) + eps &&
           std::min(a.y, b.y) - eps <= p.y && p.y <= std::max(a.y, b.y) + eps;
}

bool segmentIntersectionPoint(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, Vec2& out)
{
    if (boxesApart(a, b, c, d))
        return false;
    // The cross product of the two directions, near zero for parallel segments; collinear overlaps
    // therefore yield no point. For (0, 0)-(4, 4) and (0, 4)-(4, 0) it is -32, with o = -16 and r
    // = 0, which gives (2, 2).
    const double den = (d.x - c.x) * (a.y - b.y) - (b.x - a.x) * (c.y - d.y);
    if (std::fabs(den) < 1e-10)
        return false;
    const double o = c.x * d.y - c.y * d.x;
    const double r = a.x * b.y - b.x * a.y;
    out.x = (o * (b.x - a.x) - r * (d.x - c.x)) / den;
    out.y = (o * (a.y - b.y) - r * (c.y - d.y)) / -den;
    // The lines' crossing is already in `out` at this stage, even when it falls outside a segment
    // and the result is false.
    return isPointWithinSegmentBounds(a, b, out) && isPointWithinSegmentBounds(c, d, out);
}

double pointSegmentDistance(double x0, double y0, double x1, double y1, double px, double py, double& t)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double l = dx * dx + dy * dy;
    // `l` is a squared length, so segments shorter than 1e-5 are treated as their first point.
    if (l < 1e-10) {
        t = 0.0;
        return distance(px, py, x0, y0);
    }
    // `t` is handed back unclamped, so a value outside 0 to 1 tells that an end was nearest. From
    // (0, 0)-(10, 0), the point (13, 4) gives t = 1.3 and distance 5.
    t = ((px - x0) * dx + (py - y0) * dy) / l;
    if (t < 0.0)
        return distance(px, py, x0, y0);
    if (t > 1.0)
        return distance(px, py, x1, y1);
    return distance(px, py, x0 + t * dx, y0 + t * dy);
}

void triangleApexFromSides(Vec2& out, const Vec2& p, const Vec2& q, double sideFromQ, double sideFromP,
                           bool otherSide)
{
    const double d = distance(p, q);
    if (!(d > 0.0)) {
        // No base line to build on: the apex cannot be placed, keep it at p.
        out = p;
        return;
    }
    const Vec2 u = (q - p) / d;
    // Distance from p along the base to the foot of the height, by the law of cosines. With a base
    // of 5, sideFromP 3 and sideFromQ 4, a = 1.8 and h = 2.4.
    const double a = (d * d + sideFromP * sideFromP - sideFromQ * sideFromQ) / (2.0 * d);
    const double h2 = sideFromP * sideFromP - a * a;
    double h = 0.0;
    // Sides too short or too unequal to meet make h2 negative; the apex then stays on the base
    // line at distance `a`.
    if (h2 >= 0.0) {
        h = std::sqrt(h2);
        if (otherSide)
            h = -h;
    }
    // (-u.y, u.x) is the base direction turned a quarter counter-clockwise, so a positive h puts
    // the apex left of p to q.
    out = p + a * u + h * Vec2(-u.y, u.x);
}

// Returns 1 for p left of a to b, -1 for right, 2 on the segment with its ends, and 0 on the line
// but outside the segment.
int pointOrientation(const Vec2& a, const Vec2& b, const Vec2& p)
{
    const Vec2 v = b - a, w = p - a;
    const double c = cross(v, w);
    if (c > 0.0)
        return 1;
    if (c < 0.0)
        return -1;
    // On the line, an opposed direction means p lies before a, and a greater length means it lies
    // past b.
    if (v.x * w.x < 0.0 || v.y * w.y < 0.0 || w.squaredLength() > v.squaredLength())
        return 0;
    return 2;
}

bool isPointInTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c)
{
    if ((p.x < a.x && p.x < b.x && p.x < c.x) || (p.x > a.x && p.x > b.x && p.x > c.x) ||
        (p.y < a.y && p.y < b.y && p.y < c.y) || (p.y > a.y && p.y > b.y && p.y > c.y))
        return false;
    const int e = pointOrientation(a, b, p);
    const int f = pointOrientation(b, c, p);
    const int g = pointOrientation(c, a, p);
    // A point on an edge counts as inside, whatever the other two codes say. Otherwise all three
    // must agree, and accepting either sign makes the winding irrelevant.
    if (e == 2 || f == 2 || g == 2)
        return true;
    return (e == 1 && f == 1 && g == 1) || (e == -1 && f == -1 && g == -1);
}

bool segmentIntersectsBox(const Vec2& p, const Vec2& q, const Vec2& a, const Vec2& b)
{
    if (isPointInBox(p, a, b) || isPointInBox(q, a, b))
        return true;
    // With both ends outside, the segment must strictly cross an edge; merely grazing a corner
    // from outside does not count.
    return segmentsIntersect(p, q, {a.x, a.y}, {b.x, a.y}, false) ||
           segmentsIntersect(p, q, {a.x, b.y}, {b.x, b.y}, false) ||
           segmentsIntersect(p, q, {b.x, a.y}, {b.x, b.y}, false) ||
           segmentsIntersect(p, q, {a.x, a.y}, {a.x, b.y}, false);
}

double triangleOverlapArea(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, const Vec2& e, const Vec2& f,
                           double* diameter)
{
    if (diameter)
        *diameter = 0.0;
    const double first = cross(b - a, c - a);
    const double second = cross(e - d, f - d);
    // Written as negations so that NaN also ends here, along with triangles that have no area.
    if (!(std::fabs(first) > 0.0) || !(std::fabs(second) > 0.0))
        return 0.0;
    // The first triangle counter-clockwise, clipped by the three inner half-planes of the second
    // (also counter-clockwise); a convex polygon of at most 9 corners remains.
    Vec2 poly[9] = {a, first > 0.0 ? b : c, first > 0.0 ? c : b};
    const Vec2 clip[3] = {d, second > 0.0 ? e : f, second > 0.0 ? f : e};
    int n = 3;
    for (int k = 0; k < 3 && n > 0; ++k) {
        const Vec2 p = clip[k], q = clip[(k + 1) % 3];
        const Vec2 side = q - p;
        Vec2 out[9];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Vec2& u = poly[i];
            const Vec2& v = poly[(i + 1) % n];
            // Zero or more means inside, as the clip triangle runs counter-clockwise. Clipping (0,
            // 0), (4, 0), (0, 4) by (1, 0), (5, 0), (1, 4) changes nothing until the third side,
            // which leaves (1, 0), (4, 0), (1, 3): area 4.5.
            const double su = cross(side, u - p), sv = cross(side, v - p);
            if (su >= 0.0 && m < 9)
                out[m++] = u;
            if (((su >= 0.0) != (sv >= 0.0)) && m < 9) {
                // One of su and sv is negative and the other is not, so the divisor cannot be zero
                // for finite values.
                const double t = su / (su - sv);
                out[m++] = u + (v - u) * t;
            }
        }
        n = m;
        for (int i = 0; i < n; ++i)
            poly[i] = out[i];
    }
    // Twice the area, summed as a fan from the first corner; fewer than three corners add nothing.
    double area2 = 0.0;
    for (int i = 0; i + 2 < n; ++i)
        area2 += cross(poly[i + 1] - poly[0], poly[i + 2] - poly[0]);
    if (!(std::isfinite(area2) && area2 > 0.0))
        return 0.0;
    // The diameter is the greatest distance between two corners of the overlap, and it stays 0
    // whenever the area returned is 0.
    if (diameter) {
        double longest = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                longest = std::max(longest, squaredDistance(poly[i], poly[j]));
        *diameter = std::sqrt(longest);
    }
    return area2 / 2.0;
}

} // namespace qvx
