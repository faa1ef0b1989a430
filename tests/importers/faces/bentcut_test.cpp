#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BentFaceTable.h"
#include "importers/faces/BendCut.h"
#include "importers/faces/FaceCut.h"

// The programmes of the cut that follows a face's surface against every cut of small faces, and
// against the programme that keeps every neighbouring triangle on the table's large faces.

using qvx::Vec3;

// Above kExactCorners corners a programme weighs each fold against the triangle the run beside it
// chose for itself, not against each triangle that may lie there: on the table's faces of more
// corners (bands, cones and curled strips of 18 to 162 corners) it finds a cut of the weight the
// exact programme (run here without that limit) finds.
TEST(BentCut, AboveTheExactLimitTheTablesFacesWeighAsTheExactCut)
{
    int compared = 0;
    for (const bentfaces::Face& face : bentfaces::pieceFaces()) {
        if (face.corners.size() <= faces::kExactCorners)
            continue;
        std::vector<ObjCorner> corners;
        std::vector<ObjPosition> positions;
        for (const Vec3& p : face.corners) {
            positions.push_back({p.x, p.y, p.z});
            corners.push_back({static_cast<int>(positions.size()), 0});
        }
        for (const auto weighing : {faces::SurfaceWeighing::Smoothest, faces::SurfaceWeighing::FewestFolds}) {
            const double found = faces::weightOf(corners, positions, faces::cutWeighed(corners, positions, weighing), weighing);
            const double exact = faces::weightOf(corners, positions, faces::cutWeighed(corners, positions, weighing, SIZE_MAX), weighing);
            EXPECT_LE(found, exact + 1e-9 * exact) << face.name << ", weighing " << static_cast<int>(weighing);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 72);
}

namespace {

// Every cut of the outline's corners from `runs` on (each run of corners from i round to j, closed
// by the side j i, cut by a triangle on it with each corner between as apex in turn).
void everyCut(const std::vector<ObjCorner>& corners, std::vector<std::pair<int, int>> runs, faces::Triangles& cut,
              std::vector<faces::Triangles>& out)
{
    if (runs.empty()) {
        out.push_back(cut);
        return;
    }
    const auto [i, j] = runs.back();
    runs.pop_back();
    if (j - i < 2) {
        everyCut(corners, runs, cut, out);
        return;
    }
    for (int k = i + 1; k < j; ++k) {
        cut.push_back({corners[static_cast<std::size_t>(i)], corners[static_cast<std::size_t>(k)], corners[static_cast<std::size_t>(j)]});
        auto more = runs;
        more.push_back({i, k});
        more.push_back({k, j});
        everyCut(corners, more, cut, out);
        cut.pop_back();
    }
}

} // namespace

// Each programme of the cut that follows a surface finds the best cut by its own weighing (the
// folds it weighs depend on the triangles on both sides of each): on faces of up to nine corners,
// the table's as built, moved a little at random, and at random, no cut of all there are weighs
// less.
TEST(BentCut, EachWeighingFindsTheBestCutByItself)
{
    std::mt19937 random(3);
    std::vector<std::vector<Vec3>> outlines;
    for (const bentfaces::Face& face : bentfaces::pieceFaces())
        if (face.corners.size() <= 9) {
            std::normal_distribution<double> moved(0, 0.02);
            for (int copy = 0; copy < 2; ++copy) {
                outlines.push_back(face.corners);
                if (copy == 1)
                    for (Vec3& p : outlines.back())
                        p = p + Vec3{moved(random), moved(random), moved(random)};
            }
        }
    std::uniform_real_distribution<double> within(-1, 1);
    for (int k = 0; k < 200; ++k) {
        const int n = 5 + k % 5;
        std::vector<Vec3> outline;
        for (int c = 0; c < n; ++c) {
            const double a = 2 * std::acos(-1.0) * c / n;
            outline.push_back({std::cos(a) + 0.3 * within(random), std::sin(a) + 0.3 * within(random), 0.5 * within(random)});
        }
        outlines.push_back(outline);
    }
    int worse = 0;
    for (const std::vector<Vec3>& outline : outlines) {
        std::vector<ObjCorner> corners;
        std::vector<ObjPosition> positions;
        for (const Vec3& p : outline) {
            positions.push_back({p.x, p.y, p.z});
            corners.push_back({static_cast<int>(positions.size()), 0});
        }
        std::vector<faces::Triangles> cuts;
        faces::Triangles cut;
        everyCut(corners, {{0, static_cast<int>(corners.size()) - 1}}, cut, cuts);
        for (const auto weighing : {faces::SurfaceWeighing::LeastArea, faces::SurfaceWeighing::Smoothest, faces::SurfaceWeighing::FewestFolds}) {
            double least = std::numeric_limits<double>::infinity();
            for (const faces::Triangles& each : cuts)
                least = std::min(least, faces::weightOf(corners, positions, each, weighing));
            const double found = faces::weightOf(corners, positions, faces::cutWeighed(corners, positions, weighing), weighing);
            if (found > least + 1e-9 * std::max(1.0, least) && ++worse <= 5)
                ADD_FAILURE() << "weighing " << static_cast<int>(weighing) << " of a face of " << corners.size()
                              << " corners: found " << found << ", the best weighs " << least;
        }
    }
    EXPECT_EQ(worse, 0) << "of " << 3 * outlines.size();
}

namespace {

// A face as a file gives it, and what its cut should come to: the pieces it is made of (each
// triangle within one), or else the area of its surface, to within `slack` of it.
struct GivenFace {
    std::string name;
    std::vector<Vec3> corners;
    std::vector<std::array<double, 2>> uvs; // none: the file gives none
    std::vector<std::vector<int>> pieces;
    double area = 0;
    double slack = 0.005;
};

Vec3 roundedTo(const Vec3& p, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return {std::round(p.x * scale) / scale, std::round(p.y * scale) / scale, std::round(p.z * scale) / scale};
}

// The half of a cone's side (radii `bottom` and `top`, `height` high, standing on its base) of
// `segments` segments, written with `decimals` decimals; its pieces are its segments.
GivenFace halfCone(int segments, double bottom, double top, double height, int decimals)
{
    GivenFace face;
    char name[128];
    std::snprintf(name, sizeof name, "%d segments of half a cone %g across, %d decimals", segments, 2 * bottom, decimals);
    face.name = name;
    const double pi = std::acos(-1.0);
    std::vector<Vec3> second;
    for (int k = 0; k <= segments; ++k) {
        const double a = pi * k / segments;
        face.corners.push_back(roundedTo({bottom * std::cos(a), bottom * std::sin(a), 0}, decimals));
        second.push_back(roundedTo({top * std::cos(a), top * std::sin(a), height}, decimals));
    }
    face.corners.insert(face.corners.end(), second.rbegin(), second.rend());
    const int m = segments + 1;
    for (int k = 0; k + 1 < m; ++k)
        face.pieces.push_back({k, k + 1, 2 * m - 2 - k, 2 * m - 1 - k});
    return face;
}

// A star of `points` points (radii 50 and 25) on the saddle z = 0.5 sin 2t, its texture coordinates
// its (x, y) (as a projection from above gives them), each moved by up to `warp` along a wave, and
// the area of the saddle within it.
GivenFace starOnSaddle(int points, double warp = 0)
{
    GivenFace face;
    face.name = std::to_string(points) + "-point star on a saddle, its texture its (x, y)" + (warp > 0 ? " warped" : "");
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 2 * points; ++k) {
        const double t = pi * k / points, r = k % 2 == 0 ? 50 : 25;
        face.corners.push_back({r * std::cos(t), r * std::sin(t), 0.5 * std::sin(2 * t)});
        const double x = face.corners.back().x, y = face.corners.back().y;
        face.uvs.push_back({x + warp * std::sin(y / 7), y + warp * std::sin(x / 7)});
    }
    // The saddle over the star: along each direction t out to the star's outline R(t), the area
    // grows by sqrt(r^2 + (dz/dt)^2) dr dt.
    auto along = [](double R, double c) {
        return c == 0 ? R * R / 2 : (R * std::sqrt(R * R + c * c) + c * c * std::asinh(R / std::fabs(c))) / 2;
    };
    const int steps = 400;
    for (std::size_t k = 0; k < face.corners.size(); ++k) {
        const Vec3& a = face.corners[k];
        const Vec3& b = face.corners[(k + 1) % face.corners.size()];
        const double from = pi * static_cast<double>(k) / points, h = pi / points / steps;
        for (int s = 0; s <= steps; ++s) {
            const double t = from + s * h, dx = std::cos(t), dy = std::sin(t);
            const double R = (a.x * b.y - a.y * b.x) / (dx * (b.y - a.y) - dy * (b.x - a.x));
            const double w = s == 0 || s == steps ? 1 : (s % 2 == 1 ? 4 : 2); // Simpson
            face.area += w * h / 3 * along(R, std::cos(2 * t));
        }
    }
    face.slack = 0.01;
    return face;
}

// Cuts the face as given, in double and in single precision, and checks the cut: each triangle
// within one of its pieces, or its area within `slack` of the surface's.
void expectCutAlongItsSurface(const GivenFace& face)
{
    for (bool single : {false, true}) {
        SCOPED_TRACE(face.name + (single ? ", in single precision" : ""));
        std::vector<ObjCorner> corners;
        std::vector<ObjPosition> positions;
        std::vector<Vec3> at;
        for (const Vec3& p : face.corners) {
            at.push_back(single ? Vec3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)} : p);
            positions.push_back({at.back().x, at.back().y, at.back().z});
            corners.push_back({static_cast<int>(positions.size()), static_cast<int>(face.uvs.empty() ? 0 : positions.size())});
        }
        SurfaceHints hints;
        hints.uvs = face.uvs.empty() ? nullptr : &face.uvs;
        const faces::Triangles cut = triangulatePolygon(corners, positions, nullptr, nullptr, nullptr, &hints);
        ASSERT_EQ(cut.size(), corners.size() - 2);
        double area = 0;
        int across = 0;
        for (const auto& t : cut) {
            area += bentfaces::triangleArea(at[static_cast<std::size_t>(t[0].vertex - 1)], at[static_cast<std::size_t>(t[1].vertex - 1)],
                                            at[static_cast<std::size_t>(t[2].vertex - 1)]);
            bool within = face.pieces.empty();
            for (const std::vector<int>& piece : face.pieces)
                within = within || std::all_of(t.begin(), t.end(), [&](const ObjCorner& c) {
                             return std::find(piece.begin(), piece.end(), c.vertex - 1) != piece.end();
                         });
            across += within ? 0 : 1;
        }
        EXPECT_EQ(across, 0) << "triangles across the pieces";
        if (face.pieces.empty()) {
            EXPECT_NEAR(area, face.area, face.slack * face.area);
        }
    }
}

} // namespace

// Half a cone's side standing on its base (radii 30 and 15, or 3 and 1.5, 40 and 99 segments)
// written with four decimals, as Metasequoia writes coordinates, is cut into its segments, as
// written with nine, in double and in single precision: its corners are off their segments' planes
// by the rounding, more than a millionth of the cone's size.
TEST(BentCut, FacesWrittenWithFewDecimalsFollowTheirPieces)
{
    std::vector<GivenFace> faces;
    for (int segments : {40, 99})
        for (int decimals : {9, 4}) {
            faces.push_back(halfCone(segments, 30, 15, 20, decimals));
            faces.push_back(halfCone(segments, 3, 1.5, 2, decimals));
        }
    for (const GivenFace& face : faces)
        expectCutAlongItsSurface(face);
}

// Texture coordinates that are the face seen across a plane (as projecting from a view, planar and
// box mapping give them) keep every cut's shape alike and tell none: a star of 16 to 100 points
// (radii 50 and 25) on the saddle z = 0.5 sin 2t, its texture its (x, y), comes in within 1% of the
// saddle, as without its texture. Its texture warped a little (by 0.3) is no projection, but the
// reading it favours may not lay triangles over each other there: within 1% too.
TEST(BentCut, ProjectedTexturesTellNoReading)
{
    for (int points : {16, 40, 100})
        for (double warp : {0.0, 0.3})
            expectCutAlongItsSurface(starOnSaddle(points, warp));
}

namespace {

// A flat outline (x, y) folded along the chord from corner `from` to corner `to` by `degrees`: the
// corners between them turned about it. Its pieces: the two sides of the chord.
GivenFace foldedOutline(std::string name, const std::vector<Vec3>& outline, int from, int to, double degrees)
{
    GivenFace face;
    face.name = std::move(name);
    face.corners = outline;
    const Vec3 a = outline[static_cast<std::size_t>(from)];
    const Vec3 axis = (outline[static_cast<std::size_t>(to)] - a) * (1 / (outline[static_cast<std::size_t>(to)] - a).length());
    const double angle = degrees * std::acos(-1.0) / 180, c = std::cos(angle), s = std::sin(angle);
    std::vector<int> inside, outside;
    for (int k = 0; k < static_cast<int>(outline.size()); ++k) {
        if (k >= from && k <= to)
            inside.push_back(k);
        if (k <= from || k >= to)
            outside.push_back(k);
        if (k <= from || k >= to)
            continue;
        // Rodrigues' turn of the corner about the chord.
        const Vec3 v = outline[static_cast<std::size_t>(k)] - a;
        const Vec3 turned = v * c + qvx::cross(axis, v) * s + axis * (qvx::dot(axis, v) * (1 - c));
        face.corners[static_cast<std::size_t>(k)] = a + turned;
    }
    face.pieces = {inside, outside};
    return face;
}

} // namespace

// A 12-gon whose sides each hold two more corners (as dissolving leaves the corners of the faces
// beside it), folded by 90 or 150 degrees along the chord across its middle or cutting off three
// of its sides, comes in as its two pieces, not as the band of gentler folds whose triangles lie in
// one plane with their neighbours only because two of their corners lie on a straight side with a
// third (5 to 8 folds across the pieces, 5% to 67% short of their area).
TEST(BentCut, FoldsBesideStraightRunsOfCornersFollowTheirPieces)
{
    std::vector<Vec3> sides; // a 12-gon of radius 10, each side in thirds
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 12; ++k) {
        const Vec3 a{10 * std::cos(pi * k / 6), 10 * std::sin(pi * k / 6), 0};
        const Vec3 b{10 * std::cos(pi * (k + 1) / 6), 10 * std::sin(pi * (k + 1) / 6), 0};
        for (int third = 0; third < 3; ++third)
            sides.push_back(a + (b - a) * (third / 3.0));
    }
    std::vector<GivenFace> faces;
    for (double degrees : {90.0, 150.0})
        for (int to : {18, 9}) {
            char name[96];
            std::snprintf(name, sizeof name, "36 corners folded along the chord from 1 to %d by %g degrees", to + 1, degrees);
            faces.push_back(foldedOutline(name, sides, 0, to, degrees));
        }
    for (const GivenFace& face : faces)
        expectCutAlongItsSurface(face);
}

namespace {

// The face a planar decimation leaves of `cells` x `rings` quads of a torus of `around` sections
// round its axis by `tube` round its tube (radii 10 and 4), from the ring `first` round the tube
// (0 its outer equator); its surface those quads.
GivenFace torusRegion(int around, int tube, int cells, int rings, int first)
{
    GivenFace face;
    char name[128];
    std::snprintf(name, sizeof name, "%d x %d quads of a torus %d x %d from ring %d", cells, rings, around, tube, first);
    face.name = name;
    const double pi = std::acos(-1.0);
    auto at = [&](int k, int r) {
        const double a = 2 * pi * k / around, b = 2 * pi * (first + r) / tube;
        return Vec3{(10 + 4 * std::cos(b)) * std::cos(a), (10 + 4 * std::cos(b)) * std::sin(a), 4 * std::sin(b)};
    };
    for (int k = 0; k < cells; ++k)
        face.corners.push_back(at(k, 0));
    for (int r = 0; r < rings; ++r)
        face.corners.push_back(at(cells, r));
    for (int k = cells; k > 0; --k)
        face.corners.push_back(at(k, rings));
    for (int r = rings; r > 0; --r)
        face.corners.push_back(at(0, r));
    for (int k = 0; k < cells; ++k)
        for (int r = 0; r < rings; ++r)
            face.area += bentfaces::triangleArea(at(k, r), at(k + 1, r), at(k + 1, r + 1)) +
                         bentfaces::triangleArea(at(k, r), at(k + 1, r + 1), at(k, r + 1));
    face.slack = 0.02;
    return face;
}

} // namespace

// Faces a planar decimation leaves across the rings of a torus's inner side (each ring's corners
// in one plane by construction, the surface between them a saddle that its least-area cut follows
// to within 2%) come in near that surface, not as flat pieces across the hole between two or
// three folds (62% to 112% more).
TEST(BentCut, FacesAcrossATorussRingsFollowItsSurface)
{
    for (const GivenFace& face : {torusRegion(24, 12, 8, 2, 5), torusRegion(48, 12, 2, 4, 3), torusRegion(48, 8, 2, 3, 5)})
        expectCutAlongItsSurface(face);
}
