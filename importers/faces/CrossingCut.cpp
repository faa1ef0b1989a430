#include "importers/faces/CrossingCut.h"

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "importers/faces/EarCut.h"

namespace faces {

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

} // namespace

bool outlineCrosses(const std::vector<Point2>& p, const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    auto at = [&](std::size_t k) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[k].vertex - 1)]; };
    return outlineCrosses(p, at);
}

bool anySidesCross(const std::vector<Point2>& p, const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    auto at = [&](std::size_t k) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[k].vertex - 1)]; };
    return !forEachCrossing(p, at, [](std::size_t, std::size_t, double, double) { return false; });
}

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

} // namespace faces
