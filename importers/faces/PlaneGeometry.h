#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "importers/faces/FaceCorners.h"

// The plane geometry the cuts of a face share (within this folder): a face's corners seen in a
// plane, turns, and the ring of corners still to be cut.

namespace faces {

struct Point2 {
    double u = 0, v = 0;
};

// The axis (0 x, 1 y, 2 z) of the largest component of the normal n.
inline int largestAxis(double nx, double ny, double nz)
{
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    if (ax >= ay && ax >= az)
        return 0;
    return ay >= az ? 1 : 2;
}

// The axis of the normal of the plane of the polygon whose corner i lies at(i), found from three
// of its corners: the first, the one farthest from it and the one farthest from the line through
// those two (the plane of an outline whose lobes cancel, where its Newell normal says nothing).
template <class At>
[[gnu::noinline]] int axisOfLargestTriangle(std::size_t n, At&& at)
{
    const ObjPosition& o = at(0);
    auto from = [&](const ObjPosition& q) { return ObjPosition{q.x - o.x, q.y - o.y, q.z - o.z}; };
    ObjPosition far{};
    double farthest = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const ObjPosition d = from(at(i));
        const double length = d.x * d.x + d.y * d.y + d.z * d.z;
        if (length > farthest) {
            farthest = length;
            far = d;
        }
    }
    double best = -1, bx = 0, by = 0, bz = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const ObjPosition d = from(at(i));
        const double nx = far.y * d.z - far.z * d.y, ny = far.z * d.x - far.x * d.z, nz = far.x * d.y - far.y * d.x;
        const double size = nx * nx + ny * ny + nz * nz;
        if (size > best) {
            best = size;
            bx = nx, by = ny, bz = nz;
        }
    }
    return largestAxis(bx, by, bz);
}

// The Newell normal of the polygon whose corner i lies at(i), each corner looked up once.
template <class At>
inline ObjPosition newellNormal(std::size_t n, At&& at)
{
    double nx = 0, ny = 0, nz = 0;
    if (n == 0)
        return {};
    auto add = [&](const ObjPosition& a, const ObjPosition& b) {
        nx += (a.y - b.y) * (a.z + b.z);
        ny += (a.z - b.z) * (a.x + b.x);
        nz += (a.x - b.x) * (a.y + b.y);
    };
    const ObjPosition& first = at(0);
    const ObjPosition* a = &first;
    for (std::size_t i = 1; i < n; ++i) {
        const ObjPosition& b = at(i);
        add(*a, b);
        a = &b;
    }
    add(*a, first);
    return {nx, ny, nz};
}

// The axis (0 x, 1 y, 2 z) of the largest component of the Newell normal of the polygon whose
// corner i lies at(i), or, where that normal is next to nothing against the polygon's size (lobes
// turning opposite ways that cancel, as in a bow tie of parallel sides), of its plane's normal.
// The size is judged from the first corner, the next and the middle one, and where those say
// little (they lie close together, or the normal is small) from all corners.
template <class At>
inline int dominantAxisOf(std::size_t n, At&& at, const ObjPosition& normal)
{
    const double largest = std::max({std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)});
    const ObjPosition &a = at(0), &b = at(1), &c = at(n / 2);
    double size = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z) +
                  (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y) + (c.z - a.z) * (c.z - a.z);
    if (!(largest > 1e-6 * size && size > 1e-12 * largest)) {
        ObjPosition low = a, high = a;
        for (std::size_t i = 1; i < n; ++i) {
            const ObjPosition& q = at(i);
            low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
            high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
        }
        size = std::max(size, (high.x - low.x) * (high.x - low.x) + (high.y - low.y) * (high.y - low.y) +
                                  (high.z - low.z) * (high.z - low.z));
    }
    if (!(largest > 1e-9 * size) && n > 3)
        return axisOfLargestTriangle(n, at);
    return largestAxis(normal.x, normal.y, normal.z);
}

template <class At>
inline int dominantAxisOf(std::size_t n, At&& at)
{
    return dominantAxisOf(n, at, newellNormal(n, at));
}


// A point in the plane that drops `axis`.
inline Point2 dropAxis(const ObjPosition& p, int axis)
{
    if (axis == 0)
        return {p.y, p.z};
    if (axis == 1)
        return {p.x, p.z};
    return {p.x, p.y};
}

// The point q in the plane that drops `Axis`, as dropAxis takes it.
template <int Axis>
inline Point2 seenAlong(const ObjPosition& q)
{
    if constexpr (Axis == 0)
        return {q.y, q.z};
    else if constexpr (Axis == 1)
        return {q.x, q.z};
    else
        return {q.x, q.y};
}

// The corners of the polygon whose corner i lies at(i) in the plane that drops `Axis`, into `out`,
// and how far apart their heights along `normal` spread (as spreadOffPlane takes it: where the
// normal is not finite, that says flat whatever the spread).
template <int Axis, class At>
inline double projectWithSpread(std::size_t n, At&& at, const ObjPosition& normal, Point2* out)
{
    const double nx = normal.x, ny = normal.y, nz = normal.z;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (std::size_t i = 0; i < n; ++i) {
        const ObjPosition& q = at(i);
        out[i] = seenAlong<Axis>(q);
        const double height = q.x * nx + q.y * ny + q.z * nz;
        low = std::min(height, low); // (worked out in place)
        high = std::max(height, high);
    }
    return n == 0 ? 0 : high - low;
}


inline double cross(const Point2& a, const Point2& b)
{
    return a.u * b.v - a.v * b.u;
}

inline Point2 minus(const Point2& a, const Point2& b)
{
    return {a.u - b.u, a.v - b.v};
}

inline bool insideOrOnTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c)
{
    double d1 = cross(minus(b, a), minus(p, a));
    double d2 = cross(minus(c, b), minus(p, b));
    double d3 = cross(minus(a, c), minus(p, c));
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// How far from a straight line the turn from x to y counts as none: the points where an outline
// crosses itself are rounded, so that three of them on one side of it seldom lie on one line.
constexpr double kStraight = 1e-10;

inline double squaredLength(const Point2& a)
{
    return a.u * a.u + a.v * a.v;
}

// Where a corner lies this near the line between the two beside it (against their distance apart),
// as rounding leaves a point written in the middle of a side (in single precision too, on a circle
// of a thousand corners), the triangle of the three has no area: the model's normalization would
// leave it out.
constexpr double kStraightCorner = 1e-4;

// Whether the corner b, between a and c, may lie on the line from a to c, as keepCornersOnSides
// judges it (with room for the plane seeing it slanted), from the turn there.
inline bool straightTurn(double turn, const Point2& a, const Point2& b, const Point2& c)
{
    return std::fabs(turn) <= 8 * kStraightCorner * (squaredLength(minus(b, a)) + squaredLength(minus(c, b)));
}

// How far from a straight line a turn counts as none, beyond rounding: where the triangle it makes
// is no larger than `area` (twice its area), or its corner lies within `reach` of the line.
struct Slack {
    double area = 0, reach = 0;
};

// The turn from x (of squared length `length`) to y, or 0 where it is within rounding of none or
// within `within`, what the slack allows along x (see turnWithin).
inline double turnWithin(const Point2& x, double length, double within, const Point2& y)
{
    const double turn = cross(x, y);
    const double limit = std::max(kStraight * (length + squaredLength(y)), within);
    return std::fabs(turn) <= limit ? 0 : turn;
}

// What `slack` allows a turn from a direction of squared length `length`.
inline double slackAlong(double length, const Slack& slack)
{
    return std::max(slack.area, slack.reach > 0 ? slack.reach * std::sqrt(length) : 0.0);
}

// The turn from x to y, or 0 where it is within rounding of none or within `slack` (y's end within
// slack.reach of the line along x).
inline double turnWithin(const Point2& x, const Point2& y, const Slack& slack = {})
{
    const double length = squaredLength(x);
    return turnWithin(x, length, slackAlong(length, slack), y);
}

// insideOrOnTriangle for the triangle a, b, c, where a point within rounding (or `slack`, as
// turnWithin) of a side lies on it; what the slack allows along each side is worked out once for
// the points tested against it.
class NearTriangle {
public:
    NearTriangle(const Point2& a, const Point2& b, const Point2& c, const Slack& slack) : corner_{&a, &b, &c}
    {
        for (int k = 0; k < 3; ++k) {
            side_[k] = minus(*corner_[(k + 1) % 3], *corner_[k]);
            length_[k] = squaredLength(side_[k]);
            within_[k] = slackAlong(length_[k], slack);
        }
    }
    bool holds(const Point2& p) const
    {
        const double d1 = turn(0, p), d2 = turn(1, p);
        if ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0))
            return false;
        const double d3 = turn(2, p);
        return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    }

private:
    double turn(int k, const Point2& p) const { return turnWithin(side_[k], length_[k], within_[k], minus(p, *corner_[k])); }
    const Point2* corner_[3];
    Point2 side_[3];
    double length_[3], within_[3];
};

// The axis of the polygon's plane, as dominantAxisOf finds it.
int dominantAxis(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);
// The polygon's corners in the plane that drops the largest component of its Newell normal
// (`normal`, where it is known; and then, where asked, how far apart the corners' heights along
// it spread, for spreadOffPlane).
std::vector<Point2> projectPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                                   const ObjPosition* normal = nullptr, double* spread = nullptr);
// The polygon's corners in the plane across its Newell normal (seen along the normal, turning
// counter-clockwise where the normal points at the eye); empty where that normal is next to nothing.
// A polygon bent over an edge lies partly edge on in the plane of an axis, but seen this way each
// part keeps its area.
std::vector<Point2> projectAcrossNormal(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);

using Triangles = std::vector<std::array<ObjCorner, 3>>;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The corners still to be cut, as a ring of indices into the polygon (two 32-bit links per corner).
struct CornerRing {
    std::vector<std::uint32_t> prev, next;
    std::uint32_t head = 0; // the remaining corner of the smallest index
    std::size_t size = 0;

    explicit CornerRing(std::size_t n) : prev(n), next(n), size(n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            prev[i] = static_cast<std::uint32_t>((i + n - 1) % n);
            next[i] = static_cast<std::uint32_t>((i + 1) % n);
        }
    }
    // Takes corner i out of the ring (its own links are left as they were).
    void remove(std::uint32_t i)
    {
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        if (head == i)
            head = next[i];
        --size;
    }
};

inline bool samePoint(const Point2& a, const Point2& b) { return a.u == b.u && a.v == b.v; }

inline bool finite(const Point2& a) { return std::isfinite(a.u) && std::isfinite(a.v); }

// Whether the corners left in `ring` lie on one line through its first corner (to within rounding).
bool restOnOneLine(const std::vector<Point2>& p, const CornerRing& ring);

// Faces of up to this many corners are cut without an index of their corners.
constexpr std::size_t kFewCorners = 96;

} // namespace faces
