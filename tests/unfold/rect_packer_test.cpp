#include "unfold/RectPacker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

constexpr double kPw = 180.0;
constexpr double kPh = 267.0;

PackSettings pages(double spacing = 5.0) { return {kPw, kPh, spacing, true}; }

std::vector<LayoutItem> squares(int count, double side, std::int32_t key = 0)
{
    return std::vector<LayoutItem>(static_cast<std::size_t>(count), LayoutItem{side, side, key, 0, 0});
}

PageCell pageOf(const LayoutItem& item) { return {int(item.x / kPw), int(item.y / kPh)}; }

bool boxesOverlap(const LayoutItem& a, const LayoutItem& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(PageCellOrder, FillsEachSquareBeforeGrowing)
{
    const PageCell expected[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}, {0, 2}, {1, 2},
                                 {2, 2}, {3, 0}, {3, 1}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(pageCellOf(k), expected[k]) << "k=" << k;
    // Exact integer square roots far out: k = d*d - 1 is the last cell of shell d - 1.
    const std::int64_t d = 94906267; // d*d - 1 is not exact as a double
    EXPECT_EQ(pageCellOf(d * d), (PageCell{int(d), 0}));
    EXPECT_EQ(pageCellOf(d * d - 1), (PageCell{int(d - 1), int(d - 1)}));
}

TEST(RectPacker, TenSquaresFillTheFirstPageByBestShortSide)
{
    auto items = squares(10, 50.0);
    PackExtent extent;
    ASSERT_TRUE(RectPacker::pack(items, pages(), &extent, {}));
    const double expected[][2] = {{2.5, 2.5}, {57.5, 2.5}, {112.5, 2.5}, {2.5, 57.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(items[i].x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(items[i].y, expected[i][1]) << i;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(pageOf(items[i]), (PageCell{0, 0})) << i;
        EXPECT_LE(items[i].x + 50 + 2.5, kPw);
        EXPECT_LE(items[i].y + 50 + 2.5, kPh);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(boxesOverlap(items[i], items[j])) << i << " " << j;
    }
    EXPECT_LE(extent.maxX, kPw);
    EXPECT_LE(extent.maxY, kPh);
}

TEST(RectPacker, OversizeItemGetsABlockAndLeavesTheRestToItsKey)
{
    // 1.5 pages wide including spacing: a 2 x 1 block at (0,0),(1,0). A tall narrow item of the
    // same key does not fit below it on page (0,0) and goes into the right half of page (1,0).
    std::vector<LayoutItem> items = {{1.5 * kPw - 5, 100, 0, 0, 0}, {80, 200, 0, 0, 0}};
    ASSERT_TRUE(RectPacker::pack(items, pages(), nullptr, {}));
    EXPECT_DOUBLE_EQ(items[0].x, 2.5);
    EXPECT_DOUBLE_EQ(items[0].y, 2.5);
    EXPECT_DOUBLE_EQ(items[1].x, 1.5 * kPw + 2.5);
    EXPECT_DOUBLE_EQ(items[1].y, 2.5);

    // A third item of another key starts on the next free cell (0,1).
    items.push_back({10, 10, 1, 0, 0});
    ASSERT_TRUE(RectPacker::pack(items, pages(), nullptr, {}));
    EXPECT_EQ(pageOf(items[2]), (PageCell{0, 1}));
}

TEST(RectPacker, ItemExactlyOnePrintableWidthIsNotOversize)
{
    std::vector<LayoutItem> items = {{kPw - 5, 100, 0, 0, 0}, {kPw - 5, 100, 0, 0, 0}};
    PackExtent extent;
    ASSERT_TRUE(RectPacker::pack(items, pages(), &extent, {}));
    EXPECT_DOUBLE_EQ(items[0].x, 2.5);
    EXPECT_DOUBLE_EQ(items[1].x, 2.5);
    EXPECT_DOUBLE_EQ(items[1].y, 107.5); // both on page (0,0), one below the other
    EXPECT_DOUBLE_EQ(extent.maxX, kPw);
}

TEST(RectPacker, KeysNeverSharePagesAndNewKeysTakeTheFirstFreeCell)
{
    // Key 0 fills cells (0,0) and (1,0) with one page-sized item each; key 1's first page is (0,1).
    std::vector<LayoutItem> items = {{10, 10, 1, 0, 0}, {170, 250, 0, 0, 0}, {170, 250, 0, 0, 0}, {20, 20, 1, 0, 0}};
    ASSERT_TRUE(RectPacker::pack(items, pages(), nullptr, {}));
    EXPECT_EQ(pageOf(items[1]), (PageCell{0, 0}));
    EXPECT_EQ(pageOf(items[2]), (PageCell{1, 0}));
    EXPECT_EQ(pageOf(items[3]), (PageCell{0, 1}));
    EXPECT_EQ(pageOf(items[0]), (PageCell{0, 1}));
}

TEST(RectPacker, EqualItemsArePlacedInIndexOrder)
{
    auto items = squares(3, 50.0);
    ASSERT_TRUE(RectPacker::pack(items, pages(), nullptr, {}));
    EXPECT_LT(items[0].x, items[1].x);
    EXPECT_LT(items[1].x, items[2].x);
}

TEST(RectPacker, StripModeOrdersByHeightWidthIndexAndIsAtLeastTheWidestItem)
{
    struct Case {
        const char* name;
        PackSettings settings;
    };
    const Case cases[] = {{"borders not avoided", {kPw, kPh, 5, false}},
                          {"no page size", {1e-6, kPh, 5, true}}};
    for (const Case& c : cases) {
        // Key and area would reorder the items in page mode; the strip ignores them.
        std::vector<LayoutItem> items = {{10, 30, 5, 0, 0}, {400, 20, 0, 0, 0}, {20, 30, 9, 0, 0}};
        PackExtent extent;
        ASSERT_TRUE(RectPacker::pack(items, c.settings, &extent, {})) << c.name;
        // Height 30 first (wider first), then the 400-wide item below them.
        EXPECT_DOUBLE_EQ(items[2].x, 2.5) << c.name;
        EXPECT_DOUBLE_EQ(items[2].y, 2.5) << c.name;
        EXPECT_DOUBLE_EQ(items[0].x, 27.5) << c.name;
        EXPECT_DOUBLE_EQ(items[0].y, 2.5) << c.name;
        EXPECT_DOUBLE_EQ(items[1].x, 2.5) << c.name;
        EXPECT_DOUBLE_EQ(items[1].y, 37.5) << c.name;
        EXPECT_DOUBLE_EQ(extent.maxX, 405.0) << c.name;
        EXPECT_DOUBLE_EQ(extent.maxY, 60.0) << c.name;
    }
}

TEST(RectPacker, ProgressEvery32ItemsAndStopLeavesTheExtentUnwritten)
{
    for (bool avoid : {true, false}) {
        auto items = squares(70, 5.0);
        std::vector<std::pair<int, int>> calls;
        PackExtent extent{-1, -1};
        const bool placed = RectPacker::pack(items, {kPw, kPh, 1, avoid}, &extent, [&](int done, int count) {
            calls.emplace_back(done, count);
            return done < 32;
        });
        EXPECT_FALSE(placed);
        EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 70}, {32, 70}}));
        EXPECT_EQ(extent.maxX, -1);
    }
}

TEST(ShouldRotateToFit, FollowsTheThreeRules)
{
    struct Case {
        double w, h;
        bool turned;
        const char* why;
    };
    // Page 180 x 267, spacing 5.
    const Case cases[] = {
        {170, 600, false, "fits across unturned, even though taller than a page"},
        {175, 50, false, "width plus spacing exactly the page width"},
        {200, 100, true, "fits on one page only when turned"},
        {350, 295, false, "2 x 2 pages either way: a tie stays unturned"},
        {175.5, 495, true, "2 x 2 pages unturned, 3 x 1 turned"},
        {535, 175, false, "exactly 3 x 1 pages unturned, 1 x 3 turned"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shouldRotateToFit(c.w, c.h, 5, kPw, kPh), c.turned) << c.why;
}

// ---- the free-rectangle bookkeeping against the plain all-pairs pruning ----

void plainSplit(std::vector<PackRect>& rects, const PackRect& u)
{
    const double e = 1e-6;
    std::vector<PackRect> next;
    for (const PackRect& f : rects) {
        if (u.x < f.x + f.width - e && u.x + u.width > f.x + e && u.y < f.y + f.height - e &&
            u.y + u.height > f.y + e) {
            if (u.x > f.x + e)
                next.push_back({f.x, f.y, u.x - f.x, f.height});
            if (u.x + u.width < f.x + f.width - e)
                next.push_back({u.x + u.width, f.y, f.x + f.width - (u.x + u.width), f.height});
            if (u.y > f.y + e)
                next.push_back({f.x, f.y, f.width, u.y - f.y});
            if (u.y + u.height < f.y + f.height - e)
                next.push_back({f.x, u.y + u.height, f.width, f.y + f.height - (u.y + u.height)});
        } else {
            next.push_back(f);
        }
    }
    RectPacker::pruneFreeRects(next);
    rects = next;
}

std::vector<PackRect> plainLargest(const std::vector<PackRect>& rects)
{
    std::vector<PackRect> out;
    for (const PackRect& f : rects) {
        bool dominated = false;
        for (const PackRect& g : rects)
            dominated = dominated || (g.width >= f.width && g.height >= f.height &&
                                      (g.width > f.width || g.height > f.height));
        if (!dominated)
            out.push_back(f);
    }
    return out;
}

TEST(RectPacker, SplitGivesTheSameFreeListsAsPlainPruning)
{
    std::mt19937 rng(1234);
    // Sizes on a coarse grid so that equal and touching rectangles occur often.
    std::uniform_int_distribution<int> size(1, 12);
    for (int round = 0; round < 40; ++round) {
        const bool strip = round % 2 == 1;
        PackPage page{0, {{0, 0, 100, strip ? 1e12 : 100}}, {}};
        page.largestFreeRects = page.freeRects;
        std::vector<PackRect> reference = page.freeRects;
        for (int step = 0; step < 120; ++step) {
            const double w = size(rng) * 2.5;
            const double h = size(rng) * 2.5;
            double x = 0, y = 0;
            const auto rule = strip ? RectPacker::FitRule::TopLeft : RectPacker::FitRule::BestShortSide;
            if (!RectPacker::findPosition(page.freeRects, w, h, rule, x, y))
                break;
            RectPacker::splitFreeRects(page, {x, y, w, h});
            plainSplit(reference, {x, y, w, h});
            ASSERT_EQ(page.freeRects, reference) << "round " << round << " step " << step;
            ASSERT_EQ(page.largestFreeRects, plainLargest(reference));
        }
    }
}

TEST(RectPacker, SizesThatAreNotNumbersCountAsZero)
{
    for (bool avoid : {true, false}) {
        std::vector<LayoutItem> items = {{NAN, 10, 0, 0, 0}, {20, INFINITY, 0, 0, 0}, {-5, 10, 0, 0, 0}, {30, 30, 0, 0, 0}};
        PackExtent extent;
        ASSERT_TRUE(RectPacker::pack(items, {kPw, kPh, 5, avoid}, &extent, {}));
        for (const LayoutItem& item : items) {
            EXPECT_TRUE(std::isfinite(item.x) && std::isfinite(item.y));
            EXPECT_GE(item.width, 0.0);
        }
        EXPECT_TRUE(std::isfinite(extent.maxX) && std::isfinite(extent.maxY));
    }
}

TEST(RectPacker, ResultsRepeatAndNeverOverlapOnRandomInput)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> size(5, 150);
    std::uniform_int_distribution<int> key(-1, 2);
    std::vector<LayoutItem> input;
    for (int i = 0; i < 300; ++i)
        input.push_back({size(rng), size(rng) * (i % 17 == 0 ? 3 : 1), key(rng), 0, 0});
    for (bool avoid : {true, false}) {
        auto first = input;
        auto second = input;
        const PackSettings settings{kPw, kPh, 5, avoid};
        ASSERT_TRUE(RectPacker::pack(first, settings, nullptr, {}));
        ASSERT_TRUE(RectPacker::pack(second, settings, nullptr, {}));
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].x, second[i].x);
            EXPECT_EQ(first[i].y, second[i].y);
        }
        for (std::size_t i = 0; i < first.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                ASSERT_FALSE(boxesOverlap(first[i], first[j])) << i << " " << j;
    }
}

TEST(RectPacker, HugeSpacingsAndSizesStayWithinABoundedBlock)
{
    // A settings file may give any spacing; the page counts are formed in double and capped.
    const struct {
        double spacing;
        double side;
    } cases[] = {{1e308, 10.0}, {1e20, 10.0}, {5.0, 1e300}, {5.0, 1e9}};
    for (const auto& c : cases) {
        for (bool avoid : {true, false}) {
            std::vector<LayoutItem> items = {{c.side, c.side, 0, 0, 0}, {20, 20, 0, 0, 0}, {20, 20, 1, 0, 0}};
            PackExtent extent;
            ASSERT_TRUE(RectPacker::pack(items, {kPw, kPh, c.spacing, avoid}, &extent, {}));
            for (const LayoutItem& item : items)
                EXPECT_FALSE(std::isnan(item.x) || std::isnan(item.y)) << c.spacing << " " << c.side << " " << avoid;
            if (avoid && c.spacing == 5.0) {
                // The oversize item reserves at most 65536 x 65536 pages: the other key starts
                // right after.
                EXPECT_LE(pageOf(items[2]).column, 65536) << c.side;
                EXPECT_LE(pageOf(items[2]).row, 65536) << c.side;
            }
        }
    }
}

// The placement of oversize items by the plain rule, cell by cell: the first cell of the cell
// order from which the whole block is free, the search starting at the first free cell.
std::vector<PageCell> blocksCellByCell(const std::vector<std::pair<int, int>>& blocks)
{
    std::set<std::pair<int, int>> taken;
    std::int64_t next = 0;
    std::vector<PageCell> anchors;
    for (const auto& [columns, rows] : blocks) {
        while (taken.count({pageCellOf(next).column, pageCellOf(next).row}))
            ++next;
        for (std::int64_t k = next;; ++k) {
            const PageCell a = pageCellOf(k);
            bool free = true;
            for (int i = 0; i < columns && free; ++i)
                for (int j = 0; j < rows && free; ++j)
                    free = !taken.count({a.column + i, a.row + j});
            if (free) {
                for (int i = 0; i < columns; ++i)
                    for (int j = 0; j < rows; ++j)
                        taken.insert({a.column + i, a.row + j});
                anchors.push_back(a);
                break;
            }
        }
    }
    return anchors;
}

// Oversize items of random sizes take the same blocks as the cell-by-cell search gives.
TEST(RectPacker, OversizeBlocksAreWhereTheCellByCellSearchPutsThem)
{
    std::mt19937 random(45);
    for (int round = 0; round < 20; ++round) {
        std::uniform_int_distribution<int> pagesAcross(1, 9), count(5, 60);
        std::vector<LayoutItem> items;
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            // Always more than one page in at least one direction; some exactly a page less a bit.
            const int across = pagesAcross(random), down = pagesAcross(random);
            const double w = across * kPw - 5.0 - (i % 3 == 0 ? 1.0 : 40.0);
            const double h = (across == 1 ? std::max(down, 2) : down) * kPh - 5.0 - (i % 2 == 0 ? 0.5 : 60.0);
            items.push_back({w, h, 0, 0, 0});
        }
        ASSERT_TRUE(RectPacker::pack(items, pages(), nullptr, {}));
        // The placing order: larger area first, then greater height, width, index.
        std::vector<int> order(items.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const LayoutItem& x = items[size_t(a)];
            const LayoutItem& y = items[size_t(b)];
            if (x.width * x.height != y.width * y.height)
                return x.width * x.height > y.width * y.height;
            if (x.height != y.height)
                return x.height > y.height;
            if (x.width != y.width)
                return x.width > y.width;
            return a < b;
        });
        std::vector<std::pair<int, int>> blocks;
        for (int i : order) {
            const LayoutItem& item = items[size_t(i)];
            blocks.emplace_back(int(std::ceil((item.width + 5.0) / kPw - 1e-6)), int(std::ceil((item.height + 5.0) / kPh - 1e-6)));
        }
        const std::vector<PageCell> expected = blocksCellByCell(blocks);
        for (std::size_t t = 0; t < order.size(); ++t) {
            const LayoutItem& item = items[size_t(order[t])];
            EXPECT_EQ(pageOf(item), expected[t]) << "round " << round << " item " << order[t];
            EXPECT_DOUBLE_EQ(item.x, expected[t].column * kPw + 2.5);
            EXPECT_DOUBLE_EQ(item.y, expected[t].row * kPh + 2.5);
        }
    }
}

// Many oversize items of many different sizes, from one to 24 pages each way, in the order the
// packer places them: blocks of a size never seen before search past the gaps that smaller and
// larger blocks leave, and still take the cells the cell-by-cell search gives.
TEST(RectPacker, ManyBlockSizesTakeTheCellsOfTheCellByCellSearch)
{
    std::mt19937 random(4545);
    for (int round = 0; round < 4; ++round) {
        std::uniform_int_distribution<int> pagesAcross(1, 24);
        std::vector<std::pair<int, int>> blocks;
        std::vector<LayoutItem> items;
        for (int i = 0; i < 150; ++i) {
            const int across = pagesAcross(random);
            const int down = across == 1 ? std::max(pagesAcross(random), 2) : pagesAcross(random);
            items.push_back({across * kPw - 5.0 - 1.0, down * kPh - 5.0 - 1.0, 0, 0, 0});
        }
        // In the placing order (larger area, then greater height, width), so the t-th item is
        // the t-th block placed.
        std::sort(items.begin(), items.end(), [](const LayoutItem& x, const LayoutItem& y) {
            if (x.width * x.height != y.width * y.height)
                return x.width * x.height > y.width * y.height;
            if (x.height != y.height)
                return x.height > y.height;
            return x.width > y.width;
        });
        std::set<std::pair<int, int>> sizes;
        for (const LayoutItem& item : items) {
            blocks.emplace_back(int(std::ceil((item.width + 5.0) / kPw - 1e-6)), int(std::ceil((item.height + 5.0) / kPh - 1e-6)));
            sizes.insert(blocks.back());
        }
        EXPECT_GT(sizes.size(), 100u);
        const std::vector<PageCell> expected = blocksCellByCell(blocks);
        ASSERT_TRUE(RectPacker::pack(items, pages(), nullptr, {}));
        for (std::size_t t = 0; t < items.size(); ++t) {
            EXPECT_EQ(pageOf(items[t]), expected[t]) << "round " << round << " item " << t;
            EXPECT_DOUBLE_EQ(items[t].x, expected[t].column * kPw + 2.5);
            EXPECT_DOUBLE_EQ(items[t].y, expected[t].row * kPh + 2.5);
        }
    }
}

// Parts a thousand pages across and down (the size of an engine model at 1000 mm per unit, far
// beyond a page) each take a block of their own pages; smaller parts of the same key fill the
// space the large ones leave on their last pages, and none overlaps another.
TEST(RectPacker, PartsAThousandPagesAcrossTakeTheirOwnBlocks)
{
    const double side = 1000 * kPw - 100.0, tall = 1000 * kPh - 100.0;
    std::vector<LayoutItem> items = {{side, tall, 0, 0, 0}, {side, tall, 0, 0, 0}, {side, tall, 0, 0, 0},
                                     {2.5 * kPw, 1.5 * kPh, 0, 0, 0}};
    for (int i = 0; i < 40; ++i)
        items.push_back({60.0, 80.0, 0, 0, 0});
    PackExtent extent;
    ASSERT_TRUE(RectPacker::pack(items, pages(), &extent, {}));
    // Blocks in the cell order: (0, 0), then the next shell's column (1000, 0), then its row (0, 1000).
    EXPECT_EQ(pageOf(items[0]), (PageCell{0, 0}));
    EXPECT_EQ(pageOf(items[1]), (PageCell{1000, 0}));
    EXPECT_EQ(pageOf(items[2]), (PageCell{0, 1000}));
    EXPECT_EQ(pageOf(items[3]), (PageCell{1000, 1000}));
    EXPECT_DOUBLE_EQ(extent.maxX, 2000 * kPw - 100.0 + 5.0);
    EXPECT_DOUBLE_EQ(extent.maxY, 2000 * kPh - 100.0 + 5.0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            ASSERT_FALSE(boxesOverlap(items[i], items[j])) << i << " " << j;
        // The small parts go into the strips the large ones leave free, inside the large blocks.
        if (i >= 4) {
            EXPECT_LT(items[i].x + items[i].width, 2000 * kPw) << i;
            EXPECT_LT(items[i].y + items[i].height, 2000 * kPh) << i;
        }
    }
}

} // namespace
