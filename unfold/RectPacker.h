#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/pattern/PageCell.h"

// Packing of rectangles (the boxes of the pattern's parts) onto the grid of printable pages or
// into one long strip. Pure computation in millimetres; progress goes through a callback that
// can ask the packer to stop.

// One rectangle to place. width and height are the part's box without spacing; the packer
// writes x and y, the top-left corner of the part's box.
struct LayoutItem {
    double width = 0.0;
    double height = 0.0;
    std::int32_t key = 0; // group key: items of different keys never share a page
    double x = 0.0;
    double y = 0.0;
};

struct PackSettings {
    double pageWidth = 0.0;  // printable width pw
    double pageHeight = 0.0; // printable height ph
    double spacing = 0.0;    // s, added to every item's width and height
    bool avoidPageBorders = false;
};

struct PackRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const PackRect&) const = default;
};

struct PackPage {
    std::int32_t key = 0;
    std::vector<PackRect> freeRects;        // maximal free rectangles, in splitting order
    std::vector<PackRect> largestFreeRects; // the free rectangles no other one dominates in size
};

struct PackExtent {
    double maxX = 0.0;
    double maxY = 0.0;
};

// Cell k of the page-grid order that fills every d × d square before the grid grows: each new
// shell adds a column on the right from the top down, then a row at the bottom from the left.
PageCell pageCellOf(std::int64_t k);

// Whether a w × h part (millimetres, spacing s) is better turned by a quarter turn on pw × ph
// pages: never when it fits across the page unturned; always when only turned it fits on one
// page; otherwise only when turning strictly lowers the number of pages it spans.
bool shouldRotateToFit(double w, double h, double s, double pw, double ph);

// Called before every 32nd item and, in page mode, before every item larger than a page, with
// (items done, item count); false asks the packer to stop.
using PackProgressFn = std::function<bool(int done, int count)>;

class RectPacker {
public:
    enum class FitRule { BestShortSide, TopLeft };

    struct PageBlock {
        PageCell anchor;
        // Indices into the page list of the block's pages that keep free space beside or below
        // a used w × h corner (every page when no corner is given), in block order.
        std::vector<int> pages;
    };

    // Places every item. Page mode when settings ask to avoid page borders and both page sizes
    // exceed 1e-6, one strip otherwise. Returns false when the callback asked to stop (positions
    // written so far stay in the items, the extent is not written). Sizes that are negative or
    // not finite are set to 0 first.
    static bool pack(std::vector<LayoutItem>& items, const PackSettings& settings, PackExtent* extent,
                     const PackProgressFn& progress);

    // How many page records packing the items on pages can make at most: one for an item that
    // fits a page, and for a larger one the pages of its block that its corner does not cover
    // whole (its last column and row). 0 in strip mode. The packer's memory and time grow with it.
    static double pageRecordBound(const std::vector<LayoutItem>& items, const PackSettings& settings);

    // The free rectangle for a w × h item by the given rule; false when none can take it.
    static bool findPosition(const std::vector<PackRect>& freeRects, double w, double h, FitRule rule,
                             double& x, double& y);

    // Removes `used` from the page's free space, drops the free rectangles that lie inside others
    // and, when asked, recomputes the largest list. Only the rectangles cut by `used` are compared
    // with the rest, which gives the same list as pruneFreeRects on the whole list.
    static void splitFreeRects(PackPage& page, const PackRect& used, bool collectLargest = true);

    // Drops every rectangle that lies inside another one still kept (within 1e-6), comparing all
    // pairs in list order; of two equal rectangles the earlier is dropped.
    static void pruneFreeRects(std::vector<PackRect>& rects);

    // The rectangles, in order, whose size no other rectangle dominates.
    static std::vector<PackRect> collectLargestFreeRects(const std::vector<PackRect>& rects);

private:
    explicit RectPacker(const PackSettings& settings);

    // Takes a block of columns × rows free page cells for key at the first cell of the cell
    // order from which the whole block is free. With a used corner of w × h millimetres at
    // the anchor, the pages that corner covers completely get no page record: nothing could
    // ever be placed on them, and a block of a million pages costs only its border.
    PageBlock allocatePageBlock(int columns, int rows, std::int32_t key, double usedW = 0.0, double usedH = 0.0);
    // The cell order's first anchor from `start` on where columns × rows cells are free, and
    // its number in the cell order.
    std::int64_t findFreeBlock(std::int64_t start, int columns, int rows) const;
    void placeOnPages(LayoutItem& item);
    bool fitOnKeyPage(std::int32_t key, double w, double h, double& x, double& y);

    struct KeyPages {
        std::vector<int> pages;
        // Max tree over the pages' largest free rectangles: per node the greatest width and the
        // greatest height below it, so pages that cannot hold an item are skipped in bulk.
        std::vector<double> treeW, treeH;
        int leaves = 0;
        void append(int page);
        void update(int slot, const PackPage& page);
        int firstCandidate(int from, double w, double h) const;
    };

    // The taken cells as runs: per row the taken column ranges, per column the taken row
    // ranges (start -> end, disjoint, touching ranges merged), and the free gaps between them
    // indexed by length.
    struct TakenRuns {
        struct Line {
            std::map<int, int> runs;
            // The free gaps before the last run (start -> end): level p holds every gap of at
            // least 2^p cells, p = 1 .. 16, so the next gap that can hold a block is found
            // without walking the smaller ones.
            std::vector<std::map<int, int>> gapLevels;
            void addGap(int from, int to);
            void removeGap(int from, int to);
            // The first cell from `at` on that starts a free range of `length` cells.
            std::int64_t nextRoom(std::int64_t at, std::int64_t length) const;
        };
        std::vector<Line> byRow, byColumn;
        static void add(std::vector<Line>& lines, int line, int from, int to);
        // End of the last run of `line` that meets [from, to); -1 when none does.
        static int lastRunEnd(const std::vector<Line>& lines, std::int64_t line, std::int64_t from, std::int64_t to);
        void take(int column, int row, int columns, int rows);
        bool taken(int column, int row) const { return lastRunEnd(byRow, row, column, column + 1) >= 0; }
    };

    PackSettings settings_;
    std::vector<PackPage> pages_;
    TakenRuns taken_;
    std::map<std::pair<int, int>, std::int64_t> blockSearchFrom_; // by block size: no free anchor before
    // By powers of two (2^a x 2^b): no free anchor for a block of that size before the value,
    // so none for any larger block either.
    std::map<std::pair<int, int>, std::int64_t> classSearchFrom_;
    // Where blocks of up to kBoundSides x kBoundSides cells were last found to fit first, as a
    // two-dimensional prefix-maximum tree over (columns, rows): a block can first fit no earlier
    // than any block that is no wider and no taller, so blocks of many different sizes start
    // their search where the largest smaller one was found.
    static constexpr int kBoundSides = 256;
    std::vector<std::int64_t> fitBounds_;
    std::int64_t fitBound(int columns, int rows) const;
    void recordFit(int columns, int rows, std::int64_t k);
    std::unordered_map<std::int32_t, KeyPages> pagesByKey_;
    std::int64_t nextCell_ = 0;
    PackExtent extent_;
};
