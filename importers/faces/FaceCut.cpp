#include "importers/faces/FaceCut.h"

#include <map>

#include "importers/faces/BendCut.h"
#include "importers/faces/Convexity.h"
#include "importers/faces/CrossingCut.h"
#include "importers/faces/EarCut.h"
#include "importers/faces/PlaneGeometry.h"

// The cut of a face into triangles, and which cut is taken when:
// - a triangle is kept as it is, and a face that lies flat and turns one way (isConvexPolygon)
//   is cut by the reader as a fan, without coming here;
// - a face that does not lie flat (spreadOffPlane), of up to kMostBentCorners corners, whose
//   outline does not cross itself, is cut along the surface its corners make (BendCut);
// - any other face is cut as seen in the plane of the axis its normal points most along: one that
//   turns one way as a fan, others ear by ear (EarCut); where that shows a part of it edge on, it
//   is cut in two along its bend (BendCut) or again as seen across its normal; where its outline
//   crosses or touches itself so that the ears do not cover it cleanly, into the regions it goes
//   round (CrossingCut).

using namespace faces;

namespace {

Triangles triangulateSeen(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                          const std::vector<Point2>& p, bool* crossed, std::vector<AddedCorner>* added, bool* rough,
                          bool seenAlongAxis);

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

} // namespace

std::vector<std::array<ObjCorner, 3>> triangulatePolygon(const std::vector<ObjCorner>& corners,
                                                         const std::vector<ObjPosition>& positions, bool* crossed,
                                                         std::vector<AddedCorner>* added, bool* rough, const SurfaceHints* hints)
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
    if (n <= kMostBentCorners && spreadOffPlane(spread, normal) && !outlineCrosses(p, corners, positions))
        return cutFollowingSurface(corners, positions, hints);
    return triangulateSeen(corners, positions, p, crossed, added, rough, true);
}

bool quadCutAsItsFan(const std::vector<std::array<ObjCorner, 3>>& triangles, const std::vector<ObjCorner>& corners,
                     const std::vector<ObjPosition>& positions)
{
    // (A flat quad cut so, a concave one, keeps its cut.)
    if (corners.size() != 4 || triangles.size() != 2)
        return false;
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    auto squared = [](const ObjPosition& a, const ObjPosition& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
    };
    // The fan's diagonal, and whether both triangles hold it.
    const std::size_t from = squared(at(0), at(2)) > squared(at(1), at(3)) ? 1 : 0;
    // The quad folds across it gently: its two triangles turn by at most kShallowQuadFold.
    auto minus = [](const ObjPosition& a, const ObjPosition& b) { return ObjPosition{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto crossOf = [](const ObjPosition& a, const ObjPosition& b) {
        return ObjPosition{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const ObjPosition across = crossOf(minus(at(2), at(0)), minus(at(3), at(1)));
    const ObjPosition side = minus(at(1), at(0));
    if (!spreadOffPlane(side.x * across.x + side.y * across.y + side.z * across.z, across))
        return false;
    const ObjPosition& a = at(from);
    const ObjPosition diagonal = minus(at(from + 2), a);
    const ObjPosition one = crossOf(minus(at(from + 1), a), diagonal), other = crossOf(diagonal, minus(at((from + 3) % 4), a));
    const double lengths = std::sqrt((one.x * one.x + one.y * one.y + one.z * one.z) * (other.x * other.x + other.y * other.y + other.z * other.z));
    if (!(one.x * other.x + one.y * other.y + one.z * other.z >= std::cos(kShallowQuadFold * 3.14159265358979323846 / 180) * lengths) ||
        !(lengths > 0))
        return false;
    for (const auto& triangle : triangles) {
        bool first = false, second = false;
        for (const ObjCorner& c : triangle) {
            if (c.vertex <= 0)
                return false;
            first = first || c.vertex == corners[from].vertex;
            second = second || c.vertex == corners[from + 2].vertex;
        }
        if (!first || !second)
            return false;
    }
    return true;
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
            crosses = outlineCrosses(p, corners, positions);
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
        if (!anySidesCross(p, corners, positions))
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
                const CutPart cutPart = [&](const std::vector<ObjCorner>& part, bool& partCrossed, bool& partRough) {
                    return triangulateSeen(part, positions, projectPolygon(part, positions), &partCrossed, added, &partRough, false);
                };
                if (cutAlongBend(corners, positions, crossed, rough, cutPart, bent))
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
