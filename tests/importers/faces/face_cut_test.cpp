#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <tuple>

#include "MeshFiles.h"
#include "importers/faces/Convexity.h"
#include "importers/faces/CrossedOutlines.h"
#include "importers/faces/FaceCut.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

struct Flat {
    std::vector<ObjCorner> corners;
    std::vector<ObjPosition> positions;
};

// A polygon in the z = 0 plane (or, with `plane` 'x', in the x = 0 plane as (0, a, b)).
Flat polygon(std::initializer_list<std::pair<double, double>> points, char plane = 'z')
{
    Flat f;
    int number = 1;
    for (auto [a, b] : points) {
        f.positions.push_back(plane == 'z' ? ObjPosition{a, b, 0} : ObjPosition{0, a, b});
        f.corners.push_back({number++, 0});
    }
    return f;
}

// A polygon of corners given in space, numbered in order.
Flat spatial(std::initializer_list<ObjPosition> points)
{
    Flat f;
    for (const ObjPosition& p : points) {
        f.positions.push_back(p);
        f.corners.push_back({static_cast<int>(f.positions.size()), 0});
    }
    return f;
}

double signedArea(const ObjPosition& a, const ObjPosition& b, const ObjPosition& c)
{
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

const ObjPosition& at(const Flat& f, const ObjCorner& c)
{
    return f.positions[static_cast<std::size_t>(c.vertex - 1)];
}

// Point strictly inside the L-shaped hexagon (0,0),(2,0),(2,1),(1,1),(1,2),(0,2)?
bool insideL(double x, double y)
{
    bool inBox = x > 0 && x < 2 && y > 0 && y < 2;
    bool inNotch = x > 1 && y > 1;
    return inBox && !inNotch;
}

} // namespace

TEST(Polygon, ConvexityTable)
{
    struct Case {
        const char* name;
        Flat polygon;
        bool convex;
    } cases[] = {
        {"square", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true},
        {"square with a straight corner", polygon({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}), true},
        {"clockwise pentagon", polygon({{0, 0}, {0, 1}, {1, 2}, {2, 1}, {2, 0}}), true},
        {"L hexagon", polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), false},
        {"arrow head", polygon({{0, 0}, {2, 1}, {0, 2}, {1, 1}}), false},
        {"two corners", polygon({{0, 0}, {1, 0}}), true},
        {"L hexagon in the x = 0 plane", polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 'x'), false},
        // Turning one way at every corner, but going round twice.
        {"five-pointed star in one stroke", polygon({{0, 10}, {-6, -8}, {10, 3}, {-10, 3}, {6, -8}}), false},
        {"star with a straight corner", polygon({{0, 10}, {-3, 1}, {-6, -8}, {10, 3}, {-10, 3}, {6, -8}}), false},
        {"bow tie", polygon({{0, 0}, {3, 3}, {3, 0}, {0, 2}}), false},
        // Going round its corners again crosses nothing (a line of a model file repeats them).
        {"square gone round twice", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}), true},
        // Seen along x, two squares at a right angle lie on a square's outline, doubled at the bend.
        {"two squares bent at a right angle", spatial({{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {-1, 1, 0}}), false},
        {"pentagon bent by 3 degrees", spatial({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 1.5, 0.04}, {0, 1, 0}}), false},
        // A quad is flat as any other face is: its corners' distances from its plane spread over no
        // more than a hundredth of the square root of its area (here 1). A corner 0.03 off the
        // plane of the other three spreads them over 0.015, one 0.01 off over 0.005.
        {"quad bent along a diagonal", spatial({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}), false},
        {"quad with a corner 0.03 off the plane of the others", spatial({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.03}, {0, 1, 0}}), false},
        {"quad with a corner 0.01 off the plane of the others", spatial({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.01}, {0, 1, 0}}), true},
        {"quad bent along a diagonal, slanted", spatial({{0, 0, 0}, {1, 1, 0}, {2, 1, 2}, {1, 0, 1}}), false},
        {"slanted square", spatial({{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 1}}), true},
        // Corners on a sphere of radius 100: a hexagon of a curved surface counts as flat.
        {"hexagon on a sphere", [] {
             Flat f;
             for (int k = 0; k < 6; ++k) {
                 const double angle = k * std::numbers::pi / 3, r = k % 2 ? 1.0 : 0.9;
                 const double x = r * std::cos(angle), y = r * std::sin(angle);
                 f.positions.push_back({x, y, std::sqrt(100 * 100 - x * x - y * y)});
                 f.corners.push_back({k + 1, 0});
             }
             return f;
         }(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isConvexPolygon(c.polygon.corners, c.polygon.positions), c.convex) << c.name;
}

TEST(Polygon, CornersOnOneLine)
{
    const double nan = std::nan("");
    const struct {
        const char* name;
        Flat polygon;
        bool onOneLine;
    } cases[] = {
        {"there and back along a slanted line", spatial({{0, 0, 0}, {1, 2, 3}, {3, 6, 9}, {2, 4, 6}, {-1, -2, -3}}), true},
        {"all at one point", spatial({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}), true},
        {"line through the origin of large numbers", spatial({{1e30, 1e30, 0}, {-1e30, -1e30, 0}, {3e29, 3e29, 0}}), true},
        {"no corners", spatial({}), true},
        {"a thin sliver", spatial({{0, 0, 0}, {1000, 0, 0}, {2000, 1e-3, 0}, {3000, 0, 0}, {4000, 0, 0}}), false},
        {"a pentagon", polygon({{0, 0}, {1, 0}, {1, 1}, {0.5, 1.5}, {0, 1}}), false},
        {"a corner at no place", spatial({{0, 0, 0}, {1, 1, 1}, {nan, 0, 0}, {2, 2, 2}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cornersOnOneLine(c.polygon.corners, c.polygon.positions), c.onOneLine) << c.name;
}

TEST(Polygon, LShapedHexagonGivesFourTrianglesInsideItsOutline)
{
    Flat f = polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    auto triangles = triangulatePolygon(f.corners, f.positions);
    ASSERT_EQ(triangles.size(), 4u);
    double total = 0;
    for (const auto& t : triangles) {
        const ObjPosition &a = at(f, t[0]), &b = at(f, t[1]), &c = at(f, t[2]);
        double area = signedArea(a, b, c);
        EXPECT_GT(area, 0) << "keeps the polygon's counter-clockwise winding";
        total += area;
        EXPECT_TRUE(insideL((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3));
    }
    EXPECT_DOUBLE_EQ(total, 3.0);
}

TEST(Polygon, ClockwiseConcavePolygonKeepsItsWinding)
{
    Flat f = polygon({{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}});
    auto triangles = triangulatePolygon(f.corners, f.positions);
    ASSERT_EQ(triangles.size(), 4u);
    double total = 0;
    for (const auto& t : triangles) {
        double area = signedArea(at(f, t[0]), at(f, t[1]), at(f, t[2]));
        EXPECT_LT(area, 0);
        total += area;
    }
    EXPECT_DOUBLE_EQ(total, -3.0);
}

TEST(Polygon, FirstEarIsCutFirstAndCornersKeepTheirRecords)
{
    // The arrow head: corner 1 (index 0) is convex and empty, so the first triangle is (4, 1, 2).
    Flat f = polygon({{0, 0}, {2, 1}, {0, 2}, {1, 1}});
    for (std::size_t i = 0; i < f.corners.size(); ++i)
        f.corners[i].texture = static_cast<int>(10 + i);
    auto triangles = triangulatePolygon(f.corners, f.positions);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0][0].vertex, 4);
    EXPECT_EQ(triangles[0][1].vertex, 1);
    EXPECT_EQ(triangles[0][2].vertex, 2);
    EXPECT_EQ(triangles[0][1].texture, 10);
}

TEST(Polygon, SelfOverlappingPolygonWithoutEarsIsCutAsAFan)
{
    Flat f = polygon({{3, 3}, {0, 1}, {4, 3}, {1, 2}, {0, 0}, {0, 4}});
    ASSERT_FALSE(isConvexPolygon(f.corners, f.positions));
    bool crossed = false;
    auto triangles = triangulatePolygon(f.corners, f.positions, &crossed);
    EXPECT_TRUE(crossed);
    ASSERT_EQ(triangles.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(triangles[static_cast<std::size_t>(k)][0].vertex, 1);
        EXPECT_EQ(triangles[static_cast<std::size_t>(k)][1].vertex, k + 2);
        EXPECT_EQ(triangles[static_cast<std::size_t>(k)][2].vertex, k + 3);
    }
}

TEST(Polygon, SmallPolygons)
{
    Flat two = polygon({{0, 0}, {1, 0}});
    EXPECT_TRUE(triangulatePolygon(two.corners, two.positions).empty());
    Flat three = polygon({{0, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(triangulatePolygon(three.corners, three.positions).size(), 1u);
}

TEST(Polygon, HugeConcavePolygonEndsWithCompleteCover)
{
    // A comb of many teeth: concave, with far more corners than any real face.
    Flat f;
    const int teeth = 6000;
    for (int i = 0; i < teeth; ++i) {
        f.positions.push_back({2.0 * i, 0, 0});
        f.positions.push_back({2.0 * i + 1, 0, 0});
        f.positions.push_back({2.0 * i + 1, 5, 0});
        f.positions.push_back({2.0 * i + 2, 5, 0});
    }
    f.positions.push_back({2.0 * teeth, -1, 0});
    f.positions.push_back({0, -1, 0});
    // Wind it counter-clockwise: along the bottom first, then back along the teeth.
    std::vector<ObjPosition> ccw(f.positions.rbegin(), f.positions.rend());
    f.positions = ccw;
    for (std::size_t i = 0; i < f.positions.size(); ++i)
        f.corners.push_back({static_cast<int>(i + 1), 0});
    auto triangles = triangulatePolygon(f.corners, f.positions);
    EXPECT_EQ(triangles.size(), f.corners.size() - 2);
}

TEST(Polygon, PolygonsThatDoNotCrossThemselvesAreNotNamedAsCrossing)
{
    for (const Flat& f : {polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}),
                          polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}})}) {
        bool crossed = true;
        EXPECT_EQ(triangulatePolygon(f.corners, f.positions, &crossed).size(), f.corners.size() - 2);
        EXPECT_FALSE(crossed);
    }
}

// A quad twisted out of its plane (as scanned and sculpted models hold them) may look like a bow
// tie in the plane it is cut in, but its sides pass each other: it is cut across a diagonal, and
// not named as crossing itself.
TEST(Polygon, TwistedQuadsAreNotNamedAsCrossing)
{
    Flat f;
    f.positions = {{-164.262, 38.4281, 0.5515}, {-164.382, 38.6222, 0.0552}, {-164.394, 38.5696, 0.0552}, {-164.17, 38.5213, 0.5515}};
    f.corners = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    bool crossed = true;
    std::vector<AddedCorner> added;
    EXPECT_EQ(triangulatePolygon(f.corners, f.positions, &crossed, &added).size(), 2u);
    EXPECT_FALSE(crossed);
    EXPECT_TRUE(added.empty());
}

TEST(Polygon, NotANumberCoordinatesEndWithoutHanging)
{
    Flat f = polygon({{0, 0}, {NAN, 0}, {2, 1}, {1, 1}, {1, NAN}, {0, 2}});
    auto triangles = triangulatePolygon(f.corners, f.positions);
    EXPECT_EQ(triangles.size(), 4u);
    // Found by the fuzz target: an outline running back along itself whose corners, as seen in the
    // plane, lie a few of the smallest numbers apart (no grid of cells that small).
    Flat tiny;
    for (int k = 0; k < 10; ++k) {
        tiny.positions.push_back(k < 9 ? ObjPosition{-6.240174134963395e+303, 1e-323, 0} : ObjPosition{1.60626e-319, 0, 0});
        tiny.corners.push_back({k + 1, 0});
    }
    bool crossed = false;
    std::vector<AddedCorner> added;
    triangles = triangulatePolygon(tiny.corners, tiny.positions, &crossed, &added);
    EXPECT_LE(triangles.size(), 8u);
}

TEST(Polygon, BridgedPolygonsAreCutInsideTheirOutline)
{
    // Outlines with holes joined to them by bridges: each bridge end appears twice.
    struct Case {
        const char* name;
        Flat polygon;
    } cases[] = {
        {"square with a square hole",
         polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}})},
        {"the same, clockwise",
         polygon({{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}, {0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}})},
        {"bridge from the middle of a side",
         polygon({{0, 0}, {5, 0}, {3, 2}, {3, 5}, {7, 5}, {7, 2}, {3, 2}, {5, 0}, {10, 0}, {10, 8}, {0, 8}})},
        {"two holes bridged from opposite sides along one line",
         polygon({{0, 0}, {20, 0}, {20, 3}, {17, 3}, {15, 3}, {15, 4}, {17, 4}, {17, 3}, {20, 3}, {20, 10},
                  {0, 10}, {0, 3}, {10, 3}, {10, 4}, {12, 4}, {12, 3}, {10, 3}, {0, 3}})},
        {"triangle hole bridged to a concave outline",
         polygon({{0, 0}, {8, 0}, {8, 8}, {4, 5}, {0, 8}, {0, 0}, {2, 1}, {3, 3}, {5, 1}, {2, 1}})},
    };
    for (const Case& c : cases) {
        const Flat& f = c.polygon;
        double outline = 0;
        for (std::size_t i = 0; i < f.positions.size(); ++i)
            outline += signedArea({0, 0, 0}, f.positions[i], f.positions[(i + 1) % f.positions.size()]);
        auto triangles = triangulatePolygon(f.corners, f.positions);
        EXPECT_EQ(triangles.size(), f.corners.size() - 2) << c.name;
        double total = 0;
        for (const auto& t : triangles) {
            const double area = signedArea(at(f, t[0]), at(f, t[1]), at(f, t[2]));
            EXPECT_GE(area * outline, 0) << c.name << ": keeps the winding";
            total += std::fabs(area);
        }
        EXPECT_NEAR(total, std::fabs(outline), 1e-9 * std::fabs(outline)) << c.name;
    }
}

TEST(Polygon, OutlinesThatRepeatCornersInPlaceAreCutInsideThem)
{
    // Outlines traced from drawings repeat a corner where two segments meet: the repeat never
    // turns, and with two of them a cutter that counted it would find no ear.
    auto withRepeats = [](std::vector<std::pair<double, double>> points, std::initializer_list<std::size_t> repeated) {
        Flat f;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int copies = std::count(repeated.begin(), repeated.end(), i) ? 2 : 1;
            for (int k = 0; k < copies; ++k) {
                f.positions.push_back({points[i].first, points[i].second, 0});
                f.corners.push_back({static_cast<int>(f.positions.size()), 0});
            }
        }
        return f;
    };
    // An S-shaped stroke 2 wide along a sine of amplitude 10: 98 corners a side, every 50th
    // corner of the outline repeated.
    std::vector<std::pair<double, double>> stroke;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 98; ++i) {
            const double x = side == 0 ? i * 40.0 / 97 : (97 - i) * 40.0 / 97;
            stroke.emplace_back(x, 10 * std::sin(x * std::numbers::pi / 20) + (side == 0 ? -1 : 1));
        }
    const std::vector<std::pair<double, double>> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    Flat repeatedVertex = withRepeats(u, {});
    repeatedVertex.corners.insert(repeatedVertex.corners.begin() + 5, repeatedVertex.corners[4]);
    repeatedVertex.corners.push_back(repeatedVertex.corners[0]);
    const struct {
        const char* name;
        Flat polygon;
        std::size_t distinctCorners;
    } cases[] = {
        {"U of 10 corners, 2 repeated", withRepeats(u, {3, 7}), 8},
        {"U of 10 corners, the corners of its notch repeated", withRepeats(u, {4, 5}), 8},
        {"U repeating its first corner at the end and a corner of the notch", withRepeats(u, {0, 7, 3}), 8},
        {"U naming two of its vertices twice", repeatedVertex, 8},
        {"S stroke of 200 corners, every 50th repeated", withRepeats(stroke, {48, 97, 146, 195}), 196},
    };
    for (const auto& c : cases) {
        const Flat& f = c.polygon;
        double outline = 0;
        for (std::size_t i = 0; i < f.corners.size(); ++i)
            outline += signedArea({0, 0, 0}, at(f, f.corners[i]), at(f, f.corners[(i + 1) % f.corners.size()]));
        bool crossed = true;
        const auto triangles = triangulatePolygon(f.corners, f.positions, &crossed);
        EXPECT_FALSE(crossed) << c.name;
        EXPECT_EQ(triangles.size(), c.distinctCorners - 2) << c.name << ": the repeats are passed over";
        double total = 0;
        std::size_t flipped = 0;
        for (const auto& t : triangles) {
            const double area = signedArea(at(f, t[0]), at(f, t[1]), at(f, t[2]));
            flipped += area * outline < 0;
            total += std::fabs(area);
        }
        EXPECT_EQ(flipped, 0u) << c.name;
        EXPECT_NEAR(total, std::fabs(outline), 1e-9 * std::fabs(outline)) << c.name;
    }
}

// A polygon folded over an edge at a right angle (as a modeller leaves one bent over the edge of a
// box): seen in the plane of its larger part, the bent part lies along the fold, where the outline
// runs out to a point and back, or runs straight on; where the bent part is the larger, the rest
// lies along the fold there. Every corner stays a corner of the cut; where the larger part is
// bent, the cut runs along the fold, its triangles covering the two parts' own areas.
TEST(Polygon, PolygonBentOverAnEdgeKeepsEveryCorner)
{
    // Thirteen corners in the plane z = 0, from (0, 0) round to (0, 4) on the fold x = 0, then
    // five in the plane x = 0 above it (y, z).
    const std::vector<std::pair<double, double>> larger = {{0, 0},  {-1, -0.5}, {-2, -1}, {-3, -0.5}, {-4, 0},
                                                           {-4.5, 1}, {-4, 2}, {-4.5, 3}, {-4, 4},   {-3, 4.5},
                                                           {-2, 5}, {-1, 4.5}, {0, 4}};
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> bent;
        double area; // of the two parts, in their planes (0: not checked)
    } cases[] = {
        {"out beyond the fold's end and back", {{5, 1}, {3.5, 2}, {2.5, 2.5}, {1.5, 2}, {0.5, 1}}, 0},
        {"straight on along the fold", {{10.0 / 3, 1}, {8.0 / 3, 2}, {2, 2.5}, {4.0 / 3, 2}, {2.0 / 3, 1}}, 0},
        {"large, beyond", {{5, 8}, {3.5, 12}, {2.5, 13}, {1.5, 12}, {0.5, 8}}, 21 + 48},
        {"large, straight on", {{10.0 / 3, 8}, {8.0 / 3, 12}, {2, 13}, {4.0 / 3, 12}, {2.0 / 3, 8}}, 21 + 35 + 1.0 / 3},
        {"large, on its ends", {{4, 8}, {3, 12}, {1, 12}, {0, 8}, {0, 4}}, 21 + 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flat f;
        for (auto [x, y] : larger)
            f.positions.push_back({x, y, 0});
        for (auto [y, z] : c.bent)
            f.positions.push_back({0, y, z});
        for (std::size_t i = 0; i < f.positions.size(); ++i)
            f.corners.push_back({static_cast<int>(i) + 1, 0});
        const auto triangles = triangulatePolygon(f.corners, f.positions);
        EXPECT_EQ(triangles.size(), 16u);
        std::vector<int> uses(f.positions.size(), 0);
        for (const auto& t : triangles)
            for (const ObjCorner& corner : t)
                ++uses[static_cast<std::size_t>(corner.vertex - 1)];
        for (std::size_t i = 0; i < uses.size(); ++i)
            EXPECT_GT(uses[i], 0) << "corner " << i + 1;
        if (c.area > 0) {
            double area = 0;
            for (const auto& t : triangles) {
                const ObjPosition &a = at(f, t[0]), &b = at(f, t[1]), &d = at(f, t[2]);
                const ObjPosition u{b.x - a.x, b.y - a.y, b.z - a.z}, v{d.x - a.x, d.y - a.y, d.z - a.z};
                area += std::hypot(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x) / 2;
            }
            EXPECT_NEAR(area, c.area, 1e-9 * c.area);
        }
    }
}

// An outline that runs back along itself only (a broken export's "f 1 2 1 3", or a square drawn
// there and back) goes round nothing: it gives no two triangles back to back, nothing of area.
TEST(Polygon, OutlinesThatGoRoundNothingCoverNothing)
{
    const struct {
        const char* name;
        Flat polygon;
    } cases[] = {
        {"there and back to two corners", [] {
             Flat f = polygon({{0, 0}, {1, 0}, {0, 1}});
             f.corners = {{1, 0}, {2, 0}, {1, 0}, {3, 0}};
             return f;
         }()},
        {"square there and back", [] {
             Flat f = polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
             f.corners = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 0}, {4, 0}, {3, 0}, {2, 0}};
             return f;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AddedCorner> added;
        const auto triangles = triangulatePolygon(c.polygon.corners, c.polygon.positions, nullptr, &added);
        double area = 0;
        for (const auto& t : triangles)
            area += std::fabs(signedArea(at(c.polygon, t[0]), at(c.polygon, t[1]), at(c.polygon, t[2])));
        EXPECT_EQ(area, 0);
    }
}

// The warning about crossing outlines counts faces and objects in the singular when there is
// one, in every language.
TEST(Polygon, CrossedOutlinesWarningReadsRightForOne)
{
    CrossedOutlines crossed;
    crossed.note("A");
    crossed.note("B");
    crossed.note("B");
    for (int i = 0; i < 9; ++i)
        crossed.note("C" + std::to_string(i));
    const struct {
        int language;
        const char *oneFace, *twoFaces, *oneMoreObject;
    } cases[] = {
        {LangEnglish, "1 face of the object \"A\" crosses itself: it was", "2 faces of the object \"B\" cross themselves",
         "Faces of 1 more object cross themselves."},
        {LangFrench, "1 face de l’objet « A » se croise elle-même", "2 faces de l’objet « B » se croisent", "Des faces de 1 autre objet "},
        {LangGerman, "1 Fläche des Objekts „A“ überschneidet sich", "2 Flächen des Objekts „B“ überschneiden", "von 1 weiteren Objekt "},
        {LangSpanish, "1 cara del objeto «A» se cruza a sí misma", "2 caras del objeto «B» se cruzan", "Caras de 1 objeto más"},
        {LangPortuguese, "1 face do objeto \"A\" se cruza:", "2 faces do objeto \"B\" se cruzam", "Faces de mais 1 objeto se"},
        {LangJapanese, "1個の面（オブジェクト「A」）", "2個の面（オブジェクト「B」）", "ほかに1個のオブジェクト"},
        {LangChinese, "有1个面（对象“A”）", "有2个面（对象“B”）", "另有1个对象"},
    };
    const std::filesystem::path catalogs = catalogFolder();
    for (const auto& c : cases) {
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        RecordingCoreUi ui;
        crossed.report();
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& text = ui.messages[0].text;
        for (const char* part : {c.oneFace, c.twoFaces, c.oneMoreObject})
            EXPECT_NE(text.find(part), std::string::npos) << c.language << ": " << part << " in\n" << text;
    }
    setUiLanguage(LangEnglish);
}

// Outlines that cross or touch themselves at several points (a LightWave sample's zig-zag that
// crosses itself eight times, a star whose corner touches a side): their triangles cover what the
// outline goes round (every point of non-zero winding, counted on a fine grid) once, all facing
// one way.
// Outlines crossing themselves often, and outlines that cross themselves far from their other
// corners in faces many thousands of units across: the cut takes no more points for one than the
// model's normalization does, so what each goes round keeps its area. (The last one's narrow
// lobe, 0.00024 across at its wide end, is one that normalization takes for nothing, and so does
// the cut: its other lobe stays.)
TEST(Polygon, OutlinesCrossingOftenAreCoveredOnce)
{
    const struct {
        const char* name;
        std::vector<std::array<double, 2>> outline;
        double area;
        double tolerance = 0.002;
    } cases[] = {
        {"zig-zag",
         {{-4.45, 0.25}, {-5, -1.85}, {-5.5, 0.8}, {-5, 2.45}, {-1.7, -0.3}, {3.45, 2.7}, {-3.45, -1.85}, {4.25, 1.65}, {-3.1, -2.85},
          {3.85, 0}, {-2.75, -3.5}, {3.5, -2.15}, {-1.65, -3.45}, {-2.25, 2.1}},
         12.065},
        {"knot", {{3, 3}, {0, 1}, {4, 3}, {1, 2}, {0, 0}, {0, 4}}, 5.2487},
        {"wide bow tie", {{3, -265099}, {1, -1}, {-3, -4}, {-1, 0}}, 265097.0000943, 1e-6},
        {"wide, with a narrow lobe", {{0, 0}, {4, 4}, {-65536, 0}, {0, 4}}, 8, 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flat f;
        for (const auto& p : c.outline) {
            f.positions.push_back({p[0], 0, p[1]});
            f.corners.push_back({static_cast<int>(f.positions.size()), 0});
        }
        bool crossed = false;
        std::vector<AddedCorner> added;
        const auto triangles = triangulatePolygon(f.corners, f.positions, &crossed, &added);
        EXPECT_TRUE(crossed);
        auto place = [&](const ObjCorner& corner) {
            return corner.vertex > 0 ? f.positions[static_cast<std::size_t>(corner.vertex - 1)]
                                     : added[static_cast<std::size_t>(-1 - corner.vertex)].position;
        };
        double unsignedArea = 0, signedArea = 0;
        for (const auto& t : triangles) {
            const ObjPosition a = place(t[0]), b = place(t[1]), d = place(t[2]);
            const double y = ((b.z - a.z) * (d.x - a.x) - (b.x - a.x) * (d.z - a.z)) / 2;
            unsignedArea += std::abs(y);
            signedArea += y;
        }
        EXPECT_NEAR(unsignedArea, c.area, c.tolerance * c.area);
        EXPECT_NEAR(std::abs(signedArea), unsignedArea, 1e-9);
    }
}

namespace {

// The star {n/m} as meshfiles::starOutline draws it, in the plane.
std::vector<std::array<double, 2>> star(int n, int m, int start = 0, bool clockwise = false, bool rounded = false, int parts = 1)
{
    std::vector<std::array<double, 2>> out;
    for (const qvx::Vec3& p : meshfiles::starOutline(n, m, start, clockwise, rounded, parts))
        out.push_back({p.x, p.y});
    return out;
}

// The outline with every side split into `parts` by corners along it (each at a + (b - a) k / parts,
// as rounded).
std::vector<std::array<double, 2>> splitSides(const std::vector<std::array<double, 2>>& outline, int parts)
{
    std::vector<std::array<double, 2>> out;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const auto &a = outline[i], &b = outline[(i + 1) % outline.size()];
        for (int k = 0; k < parts; ++k) {
            const double t = static_cast<double>(k) / parts;
            out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
        }
    }
    return out;
}

} // namespace

// Outlines that cross themselves (bow ties, lobes that cancel, stars drawn in one stroke from any
// corner either way round, many corners) and outlines that only touch or run back along
// themselves: the triangles cover what each goes round once, all facing one way, inside it, as
// one piece where it is one (sharing the corners added where it crosses itself, with no open edge
// inside it); only those that cross are named.
TEST(Polygon, OutlinesAreCoveredOnceAsOnePieceAndNamedOnlyWhereTheyCross)
{
    struct Case {
        std::string name;
        std::vector<std::array<double, 2>> outline;
        double area;
        bool crosses;
        std::size_t pieces; // joined by sides of triangles
        double tolerance = 1e-9;
        bool eitherWay = false; // whether it counts as crossing (or convex) is rounding's choice
        std::size_t triangles = 0; // where given: as many as a simple outline of its border takes
    };
    std::vector<Case> cases = {
        {"bow tie of parallel sides", {{0, 0}, {4, 0}, {0, 1}, {4, 1}}, 2, true, 2},
        {"bow tie of uneven sides", {{0, 0}, {3, 3}, {3, 0}, {0, 2}}, 3.9, true, 2},
        {"three bow ties whose lobes cancel", {{0, 0}, {2, 1}, {4, 0}, {6, 1}, {6, 0}, {4, 1}, {2, 0}, {0, 1}}, 3, true, 4},
        {"spike from a side", {{0, 0}, {1, 0}, {1, 0.5}, {2, 0.5}, {1, 0.5}, {1, 1}, {0, 1}}, 1, false, 1},
        {"spike from a corner", {{0, 0}, {1, 0}, {1, 1}, {2, 2}, {1, 1}, {0, 1}}, 1, false, 1},
        {"squares touching at a corner", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}, 2, false, 2},
        {"L hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3, false, 1},
        {"star of 33 corners", star(33, 16, 0, false), meshfiles::starCover(33, 16), true, 1},
        // Found by the fuzz target: three sides crossing at one point, two crossing at a corner of a
        // third, an outline that goes round twice, a hole left inside, a spike across a side.
        {"three sides through one point", {{1, 0}, {3, 1}, {4, 0}, {0, 1}, {3, 6}, {3, 4}, {3, 6}, {4, 1}, {0, 0}}, 11.85, true, 2},
        {"two sides crossing at a corner", {{1, 3}, {7, 6}, {6, 7}, {2, 3}, {6, 5}, {2, 1}, {3, 4}, {1, 6}, {0, 0}}, 10.9, true, 4},
        {"gone round twice", {{7, 0}, {4, 2}, {0, 2}, {6, 0}, {3, 2}, {0, 0}, {7, 0}, {4, 2}, {0, 2}, {6, 0}, {3, 2}, {0, 0}}, 9, true, 1},
        {"hole inside", {{2, 3}, {3, 0}, {5, 7}, {0, 0}, {6, 2}, {2, 2}, {5, 6}}, 10.261407890355258, true, 1},
        {"spike across a side", {{3, 1}, {2, 6}, {2, 1}, {2, 3}, {0, 2}}, 4, true, 1},
        // A spike from a corner, every side split in 48: the corners along a side stay corners of the
        // triangles beside it, though rounding takes them off its line.
        // (Rounded, the way back crosses the way out: it is named.)
        {"spike from a corner, sides split", splitSides({{0, 4}, {0, 0}, {3, 3}, {7, 5}, {3, 3}}, 48), 6, true, 1},
        // Two sides crossing at a corner along a third, every side split in 64 (as the fuzz target
        // found it): a corner that comes in between sides crossing there leaves their order untold.
        {"two sides crossing at a corner along a third, sides split", splitSides({{4, 2}, {6, 6}, {3, 0}, {1, 6}, {5, 7}, {5, 0}}, 64),
         18, true, 1},
        // A spike running back along itself from a corner, every side split in 9 (as the fuzz
        // target found it): slanted, the corners of its way out and back meet in space only to
        // within rounding, which folds nothing.
        {"spike back along itself, sides split", splitSides({{3, 0}, {0, 6}, {1, 0}, {3, 0}, {3, 6}}, 9), 6, false, 1, 1e-9, true},
        // A corner on the line between two others that are not its neighbours (as the fuzz target
        // found it): slanted, rounding puts it just outside the ear whose side that line is.
        {"corner on a line between two others", {{3, 7}, {7, 3}, {4, 3}, {5, 4}, {0, 0}, {1, 6}}, 20.5, false, 1},
        // Sides running along each other, which rounding has cross anywhere.
        {"sides along a diagonal", {{7, 7}, {7, 7}, {7, 7}, {0, 0}, {6, 0}, {6, 6}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}, 18, false, 1, 1e-9, true},
    };
    // Stars with corners along their sides (some rounded as a Metasequoia file keeps them), and
    // stars of many corners.
    for (const auto& [n, m, parts, rounded] : {std::tuple{5, 2, 2, false}, {5, 2, 2, true}, {7, 3, 2, false}, {7, 3, 2, true},
                                                {7, 3, 3, false}, {8, 3, 8, false}, {13, 5, 5, false}, {9, 4, 8, false},
                                                {9, 4, 8, true}, {65, 8, 1, false}, {200, 9, 1, false}})
        cases.push_back({"star {" + std::to_string(n) + "/" + std::to_string(m) + "} of " + std::to_string(n * parts) + " corners" +
                             (rounded ? ", rounded" : ""),
                         star(n, m, 0, false, rounded, parts), meshfiles::starCover(n, m), true, 1, rounded ? 1e-5 : 1e-9});
    for (auto [n, m] : {std::pair{5, 2}, {7, 2}, {7, 3}})
        for (int start = 0; start < n; ++start)
            for (bool clockwise : {false, true})
                for (bool rounded : {false, true})
                    cases.push_back({"star {" + std::to_string(n) + "/" + std::to_string(m) + "} from corner " +
                                         std::to_string(start) + (clockwise ? " clockwise" : "") + (rounded ? ", rounded" : ""),
                                     star(n, m, start, clockwise, rounded), meshfiles::starCover(n, m), true, 1, rounded ? 1e-5 : 1e-9,
                                     false, static_cast<std::size_t>(2 * n - 2)});
    // Each in the plane z = 0, and in a slanted one: (x, y) going to (x, 0.6 y, 0.8 y).
    for (std::size_t k = 0; k < 2 * cases.size(); ++k) {
        const Case& c = cases[k / 2];
        const bool slanted = k % 2 == 1;
        SCOPED_TRACE(c.name + (slanted ? ", slanted" : ""));
        const double rise = slanted ? 0.6 : 1, slope = slanted ? 0.8 : 0;
        Flat f;
        for (const auto& p : c.outline) {
            f.positions.push_back({p[0], p[1] * rise, p[1] * slope});
            f.corners.push_back({static_cast<int>(f.positions.size()), 0});
        }
        if (!c.eitherWay) {
            EXPECT_EQ(isConvexPolygon(f.corners, f.positions), false);
        }
        bool crossed = !c.crosses;
        std::vector<AddedCorner> added;
        bool rough = true;
        const auto triangles = triangulatePolygon(f.corners, f.positions, &crossed, &added, &rough);
        EXPECT_FALSE(rough);
        if (!c.eitherWay) {
            EXPECT_EQ(crossed, c.crosses);
        }
        // In the plane's own coordinates (x, along the slant).
        auto place = [&](const ObjCorner& corner) {
            const ObjPosition p = corner.vertex > 0 ? f.positions.at(static_cast<std::size_t>(corner.vertex - 1))
                                                    : added.at(static_cast<std::size_t>(-1 - corner.vertex)).position;
            return std::array<double, 2>{p.x, p.y / rise};
        };
        double unsignedArea = 0, signedArea = 0;
        std::map<std::pair<int, int>, int> sides; // used, each way counted by its sign
        for (const auto& t : triangles) {
            const auto a = place(t[0]), b = place(t[1]), d = place(t[2]);
            const double twice = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
            unsignedArea += std::abs(twice) / 2;
            signedArea += twice / 2;
            for (int k = 0; k < 3; ++k) {
                const int from = t[static_cast<std::size_t>(k)].vertex, to = t[static_cast<std::size_t>((k + 1) % 3)].vertex;
                sides[{std::min(from, to), std::max(from, to)}] += from < to ? 1 : -1;
            }
        }
        EXPECT_NEAR(unsignedArea, c.area, c.tolerance * c.area);
        EXPECT_NEAR(std::abs(signedArea), unsignedArea, 1e-9) << "all facing one way";
        if (c.triangles != 0) {
            EXPECT_EQ(triangles.size(), c.triangles);
        }
        // Each side of a triangle is one of another triangle's, the other way, or lies on the outline.
        auto onOutline = [&](const std::array<double, 2>& q) {
            for (std::size_t i = 0; i < c.outline.size(); ++i) {
                const auto& a = c.outline[i];
                const auto& b = c.outline[(i + 1) % c.outline.size()];
                const double dx = b[0] - a[0], dy = b[1] - a[1];
                const double t = std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                if (std::hypot(a[0] + dx * t - q[0], a[1] + dy * t - q[1]) < 1e-5)
                    return true;
            }
            return false;
        };
        // No corner of a triangle lies on another triangle's side or inside it but at its corners:
        // the triangles that meet there share it.
        double extent = 0;
        for (const auto& q : c.outline)
            extent = std::max({extent, std::fabs(q[0] - c.outline[0][0]), std::fabs(q[1] - c.outline[0][1])});
        std::map<int, ObjCorner> points;
        for (const auto& t : triangles)
            for (const ObjCorner& corner : t)
                points[corner.vertex] = corner;
        for (const auto& [number, point] : points) {
            const auto q = place(point);
            for (const auto& t : triangles) {
                std::array<std::array<double, 2>, 3> corner;
                bool isCorner = false;
                for (std::size_t k = 0; k < 3; ++k) {
                    corner[k] = place(t[k]);
                    isCorner = isCorner || corner[k] == q;
                }
                double least = std::numeric_limits<double>::infinity();
                bool inside = true;
                for (std::size_t k = 0; k < 3; ++k) {
                    const auto &a = corner[k], &b = corner[(k + 1) % 3];
                    const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
                    const double off = ((b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0])) / length;
                    inside = inside && off * (signedArea >= 0 ? 1 : -1) > -1e-9 * extent;
                    least = std::min(least, std::fabs(off));
                }
                double nearest = std::numeric_limits<double>::infinity();
                for (const auto& k : corner)
                    nearest = std::min(nearest, std::hypot(k[0] - q[0], k[1] - q[1]));
                EXPECT_FALSE(!isCorner && inside && nearest > 1e-9 * extent)
                    << "corner (" << q[0] << ", " << q[1] << ") " << (least <= 1e-9 * extent ? "on a side" : "inside") << " of a triangle";
            }
        }
        for (const auto& [side, ways] : sides) {
            if (ways == 0)
                continue;
            const auto a = place({side.first, 0}), b = place({side.second, 0});
            EXPECT_TRUE(onOutline({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}))
                << "an open side inside, from (" << a[0] << ", " << a[1] << ") to (" << b[0] << ", " << b[1] << ")";
        }
        // The pieces: triangles joined through the sides they share.
        std::vector<std::size_t> piece(triangles.size());
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = i;
        auto root = [&](std::size_t i) {
            while (piece[i] != i)
                i = piece[i] = piece[piece[i]];
            return i;
        };
        std::map<std::pair<int, int>, std::size_t> firstWith;
        for (std::size_t i = 0; i < triangles.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const int from = triangles[i][static_cast<std::size_t>(k)].vertex;
                const int to = triangles[i][static_cast<std::size_t>((k + 1) % 3)].vertex;
                const auto [it, isNew] = firstWith.try_emplace({std::min(from, to), std::max(from, to)}, i);
                if (!isNew)
                    piece[root(i)] = root(it->second);
            }
        std::size_t pieces = 0;
        for (std::size_t i = 0; i < piece.size(); ++i)
            pieces += root(i) == i;
        EXPECT_EQ(pieces, c.pieces);
    }
}

