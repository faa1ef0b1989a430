#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A plain RGB image: width x height pixels of three bytes (red, green, blue), rows top-down
// without gaps between them.
struct CRGBImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3 bytes

    CRGBImage() = default;
    // An image of the given size with every byte 0 (negative sizes count as 0).
    CRGBImage(int w, int h);

    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t byteCount() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3; }
    std::uint8_t* pixel(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    const std::uint8_t* pixel(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// Smallest power of two >= n; 1 for n <= 0. Values above 2^30 give 2^30.
int nextPowerOfTwo(int n);
bool isPowerOfTwo(int n);

// Nearest-neighbour resampling of `source` onto a w x h image, drawn into the rectangle from
// (-1, -1) of size (w + 2, h + 2), so the outermost source pixels reach one pixel beyond every
// border of the target. An empty source gives a black target.
CRGBImage resampleNearest(const CRGBImage& source, int w, int h);

// The source index nearest-neighbour resampling takes for target index `t` of `targetSize`
// (the rule of resampleNearest), so that pictures can be downsampled row by row as they decode.
int nearestSourceIndex(int t, int targetSize, int sourceSize);

// The 2x2 box average: (w / 2) x (h / 2), each byte the sum of the four bytes of its block
// shifted right by 2. Empty (0 x 0) when either half is 0.
CRGBImage boxHalve(const CRGBImage& source);

// Size of an image whose larger side exceeds `limit`, scaled down so that the larger side is
// exactly `limit` and the other keeps the aspect ratio (rounded down, at least 1).
void limitImageSize(int& w, int& h, int limit);
