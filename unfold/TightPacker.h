#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/geometry/Geometry.h"

// Tight packing of parts by their shapes: every part is rasterised on a square grid, its cell
// mask is grown by about half the spacing, and the parts are put one after another at the first
// place where their masks meet none placed before, on one occupancy bitmap of 64-bit words.
// A part that fits on one page is kept inside one page when page borders are respected; larger
// parts, and everything when they are not, go into one strip.

// The grid of one run.
struct TightGrid {
    double spacing = 0.0; // a, never negative
    double R = 0.0;       // a / 2
    double S = 1.0;       // cells per millimetre
    int c = 0;            // growth radius of the masks in cells
};

// Cells per millimetre for a spacing a before the size limit: a quarter of the spacing kept
// between 1 and 10 mm per cell (1 cell per mm without spacing).
double tightCellsPerMM(double spacing);
// The full grid: S lowered so that the largest part (D = a + max(w, h)) spans at most 1024
// cells, then the growth radius c.
TightGrid tightGridFor(double spacing, double largestExtent);
// nearest(x): x rounded to the nearest integer, halves away from zero, as int (clamped).
int nearestInt(double x);

// One part to place, in part-local millimetres (relative to the top-left corner of its box).
struct TightPart {
    double width = 0.0;  // box size, mm (after any turn)
    double height = 0.0;
    std::int32_t materialIndex = -1; // of the first face; orders the placing
    std::vector<std::vector<qvx::Vec2>> polygons; // faces and flaps
    double x = 0.0; // out: top-left corner of the box
    double y = 0.0;
};

struct TightSettings {
    double spacing = 0.0;
    double pageWidth = 0.0;  // printable width pw, mm
    double pageHeight = 0.0; // printable height ph, mm
    bool pageMode = false;   // keep parts that fit a page inside one page
};

struct TightExtent {
    double gx = 0.0; // used width and height, spacing included
    double gy = 0.0;
};

enum class TightPhase { Preparing, LayingOut };
// Called once per part in each phase with the part's number in placing order; false stops.
using TightProgressFn = std::function<bool(TightPhase phase, int index, int count)>;

// A part's cell mask with the runs used as quick collision probes.
struct RasterRun {
    int start = 0;
    int row = 0;
    int length = 0;
};

struct PartRaster {
    std::vector<std::uint64_t> mask; // rows × wordsPerRow; bit x % 64 of word y * wordsPerRow + x / 64
    int columns = 0;
    int rows = 0;
    int wordsPerRow = 0;
    int cellCount = 0;
    std::vector<RasterRun> probeRuns;
    int longestRun = 0;

    bool covered(int column, int row) const
    {
        return (mask[static_cast<std::size_t>(row) * wordsPerRow + column / 64] >> (column % 64)) & 1u;
    }
};

// Sets the cells of the polygon (part-local mm) in a columns × rows byte grid: every cell on a
// scan line inside it and every cell it overlaps, however thin the polygon is.
void rasterizePolygon(const std::vector<qvx::Vec2>& polygon, double R, double S, std::vector<std::uint8_t>& grid,
                      int columns, int rows);
// The grown mask of one part.
PartRaster rasterizePart(const TightPart& part, const TightGrid& grid);

class TightPacker {
public:
    // The pages searched in page mode: the first cells of the page-grid order.
    static constexpr int kPageCount = 1600;
    // Failed searches after which a page is never searched again.
    static constexpr int kPageFailureLimit = 5;
    // Upper bound of the occupancy bitmap, in 64-bit words.
    static constexpr std::int64_t kMaxSheetWords = std::int64_t{1} << 26;

    // Places the parts (in the order material index, then larger box area, then index) and
    // writes their box positions and the used extent. Nothing is written when the callback
    // stops the run (false).
    static bool pack(std::vector<TightPart>& parts, const TightSettings& settings, TightExtent* extent,
                     const TightProgressFn& progress);

    // The placing order of the parts.
    static std::vector<int> placingOrder(const std::vector<TightPart>& parts);
};
