#include "importers/Polygon.h"

#include <cmath>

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

std::vector<std::array<ObjCorner, 3>> triangulatePolygon(const std::vector<ObjCorner>& corners,
                                                         const std::vector<ObjPosition>& positions,
                                                         std::size_t* testBudget)
{
    std::size_t ownBudget = kMaxEarTests;
    std::size_t& testsLeft = testBudget ? *testBudget : ownBudget;
    std::vector<std::array<ObjCorner, 3>> triangles;
    const std::size_t n = corners.size();
    if (n < 3)
        return triangles;
    if (n == 3) {
        triangles.push_back({corners[0], corners[1], corners[2]});
        return triangles;
    }
    std::vector<Point2> p = projectPolygon(corners, positions);
    double area = 0;
    for (std::size_t i = 0; i < n; ++i)
        area += p[i].u * p[(i + 1) % n].v - p[i].v * p[(i + 1) % n].u;
    const double s = area >= 0 ? 1.0 : -1.0;

    std::vector<std::size_t> list(n);
    for (std::size_t i = 0; i < n; ++i)
        list[i] = i;
    triangles.reserve(n - 2);
    std::size_t earsCut = 0;
    bool outOfBudget = false;
    while (list.size() > 3 && earsCut < n * n && !outOfBudget) {
        bool found = false;
        const std::size_t size = list.size();
        for (std::size_t m = 0; m < size && !outOfBudget; ++m) {
            std::size_t prev = list[(m + size - 1) % size];
            std::size_t cur = list[m];
            std::size_t next = list[(m + 1) % size];
            const Point2 &a = p[prev], &b = p[cur], &c = p[next];
            double turn = s * ((b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u));
            if (!(turn > 0))
                continue;
            bool ear = true;
            for (std::size_t k : list) {
                if (k == prev || k == cur || k == next)
                    continue;
                if (testsLeft == 0) {
                    outOfBudget = true;
                    ear = false;
                    break;
                }
                --testsLeft;
                if (insideOrOnTriangle(p[k], a, b, c)) {
                    ear = false;
                    break;
                }
            }
            if (!ear)
                continue;
            triangles.push_back({corners[prev], corners[cur], corners[next]});
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(m));
            ++earsCut;
            found = true;
            break;
        }
        if (!found)
            break;
    }
    if (list.size() == 3) {
        triangles.push_back({corners[list[0]], corners[list[1]], corners[list[2]]});
    } else {
        for (std::size_t k = 1; k + 1 < list.size(); ++k)
            triangles.push_back({corners[list[0]], corners[list[k]], corners[list[k + 1]]});
    }
    return triangles;
}
