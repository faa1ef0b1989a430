#include "importers/Polygon.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct Point2 {
    double u = 0, v = 0;
};

// The polygon's corners in the plane that drops the largest component of its Newell normal.
std::vector<Point2> projectPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    const std::size_t n = corners.size();
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    double nx = 0, ny = 0, nz = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ObjPosition& a = at(i);
        const ObjPosition& b = at((i + 1) % n);
        nx += (a.y - b.y) * (a.z + b.z);
        ny += (a.z - b.z) * (a.x + b.x);
        nz += (a.x - b.x) * (a.y + b.y);
    }
    double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    std::vector<Point2> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ObjPosition& p = at(i);
        if (ax >= ay && ax >= az)
            out[i] = {p.y, p.z};
        else if (ay >= az)
            out[i] = {p.x, p.z};
        else
            out[i] = {p.x, p.y};
    }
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

bool insideOrOnTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c)
{
    double d1 = cross(minus(b, a), minus(p, a));
    double d2 = cross(minus(c, b), minus(p, b));
    double d3 = cross(minus(a, c), minus(p, c));
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

} // namespace

bool isConvexPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    const std::size_t n = corners.size();
    if (n < 3)
        return true;
    std::vector<Point2> p = projectPolygon(corners, positions);
    bool positive = false, negative = false;
    for (std::size_t j = 0; j < n; ++j) {
        const Point2& p0 = p[j];
        const Point2& p1 = p[(j + 1) % n];
        const Point2& p2 = p[(j + 2) % n];
        double turn = (p2.v - p1.v) * (p1.u - p0.u) - (p2.u - p1.u) * (p1.v - p0.v);
        if (turn > 0)
            positive = true;
        else if (turn < 0)
            negative = true;
    }
    return !(positive && negative);
}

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

// True when direction d from corner x of a triangle points strictly into the triangle, whose
// corners after and before x (in the polygon's turning sense s) are y and w.
bool pointsInto(const Point2& d, const Point2& x, const Point2& y, const Point2& w, double s)
{
    return s * cross(minus(y, x), d) > 0 && s * cross(d, minus(w, x)) > 0;
}

} // namespace

std::vector<std::array<ObjCorner, 3>> triangulatePolygon(const std::vector<ObjCorner>& corners,
                                                         const std::vector<ObjPosition>& positions,
                                                         std::size_t* testBudget)
{
    std::size_t ownBudget = kMaxEarTests;
    std::size_t& testsLeft = testBudget ? *testBudget : ownBudget;
    std::vector<std::array<ObjCorner, 3>> triangles;
    const std::size_t n = corners.size();
    if (n < 3 || n > std::numeric_limits<std::uint32_t>::max())
        return triangles;
    if (n == 3) {
        triangles.push_back({corners[0], corners[1], corners[2]});
        return triangles;
    }
    const std::vector<Point2> p = projectPolygon(corners, positions);
    double area = 0;
    for (std::size_t i = 0; i < n; ++i)
        area += p[i].u * p[(i + 1) % n].v - p[i].v * p[(i + 1) % n].u;
    const double s = area >= 0 ? 1.0 : -1.0;

    CornerRing ring(n);
    triangles.reserve(n - 2);
    // Whether the corner cur (between prev and next) is an ear: a convex corner whose triangle
    // holds no other corner. A corner at the same place as one of the triangle's corners (the
    // two ends of a bridge into a hole) does not count, unless one of its sides runs into the
    // triangle.
    auto isEar = [&](std::uint32_t prev, std::uint32_t cur, std::uint32_t next, bool& outOfBudget) {
        const Point2 &a = p[prev], &b = p[cur], &c = p[next];
        const double turn = s * ((b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u));
        if (!(turn > 0))
            return false;
        for (std::uint32_t k = ring.next[next]; k != prev; k = ring.next[k]) {
            if (testsLeft == 0) {
                outOfBudget = true;
                return false;
            }
            --testsLeft;
            const Point2& q = p[k];
            const Point2* at[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
            bool coincident = false;
            for (const auto& corner : at) {
                if (!samePoint(q, *corner[0]))
                    continue;
                coincident = true;
                for (std::uint32_t side : {ring.prev[k], ring.next[k]})
                    if (pointsInto(minus(p[side], q), *corner[0], *corner[1], *corner[2], s))
                        return false;
            }
            if (!coincident && insideOrOnTriangle(q, a, b, c))
                return false;
        }
        return true;
    };

    bool outOfBudget = false;
    std::uint32_t cur = ring.head;
    std::size_t failures = 0; // corners tried in a row without finding an ear
    while (ring.size > 3 && !outOfBudget && failures < ring.size) {
        const std::uint32_t prev = ring.prev[cur], next = ring.next[cur];
        if (!isEar(prev, cur, next, outOfBudget)) {
            cur = next;
            ++failures;
            continue;
        }
        triangles.push_back({corners[prev], corners[cur], corners[next]});
        ring.remove(cur);
        failures = 0;
        // The corners next to a cut ear are the ones that may have become ears.
        cur = prev;
    }
    // What is left (no ear found, or out of budget) is cut as a fan from its first corner.
    const std::uint32_t first = ring.head;
    for (std::uint32_t k = ring.next[first]; ring.next[k] != first; k = ring.next[k])
        triangles.push_back({corners[first], corners[k], corners[ring.next[k]]});
    return triangles;
}
