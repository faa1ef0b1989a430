#include "importers/faces/Convexity.h"

#include "importers/faces/CrossingCut.h"
#include "importers/faces/PlaneGeometry.h"

using namespace faces;

namespace {

// How an outline turns, corner by corner.
struct Turning {
    bool oneWay = true; // at every corner the same way (straight corners aside)
    // The times its sides change from going right (along a slant of u and v growing) to not or
    // back: 2 for an outline that goes round once turning one way; more for one that goes round
    // again (a star drawn in one stroke) or that goes back and forth.
    int changes = 0;
    bool turns = false; // anywhere at all (else its corners lie on one line in the plane)
    double spread = 0;  // of its corners' heights along the normal given
};

// The sides' way is judged along a slant that no side of a model runs across exactly, so that a
// spike straight up and back (which turns no way) counts as going back and forth too.
constexpr double kSlant = 0.6180339887498949;

// How the outline of n corners (at least three) whose corner i lies at(i) turns in the plane that
// drops `Axis`, and how far apart its corners' heights along `normal` spread: one pass, from the
// side that ends at its last corner round to that side again, each corner looked up once.
template <int Axis, class At>
inline Turning turningOf(std::size_t n, At&& at, const ObjPosition& normal)
{
    const double nx = normal.x, ny = normal.y, nz = normal.z;
    double least = 0, most = 0; // turn
    int changes = 0;
    const ObjPosition& last = at(n - 1);
    const Point2 before = seenAlong<Axis>(at(n - 2));
    Point2 p = seenAlong<Axis>(last);
    double du = p.u - before.u, dv = p.v - before.v; // the side that ends at p
    double low = last.x * nx + last.y * ny + last.z * nz, high = low;
    bool right = du + kSlant * dv > 0;
    for (std::size_t j = 0; j < n; ++j) {
        const ObjPosition& q = at(j);
        const double height = q.x * nx + q.y * ny + q.z * nz;
        low = std::min(low, height);
        high = std::max(high, height);
        const Point2 next = seenAlong<Axis>(q);
        const double nu = next.u - p.u, nv = next.v - p.v;
        const double turn = nv * du - nu * dv;
        least = std::min(least, turn);
        most = std::max(most, turn);
        const bool goesRight = nu + kSlant * nv > 0;
        changes += goesRight != right;
        right = goesRight;
        p = next;
        du = nu;
        dv = nv;
    }
    return {!(most > 0 && least < 0), changes, most > 0 || least < 0, high - low};
}

// The side from a to b as seen in the plane that drops `Axis`, reversed (a - b).
template <int Axis>
inline Point2 sideBack(double dx, double dy, double dz)
{
    if constexpr (Axis == 0)
        return {dy, dz};
    else if constexpr (Axis == 1)
        return {dx, dz};
    else
        return {dx, dy};
}

// turningOf (but for the spread) and the Newell normal of the outline, in one pass over its sides
// in the order newellNormal takes them: each side's differences serve both. Its turns, sides'
// ways and normal come out as those two work them out (a side reversed turns the same way at
// its ends, and goes right where it went left).
template <int Axis, class At>
inline Turning turningAndNormalOf(std::size_t n, At&& at, ObjPosition& normal)
{
    double nx = 0, ny = 0, nz = 0, least = 0, most = 0;
    int changes = 0;
    // Whether the side whose reverse is d goes right along the slant: d.u + kSlant d.v < 0, whose
    // sign the rounded sum keeps, so that d.u < -kSlant d.v exactly then.
    auto goesRight = [](const Point2& d) { return int{d.u < -kSlant * d.v}; };
    Point2 before{}; // the side before, reversed
    int right = 0;   // whether it goes right
    auto side = [&](const ObjPosition& a, const ObjPosition& b) {
        const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        nx += dy * (a.z + b.z);
        ny += dz * (a.x + b.x);
        nz += dx * (a.y + b.y);
        return sideBack<Axis>(dx, dy, dz);
    };
    auto turnTo = [&](const Point2& d) {
        const double turn = d.v * before.u - d.u * before.v;
        least = std::min(least, turn);
        most = std::max(most, turn);
        const int next = goesRight(d);
        changes += next ^ right;
        right = next;
        before = d;
    };
    const ObjPosition& first = at(0);
    const ObjPosition* a = &at(1);
    const Point2 start = side(first, *a);
    before = start;
    right = goesRight(start);
    for (std::size_t i = 2; i < n; ++i) {
        const ObjPosition& b = at(i);
        turnTo(side(*a, b));
        a = &b;
    }
    turnTo(side(*a, first));
    turnTo(start);
    normal = {nx, ny, nz};
    return {!(most > 0 && least < 0), changes, most > 0 || least < 0, 0};
}

// How far apart the heights along `normal` of the corners of the outline whose corner i lies at(i)
// spread (as turningOf gives it where the normal is finite; where it is not, spreadOffPlane says
// flat whatever the spread).
template <class At>
inline double spreadAlong(std::size_t n, At&& at, const ObjPosition& normal)
{
    const double nx = normal.x, ny = normal.y, nz = normal.z;
    const ObjPosition& last = at(n - 1);
    double low = last.x * nx + last.y * ny + last.z * nz, high = low;
    for (std::size_t i = n - 1; i-- != 0;) {
        const ObjPosition& q = at(i);
        const double height = q.x * nx + q.y * ny + q.z * nz;
        low = std::min(height, low); // (worked out in place)
        high = std::max(height, high);
    }
    return high - low;
}


} // namespace

bool cornersOnOneLine(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    auto at = [&](const ObjCorner& c) -> const ObjPosition& { return positions[static_cast<std::size_t>(c.vertex - 1)]; };
    auto from = [](const ObjPosition& a, const ObjPosition& b) { return ObjPosition{b.x - a.x, b.y - a.y, b.z - a.z}; };
    auto squared = [](const ObjPosition& d) { return d.x * d.x + d.y * d.y + d.z * d.z; };
    if (corners.empty())
        return true;
    // The line runs from the first corner to the corner farthest from it; every corner must lie
    // on it, off by no more than rounding of the products below.
    const ObjPosition& origin = at(corners.front());
    ObjPosition direction;
    double longest = 0;
    for (const ObjCorner& c : corners) {
        const ObjPosition d = from(origin, at(c));
        const double length = squared(d);
        if (!(length <= longest)) { // NaN included
            longest = length;
            direction = d;
        }
    }
    if (longest == 0)
        return true;
    constexpr double kRounding = 1e-12;
    for (const ObjCorner& c : corners) {
        const ObjPosition d = from(origin, at(c));
        const ObjPosition off{direction.y * d.z - direction.z * d.y, direction.z * d.x - direction.x * d.z,
                              direction.x * d.y - direction.y * d.x};
        if (!(squared(off) <= kRounding * kRounding * longest * squared(d)))
            return false;
    }
    return true;
}

namespace {

// turningOf in the plane that drops `axis` (apart from the convexity test's common path).
[[gnu::noinline]] Turning turningSeenAlong(int axis, const std::vector<ObjCorner>& corners,
                                           const std::vector<ObjPosition>& positions, const ObjPosition& normal)
{
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex) - 1]; };
    const std::size_t n = corners.size();
    return axis == 0 ? turningOf<0>(n, at, normal) : axis == 1 ? turningOf<1>(n, at, normal) : turningOf<2>(n, at, normal);
}



} // namespace

bool isConvexPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    const std::size_t n = corners.size();
    if (n < 3)
        return true;
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex) - 1]; };
    if (n == 4) // the common case, worked out for its count
        return isConvexQuad(at(0), at(1), at(2), at(3));
    // In the plane that drops the largest component of its Newell normal, its turning, and across
    // that normal its spread. Where that normal says nothing (lobes that cancel), the plane is some
    // plane of the axes, where the outline is seen slanted, which changes neither whether it turns
    // one way nor where it crosses itself, or edge on, where its corners lie on one line (below).
    // The turning is taken with the normal, in one pass, in the plane the first corners lie
    // nearest; where the normal then picks another plane, again in that one.
    const ObjPosition &a = at(0), &b = at(1), &c = at(2);
    const double ux = a.x - b.x, uy = a.y - b.y, uz = a.z - b.z, vx = b.x - c.x, vy = b.y - c.y, vz = b.z - c.z;
    const int seen = largestAxis(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
    ObjPosition normal;
    Turning turning = seen == 0   ? turningAndNormalOf<0>(n, at, normal)
                      : seen == 1 ? turningAndNormalOf<1>(n, at, normal)
                                  : turningAndNormalOf<2>(n, at, normal);
    const int axis = largestAxis(normal.x, normal.y, normal.z);
    if (axis != seen)
        turning = turningSeenAlong(axis, corners, positions, normal);
    else if (turning.oneWay)
        turning.spread = spreadAlong(n, at, normal);
    if (!turning.oneWay)
        return false;
    // A face bent over an edge may look convex along an axis: it is cut to follow its surface.
    if (spreadOffPlane(turning.spread, normal))
        return false;
    // Corners on one line in the plane that do not lie on one in space: the outline is seen edge
    // on, and the cut (which finds its plane) decides.
    if (!turning.turns && !cornersOnOneLine(corners, positions))
        return false;
    // One that goes round more than once is a star crossing itself, where its sides meet (an
    // outline that goes round its corners again, as a line of a model file may, is taken as it was).
    return turning.changes <= 2 || !outlineCrosses(projectPolygon(corners, positions), corners, positions);
}
