#pragma once

// Chaining of pattern line segments into long polylines: cut lines and flap outlines of one part
// and colour that meet end to end become one path (a closed outline becomes one closed figure);
// fold lines stay single segments. Used by the raster renderer and the vector writers.

#include <cstdint>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/pattern/PatternLines.h"

class TKpart;

struct PatternPolyline {
    std::vector<qvx::Vec2> points;  // page mm, in drawing order
    TKpart* part = nullptr;
    std::int32_t style = 0;         // of the segment that started the polyline
    std::uint8_t isFlapOutline = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    std::int32_t lineKind = 0;
};

// Ends closer than this (mm) are the same point.
constexpr double kChainTolerance = 1e-6;

// Consumes `lines` (empty afterwards) and appends the polylines to `out`: first every fold line
// (no flap-outline flag, kind 1, 2, 4 or 5) as a two-point polyline in list order, then the
// chains of the remaining segments, each grown at its front and then at its back by the first
// untaken segment of the same part and colour found in the 3 x 3 grid cells of 1e-6 mm around
// the free end. A segment with a coordinate that is not finite or too large for the grid stays
// a polyline of its own. Expected linear time.
void chainPolylines(PatternLineList& lines, std::vector<PatternPolyline>& out);

// Grid key of a point (exposed for tests): cell coordinates mixed as the chaining defines them.
std::uint64_t chainCellKey(std::int64_t qx, std::int64_t qy);
