#pragma once

#include <cmath>
#include <cstdint>

// Searches of a grid whose cells are twice the reach wide (cell k along an axis holds the
// coordinates whose quotient by the cell size has floor k) look at the 3 x 3 x 3 cells around
// a point. Along one axis, a point beyond the middle of its cell lies more than the reach (half
// a cell) above every coordinate of the cell below, and one before the middle likewise below
// the cell above: one of the two neighbours can hold nothing within reach, and mostly 2 x 2 x 2
// cells are searched.
//
// The neighbours along one axis of the cell `cell` of a point whose quotient by the cell size is
// `place` (floor(place) == cell) that may hold a coordinate within reach: from `low` to `high`.
// Near the middle, and where the quotients are so large that rounding could matter, both.
inline void cellsInReach(double place, std::int64_t cell, std::int64_t& low, std::int64_t& high)
{
    low = cell - 1;
    high = cell + 1;
    constexpr double kExact = double(std::int64_t{1} << 40), kMargin = 1.0 / 64;
    if (!(std::abs(place) < kExact))
        return;
    const double within = place - std::floor(place);
    if (within > 0.5 + kMargin)
        low = cell;
    else if (within < 0.5 - kMargin)
        high = cell;
}
