#pragma once

// Conversions of device coordinates computed in double to ints, safe for any input.

#include <cmath>
#include <limits>

// trunc(v) clamped to +-2^30 (far outside any device); not-a-number gives 0.
inline int truncToDevice(double v)
{
    constexpr double kLimit = 1073741824.0;
    if (!(v == v))
        return 0;
    if (v > kLimit)
        return static_cast<int>(kLimit);
    if (v < -kLimit)
        return -static_cast<int>(kLimit);
    return static_cast<int>(v);
}
