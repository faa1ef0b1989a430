/*
 * Checks the vector, matrix and plane geometry helpers against results worked out by hand. Most of
 * the plane tests are tables of cases that concentrate on the limits: points on a border, shared
 * ends, parallel lines and shapes without area. Where a function reports through an output
 * argument, the test often fills it with an impossible value first, which shows whether it was
 * written or left alone. Results of real arithmetic are compared with a tolerance of 1e-12, while
 * values that must stay untouched are compared exactly.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "core/geometry/Geometry.h"

using qvx::Vec2;
using qvx::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Vectors, CrossAngleAndNormalize)
{
    // X cross Y gives +Z, which fixes the right-handed convention. The 2D product is positive when
    // the second vector lies counterclockwise from the first.
    EXPECT_EQ(qvx::cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_GT(qvx::cross(Vec2(1, 0), Vec2(0, 1)), 0.0);
    EXPECT_NEAR(qvx::angle(Vec3(1, 0, 0), Vec3(0, 0, 3)), kPi / 2, 1e-12);
    EXPECT_NEAR(qvx::angle(Vec3(1, 0, 0), Vec3(-2, 0, 0)), kPi, 1e-12);
    Vec3 v(3, 0, 4);
    // normalize returns the length the vector had before: sqrt(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(v.normalize(), 5.0);
    EXPECT_DOUBLE_EQ(v.length(), 1.0);
    Vec2 zero;
    EXPECT_EQ(zero.normalize(), 0.0);
    EXPECT_EQ(zero, Vec2(0, 0)); // a zero vector stays zero instead of turning into NaN
    EXPECT_DOUBLE_EQ(qvx::distance(0, 0, 3, 4), 5.0);
    // A new box has to be empty rather than a point at the origin. Starting from zero, the point
    // (2, -1) would leave minX at 0 and maxY at 0.
    qvx::Box2 box;
    box.extend({2, -1});
    EXPECT_EQ(box.minX, 2.0);
    EXPECT_EQ(box.maxX, 2.0);
    EXPECT_EQ(box.minY, -1.0);
    EXPECT_EQ(box.maxY, -1.0);
}

TEST(Mat4, InverseTimesMatrixIsIdentity)
{
    qvx::Mat4 m;
    m.set({2, 0, 1, 3, 1, 3, 0, -1, 0, 1, 4, 2, 0, 0, 0, 1});
    // invert works in place, so the original is kept for the product and the determinant.
    qvx::Mat4 inv = m;
    inv.invert();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += m(r, k) * inv(k, c);
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
        }
    }
    // Expands the linear block along its first row: 2 * 12 + 1 * 1 = 25. The last row is 0, 0, 0,
    // 1, so the translation column adds nothing.
    EXPECT_NEAR(m.determinant(), 2 * (3 * 4 - 0) - 0 + 1 * (1 * 1 - 0), 1e-12);
}

TEST(Mat4, SingularAndIdentityInverse)
{
    qvx::Mat4 singular;
    // The second row is twice the first, so there is no inverse and the matrix must be left
    // exactly as it was.
    singular.set({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 0, 1});
    const qvx::Mat4 before = singular;
    singular.invert();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(singular.m[i], before.m[i]);

    qvx::Mat4 id = qvx::Mat4::identity();
    id.invert();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(id.m[i], qvx::Mat4::identity().m[i]);
}

TEST(Mat4, RotationTranslationAndNorm)
{
    qvx::Mat4 m = qvx::Mat4::identity();
    m.setRotation(Vec3(0, 0, 5), kPi / 2); // axis is normalised
    m.setTranslation(1, 2, 3);
    // A quarter turn about Z takes (1, 0, 0) to (0, 1, 0), and the translation (1, 2, 3) then
    // gives (1, 3, 3).
    const Vec3 p = m.transformPoint({1, 0, 0});
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 3.0, 1e-12);
    EXPECT_NEAR(p.z, 3.0, 1e-12);
    // Scales only the 3 x 3 block: the norm doubles from 1 to 2, while the translation in the last
    // column keeps its 1.
    m.scaleLinear(2.0);
    EXPECT_NEAR(m.linearNorm(), 2.0, 1e-12);
    EXPECT_EQ(m(0, 3), 1.0);
    const qvx::Vec4 v = m * qvx::Vec4(0, 0, 0, 1);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.w, 1.0);
}

TEST(Geometry2D, PointInBoxBordersAndOrder)
{
    const Vec2 a(0, 0), b(4, 2);
    // The box is closed, so corners and sides count as inside, and its two corners may be given in
    // either order.
    for (const Vec2& p : {Vec2(0, 0), Vec2(4, 2), Vec2(2, 0), Vec2(4, 1), Vec2(1, 1)}) {
        EXPECT_TRUE(qvx::isPointInBox(p, a, b));
        EXPECT_TRUE(qvx::isPointInBox(p, b, a));
    }
    // The border has no tolerance: 1e-7 past it is already outside.
    EXPECT_FALSE(qvx::isPointInBox({4.0000001, 1}, a, b));
}

TEST(Geometry2D, Outcodes)
{
    // The code is a sum of bits: 1 above the largest y, 2 below the smallest y, 4 right of the
    // largest x, 8 left of the smallest x. (11, 11) gives 4 + 1 = 5 and (-1, -1) gives 8 + 2 = 10.
    // A point on the border gets 0.
    struct Case {
        double x, y;
        int code;
    } cases[] = {{5, 5, 0}, {10, 10, 0}, {5, 11, 1}, {5, -1, 2}, {11, 5, 4}, {-1, 5, 8}, {11, 11, 5}, {-1, -1, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(qvx::computeOutcode(c.x, c.y, 0, 10, 0, 10), c.code) << c.x << "," << c.y;
}

TEST(Geometry2D, ClipSegmentToRect)
{
    struct Case {
        double x0, y0, x1, y1;
        bool inside;
        Vec2 out0, out1;
    } cases[] = {
        {1, 1, 2, 2, true, {1, 1}, {2, 2}},         // wholly inside: unchanged
        {1, 11, 5, 12, false, {}, {}},              // above max y
        {-5, 5, 15, 5, true, {0, 5}, {10, 5}},      // crosses two sides
        {0, 0, 10, 0, true, {0, 0}, {10, 0}},       // along a border
        {-5, -5, 15, 15, true, {0, 0}, {10, 10}},   // through two corners
        {15, 5, 5, 15, true, {10, 10}, {10, 10}},   // touches a corner only
    };
    for (const Case& c : cases) {
        // When nothing of the segment is inside, the outputs must keep these values.
        Vec2 o0(-99, -99), o1(-99, -99);
        EXPECT_EQ(qvx::clipSegmentToRect(c.x0, c.y0, c.x1, c.y1, 0, 10, 0, 10, o0, o1), c.inside);
        if (c.inside) {
            EXPECT_NEAR(o0.x, c.out0.x, 1e-12);
            EXPECT_NEAR(o0.y, c.out0.y, 1e-12);
            EXPECT_NEAR(o1.x, c.out1.x, 1e-12);
            EXPECT_NEAR(o1.y, c.out1.y, 1e-12);
        } else {
            EXPECT_EQ(o0, Vec2(-99, -99));
            EXPECT_EQ(o1, Vec2(-99, -99));
        }
    }
}

TEST(Geometry2D, ClipTerminatesOnNonFiniteInput)
{
    Vec2 o0, o1;
    const double inf = INFINITY;
    // The results are ignored, because the point is only that both calls return. Infinite ends can
    // turn into NaN during clipping, and NaN fails every ordered comparison, so a loop waiting for
    // an end to come inside might never stop.
    qvx::clipSegmentToRect(-inf, 5, inf, 5, 0, 10, 0, 10, o0, o1);
    qvx::clipSegmentToRect(NAN, NAN, 5, 5, 0, 10, 0, 10, o0, o1);
    SUCCEED();
}

TEST(Geometry2D, SegmentsIntersect)
{
    // The last argument of segmentsIntersect decides whether mere contact counts. Without it only
    // a proper crossing does; with it shared ends, collinear overlap and an end lying on the other
    // segment count too.
    struct Case {
        Vec2 a, b, c, d;
        bool strict, touching;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true},     // proper crossing
        {{0, 0}, {1, 0}, {1, 0}, {2, 1}, false, true},    // shared end point
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false, true},    // collinear overlap
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false, false},   // collinear apart (box rejection)
        {{0, 0}, {2, 0}, {1, 1}, {1, 3}, false, false},   // apart
        {{0, 0}, {2, 0}, {1, 0}, {1, 3}, false, true},    // T-touch
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvx::segmentsIntersect(c.a, c.b, c.c, c.d, false), c.strict);
        EXPECT_EQ(qvx::segmentsIntersect(c.a, c.b, c.c, c.d, true), c.touching);
    }
}

TEST(Geometry2D, TriangleOverlapArea)
{
    // diameter is the greatest distance between two points of the overlap. For the corner poking
    // in, the line x + y = 4 cuts off a triangle with legs of 1 at (1.5, 1.5): area 0.5, diameter
    // sqrt(2). The thin wedge runs from the origin to x = 10 between y = 0.5 and y = 1: area 10 *
    // 0.5 / 2 = 2.5, longest side sqrt(100 + 1).
    struct Case {
        const char* what;
        Vec2 a, b, c, d, e, f;
        double area, diameter;
    } cases[] = {
        {"the same triangle", {0, 0}, {4, 0}, {0, 4}, {0, 0}, {4, 0}, {0, 4}, 8.0, std::sqrt(32.0)},
        {"the same, other winding", {0, 0}, {4, 0}, {0, 4}, {0, 4}, {4, 0}, {0, 0}, 8.0, std::sqrt(32.0)},
        {"along a shared side", {0, 0}, {4, 0}, {0, 4}, {4, 0}, {0, 4}, {4, 4}, 0.0, 0.0},
        {"at a shared corner", {0, 0}, {4, 0}, {0, 4}, {4, 0}, {8, 0}, {8, 4}, 0.0, 0.0},
        {"apart", {0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}, {5, 6}, 0.0, 0.0},
        {"one inside the other", {0, 0}, {10, 0}, {0, 10}, {1, 1}, {3, 1}, {1, 3}, 2.0, std::sqrt(8.0)},
        {"a corner poking in", {0, 0}, {4, 0}, {0, 4}, {1.5, 1.5}, {5.5, 1.5}, {1.5, 5.5}, 0.5, std::sqrt(2.0)},
        {"a thin wedge at a shared corner", {0, 0}, {10, 0}, {10, 1}, {0, 0}, {10, 0.5}, {10, 2}, 2.5, std::sqrt(101.0)},
        {"no area", {0, 0}, {1, 1}, {2, 2}, {0, 0}, {4, 0}, {0, 4}, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Starts negative so that a diameter of 0 has to be written by the function, also when the
        // triangles do not overlap.
        double diameter = -1.0;
        EXPECT_NEAR(qvx::triangleOverlapArea(k.a, k.b, k.c, k.d, k.e, k.f, &diameter), k.area, 1e-12);
        EXPECT_NEAR(diameter, k.diameter, 1e-12);
        // The order of the triangles does not matter.
        EXPECT_NEAR(qvx::triangleOverlapArea(k.d, k.e, k.f, k.a, k.b, k.c), k.area, 1e-12);
    }
}

TEST(Geometry2D, SegmentIntersectionPoint)
{
    Vec2 out(-7, -7);
    EXPECT_TRUE(qvx::segmentIntersectionPoint({0, 0}, {2, 2}, {0, 2}, {2, 0}, out));
    EXPECT_NEAR(out.x, 1.0, 1e-12);
    EXPECT_NEAR(out.y, 1.0, 1e-12);

    // Crossing exactly at an end point counts.
    EXPECT_TRUE(qvx::segmentIntersectionPoint({0, 0}, {1, 0}, {1, 0}, {1, 1}, out));
    EXPECT_NEAR(out.x, 1.0, 1e-12);
    EXPECT_NEAR(out.y, 0.0, 1e-12);

    // Parallel: false and the output untouched.
    out = {-7, -7};
    // Both directions are (2, 2), so there is no single point to report.
    EXPECT_FALSE(qvx::segmentIntersectionPoint({0, 0}, {2, 2}, {1, 0}, {3, 2}, out));
    EXPECT_EQ(out, Vec2(-7, -7));

    // Lines meet outside both segments: false, but the output holds the lines' intersection.
    EXPECT_FALSE(qvx::segmentIntersectionPoint({0, 0}, {4, 4}, {3, 0}, {4, 2}, out));
    EXPECT_NEAR(out.x, 6.0, 1e-12);
    EXPECT_NEAR(out.y, 6.0, 1e-12);
}

TEST(Geometry2D, PointSegmentDistance)
{
    // t is the position of the foot of the perpendicular along the segment and is not limited to 0
    // to 1, while the distance is measured to the nearest end outside that range. For (-3, 4) t is
    // -0.3, yet the distance is the 5 to (0, 0). Equal ends give t = 0 instead of a division by
    // zero.
    struct Case {
        double x0, y0, x1, y1, px, py, dist, t;
    } cases[] = {
        {0, 0, 10, 0, 5, 3, 3, 0.5},
        {0, 0, 10, 0, -3, 4, 5, -0.3},
        {0, 0, 10, 0, 13, 4, 5, 1.3},
        {1, 1, 1, 1, 4, 5, 5, 0},  // both ends equal
    };
    for (const Case& c : cases) {
        double t = -99;
        EXPECT_NEAR(qvx::pointSegmentDistance(c.x0, c.y0, c.x1, c.y1, c.px, c.py, t), c.dist, 1e-12);
        EXPECT_NEAR(t, c.t, 1e-12);
    }
}

TEST(Geometry2D, TriangleApexFromSides)
{
    Vec2 apex;
    // The 4 is the distance from the apex to the second base corner, the 3 the distance to the
    // first. That puts the foot at (25 + 9 - 16) / 10 = 1.8 and the height at sqrt(9 - 1.8 * 1.8)
    // = 2.4. The flag chooses the side: false is left of the base direction, true is right.
    qvx::triangleApexFromSides(apex, {0, 0}, {5, 0}, 4.0, 3.0, false);
    EXPECT_NEAR(apex.x, 1.8, 1e-12);
    EXPECT_NEAR(apex.y, 2.4, 1e-12);
    qvx::triangleApexFromSides(apex, {0, 0}, {5, 0}, 4.0, 3.0, true);
    EXPECT_NEAR(apex.x, 1.8, 1e-12);
    EXPECT_NEAR(apex.y, -2.4, 1e-12);
    // Sides too short to meet: on the line pq at a = (d^2 + rp^2 - rq^2) / 2d.
    qvx::triangleApexFromSides(apex, {0, 0}, {10, 0}, 3.0, 2.0, false);
    EXPECT_NEAR(apex.x, 4.75, 1e-12);
    EXPECT_NEAR(apex.y, 0.0, 1e-12);
    // Coincident base corners give a finite result.
    qvx::triangleApexFromSides(apex, {1, 2}, {1, 2}, 3.0, 3.0, false);
    EXPECT_TRUE(std::isfinite(apex.x) && std::isfinite(apex.y));
}

TEST(Geometry2D, PointOrientation)
{
    const Vec2 a(0, 0), b(2, 0);
    // 1 means left of the line from a to b and -1 right of it. Points on the line get 2 between
    // the ends, ends included, and 0 beyond them.
    struct Case {
        Vec2 p;
        int result;
    } cases[] = {{{1, 1}, 1}, {{1, -1}, -1}, {{1, 0}, 2}, {{0, 0}, 2}, {{2, 0}, 2}, {{3, 0}, 0}, {{-1, 0}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(qvx::pointOrientation(a, b, c.p), c.result) << c.p.x << "," << c.p.y;
}

TEST(Geometry2D, PointInTriangle)
{
    // Points on the sides and corners count as inside, and both windings must agree. (2, 2) lies
    // on the slanted side x + y = 4.
    const Vec2 a(0, 0), b(4, 0), c(0, 4);
    struct Case {
        Vec2 p;
        bool inside;
    } cases[] = {{{0, 0}, true},  {{2, 0}, true},  {{2, 2}, true},   {{1, 1}, true},
                 {{5, 0}, false}, {{-1, 0}, false}, {{3, 3}, false}, {{1, -0.5}, false}};
    for (const Case& t : cases) {
        EXPECT_EQ(qvx::isPointInTriangle(t.p, a, b, c), t.inside) << t.p.x << "," << t.p.y;
        EXPECT_EQ(qvx::isPointInTriangle(t.p, a, c, b), t.inside) << "clockwise " << t.p.x << "," << t.p.y;
    }
}

TEST(Geometry2D, SegmentIntersectsBox)
{
    const Vec2 a(0, 0), b(10, 10);
    EXPECT_TRUE(qvx::segmentIntersectsBox({5, 5}, {20, 20}, a, b));    // an end inside
    // Neither end is inside here, so testing the ends alone would miss the crossing. The corners
    // of the box are also given in reverse order.
    EXPECT_TRUE(qvx::segmentIntersectsBox({-5, 5}, {15, 5}, b, a));    // crosses two sides
    EXPECT_FALSE(qvx::segmentIntersectsBox({-5, -1}, {15, -1}, a, b)); // passes below
    EXPECT_TRUE(qvx::segmentIntersectsBox({10, 5}, {20, 5}, a, b));    // end on the border
}

} // namespace
