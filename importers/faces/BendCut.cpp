#include "importers/faces/BendCut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <type_traits>

namespace faces {

bool cutAlongBend(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, bool* crossed,
                  bool* rough, const CutPart& cutPart, Triangles& out)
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
                                                : cutPart(*part, partCrossed, partRough);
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

namespace {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 crossOf(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double dotOf(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double lengthOf(const V3& a) { return std::sqrt(dotOf(a, a)); }

using CornerTriangle = std::array<std::uint32_t, 3>; // corner numbers of the face

// The corners of the face and what is worked out once for them.
struct Face {
    std::vector<V3> p;
    double size = 0;       // the largest extent of its box
    double tolerance = 0;  // how far off a plane a corner may lie and still be in it
    double leastArea = 0;  // of its least-area cut (the unit the costs are in)
    double uvScale = 1;    // lengths in space per unit of the texture (for its sides)
    double step = 0;       // the step its coordinates were written in (0: as exact as read)

    // (Kept in the programmes' loops.)
    [[gnu::always_inline]] V3 normal(std::size_t a, std::size_t b, std::size_t c) const { return crossOf(p[b] - p[a], p[c] - p[a]); }
    [[gnu::always_inline]] double area(std::size_t a, std::size_t b, std::size_t c) const { return lengthOf(normal(a, b, c)) / 2; }
    // Its size and tolerance from its corners: in a plane is within a millionth of the face's
    // size, or of its distance from the origin (numbers read in single precision).
    void measure()
    {
        V3 low = p[0], high = p[0];
        double largest = 0;
        for (const V3& q : p) {
            low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
            high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
            largest = std::max({largest, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        }
        size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
        tolerance = 1e-6 * (size + largest);
        step = writtenStep(p);
    }
    // The step of the decimals every coordinate was written with, where that is a thousandth, a
    // ten-thousandth or a hundred-thousandth (as files of fixed decimals write them: Metasequoia
    // four), and they are not all whole hundredths (numbers as exact as they are written): rounding
    // then moves each corner off the plane that told it by up to about a step, far more than a
    // millionth of a small face. 0 where they are not written so.
    static double writtenStep(const std::vector<V3>& p)
    {
        // (A coordinate read in single precision lies within its rounding of the step; where that
        // rounding is more than a twentieth of the step, the step cannot be told.)
        auto onSteps = [&](double step) {
            for (const V3& q : p)
                for (double c : {q.x, q.y, q.z}) {
                    const double within = 1e-3 + 6e-8 * std::fabs(c) / step;
                    if (!(within <= 0.05) || !(std::fabs(c / step - std::round(c / step)) <= within))
                        return false;
                }
            return true;
        };
        if (onSteps(1e-2))
            return 0;
        for (double step : {1e-3, 1e-4, 1e-5})
            if (onSteps(step))
                return step;
        return 0;
    }
};

constexpr double kFold = 1e6;         // the cost of a fold where the fewest are sought
constexpr double kFlatAngle = 1e-3;   // radians: the most two triangles in one plane may turn
constexpr double kRightAngleFold = 2.0; // the smoothest cut's cost of a fold at a right angle (in least areas)

// How far two triangles on a side may turn from each other by the rounding of coordinates written
// in steps (radians): each corner moved by up to a step turns a triangle by about that over its
// height across the side (`side` long, the triangles' normals `l1` and `l2` long).
[[gnu::always_inline]] inline double roundingTurn(const Face& f, double side, double l1, double l2)
{
    return 2 * f.step * side * (1 / l1 + 1 / l2);
}

// Whether the triangles (a, c, b) and (b, d, a) across the side a b lie in one plane facing one way
// (to within the rounding of the coordinates, where they were written in steps).
[[gnu::always_inline]] inline bool flatJoin(const Face& f, std::size_t a, std::size_t b, std::size_t c, std::size_t d)
{
    const V3 n1 = f.normal(a, c, b), n2 = f.normal(b, d, a);
    const double l1 = lengthOf(n1), l2 = lengthOf(n2), side = lengthOf(f.p[b] - f.p[a]);
    if (!(l1 > f.tolerance * side) || !(l2 > f.tolerance * side) || dotOf(n1, n2) <= 0)
        return false;
    const double turn = kFlatAngle + (f.step > 0 ? roundingTurn(f, side, l1, l2) : 0);
    const V3 apart{n1.x / l1 - n2.x / l2, n1.y / l1 - n2.y / l2, n1.z / l1 - n2.z / l2};
    if (std::fabs(apart.x) > turn || std::fabs(apart.y) > turn || std::fabs(apart.z) > turn)
        return false;
    if (f.step > 0) {
        // A far corner off the other triangle's plane by the rounding of its own corners and of
        // that plane's tilt out to it.
        const V3 toD = f.p[d] - f.p[a], toC = f.p[c] - f.p[a];
        return std::fabs(dotOf(toD, n1)) <= (f.tolerance + 2 * f.step) * l1 + 2 * f.step * side * lengthOf(toD) &&
               std::fabs(dotOf(toC, n2)) <= (f.tolerance + 2 * f.step) * l2 + 2 * f.step * side * lengthOf(toC);
    }
    return std::fabs(dotOf(f.p[d] - f.p[a], n1)) <= f.tolerance * l1 && std::fabs(dotOf(f.p[c] - f.p[a], n2)) <= f.tolerance * l2;
}

// How a cut is weighed: by its triangles' area only, by area and each fold (2 (1 - cos turn)^2,
// 2 at a right angle, the least area being 1), or by the number of folds first and then area.
enum class Weighing { Area, Smooth, FewestFolds };

// A programme over the outline's corners: the best cut of the outline from corner i round to
// corner j and straight back (a run), for each corner m outside the run that may be the apex of
// the triangle on the run's closing side, since the fold across that side depends on it. Around
// the closing side's line every corner x lies in a direction w_x across it; the triangle (i, k, j)
// turns against (i, j, m) by the angle between w_k and -w_m, so the runs' best apexes for each m
// are found among the k whose directions lie near -w_m, walking out from it while a fold could
// still cost less than the best found.
class Programme {
public:
    // `extra(i, k, j)`: a cost the triangle adds to its area (0 where none). Weighing folds, only
    // up to exactUpTo corners (above, solveFolds).
    template <class Extra>
    std::vector<CornerTriangle> solve(const Face& face, Weighing weighing, Extra&& extra);
    // The smoothest cut and the one of fewest folds (each where asked for): above exactUpTo
    // corners both in one walk over the triangles (solveAboveExact), else each by solve.
    void solveFolds(const Face& face, std::vector<CornerTriangle>* smooth, std::vector<CornerTriangle>* pieces);
    // The most corners for which the runs keep the best cut for each triangle beside them.
    std::size_t exactUpTo = kExactCorners;
    // Whether the least-area programme keeps each triangle's normal for solveFolds (from above
    // exactUpTo up to kKeptCorners corners).
    bool keepTriangles = false;

private:
    // solve, keeping each triangle's normal where `Keep`.
    template <bool Keep, class Extra>
    std::vector<CornerTriangle> solveKeeping(const Face& face, Weighing weighing, Extra&& extra);
    // Above the exact limit, each run's cost and own triangle (on its closing side; its apex in
    // Runs::apex): its normal of unit length (rounded to single precision), and how long a normal
    // on that side must be to turn against it (`within`: longer than the tolerance times the
    // side, as its own must be; else it turns no way), so that a fold against it costs a product;
    // by the run from i to j at i n + j, and again at j n + i (the runs a triangle's two sides
    // close are each looked up in a row as its apex moves).
    // (Left as allocated: each is written before it is read, the runs being worked out by growing
    // length.)
    struct Chosen {
        double cost, within;
        double x, y, z;
    };
    // What a programme keeps of its runs: each one's best cost and apex (at slot), and above the
    // exact limit its own triangle.
    struct Runs {
        std::vector<double> cost;
        std::vector<std::uint8_t> apex;
        std::unique_ptr<Chosen[]> chosen;
    };
    void solveAboveExact(const Face& face, std::vector<CornerTriangle>* smooth, std::vector<CornerTriangle>* pieces);
    std::size_t pairs() const { return n_ * (n_ - 1) / 2; }
    // foldAgainst for the fold across the side a b (a < b) between the triangle the run from a to
    // b chose (`c`) and the triangle on the side a b with apex d (of normal `normal`, `length`
    // long). Where the fewest folds are sought, a join whose cosine is less than `farCosine`
    // turns by far more than a flat join may (farFrom).
    double foldAgainstChosen(const Face& face, Weighing weighing, const Runs& runs, const Chosen& c, std::size_t a, std::size_t b,
                             std::size_t d, const V3& normal, double length, double farCosine = 0) const;
    // farCosine for the face: where its coordinates are not in steps, 0.99999 (a flat join turns
    // by at most about 0.0017 radians); where they are, their rounding may let it turn further,
    // and there is none.
    static double farFrom(const Face& face) { return face.step == 0 ? 0.99999 : -std::numeric_limits<double>::infinity(); }
    std::size_t slot(std::size_t i, std::size_t j, std::size_t m) const { return (j * (j - 1) / 2 + i) * outside_ + (outside_ == 1 ? 0 : m); }
    double at(std::size_t i, std::size_t j, std::size_t m) const { return runs_[0].cost[slot(i, j, m)]; }
    void set(std::size_t i, std::size_t j, std::size_t m, double cost, std::uint32_t apex)
    {
        runs_[0].cost[slot(i, j, m)] = cost;
        runs_[0].apex[slot(i, j, m)] = static_cast<std::uint8_t>(apex);
    }
    // The cut the runs' apexes make, from the run of the whole outline down.
    std::vector<CornerTriangle> cutOf(const Runs& runs) const;
    std::size_t n_ = 0, outside_ = 1;
    Runs runs_[2];
    // Each triangle's normal and its length, in the order the programmes weigh them.
    struct Triangle {
        V3 normal;
        double length;
    };
    std::vector<Triangle> triangles_;
};

// The most corners for which the triangles' normals are kept from the least-area programme for
// the others (n^3 / 6 of them, 32 bytes each: 1.4 MB at 64 corners).
constexpr std::size_t kKeptCorners = 64;

// The cost of the fold across the side a b (a < b) between the triangle (a, c, b) (a < c < b) and
// (a, b, d).
[[gnu::always_inline]] inline double foldAgainst(const Face& face, Weighing weighing, std::size_t a, std::size_t b, std::size_t c, std::size_t d)
{
    if (weighing == Weighing::FewestFolds)
        return flatJoin(face, a, b, c, d) ? 0.0 : kFold;
    const V3 n1 = face.normal(a, c, b), n2 = face.normal(a, b, d);
    const double l1 = lengthOf(n1), l2 = lengthOf(n2), side = lengthOf(face.p[b] - face.p[a]);
    // (A triangle whose apex lies on the line of the side, to within the tolerance, turns any way.)
    const double turn = l1 > face.tolerance * side && l2 > face.tolerance * side ? 1 - dotOf(n1, n2) / (l1 * l2) : 2;
    return kRightAngleFold * turn * turn;
}

[[gnu::always_inline]] inline double Programme::foldAgainstChosen(const Face& face, Weighing weighing, const Runs& runs, const Chosen& c,
                                                                  std::size_t a, std::size_t b, std::size_t d, const V3& normal,
                                                                  double length, double farCosine) const
{
    const bool turns = length > c.within;
    if (weighing == Weighing::FewestFolds) {
        // (No join whose triangles turn further than flatJoin allows is looked at more closely:
        // its test of each part of the normals' difference lets them turn by up to sqrt 3 times
        // that, and the normal kept in single precision strays by about 1e-7.)
        if (!turns)
            return kFold;
        const double along = c.x * normal.x + c.y * normal.y + c.z * normal.z;
        if (along < farCosine * length)
            return kFold;
        const double cosTurn = along / length;
        if (cosTurn <= 0)
            return kFold;
        // (The run's triangle, its normal's length and its side's as kept in single precision.)
        const std::uint8_t apex = runs.apex[slot(a, b, 0)];
        const float side = static_cast<float>(lengthOf(face.p[b] - face.p[a]));
        const float chosenLength = static_cast<float>(lengthOf(face.normal(a, apex, b)));
        const double most = kFlatAngle + (face.step > 0 ? roundingTurn(face, side, chosenLength, length) : 0);
        if (1 - cosTurn > 2 * most * most + 1e-6)
            return kFold;
        return flatJoin(face, a, b, apex, d) ? 0.0 : kFold;
    }
    // (A triangle whose apex lies on the line of the side, to within the tolerance, turns any way.)
    const double turn = turns ? 1 - (c.x * normal.x + c.y * normal.y + c.z * normal.z) / length : 2;
    return kRightAngleFold * turn * turn;
}

// An order of directions in a plane without their angles: growing with the angle from +x.
inline double pseudoAngle(double x, double y)
{
    const double r = x / (std::fabs(x) + std::fabs(y));
    return y >= 0 ? 1 - r : 3 + r;
}

template <class Extra>
std::vector<CornerTriangle> Programme::solve(const Face& face, Weighing weighing, Extra&& extra)
{
    const std::size_t n = face.p.size();
    triangles_.clear();
    if (keepTriangles && weighing == Weighing::Area && n > exactUpTo && n <= kKeptCorners) {
        triangles_.resize(n * (n - 1) * (n - 2) / 6);
        return solveKeeping<true>(face, weighing, extra);
    }
    return solveKeeping<false>(face, weighing, extra);
}

template <bool Keep, class Extra>
std::vector<CornerTriangle> Programme::solveKeeping(const Face& face, Weighing weighing, Extra&& extra)
{
    const std::size_t n = face.p.size();
    n_ = n;
    outside_ = weighing == Weighing::Area ? 1 : n;
    runs_[0].cost.assign(pairs() * outside_, 0.0);
    runs_[0].apex.assign(pairs() * outside_, 0);
    const double unitArea = 1.0 / face.leastArea;
    struct Across {
        double u = 0, v = 0, length = 0; // the direction across the line (i, j), and its length
    };
    std::vector<Across> across(n);
    std::vector<double> base(n);
    std::vector<std::pair<double, std::uint32_t>> around; // the apexes k by the direction of w_k
    Triangle* kept = triangles_.data();
    for (std::size_t gap = 2; gap < n; ++gap)
        for (std::size_t i = 0; i + gap < n; ++i) {
            const std::size_t j = i + gap;
            std::uint32_t first = static_cast<std::uint32_t>(i + 1);
            for (std::size_t k = i + 1; k < j; ++k) {
                const V3 normal = face.normal(i, k, j);
                const double length = lengthOf(normal);
                if constexpr (Keep)
                    *kept++ = {normal, length};
                base[k] = length / 2 * unitArea + extra(i, k, j) + (k - i >= 2 ? at(i, k, j) : 0) + (j - k >= 2 ? at(k, j, i) : 0);
                if (base[k] < base[first])
                    first = static_cast<std::uint32_t>(k);
            }
            if (outside_ == 1 || (i == 0 && j == n - 1)) {
                set(i, j, 0, base[first], first);
                continue;
            }
            // Directions across the line from corner i to j.
            const V3 e = face.p[j] - face.p[i];
            const double el = lengthOf(e);
            const V3 eu{e.x / el, e.y / el, e.z / el};
            const V3 helper = std::fabs(eu.x) < 0.6 ? V3{1, 0, 0} : V3{0, 1, 0};
            V3 u = crossOf(eu, helper);
            const double ul = lengthOf(u);
            u = {u.x / ul, u.y / ul, u.z / ul};
            const V3 v = crossOf(eu, u);
            around.clear();
            double degenerate = std::numeric_limits<double>::infinity(); // the best apex on the line
            std::uint32_t onLine = first;
            for (std::size_t x = 0; x < n; ++x) {
                if (x == i || x == j)
                    continue;
                const V3 d = face.p[x] - face.p[i];
                Across& a = across[x];
                a.u = dotOf(d, u);
                a.v = dotOf(d, v);
                a.length = std::hypot(a.u, a.v);
                if (!(a.length > face.tolerance))
                    a.length = 0; // on the line, to within the tolerance: its triangle turns any way
                if (x > i && x < j) {
                    if (a.length > 0)
                        around.push_back({pseudoAngle(a.u, a.v), static_cast<std::uint32_t>(x)});
                    else if (base[x] < degenerate)
                        degenerate = base[x], onLine = static_cast<std::uint32_t>(x);
                }
            }
            std::sort(around.begin(), around.end());
            const std::size_t count = around.size();
            // Where the coordinates were written in steps, the apex nearest the line turns furthest
            // by their rounding.
            double nearest = std::numeric_limits<double>::infinity();
            if (face.step > 0)
                for (const auto& [direction, k] : around)
                    nearest = std::min(nearest, across[k].length);
            const double worst = weighing == Weighing::Smooth ? 4 * kRightAngleFold : kFold;
            for (std::size_t m = 0; m < n; ++m) {
                if (m >= i && m <= j)
                    continue;
                const Across& o = across[m];
                // Every apex may fold as far as a fold can; one on the line, or where m is on it, so.
                double best = base[first] + worst;
                std::uint32_t arg = first;
                if (degenerate + worst < best)
                    best = degenerate + worst, arg = onLine;
                if (o.length > 0 && count > 0) {
                    // Walk out both ways from the direction opposite to w_m.
                    const double tu = -o.u / o.length, tv = -o.v / o.length;
                    const double flatAngle = kFlatAngle + (face.step > 0 ? 2 * face.step * (1 / nearest + 1 / o.length) : 0);
                    const std::size_t start = static_cast<std::size_t>(
                        std::lower_bound(around.begin(), around.end(), std::pair<double, std::uint32_t>{pseudoAngle(tu, tv), 0}) -
                        around.begin());
                    for (int way : {1, -1}) {
                        for (std::size_t step = 0; step < count; ++step) {
                            const std::size_t at = way > 0 ? (start + step) % count : (start + count - 1 - step) % count;
                            const std::uint32_t k = around[at].second;
                            const Across& w = across[k];
                            const double cosTurn = (w.u * tu + w.v * tv) / w.length; // the turn from (i, k, j) to (i, j, m)
                            const bool nearFlat = cosTurn > 0 && 1 - cosTurn <= 0.5 * flatAngle * flatAngle;
                            double fold, further; // this apex's fold, and the least any further on may fold
                            if (weighing == Weighing::Smooth) {
                                const double c = 1 - cosTurn;
                                fold = further = kRightAngleFold * c * c;
                            } else {
                                fold = nearFlat && flatJoin(face, i, j, k, m) ? 0.0 : kFold;
                                further = nearFlat ? 0.0 : kFold;
                            }
                            // Further on the turn only grows (until half way round, where the
                            // other way's walk goes on).
                            if (base[first] + further >= best)
                                break;
                            if (base[k] + fold < best)
                                best = base[k] + fold, arg = k;
                        }
                    }
                }
                set(i, j, m, best, arg);
            }
        }
    return cutOf(runs_[0]);
}

std::vector<CornerTriangle> Programme::cutOf(const Runs& runs) const
{
    const std::size_t n = n_;
    std::vector<CornerTriangle> out;
    out.reserve(n - 2);
    struct Run {
        std::size_t i, j, m;
    };
    std::vector<Run> open{{0, n - 1, 0}};
    while (!open.empty()) {
        const Run r = open.back();
        open.pop_back();
        if (r.j - r.i < 2)
            continue;
        const std::uint32_t k = runs.apex[slot(r.i, r.j, (r.i == 0 && r.j == n - 1) ? 0 : r.m)];
        out.push_back({static_cast<std::uint32_t>(r.i), k, static_cast<std::uint32_t>(r.j)});
        open.push_back({r.i, k, r.j});
        open.push_back({k, r.j, r.i});
    }
    return out;
}

void Programme::solveFolds(const Face& face, std::vector<CornerTriangle>* smooth, std::vector<CornerTriangle>* pieces)
{
    if (face.p.size() > exactUpTo) {
        solveAboveExact(face, smooth, pieces);
        return;
    }
    auto none = [](std::size_t, std::size_t, std::size_t) { return 0.0; };
    if (smooth)
        *smooth = solve(face, Weighing::Smooth, none);
    if (pieces)
        *pieces = solve(face, Weighing::FewestFolds, none);
}

// Above kExactCorners the runs keep one cut each, and a fold is judged against the apex that the
// run beside it chose for itself. Each triangle is worked out once for both programmes. (Where
// the fewest folds are sought, a join that turns by far is told from its cosine without
// dividing.)
void Programme::solveAboveExact(const Face& face, std::vector<CornerTriangle>* smooth, std::vector<CornerTriangle>* pieces)
{
    const std::size_t n = face.p.size();
    n_ = n;
    outside_ = 1;
    const double unitArea = 1.0 / face.leastArea;
    const bool wanted[2] = {smooth != nullptr, pieces != nullptr};
    for (int w = 0; w < 2; ++w)
        if (wanted[w]) {
            runs_[w].apex.assign(pairs(), 0);
            runs_[w].chosen.reset(new Chosen[n * n]);
        }
    Runs& smoothRuns = runs_[0];
    Runs& piecesRuns = runs_[1];
    const double far = farFrom(face);
    // The triangle (i, first, j) closing a run, and the run kept with it and its cost (the two
    // programmes' runs often take the same triangle).
    auto triangle = [&](std::size_t i, std::size_t j, std::size_t first) {
        const V3 normal = crossOf(face.p[first] - face.p[i], face.p[j] - face.p[i]);
        const double length = lengthOf(normal);
        Chosen c{};
        c.within = std::numeric_limits<double>::infinity();
        const float side = static_cast<float>(lengthOf(face.p[j] - face.p[i]));
        if (static_cast<float>(length) > face.tolerance * side)
            c.within = face.tolerance * side;
        if (length > 0) {
            c.x = static_cast<float>(normal.x / length);
            c.y = static_cast<float>(normal.y / length);
            c.z = static_cast<float>(normal.z / length);
        }
        return c;
    };
    auto keep = [&](Runs& runs, std::size_t i, std::size_t j, std::size_t first, Chosen& c, double cost) {
        c.cost = cost;
        runs.chosen[i * n + j] = runs.chosen[j * n + i] = c;
        runs.apex[j * (j - 1) / 2 + i] = static_cast<std::uint8_t>(first);
    };
    const std::true_type yes;
    const std::false_type no;
    // The triangles' normals, where the least-area programme kept them.
    const Triangle* kept = triangles_.size() == n * (n - 1) * (n - 2) / 6 ? triangles_.data() : nullptr;
    const Triangle* normals = nullptr; // of the run's apexes
    // (Each programme wanted or not, known to the loop.)
    auto walk = [&](auto smoothWanted, auto piecesWanted) {
        for (std::size_t gap = 2; gap < n; ++gap)
            for (std::size_t i = 0; i + gap < n; ++i) {
                const std::size_t j = i + gap;
                // The runs from i to each apex k and from k to j (of more than one side), each in a row.
                const Chosen* smoothLeft = smoothWanted ? &smoothRuns.chosen[i * n] : nullptr;
                const Chosen* smoothRight = smoothWanted ? &smoothRuns.chosen[j * n] : nullptr;
                const Chosen* piecesLeft = piecesWanted ? &piecesRuns.chosen[i * n] : nullptr;
                const Chosen* piecesRight = piecesWanted ? &piecesRuns.chosen[j * n] : nullptr;
                const V3 along = face.p[j] - face.p[i];
                // The first apex of the least cost for each programme.
                std::size_t firstSmooth = i + 1, firstPiece = i + 1;
                double bestSmooth = 0, bestPiece = 0;
                if (kept) {
                    normals = kept;
                    kept += gap - 1;
                }
                // The apex k, with a run of more than one side to its left and to its right or not (the
                // first apex has none to its left).
                auto weigh = [&](std::size_t k, auto left, auto right) __attribute__((always_inline)) {
                    V3 normal;
                    double length;
                    if (normals) {
                        normal = normals[k - i - 1].normal;
                        length = normals[k - i - 1].length;
                    } else {
                        normal = crossOf(face.p[k] - face.p[i], along);
                        length = lengthOf(normal);
                    }
                    const double area = length / 2 * unitArea;
                    // Its cost by a programme: its area, the costs of its runs and its folds against them.
                    auto cost = [&](const Runs& runs, const Chosen* leftRuns, const Chosen* rightRuns, Weighing weighing)
                                    __attribute__((always_inline)) {
                        double c = area;
                        if constexpr (decltype(left)::value)
                            c += leftRuns[k].cost;
                        if constexpr (decltype(right)::value)
                            c += rightRuns[k].cost;
                        if constexpr (decltype(left)::value)
                            c += foldAgainstChosen(face, weighing, runs, leftRuns[k], i, k, j, normal, length, far);
                        if constexpr (decltype(right)::value)
                            c += foldAgainstChosen(face, weighing, runs, rightRuns[k], k, j, i, normal, length, far);
                        return c;
                    };
                    if constexpr (decltype(smoothWanted)::value) {
                        const double c = cost(smoothRuns, smoothLeft, smoothRight, Weighing::Smooth);
                        if (!decltype(left)::value || c < bestSmooth)
                            bestSmooth = c, firstSmooth = k;
                    }
                    if constexpr (decltype(piecesWanted)::value) {
                        const double c = cost(piecesRuns, piecesLeft, piecesRight, Weighing::FewestFolds);
                        if (!decltype(left)::value || c < bestPiece)
                            bestPiece = c, firstPiece = k;
                    }
                };
                if (gap == 2) {
                    weigh(i + 1, no, no);
                } else {
                    weigh(i + 1, no, yes);
                    for (std::size_t k = i + 2; k + 1 < j; ++k)
                        weigh(k, yes, yes);
                    weigh(j - 1, yes, no);
                }
                Chosen c{};
                if (smoothWanted) {
                    c = triangle(i, j, firstSmooth);
                    keep(smoothRuns, i, j, firstSmooth, c, bestSmooth);
                }
                if (piecesWanted) {
                    if (!smoothWanted || firstPiece != firstSmooth)
                        c = triangle(i, j, firstPiece);
                    keep(piecesRuns, i, j, firstPiece, c, bestPiece);
                }
            }
    };
    if (smooth && pieces)
        walk(yes, yes);
    else if (smooth)
        walk(yes, no);
    else if (pieces)
        walk(no, yes);
    if (smooth)
        *smooth = cutOf(runs_[0]);
    if (pieces)
        *pieces = cutOf(runs_[1]);
}

// What a cut's folds are: how many, how many sides join two triangles in one plane, the sharpest
// turn (degrees), how many triangles have no neighbour in their plane, how many have none but
// where the plane is one by construction (inLineWithEnd), its area, and how much it bends.
struct Folds {
    int folds = 0, flat = 0, lone = 0, untold = 0;
    double sharpest = 0, area = 0;
    double bend = 0; // each fold as (1 - cos turn)^2
};

// Whether the triangles (a, c, b) and (b, d, a) lie in one plane by construction: their far corners
// c and d lie on one line with a or with b (to within the tolerance and the rounding of the
// coordinates), as three corners of one straight side of the outline do. Then any point beside
// that line lies in a plane with the four, and their join tells nothing of the surface.
bool inLineWithEnd(const Face& f, std::size_t a, std::size_t b, std::size_t c, std::size_t d)
{
    const V3 along = f.p[d] - f.p[c];
    const double length = lengthOf(along), within = (f.tolerance + 2 * f.step) * length;
    return lengthOf(crossOf(along, f.p[a] - f.p[c])) <= within || lengthOf(crossOf(along, f.p[b] - f.p[c])) <= within;
}


// The turn from the triangle (a, c, b) to (b, d, a), degrees (180 where either has no area).
double turnBetween(const Face& f, std::size_t a, std::size_t b, std::size_t c, std::size_t d)
{
    const V3 n1 = f.normal(a, c, b), n2 = f.normal(b, d, a);
    const double l1 = lengthOf(n1), l2 = lengthOf(n2);
    if (!(l1 > 0) || !(l2 > 0))
        return 180;
    return std::acos(std::clamp(dotOf(n1, n2) / (l1 * l2), -1.0, 1.0)) * 180 / 3.14159265358979323846;
}

Folds foldsOf(const Face& f, const std::vector<CornerTriangle>& cut)
{
    const std::size_t n = f.p.size();
    Folds out;
    // Each side inside the face with the triangles on it: the side (i, j), i < j, is the closing side of
    // the triangle whose apex lies between them and of the one whose apex lies outside (sorted by
    // their sides, a few for each triangle).
    struct Side {
        std::size_t key;   // a n + b
        std::uint32_t triangle;
        bool inner;
    };
    std::vector<Side> sides;
    sides.reserve(3 * cut.size());
    for (std::size_t t = 0; t < cut.size(); ++t) {
        out.area += f.area(cut[t][0], cut[t][1], cut[t][2]);
        for (int e = 0; e < 3; ++e) {
            std::size_t a = cut[t][e], b = cut[t][(e + 1) % 3];
            const std::size_t c = cut[t][(e + 2) % 3];
            if (a > b)
                std::swap(a, b);
            if (b - a == 1 || (a == 0 && b == n - 1))
                continue;
            sides.push_back({a * n + b, static_cast<std::uint32_t>(t), c > a && c < b});
        }
    }
    std::sort(sides.begin(), sides.end(),
              [](const Side& x, const Side& y) { return x.key < y.key || (x.key == y.key && x.triangle < y.triangle); });
    std::vector<bool> joined(cut.size(), false), told(cut.size(), false);
    for (std::size_t from = 0, to = 0; from < sides.size(); from = to) {
        const std::size_t key = sides[from].key, a = key / n, b = key % n;
        std::int64_t s = -1, t = -1;
        for (to = from; to < sides.size() && sides[to].key == key; ++to)
            (sides[to].inner ? s : t) = sides[to].triangle;
        if (s < 0 || t < 0)
            continue;
        auto apexOf = [&](std::int64_t x) {
            for (std::uint32_t c : cut[static_cast<std::size_t>(x)])
                if (c != a && c != b)
                    return static_cast<std::size_t>(c);
            return a;
        };
        const std::size_t c = apexOf(s), d = apexOf(t);
        if (flatJoin(f, a, b, c, d)) {
            ++out.flat;
            joined[static_cast<std::size_t>(s)] = joined[static_cast<std::size_t>(t)] = true;
            if (!inLineWithEnd(f, a, b, c, d))
                told[static_cast<std::size_t>(s)] = told[static_cast<std::size_t>(t)] = true;
        } else {
            ++out.folds;
            const double turn = turnBetween(f, a, b, c, d), away = 1 - std::cos(turn * 3.14159265358979323846 / 180);
            out.sharpest = std::max(out.sharpest, turn);
            out.bend += away * away;
        }
    }
    for (std::size_t t = 0; t < cut.size(); ++t) {
        out.lone += !joined[t];
        out.untold += !told[t];
    }
    return out;
}

// How far the cut strays from what the file's texture says of the surface: each side inside the
// face against its length in the texture (a side that runs across the surface is shorter in space
// than in the texture unwrapped from it), weighed by its length.
double strayFromTexture(const Face& f, const std::vector<std::array<double, 2>>& uvs, const std::vector<CornerTriangle>& cut)
{
    const std::size_t n = f.p.size();
    double stray = 0;
    for (const CornerTriangle& t : cut)
        for (int e = 0; e < 3; ++e) {
            const std::size_t a = t[e], b = t[(e + 1) % 3];
            if ((a + 1) % n == b || (b + 1) % n == a)
                continue;
            const auto &u = uvs[a], &v = uvs[b];
            const double inTexture = std::hypot(u[0] - v[0], u[1] - v[1]) * f.uvScale, inSpace = lengthOf(f.p[a] - f.p[b]);
            if (inTexture > 0)
                stray += 0.5 * std::fabs(inTexture - inSpace) / inTexture * inSpace / f.size;
        }
    return stray;
}

// A texture whose sides along the outline keep their lengths in space to within 5% of one scale.
constexpr double kEvenTexture = 1.05;

// Whether the file's texture coordinates say something of the surface: where they unroll the
// outline at one scale (each side's length in space over its length in the texture within
// kEvenTexture of the others; that scale into f.uvScale), as an unwrap lays out a surface that
// unrolls, a side across the surface is told by its length.
bool evenTexture(Face& f, const std::vector<std::array<double, 2>>* uvs)
{
    const std::size_t n = f.p.size();
    if (!uvs || uvs->size() != n)
        return false;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < n; ++i) {
        const auto &u = (*uvs)[i], &v = (*uvs)[(i + 1) % n];
        const double t = std::hypot(u[0] - v[0], u[1] - v[1]);
        if (!(t > 0) || !std::isfinite(t))
            return false;
        ratios.push_back(lengthOf(f.p[i] - f.p[(i + 1) % n]) / t);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!(ratios.back() <= kEvenTexture * ratios.front()))
        return false;
    f.uvScale = ratios[ratios.size() / 2];
    return true;
}

// Whether the texture coordinates are the corners seen straight across some plane at one scale
// (turned or mirrored in the texture), as projecting from a view, planar and box mapping and each
// face's own coordinates in its plane give them: each is then the same linear function of the
// corner's place (to within a ten-thousandth of the texture's extent), whose gradients in space are
// square to each other and of one length (to within a thousandth). Every cut keeps its triangles'
// shapes there alike, so that such a texture tells no reading from another. (An unwrap of a
// polygon folded once is a linear function too, but its gradients differ in length by tan^2 of half
// the fold: 0.002 at 5 degrees.)
bool projectedTexture(const Face& f, const std::vector<std::array<double, 2>>& uvs)
{
    const std::size_t n = f.p.size();
    V3 middle{};
    double mu = 0, mv = 0, lowU = uvs[0][0], highU = lowU, lowV = uvs[0][1], highV = lowV;
    for (std::size_t i = 0; i < n; ++i) {
        middle = {middle.x + f.p[i].x / n, middle.y + f.p[i].y / n, middle.z + f.p[i].z / n};
        mu += uvs[i][0] / n;
        mv += uvs[i][1] / n;
        lowU = std::min(lowU, uvs[i][0]), highU = std::max(highU, uvs[i][0]);
        lowV = std::min(lowV, uvs[i][1]), highV = std::max(highV, uvs[i][1]);
    }
    // The least-squares fit of u and v as linear functions of the place: A g = b, A the corners'
    // spread (made a little firmer across a face that lies almost flat).
    double a[3][3] = {}, bu[3] = {}, bv[3] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const V3 d = f.p[i] - middle;
        const double e[3] = {d.x, d.y, d.z};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                a[r][c] += e[r] * e[c];
            bu[r] += e[r] * (uvs[i][0] - mu);
            bv[r] += e[r] * (uvs[i][1] - mv);
        }
    }
    const double firmer = 1e-12 * (a[0][0] + a[1][1] + a[2][2]);
    for (int r = 0; r < 3; ++r)
        a[r][r] += firmer;
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double whole = det(a);
    if (!(whole > 0) || !std::isfinite(whole))
        return false;
    auto solve = [&](const double b[3]) {
        double g[3];
        for (int c = 0; c < 3; ++c) {
            double m[3][3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    m[r][k] = k == c ? b[r] : a[r][k];
            g[c] = det(m) / whole;
        }
        return V3{g[0], g[1], g[2]};
    };
    const V3 gu = solve(bu), gv = solve(bv);
    const double extent = std::max(highU - lowU, highV - lowV);
    for (std::size_t i = 0; i < n; ++i) {
        const V3 d = f.p[i] - middle;
        if (!(std::hypot(uvs[i][0] - mu - dotOf(d, gu), uvs[i][1] - mv - dotOf(d, gv)) <= 1e-4 * extent))
            return false;
    }
    const double uu = dotOf(gu, gu), vv = dotOf(gv, gv), mean = (uu + vv) / 2;
    return mean > 0 && std::fabs(uu - vv) <= 1e-3 * mean && std::fabs(dotOf(gu, gv)) <= 1e-3 * mean;
}

// Whether every triangle of the cut turns the way the outline does in the texture: an unwrap lays
// the surface out flat, and a cut whose triangles lie over each other there folds it over itself.
bool turnsAsTextureOutline(const std::vector<std::array<double, 2>>& uvs, const std::vector<CornerTriangle>& cut)
{
    const std::size_t n = uvs.size();
    double outline = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto &a = uvs[i], &b = uvs[(i + 1) % n];
        outline += a[0] * b[1] - a[1] * b[0];
    }
    for (const CornerTriangle& t : cut) {
        const auto &a = uvs[t[0]], &b = uvs[t[1]], &c = uvs[t[2]];
        const double turn = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (turn * outline < 0)
            return false;
    }
    return true;
}

// Where the file's texture coordinates tell one reading of the surface clearly from the others,
// that reading: the cut that strays least from them (of the three above and the one programmed to
// follow them, each laying no triangles over each other in the texture), where it strays less than
// half as far as the cut chosen without them, and by more than single precision's rounding of the
// texture strays. Else none; none either where the texture is a projection (projectedTexture).
const std::vector<CornerTriangle>* informedChoice(Face& f, const SurfaceHints* hints, const std::vector<CornerTriangle>& chosen,
                                                  std::initializer_list<const std::vector<CornerTriangle>*> others,
                                                  Programme& programme, std::vector<CornerTriangle>& informed)
{
    if (!hints || !evenTexture(f, hints->uvs) || projectedTexture(f, *hints->uvs))
        return nullptr;
    const std::vector<std::array<double, 2>>& uvs = *hints->uvs;
    const std::size_t n = f.p.size();
    // Each side inside the face costs how much shorter it is in space than in the texture.
    auto following = [&](std::size_t i, std::size_t, std::size_t j) {
        if (i == 0 && j == n - 1)
            return 0.0;
        const double inTexture = std::hypot(uvs[i][0] - uvs[j][0], uvs[i][1] - uvs[j][1]) * f.uvScale;
        const double inSpace = lengthOf(f.p[i] - f.p[j]);
        return inTexture > 0 ? 1e3 * std::fabs(inTexture - inSpace) / inTexture : 0.0;
    };
    informed = programme.solve(f, Weighing::Area, following);
    const double base = strayFromTexture(f, uvs, chosen);
    const std::vector<CornerTriangle>* best = nullptr;
    double least = base;
    for (const std::vector<CornerTriangle>* cut : others) {
        const double stray = strayFromTexture(f, uvs, *cut);
        if (stray < least && turnsAsTextureOutline(uvs, *cut))
            least = stray, best = cut;
    }
    const double stray = strayFromTexture(f, uvs, informed);
    if (stray < least && turnsAsTextureOutline(uvs, informed))
        least = stray, best = &informed;
    return least < 0.5 * base && base - least > 1e-4 ? best : nullptr;
}

constexpr double kDegrees = 180 / 3.14159265358979323846;

// A least-area cut whose folds are all gentler than kGentleFold (degrees) reads as a surface bent
// gently; flat pieces meeting at two or three folds whose area is more than kPiecesOverGentle
// times its are then not read from the outline alone (the texture, the normals or the faces round
// it may still tell them).
constexpr double kGentleFold = 50;
constexpr double kPiecesOverGentle = 1.3;

// Whether two cuts hold the same triangles (each triangle's corners in increasing order, as the
// programmes give them).
bool sameCut(std::vector<CornerTriangle> a, std::vector<CornerTriangle> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// A reading of the outline as a surface of flat pieces: each triangle beside another in its plane
// (a band's segments, flat pieces), or a few folds between flat pieces with one lone triangle at
// most; none turned back onto another.
bool readsAsPieces(const Folds& folds)
{
    return folds.sharpest < 175 && (folds.lone == 0 || (folds.flat > 0 && folds.folds <= 3 && folds.lone <= 1));
}

// A cut of the outline by one of the programmes, with its folds.
struct Reading {
    const std::vector<CornerTriangle>* cut = nullptr;
    const Folds* folds = nullptr;
};

// Whether the outline also reads as another surface than the one chosen: the chosen cut folds
// sharply somewhere (45 degrees or more: the corners past such a fold may also be read as pieces
// of other planes, as three faces of a box are also its two ends and the side between), or
// another of the programmes' cuts reads it as flat pieces too.
bool readsEitherWay(const Reading& chosen, std::initializer_list<Reading> others)
{
    if (chosen.folds->sharpest >= 45)
        return true;
    for (const Reading& other : others)
        if (other.cut != chosen.cut && readsAsPieces(*other.folds) && !sameCut(*other.cut, *chosen.cut))
            return true;
    return false;
}

// --- What the file's normals say ---

// The file's normals tell a reading where they turn from its triangles by at most kNormalsAgree
// degrees at every corner, and from the reading chosen by the outline by kNormalsClearly degrees
// more: a band's normals, smoothed across its folds of up to 30 degrees, lie within 15 degrees of
// its segments; the ends of a box turn from them by a right angle.
constexpr double kNormalsAgree = 20;
constexpr double kNormalsClearly = 25;

// The file's normals at the corners, of unit length (into `units`), facing the way the outline
// turns, where they say something of the surface: each finite and of some length, and not all
// one (a face shaded flat says nothing).
bool usableNormals(const Face& f, const SurfaceHints* hints, std::vector<V3>& units)
{
    const std::size_t n = f.p.size();
    if (!hints || !hints->normals)
        return false;
    std::vector<std::array<double, 3>> read;
    if (!hints->normals->read(read) || read.size() != n)
        return false;
    units.resize(n);
    bool varies = false;
    const double same = std::cos(1 / kDegrees);
    V3 sum{}, newell{};
    for (std::size_t i = 0; i < n; ++i) {
        const V3 v{read[i][0], read[i][1], read[i][2]};
        const double l = lengthOf(v);
        if (!(l > 0) || !std::isfinite(l))
            return false;
        units[i] = {v.x / l, v.y / l, v.z / l};
        varies = varies || dotOf(units[i], units[0]) < same;
        sum = {sum.x + units[i].x, sum.y + units[i].y, sum.z + units[i].z};
        const V3 t = crossOf(f.p[i], f.p[(i + 1) % n]);
        newell = {newell.x + t.x, newell.y + t.y, newell.z + t.z};
    }
    // (Normals written against the corners' order face the way the outline turns all the same.)
    if (dotOf(sum, newell) < 0)
        for (V3& u : units)
            u = {-u.x, -u.y, -u.z};
    return varies;
}

// How far the file's normals stray from a cut: at each corner the angle (degrees) between its
// normal and the triangle at it that faces most its way (a corner on a fold has triangles on both
// sides, and its normal may be either side's or between them), the largest.
double strayFromNormals(const Face& f, const std::vector<V3>& normals, const std::vector<CornerTriangle>& cut)
{
    std::vector<double> nearest(f.p.size(), -1);
    for (const CornerTriangle& t : cut) {
        const V3 normal = f.normal(t[0], t[1], t[2]);
        const double l = lengthOf(normal);
        if (!(l > 0))
            continue;
        for (std::uint32_t c : t)
            nearest[c] = std::max(nearest[c], dotOf(normal, normals[c]) / l);
    }
    return std::acos(std::clamp(*std::min_element(nearest.begin(), nearest.end()), -1.0, 1.0)) * kDegrees;
}

// Where the file's normals tell one reading of the outline as flat pieces from the one chosen
// (of the programmes' cuts and the one programmed to follow the normals), that reading; else none.
// Normals smoothed across a sharp fold lie between its sides: no reading as flat pieces follows
// them, and the outline's reading stands.
const std::vector<CornerTriangle>* normalsChoice(const Face& f, const std::vector<V3>& normals,
                                                 const std::vector<CornerTriangle>& chosen, std::initializer_list<Reading> others,
                                                 Programme& programme, std::vector<CornerTriangle>& informed)
{
    // Each triangle costs how far it turns from its corners' normals.
    auto following = [&](std::size_t i, std::size_t k, std::size_t j) {
        const V3 normal = f.normal(i, k, j);
        const double l = lengthOf(normal);
        if (!(l > 0))
            return 3e3;
        return 1e3 * (3 - (dotOf(normal, normals[i]) + dotOf(normal, normals[k]) + dotOf(normal, normals[j])) / l);
    };
    informed = programme.solve(f, Weighing::Area, following);
    const std::vector<CornerTriangle>* best = nullptr;
    double least = std::numeric_limits<double>::infinity();
    auto weigh = [&](const std::vector<CornerTriangle>* cut, const Folds& folds) {
        if (!readsAsPieces(folds) || sameCut(*cut, chosen))
            return;
        const double stray = strayFromNormals(f, normals, *cut);
        if (stray < least)
            least = stray, best = cut;
    };
    for (const Reading& other : others)
        weigh(other.cut, *other.folds);
    weigh(&informed, foldsOf(f, informed));
    return best && least <= kNormalsAgree && strayFromNormals(f, normals, chosen) >= least + kNormalsClearly ? best : nullptr;
}

// --- What the faces round it say ---

// How a triangle on a side of the outline stands to a face across that side: in its plane beyond
// the side (the surface goes on flat across it), in its plane over it (the triangle doubles it),
// or neither.
enum class Across { Neither, Continues, Doubles };

// For the triangle with the apex `apex` on the side from corner a to corner b, and a face across
// that side with the corner `far` off the side's line: they lie in one plane where their
// directions away from the side are parallel (to within kFlatAngle) and the apex lies in the
// face's plane (to within the tolerance).
Across acrossSide(const Face& f, std::size_t a, std::size_t b, const V3& apex, const V3& far)
{
    const V3 side = f.p[b] - f.p[a];
    // First, without roots: the sine of the angle between the two directions away from the side
    // is the volume the side, the apex and the far corner span over the product of their
    // distances from the side's line (most faces across a side turn from it at once).
    {
        const V3 toApex = apex - f.p[a], toFar = far - f.p[a];
        const double squared = dotOf(side, side), volume = dotOf(side, crossOf(toApex, toFar));
        const double alongApex = dotOf(toApex, side), alongFar = dotOf(toFar, side);
        const double apexOff = dotOf(toApex, toApex) * squared - alongApex * alongApex; // times squared
        const double farOff = dotOf(toFar, toFar) * squared - alongFar * alongFar;
        if (volume * volume * squared > kFlatAngle * kFlatAngle * apexOff * farOff * 1.01)
            return Across::Neither;
    }
    const double length = lengthOf(side);
    if (!(length > 0))
        return Across::Neither;
    const V3 along{side.x / length, side.y / length, side.z / length};
    auto away = [&](const V3& q) {
        const V3 d = q - f.p[a];
        const double t = dotOf(d, along);
        return V3{d.x - t * along.x, d.y - t * along.y, d.z - t * along.z};
    };
    const V3 toApex = away(apex), toFar = away(far);
    const double la = lengthOf(toApex), lf = lengthOf(toFar);
    if (!(la > f.tolerance) || !(lf > f.tolerance) || !std::isfinite(lf))
        return Across::Neither;
    const double cosine = dotOf(toApex, toFar) / (la * lf);
    if (std::fabs(cosine) < 1 - 0.5 * kFlatAngle * kFlatAngle)
        return Across::Neither;
    // The apex within the tolerance of the plane through the side and the far corner, or the far
    // corner within it of the triangle's plane (the smaller of the two tells its plane the less
    // sharply, its corners being rounded as the larger's are).
    const V3 across = crossOf(along, V3{toFar.x / lf, toFar.y / lf, toFar.z / lf});
    if (!(std::fabs(dotOf(toApex, across)) * std::min(1.0, lf / la) <= f.tolerance))
        return Across::Neither;
    return cosine < 0 ? Across::Continues : Across::Doubles;
}

// The side of the outline (numbered by its first corner) from corner a to corner b, or n where
// a b is no side of it.
std::size_t outlineSide(std::size_t n, std::size_t a, std::size_t b)
{
    if (b == a + 1 || (a == n - 1 && b == 0))
        return a;
    if (a == b + 1 || (b == n - 1 && a == 0))
        return b;
    return n;
}

// How a triangle stands to the faces across its sides that are sides of the outline: how many it
// doubles and how many it goes on from.
struct NeighbourScore {
    int doubles = 0, continues = 0;
};

void addAcross(const Face& f, const std::vector<std::vector<ObjPosition>>& across, std::size_t a, std::size_t b,
               std::size_t apex, NeighbourScore& score)
{
    const std::size_t n = f.p.size();
    const std::size_t side = outlineSide(n, a, b);
    if (side == n)
        return;
    for (const ObjPosition& q : across[side])
        switch (acrossSide(f, side, (side + 1) % n, f.p[apex], V3{q.x, q.y, q.z})) {
        case Across::Continues:
            ++score.continues;
            break;
        case Across::Doubles:
            ++score.doubles;
            break;
        case Across::Neither:
            break;
        }
}

NeighbourScore neighbourScore(const Face& f, const std::vector<std::vector<ObjPosition>>& across,
                              const std::vector<CornerTriangle>& cut)
{
    NeighbourScore score;
    for (const CornerTriangle& t : cut)
        for (int e = 0; e < 3; ++e)
            addAcross(f, across, t[e], t[(e + 1) % 3], t[(e + 2) % 3], score);
    return score;
}

bool betterAcross(const NeighbourScore& a, const NeighbourScore& b)
{
    return a.doubles < b.doubles || (a.doubles == b.doubles && a.continues > b.continues);
}

// How much less one reading of a face must bend than another for the faces round it to tell them
// apart: half a join at right angles (a fold of 60 degrees weighs a quarter, one of 134 nearly 3).
constexpr double kClearlySmoother = 0.5;
// A reading this many times the least-area cut's area is over it: the faces round it may tell a
// smoother one of less area (below, what they could take back is within the half percent a band's
// segments are read within).
constexpr double kOverLeast = 1.005;

// How much a cut's joins with the faces across the sides of the outline bend, each as
// (1 - cos turn)^2, as its folds inside weigh (Folds::bend).
double bendAcross(const Face& f, const std::vector<std::vector<ObjPosition>>& across, const std::vector<CornerTriangle>& cut)
{
    const std::size_t n = f.p.size();
    double bend = 0;
    for (const CornerTriangle& t : cut) {
        const V3 own = f.normal(t[0], t[1], t[2]);
        const double length = lengthOf(own);
        for (int e = 0; e < 3; ++e) {
            const std::size_t a = t[e], b = t[(e + 1) % 3];
            const std::size_t side = outlineSide(n, a, b);
            if (side == n)
                continue;
            for (const ObjPosition& q : across[side]) {
                const V3 other = crossOf(f.p[a] - f.p[b], V3{q.x, q.y, q.z} - f.p[b]);
                const double lengths = length * lengthOf(other);
                const double away = lengths > 0 ? 1 - dotOf(own, other) / lengths : 2;
                bend += away * away;
            }
        }
    }
    return bend;
}

// Where the faces round the face tell a reading from the one chosen, that reading: of the
// programmes' cuts and the one programmed to follow them, the one that doubles fewest of them
// (lies in the plane of a face across a side, over it), then bends least with them and inside
// (its folds' Folds::bend and bendAcross) by at least kClearlySmoother, then goes on from most of them (lies in its
// plane beyond the side), where it does better than the one chosen. Else none. Where the
// chosen reading is a band of more segments than a few folds make (`band`: the outline tells it by
// itself), going on from them tells nothing: the corners of a band's rings lie in the planes of
// the caps round it by construction, so that a reading across its rings goes on flat from them
// whatever the surface; only doubling fewer of them tells.
const std::vector<CornerTriangle>* neighbourChoice(const Face& f, const std::vector<std::vector<ObjPosition>>& across,
                                                   const std::vector<CornerTriangle>& chosen, bool band,
                                                   std::initializer_list<const std::vector<CornerTriangle>*> others,
                                                   Programme& programme, std::vector<CornerTriangle>& informed)
{
    struct Judged {
        NeighbourScore across;
        double bend = 0, area = 0;
    };
    auto judged = [&](const std::vector<CornerTriangle>& cut) {
        const Folds folds = foldsOf(f, cut);
        return Judged{neighbourScore(f, across, cut), folds.bend + bendAcross(f, across, cut), folds.area};
    };
    // Bending less tells only towards less area: a reading of more area than another is taken on
    // what lies over or goes on from the faces round it, not on its joins with them (their own
    // cut may be off their surface).
    auto better = [&](const Judged& a, const Judged& b) {
        if (band || a.across.doubles != b.across.doubles)
            return a.across.doubles < b.across.doubles;
        if (a.bend <= b.bend - kClearlySmoother && a.area <= b.area)
            return true;
        if (b.bend <= a.bend - kClearlySmoother && b.area <= a.area)
            return false;
        return a.across.continues > b.across.continues;
    };
    auto following = [&](std::size_t i, std::size_t k, std::size_t j) {
        NeighbourScore score;
        addAcross(f, across, i, k, j, score);
        addAcross(f, across, k, j, i, score);
        addAcross(f, across, i, j, k, score);
        return 1e6 * score.doubles - 1e3 * score.continues;
    };
    informed = programme.solve(f, Weighing::Area, following);
    const std::vector<CornerTriangle>* best = nullptr;
    Judged most = judged(chosen);
    for (const std::vector<CornerTriangle>* cut : others) {
        const Judged score = judged(*cut);
        if (better(score, most))
            most = score, best = cut;
    }
    if (better(judged(informed), most))
        best = &informed;
    return best;
}

// The face's corners, its size, the tolerance of its planes and its least-area cut (whose area
// is the unit of the other weighings).
Face faceOf(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, Programme& programme,
            std::vector<CornerTriangle>& least, bool keepTriangles = false)
{
    const std::size_t n = corners.size();
    Face f;
    f.p.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ObjPosition& q = positions[static_cast<std::size_t>(corners[i].vertex - 1)];
        f.p[i] = {q.x, q.y, q.z};
    }
    f.measure();
    f.leastArea = 1;
    programme.keepTriangles = keepTriangles;
    least = programme.solve(f, Weighing::Area, [](std::size_t, std::size_t, std::size_t) { return 0.0; });
    programme.keepTriangles = false;
    double area = 0;
    for (const CornerTriangle& t : least)
        area += f.area(t[0], t[1], t[2]);
    f.leastArea = area > 0 ? area : 1;
    return f;
}

// A face whose outline is a run of corners and the same run moved along one straight line (each
// corner of the one at the same offset from its partner in the other, to within the tolerance and
// the rounding of the coordinates): the side of an extruded profile, as an extruded letter's or a
// strip's side is. Its surface is the parallelograms between partners, flat by construction, cut
// here each in two; empty where the outline is not so. The runs' own corners lie in one plane by
// construction too (the profile's), so that readings across the runs (as the caps' planes, or
// chords of the profile) fold between pieces that are no part of the surface.
std::vector<CornerTriangle> extrudedSides(const Face& f)
{
    const std::size_t n = f.p.size(), k = n / 2;
    std::vector<CornerTriangle> out;
    if (n % 2 != 0 || k < 3)
        return out;
    const double within = 2 * f.tolerance + 4 * f.step;
    // The run from corner s (k corners) and its partners, from corner s - 1 backwards.
    auto partner = [&](std::size_t s, std::size_t i) { return (s + n - 1 - i) % n; };
    for (std::size_t s = 0; s < k; ++s) {
        const V3 offset = f.p[partner(s, 0)] - f.p[s];
        if (!(lengthOf(offset) > 4 * within))
            continue;
        std::size_t i = 1;
        while (i < k && lengthOf(f.p[partner(s, i)] - f.p[(s + i) % n] - offset) <= within)
            ++i;
        if (i < k)
            continue;
        for (std::size_t j = 0; j + 1 < k; ++j) {
            const std::uint32_t a = static_cast<std::uint32_t>((s + j) % n), b = static_cast<std::uint32_t>((s + j + 1) % n);
            const std::uint32_t c = static_cast<std::uint32_t>(partner(s, j + 1)), d = static_cast<std::uint32_t>(partner(s, j));
            CornerTriangle first{a, b, d}, second{b, c, d};
            std::sort(first.begin(), first.end());
            std::sort(second.begin(), second.end());
            out.push_back(first);
            out.push_back(second);
        }
        return out;
    }
    return out;
}

Triangles cornersOf(const std::vector<ObjCorner>& corners, const std::vector<CornerTriangle>& cut)
{
    Triangles out;
    out.reserve(cut.size());
    for (const CornerTriangle& t : cut)
        out.push_back({corners[t[0]], corners[t[1]], corners[t[2]]});
    return out;
}

} // namespace

namespace {

// A quad has two cuts, each with one fold: no flat pieces tell them apart, so the one of least area
// is taken (the cut from its second corner where they are equal, as the programme takes it), or
// the other where the texture unrolls it (as informedChoice judges), where the normals follow it
// clearly (as normalsChoice judges), or where the faces across its sides tell it (as
// neighbourChoice judges), worked out in place: most quads off their plane are quads of a coarse
// curved mesh.
Triangles cutQuadFollowingSurface(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                                  const SurfaceHints* hints)
{
    auto at = [&](std::size_t i) {
        const ObjPosition& q = positions[static_cast<std::size_t>(corners[i].vertex - 1)];
        return V3{q.x, q.y, q.z};
    };
    const V3 a = at(0), b = at(1), c = at(2), d = at(3);
    auto area = [](const V3& p, const V3& q, const V3& r) { return lengthOf(crossOf(q - p, r - p)) / 2; };
    const Triangles acrossFirst{{corners[0], corners[1], corners[2]}, {corners[0], corners[2], corners[3]}};
    const Triangles acrossSecond{{corners[1], corners[2], corners[3]}, {corners[0], corners[1], corners[3]}};
    bool first = area(a, b, c) + area(a, c, d) < area(b, c, d) + area(a, b, d);
    if (!hints)
        return first ? acrossFirst : acrossSecond;
    if (!(hints->uvs && hints->uvs->size() == 4) && !hints->normals && !hints->neighbours) {
        if (hints->eitherWay)
            *hints->eitherWay = true;
        return first ? acrossFirst : acrossSecond;
    }
    thread_local Face f; // (its corners' list kept from quad to quad)
    f.p.assign({a, b, c, d});
    f.uvScale = 1;
    f.leastArea = 0;
    f.measure();
    if (!(f.size > 0))
        return first ? acrossFirst : acrossSecond;
    static const std::vector<CornerTriangle> cuts[2] = {{{0, 1, 2}, {0, 2, 3}}, {{1, 2, 3}, {0, 1, 3}}};
    if (hints->uvs && hints->uvs->size() == 4 && evenTexture(f, hints->uvs) && !projectedTexture(f, *hints->uvs) &&
        turnsAsTextureOutline(*hints->uvs, cuts[first ? 1 : 0])) {
        const auto& uvs = *hints->uvs;
        auto stray = [&](std::size_t i, std::size_t j) {
            const double inTexture = std::hypot(uvs[i][0] - uvs[j][0], uvs[i][1] - uvs[j][1]) * f.uvScale;
            const double inSpace = lengthOf(f.p[i] - f.p[j]);
            return inTexture > 0 ? std::fabs(inTexture - inSpace) / inTexture * inSpace / f.size : 0.0;
        };
        const double chosen = first ? stray(0, 2) : stray(1, 3), other = first ? stray(1, 3) : stray(0, 2);
        if (other < 0.5 * chosen && chosen - other > 1e-4)
            return first ? acrossSecond : acrossFirst;
    }
    // The normals can tell the cuts apart only where a triangle of one turns from a triangle of
    // the other by kNormalsClearly or more (at each corner the normals stray from the two cuts by
    // no more than that apart): not so in most quads of a curved mesh, whose normals are then not
    // read.
    // (Compared as cosines: the angle itself is not needed.)
    static const double clearlyApart = std::cos(kNormalsClearly / kDegrees);
    bool apart = false;
    if (hints->normals)
        for (const CornerTriangle& one : cuts[0])
            for (const CornerTriangle& other : cuts[1]) {
                const V3 n1 = f.normal(one[0], one[1], one[2]), n2 = f.normal(other[0], other[1], other[2]);
                const double lengths = lengthOf(n1) * lengthOf(n2);
                apart = apart || !(lengths > 0) || dotOf(n1, n2) / lengths <= clearlyApart;
            }
    std::vector<V3> normals;
    if (apart && usableNormals(f, hints, normals)) {
        const double chosen = strayFromNormals(f, normals, cuts[first ? 0 : 1]);
        const double other = strayFromNormals(f, normals, cuts[first ? 1 : 0]);
        if (other <= kNormalsAgree && chosen >= other + kNormalsClearly)
            return first ? acrossSecond : acrossFirst;
    }
    if (hints->neighbours && hints->neighbours->size() == 4) {
        if (betterAcross(neighbourScore(f, *hints->neighbours, cuts[first ? 1 : 0]),
                         neighbourScore(f, *hints->neighbours, cuts[first ? 0 : 1])))
            first = !first;
    } else if (hints->eitherWay) {
        *hints->eitherWay = true;
    }
    return first ? acrossFirst : acrossSecond;
}

} // namespace

Triangles cutFollowingSurface(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                              const SurfaceHints* hints)
{
    if (corners.size() == 4)
        return cutQuadFollowingSurface(corners, positions, hints);
    Programme programme;
    std::vector<CornerTriangle> least;
    Face f = faceOf(corners, positions, programme, least, true);
    const Folds leastFolds = foldsOf(f, least);
    std::vector<CornerTriangle> smooth, pieces;
    programme.solveFolds(f, &smooth, &pieces);
    const Folds smoothFolds = foldsOf(f, smooth), pieceFolds = foldsOf(f, pieces);
    // An extruded profile's side as its parallelograms (extrudedSides).
    // Else a cut into pieces of four corners or more that folds no sharper than the fewest folds do, as
    // small as the least area or where that folds sharper than 45 degrees: a band's segments (each
    // piece told by its corners, not one in a plane only because two of them lie on a straight
    // side with a third, as the corners a dissolve leaves along a side do).
    // Else a few folds between large flat pieces (one lone triangle may fold up from them, no
    // more than five times as sharp as the least-area cut folds), never turned back on itself;
    // not two or three folds of more than kPiecesOverGentle times the area of a least-area cut
    // that folds gently (as a face across the rings of a torus's inner side reads: each ring's
    // corners lie in one plane by construction, whatever the surface does between them). Else
    // the least area.
    const std::vector<CornerTriangle>* chosen = &least;
    const Folds* chosenFolds = &leastFolds;
    const std::vector<CornerTriangle> sides = extrudedSides(f);
    const Folds sideFolds = sides.empty() ? Folds{} : foldsOf(f, sides);
    if (!sides.empty())
        chosen = &sides, chosenFolds = &sideFolds;
    else if (smoothFolds.untold == 0 && smoothFolds.sharpest <= pieceFolds.sharpest + 1e-9 &&
        (smoothFolds.area <= 1.005 * leastFolds.area || leastFolds.sharpest > 45))
        chosen = &smooth, chosenFolds = &smoothFolds;
    else if (pieceFolds.flat > 0 && pieceFolds.folds <= 3 && pieceFolds.sharpest < 175 &&
             (pieceFolds.lone == 0 || (pieceFolds.lone == 1 && pieceFolds.sharpest <= 5 * leastFolds.sharpest)) &&
             !(pieceFolds.folds >= 2 && leastFolds.sharpest < kGentleFold && pieceFolds.area > kPiecesOverGentle * leastFolds.area))
        chosen = &pieces, chosenFolds = &pieceFolds;
    // What the file says beyond the outline: its texture, then its normals, then the faces round it.
    std::vector<CornerTriangle> informed;
    if (const std::vector<CornerTriangle>* better = informedChoice(f, hints, *chosen, {&least, &smooth, &pieces}, programme, informed))
        return cornersOf(corners, *better);
    std::vector<V3> normals;
    if (usableNormals(f, hints, normals))
        if (const std::vector<CornerTriangle>* better = normalsChoice(
                f, normals, *chosen, {{&least, &leastFolds}, {&smooth, &smoothFolds}, {&pieces, &pieceFolds}}, programme, informed))
            return cornersOf(corners, *better);
    if (hints && (hints->neighbours || hints->eitherWay) &&
        readsEitherWay({chosen, chosenFolds}, {{&least, &leastFolds}, {&smooth, &smoothFolds}, {&pieces, &pieceFolds}})) {
        if (!hints->neighbours || hints->neighbours->size() != corners.size()) {
            if (hints->eitherWay)
                *hints->eitherWay = true;
            if (hints->overLeast)
                *hints->overLeast = chosenFolds->area > kOverLeast * leastFolds.area;
        } else if (const std::vector<CornerTriangle>* better =
                       neighbourChoice(f, *hints->neighbours, *chosen, (chosen == &smooth || chosen == &sides) && chosenFolds->folds > 3,
                                       {&least, &smooth, &pieces}, programme, informed)) {
            chosen = better;
        }
    }
    return cornersOf(corners, *chosen);
}


Triangles cutWeighed(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, SurfaceWeighing weighing,
                     std::size_t exactUpTo)
{
    Programme programme;
    programme.exactUpTo = exactUpTo;
    std::vector<CornerTriangle> least;
    const Face f = faceOf(corners, positions, programme, least, weighing != SurfaceWeighing::LeastArea);
    if (weighing == SurfaceWeighing::LeastArea)
        return cornersOf(corners, least);
    std::vector<CornerTriangle> cut;
    programme.solveFolds(f, weighing == SurfaceWeighing::Smoothest ? &cut : nullptr, weighing == SurfaceWeighing::FewestFolds ? &cut : nullptr);
    return cornersOf(corners, cut);
}

double weightOf(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                const std::vector<std::array<ObjCorner, 3>>& cut, SurfaceWeighing weighing)
{
    Programme programme;
    std::vector<CornerTriangle> least;
    const Face f = faceOf(corners, positions, programme, least);
    const std::size_t n = corners.size();
    // Each triangle by the corners' places in the outline.
    std::vector<CornerTriangle> triangles;
    for (const auto& t : cut) {
        CornerTriangle places{};
        for (int c = 0; c < 3; ++c)
            for (std::size_t k = 0; k < n; ++k)
                if (corners[k].vertex == t[static_cast<std::size_t>(c)].vertex)
                    places[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(k);
        std::sort(places.begin(), places.end());
        triangles.push_back(places);
    }
    double weight = 0;
    for (const CornerTriangle& t : triangles)
        weight += f.area(t[0], t[1], t[2]) / f.leastArea;
    if (weighing == SurfaceWeighing::LeastArea)
        return weight * f.leastArea;
    // Each side inside the face: the triangle with its apex between its ends and the one outside.
    for (const CornerTriangle& t : triangles)
        for (const CornerTriangle& o : triangles) {
            const std::uint32_t i = t[0], j = t[2], k = t[1];
            std::uint32_t m = n;
            if (o[0] == i && o[1] == j)
                m = o[2];
            else if (o[1] == i && o[2] == j)
                m = o[0];
            if (m == n)
                continue;
            weight += foldAgainst(f, weighing == SurfaceWeighing::Smoothest ? Weighing::Smooth : Weighing::FewestFolds, i, j, k, m);
        }
    return weight;
}

bool neighboursMayTell(const std::vector<ObjPosition>& outline, const std::vector<std::vector<ObjPosition>>& neighbours)
{
    const std::size_t n = outline.size();
    if (n < 4 || neighbours.size() != n)
        return false;
    Face f;
    for (const ObjPosition& q : outline)
        f.p.push_back({q.x, q.y, q.z});
    f.measure();
    for (std::size_t side = 0; side < n; ++side)
        for (const ObjPosition& q : neighbours[side])
            for (std::size_t k = 0; k < n; ++k)
                if (k != side && k != (side + 1) % n &&
                    acrossSide(f, side, (side + 1) % n, f.p[k], V3{q.x, q.y, q.z}) != Across::Neither)
                    return true;
    return false;
}

} // namespace faces
