#include "unfold/TightPacker.h"

#include "unfold/RectPacker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

constexpr double kPw = 180.0;
constexpr double kPh = 267.0;

TightPart box(double w, double h, int material = 0)
{
    TightPart part;
    part.width = w;
    part.height = h;
    part.materialIndex = material;
    part.polygons = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    return part;
}

// An L shape inside a w x h box: the bottom strip and the left column, each `thick` wide.
TightPart ell(double w, double h, double thick, int material = 0)
{
    TightPart part = box(w, h, material);
    part.polygons = {{{0, 0}, {thick, 0}, {thick, h - thick}, {w, h - thick}, {w, h}, {0, h}}};
    return part;
}

// A box of drawn size and material, or an L `grow` larger each way with arms `thick` wide. The
// draws come one after another: the material, then the height, then the width.
TightPart drawnShape(std::mt19937& rng, std::uniform_real_distribution<double>& size,
                     std::uniform_int_distribution<int>& material, bool isBox, double grow, double thick)
{
    const int m = material(rng);
    const double h = size(rng);
    const double w = size(rng);
    return isBox ? box(w, h, m) : ell(w + grow, h + grow, thick, m);
}

bool boxesOverlap(const TightPart& a, const TightPart& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool insideOnePage(const TightPart& p)
{
    return std::floor(p.x / kPw) == std::floor((p.x + p.width) / kPw) &&
           std::floor(p.y / kPh) == std::floor((p.y + p.height) / kPh);
}

TEST(TightGrid, CellSizeAndGrowthFollowTheSpacing)
{
    struct Case {
        double spacing, largest;
        double S;
        int c;
    };
    const Case cases[] = {
        {0, 100, 1.0, 0},     // no spacing: 1 mm cells, parts may touch
        {-3, 100, 1.0, 0},    // a negative spacing counts as none
        {1, 100, 1.0, 1},     // S x R = 0.5 rounds away from zero
        {4, 100, 1.0, 2},     // up to 4 mm: 1 cell per mm
        {5, 100, 0.8, 2},     // the default: 1.25 mm cells
        {40, 100, 0.1, 2},    // 40 mm and more: 10 mm cells
        {100, 100, 0.1, 5},
        {5, 2000, 0.512, 1},  // the largest part spans at most 1024 cells
    };
    for (const Case& c : cases) {
        const TightGrid grid = tightGridFor(c.spacing, c.largest);
        EXPECT_DOUBLE_EQ(grid.S, c.S) << c.spacing << " " << c.largest;
        EXPECT_EQ(grid.c, c.c) << c.spacing << " " << c.largest;
        EXPECT_GE(grid.spacing, 0.0);
    }
    EXPECT_DOUBLE_EQ(tightGridFor(5, 100).R, 2.5);
}

TEST(TightRaster, ScanConvertsAndGrowsByTheRadius)
{
    // Spacing 0: one cell per mm, no growth. A 3 x 2 rectangle covers columns 0..3 of rows 0..1.
    const PartRaster plain = rasterizePart(box(3, 2), tightGridFor(0, 3));
    EXPECT_EQ(plain.columns, 5);
    EXPECT_EQ(plain.rows, 4);
    EXPECT_EQ(plain.cellCount, 8);
    for (int j = 0; j < plain.rows; ++j)
        for (int m = 0; m < plain.columns; ++m)
            EXPECT_EQ(plain.covered(m, j), j <= 1 && m <= 3) << m << "," << j;
    EXPECT_EQ(plain.longestRun, 4);

    // Spacing 5: R = 2.5 mm, S = 0.8, c = 2. The mask is grown by 2 cells on every side and
    // clipped to the grid.
    const PartRaster grown = rasterizePart(box(10, 10), tightGridFor(5, 10));
    EXPECT_EQ(grown.columns, 14); // ceil(15 x 0.8) + 2
    EXPECT_EQ(grown.rows, 14);
    int covered = 0;
    for (int j = 0; j < grown.rows; ++j)
        for (int m = 0; m < grown.columns; ++m)
            covered += grown.covered(m, j);
    EXPECT_EQ(covered, grown.cellCount);
    EXPECT_TRUE(grown.covered(0, 0));
    EXPECT_GT(grown.cellCount, 100);
}

TEST(TightRaster, ProbeRunsAreTheLongestRunsOfTheirBands)
{
    // The L: its long run is the bottom strip; the top quarter holds only the left column.
    const PartRaster raster = rasterizePart(ell(40, 40, 5), tightGridFor(0, 40));
    ASSERT_FALSE(raster.probeRuns.empty());
    const RasterRun first = raster.probeRuns.front();
    EXPECT_EQ(first.length, raster.longestRun);
    EXPECT_GE(first.row, 35);
    EXPECT_LE(raster.probeRuns.size(), 4u);
    for (std::size_t i = 0; i < raster.probeRuns.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_FALSE(raster.probeRuns[i].start == raster.probeRuns[k].start &&
                         raster.probeRuns[i].row == raster.probeRuns[k].row);
}

TEST(TightPacker, FirstPartGoesToCellOneOneOfTheFirstPage)
{
    for (double spacing : {0.0, 5.0, 40.0}) {
        std::vector<TightPart> parts = {box(50, 50)};
        TightExtent extent;
        ASSERT_TRUE(TightPacker::pack(parts, {spacing, kPw, kPh, true}, &extent, {}));
        const TightGrid grid = tightGridFor(spacing, spacing + 50);
        EXPECT_DOUBLE_EQ(parts[0].x, 1 / grid.S + grid.R) << spacing;
        EXPECT_DOUBLE_EQ(parts[0].y, 1 / grid.S + grid.R) << spacing;
        EXPECT_DOUBLE_EQ(extent.gx, 1 / grid.S + 50 + spacing);
    }
    std::vector<TightPart> parts = {box(50, 50)};
    ASSERT_TRUE(TightPacker::pack(parts, {5, kPw, kPh, true}, nullptr, {}));
    EXPECT_DOUBLE_EQ(parts[0].x, 3.75);
}

TEST(TightPacker, ShapesInterlockWhereBoxesCouldNot)
{
    // A small square goes into the inner corner of the L, inside the L's box.
    std::vector<TightPart> parts = {ell(100, 100, 10, 0), box(30, 30, 1)};
    ASSERT_TRUE(TightPacker::pack(parts, {2, kPw, kPh, true}, nullptr, {}));
    EXPECT_TRUE(boxesOverlap(parts[0], parts[1]));
    // ... but the square stays clear of the L's arms by the spacing.
    EXPECT_GE(parts[1].x, parts[0].x + 10 + 2 - 1);
    EXPECT_LE(parts[1].y + 30, parts[0].y + 90 - 2 + 1);
}

TEST(TightPacker, PlacesInMaterialThenAreaOrder)
{
    const std::vector<TightPart> parts = {box(10, 10, 2), box(50, 50, 1), box(60, 60, 2), box(20, 20, 1),
                                          box(20, 20, 1)};
    EXPECT_EQ(TightPacker::placingOrder(parts), (std::vector<int>{1, 3, 4, 2, 0}));
}

TEST(TightPacker, APageWithFiveFailedSearchesIsNotTriedAgain)
{
    // Page (0,0) is filled but for a band 65 mm high at its bottom. Each 100 mm square (placed
    // after the big part because of its material) searches that page in vain; the small part
    // at the end would fit the band, unless the page was given up after five failures.
    for (int squares : {4, 5}) {
        std::vector<TightPart> parts = {box(178, 200, 0)};
        for (int i = 0; i < squares; ++i)
            parts.push_back(box(100, 100, 1));
        parts.push_back(box(50, 30, 2));
        ASSERT_TRUE(TightPacker::pack(parts, {0, kPw, kPh, true}, nullptr, {}));
        const TightPart& small = parts.back();
        const bool onFirstPage = small.x + small.width <= kPw && small.y + small.height <= kPh;
        EXPECT_EQ(onFirstPage, squares < 5) << squares;
        for (const TightPart& p : parts)
            EXPECT_TRUE(insideOnePage(p));
    }
}

TEST(TightPacker, PartsWiderThanAPageGoIntoTheStrip)
{
    std::vector<TightPart> parts = {box(300, 50), box(40, 40)};
    ASSERT_TRUE(TightPacker::pack(parts, {5, kPw, kPh, true}, nullptr, {}));
    const TightGrid grid = tightGridFor(5, 305);
    EXPECT_DOUBLE_EQ(parts[0].x, grid.R); // strip cell (0, 0)
    EXPECT_DOUBLE_EQ(parts[0].y, grid.R);
    EXPECT_FALSE(boxesOverlap(parts[0], parts[1]));
    EXPECT_TRUE(insideOnePage(parts[1]));
}

TEST(TightPacker, PartsNoPageTakesStartAPageColumnOfTheirOwn)
{
    // 10 x 10 mm pages hold one 8 x 8 part each; the 1601st part finds all 1600 pages taken.
    const double page = 10;
    std::vector<TightPart> parts(TightPacker::kPageCount + 2, box(8, 8));
    ASSERT_TRUE(TightPacker::pack(parts, {0, page, page, true}, nullptr, {}));
    std::vector<std::pair<double, double>> overflow;
    for (const TightPart& p : parts) {
        EXPECT_EQ(std::floor(p.x / page), std::floor((p.x + p.width) / page)) << p.x;
        EXPECT_EQ(std::floor(p.y / page), std::floor((p.y + p.height) / page)) << p.y;
        if (p.x >= 40 * page)
            overflow.emplace_back(p.x, p.y);
    }
    ASSERT_EQ(overflow.size(), 2u);
    EXPECT_EQ(overflow[0], std::make_pair(401.0, 1.0)); // page column 40, at the top
    EXPECT_EQ(overflow[1], std::make_pair(411.0, 1.0));
}

TEST(TightPacker, DamagedOutlinesCoverNothing)
{
    TightPart damaged = box(30, 30);
    damaged.polygons.push_back({{0, 0}, {NAN, 5}, {10, INFINITY}});
    damaged.width = NAN;
    std::vector<TightPart> parts = {damaged, box(20, 20)};
    ASSERT_TRUE(TightPacker::pack(parts, {5, kPw, kPh, true}, nullptr, {}));
    for (const TightPart& p : parts)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(TightPacker, HugePagesStayWithinTheMemoryBound)
{
    std::vector<TightPart> parts = {box(50, 50), box(50, 50), box(3000, 20)};
    ASSERT_TRUE(TightPacker::pack(parts, {5, 1e7, 1e7, true}, nullptr, {}));
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(boxesOverlap(parts[i], parts[j]));
}

TEST(TightPacker, ReportsBothPhasesAndStopsWithoutWritingPositions)
{
    std::vector<TightPart> parts = {box(10, 10), box(20, 20), box(30, 30)};
    for (auto& p : parts)
        p.x = p.y = -7;
    std::vector<std::tuple<TightPhase, int, int>> calls;
    const bool placed = TightPacker::pack(parts, {5, kPw, kPh, true}, nullptr, [&](TightPhase phase, int i, int n) {
        calls.emplace_back(phase, i, n);
        return !(phase == TightPhase::LayingOut && i == 2);
    });
    EXPECT_FALSE(placed);
    const std::vector<std::tuple<TightPhase, int, int>> expected = {
        {TightPhase::Preparing, 0, 3}, {TightPhase::Preparing, 1, 3}, {TightPhase::Preparing, 2, 3},
        {TightPhase::LayingOut, 0, 3}, {TightPhase::LayingOut, 1, 3}, {TightPhase::LayingOut, 2, 3}};
    EXPECT_EQ(calls, expected);
    for (const auto& p : parts)
        EXPECT_EQ(p.x, -7);
}

TEST(TightPacker, RandomShapesNeverOverlapAndRepeat)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> size(3, 120);
    std::uniform_int_distribution<int> material(-1, 2);
    std::vector<TightPart> input;
    for (int i = 0; i < 150; ++i)
        input.push_back(drawnShape(rng, size, material, i % 3 != 0, 20, 8));
    input.push_back(box(400, 30, 0)); // wider than a page
    for (bool pageMode : {true, false}) {
        auto first = input;
        auto second = input;
        TightExtent e1, e2;
        ASSERT_TRUE(TightPacker::pack(first, {5, kPw, kPh, pageMode}, &e1, {}));
        ASSERT_TRUE(TightPacker::pack(second, {5, kPw, kPh, pageMode}, &e2, {}));
        EXPECT_EQ(e1.gx, e2.gx);
        EXPECT_EQ(e1.gy, e2.gy);
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].x, second[i].x);
            EXPECT_EQ(first[i].y, second[i].y);
            if (pageMode && first[i].width < 170) {
                EXPECT_TRUE(insideOnePage(first[i])) << i;
            }
        }
        for (std::size_t i = 0; i < first.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (i % 3 && j % 3) { // two rectangles: their boxes are their shapes
                    EXPECT_FALSE(boxesOverlap(first[i], first[j])) << i << " " << j;
                }
    }
}

// The placing rules tested cell by cell on a plain grid of booleans: the packer's word-wise
// search with its jumps and skips must find exactly these places.
class ReferencePacker {
public:
    ReferencePacker(std::vector<TightPart> parts, const TightSettings& settings) : parts_(std::move(parts)), settings_(settings) {}

    std::vector<std::pair<double, double>> run()
    {
        double largest = 0;
        for (const TightPart& p : parts_)
            largest = std::max(largest, settings_.spacing + std::max(p.width, p.height));
        const TightGrid grid = tightGridFor(settings_.spacing, largest);
        const std::vector<int> order = TightPacker::placingOrder(parts_);
        const int pageW = nearestInt(settings_.pageWidth * grid.S);
        const int pageH = nearestInt(settings_.pageHeight * grid.S);
        // Page k of an axis: cells ceil(k P) + 1 to min(that + n - 1, floor((k + 1) P + R S) + 1).
        auto first = [](int k, double P) { return int(std::ceil(k * P)) + 1; };
        auto last = [&](int k, double P, int n) { return std::min(first(k, P) + n - 1, int(std::floor((k + 1) * P + grid.R * grid.S)) + 1); };
        const double Pw = settings_.pageWidth * grid.S, Ph = settings_.pageHeight * grid.S;
        std::vector<PartRaster> rasters;
        double sum = 0;
        for (int i : order)
            rasters.push_back(rasterizePart(parts_[i], grid));
        for (const TightPart& p : parts_)
            sum += (grid.spacing + p.height) * (grid.spacing + p.width);
        int e = int(std::sqrt(sum / (settings_.pageHeight / settings_.pageWidth)) * grid.S);
        for (const PartRaster& r : rasters)
            e = std::max(e, r.columns);
        struct Page {
            int col, row, freeCells, longest = -1, failures = 0;
        };
        std::vector<Page> pages;
        for (int k = 0; k < 1600; ++k) {
            const int col = pageCellOf(k).column, row = pageCellOf(k).row;
            pages.push_back({col, row, (last(col, Pw, pageW) - first(col, Pw) + 1) * (last(row, Ph, pageH) - first(row, Ph) + 1)});
        }
        int highest = 0;
        double gx = 0;
        std::vector<std::pair<double, double>> result(parts_.size());
        for (std::size_t j = 0; j < order.size(); ++j) {
            const PartRaster& r = rasters[j];
            const TightPart& part = parts_[order[j]];
            bool found = false;
            int u = 0, v = 0;
            if (settings_.pageMode && r.columns <= pageW && r.rows <= pageH) {
                for (Page& p : pages) {
                    if (p.failures >= 5 || p.freeCells < r.cellCount)
                        continue;
                    const int left = first(p.col, Pw), top = first(p.row, Ph);
                    const int right = last(p.col, Pw, pageW), bottom = last(p.row, Ph, pageH);
                    if (p.longest < 0) {
                        p.longest = 0;
                        for (int y = top; y <= bottom; ++y)
                            for (int x = left, run = 0; x <= right; ++x)
                                p.longest = std::max(p.longest, run = occupied(x, y) ? 0 : run + 1);
                    }
                    if (p.longest < r.longestRun)
                        continue;
                    found = firstFree(r, left, right + 1 - r.columns, top, bottom + 1 - r.rows, u, v);
                    if (!found) {
                        ++p.failures;
                        continue;
                    }
                    p.failures = 0;
                    p.freeCells -= r.cellCount;
                    p.longest = -1;
                    break;
                }
            } else {
                found = firstFree(r, 0, e - r.columns, 0, highest, u, v);
            }
            if (!found) {
                u = nearestInt(gx * grid.S);
                v = 0;
            }
            for (int k = 0; k < r.rows; ++k)
                for (int m = 0; m < r.columns; ++m)
                    if (r.covered(m, k))
                        occupy(u + m, v + k);
            highest = std::max(highest, v + r.rows);
            gx = std::max(gx, u / grid.S + part.width + grid.spacing);
            result[order[j]] = {u / grid.S + grid.R, v / grid.S + grid.R};
        }
        return result;
    }

private:
    bool occupied(int x, int y) const
    {
        return y < int(rows_.size()) && x < int(rows_[y].size()) && rows_[y][x];
    }
    void occupy(int x, int y)
    {
        if (y >= int(rows_.size()))
            rows_.resize(y + 1);
        if (x >= int(rows_[y].size()))
            rows_[y].resize(x + 1, 0);
        rows_[y][x] = 1;
    }

    static std::vector<std::pair<int, int>> cellsOf(const PartRaster& r)
    {
        std::vector<std::pair<int, int>> cells;
        for (int k = 0; k < r.rows; ++k)
            for (int m = 0; m < r.columns; ++m)
                if (r.covered(m, k))
                    cells.emplace_back(m, k);
        return cells;
    }

    bool firstFree(const PartRaster& r, int u0, int u1, int v0, int v1, int& u, int& v)
    {
        const auto cells = cellsOf(r);
        for (v = v0; v <= v1; ++v) {
            for (u = u0; u <= u1; ++u) {
                bool free = true;
                for (const auto& [m, k] : cells)
                    if (occupied(u + m, v + k)) {
                        free = false;
                        break;
                    }
                if (free)
                    return true;
            }
        }
        return false;
    }

    std::vector<TightPart> parts_;
    TightSettings settings_;
    std::vector<std::vector<char>> rows_;
};

TEST(TightPacker, WordSearchFindsTheSamePlacesAsACellByCellSearch)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> size(2, 70);
    std::uniform_int_distribution<int> material(0, 1);
    std::vector<TightPart> input;
    for (int i = 0; i < 60; ++i)
        input.push_back(drawnShape(rng, size, material, i % 4 != 0, 12, 6));
    input.push_back(box(130, 20, 1)); // wider than the small pages below
    // Parts taller than a page, several of one shape: the strip search of a shape goes on from
    // where the last part of that shape went, and skips rows by the occupancy of row blocks.
    for (int i = 0; i < 8; ++i) {
        input.push_back(box(9, 160, 1));
        input.push_back(ell(40, 150, 12, 1));
    }
    for (bool pageMode : {true, false}) {
        for (double spacing : {0.0, 5.0, 3.3}) {
            // Pages of a whole number of cells, and pages of 121.3 x 90.6 mm that are not.
            const TightSettings settings{spacing, spacing == 3.3 ? 121.3 : 120, spacing == 3.3 ? 90.6 : 90, pageMode};
            auto parts = input;
            ASSERT_TRUE(TightPacker::pack(parts, settings, nullptr, {}));
            const auto expected = ReferencePacker(input, settings).run();
            for (std::size_t i = 0; i < parts.size(); ++i) {
                ASSERT_DOUBLE_EQ(parts[i].x, expected[i].first) << i << " page mode " << pageMode << " spacing " << spacing;
                ASSERT_DOUBLE_EQ(parts[i].y, expected[i].second) << i;
            }
        }
    }
}

} // namespace

namespace {

TEST(TightRaster, SliversThinnerThanACellMarkEveryCellTheyTouch)
{
    // One cell per mm and no growth. A 270 x 0.135 mm sliver between two scan lines, a tilted
    // one and a thin column each cover a cell wherever they pass.
    struct Case {
        const char* name;
        std::vector<qvx::Vec2> polygon;
        std::vector<std::pair<int, int>> cells; // (column, row) that must be covered
    };
    std::vector<std::pair<int, int>> flat, tilted, column;
    for (int m = 0; m < 270; ++m)
        flat.emplace_back(m, 20);
    for (int m = 0; m < 40; ++m) // the cell where the sliver's middle line crosses the column's middle
        tilted.emplace_back(m, int(5.25 + 0.1 * (m + 0.5)));
    for (int j = 0; j < 30; ++j)
        column.emplace_back(7, j);
    const Case cases[] = {
        {"flat sliver", {{0, 20.3}, {270, 20.3}, {270, 20.435}, {0, 20.435}}, flat},
        {"tilted sliver", {{0, 5.2}, {40, 9.2}, {40, 9.3}, {0, 5.3}}, tilted},
        {"thin column", {{7.4, 0}, {7.5, 0}, {7.5, 30}, {7.4, 30}}, column},
    };
    const TightGrid grid = tightGridFor(0, 272);
    ASSERT_EQ(grid.S, 1.0);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> cells(300 * 40, 0);
        rasterizePolygon(c.polygon, 0, 1, cells, 300, 40);
        for (auto [m, j] : c.cells)
            EXPECT_TRUE(cells[std::size_t(j) * 300 + m]) << c.name << " " << m << "," << j;
    }
}

TEST(TightPacker, NothingIsPlacedOnASliver)
{
    // A part made of a square and a sliver far below it, between two scan lines: the smaller
    // parts packed after it must keep off the sliver too.
    TightPart sliverPart = box(270, 40.135);
    sliverPart.polygons = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 40}, {270, 40}, {270, 40.135}, {0, 40.135}}};
    std::vector<TightPart> parts{sliverPart};
    for (int i = 0; i < 40; ++i)
        parts.push_back(box(20, 20, 1));
    for (double spacing : {0.0, 1.0}) {
        auto placed = parts;
        ASSERT_TRUE(TightPacker::pack(placed, {spacing, 1000, 1000, false}, nullptr, {}));
        const TightPart& s = placed[0];
        for (std::size_t i = 1; i < placed.size(); ++i) {
            const TightPart& p = placed[i];
            const bool acrossSliver = p.x < s.x + 270 && s.x < p.x + p.width && p.y < s.y + 40.135 && s.y + 40 < p.y + p.height;
            EXPECT_FALSE(acrossSliver) << "part " << i << " at " << p.x << "," << p.y << " spacing " << spacing;
        }
    }
}

TEST(TightPacker, PagesOfCellsNeverReachPastThePrintableArea)
{
    // 64 parts of 170 x 260 mm with 5 mm spacing on A4 pages (180 x 267 mm printable): the
    // pages are 213.6 cells high, so pages laid end to end in whole cells would drift.
    std::vector<TightPart> parts(64, box(170, 260));
    ASSERT_TRUE(TightPacker::pack(parts, {5, kPw, kPh, true}, nullptr, {}));
    std::set<std::pair<double, double>> pages;
    for (const TightPart& p : parts) {
        EXPECT_TRUE(insideOnePage(p)) << p.x << "," << p.y;
        pages.insert({std::floor(p.x / kPw), std::floor(p.y / kPh)});
    }
    EXPECT_EQ(pages.size(), 64u) << "one part per page";
    // The first page keeps its place: the first part at cell (1, 1).
    EXPECT_DOUBLE_EQ(parts[0].x, 1 / 0.8 + 2.5);
    EXPECT_DOUBLE_EQ(parts[0].y, 1 / 0.8 + 2.5);
}

} // namespace

namespace {

// A 64-bit FNV-1a digest of the parts' positions in thousandths of a millimetre.
std::uint64_t placementDigest(const std::vector<TightPart>& parts)
{
    std::uint64_t digest = 14695981039346656037ull;
    for (const TightPart& p : parts) {
        for (double v : {p.x, p.y}) {
            const auto milli = static_cast<std::uint64_t>(std::llround(v * 1000.0));
            for (int byte = 0; byte < 8; ++byte)
                digest = (digest ^ ((milli >> (8 * byte)) & 0xFF)) * 1099511628211ull;
        }
    }
    return digest;
}

// Triangles, L shapes and boxes of many sizes from a fixed sequence of integers, a third of them
// in one of six repeated shapes: masks taller than the blocks of rows the strip search narrows
// its places by, pages filling up, parts going to the strip.
std::vector<TightPart> mixedShapes(int count)
{
    std::uint32_t state = 12345;
    auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    std::vector<TightPart> parts;
    for (int i = 0; i < count; ++i) {
        const int kind = next(3);
        const bool repeated = next(3) == 0;
        const double w = repeated ? 12.0 + 7 * (i % 6) : 3.0 + next(60);
        const double h = repeated ? 30.0 - 3 * (i % 6) : 3.0 + next(60);
        const int material = next(3);
        if (kind == 0) {
            TightPart part = box(w, h, material);
            part.polygons = {{{0, 0}, {w, h * 0.3}, {w * 0.2, h}}};
            parts.push_back(part);
        } else if (kind == 1) {
            parts.push_back(ell(w + 6, h + 6, 5, material));
        } else {
            parts.push_back(box(w, h, material));
        }
    }
    return parts;
}

// The places of a fixed set of parts, on pages and in one strip, as this packer has always
// found them: a change of its searches must keep every place.
TEST(TightPacker, PlacesOfManyMixedShapesStayTheSame)
{
    const std::vector<TightPart> input = mixedShapes(1500);
    const struct {
        bool pageMode;
        double spacing;
        std::uint64_t digest;
    } cases[] = {
        {true, 5.0, 1465259093508203080ull},
        {false, 5.0, 5472414207605671540ull},
        {false, 2.0, 17387253124713878041ull},
    };
    for (const auto& c : cases) {
        std::vector<TightPart> parts = input;
        ASSERT_TRUE(TightPacker::pack(parts, {c.spacing, kPw, kPh, c.pageMode}, nullptr, {}));
        EXPECT_EQ(placementDigest(parts), c.digest) << "page mode " << c.pageMode << " spacing " << c.spacing;
    }
}

} // namespace

namespace {

// A strip so tall and so full that the searches of new shapes read thousands of rows: they go
// on on several threads and take the places the search of one thread finds.
TEST(TightPacker, LongStripSearchesKeepTheirPlaces)
{
    std::vector<TightPart> parts = mixedShapes(6000);
    ASSERT_TRUE(TightPacker::pack(parts, {2.0, kPw, kPh, false}, nullptr, {}));
    EXPECT_EQ(placementDigest(parts), 10844927880637848433ull);
}

} // namespace
