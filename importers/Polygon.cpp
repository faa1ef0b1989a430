#include "importers/Polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/CoreUi.h"
#include "core/Model.h"
#include "core/ObjectNames.h"
#include "platform/Strings.h"

namespace {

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

int dominantAxis(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    return dominantAxisOf(corners.size(), [&](std::size_t i) -> const ObjPosition& {
        return positions[static_cast<std::size_t>(corners[i].vertex - 1)];
    });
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

// The polygon's corners in the plane that drops the largest component of its Newell normal
// (`normal`, where it is known; and then, where asked, how far apart the corners' heights along
// it spread, for spreadOffPlane).
std::vector<Point2> projectPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                                   const ObjPosition* normal = nullptr, double* spread = nullptr)
{
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    const int axis = normal ? dominantAxisOf(corners.size(), at, *normal) : dominantAxis(corners, positions);
    std::vector<Point2> out(corners.size());
    if (!spread) {
        for (std::size_t i = 0; i < corners.size(); ++i)
            out[i] = dropAxis(at(i), axis);
        return out;
    }
    const std::size_t n = corners.size();
    *spread = axis == 0   ? projectWithSpread<0>(n, at, *normal, out.data())
              : axis == 1 ? projectWithSpread<1>(n, at, *normal, out.data())
                          : projectWithSpread<2>(n, at, *normal, out.data());
    return out;
}

double cross(const Point2& a, const Point2& b)
{
    return a.u * b.v - a.v * b.u;
}

Point2 minus(const Point2& a, const Point2& b)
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

double squaredLength(const Point2& a)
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
double turnWithin(const Point2& x, const Point2& y, const Slack& slack = {})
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

} // namespace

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

bool samePoint(const Point2& a, const Point2& b) { return a.u == b.u && a.v == b.v; }

// Takes out of `ring` (whole) every corner at the same place as the corner kept before it, and
// every corner where the outline turns straight back along itself (the tip of a spike of no
// width) until none is left, marking them as gone (prev kNone). Gives whether any was taken out
// and at least three are left. A tip that turns back only as seen in the plane, or two corners at
// one place there but not in space (a polygon folded over an edge, seen edge on there), make a
// triangle in space: cutTip(a, b, c) is called for it.
template <class At, class CutTip>
bool passOverRepeatsAndSpikes(const std::vector<Point2>& p, CornerRing& ring, At&& at, CutTip&& cutTip)
{
    const std::uint32_t n = static_cast<std::uint32_t>(ring.size);
    // Cuts the triangle a, b, c where it has an area in space, and gives whether it had: more than
    // rounding leaves against its longer side (two corners that meet in space only to within
    // rounding, as where the corners along a slanted side are worked out from either end, fold
    // nothing, however their difference points).
    auto foldInSpace = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const ObjPosition &x = at(a), &y = at(b), &z = at(c);
        const ObjPosition i{y.x - x.x, y.y - x.y, y.z - x.z}, o{z.x - y.x, z.y - y.y, z.z - y.z};
        const ObjPosition off{i.y * o.z - i.z * o.y, i.z * o.x - i.x * o.z, i.x * o.y - i.y * o.x};
        const double offBy = off.x * off.x + off.y * off.y + off.z * off.z;
        const double longer = std::max(i.x * i.x + i.y * i.y + i.z * i.z, o.x * o.x + o.y * o.y + o.z * o.z);
        if (!(offBy > 1e-24 * longer * longer))
            return false;
        cutTip(a, b, c);
        return true;
    };
    auto turnsBack = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const Point2 in = minus(p[b], p[a]), out = minus(p[c], p[b]);
        if (!(cross(in, out) == 0 && in.u * out.u + in.v * out.v < 0))
            return false;
        foldInSpace(a, b, c);
        return true;
    };
    std::vector<std::uint32_t> kept;
    kept.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        bool keep = true;
        while (!kept.empty()) {
            const std::size_t last = kept.size() - 1;
            if (samePoint(p[kept[last]], p[i])) {
                // A corner at the place of the one before: the one before goes where the two
                // differ in space (leaving the triangle they make), else this one.
                keep = last >= 1 && foldInSpace(kept[last - 1], kept[last], i);
                if (!keep)
                    break;
            } else if (last < 1 || !turnsBack(kept[last - 1], kept[last], i)) {
                break;
            }
            kept.pop_back();
        }
        if (keep)
            kept.push_back(i);
    }
    // Where the last corners meet the first.
    std::size_t begin = 0;
    for (bool changed = true; changed && kept.size() - begin >= 3;) {
        const std::uint32_t front = kept[begin], back = kept.back(), beforeBack = kept[kept.size() - 2];
        changed = samePoint(p[back], p[front]) ? (foldInSpace(beforeBack, back, front), true) : turnsBack(beforeBack, back, front);
        if (changed) {
            kept.pop_back();
        } else if (turnsBack(back, front, kept[begin + 1])) {
            ++begin;
            changed = true;
        }
    }
    const std::size_t left = kept.size() - begin;
    if (left == n || left < 3)
        return false;
    for (std::uint32_t i = 0; i < n; ++i)
        ring.prev[i] = kNone;
    for (std::size_t k = begin; k < kept.size(); ++k) {
        const std::uint32_t next = k + 1 < kept.size() ? kept[k + 1] : kept[begin];
        ring.next[kept[k]] = next;
        ring.prev[next] = kept[k];
    }
    ring.head = kept[begin];
    ring.size = left;
    return true;
}

bool finite(const Point2& a) { return std::isfinite(a.u) && std::isfinite(a.v); }

// Whether the corners left in `ring` lie on one line through its first corner (to within rounding).
bool restOnOneLine(const std::vector<Point2>& p, const CornerRing& ring)
{
    const Point2& o = p[ring.head];
    std::uint32_t k = ring.next[ring.head];
    while (k != ring.head && samePoint(p[k], o))
        k = ring.next[k];
    if (k == ring.head)
        return true;
    const Point2 along = minus(p[k], o);
    for (k = ring.next[k]; k != ring.head; k = ring.next[k]) {
        const Point2 to = minus(p[k], o);
        const double off = cross(along, to);
        if (!(off * off <= 1e-24 * (along.u * along.u + along.v * along.v) * (to.u * to.u + to.v * to.v)))
            return false;
    }
    return true;
}

// True when direction d from corner x of a triangle points strictly into the triangle, whose
// corners after and before x (in the polygon's turning sense s) are y and w.
bool pointsInto(const Point2& d, const Point2& x, const Point2& y, const Point2& w, double s)
{
    return s * cross(minus(y, x), d) > 0 && s * cross(d, minus(w, x)) > 0;
}

// Whether corner k keeps the triangle `at` (its corners, each with the two after it in the
// polygon's turning sense s) from being an ear: it lies inside or on the triangle, except that a
// corner at the same place as one of the triangle's corners (the two ends of a bridge into a
// hole) counts only when one of its sides runs into the triangle.
// With Tolerant, a corner within rounding or slack of a side lies on it (`near`, the triangle).
template <bool Tolerant = false>
inline bool blocks(const std::vector<Point2>& p, const CornerRing& ring, std::uint32_t k, const Point2* const (&at)[3][3], double s,
                   const NearTriangle* near = nullptr)
{
    const Point2& q = p[k];
    bool coincident = false;
    for (const auto& corner : at) {
        if (!samePoint(q, *corner[0]))
            continue;
        coincident = true;
        for (std::uint32_t side : {ring.prev[k], ring.next[k]})
            if (pointsInto(minus(p[side], q), *corner[0], *corner[1], *corner[2], s))
                return true;
    }
    if constexpr (Tolerant)
        return !coincident && near->holds(q);
    return !coincident && insideOrOnTriangle(q, *at[0][0], *at[0][1], *at[0][2]);
}

// Faces of up to this many corners are cut without an index of their corners.
constexpr std::size_t kFewCorners = 96;

// The corners still to be cut in a tree of boxes: each box is split at the middle corner along
// its longer side until a few corners are left in it, and knows how many of its corners are
// still there, so that an ear test looks only into the boxes that meet its triangle's box and
// still hold a corner.
class CornerTree {
public:
    explicit CornerTree(const std::vector<Point2>& p) : p_(p), leafOf_(p.size(), kNone)
    {
        for (std::uint32_t i = 0; i < p.size(); ++i)
            if (finite(p[i]))
                order_.push_back(i);
        if (!order_.empty())
            build(0, static_cast<std::uint32_t>(order_.size()));
    }

    void remove(std::uint32_t i)
    {
        const std::uint32_t leaf = leafOf_[i];
        if (leaf == kNone)
            return;
        leafOf_[i] = kNone;
        for (std::uint32_t node = leaf; node != kNone; node = nodes_[node].parent)
            --nodes_[node].left;
    }

    // Calls visit(k) for every corner still there inside the box from low to high, until it
    // returns false, passing over the boxes that `outside` says lie wholly outside what is
    // looked for; returns whether all were visited.
    template <class Outside, class Visit>
    bool forEachIn(const Point2& low, const Point2& high, Outside&& outside, Visit&& visit)
    {
        if (nodes_.empty())
            return true;
        // Depth first: a box's two halves wait on the stack, which holds no more than the tree is
        // deep and one (the boxes halve each level, so fewer than 64 levels).
        std::uint32_t stack[64];
        std::size_t waiting = 0;
        stack[waiting++] = 0;
        while (waiting > 0) {
            const Node& node = nodes_[stack[--waiting]];
            if (node.left == 0 || node.high.u < low.u || node.low.u > high.u || node.high.v < low.v || node.low.v > high.v ||
                outside(node.low, node.high))
                continue;
            if (node.children == kNone) {
                for (std::uint32_t k = node.begin; k < node.end; ++k) {
                    const std::uint32_t i = order_[k];
                    const Point2& q = p_[i];
                    if (leafOf_[i] != kNone && q.u >= low.u && q.u <= high.u && q.v >= low.v && q.v <= high.v && !visit(i))
                        return false;
                }
                continue;
            }
            stack[waiting++] = node.children + 1;
            stack[waiting++] = node.children;
        }
        return true;
    }

private:
    static constexpr std::uint32_t kLeafCorners = 8;
    struct Node {
        Point2 low, high;
        std::uint32_t begin = 0, end = 0, left = 0;
        std::uint32_t parent = kNone, children = kNone; // children: the first of two
    };

    // Builds the tree of order_[begin, end) without recursion: the nodes are made level by level.
    void build(std::uint32_t begin, std::uint32_t end)
    {
        nodes_.push_back({{}, {}, begin, end, end - begin, kNone, kNone});
        for (std::uint32_t at = 0; at < nodes_.size(); ++at) {
            Node node = nodes_[at];
            node.low = node.high = p_[order_[node.begin]];
            for (std::uint32_t k = node.begin; k < node.end; ++k) {
                const Point2& q = p_[order_[k]];
                node.low = {std::min(node.low.u, q.u), std::min(node.low.v, q.v)};
                node.high = {std::max(node.high.u, q.u), std::max(node.high.v, q.v)};
            }
            auto first = order_.begin() + node.begin, last = order_.begin() + node.end;
            if (node.end - node.begin <= kLeafCorners) {
                std::sort(first, last);
                for (auto it = first; it != last; ++it)
                    leafOf_[*it] = at;
                nodes_[at] = node;
                continue;
            }
            // Split at the middle corner along the longer side (ties by corner number, so that
            // the tree is the same whatever the standard library).
            const bool alongU = node.high.u - node.low.u >= node.high.v - node.low.v;
            const std::uint32_t middle = node.begin + (node.end - node.begin) / 2;
            std::nth_element(first, order_.begin() + middle, last, [&](std::uint32_t x, std::uint32_t y) {
                const double a = alongU ? p_[x].u : p_[x].v, b = alongU ? p_[y].u : p_[y].v;
                return a != b ? a < b : x < y;
            });
            node.children = static_cast<std::uint32_t>(nodes_.size());
            nodes_[at] = node;
            nodes_.push_back({{}, {}, node.begin, middle, middle - node.begin, at, kNone});
            nodes_.push_back({{}, {}, middle, node.end, node.end - middle, at, kNone});
        }
    }

    const std::vector<Point2>& p_;
    std::vector<std::uint32_t> order_;  // the corners, each box's together
    std::vector<std::uint32_t> leafOf_; // the box of each corner still there (kNone: gone)
    std::vector<Node> nodes_;
};

} // namespace

namespace {

using Triangles = std::vector<std::array<ObjCorner, 3>>;

// Whether the polygon turns its way (s) at b, between a and c.
bool convex(const Point2& a, const Point2& b, const Point2& c, double s)
{
    return s * ((b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u)) > 0;
}

// Cuts the ears of a face of a few corners (the common case) off `ring` into `triangles`, testing
// every corner left against each ear and going back to the corner before an ear once it is cut:
// no index pays off there.
// With Tolerant, a corner within rounding of a straight line, or within `slack` of it (its ear no
// larger than slack.area, twice its area, or the corner within slack.reach of the line between its
// neighbours), is no ear, and one as near an ear's side blocks it (for outlines of rounded points).
// Without, `straightEar` (where given) is set where an ear cut may have no area (its tip on the
// line between its neighbours, as keepCornersOnSides judges it): where a corner lies on an ear's
// side but rounding puts it just outside, the ear is cut, and later one of no area at that corner.
template <bool Tolerant = false>
void cutEarsOfFewCorners(const std::vector<ObjCorner>& corners, const std::vector<Point2>& p, double s, CornerRing& ring,
                         Triangles& triangles, const Slack& slack = {}, bool* straightEar = nullptr)
{
    auto isEar = [&](std::uint32_t prev, std::uint32_t cur, std::uint32_t next) {
        const Point2 &a = p[prev], &b = p[cur], &c = p[next];
        if constexpr (Tolerant) {
            if (!(s * turnWithin(minus(c, a), minus(b, a), slack) < 0)) // (b off the line from a to c)
                return false;
        } else if (!convex(a, b, c, s)) {
            return false;
        }
        const Point2* at[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
        if constexpr (!Tolerant) {
            // A corner outside the triangle's box is neither inside it nor at one of its corners.
            const double lowU = std::min({a.u, b.u, c.u}), highU = std::max({a.u, b.u, c.u});
            const double lowV = std::min({a.v, b.v, c.v}), highV = std::max({a.v, b.v, c.v});
            for (std::uint32_t k = ring.next[next]; k != prev; k = ring.next[k]) {
                const Point2& q = p[k];
                if (q.u < lowU || q.u > highU || q.v < lowV || q.v > highV)
                    continue;
                if (blocks(p, ring, k, at, s))
                    return false;
            }
            return true;
        }
        const NearTriangle near(a, b, c, slack);
        for (std::uint32_t k = ring.next[next]; k != prev; k = ring.next[k])
            if (blocks<Tolerant>(p, ring, k, at, s, &near))
                return false;
        return true;
    };
    std::uint32_t cur = ring.head;
    std::size_t failures = 0; // corners tried in a row without finding an ear
    while (ring.size > 3 && failures < ring.size) {
        const std::uint32_t prev = ring.prev[cur], next = ring.next[cur];
        if (!isEar(prev, cur, next)) {
            cur = next;
            ++failures;
            continue;
        }
        triangles.push_back({corners[prev], corners[cur], corners[next]});
        if (straightEar && !*straightEar)
            *straightEar = straightTurn(cross(minus(p[cur], p[prev]), minus(p[next], p[cur])), p[prev], p[cur], p[next]);
        ring.remove(cur);
        failures = 0;
        cur = prev;
    }
}

// Cuts the ears of a face of many corners off `ring` into `triangles`, with the corners in a tree
// of boxes so that an ear test looks only at the corners near its triangle. Kept out of line, so
// that the cutting of ordinary faces is compiled as tightly as without it.
// With Tolerant, as cutEarsOfFewCorners: a corner within rounding or `slack` of a straight line is
// no ear, and one as near an ear's side blocks it; without, `straightEar` as there.
template <bool Tolerant = false>
[[gnu::noinline]] void cutEarsOfManyCorners(const std::vector<ObjCorner>& corners, const std::vector<Point2>& p, double s,
                                            CornerRing& ring, Triangles& triangles, const Slack& slack = {},
                                            bool* straightEar = nullptr)
{
    const std::size_t n = corners.size();
    CornerTree tree(p);
    if (ring.size < n) // corners passed over are no ear's obstacle
        for (std::uint32_t i = 0; i < n; ++i)
            if (ring.prev[i] == kNone)
                tree.remove(i);

    // Whether the corner cur (between prev and next) is an ear: a convex corner whose triangle
    // holds no other corner. A corner at the same place as one of the triangle's corners (the
    // two ends of a bridge into a hole) does not count, unless one of its sides runs into the
    // triangle. Gives kNone for an ear, else the first corner found in the way (cur when the
    // corner is not convex).
    auto earBlocker = [&](std::uint32_t prev, std::uint32_t cur, std::uint32_t next) {
        const Point2 &a = p[prev], &b = p[cur], &c = p[next];
        if (!finite(a) || !finite(b) || !finite(c))
            return cur;
        if constexpr (Tolerant) {
            if (!(s * turnWithin(minus(c, a), minus(b, a), slack) < 0)) // (b off the line from a to c)
                return cur;
        } else if (!convex(a, b, c, s)) {
            return cur;
        }
        const Point2* at[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
        std::uint32_t blocker = kNone;
        Point2 low{std::min({a.u, b.u, c.u}), std::min({a.v, b.v, c.v})};
        Point2 high{std::max({a.u, b.u, c.u}), std::max({a.v, b.v, c.v})};
        if constexpr (Tolerant) {
            // A corner counts as on a side within `slack` (or rounding) of twice the area it makes
            // with it: as far from it as that over the side's length, looked for round the box.
            const double shortest = std::sqrt(std::min({squaredLength(minus(b, a)), squaredLength(minus(c, b)),
                                                        squaredLength(minus(a, c))}));
            const double extent = std::max(high.u - low.u, high.v - low.v);
            const double margin =
                std::max(slack.reach, shortest > 0 ? std::max(slack.area, kStraight * 8 * extent * extent) / shortest : extent);
            low = {low.u - margin, low.v - margin};
            high = {high.u + margin, high.v + margin};
        }
        // A box lies outside the triangle when its four corners lie strictly beyond one side.
        auto outside = [&](const Point2& boxLow, const Point2& boxHigh) {
            if constexpr (Tolerant)
                return false; // (the box round the triangle is wide enough)
            const Point2 box[4] = {boxLow, {boxHigh.u, boxLow.v}, boxHigh, {boxLow.u, boxHigh.v}};
            for (const auto& side : at) {
                const Point2 along = minus(*side[1], *side[0]);
                bool beyond = true;
                for (const Point2& q : box)
                    beyond = beyond && s * cross(along, minus(q, *side[0])) < 0;
                if (beyond)
                    return true;
            }
            return false;
        };
        std::optional<NearTriangle> near;
        if constexpr (Tolerant)
            near.emplace(a, b, c, slack);
        tree.forEachIn(low, high, outside, [&](std::uint32_t k) {
            if (k == prev || k == cur || k == next || !blocks<Tolerant>(p, ring, k, at, s, near ? &*near : nullptr))
                return true;
            blocker = k;
            return false;
        });
        return blocker;
    };

    // The corners to test, in rounds: every corner in the first, then each corner whose side
    // changed (next to a cut ear) or whose triangle lost the corner in its way, in the next.
    // A round cuts no two ears that touch: a corner next to one cut in the round waits for the
    // next, so the polygon is cut in small triangles rather than in a fan of ever longer ones,
    // whose tests would each look at a large part of it. A corner is tested at its latest place
    // in the queue only. Each cut and each failed test adds at most two candidates, so a polygon
    // takes a number of tests proportional to its corners.
    struct Candidate {
        std::uint32_t corner, round;
    };
    std::vector<Candidate> queue;
    queue.reserve(3 * n);
    std::vector<std::size_t> latest(n);
    auto enqueue = [&](std::uint32_t i, std::uint32_t round) {
        latest[i] = queue.size();
        queue.push_back({i, round});
    };
    for (std::uint32_t i = 0; i < n; ++i)
        enqueue(i, 0);
    std::vector<std::uint32_t> touched(n, kNone); // the round in which a side of the corner changed
    // The corners whose test stopped at each corner, to be tested again once it goes or turns.
    struct Waiter {
        std::uint32_t corner, next;
    };
    std::vector<Waiter> waiters;
    std::vector<std::uint32_t> firstWaiter(n, kNone);
    auto wake = [&](std::uint32_t k, std::uint32_t round) {
        for (std::uint32_t w = firstWaiter[k]; w != kNone; w = waiters[w].next)
            if (ring.prev[waiters[w].corner] != kNone)
                enqueue(waiters[w].corner, round);
        firstWaiter[k] = kNone;
    };

    for (std::size_t at = 0; at < queue.size() && ring.size > 3; ++at) {
        const auto [cur, round] = queue[at];
        if (latest[cur] != at || ring.prev[cur] == kNone)
            continue;
        const std::uint32_t prev = ring.prev[cur], next = ring.next[cur];
        if (touched[prev] == round || touched[next] == round) {
            enqueue(cur, round + 1);
            continue;
        }
        const std::uint32_t blocker = earBlocker(prev, cur, next);
        if (blocker == cur)
            continue; // not convex: tested again when a side changes
        if (blocker != kNone) {
            if (waiters.size() < kNone) {
                waiters.push_back({cur, firstWaiter[blocker]});
                firstWaiter[blocker] = static_cast<std::uint32_t>(waiters.size() - 1);
            }
            continue;
        }
        triangles.push_back({corners[prev], corners[cur], corners[next]});
        if (straightEar && !*straightEar)
            *straightEar = straightTurn(cross(minus(p[cur], p[prev]), minus(p[next], p[cur])), p[prev], p[cur], p[next]);
        ring.remove(cur);
        ring.prev[cur] = kNone; // cut: the corners that wait for it pass over it
        tree.remove(cur);
        touched[prev] = touched[next] = round;
        wake(cur, round + 1);
        wake(prev, round + 1);
        wake(next, round + 1);
        enqueue(prev, round + 1);
        enqueue(next, round + 1);
    }
}

} // namespace

namespace {

// Where side i (from p[i] to the point after it) crosses side j of the outline p, not at an end
// of either: the way along each; false when they do not cross so.
bool sidesCross(const std::vector<Point2>& p, std::size_t i, std::size_t j, double& alongI, double& alongJ)
{
    const std::size_t n = p.size();
    const Point2 &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
    const Point2 ab = minus(b, a), cd = minus(d, c);
    const double c1 = cross(ab, minus(c, a)), c2 = cross(ab, minus(d, a));
    const double c3 = cross(cd, minus(a, c)), c4 = cross(cd, minus(b, c));
    if (!((c1 > 0 && c2 < 0) || (c1 < 0 && c2 > 0)) || !((c3 > 0 && c4 < 0) || (c3 < 0 && c4 > 0)))
        return false;
    alongI = c3 / (c3 - c4);
    alongJ = c1 / (c1 - c2);
    return true;
}

ObjPosition along(const ObjPosition& a, const ObjPosition& b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Whether sides i and j of the outline p (its corners in space at(k)) cross in the plane and
// meet in space there, to within a thousandth of their length: the sides of a quad that is
// only twisted out of its plane pass each other.
template <class At>
bool sidesMeet(const std::vector<Point2>& p, At&& at, std::size_t i, std::size_t j, double& alongI, double& alongJ)
{
    if (!sidesCross(p, i, j, alongI, alongJ))
        return false;
    const std::size_t n = p.size();
    const ObjPosition &a = at(i), &b = at((i + 1) % n), &c = at(j), &d = at((j + 1) % n);
    const ObjPosition onI = along(a, b, alongI), onJ = along(c, d, alongJ);
    auto squared = [](const ObjPosition& u, const ObjPosition& v) {
        return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) + (u.z - v.z) * (u.z - v.z);
    };
    const double longest = std::max(squared(a, b), squared(c, d));
    return squared(onI, onJ) <= 1e-6 * longest && std::isfinite(longest); // (no point out of reach)
}

// Calls visit(i, j) for sides i < j of the outline p whose boxes, widened by `near`, overlap
// (neighbours too), each pair once, until it returns false; gives whether all were visited. The
// sides are swept in the order they begin along u, each tested only against those it overlaps there.
template <class Visit>
bool forEachSidesNear(const std::vector<Point2>& p, double near, Visit&& visit)
{
    struct Side {
        double low, high; // along u
        std::uint32_t i;
    };
    struct Open {
        double high, vLow, vHigh;
        std::uint32_t i;
    };
    // Kept from face to face: an outline is tested without allocating.
    thread_local std::vector<Side> sides;
    thread_local std::vector<Open> open;
    const std::uint32_t n = static_cast<std::uint32_t>(p.size());
    if (sides.size() < n) {
        sides.resize(n);
        open.resize(n);
    }
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Point2 &a = p[i], &b = p[i + 1 < n ? i + 1 : 0];
        if (finite(a) && finite(b))
            sides[count++] = {std::min(a.u, b.u) - near, std::max(a.u, b.u) + near, i};
    }
    std::sort(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(count),
              [](const Side& x, const Side& y) { return x.low != y.low ? x.low < y.low : x.i < y.i; });
    std::size_t opened = 0; // open[0, opened): the sides not yet passed
    for (std::size_t m = 0; m < count; ++m) {
        const Side& side = sides[m];
        const Point2 &a = p[side.i], &b = p[side.i + 1 < n ? side.i + 1 : 0];
        const double vLow = std::min(a.v, b.v) - near, vHigh = std::max(a.v, b.v) + near;
        for (std::size_t k = 0; k < opened;) {
            const Open& o = open[k];
            if (o.high < side.low) { // passed
                open[k] = open[--opened];
                continue;
            }
            ++k;
            if (o.vLow > vHigh || o.vHigh < vLow)
                continue;
            if (!visit(std::min(o.i, side.i), std::max(o.i, side.i)))
                return false;
        }
        open[opened++] = {side.high, vLow, vHigh, side.i};
    }
    return true;
}

// Calls visit(i, j, alongI, alongJ) for sides i < j of the outline p (its corners in space at(k))
// that cross each other where they meet (sides that only touch, or pass each other out of the
// plane, do not), until it returns false; gives whether all were visited.
template <class At, class Visit>
bool forEachCrossing(const std::vector<Point2>& p, At&& at, Visit&& visit)
{
    const std::uint32_t n = static_cast<std::uint32_t>(p.size());
    return forEachSidesNear(p, 0.0, [&](std::uint32_t i, std::uint32_t j) {
        if (j - i == 1 || j - i == n - 1)
            return true;
        double alongI = 0, alongJ = 0;
        return !sidesMeet(p, at, i, j, alongI, alongJ) || visit(i, j, alongI, alongJ);
    });
}

// Whether the outline p of many corners (in space at(k)) crosses itself, swept from low u to high
// with its sides in order along v where the sweep is: sides that cross are next to each other in
// that order before the sweep gets there (the first crossing at the latest), so that each side is
// tested only against its neighbours as it comes and goes, in n log n steps. Gives -1 where it
// cannot tell (sides that cross in the plane without meeting in space, which changes their order,
// more than two corners at one place, or a corner on a side that runs on through it).
template <class At>
int sweepFindsCrossing(const std::vector<Point2>& p, At&& at)
{
    const std::uint32_t n = static_cast<std::uint32_t>(p.size());
    auto next = [n](std::uint32_t i) { return i + 1 < n ? i + 1 : 0; };
    auto before = [](const Point2& a, const Point2& b) { return a.u < b.u || (a.u == b.u && a.v < b.v); };
    // Each side from its lower end (in u, then v) to its upper one.
    std::vector<std::uint32_t> low(n), high(n);
    struct Event {
        Point2 at;
        std::uint32_t side;
        bool ends;
    };
    std::vector<Event> events;
    events.reserve(2 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!finite(p[i]) || !finite(p[next(i)]))
            continue;
        const bool forward = before(p[i], p[next(i)]);
        low[i] = forward ? i : next(i);
        high[i] = forward ? next(i) : i;
        events.push_back({p[low[i]], i, false});
        events.push_back({p[high[i]], i, true});
    }
    std::sort(events.begin(), events.end(), [&](const Event& x, const Event& y) {
        if (x.at.u != y.at.u || x.at.v != y.at.v)
            return before(x.at, y.at);
        if (x.ends != y.ends)
            return !x.ends; // sides that begin at a point come in before those that end there go
        return x.side < y.side;
    });
    // Where three corners or more lie at one place (six ends of sides; the two ends of a bridge
    // into a hole make four), the order of the sides through it says nothing of where they go:
    // that is left to the test of every pair.
    for (std::size_t k = 4; k < events.size(); ++k)
        if (samePoint(events[k].at, events[k - 4].at))
            return -1;
    Point2 sweep;
    // Where side i is on the sweep line, and which way it runs on from there.
    auto vAt = [&](std::uint32_t i) {
        const Point2 &a = p[low[i]], &b = p[high[i]];
        if (a.u == b.u)
            return std::clamp(sweep.v, a.v, b.v);
        return a.v + (b.v - a.v) * ((sweep.u - a.u) / (b.u - a.u));
    };
    auto slope = [&](std::uint32_t i) {
        const Point2 &a = p[low[i]], &b = p[high[i]];
        return a.u == b.u ? std::numeric_limits<double>::infinity() : (b.v - a.v) / (b.u - a.u);
    };
    auto below = [&](std::uint32_t x, std::uint32_t y) {
        const double vx = vAt(x), vy = vAt(y);
        if (vx != vy)
            return vx < vy;
        const double sx = slope(x), sy = slope(y);
        return sx != sy ? sx < sy : x < y;
    };
    using Order = std::set<std::uint32_t, decltype(below)>;
    Order order(below);
    std::vector<typename Order::iterator> place(n, order.end());
    int found = 0;
    auto test = [&](std::uint32_t i, std::uint32_t j) {
        const std::uint32_t d = i > j ? i - j : j - i;
        if (d == 1 || d == n - 1)
            return;
        double alongI = 0, alongJ = 0;
        const std::size_t first = std::min(i, j), second = std::max(i, j);
        if (sidesMeet(p, at, first, second, alongI, alongJ))
            found = 1;
        else if (sidesCross(p, first, second, alongI, alongJ))
            found = -1;
    };
    for (const Event& event : events) {
        sweep = event.at;
        const std::uint32_t i = event.side;
        if (!event.ends) {
            const auto it = order.insert(i).first;
            place[i] = it;
            // A corner on a side that runs on through it (where other sides may cross there too)
            // comes in between sides whose order it cannot tell.
            auto runsThrough = [&](std::uint32_t k) {
                return vAt(k) == sweep.v && !samePoint(p[low[k]], sweep) && !samePoint(p[high[k]], sweep);
            };
            if ((it != order.begin() && runsThrough(*std::prev(it))) || (std::next(it) != order.end() && runsThrough(*std::next(it))))
                return -1;
            if (it != order.begin())
                test(*std::prev(it), i);
            if (std::next(it) != order.end())
                test(i, *std::next(it));
        } else if (place[i] != order.end()) {
            const auto it = place[i];
            if (it != order.begin() && std::next(it) != order.end())
                test(*std::prev(it), *std::next(it));
            order.erase(it);
            place[i] = order.end();
        }
        if (found != 0)
            return found;
    }
    return 0;
}

// Whether the outline p goes once round the mean of its corners, each side turning strictly the
// same way round it (by more than rounding could make up): every ray from there then meets the
// outline once, so that the outline does not cross or touch itself. Most faces that do not turn
// one way (stars, the caps of gears, outlines of letters drawn round their middle) are so, and
// are told in one pass.
bool goesRoundItsMiddleOnce(const std::vector<Point2>& p)
{
    const std::size_t n = p.size();
    Point2 c;
    for (const Point2& q : p)
        c = {c.u + q.u, c.v + q.v};
    c = {c.u / double(n), c.v / double(n)};
    // The sides of the ray from c along u that corners lie on: above it (or on it ahead of c) or not.
    auto above = [](const Point2& a) { return a.v > 0 || (a.v == 0 && a.u > 0); };
    Point2 a = minus(p[n - 1], c);
    const double way = cross(a, minus(p[0], c)) > 0 ? 1.0 : -1.0;
    int rounds = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 b = minus(p[i], c);
        if (!(way * cross(a, b) > 1e-12 * (squaredLength(a) + squaredLength(b))))
            return false;
        // Each side turns less than half a round, so that going round passes the ray once.
        rounds += way > 0 ? !above(a) && above(b) : above(a) && !above(b);
        a = b;
    }
    return rounds == 1;
}

// Outlines of up to this many corners are tested pair by pair among the sides whose boxes meet (as
// swept along u), which costs less than a sweep keeping the sides in order where they are few.
constexpr std::size_t kSweptCorners = 256;

// Whether the outline p (in space at(k)) crosses itself.
template <class At>
bool outlineCrosses(const std::vector<Point2>& p, At&& at)
{
    if (goesRoundItsMiddleOnce(p))
        return false;
    if (p.size() > kSweptCorners) {
        const int swept = sweepFindsCrossing(p, at);
        if (swept >= 0)
            return swept == 1;
    }
    return !forEachCrossing(p, at, [](std::size_t, std::size_t, double, double) { return false; });
}

// How much the crossing cut of an outline `extent` across (in its plane) takes for one. The model's
// normalization takes points closer than a ten-thousandth of the model's size, but at most 0.05
// units, for one, and leaves out faces of less area than that distance squared; the cut takes no
// more: points within `near` of each other each way in the plane (1.42 times that apart at most,
// where a slanted face is seen up to 1.74 times smaller) lie within that distance in space, and
// what it leaves out (`least`, twice an area in the plane) is less than normalization leaves out. Corners read from a file
// of single precision or of few decimals lie off the lines they were on by up to about a
// millionth of the face's size: a hundred-thousandth takes the points that rounding took apart
// for one again (that far, up to a face 2,000 units across).
struct Merging {
    explicit Merging(double extent)
        : near(std::min(1e-5 * extent, 0.02)), least(std::min(2e-8 * extent * extent, 0.0025))
    {
    }
    double near;
    double least;
};

// Cuts the ring of points `ring` (turning counter-clockwise), whose points within rounding of a
// side may lie on it, ear by ear into triangles of its places (1-based, as corners); false where
// they would not cover it once, all turning its way.
bool cutRing(const std::vector<Point2>& ring, double extent, const Merging& merging, Triangles& out)
{
    std::vector<ObjCorner> places(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i)
        places[i] = {static_cast<int>(i) + 1, 0};
    auto attempt = [&](const Slack& slack, bool tree) {
        out.clear();
        CornerRing left(ring.size());
        if (tree)
            cutEarsOfManyCorners<true>(places, ring, 1.0, left, out, slack);
        else
            cutEarsOfFewCorners<true>(places, ring, 1.0, left, out, slack);
        if (left.size > 3 && !restOnOneLine(ring, left))
            return false;
        if (left.size == 3) {
            const Point2 &a = ring[left.head], &b = ring[left.next[left.head]], &c = ring[left.prev[left.head]];
            if ((slack.area > 0 || slack.reach > 0) && turnWithin(minus(c, a), minus(b, a), slack) == 0)
                return false; // the last is no triangle: a corner on a side left alone
            out.push_back({places[left.head], places[left.next[left.head]], places[left.prev[left.head]]});
        }
        double area = 0, covered = 0;
        for (std::size_t i = 0; i < ring.size(); ++i)
            area += cross(ring[i], ring[(i + 1) % ring.size()]);
        for (const auto& t : out) {
            const Point2 &a = ring[static_cast<std::size_t>(t[0].vertex - 1)], &b = ring[static_cast<std::size_t>(t[1].vertex - 1)];
            const double twice = cross(minus(b, a), minus(ring[static_cast<std::size_t>(t[2].vertex - 1)], a));
            if (twice < -1e-9 * extent * extent)
                return false;
            covered += std::fabs(twice);
        }
        return std::fabs(covered - area) <= 1e-9 * extent * extent * static_cast<double>(out.size() + 1);
    };
    // A ring is cut with no ear smaller than the model's normalization leaves and none whose corner
    // lies within the merging distance of the line between its neighbours (points taken for one, or
    // a corner that rounding moved off a side, lie that far off the lines they are on): such a
    // corner is taken as lying on the line, so that it stays a corner of the triangles beside it.
    // Else the ears are cut as small as rounding allows. A large ring is cut with its corners in a
    // tree, and where that leaves it unclean, as a ring of few.
    const Slack slack{merging.least, merging.near};
    if (ring.size() > kFewCorners)
        return attempt(slack, true) || attempt({}, true) || attempt({}, false);
    return attempt(slack, false) || attempt({}, false);
}

// The covers of an outline cut into regions: the regions it goes round (winding not 0, and not
// the region outside), joined where they meet along a piece, with the border of each cover that is
// one ring.
struct CoverBorders {
    std::vector<std::uint32_t> coverOf;    // of each region gone round: its cover (the region first in it)
    std::vector<std::uint32_t> loopOf;     // of each cover: the loop round it, kNone where it is no one ring
    std::vector<std::uint32_t> border;     // the loops' half pieces in turn, each with the cover on its left
    std::vector<std::uint32_t> firstOfLoop; // where each loop starts in `border`, and the end
    std::vector<double> loopArea;           // twice the area each loop goes round
};

// The covers of the regions (with the winding of each, the region left of each half piece,
// after(h) the half piece that follows h round the region on its left, and sideArea(h) twice the
// area half piece h adds to a ring), in steps linear in the half pieces. A loop round a cover runs along the half pieces with the cover on the left and
// another region on the right, turning into the cover as far as can be at every point.
template <class After, class From, class Gone, class SideArea>
CoverBorders coverBorders(std::size_t regions, std::size_t outside, const std::vector<int>& winding,
                          const std::vector<std::uint32_t>& regionOf, std::uint32_t halves, After&& after, From&& fromOf,
                          std::size_t points, std::size_t cornerPoints, Gone&& gone, SideArea&& sideArea)
{
    CoverBorders out;
    std::vector<unsigned char> isGoneRound(regions);
    for (std::size_t r = 0; r < regions; ++r)
        isGoneRound[r] = r != outside && winding[r] != 0;
    auto goneRound = [&](std::uint32_t region) { return isGoneRound[region] != 0; };
    std::vector<std::uint32_t>& coverOf = out.coverOf;
    coverOf.resize(regions);
    for (std::uint32_t r = 0; r < regions; ++r)
        coverOf[r] = r;
    auto find = [&](std::uint32_t r) {
        while (coverOf[r] != r)
            r = coverOf[r] = coverOf[coverOf[r]];
        return r;
    };
    auto inside = [&](std::uint32_t h) { return goneRound(regionOf[h]) && goneRound(regionOf[h ^ 1]); };
    for (std::uint32_t h = 0; h < halves; h += 2)
        if (!gone(h) && inside(h)) {
            const std::uint32_t a = find(regionOf[h]), b = find(regionOf[h ^ 1]);
            if (a != b)
                coverOf[std::max(a, b)] = std::min(a, b);
        }
    for (std::uint32_t r = 0; r < regions; ++r)
        coverOf[r] = find(r);

    // The loops, each marking the points it passes with its number.
    constexpr std::uint32_t kBroken = kNone - 1; // a cover of more than one loop, or a point passed twice
    out.loopOf.assign(regions, kNone);
    std::vector<std::uint32_t> pointLoop(points, kNone);
    std::vector<unsigned char> traced(halves, 0);
    out.border.reserve(halves);
    auto onBorder = [&](std::uint32_t h) { return !gone(h) && goneRound(regionOf[h]) && !goneRound(regionOf[h ^ 1]); };
    for (std::uint32_t h = 0; h < halves; ++h) {
        if (!onBorder(h) || traced[h])
            continue;
        const std::uint32_t loop = static_cast<std::uint32_t>(out.firstOfLoop.size());
        const std::uint32_t cover = coverOf[regionOf[h]];
        out.firstOfLoop.push_back(static_cast<std::uint32_t>(out.border.size()));
        out.loopOf[cover] = out.loopOf[cover] == kNone ? loop : kBroken;
        double twice = 0;
        for (std::uint32_t k = h; !traced[k];) {
            traced[k] = 1;
            out.border.push_back(k);
            const std::uint32_t point = fromOf(k);
            if (pointLoop[point] == loop)
                out.loopOf[cover] = kBroken;
            pointLoop[point] = loop;
            std::uint32_t next = after(k);
            while (!onBorder(next))
                next = after(next ^ 1);
            twice += sideArea(k);
            k = next;
        }
        out.loopArea.push_back(twice);
        if (!(twice > 0))
            out.loopOf[cover] = kBroken; // (no ring round it: cut by regions)
    }
    out.firstOfLoop.push_back(static_cast<std::uint32_t>(out.border.size()));
    // A corner of the outline on a piece inside a cover but on no loop round it lies inside it.
    for (std::uint32_t h = 0; h < halves; ++h) {
        if (gone(h) || !inside(h))
            continue;
        const std::uint32_t point = fromOf(h), cover = coverOf[regionOf[h]];
        if (point < cornerPoints && (pointLoop[point] == kNone || out.loopOf[cover] != pointLoop[point]))
            out.loopOf[cover] = kBroken;
    }
    for (std::uint32_t& loop : out.loopOf)
        if (loop == kBroken)
            loop = kNone;
    return out;
}

// Cuts the outline p (turning s), which crosses or touches itself, into triangles that cover what
// it goes round (the points it goes round any number of times but none) once, all turning s. The
// outline is split at every point where it crosses itself and at every corner that lies on one of
// its sides, into pieces between those points; where pieces run along each other they are one,
// counted each way. The pieces cut the plane into regions, found by going round each one turning
// into it as far as can be at every point; the times the outline goes round a region follow from
// the region outside (none) across the pieces. What it goes round is cut ear by ear along the
// border of each cover (regions gone round that meet along pieces: see coverBorders), or region by
// region, with all points on the border, so that a corner of the outline or a point where it
// crosses itself is a corner of every triangle it touches. The points where it crosses itself are added to
// `added` (a triangle's corner k of added[k] has the vertex number -1 - k). An outline that goes
// round nothing gives no triangle. Gives false (nothing added) where the regions cannot be told.
bool cutCrossingOutline(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                        const std::vector<Point2>& p, double s, std::vector<AddedCorner>& added, Triangles& triangles)
{
    const std::size_t n = p.size();
    double extent = 0;
    for (const Point2& q : p) {
        if (!finite(q))
            return false;
        extent = std::max({extent, std::fabs(q.u - p[0].u), std::fabs(q.v - p[0].v)});
    }
    if (!(extent > 0) || !std::isfinite(extent) || n >= kNone / 4)
        return false;
    // Points within `near` of each other (in each direction) are one, found in a grid of cells of
    // that size (or of a million-millionth of the extent, for an outline so large that the grid
    // would have more cells across than its numbers count): the points of the outline, its corners
    // first; the points of a crossing or of a corner on a side that rounding took apart are one
    // again (see Merging).
    const Merging merging(extent);
    const double near = merging.near;
    const double cell = std::max(near, 1e-12 * extent);
    if (!(near > 0))
        return false; // (an outline of a few smallest numbers: no grid to find its points in)
    std::vector<Point2> at;
    std::vector<ObjPosition> place;
    std::vector<AddedCorner> crossings; // of the points after the corners
    std::vector<std::uint32_t> cornerPoint(n);
    at.reserve(2 * n);
    auto cellKey = [&](std::int64_t cu, std::int64_t cv) { return static_cast<std::uint64_t>(cu) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cv); };
    auto cellOf = [&](double x, double o) { return static_cast<std::int64_t>(std::floor((x - o) / cell)); };
    std::unordered_multimap<std::uint64_t, std::uint32_t> grid;
    grid.reserve(2 * n);
    auto pointAt = [&](const Point2& q, const ObjPosition& position, const AddedCorner* crossing) {
        const std::int64_t cu = cellOf(q.u, p[0].u), cv = cellOf(q.v, p[0].v);
        for (std::int64_t du = -1; du <= 1; ++du)
            for (std::int64_t dv = -1; dv <= 1; ++dv) {
                const auto [first, last] = grid.equal_range(cellKey(cu + du, cv + dv));
                for (auto it = first; it != last; ++it) {
                    const Point2& o = at[it->second];
                    if (std::fabs(o.u - q.u) <= near && std::fabs(o.v - q.v) <= near)
                        return it->second;
                }
            }
        const std::uint32_t k = static_cast<std::uint32_t>(at.size());
        at.push_back(q);
        place.push_back(position);
        if (crossing)
            crossings.push_back(*crossing);
        grid.emplace(cellKey(cu, cv), k);
        return k;
    };
    for (std::size_t i = 0; i < n; ++i)
        cornerPoint[i] = pointAt(p[i], positions[static_cast<std::size_t>(corners[i].vertex - 1)], nullptr);
    const std::size_t cornerPoints = at.size();
    std::vector<std::uint32_t> cornerAt(cornerPoints, kNone); // the first corner at each
    for (std::size_t i = n; i-- > 0;)
        cornerAt[cornerPoint[i]] = static_cast<std::uint32_t>(i);

    // The points on each side, with the way along it.
    std::vector<std::vector<std::pair<double, std::uint32_t>>> onSide(n);
    for (std::size_t i = 0; i < n; ++i) {
        onSide[i].emplace_back(0.0, cornerPoint[i]);
        onSide[i].emplace_back(1.0, cornerPoint[(i + 1) % n]);
    }
    // Where a corner lies on side i between its ends (the outline touches itself, or runs along
    // itself), it splits the side.
    auto splitAtCorner = [&](std::uint32_t i, std::uint32_t k) {
        const std::uint32_t point = cornerPoint[k], from = cornerPoint[i], to = cornerPoint[(i + 1) % n];
        if (point == from || point == to)
            return;
        const Point2 &a = p[i], &b = p[(i + 1) % n];
        const Point2 way = minus(b, a), off = minus(p[k], a);
        const double length = squaredLength(way);
        const double along = (off.u * way.u + off.v * way.v) / length;
        if (along > 0 && along < 1 && std::fabs(cross(way, off)) <= near * std::sqrt(length))
            onSide[i].emplace_back(along, point);
    };
    // Whether both ends of side j lie within `near` of the line of side i: the two run along each
    // other, where rounding may have them cross anywhere; the ends split the sides instead.
    auto onLineOf = [&](std::uint32_t i, std::uint32_t j) {
        const Point2 &a = p[i], &b = p[(i + 1) % n];
        const Point2 way = minus(b, a);
        const double reach = near * std::sqrt(squaredLength(way));
        return std::fabs(cross(way, minus(p[j], a))) <= reach && std::fabs(cross(way, minus(p[(j + 1) % n], a))) <= reach;
    };
    // A tangle whose sides cross each other far more often than it has corners (points thrown
    // at random) would be cut into as many more triangles, in as many more steps: it is left to
    // the rough cut, told by counting first.
    const std::size_t mostCrossings = 16 * n + 4096;
    std::size_t crossingCount = 0;
    const bool tangle = !forEachSidesNear(p, 0.0, [&](std::uint32_t i, std::uint32_t j) {
        double alongI = 0, alongJ = 0;
        return j - i == 1 || j - i == n - 1 || !sidesCross(p, i, j, alongI, alongJ) || ++crossingCount <= mostCrossings;
    });
    if (tangle)
        return false;
    const bool allCrossingsFound = forEachSidesNear(p, near, [&](std::uint32_t i, std::uint32_t j) {
        for (std::uint32_t k : {j, static_cast<std::uint32_t>((j + 1) % n)})
            splitAtCorner(i, k);
        for (std::uint32_t k : {i, static_cast<std::uint32_t>((i + 1) % n)})
            splitAtCorner(j, k);
        double alongI = 0, alongJ = 0;
        if (j - i == 1 || j - i == n - 1 || !sidesCross(p, i, j, alongI, alongJ) || onLineOf(i, j) || onLineOf(j, i))
            return true;
        // Halfway between the two sides where the face does not lie quite flat.
        const ObjPosition onI = along(place[cornerPoint[i]], place[cornerPoint[(i + 1) % n]], alongI);
        const ObjPosition onJ = along(place[cornerPoint[j]], place[cornerPoint[(j + 1) % n]], alongJ);
        const AddedCorner crossing{i, alongI, {(onI.x + onJ.x) / 2, (onI.y + onJ.y) / 2, (onI.z + onJ.z) / 2}};
        const Point2 here{p[i].u + (p[(i + 1) % n].u - p[i].u) * alongI, p[i].v + (p[(i + 1) % n].v - p[i].v) * alongI};
        // (Corners so far apart that the products overflow give no point to place.)
        if (!finite(here) || !std::isfinite(crossing.position.x) || !std::isfinite(crossing.position.y) ||
            !std::isfinite(crossing.position.z))
            return false;
        const std::uint32_t point = pointAt(here, crossing.position, &crossing);
        onSide[i].emplace_back(alongI, point);
        onSide[j].emplace_back(alongJ, point);
        return true;
    });
    if (!allCrossingsFound)
        return false;

    // The pieces between the points, each way counted: `ways` the times the outline runs along
    // the piece from its lower point to its higher, less the times it runs back.
    struct Piece {
        std::uint32_t low, high;
        int ways;
    };
    std::vector<Piece> pieces;
    std::unordered_map<std::uint64_t, std::uint32_t> pieceOf;
    pieceOf.reserve(2 * at.size());
    for (auto& points : onSide) {
        std::sort(points.begin(), points.end());
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const std::uint32_t a = points[k].second, b = points[k + 1].second;
            if (a == b)
                continue;
            const std::uint32_t low = std::min(a, b), high = std::max(a, b);
            const auto [it, isNew] = pieceOf.try_emplace(std::uint64_t{low} << 32 | high, static_cast<std::uint32_t>(pieces.size()));
            if (isNew)
                pieces.push_back({low, high, 0});
            pieces[it->second].ways += a < b ? 1 : -1;
        }
    }
    // A piece that ends at a point no other piece reaches (the tip of a spike) bounds nothing.
    const std::size_t points = at.size();
    std::vector<std::uint32_t> degree(points, 0);
    for (const Piece& piece : pieces) {
        ++degree[piece.low];
        ++degree[piece.high];
    }
    // The pieces at each point (from firstAt[k] on), in the order of their numbers.
    std::vector<std::uint32_t> firstAt(points + 1, 0), piecesAt(2 * pieces.size());
    for (std::size_t k = 0; k < points; ++k)
        firstAt[k + 1] = firstAt[k] + degree[k];
    {
        std::vector<std::uint32_t> fill(firstAt.begin(), firstAt.end() - 1);
        for (std::uint32_t e = 0; e < pieces.size(); ++e)
            for (std::uint32_t end : {pieces[e].low, pieces[e].high})
                piecesAt[fill[end]++] = e;
    }
    std::vector<bool> gone(pieces.size(), false);
    std::vector<std::uint32_t> tips;
    for (std::uint32_t k = 0; k < points; ++k)
        if (degree[k] == 1)
            tips.push_back(k);
    while (!tips.empty()) {
        const std::uint32_t k = tips.back();
        tips.pop_back();
        for (std::uint32_t m = firstAt[k]; m < firstAt[k + 1]; ++m) {
            const std::uint32_t e = piecesAt[m];
            if (gone[e])
                continue;
            gone[e] = true;
            for (std::uint32_t end : {pieces[e].low, pieces[e].high})
                if (--degree[end] == 1)
                    tips.push_back(end);
        }
    }

    // Each piece as two half pieces (2e from low to high, 2e + 1 back), those leaving each point
    // in order of their angle.
    auto fromOf = [&](std::uint32_t h) { return (h & 1) ? pieces[h >> 1].high : pieces[h >> 1].low; };
    auto toOf = [&](std::uint32_t h) { return (h & 1) ? pieces[h >> 1].low : pieces[h >> 1].high; };
    std::vector<std::uint32_t> firstOut(points + 1, 0);
    for (std::uint32_t e = 0; e < pieces.size(); ++e)
        if (!gone[e]) {
            ++firstOut[pieces[e].low + 1];
            ++firstOut[pieces[e].high + 1];
        }
    for (std::size_t k = 0; k < points; ++k)
        firstOut[k + 1] += firstOut[k];
    std::vector<std::uint32_t> out(firstOut[points]), fill(firstOut.begin(), firstOut.end() - 1);
    const std::uint32_t halves = static_cast<std::uint32_t>(2 * pieces.size());
    for (std::uint32_t h = 0; h < halves; ++h)
        if (!gone[h >> 1])
            out[fill[fromOf(h)]++] = h;
    std::vector<double> angle(halves, 0);
    for (std::uint32_t h = 0; h < halves; ++h) {
        const Point2 way = minus(at[toOf(h)], at[fromOf(h)]);
        angle[h] = std::atan2(way.v, way.u);
    }
    std::vector<std::uint32_t> slot(halves, 0);
    for (std::size_t k = 0; k < points; ++k) {
        std::sort(out.begin() + firstOut[k], out.begin() + firstOut[k + 1],
                  [&](std::uint32_t x, std::uint32_t y) { return angle[x] != angle[y] ? angle[x] < angle[y] : x < y; });
        for (std::uint32_t m = firstOut[k]; m < firstOut[k + 1]; ++m)
            slot[out[m]] = m - firstOut[k];
    }
    // Going round a region with it on the left: at the end of a half piece, the next one leaving
    // there clockwise from the way back.
    auto after = [&](std::uint32_t h) {
        const std::uint32_t b = toOf(h), count = firstOut[b + 1] - firstOut[b];
        return out[firstOut[b] + (slot[h ^ 1] + count - 1) % count];
    };
    std::vector<std::uint32_t> regionOf(halves, kNone), border; // border: each region's half pieces in turn
    border.reserve(halves);
    std::vector<std::uint32_t> firstOfRegion;
    std::vector<double> area;
    for (std::uint32_t h = 0; h < halves; ++h) {
        if (gone[h >> 1] || regionOf[h] != kNone)
            continue;
        const std::uint32_t region = static_cast<std::uint32_t>(area.size());
        firstOfRegion.push_back(static_cast<std::uint32_t>(border.size()));
        double twice = 0;
        for (std::uint32_t k = h; regionOf[k] == kNone; k = after(k)) {
            regionOf[k] = region;
            border.push_back(k);
            twice += cross(at[fromOf(k)], at[toOf(k)]);
        }
        area.push_back(twice);
    }
    firstOfRegion.push_back(static_cast<std::uint32_t>(border.size()));
    const std::size_t regions = area.size();
    if (regions == 0) {
        triangles.clear(); // runs along itself only: goes round nothing
        return true;
    }
    // The region outside is the one gone round the other way, the largest; the others follow from
    // it: the times the outline goes round the region left of a half piece are those of the region
    // right of it and the times the outline runs along it.
    const std::size_t outside = static_cast<std::size_t>(std::min_element(area.begin(), area.end()) - area.begin());
    constexpr int kUnknown = std::numeric_limits<int>::min();
    std::vector<int> winding(regions, kUnknown);
    winding[outside] = 0;
    std::vector<std::uint32_t> queue{static_cast<std::uint32_t>(outside)};
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::uint32_t region = queue[q];
        for (std::uint32_t m = firstOfRegion[region]; m < firstOfRegion[region + 1]; ++m) {
            const std::uint32_t h = border[m], other = regionOf[h ^ 1];
            const int ways = (h & 1) ? -pieces[h >> 1].ways : pieces[h >> 1].ways;
            const int expected = winding[region] - ways;
            if (winding[other] == kUnknown) {
                winding[other] = expected;
                queue.push_back(other);
            } else if (winding[other] != expected) {
                return false;
            }
        }
    }

    for (std::size_t region = 0; region < regions; ++region)
        if (winding[region] == kUnknown)
            return false; // apart from the rest: not as thought

    // What the outline goes round is one area where its regions meet along pieces: each such
    // cover is cut once along its border, into as few triangles as a simple outline of that border
    // takes (a star crossing itself as the outline of its points). A cover whose border is not one
    // ring (a hole in it, or a point it touches twice), or that holds a corner of the outline
    // inside (which its triangles would leave out), is cut region by region.
    const CoverBorders covers = coverBorders(regions, outside, winding, regionOf, halves, after, fromOf, points, cornerPoints,
                                             [&](std::uint32_t h) { return gone[h >> 1]; },
                                             [&](std::uint32_t h) { return cross(at[fromOf(h)], at[toOf(h)]); });
    Triangles cut;
    std::vector<AddedCorner> used;
    std::vector<std::size_t> addedAs(points, SIZE_MAX);
    std::vector<Point2> ring;
    auto pointsAt = [&](const std::vector<std::uint32_t>& of) -> const std::vector<Point2>& {
        ring.clear();
        for (std::uint32_t point : of)
            ring.push_back(at[point]);
        return ring;
    };
    std::vector<std::uint32_t> ringPoints;
    Triangles ringTriangles;
    // Of each cover: 0 not met yet, 1 cut whole (or left out), 2 cut region by region.
    std::vector<unsigned char> coverState(regions, 0);
    for (std::size_t region = 0; region < regions; ++region) {
        if (winding[region] == 0 || region == outside)
            continue;
        const std::uint32_t cover = covers.coverOf[region];
        const std::uint32_t loop = covers.loopOf[cover];
        if (coverState[cover] == 1)
            continue;
        ringPoints.clear();
        if (coverState[cover] == 0 && loop != kNone) {
            coverState[cover] = 1;
            // (A cover no larger than normalization keeps is left out, as a region below.)
            if (!(covers.loopArea[loop] > merging.least))
                continue;
            for (std::uint32_t m = covers.firstOfLoop[loop]; m < covers.firstOfLoop[loop + 1]; ++m)
                ringPoints.push_back(fromOf(covers.border[m]));
            if (!cutRing(pointsAt(ringPoints), extent, merging, ringTriangles)) {
                coverState[cover] = 2; // (what rounding makes of its border: the regions are cut)
                ringPoints.clear();
            }
        }
        if (ringPoints.empty()) {
            coverState[cover] = 2;
            // (A region no larger than normalization keeps, made where rounding moved a corner off a
            // side, is left out as normalization would leave out its triangles.)
            if (!(area[region] > merging.least))
                continue;
            for (std::uint32_t m = firstOfRegion[region]; m < firstOfRegion[region + 1]; ++m)
                ringPoints.push_back(fromOf(border[m]));
            if (!cutRing(pointsAt(ringPoints), extent, merging, ringTriangles))
                return false;
        }
        for (const auto& triangle : ringTriangles) {
            std::array<ObjCorner, 3> made;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint32_t point = ringPoints[static_cast<std::size_t>(triangle[c].vertex - 1)];
                // Each way round as the outline turns.
                const std::size_t slotOf = s > 0 ? c : (3 - c) % 3;
                if (point < cornerPoints) {
                    made[slotOf] = corners[cornerAt[point]];
                    continue;
                }
                if (addedAs[point] == SIZE_MAX) {
                    addedAs[point] = added.size() + used.size();
                    used.push_back(crossings[point - cornerPoints]);
                }
                made[slotOf] = {-1 - static_cast<int>(addedAs[point]), 0};
            }
            cut.push_back(made);
        }
    }
    added.insert(added.end(), used.begin(), used.end());
    triangles = std::move(cut);
    return true;
}

} // namespace

namespace {

// turningOf in the plane that drops `axis` (apart from the convexity test's common path).
[[gnu::noinline]] Turning turningSeenAlong(int axis, const std::vector<ObjCorner>& corners,
                                           const std::vector<ObjPosition>& positions, const ObjPosition& normal)
{
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex) - 1]; };
    const std::size_t n = corners.size();
    return axis == 0 ? turningOf<0>(n, at, normal) : axis == 1 ? turningOf<1>(n, at, normal) : turningOf<2>(n, at, normal);
}

// Whether the outline crosses itself where its sides meet in space (apart from the convexity
// test's common path).
[[gnu::noinline]] bool outlineCrossesItself(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex) - 1]; };
    return outlineCrosses(projectPolygon(corners, positions), at);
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
    return turning.changes <= 2 || !outlineCrossesItself(corners, positions);
}

namespace {

// The polygon's corners in the plane across its Newell normal (seen along the normal, turning
// counter-clockwise where the normal points at the eye); empty where that normal is next to nothing.
// A polygon bent over an edge lies partly edge on in the plane of an axis, but seen this way each
// part keeps its area.
std::vector<Point2> projectAcrossNormal(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    const ObjPosition normal = newellNormal(corners.size(), at);
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (!(length > 0) || !std::isfinite(length))
        return {};
    const ObjPosition w{normal.x / length, normal.y / length, normal.z / length};
    // u across w from the axis w points least along; v = w x u.
    const double ax = std::fabs(w.x), ay = std::fabs(w.y), az = std::fabs(w.z);
    const ObjPosition e = ax <= ay && ax <= az ? ObjPosition{1, 0, 0} : ay <= az ? ObjPosition{0, 1, 0} : ObjPosition{0, 0, 1};
    ObjPosition u{w.y * e.z - w.z * e.y, w.z * e.x - w.x * e.z, w.x * e.y - w.y * e.x};
    const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / ul, u.y / ul, u.z / ul};
    const ObjPosition v{w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, w.x * u.y - w.y * u.x};
    std::vector<Point2> out(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const ObjPosition& q = at(i);
        out[i] = {q.x * u.x + q.y * u.y + q.z * u.z, q.x * v.x + q.y * v.y + q.z * v.z};
    }
    return out;
}

Triangles triangulateSeen(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                          const std::vector<Point2>& p, bool* crossed, std::vector<AddedCorner>* added, bool* rough,
                          bool seenAlongAxis);

// A polygon bent over an edge is cut in two along the line between two of its corners where both
// parts lie flat (each corner of a part within a thousandth of the polygon's size of the part's
// plane, the flattest such pair taken). Each part is then cut as seen in its own plane, into `out`.
// False where no such line is found (the polygon is not bent so, or has too many corners to look
// for it).
bool cutAlongBend(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, bool* crossed,
                  std::vector<AddedCorner>* added, bool* rough, Triangles& out)
{
    const std::size_t n = corners.size();
    constexpr std::size_t kMostCorners = 64; // each pair of corners is weighed against every corner
    if (n < 4 || n > kMostCorners)
        return false;
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    // The Newell normal of the outline from corner i round to corner j and straight back, from the
    // sums of the sides' parts before each corner.
    auto side = [&](std::size_t i, std::size_t j) {
        const ObjPosition &a = at(i), &b = at(j);
        return ObjPosition{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    };
    std::vector<ObjPosition> before(n + 1);
    ObjPosition low = at(0), high = at(0);
    for (std::size_t i = 0; i < n; ++i) {
        const ObjPosition t = side(i, i + 1 < n ? i + 1 : 0);
        before[i + 1] = {before[i].x + t.x, before[i].y + t.y, before[i].z + t.z};
        const ObjPosition& q = at(i);
        low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
    }
    const double size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    if (!(size > 0) || !std::isfinite(size))
        return false;
    // How far the corners from `from` round to `to` lie off the plane through corner `from` across
    // `normal`, at most, giving up beyond `enough`.
    auto offPlane = [&](std::size_t from, std::size_t to, ObjPosition normal, double enough) {
        const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        if (!(length > 0))
            return std::numeric_limits<double>::infinity();
        normal = {normal.x / length, normal.y / length, normal.z / length};
        const ObjPosition& o = at(from);
        double most = 0;
        for (std::size_t k = from;; k = k + 1 < n ? k + 1 : 0) {
            const ObjPosition& q = at(k);
            most = std::max(most, std::fabs((q.x - o.x) * normal.x + (q.y - o.y) * normal.y + (q.z - o.z) * normal.z));
            if (k == to || most > enough)
                break;
        }
        return most;
    };
    double best = 1e-3 * size;
    std::size_t bestI = 0, bestJ = 0;
    for (std::size_t i = 0; i + 2 < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const ObjPosition back = side(j, i);
            const ObjPosition first{before[j].x - before[i].x + back.x, before[j].y - before[i].y + back.y,
                                    before[j].z - before[i].z + back.z};
            const ObjPosition second{before[n].x - first.x, before[n].y - first.y, before[n].z - first.z};
            const double off = offPlane(i, j, first, best);
            if (!(off < best))
                continue;
            const double most = std::max(off, offPlane(j, i, second, best));
            if (most < best) {
                best = most;
                bestI = i;
                bestJ = j;
            }
        }
    if (bestJ == 0)
        return false;
    std::vector<ObjCorner> first(corners.begin() + static_cast<std::ptrdiff_t>(bestI),
                                 corners.begin() + static_cast<std::ptrdiff_t>(bestJ) + 1);
    std::vector<ObjCorner> second(corners.begin() + static_cast<std::ptrdiff_t>(bestJ), corners.end());
    second.insert(second.end(), corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(bestI) + 1);
    out.clear();
    bool anyCrossed = false, anyRough = false;
    for (const std::vector<ObjCorner>* part : {&first, &second}) {
        bool partCrossed = false, partRough = false;
        const Triangles cut = part->size() == 3 ? Triangles{{(*part)[0], (*part)[1], (*part)[2]}}
                                                : triangulateSeen(*part, positions, projectPolygon(*part, positions), &partCrossed,
                                                                  added, &partRough, false);
        out.insert(out.end(), cut.begin(), cut.end());
        anyCrossed = anyCrossed || partCrossed;
        anyRough = anyRough || partRough;
    }
    if (crossed)
        *crossed = anyCrossed;
    if (rough)
        *rough = anyRough;
    return true;
}


// Faces not flat of up to this many corners are cut to follow their surface (the cut weighs every
// triangle of three corners: about n^3 / 6 steps); larger ones as seen across their plane.
constexpr std::size_t kMostBentCorners = 160;

// Cuts a polygon that does not lie flat into triangles that follow its surface: of its
// triangulations, the one with the fewest folds between triangles (two triangles sharing a side
// fold unless the far corner of each lies within a thousandth of the polygon's size of the other's
// plane and they face the same way), and of those the one of least area. A face bent over edges,
// as a modeller leaves one, is so cut along its bends, each flat piece as its own outline: cutting
// across a piece would add folds, and within it the least area has no triangle outside it. A
// curved face, folded at every side, takes the triangles of least area. A triangle of no area (its
// corners on a line) counts as two folds, so that a corner on a side is a corner of the triangles
// beside it. Each table entry keeps the triangle on its side, against which the next triangle's
// fold is judged (as hole filling in mesh libraries does).
Triangles cutFollowingSurface(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    const std::size_t n = corners.size();
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    auto from = [](const ObjPosition& a, const ObjPosition& b) { return ObjPosition{b.x - a.x, b.y - a.y, b.z - a.z}; };
    auto crossOf = [](const ObjPosition& a, const ObjPosition& b) {
        return ObjPosition{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const ObjPosition& a, const ObjPosition& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    ObjPosition low = at(0), high = at(0);
    for (std::size_t i = 1; i < n; ++i) {
        const ObjPosition& q = at(i);
        low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
    }
    const double near = 1e-3 * std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    // The best cut of the outline from corner i round to corner j and straight back.
    struct Cut {
        int folds = 0;
        double area = 0;
        std::uint32_t apex = kNone; // the corner of the triangle on the side i j (kNone: a side of the outline)
        ObjPosition normal;         // that triangle's (twice its area long)
    };
    std::vector<Cut> best(n * n);
    auto cut = [&](std::size_t i, std::size_t j) -> Cut& { return best[i * n + j]; };
    for (std::size_t gap = 2; gap < n; ++gap)
        for (std::size_t i = 0; i + gap < n; ++i) {
            const std::size_t j = i + gap;
            Cut& out = cut(i, j);
            out.folds = std::numeric_limits<int>::max();
            for (std::size_t k = i + 1; k < j; ++k) {
                const ObjPosition ik = from(at(i), at(k)), ij = from(at(i), at(j)), kj = from(at(k), at(j));
                const ObjPosition normal = crossOf(ik, ij);
                const double twice = std::sqrt(dot(normal, normal));
                const double longest = std::max({dot(ik, ik), dot(ij, ij), dot(kj, kj)});
                const Cut &left = cut(i, k), &right = cut(k, j);
                int folds = left.folds + right.folds;
                if (!(twice > kStraightCorner * longest)) // no area: its middle corner lies on the line
                    folds += 2;
                // Whether the triangle beside the side a b (its far corner `apex`) folds against this one.
                auto folded = [&](const Cut& beside, std::size_t a) {
                    if (beside.apex == kNone)
                        return false;
                    return !(std::fabs(dot(from(at(a), at(beside.apex)), normal)) <= near * twice &&
                             dot(beside.normal, normal) > 0);
                };
                folds += folded(left, i) + folded(right, k);
                const double area = left.area + right.area + twice / 2;
                if (folds < out.folds || (folds == out.folds && area < out.area)) {
                    out.folds = folds;
                    out.area = area;
                    out.apex = static_cast<std::uint32_t>(k);
                    out.normal = normal;
                }
            }
        }
    Triangles triangles;
    triangles.reserve(n - 2);
    std::vector<std::pair<std::size_t, std::size_t>> open{{0, n - 1}};
    while (!open.empty()) {
        const auto [i, j] = open.back();
        open.pop_back();
        const std::uint32_t k = cut(i, j).apex;
        if (j - i < 2 || k == kNone)
            continue;
        triangles.push_back({corners[i], corners[k], corners[j]});
        open.push_back({k, j});
        open.push_back({i, k});
    }
    return triangles;
}

} // namespace

std::vector<std::array<ObjCorner, 3>> triangulatePolygon(const std::vector<ObjCorner>& corners,
                                                         const std::vector<ObjPosition>& positions, bool* crossed,
                                                         std::vector<AddedCorner>* added, bool* rough)
{
    if (crossed)
        *crossed = false;
    if (rough)
        *rough = false;
    Triangles triangles;
    const std::size_t n = corners.size();
    if (n < 3 || n >= kNone)
        return triangles;
    if (n == 3) {
        triangles.push_back({corners[0], corners[1], corners[2]});
        return triangles;
    }
    // A face that is not flat is cut to follow its surface, unless its sides cross where they meet
    // in space (that is left to the cut of outlines that cross themselves).
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    const ObjPosition normal = newellNormal(n, at);
    double spread = 0;
    std::vector<Point2> p = projectPolygon(corners, positions, &normal, &spread);
    if (n <= kMostBentCorners && spreadOffPlane(spread, normal) && !outlineCrosses(p, at))
        return cutFollowingSurface(corners, positions);
    return triangulateSeen(corners, positions, p, crossed, added, rough, true);
}

namespace {

// Gives way to the triangles of `triangles` whose corner lies on their longest side (within
// kStraightCorner), so that the corner is one of the triangles on both sides of that side: the
// triangle and the one across its longest side become the two that meet at the corner, where both
// face the way that one did; one of no area beyond rounding whose longest side is a side of the
// outline, while triangles lie across its other two, goes (the outline touches itself there, and
// those triangles meet at the corner). Costs a look at each triangle where none is found.
void keepCornersOnSides(Triangles& triangles, const std::vector<ObjPosition>& positions)
{
    auto at = [&](const ObjCorner& c) -> const ObjPosition& { return positions[static_cast<std::size_t>(c.vertex - 1)]; };
    auto from = [](const ObjPosition& a, const ObjPosition& b) { return ObjPosition{b.x - a.x, b.y - a.y, b.z - a.z}; };
    auto crossOf = [](const ObjPosition& a, const ObjPosition& b) {
        return ObjPosition{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const ObjPosition& a, const ObjPosition& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The corner (0, 1 or 2) of the triangle that lies on its longest side, apart from its ends, or -1.
    auto straightCorner = [&](const std::array<ObjCorner, 3>& t) {
        const ObjPosition &a = at(t[0]), &b = at(t[1]), &c = at(t[2]);
        const ObjPosition ab = from(a, b), bc = from(b, c), ca = from(c, a);
        const double sides[3] = {dot(bc, bc), dot(ca, ca), dot(ab, ab)}; // across corners 0, 1, 2
        const int k = sides[0] >= sides[1] ? (sides[0] >= sides[2] ? 0 : 2) : (sides[1] >= sides[2] ? 1 : 2);
        const ObjPosition normal = crossOf(ab, bc);
        const double limit = kStraightCorner * sides[k];
        // (A corner at the place of another, as where an outline repeats one, is left as it is.)
        return dot(normal, normal) <= limit * limit && sides[(k + 1) % 3] > 0 && sides[(k + 2) % 3] > 0 ? k : -1;
    };
    // Whether the triangle has no area beyond rounding (as where a corner touches a side exactly).
    auto noArea = [&](const std::array<ObjCorner, 3>& t) {
        const ObjPosition &a = at(t[0]), &b = at(t[1]), &c = at(t[2]);
        const ObjPosition ab = from(a, b), ac = from(a, c), normal = crossOf(ab, ac);
        return dot(normal, normal) <= 1e-20 * dot(ab, ab) * dot(ac, ac);
    };
    std::vector<std::size_t> straight;
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (straightCorner(triangles[i]) >= 0)
            straight.push_back(i);
    if (straight.empty())
        return;
    // The triangles by their sides, each from a corner to the next.
    using Side = std::array<int, 4>; // vertex and texture numbers of its two ends
    auto side = [](const ObjCorner& a, const ObjCorner& b) { return Side{a.vertex, a.texture, b.vertex, b.texture}; };
    std::map<Side, std::size_t> bySide;
    auto enter = [&](std::size_t i, bool add) {
        for (int e = 0; e < 3; ++e) {
            const Side key = side(triangles[i][e], triangles[i][(e + 1) % 3]);
            if (add)
                bySide[key] = i;
            else
                bySide.erase(key);
        }
    };
    for (std::size_t i = 0; i < triangles.size(); ++i)
        enter(i, true);
    std::vector<bool> gone(triangles.size(), false);
    // Gives whether triangle i was changed (or has area after all).
    auto change = [&](std::size_t i) {
        const int k = straightCorner(triangles[i]);
        if (k < 0)
            return true;
        const ObjCorner b = triangles[i][k], a = triangles[i][(k + 1) % 3], c = triangles[i][(k + 2) % 3];
        const auto across = bySide.find(side(c, a));
        if (across == bySide.end()) {
            if (!bySide.count(side(a, b)) || !bySide.count(side(b, c)) || !noArea(triangles[i]))
                return false;
            enter(i, false);
            gone[i] = true;
            return true;
        }
        const std::size_t j = across->second;
        int e = 0;
        while (e < 2 && !(triangles[j][e].vertex == c.vertex && triangles[j][e].texture == c.texture))
            ++e;
        const ObjCorner d = triangles[j][(e + 2) % 3];
        const ObjPosition facing = crossOf(from(at(c), at(a)), from(at(c), at(d)));
        const std::array<ObjCorner, 3> first{b, a, d}, second{b, d, c};
        auto faces = [&](const std::array<ObjCorner, 3>& t) {
            return dot(crossOf(from(at(t[0]), at(t[1])), from(at(t[0]), at(t[2]))), facing) > 0 && straightCorner(t) < 0;
        };
        if (!faces(first) || !faces(second))
            return false;
        enter(i, false);
        enter(j, false);
        triangles[i] = first;
        triangles[j] = second;
        enter(i, true);
        enter(j, true);
        return true;
    };
    // A triangle across from one of no area may itself have none until its own turn: the rest are
    // tried again while any changes (corners along one side are few).
    for (std::size_t left = straight.size() + 1; !straight.empty() && straight.size() < left;) {
        left = straight.size();
        std::size_t kept = 0;
        for (const std::size_t i : straight)
            if (!change(i))
                straight[kept++] = i;
        straight.resize(kept);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (!gone[i])
            triangles[kept++] = triangles[i];
    triangles.resize(kept);
}

// Cuts the polygon as seen in the plane where its corners lie at p: in the plane of an axis first
// (seenAlongAxis), and again across its normal where that shows a part of it edge on.
Triangles triangulateSeen(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                          const std::vector<Point2>& p, bool* crossed, std::vector<AddedCorner>* added, bool* rough,
                          bool seenAlongAxis)
{
    Triangles triangles;
    const std::size_t n = corners.size();
    // Its area, and the times its sides change from going right (u growing, or v where u stays:
    // a side straight up or down goes one way too, so that a spike along v counts) to not or back.
    // And the least and most it turns at a corner.
    double area = 0;
    int changes = 0;
    auto goesRight = [](const Point2& a, const Point2& b) { return b.u > a.u || (b.u == a.u && b.v > a.v); };
    bool right = goesRight(p[n - 1], p[0]);
    Point2 in = minus(p[0], p[n - 1]);
    double leastTurn = std::numeric_limits<double>::infinity(), mostTurn = -leastTurn;
    double turnAt[3] = {0, 0, 0}; // at the first three corners
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &a = p[i], &b = p[i + 1 < n ? i + 1 : 0];
        area += a.u * b.v - a.v * b.u;
        const bool r = goesRight(a, b);
        changes += r != right;
        right = r;
        const Point2 out = minus(b, a);
        const double turn = cross(in, out);
        if (i < 3)
            turnAt[i] = turn;
        leastTurn = std::min(leastTurn, turn);
        mostTurn = std::max(mostTurn, turn);
        in = out;
    }
    auto straight = [&](const Point2& a, const Point2& b, const Point2& c) {
        return straightTurn(cross(minus(b, a), minus(c, b)), a, b, c);
    };
    const double s = area >= 0 ? 1.0 : -1.0;
    // An outline that turns the same way at every corner, none straight, and goes round once is
    // convex: every corner is an ear, and the ears are cut as the ear cutter cuts them (from the
    // first corner back round, each triangle ending at the second corner), without testing them.
    if (changes <= 2 && (leastTurn > 0 || mostTurn < 0)) {
        triangles.reserve(n - 2);
        triangles.push_back({corners[n - 1], corners[0], corners[1]});
        for (std::size_t j = n - 1; j >= 4; --j)
            triangles.push_back({corners[j - 1], corners[j], corners[1]});
        triangles.push_back({corners[1], corners[2], corners[3]});
        // Only the tips of the first and last ear can lie on the line between their neighbours:
        // a later ear whose corners lie on one line has the first's tip on it too, the outline
        // turning one way.
        if (straightTurn(turnAt[0], p[n - 1], p[0], p[1]) || straightTurn(turnAt[2], p[1], p[2], p[3]))
            keepCornersOnSides(triangles, positions);
        return triangles;
    }
    auto at = [&](std::size_t k) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[k].vertex - 1)]; };
    // Where the outline crosses itself, it is named.
    bool crosses = false, tested = false;
    auto testCrossing = [&] {
        if (!tested) {
            tested = true;
            crosses = outlineCrosses(p, at);
            if (crosses && crossed)
                *crossed = true;
        }
        return crosses;
    };
    // An outline that crosses itself (where `added` is given) or touches itself is cut into the
    // regions it goes round. One that goes round nothing (it runs back along itself only) gives
    // one triangle of no area, which the model's normalization leaves out and counts.
    bool uncut = false; // the regions could not be cut: not tried again
    auto cutIntoRings = [&](Triangles& cut) {
        auto cutOnce = [&](std::vector<AddedCorner>& into) {
            if (uncut || !cutCrossingOutline(corners, positions, p, s, into, cut)) {
                uncut = true;
                return false;
            }
            if (cut.empty())
                cut.push_back({corners[0], corners[1], corners[0]});
            return true;
        };
        if (crosses)
            return added && cutOnce(*added);
        // Where it only touches itself, no corner is added (sides that the sweep of a tangle of
        // many corners at one place took for touching may yet be found crossing here; sides that
        // only pass each other out of the plane, as in a twisted quad, leave the cut to the ears).
        std::vector<AddedCorner> none;
        if (!cutOnce(none))
            return false;
        if (none.empty())
            return true;
        cut.clear();
        if (forEachCrossing(p, at, [](std::size_t, std::size_t, double, double) { return false; }))
            return false;
        crosses = true;
        if (crossed)
            *crossed = true;
        return added && cutOnce(*added);
    };
    // An outline whose sides go right and back once (an outline that goes round once turning one
    // way, or any outline whose two chains along u run each one way) can cross itself only where
    // its lobes turn opposite ways, which leaves its cut unclean (below): it is tested then. Any
    // other is tested first, as the ears of a star drawn in one stroke are cut without a fault.
    const bool goesBackOnce = changes <= 2;
    if (!goesBackOnce && testCrossing() && cutIntoRings(triangles))
        return triangles;

    CornerRing ring(n);
    triangles.reserve(n - 2);
    bool straightEar = false, folded = false;
    auto cutEars = [&] {
        if (n <= kFewCorners)
            cutEarsOfFewCorners(corners, p, s, ring, triangles, {}, &straightEar);
        else
            cutEarsOfManyCorners(corners, p, s, ring, triangles, {}, &straightEar);
    };
    // The cut is clean where every triangle turns the outline's way: its triangles then go round
    // each point as often as the outline does, so that an outline of two chains is covered once.
    auto cleanCut = [&] {
        const std::uint32_t first = ring.head;
        return ring.size < 3 || (ring.size == 3 && s * cross(minus(p[ring.next[first]], p[first]),
                                                             minus(p[ring.prev[first]], p[first])) >= 0);
    };
    cutEars();
    // A corner repeated in place (where two segments of a traced outline meet) never turns, so
    // two of them can leave no ear, and a spike of no width (an outline running out to a point
    // and back, a stray point of a traced outline) leaves a fin outside: the outline is cut again
    // passing over them.
    bool clean = cleanCut();
    if (!clean) {
        CornerRing withoutRepeats(n);
        Triangles folds;
        if (passOverRepeatsAndSpikes(p, withoutRepeats, at, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                folds.push_back({corners[a], corners[b], corners[c]});
            })) {
            // Corners at one place, or a spike, that are a triangle in space: part of the polygon
            // is seen edge on (bent over an edge). It is cut in two along the bend, each part as
            // seen in its own plane, or else as seen across its normal, where each part has its area.
            if (!folds.empty() && seenAlongAxis) {
                Triangles bent;
                if (cutAlongBend(corners, positions, crossed, added, rough, bent))
                    return bent;
                const std::vector<Point2> across = projectAcrossNormal(corners, positions);
                if (!across.empty())
                    return triangulateSeen(corners, positions, across, crossed, added, rough, false);
            }
            folded = !folds.empty();
            triangles = std::move(folds);
            ring = std::move(withoutRepeats);
            cutEars();
            clean = cleanCut();
        }
    }
    const std::uint32_t first = ring.head;
    if (!clean) {
        testCrossing();
        Triangles cut;
        if (cutIntoRings(cut))
            return cut;
    }
    if (rough)
        *rough = crosses;
    // What is left when no ear can be found is cut as a fan from its first corner, unless it
    // lies on one line (where an outline touches itself at a corner), covering nothing.
    // Triangles of no area come from an ear whose tip lies on the line between its neighbours as it
    // is cut (a corner on the line between its neighbours on the outline, or one on an earlier
    // ear's side that rounding put just outside it), or from the last three left (a corner touching
    // a side), or from the fan of the rest; the folds of spikes may have their corners on a line in
    // space; the rough cut of a tangle is left as it is. (A triangle with a corner on its side but
    // not there has another of no area beside it, with that corner on the side they share.)
    const bool onALine = straightEar || folded || ring.size != 3 || straight(p[ring.prev[first]], p[first], p[ring.next[first]]);
    if (!(ring.size > 3 && restOnOneLine(p, ring)))
        for (std::uint32_t k = ring.next[first]; ring.next[k] != first; k = ring.next[k])
            triangles.push_back({corners[first], corners[k], corners[ring.next[k]]});
    if (!crosses && onALine)
        keepCornersOnSides(triangles, positions);
    return triangles;
}

} // namespace

namespace {
constexpr int kCrossedOutlineString = 680;          // "%d" faces, "%s" the object
constexpr int kCrossedOutlineOneString = 750;       // the same for one face
constexpr int kMoreCrossedOutlinesString = 681;     // "%d" more objects
constexpr int kMoreCrossedOutlinesOneString = 751;  // the same for one more object
constexpr int kRoughCutString = 1115;               // some were cut as well as they could be
constexpr std::size_t kNamedCrossedObjects = 10;
} // namespace

std::size_t CrossedOutlines::place(const std::string& name, const CModelObject* object, bool rough)
{
    rough_ = rough_ || rough;
    const std::size_t next = objects_.size();
    const std::size_t at = object ? objectPlace_.try_emplace(object, next).first->second : place_.try_emplace(name, next).first->second;
    if (at == next)
        objects_.push_back({name, object, 0});
    return at;
}

void CrossedOutlines::note(const std::string& object, bool rough)
{
    ++objects_[place(object, nullptr, rough)].faces;
}

void CrossedOutlines::note(const CModelObject* object, bool rough)
{
    ++objects_[place({}, object, rough)].faces;
}

void CrossedOutlines::report(const std::vector<CModelObject*>& objects) const
{
    if (objects_.empty())
        return;
    // The names the objects noted as model objects are listed by (those without faces are left
    // out of the model before they are named).
    std::unordered_map<const CModelObject*, std::string> listed;
    if (!objectPlace_.empty()) {
        std::vector<const CModelObject*> kept;
        std::vector<std::string> names;
        for (const CModelObject* object : objects)
            if (!object->faces.empty()) {
                kept.push_back(object);
                names.push_back(object->name);
            }
        listObjectNames(names);
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (objectPlace_.count(kept[i]))
                listed[kept[i]] = std::move(names[i]);
    }
    std::string text;
    for (std::size_t i = 0; i < objects_.size() && i < kNamedCrossedObjects; ++i) {
        if (!text.empty())
            text += "\n";
        const Noted& noted = objects_[i];
        const auto name = noted.object ? listed.find(noted.object) : listed.end();
        text += formatString(noted.faces == 1 ? kCrossedOutlineOneString : kCrossedOutlineString,
                             {static_cast<unsigned long long>(noted.faces),
                              name != listed.end() ? name->second : noted.object ? noted.object->name : noted.name});
    }
    if (objects_.size() > kNamedCrossedObjects) {
        const std::size_t more = objects_.size() - kNamedCrossedObjects;
        text += "\n" + formatString(more == 1 ? kMoreCrossedOutlinesOneString : kMoreCrossedOutlinesString,
                                     {static_cast<unsigned long long>(more)});
    }
    if (rough_)
        text += "\n" + loadString(kRoughCutString);
    coreUi().message(kCrossedOutlineString, text, MsgButtons::Ok, MsgIcon::Warning);
}
