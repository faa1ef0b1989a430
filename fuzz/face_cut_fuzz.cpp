// The polygon cutter: outlines of 3 to 64 corners, on a small grid (so that corners coincide and
// sides line up) or anywhere as doubles, with corners repeated, optionally with every side split
// into up to 64 pieces by corners along it (outlines of up to a few thousand corners), cut with
// and without the list of corners added where an outline crosses itself. It stops when a
// triangle's corner is neither a corner of the outline nor an added one, an added corner lies
// nowhere or on a side the outline does not have, the triangles outnumber two a point, an outline
// whose sides clearly cross is not named as crossing or, cut with the list, is cut roughly or
// covers other than what it goes round (beyond what the cut's taking near points for one may
// change), a corner of a triangle lies inside another triangle or on its side but at its
// corners, or, for an outline that neither crosses nor touches itself, the triangles cover other
// than its area (or it is named as crossing). Its area check takes steps linear in the corners of
// an outline with its sides split (the area gone round is worked out on the outline before the
// split, of 64 corners at most); its other checks look only at sides and points whose extents
// along x meet.
//
// Input: a byte of flags (1 grid, 2 with added corners, 4 corners in turn round their middle,
// 8 in a slanted plane, 16 sides split), a byte of the corner count, then the corners: on the grid
// a byte each (x the low three bits, y the next three), else a byte that below 40 repeats an
// earlier corner and otherwise is followed by x and y as doubles; with sides split, a byte of the
// pieces a side.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "importers/faces/Convexity.h"
#include "importers/faces/FaceCut.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    double number()
    {
        double v = 0;
        unsigned char bytes[sizeof v] = {};
        for (unsigned char& b : bytes)
            b = byte();
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
};

struct Point {
    double x, y;
};

double orient(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The side of the line from a to b that c lies on (1 left, -1 right), 0 within rounding of it
// for an outline of the given scale.
int clearSide(const Point& a, const Point& b, const Point& c, double scale)
{
    const double near = 1e-9 * scale * scale;
    const double o = orient(a, b, c);
    return o > near ? 1 : o < -near ? -1 : 0;
}

// Whether the outline neither crosses nor touches itself, clearly (an orientation within rounding
// of none counts as touching): no corner twice, no two sides meeting but neighbours at their
// common corner, and no neighbours folding back along each other.
bool clearlySimple(const std::vector<Point>& p, double scale)
{
    const std::size_t n = p.size();
    auto sign = [&](const Point& a, const Point& b, const Point& c) { return clearSide(a, b, c, scale); };
    for (std::size_t i = 0; i < n; ++i) {
        const Point &a = p[i], &b = p[(i + 1) % n], &c = p[(i + 2) % n];
        if ((a.x == b.x && a.y == b.y) || sign(a, b, c) == 0)
            return false; // a repeat, a straight corner or a spike: left to the tests
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const Point &d = p[j], &e = p[(j + 1) % n];
            const int s1 = sign(a, b, d), s2 = sign(a, b, e), s3 = sign(d, e, a), s4 = sign(d, e, b);
            if (s1 == 0 || s2 == 0 || s3 == 0 || s4 == 0)
                return false;
            if (s1 != s2 && s3 != s4)
                return false;
        }
    }
    return true;
}

// Whether two sides of the outline clearly cross (each has the ends of the other strictly on its
// two sides, beyond rounding). The sides are swept along x, each tested against those whose
// extents along x overlap its own.
bool clearlyCrosses(const std::vector<Point>& p, double scale)
{
    const std::size_t n = p.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    auto low = [&](std::size_t i) { return std::min(p[i].x, p[(i + 1) % n].x); };
    auto high = [&](std::size_t i) { return std::max(p[i].x, p[(i + 1) % n].x); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return low(a) < low(b); });
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        for (std::size_t l = k + 1; l < n && low(order[l]) <= high(i); ++l) {
            const std::size_t j = order[l];
            if ((i + 1) % n == j || (j + 1) % n == i)
                continue;
            const Point &a = p[i], &b = p[(i + 1) % n], &d = p[j], &e = p[(j + 1) % n];
            if (clearSide(a, b, d, scale) * clearSide(a, b, e, scale) == -1 &&
                clearSide(d, e, a, scale) * clearSide(d, e, b, scale) == -1)
                return true;
        }
    }
    return false;
}

// The area of what the outline goes round (the points it goes round any number of times but
// none), in slabs between the heights of its corners and of the points where its sides cross:
// within a slab the sides keep their order, so the width covered changes linearly and its value
// halfway up gives the slab's area.
double areaGoneRound(const std::vector<Point>& p)
{
    const std::size_t n = p.size();
    std::vector<double> heights;
    for (const Point& q : p)
        heights.push_back(q.y);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const Point &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
            const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
            if (den == 0)
                continue;
            const double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
            const double u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
                heights.push_back(a.y + (b.y - a.y) * t);
        }
    std::sort(heights.begin(), heights.end());
    double area = 0;
    std::vector<std::pair<double, int>> across;
    for (std::size_t k = 0; k + 1 < heights.size(); ++k) {
        const double low = heights[k], high = heights[k + 1];
        if (!(high > low))
            continue;
        const double y = (low + high) / 2;
        across.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const Point &a = p[i], &b = p[(i + 1) % n];
            if ((a.y < y) != (b.y < y))
                across.emplace_back(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), a.y < y ? 1 : -1);
        }
        std::sort(across.begin(), across.end());
        int winding = 0;
        for (std::size_t i = 0; i + 1 < across.size(); ++i) {
            winding += across[i].second;
            if (winding != 0)
                area += (across[i + 1].first - across[i].first) * (high - low);
        }
    }
    return area;
}

double triangleArea(const ObjPosition& a, const ObjPosition& b, const ObjPosition& c)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
}

// Stops where a corner of a triangle (placed by place(corner), in the plane z = 0) lies clearly
// inside another triangle, or on its side between its ends, without being one of its corners:
// the two would not share their sides there (a T-junction). Where the cut takes points within
// `merged` of each other for one, a corner that near another counts as that one, and one that near
// a side but off it as beside it.
template <class Place>
void checkNoCornerOnAnotherTriangle(const std::vector<std::array<ObjCorner, 3>>& triangles, Place&& place, double scale,
                                    double merged = 0)
{
    std::vector<Point> used;
    for (const auto& t : triangles)
        for (const ObjCorner& c : t)
            used.push_back({place(c).x, place(c).y});
    std::sort(used.begin(), used.end(), [](const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    used.erase(std::unique(used.begin(), used.end(), [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }), used.end());
    const double near = 1e-9 * scale;
    for (const auto& t : triangles) {
        const Point a{place(t[0]).x, place(t[0]).y}, b{place(t[1]).x, place(t[1]).y}, c{place(t[2]).x, place(t[2]).y};
        const double turn = orient(a, b, c);
        if (turn == 0)
            continue; // no area: nothing lies inside it
        const double lowX = std::min({a.x, b.x, c.x}), highX = std::max({a.x, b.x, c.x});
        const double lowY = std::min({a.y, b.y, c.y}), highY = std::max({a.y, b.y, c.y});
        auto first = std::lower_bound(used.begin(), used.end(), lowX, [](const Point& q, double x) { return q.x < x; });
        for (auto it = first; it != used.end() && it->x <= highX; ++it) {
            const Point& q = *it;
            if (q.y < lowY || q.y > highY)
                continue;
            auto away = [&](const Point& k) { return std::hypot(k.x - q.x, k.y - q.y) > std::max(near, merged); };
            if (!away(a) || !away(b) || !away(c))
                continue;
            // Inside or on each side, as the triangle turns (beyond rounding of the side's line):
            // on a side within rounding, or inside beyond the merging distance.
            const double s = turn > 0 ? 1 : -1;
            bool inside = true, onSide = false, deepInside = true;
            for (const auto& [x, y] : {std::pair{a, b}, {b, c}, {c, a}}) {
                const double length = std::hypot(y.x - x.x, y.y - x.y);
                const double off = s * orient(x, y, q);
                inside = inside && off >= -near * length;
                onSide = onSide || off <= near * length;
                deepInside = deepInside && off >= merged * length;
            }
            if (inside && (onSide || deepInside))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    Reader in{data, size};
    const uint8_t flags = in.byte();
    const std::size_t n = 3 + in.byte() % 62;
    std::vector<Point> outline;
    for (std::size_t i = 0; i < n; ++i) {
        if (flags & 1) {
            const uint8_t b = in.byte();
            outline.push_back({static_cast<double>(b & 7), static_cast<double>((b >> 3) & 7)});
            continue;
        }
        const uint8_t choice = in.byte();
        if (choice < 40 && i > 0) {
            outline.push_back(outline[choice % i]);
            continue;
        }
        const double x = in.number();
        outline.push_back({x, in.number()});
    }
    if (flags & 4) { // in turn round their middle: mostly an outline that goes round once
        Point middle{0, 0};
        for (const Point& q : outline)
            middle = {middle.x + q.x / static_cast<double>(n), middle.y + q.y / static_cast<double>(n)};
        std::stable_sort(outline.begin(), outline.end(), [&](const Point& a, const Point& b) {
            const double ta = std::atan2(a.y - middle.y, a.x - middle.x), tb = std::atan2(b.y - middle.y, b.x - middle.x);
            return ta < tb || (!std::isnan(ta) && std::isnan(tb));
        });
    }
    const std::vector<Point> base = outline; // without the corners along its sides
    if (flags & 16) {
        const std::size_t pieces = 1 + in.byte() % 64;
        std::vector<Point> split;
        for (std::size_t i = 0; i < n; ++i) {
            const Point &a = outline[i], &b = outline[(i + 1) % n];
            for (std::size_t k = 0; k < pieces; ++k) {
                const double t = static_cast<double>(k) / static_cast<double>(pieces);
                split.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            }
        }
        outline = std::move(split);
    }
    const std::size_t m = outline.size();
    const bool slanted = flags & 8;
    std::vector<ObjPosition> positions;
    std::vector<ObjCorner> corners;
    double scale = 0;
    bool tame = true; // finite and not so large that products overflow
    for (const Point& q : outline) {
        positions.push_back(slanted ? ObjPosition{q.x, q.y * 0.6, q.y * 0.8} : ObjPosition{q.x, q.y, 0});
        corners.push_back({static_cast<int>(positions.size()), static_cast<int>(positions.size())});
        tame = tame && std::isfinite(q.x) && std::isfinite(q.y) && std::fabs(q.x) < 1e6 && std::fabs(q.y) < 1e6;
        scale = std::max({scale, std::fabs(q.x), std::fabs(q.y)});
    }
    const int count = static_cast<int>(m);

    (void)isConvexPolygon(corners, positions);
    for (const auto& t : triangulatePolygon(corners, positions))
        for (const ObjCorner& c : t)
            if (c.vertex < 1 || c.vertex > count)
                std::abort();

    bool crossed = false, rough = false;
    std::vector<AddedCorner> added;
    const bool withAdded = flags & 2;
    const auto triangles = triangulatePolygon(corners, positions, &crossed, withAdded ? &added : nullptr, &rough);
    if (triangles.size() > 2 * (m + added.size()) + 1)
        std::abort();
    for (const AddedCorner& a : added)
        if (a.side >= m || !std::isfinite(a.along) || !std::isfinite(a.position.x) || !std::isfinite(a.position.y) ||
            !std::isfinite(a.position.z))
            std::abort();
    auto place = [&](const ObjCorner& c) -> const ObjPosition& {
        if (c.vertex >= 1 && c.vertex <= count)
            return positions[static_cast<std::size_t>(c.vertex - 1)];
        const long k = -1L - c.vertex;
        if (c.vertex > 0 || k >= static_cast<long>(added.size()))
            std::abort(); // neither a corner of the outline nor an added one
        return added[static_cast<std::size_t>(k)].position;
    };
    double covered = 0;
    for (const auto& t : triangles)
        covered += triangleArea(place(t[0]), place(t[1]), place(t[2]));

    // (Outlines far smaller than a millionth are left out too: their areas underflow.)
    if (!tame || scale < 1e-6)
        return 0;
    // An outline in one plane whose sides clearly cross is named, whatever its corners, and cut
    // into what it goes round, once.
    if (clearlyCrosses(outline, scale) && !crossed)
        std::abort();
    // The cut of an outline that crosses itself takes points within its merging distance for one
    // (each way in its plane, a hundred-thousandth of the outline's extent there, at most 0.02)
    // and leaves out what is smaller than normalization keeps (twice an area of a hundred-
    // millionth of the extent squared, at most 0.0025): what it covers may differ by as much as
    // moving every point that far (in the outline's own plane, seen up to 1.25 times smaller in
    // the cut's) changes the area, and by what it leaves out.
    const double extent = 2 * scale;
    const double merged = std::min(1e-5 * extent, 0.02) * 1.25 * std::sqrt(2.0);
    double perimeter = 0;
    for (std::size_t i = 0; i < m; ++i)
        perimeter += std::hypot(outline[(i + 1) % m].x - outline[i].x, outline[(i + 1) % m].y - outline[i].y);
    const double mergedArea = 2 * merged * perimeter + std::min(2e-8 * extent * extent, 0.0025) * static_cast<double>(m + added.size() + 1);
    if (crossed && withAdded) {
        // (Corners along the sides leave the area gone round as it is: it is worked out without them.)
        const double area = areaGoneRound(base);
        if (rough || std::fabs(covered - area) > 1e-6 * (area + covered) + 1e-9 * scale * scale + mergedArea)
            std::abort();
    }
    const bool simple = clearlySimple(outline, scale);
    if (crossed && withAdded)
        checkNoCornerOnAnotherTriangle(triangles, place, scale, merged);
    else if (simple)
        checkNoCornerOnAnotherTriangle(triangles, place, scale);
    if (!simple)
        return 0;
    double twice = 0;
    for (std::size_t i = 0; i < m; ++i)
        twice += outline[i].x * outline[(i + 1) % m].y - outline[i].y * outline[(i + 1) % m].x;
    const double area = std::fabs(twice) / 2;
    if (crossed || std::fabs(covered - area) > 1e-6 * (area + covered) + 1e-12 * scale * scale)
        std::abort();
    return 0;
}
