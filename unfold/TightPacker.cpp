#include "unfold/TightPacker.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "core/records/ParallelRanges.h"
#include "unfold/RectPacker.h"

namespace {

constexpr int kMaxRunCount = 16777216; // longest run of occupied cells that a jump measures
constexpr double kMaxCells = 1 << 30;  // bound of any cell coordinate computed from lengths

// int(v) truncating towards zero, with NaN as 0 and huge values clamped.
int truncInt(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -kMaxCells, kMaxCells));
}

int ceilInt(double v) { return truncInt(std::ceil(v)); }

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// The occupancy bitmap of the placed parts. Every row has two spare words at its end, so a
// 64-bit read that starts in the row's last used word stays inside the row.
class OccupancySheet {
public:
    int width = 1;
    int height = 1;
    int wordsPerRow = 3;
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>(3, 0);

    static std::int64_t wordsFor(std::int64_t w, std::int64_t h) { return ((w + 63) / 64 + 2) * h; }

    // Grows the sheet to at least needW × needH cells (by at least half its size when it grows);
    // false when that would exceed the memory bound.
    bool ensureSize(std::int64_t needW, std::int64_t needH)
    {
        if (needW <= width && needH <= height)
            return true;
        std::int64_t newW = std::max<std::int64_t>(needW, width);
        if (newW > width)
            newW = std::max<std::int64_t>(newW, width + width / 2);
        std::int64_t newH = std::max<std::int64_t>(needH, height);
        if (newH > height)
            newH = std::max<std::int64_t>(newH, height + height / 2);
        if (wordsFor(newW, newH) > TightPacker::kMaxSheetWords) {
            newW = std::max<std::int64_t>(needW, width);
            newH = std::max<std::int64_t>(needH, height);
            if (wordsFor(newW, newH) > TightPacker::kMaxSheetWords)
                return false;
        }
        const int newWordsPerRow = static_cast<int>((newW + 63) / 64 + 2);
        std::vector<std::uint64_t> grown(static_cast<std::size_t>(newWordsPerRow) * static_cast<std::size_t>(newH), 0);
        for (int y = 0; y < height; ++y)
            std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(y) * wordsPerRow, wordsPerRow,
                        grown.begin() + static_cast<std::ptrdiff_t>(y) * newWordsPerRow);
        words = std::move(grown);
        width = static_cast<int>(newW);
        height = static_cast<int>(newH);
        wordsPerRow = newWordsPerRow;
        return true;
    }

    // 64 cells of row y starting at column x (x < width).
    std::uint64_t bitsAt(int y, int x) const
    {
        const std::size_t base = static_cast<std::size_t>(y) * wordsPerRow + static_cast<std::size_t>(x >> 6);
        const int shift = x & 63;
        std::uint64_t bits = words[base] >> shift;
        if (shift)
            bits |= words[base + 1] << (64 - shift);
        return bits;
    }

    // Free cells of row y from column x on, counted up to limit (x + limit <= width).
    int countFree(int y, int x, int limit) const
    {
        int n = 0;
        while (n < limit) {
            const std::uint64_t bits = bitsAt(y, x + n);
            if (bits == 0) {
                n += 64;
                continue;
            }
            n += std::countr_zero(bits);
            break;
        }
        return std::min(n, limit);
    }

    // Occupied cells of row y from column x on (x must be occupied or inside the sheet).
    int countOccupied(int y, int x) const
    {
        int n = 0;
        while (n < kMaxRunCount) {
            const std::uint64_t free = ~bitsAt(y, x + n);
            if (free == 0) {
                n += 64;
                continue;
            }
            n += std::countr_zero(free);
            break;
        }
        return std::min(n, kMaxRunCount);
    }

    // The longest run of free cells of row y within columns x0 .. x0 + count - 1.
    int longestFreeRun(int y, int x0, int count) const
    {
        int best = 0;
        const int end = x0 + count;
        for (int x = x0; x < end;) {
            const int free = countFree(y, x, end - x);
            best = std::max(best, free);
            x += free;
            if (x < end)
                x += countOccupied(y, x);
        }
        return best;
    }

    // Marks the part's cells occupied with its mask cell (0, 0) at (u, v); columns at or beyond
    // clipWidth are left out (no search ever reads them).
    void orMask(const PartRaster& raster, int u, int v, int clipWidth)
    {
        const int limit = std::min(clipWidth, width);
        for (int k = 0; k < raster.rows; ++k) {
            const int y = v + k;
            if (y >= height)
                break;
            std::uint64_t* row = &words[static_cast<std::size_t>(y) * wordsPerRow];
            for (int l = 0; l < raster.wordsPerRow; ++l) {
                std::uint64_t bits = raster.mask[static_cast<std::size_t>(k) * raster.wordsPerRow + l];
                const int x = u + 64 * l;
                if (!bits || x >= limit)
                    continue;
                if (limit - x < 64)
                    bits &= (std::uint64_t{1} << (limit - x)) - 1;
                const int shift = x & 63;
                row[x >> 6] |= bits << shift;
                if (shift)
                    row[(x >> 6) + 1] |= bits >> (64 - shift);
            }
        }
    }
};

// The last uncovered column before column m of a mask row (-1 when the row is covered up to m).
int lastUncoveredBefore(const std::uint64_t* row, int m)
{
    for (int col = m - 1; col >= 0;) {
        const int bit = col & 63;
        std::uint64_t uncovered = ~row[col >> 6];
        if (bit != 63)
            uncovered &= (std::uint64_t{1} << (bit + 1)) - 1;
        if (uncovered)
            return (col & ~63) + 63 - std::countl_zero(uncovered);
        col = (col & ~63) - 1;
    }
    return -1;
}

// Calls visit(start, length) for every maximal run of set bits among the first `bits` bits of
// the words word(0), word(1), ..., in ascending order.
template <typename Word, typename Visit>
void forEachSetRun(Word word, int bits, Visit visit)
{
    int run = 0;
    int runStart = 0;
    for (int i = 0; 64 * i < bits; ++i) {
        std::uint64_t x = word(i);
        if (bits - 64 * i < 64)
            x &= (std::uint64_t{1} << (bits - 64 * i)) - 1;
        if (x == ~std::uint64_t{0}) {
            if (!run)
                runStart = 64 * i;
            run += 64;
            continue;
        }
        for (int pos = 0; pos < 64;) {
            const int ones = std::countr_one(x >> pos);
            if (ones && !run)
                runStart = 64 * i + pos;
            run += ones;
            pos += ones;
            if (pos >= 64)
                break; // the run goes on in the next word
            if (run)
                visit(runStart, run);
            run = 0;
            const std::uint64_t rest = x >> pos;
            if (!rest)
                break;
            pos += std::countr_zero(rest);
        }
    }
    if (run)
        visit(runStart, run);
}

// Where the pages lie on the sheet along one axis, P = page length x S cells apart. Page k
// starts on its own border, at cell first(k) = ceil(k x P) + 1 (so pages do not drift against
// the printable area when P is not whole), and spans n = nearest(P) cells, less where its last
// cells would let a part's box (which keeps R x S cells and one more inside its mask) pass the
// page's far border.
struct PageAxis {
    double P = 0.0;     // cells per page, not rounded
    double slack = 0.0; // R x S
    int n = 0;          // nearest(P)

    std::int64_t first(std::int64_t k) const { return cellAt(std::ceil(double(k) * P)) + 1; }
    std::int64_t last(std::int64_t k) const
    {
        return std::min(first(k) + n - 1, cellAt(std::floor(double(k + 1) * P + slack)) + 1);
    }
    std::int64_t length(std::int64_t k) const { return std::max<std::int64_t>(0, last(k) - first(k) + 1); }
    // The first page whose cells start at or after cell u.
    std::int64_t firstPageFrom(std::int64_t u) const
    {
        std::int64_t k = P > 0.0 ? std::max<std::int64_t>(0, cellAt(std::ceil(double(u - 1) / P))) : 0;
        while (k > 0 && first(k - 1) >= u)
            --k;
        while (first(k) < u && k < (std::int64_t{1} << 40))
            ++k;
        return k;
    }

    static std::int64_t cellAt(double v) { return static_cast<std::int64_t>(std::clamp(finiteOrZero(v), -kMaxCells, kMaxCells)); }
};

struct PageState {
    PageCell cell;
    int freeCells = 0;
    int longestFreeRun = -1; // -1: not computed
    int failures = 0;
    bool full = false;
};

// Greatest value over ranges of rows; finds the first row at or after a given one whose value
// reaches a bound. Rows beyond the tree count as holding `beyond`.
class RowMaxTree {
public:
    void set(int row, int value)
    {
        grow(row + 1);
        int i = leaves_ + row;
        tree_[static_cast<std::size_t>(i)] = value;
        for (i /= 2; i >= 1; i /= 2)
            tree_[static_cast<std::size_t>(i)] = std::max(tree_[static_cast<std::size_t>(2 * i)], tree_[static_cast<std::size_t>(2 * i + 1)]);
    }
    void setBeyond(int value) { beyond_ = value; }

    int value(int row) const { return row < leaves_ ? tree_[static_cast<std::size_t>(leaves_ + row)] : beyond_; }

    // The first row >= from whose value is at least `bound`; -1 when none (only possible when
    // the rows beyond the tree hold less than the bound).
    int firstAtLeast(int from, int bound) const
    {
        if (from >= leaves_)
            return beyond_ >= bound ? from : -1;
        int node = leaves_ + from;
        if (tree_[static_cast<std::size_t>(node)] >= bound)
            return from;
        // Up until a right sibling holds a large enough value, then down to its first such row.
        while (node > 1) {
            if ((node & 1) == 0 && tree_[static_cast<std::size_t>(node + 1)] >= bound) {
                node += 1;
                while (node < leaves_)
                    node = tree_[static_cast<std::size_t>(2 * node)] >= bound ? 2 * node : 2 * node + 1;
                return node - leaves_;
            }
            node /= 2;
        }
        return beyond_ >= bound ? leaves_ : -1;
    }

private:
    void grow(int rows)
    {
        if (rows <= leaves_)
            return;
        int leaves = std::max(leaves_, 64);
        while (leaves < rows)
            leaves *= 2;
        std::vector<int> tree(2 * static_cast<std::size_t>(leaves), beyond_);
        for (int r = 0; r < leaves_; ++r)
            tree[static_cast<std::size_t>(leaves + r)] = tree_[static_cast<std::size_t>(leaves_ + r)];
        for (int i = leaves - 1; i >= 1; --i)
            tree[static_cast<std::size_t>(i)] = std::max(tree[static_cast<std::size_t>(2 * i)], tree[static_cast<std::size_t>(2 * i + 1)]);
        tree_ = std::move(tree);
        leaves_ = leaves;
    }

    std::vector<int> tree_;
    int leaves_ = 0;
    int beyond_ = 0;
};

void findProbeRuns(PartRaster& raster);

// A solid rectangle of a mask's covered cells: its corner column and row, its size.
struct CoreShape {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
};

// Rectangles of covered cells of the mask (the first such in row order): the largest, the
// widest of two or more rows and the tallest of two or more columns, found among the rectangles
// that the running heights of covered cells over each row make.
std::vector<CoreShape> findCoreRectangles(const PartRaster& raster)
{
    std::vector<int> height(static_cast<std::size_t>(raster.columns), 0);
    std::vector<int> stack;
    CoreShape largest, widest, tallest;
    std::int64_t bestArea = 0;
    auto better = [](int along, int across, int bestAlong, int bestAcross) {
        return along > bestAlong || (along == bestAlong && across > bestAcross);
    };
    for (int j = 0; j < raster.rows; ++j) {
        for (int m = 0; m < raster.columns; ++m)
            height[static_cast<std::size_t>(m)] = raster.covered(m, j) ? height[static_cast<std::size_t>(m)] + 1 : 0;
        stack.clear();
        for (int m = 0; m <= raster.columns; ++m) {
            const int h = m < raster.columns ? height[static_cast<std::size_t>(m)] : 0;
            while (!stack.empty() && height[static_cast<std::size_t>(stack.back())] >= h) {
                const int top = height[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const CoreShape rect{left, j - top + 1, m - left, top};
                const std::int64_t area = std::int64_t{top} * (m - left);
                if (area > bestArea) {
                    bestArea = area;
                    largest = rect;
                }
                if (top >= 2 && better(rect.columns, rect.rows, widest.columns, widest.rows))
                    widest = rect;
                if (rect.columns >= 2 && better(rect.rows, rect.columns, tallest.rows, tallest.columns))
                    tallest = rect;
            }
            stack.push_back(m);
        }
    }
    std::vector<CoreShape> cores;
    for (const CoreShape& core : {largest, widest, tallest})
        if (core.columns >= 2 && core.rows >= 2)
            cores.push_back(core);
    return cores;
}

// The maximal runs of free cells of a row (start, length), ascending, with the longest run of
// each group of kGroup runs, so that a search for long runs passes over groups of short ones.
struct FreeRuns {
    static constexpr std::size_t kGroup = 16;
    std::vector<std::pair<int, int>> runs;
    std::vector<int> groupLongest;
    int longest = 0;

    explicit FreeRuns(int width = 0)
    {
        if (width > 0)
            runs.emplace_back(0, width);
        summarise();
    }

    void summarise()
    {
        groupLongest.assign((runs.size() + kGroup - 1) / kGroup, 0);
        longest = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            int& group = groupLongest[k / kGroup];
            group = std::max(group, runs[k].second);
            longest = std::max(longest, runs[k].second);
        }
    }

    // Makes the runs current again after cells within columns a .. b - 1 were taken: the runs
    // that reach into those columns are made anew from freeWord(k), the free cells 64k .. 64k + 63
    // of the row (read up to one word past the last run); the others stay as they are.
    template <typename FreeWord>
    void refresh(int a, int b, FreeWord freeWord)
    {
        const auto first = std::partition_point(runs.begin(), runs.end(), [a](const std::pair<int, int>& run) {
            return run.first + run.second <= a;
        });
        const auto last = std::partition_point(first, runs.end(), [b](const std::pair<int, int>& run) { return run.first < b; });
        if (first == last)
            return; // the columns were taken before
        const int from = first->first;
        const int to = std::prev(last)->first + std::prev(last)->second;
        std::vector<std::pair<int, int>> fresh;
        forEachSetRun(
            [&](int i) {
                const int x = from + 64 * i;
                const int shift = x & 63;
                std::uint64_t bits = freeWord(x >> 6) >> shift;
                if (shift)
                    bits |= freeWord((x >> 6) + 1) << (64 - shift);
                return bits;
            },
            to - from, [&](int start, int length) { fresh.emplace_back(from + start, length); });
        const auto at = runs.erase(first, last);
        runs.insert(at, fresh.begin(), fresh.end());
        summarise();
    }
};

class TightRun {
public:
    TightRun(const TightGrid& grid, const TightSettings& settings) : grid_(grid), settings_(settings) {}

    void setUp(const std::vector<TightPart>& parts, const std::vector<PartRaster>& rasters);
    // Places one part; returns its cell position.
    std::pair<int, int> place(const TightPart& part, const PartRaster& raster);

    TightExtent extent;

private:
    // The first place (row first, then column) in u0..u1 x v0..v1, from column startU of row v0
    // on, where the part's mask meets nothing placed.
    std::optional<std::pair<int, int>> search(const PartRaster& raster, int u0, int u1, int v0, int v1,
                                              bool stripRows, int startU);
    std::optional<std::pair<int, int>> searchStrip(const PartRaster& raster);
    int coreBound(const PartRaster& raster);
    std::int64_t blockedByProbes(const PartRaster& raster, int u, int v) const;
    std::int64_t blockedByMask(const PartRaster& raster, int u, int v) const;
    bool fitsFrom(const PartRaster& raster, std::int64_t& u, std::int64_t last, int v) const;
    int nextRowForProbes(const PartRaster& raster, int v) const;
    const FreeRuns& stripRuns(int y) const;

    // The working lists of one strip search; each thread of a search has its own.
    struct SearchLists {
        std::vector<std::pair<int, int>> candidates, narrowed;
        std::vector<const RasterRun*> probeOrder;
    };
    // The strip search over rows from .. to (the first place in row order); row v0 is searched
    // from column startU on. Reads the placed parts only, so that several threads may search
    // different rows at once.
    // With a budget: after that many rows were read, stops and sets *next to the row to go on
    // with (past `to` when every row was read).
    std::optional<std::pair<int, int>> searchStripRows(SearchLists& lists, const PartRaster& raster, int u0, int u1,
                                                       int from, int to, int v0, int startU, int budget = INT_MAX,
                                                       int* next = nullptr) const;
    std::optional<std::pair<int, int>> searchStripRowsOnThreads(const PartRaster& raster, int u0, int u1, int first,
                                                                int v1, int v0, int startU);
    SearchLists& listsFor(std::size_t thread);
    bool probePlaces(SearchLists& lists, const PartRaster& raster, int v) const;
    std::optional<std::pair<int, int>> placeOnPages(const PartRaster& raster);
    void refreshRows(int u, int v, int columns, int rows);

    TightGrid grid_;
    TightSettings settings_;
    OccupancySheet sheet_;
    std::vector<PageState> pages_;
    PageAxis columns_, rows_;
    int pageW_ = 0; // nearest(pw x S), nearest(ph x S): the most cells of a page
    int pageH_ = 0;
    int stripWidth_ = 1;   // e
    int searchWidth_ = 1;  // no search reads a column at or beyond this
    int highestRow_ = 0;   // one past the lowest row of any placed mask
    // Strip rows: the maximal runs of free cells (start, length) within the strip, ascending,
    // made again whenever a part covers the row; rows beyond them are free across the strip.
    std::vector<FreeRuns> stripRows_;
    FreeRuns freeRow_;
    RowMaxTree stripLongest_; // every sheet row's longest free run within the strip
    std::vector<SearchLists> lists_; // one per thread of a search
    // A strip search reads this many rows on the calling thread before it shares the rest out
    // among threads, in bands of kRowsPerBand rows, when kRowsForThreads rows or more are left:
    // waking the threads costs as much as reading a few hundred rows.
    static constexpr int kRowsSearchedAlone = 256;
    static constexpr int kRowsPerBand = 32;
    static constexpr int kRowsForThreads = 1024;

    // The strip's occupancy over aligned blocks of rows (B = 4, 8, ..., 512): block j holds the
    // cells occupied in any of the rows jB .. jB + B - 1. A part whose mask covers a run of m
    // cells in each of the B rows that fall on a block can lie there only where the block has a
    // free run of m cells; rows that fail this are passed over without probing them one by one.
    struct RowBlocks {
        int rows = 0;
        std::vector<std::uint64_t> occupied; // stripWords_ words per block
        std::vector<int> longestFree;        // within the strip
        std::vector<FreeRuns> freeRuns;
        // Of the part being searched for: per mask row k, the longest run it covers in all of
        // its rows k .. k + B - 1.
        std::vector<RasterRun> covered;
    };
    std::vector<RowBlocks> blocks_;
    int stripWords_ = 1;
    void recordInBlocks(const PartRaster& raster, int u, int v);
    void coverBlocks(const PartRaster& raster);
    bool blocksAllow(int v, int rows) const;
    bool blockPlaces(SearchLists& lists, int v, int rows) const;
    static bool narrowCandidates(SearchLists& lists, const FreeRuns& free, int start, int length);

    // Where the strip search of a mask may start again: places only ever fill up, so the places
    // before the one an earlier part of the same mask took (or before the end of the rows it
    // searched in vain) can hold no part of that mask.
    struct SearchedMask {
        int columns = 0;
        int rows = 0;
        std::vector<std::uint64_t> mask;
        int v = 0;
        int u = 0;
    };
    std::unordered_multimap<std::uint64_t, SearchedMask> searchedMasks_;
    // Solid rectangles of a few sizes and the first place each still fits at (row, then column):
    // a part holding one of them can lie no higher than that place allows.
    struct CoreRectangle {
        PartRaster raster;
        int v = 0;
        int u = 0;
    };
    std::vector<CoreRectangle> cores_;
    std::int64_t searchedMaskWords_ = 0;
    // The most mask words kept for resuming searches; beyond them new masks are searched from
    // the start every time.
    static constexpr std::int64_t kMaxSearchedMaskWords = std::int64_t{1} << 22;
};

void TightRun::setUp(const std::vector<TightPart>& parts, const std::vector<PartRaster>& rasters)
{
    const double S = grid_.S;
    const double a = grid_.spacing;
    const double pw = settings_.pageWidth;
    const double ph = settings_.pageHeight;
    pageW_ = nearestInt(pw * S);
    pageH_ = nearestInt(ph * S);
    columns_ = {finiteOrZero(pw * S), finiteOrZero(grid_.R * S), pageW_};
    rows_ = {finiteOrZero(ph * S), finiteOrZero(grid_.R * S), pageH_};

    double sum = 0.0;
    for (const TightPart& part : parts)
        sum += (a + finiteOrZero(part.height)) * (a + finiteOrZero(part.width));
    const double ratio = pw > 0.0 && ph > 0.0 ? ph / pw : 1.0;
    stripWidth_ = truncInt(std::sqrt(sum / ratio) * S);
    for (const PartRaster& raster : rasters)
        stripWidth_ = std::max(stripWidth_, raster.columns);
    stripWidth_ = std::max(stripWidth_, 1);

    int pagesRight = 0;
    if (settings_.pageMode && pageW_ >= 1 && pageH_ >= 1) {
        for (int k = 0; k < TightPacker::kPageCount; ++k) {
            const PageCell cell = pageCellOf(k);
            const std::int64_t right = columns_.last(cell.column) + 2;
            const std::int64_t bottom = rows_.last(cell.row) + 2;
            // Pages whose part of the sheet would not fit in memory are left out.
            if (OccupancySheet::wordsFor(std::max<std::int64_t>(right, stripWidth_ + 1), bottom) >
                TightPacker::kMaxSheetWords)
                continue;
            PageState page;
            page.cell = cell;
            page.freeCells = static_cast<int>(std::min<std::int64_t>(columns_.length(cell.column) * rows_.length(cell.row), INT_MAX));
            pages_.push_back(page);
            pagesRight = std::max(pagesRight, static_cast<int>(right));
        }
    }
    searchWidth_ = std::max(stripWidth_ + 1, pagesRight);
    // Rows nothing was placed on are free across the whole strip.
    stripLongest_.setBeyond(stripWidth_);
    freeRow_ = FreeRuns(stripWidth_);
    sheet_.ensureSize(std::int64_t{stripWidth_} + 1, 1);
    stripWords_ = (stripWidth_ + 63) / 64;
    for (int rows = 4; rows <= 512; rows *= 2)
        blocks_.emplace_back().rows = rows;
}

void TightRun::recordInBlocks(const PartRaster& raster, int u, int v)
{
    if (u < 0 || v < 0 || u >= stripWidth_)
        return;
    for (RowBlocks& block : blocks_) {
        const std::size_t needed = static_cast<std::size_t>((v + raster.rows - 1) / block.rows) + 1;
        if (block.longestFree.size() < needed) {
            // Blocks nothing was placed on are free across the strip.
            block.longestFree.resize(needed, stripWidth_);
            block.freeRuns.resize(needed, freeRow_);
            block.occupied.resize(needed * static_cast<std::size_t>(stripWords_), 0);
        }
        for (int k = 0; k < raster.rows; ++k) {
            const int j = (v + k) / block.rows;
            std::uint64_t* row = &block.occupied[static_cast<std::size_t>(j) * static_cast<std::size_t>(stripWords_)];
            for (int l = 0; l < raster.wordsPerRow; ++l) {
                std::uint64_t bits = raster.mask[static_cast<std::size_t>(k) * raster.wordsPerRow + l];
                const int x = u + 64 * l;
                if (!bits || x >= stripWidth_)
                    continue;
                if (stripWidth_ - x < 64)
                    bits &= (std::uint64_t{1} << (stripWidth_ - x)) - 1;
                const int shift = x & 63;
                row[x >> 6] |= bits << shift;
                if (shift && (x >> 6) + 1 < stripWords_)
                    row[(x >> 6) + 1] |= bits >> (64 - shift);
            }
        }
        // The covered blocks' free runs, made now so that searches only read them.
        for (int j = v / block.rows; j <= (v + raster.rows - 1) / block.rows; ++j) {
            const std::uint64_t* occupied = &block.occupied[static_cast<std::size_t>(j) * static_cast<std::size_t>(stripWords_)];
            const int words = stripWords_;
            FreeRuns& runs = block.freeRuns[static_cast<std::size_t>(j)];
            runs.refresh(u, u + raster.columns, [occupied, words](int k) { return k < words ? ~occupied[k] : std::uint64_t{0}; });
            block.longestFree[static_cast<std::size_t>(j)] = runs.longest;
        }
    }
}

void TightRun::coverBlocks(const PartRaster& raster)
{
    // The mask rows ANDed over ever longer spans of rows, doubling the span in place.
    std::vector<std::uint64_t> all = raster.mask;
    const int wpr = raster.wordsPerRow;
    int span = 1;
    for (RowBlocks& block : blocks_) {
        block.covered.clear();
        for (; span < block.rows && 2 * span <= raster.rows; span *= 2)
            for (int k = 0; k + 2 * span <= raster.rows; ++k)
                for (int l = 0; l < wpr; ++l)
                    all[static_cast<std::size_t>(k) * wpr + l] &= all[static_cast<std::size_t>(k + span) * wpr + l];
        if (span != block.rows)
            continue; // the part is not tall enough to cover a block
        for (int k = 0; k + span <= raster.rows; ++k) {
            RasterRun longest{0, k, 0};
            forEachSetRun([&](int i) { return all[static_cast<std::size_t>(k) * wpr + i]; }, 64 * wpr,
                          [&](int start, int length) {
                              if (length > longest.length)
                                  longest = {start, k, length};
                          });
            block.covered.push_back(longest);
        }
    }
}

// Narrows the candidates to the places where the cells start .. start + length - 1 of the part
// lie within one of the runs; false when none is left.
bool TightRun::narrowCandidates(SearchLists& lists, const FreeRuns& free, int start, int length)
{
    std::vector<std::pair<int, int>>& narrowed = lists.narrowed;
    narrowed.clear();
    const std::vector<std::pair<int, int>>& runs = free.runs;
    const std::size_t n = runs.size();
    std::size_t base = 0;
    for (const auto& [from, to] : lists.candidates) {
        // The runs that reach into the columns the cells cover from here: from the last one
        // starting at or before the first column on.
        // A few steps ahead, else a binary search over the rest.
        int steps = 0;
        while (steps < 8 && base < n && base + 1 < n && runs[base + 1].first <= from + start) {
            ++base;
            ++steps;
        }
        if (steps == 8) {
            base = static_cast<std::size_t>(std::upper_bound(runs.begin() + static_cast<std::ptrdiff_t>(base), runs.end(),
                                                             std::make_pair(from + start, INT_MAX)) -
                                            runs.begin());
            --base; // the step before stays at or before the column
        }
        for (std::size_t k = base; k < n && runs[k].first <= to + start;) {
            if (k % FreeRuns::kGroup == 0 && free.groupLongest[k / FreeRuns::kGroup] < length) {
                k += FreeRuns::kGroup; // no run of this group is long enough
                continue;
            }
            const auto& [runStart, runLength] = runs[k++];
            if (runLength < length)
                continue;
            const int lo = std::max(from, runStart - start);
            const int hi = std::min(to, runStart + runLength - length - start);
            if (lo <= hi)
                narrowed.emplace_back(lo, hi);
        }
    }
    lists.candidates.swap(narrowed);
    return !lists.candidates.empty();
}

// Narrows the candidates by the blocks of the largest sizes that lie within rows v .. v + rows - 1:
// the run the part covers in all rows of a block must lie in a free run of the block.
bool TightRun::blockPlaces(SearchLists& lists, int v, int rows) const
{
    int sizesUsed = 0;
    for (auto it = blocks_.rbegin(); it != blocks_.rend() && sizesUsed < 3; ++it) {
        const RowBlocks& block = *it;
        if (block.covered.empty())
            continue;
        ++sizesUsed;
        for (int j = (v + block.rows - 1) / block.rows; (j + 1) * block.rows <= v + rows; ++j) {
            if (j >= static_cast<int>(block.freeRuns.size()))
                break; // nothing placed there yet: free across the strip
            const RasterRun& cover = block.covered[static_cast<std::size_t>(j * block.rows - v)];
            if (cover.length == 0)
                continue;
            if (!narrowCandidates(lists, block.freeRuns[static_cast<std::size_t>(j)], cover.start, cover.length))
                return false;
        }
    }
    return true;
}

// False when some block that lies within rows v .. v + rows - 1 has no free run as long as the
// run the part covers in all its rows there.
bool TightRun::blocksAllow(int v, int rows) const
{
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        const RowBlocks& block = *it;
        if (block.covered.empty())
            continue;
        for (int j = (v + block.rows - 1) / block.rows; (j + 1) * block.rows <= v + rows; ++j) {
            if (j >= static_cast<int>(block.longestFree.size()))
                break; // nothing placed there yet: free across the strip
            if (block.covered[static_cast<std::size_t>(j * block.rows - v)].length > block.longestFree[static_cast<std::size_t>(j)])
                return false;
        }
    }
    return true;
}

std::int64_t TightRun::blockedByProbes(const PartRaster& raster, int u, int v) const
{
    std::int64_t next = -1;
    for (const RasterRun& probe : raster.probeRuns) {
        const int y = v + probe.row;
        const int x = u + probe.start;
        const int free = sheet_.countFree(y, x, probe.length);
        if (free < probe.length) {
            const int occupied = sheet_.countOccupied(y, x + free);
            next = std::max<std::int64_t>(next, std::int64_t{u} + free + occupied);
        }
    }
    return next;
}

std::int64_t TightRun::blockedByMask(const PartRaster& raster, int u, int v) const
{
    for (int k = 0; k < raster.rows; ++k) {
        const std::uint64_t* row = &raster.mask[static_cast<std::size_t>(k) * raster.wordsPerRow];
        for (int l = 0; l < raster.wordsPerRow; ++l) {
            if (!row[l])
                continue;
            const std::uint64_t hit = row[l] & sheet_.bitsAt(v + k, u + 64 * l);
            if (!hit)
                continue;
            const int m = 64 * l + std::countr_zero(hit);
            const int q = lastUncoveredBefore(row, m);
            const int occupied = sheet_.countOccupied(v + k, u + m);
            return std::max<std::int64_t>(std::int64_t{u} + 1, std::int64_t{u} + m + occupied - (q + 1));
        }
    }
    return -1;
}

const FreeRuns& TightRun::stripRuns(int y) const
{
    return y < static_cast<int>(stripRows_.size()) ? stripRows_[static_cast<std::size_t>(y)] : freeRow_;
}

// The first row >= v at which every probe's sheet row has a free run as long as the probe;
// rows before it cannot hold the part.
int TightRun::nextRowForProbes(const PartRaster& raster, int v) const
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const RasterRun& probe : raster.probeRuns) {
            const int y = stripLongest_.firstAtLeast(v + probe.row, probe.length);
            if (y < 0)
                return INT_MAX;
            if (y - probe.row > v) {
                v = y - probe.row;
                moved = true;
            }
        }
    }
    return v;
}

// After parts were placed over the rows v .. v + rows - 1 within columns u .. u + columns - 1:
// their free runs within the strip and their longest runs.
void TightRun::refreshRows(int u, int v, int columns, int rows)
{
    const int end = std::min(v + rows, sheet_.height);
    if (end > static_cast<int>(stripRows_.size()))
        stripRows_.resize(static_cast<std::size_t>(end), freeRow_);
    for (int y = std::max(v, 0); y < end; ++y) {
        const std::uint64_t* row = &sheet_.words[static_cast<std::size_t>(y) * static_cast<std::size_t>(sheet_.wordsPerRow)];
        // Every row has spare words after the strip's last one.
        FreeRuns& runs = stripRows_[static_cast<std::size_t>(y)];
        runs.refresh(u, u + columns, [row](int k) { return ~row[k]; });
        stripLongest_.set(y, runs.longest);
    }
}

// n rounded down to 1, 2, ..., 15 or one of 8, 9, ..., 15 times a power of two.
int roundedDownSize(int n)
{
    if (n < 16)
        return n;
    const int e = std::bit_width(static_cast<unsigned>(n)) - 4;
    return (n >> e) << e;
}

// The first row the part can lie at by the solid rectangles it covers: a rectangle first fits
// at (row v, column u), so the part, which covers it k rows below its own top, fits no higher
// than v - k.
int TightRun::coreBound(const PartRaster& raster)
{
    int bound = 0;
    for (const CoreShape& shape : findCoreRectangles(raster)) {
        const int w = roundedDownSize(shape.columns);
        const int h = roundedDownSize(shape.rows);
        auto it = std::find_if(cores_.begin(), cores_.end(), [&](const CoreRectangle& core) {
            return core.raster.columns == w && core.raster.rows == h;
        });
        if (it == cores_.end()) {
            CoreRectangle core;
            core.raster.columns = w;
            core.raster.rows = h;
            core.raster.wordsPerRow = (w + 63) / 64;
            core.raster.mask.assign(static_cast<std::size_t>(core.raster.wordsPerRow) * h, 0);
            for (int j = 0; j < h; ++j)
                for (int m = 0; m < w; ++m)
                    core.raster.mask[static_cast<std::size_t>(j) * core.raster.wordsPerRow + m / 64] |= std::uint64_t{1} << (m % 64);
            core.raster.cellCount = w * h;
            findProbeRuns(core.raster);
            cores_.push_back(std::move(core));
            it = std::prev(cores_.end());
        }
        CoreRectangle& core = *it;
        // A rectangle holding a smaller one fits no earlier than the smaller one does.
        for (const CoreRectangle& smaller : cores_)
            if (smaller.raster.columns <= w && smaller.raster.rows <= h &&
                std::make_pair(smaller.v, smaller.u) > std::make_pair(core.v, core.u)) {
                core.v = smaller.v;
                core.u = smaller.u;
            }
        coverBlocks(core.raster);
        const auto found = search(core.raster, 0, stripWidth_ - w, core.v, highestRow_, true, core.u);
        if (found) {
            core.v = found->second;
            core.u = found->first;
        } else {
            core.v = std::max(core.v, highestRow_ + 1);
            core.u = 0;
        }
        bound = std::max(bound, core.v - shape.row);
    }
    return bound;
}

std::optional<std::pair<int, int>> TightRun::searchStrip(const PartRaster& raster)
{
    std::uint64_t hash = 0x9e3779b97f4a7c15u ^ (std::uint64_t(std::uint32_t(raster.columns)) << 32 | std::uint32_t(raster.rows));
    for (const std::uint64_t word : raster.mask)
        hash = (hash ^ word) * 0x100000001b3u ^ (hash >> 29);
    SearchedMask* known = nullptr;
    const auto [first, last] = searchedMasks_.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (it->second.columns == raster.columns && it->second.rows == raster.rows && it->second.mask == raster.mask)
            known = &it->second;
    const int v0 = known ? known->v : 0;
    const int u0 = known ? known->u : 0;
    const int u1 = stripWidth_ - raster.columns;
    const int v1 = highestRow_;
    std::optional<std::pair<int, int>> found;
    coverBlocks(raster);
    if (raster.probeRuns.empty()) {
        found = search(raster, 0, u1, v0, v1, true, u0);
    } else {
        // Most searches end within their first rows.
        int next = INT_MAX;
        found = searchStripRows(listsFor(0), raster, 0, u1, v0, v1, v0, u0, kRowsSearchedAlone, &next);
        if (!found && next <= v1) {
            // A long search: the solid rectangles the part covers tell how far down it must go
            // at least.
            const int bound = coreBound(raster);
            coverBlocks(raster);
            const int from = std::max(next, bound);
            if (from <= v1)
                found = searchStripRowsOnThreads(raster, 0, u1, from, v1, v0, u0);
        }
    }
    if (!known && searchedMaskWords_ + std::int64_t(raster.mask.size()) <= kMaxSearchedMaskWords) {
        searchedMaskWords_ += std::int64_t(raster.mask.size());
        known = &searchedMasks_.emplace(hash, SearchedMask{raster.columns, raster.rows, raster.mask, 0, 0})->second;
    }
    if (known) {
        // Not found: every row up to the last one searched is out of reach for this mask.
        known->v = found ? found->second : std::max(v0, highestRow_ + 1);
        known->u = found ? found->first : 0;
    }
    return found;
}

// Moves u on to the first column up to `last` at which the part fits in row v; false when none.
bool TightRun::fitsFrom(const PartRaster& raster, std::int64_t& u, std::int64_t last, int v) const
{
    while (u <= last) {
        std::int64_t next = blockedByProbes(raster, static_cast<int>(u), v);
        if (next < 0)
            next = blockedByMask(raster, static_cast<int>(u), v);
        if (next < 0)
            return true;
        u = next;
    }
    return false;
}

std::optional<std::pair<int, int>> TightRun::search(const PartRaster& raster, int u0, int u1, int v0, int v1,
                                                    bool stripRows, int startU)
{
    if (!stripRows || raster.probeRuns.empty()) {
        for (int v = v0; v <= v1; ++v) {
            std::int64_t u = v == v0 ? std::max(u0, startU) : u0;
            if (fitsFrom(raster, u, u1, v))
                return std::make_pair(static_cast<int>(u), v);
        }
        return std::nullopt;
    }
    // Most searches end within their first rows: those are searched here alone.
    int next = INT_MAX;
    if (const auto found = searchStripRows(listsFor(0), raster, u0, u1, v0, v1, v0, startU, kRowsSearchedAlone, &next))
        return found;
    if (next > v1)
        return std::nullopt;
    return searchStripRowsOnThreads(raster, u0, u1, next, v1, v0, startU);
}

TightRun::SearchLists& TightRun::listsFor(std::size_t thread)
{
    if (lists_.empty())
        lists_.resize(passThreadLimit());
    return lists_[thread];
}

std::optional<std::pair<int, int>> TightRun::searchStripRowsOnThreads(const PartRaster& raster, int u0, int u1, int first,
                                                                      int v1, int v0, int startU)
{
    listsFor(0);
    if (lists_.size() < 2 || v1 - first < kRowsForThreads)
        return searchStripRows(lists_[0], raster, u0, u1, first, v1, v0, startU);
    // Bands of rows handed out in order to several threads; the first band holding a place has
    // the answer, so bands after one that has found a place are left out.
    const int bands = (v1 - first) / kRowsPerBand + 1;
    std::vector<std::optional<std::pair<int, int>>> found(static_cast<std::size_t>(bands));
    std::atomic<int> nextBand{0};
    std::atomic<int> firstFound{INT_MAX};
    auto work = [&](std::size_t thread) {
        for (;;) {
            const int band = nextBand.fetch_add(1, std::memory_order_relaxed);
            if (band >= bands || band > firstFound.load(std::memory_order_relaxed))
                return;
            const int from = first + band * kRowsPerBand;
            const int to = static_cast<int>(std::min<std::int64_t>(v1, std::int64_t{from} + kRowsPerBand - 1));
            found[static_cast<std::size_t>(band)] = searchStripRows(lists_[thread], raster, u0, u1, from, to, v0, startU);
            if (found[static_cast<std::size_t>(band)]) {
                int seen = firstFound.load(std::memory_order_relaxed);
                while (band < seen && !firstFound.compare_exchange_weak(seen, band, std::memory_order_relaxed)) {
                }
            }
        }
    };
    runOnThreads(lists_.size(), work);
    for (const auto& place : found)
        if (place)
            return place;
    return std::nullopt;
}

std::optional<std::pair<int, int>> TightRun::searchStripRows(SearchLists& lists, const PartRaster& raster, int u0, int u1,
                                                             int from, int to, int v0, int startU, int budget,
                                                             int* next) const
{
    if (next)
        *next = INT_MAX;
    for (int v = from; v <= to; ++v) {
        v = nextRowForProbes(raster, v);
        if (v > to)
            break;
        if (budget-- == 0) {
            if (next)
                *next = v;
            break;
        }
        if (!blocksAllow(v, raster.rows))
            continue;
        std::int64_t u = v == v0 ? std::max(u0, startU) : u0;
        // Every probe must lie inside one free run of its row, and the run the part covers in
        // all rows of a block inside one free run of the block: only the positions that put all
        // of them there are tested (every other one is blocked). The blocks narrow the places
        // first: a block of rows packed with parts has far fewer long free runs than one row,
        // so the probes have few places left to narrow.
        lists.candidates.assign(1, {u0, u1});
        if (!blockPlaces(lists, v, raster.rows) || !probePlaces(lists, raster, v))
            continue;
        for (const auto& [lo, hi] : lists.candidates) {
            u = std::max<std::int64_t>(u, lo);
            if (u > u1)
                break;
            if (fitsFrom(raster, u, hi, v))
                return std::make_pair(static_cast<int>(u), v);
        }
    }
    return std::nullopt;
}

// Narrows the candidates to the positions of strip row v at which every probe run lies in a
// free run of its sheet row; false when none is left.
bool TightRun::probePlaces(SearchLists& lists, const PartRaster& raster, int v) const
{
    // The places are those every probe allows, whatever the order the probes are taken in: the
    // probe whose row has the fewest runs goes first.
    std::vector<const RasterRun*>& order = lists.probeOrder;
    order.clear();
    for (const RasterRun& probe : raster.probeRuns)
        order.push_back(&probe);
    auto runCount = [&](const RasterRun* probe) { return stripRuns(v + probe->row).runs.size(); };
    for (std::size_t i = 1; i < order.size(); ++i)
        for (std::size_t j = i; j > 0 && runCount(order[j]) < runCount(order[j - 1]); --j)
            std::swap(order[j], order[j - 1]);
    for (const RasterRun* probe : order)
        if (!narrowCandidates(lists, stripRuns(v + probe->row), probe->start, probe->length))
            return false;
    return true;
}

std::optional<std::pair<int, int>> TightRun::placeOnPages(const PartRaster& raster)
{
    for (PageState& page : pages_) {
        if (page.full || page.freeCells < raster.cellCount)
            continue;
        const int left = static_cast<int>(columns_.first(page.cell.column));
        const int top = static_cast<int>(rows_.first(page.cell.row));
        const int right = static_cast<int>(columns_.last(page.cell.column));
        const int bottom = static_cast<int>(rows_.last(page.cell.row));
        if (!sheet_.ensureSize(std::int64_t{right} + 2, std::int64_t{bottom} + 2))
            continue;
        if (page.longestFreeRun < 0) {
            page.longestFreeRun = 0;
            for (int y = top; y <= bottom; ++y)
                page.longestFreeRun = std::max(page.longestFreeRun, sheet_.longestFreeRun(y, left, right - left + 1));
        }
        if (page.longestFreeRun < raster.longestRun)
            continue;
        const auto found = search(raster, left, right + 1 - raster.columns, top, bottom + 1 - raster.rows, false, left);
        if (!found) {
            if (++page.failures >= TightPacker::kPageFailureLimit)
                page.full = true;
            continue;
        }
        page.failures = 0;
        page.freeCells -= raster.cellCount;
        page.longestFreeRun = -1;
        return found;
    }
    return std::nullopt;
}

std::pair<int, int> TightRun::place(const TightPart& part, const PartRaster& raster)
{
    const double S = grid_.S;
    const bool pageMode = settings_.pageMode && raster.columns <= pageW_ && raster.rows <= pageH_;
    std::optional<std::pair<int, int>> found;
    bool stripFull = false;
    if (pageMode) {
        found = placeOnPages(raster);
    } else if (sheet_.ensureSize(std::int64_t{stripWidth_} + 1, std::int64_t{highestRow_} + raster.rows + 1)) {
        found = searchStrip(raster);
    } else {
        stripFull = true;
    }
    std::pair<int, int> at;
    if (found) {
        at = *found;
    } else {
        // Nowhere to go: to the right of everything placed so far, at the top. On pages it
        // starts a page column of its own so that it crosses no page border; beyond the
        // searched columns the sheet does not record it (nothing is ever searched there).
        int u = nearestInt(extent.gx * S);
        int v = 0;
        if (pageMode) {
            u = static_cast<int>(std::min<std::int64_t>(columns_.first(columns_.firstPageFrom(u)), INT_MAX / 2));
            v = 1;
        } else if (stripFull) {
            u = std::max(u, searchWidth_);
        }
        at = {u, v};
    }
    const auto [u, v] = at;
    if (u < searchWidth_ && sheet_.ensureSize(std::min<std::int64_t>(std::int64_t{u} + raster.columns, searchWidth_),
                                              std::int64_t{v} + raster.rows)) {
        sheet_.orMask(raster, u, v, searchWidth_);
        recordInBlocks(raster, u, v);
        refreshRows(u, v, raster.columns, raster.rows);
    }
    highestRow_ = std::max(highestRow_, v + raster.rows);
    extent.gx = std::max(extent.gx, u / S + finiteOrZero(part.width) + grid_.spacing);
    extent.gy = std::max(extent.gy, v / S + finiteOrZero(part.height) + grid_.spacing);
    return at;
}

void findProbeRuns(PartRaster& raster)
{
    std::vector<RasterRun> rowRuns(static_cast<std::size_t>(raster.rows));
    for (int j = 0; j < raster.rows; ++j) {
        RasterRun best{0, j, 0};
        for (int m = 0; m < raster.columns;) {
            if (!raster.covered(m, j)) {
                ++m;
                continue;
            }
            const int start = m;
            while (m < raster.columns && raster.covered(m, j))
                ++m;
            if (m - start > best.length)
                best = {start, j, m - start};
        }
        rowRuns[static_cast<std::size_t>(j)] = best;
    }
    auto longestIn = [&](int from, int to) {
        RasterRun best{0, from, 0};
        for (int j = from; j <= to; ++j)
            if (rowRuns[static_cast<std::size_t>(j)].length > best.length)
                best = rowRuns[static_cast<std::size_t>(j)];
        return best;
    };
    const RasterRun longest = longestIn(0, raster.rows - 1);
    raster.longestRun = longest.length;
    if (longest.length > 0)
        raster.probeRuns.push_back(longest);
    const RasterRun more[] = {longestIn(0, std::min(raster.rows / 4, raster.rows - 1)),
                              longestIn(std::max(0, raster.rows * 3 / 4), raster.rows - 1),
                              rowRuns[static_cast<std::size_t>(raster.rows / 2)]};
    for (const RasterRun& run : more) {
        const bool known = std::any_of(raster.probeRuns.begin(), raster.probeRuns.end(), [&](const RasterRun& p) {
            return p.start == run.start && p.row == run.row;
        });
        if (run.length >= 1 && !known)
            raster.probeRuns.push_back(run);
    }
}

} // namespace

int nearestInt(double x)
{
    return truncInt(std::round(x));
}

double tightCellsPerMM(double spacing)
{
    const double R = spacing * 0.5;
    if (!(R > 0.0))
        return 1.0;
    return std::clamp(2.0 / R, 0.1, 1.0);
}

TightGrid tightGridFor(double spacing, double largestExtent)
{
    TightGrid grid;
    grid.spacing = spacing > 0.0 && std::isfinite(spacing) ? spacing : 0.0;
    grid.R = grid.spacing * 0.5;
    grid.S = tightCellsPerMM(grid.spacing);
    if (largestExtent > 0.0 && largestExtent * grid.S > 1024.0)
        grid.S = 1024.0 / largestExtent;
    grid.c = nearestInt(grid.S * grid.R);
    if (grid.R > 0.0)
        grid.c = std::max(grid.c, 1);
    return grid;
}

void rasterizePolygon(const std::vector<qvx::Vec2>& polygon, double R, double S, std::vector<std::uint8_t>& grid,
                      int columns, int rows)
{
    const std::size_t count = polygon.size();
    if (count < 3 || columns <= 0 || rows <= 0)
        return;
    for (const qvx::Vec2& p : polygon)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return; // a damaged outline covers nothing
    double minY = polygon[0].y;
    double maxY = polygon[0].y;
    for (const qvx::Vec2& p : polygon) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int firstRow = std::max(0, truncInt((minY + R) * S) - 1);
    const int lastRow = std::min(truncInt((maxY + R) * S) + 1, rows - 1);
    std::vector<double> crossings;
    for (int j = firstRow; j <= lastRow; ++j) {
        const double y = j / S - R;
        crossings.clear();
        for (std::size_t k = 0; k < count; ++k) {
            const qvx::Vec2& a = polygon[k];
            const qvx::Vec2& b = polygon[(k + 1) % count];
            if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y)) {
                const double x = (y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
                crossings.push_back((x + R) * S);
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const int from = std::max(0, truncInt(crossings[k]));
            const int to = std::min(ceilInt(crossings[k + 1]), columns - 1);
            for (int m = from; m <= to; ++m)
                grid[static_cast<std::size_t>(j) * columns + m] = 1;
        }
    }
    // The scan lines miss whatever lies between two of them (a sliver thinner than a cell, a
    // corner reaching into the next row). Taking cell (m, j) as the square from (m, j) to
    // (m + 1, j + 1) in cells, every cell whose inside an edge passes through is set as well;
    // with the scan lines that sets every cell the polygon overlaps.
    auto cellsAcross = [](double x0, double x1, int& from, int& to) {
        if (x0 < x1) {
            from = truncInt(std::floor(x0));
            to = truncInt(std::ceil(x1)) - 1;
        } else {
            from = to = truncInt(std::floor(x0));
            if (std::floor(x0) == x0)
                to = from - 1; // on a cell border: the cells on either side come from other edges
        }
    };
    for (std::size_t k = 0; k < count; ++k) {
        const qvx::Vec2& a = polygon[k];
        const qvx::Vec2& b = polygon[(k + 1) % count];
        const double ax = (a.x + R) * S, ay = (a.y + R) * S, bx = (b.x + R) * S, by = (b.y + R) * S;
        int rowFrom = 0, rowTo = -1;
        cellsAcross(std::min(ay, by), std::max(ay, by), rowFrom, rowTo);
        rowFrom = std::max(rowFrom, 0);
        rowTo = std::min(rowTo, rows - 1);
        for (int j = rowFrom; j <= rowTo; ++j) {
            // The part of the edge within the row's band j <= y <= j + 1.
            double x0 = ax, x1 = bx;
            if (ay != by) {
                const double t0 = std::clamp((j - ay) / (by - ay), 0.0, 1.0);
                const double t1 = std::clamp((j + 1 - ay) / (by - ay), 0.0, 1.0);
                x0 = ax + (bx - ax) * t0;
                x1 = ax + (bx - ax) * t1;
            }
            int from = 0, to = -1;
            cellsAcross(std::min(x0, x1), std::max(x0, x1), from, to);
            for (int m = std::max(from, 0); m <= std::min(to, columns - 1); ++m)
                grid[static_cast<std::size_t>(j) * columns + m] = 1;
        }
    }
}

PartRaster rasterizePart(const TightPart& part, const TightGrid& grid)
{
    PartRaster raster;
    const double S = grid.S;
    const double a = grid.spacing;
    raster.columns = std::max(1, ceilInt((a + finiteOrZero(part.width)) * S) + 2);
    raster.rows = std::max(1, ceilInt((a + finiteOrZero(part.height)) * S) + 2);
    const int columns = raster.columns;
    const int rows = raster.rows;
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    std::vector<std::uint8_t> cellsSet(cells, 0);
    for (const auto& polygon : part.polygons)
        rasterizePolygon(polygon, grid.R, S, cellsSet, columns, rows);

    const int c = grid.c;
    if (c > 0) {
        std::vector<std::uint8_t> wide(cells, 0);
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < columns; ++k)
                if (cellsSet[static_cast<std::size_t>(j) * columns + k])
                    for (int m = std::max(0, k - c); m <= std::min(columns - 1, k + c); ++m)
                        wide[static_cast<std::size_t>(j) * columns + m] = 1;
        std::fill(cellsSet.begin(), cellsSet.end(), 0);
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < columns; ++k)
                if (wide[static_cast<std::size_t>(j) * columns + k])
                    for (int r = std::max(0, j - c); r <= std::min(rows - 1, j + c); ++r)
                        cellsSet[static_cast<std::size_t>(r) * columns + k] = 1;
    }

    raster.wordsPerRow = (columns + 63) / 64;
    raster.mask.assign(static_cast<std::size_t>(raster.wordsPerRow) * rows, 0);
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < columns; ++k) {
            if (cellsSet[static_cast<std::size_t>(j) * columns + k]) {
                raster.mask[static_cast<std::size_t>(j) * raster.wordsPerRow + k / 64] |= std::uint64_t{1} << (k % 64);
                ++raster.cellCount;
            }
        }
    }
    findProbeRuns(raster);
    return raster;
}

std::vector<int> TightPacker::placingOrder(const std::vector<TightPart>& parts)
{
    std::vector<int> order(parts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int ia, int ib) {
        const TightPart& a = parts[static_cast<std::size_t>(ia)];
        const TightPart& b = parts[static_cast<std::size_t>(ib)];
        if (a.materialIndex != b.materialIndex)
            return a.materialIndex < b.materialIndex;
        return finiteOrZero(a.width) * finiteOrZero(a.height) > finiteOrZero(b.width) * finiteOrZero(b.height);
    });
    return order;
}

bool TightPacker::pack(std::vector<TightPart>& parts, const TightSettings& settings, TightExtent* extent,
                       const TightProgressFn& progress)
{
    const int n = static_cast<int>(parts.size());
    if (n == 0)
        return true;
    double largest = 0.0;
    const double spacing = settings.spacing > 0.0 && std::isfinite(settings.spacing) ? settings.spacing : 0.0;
    for (const TightPart& part : parts)
        largest = std::max(largest, spacing + std::max(finiteOrZero(part.width), finiteOrZero(part.height)));
    const TightGrid grid = tightGridFor(spacing, largest);
    const std::vector<int> order = placingOrder(parts);

    // The masks are made on several threads, a batch at a time between the progress reports.
    std::vector<PartRaster> rasters(static_cast<std::size_t>(n));
    constexpr int kBatch = 1024;
    for (int batch = 0; batch < n; batch += kBatch) {
        const int end = std::min(n, batch + kBatch);
        for (int i = batch; i < end; ++i)
            if (progress && !progress(TightPhase::Preparing, i, n))
                return false;
        parallelRanges(static_cast<std::size_t>(end - batch), 64, [&](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k) {
                const std::size_t i = static_cast<std::size_t>(batch) + k;
                rasters[i] = rasterizePart(parts[static_cast<std::size_t>(order[i])], grid);
            }
        });
    }

    TightRun run(grid, settings);
    run.setUp(parts, rasters);
    std::vector<std::pair<int, int>> cells(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        if (progress && !progress(TightPhase::LayingOut, j, n))
            return false;
        const TightPart& part = parts[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
        cells[static_cast<std::size_t>(j)] = run.place(part, rasters[static_cast<std::size_t>(j)]);
        rasters[static_cast<std::size_t>(j)] = PartRaster(); // placed: its mask is no longer needed
    }
    for (int j = 0; j < n; ++j) {
        TightPart& part = parts[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
        part.x = cells[static_cast<std::size_t>(j)].first / grid.S + grid.R;
        part.y = cells[static_cast<std::size_t>(j)].second / grid.S + grid.R;
    }
    if (extent)
        *extent = run.extent;
    return true;
}
