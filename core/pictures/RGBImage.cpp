/*
 * Sizes and shrinks RGB images. Both resamplers build a new image and leave the source alone,
 * while limitImageSize only computes a size and leaves the resampling to its caller. A source
 * whose byte vector is shorter than its dimensions claim is not read.
 */
#include "core/pictures/RGBImage.h"

#include <algorithm>

// The members are declared in this order, so byteCount() already sees the clamped sizes.
CRGBImage::CRGBImage(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(byteCount(), 0)
{
}

int nextPowerOfTwo(int n)
{
    if (n <= 1)
        return 1;
    int p = 1;
    // Stops at 2^30, since one more shift would leave the range of int.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The target rectangle runs from -1 to targetSize + 1 over the whole source.
int nearestSourceIndex(int t, int targetSize, int sourceSize)
{
    // Samples at pixel centres: with targetSize 4 and sourceSize 8, t = 0 gives 1.5 * 8 / 6 = 2.
    // sourceSize must be at least 1, or the clamp below has no valid range.
    const double u = (static_cast<double>(t) + 1.5) * sourceSize / (static_cast<double>(targetSize) + 2.0);
    const int s = static_cast<int>(u);
    return std::clamp(s, 0, sourceSize - 1);
}

CRGBImage resampleNearest(const CRGBImage& source, int w, int h)
{
    CRGBImage out(w, h);
    if (source.empty() || out.empty() || source.pixels.size() < source.byteCount())
        return out;
    std::vector<int> columns(static_cast<std::size_t>(out.width));
    for (int x = 0; x < out.width; ++x)
        columns[static_cast<std::size_t>(x)] = nearestSourceIndex(x, out.width, source.width);
    for (int y = 0; y < out.height; ++y) {
        const int sy = nearestSourceIndex(y, out.height, source.height);
        std::uint8_t* dst = out.pixel(0, y);
        for (int x = 0; x < out.width; ++x, dst += 3) {
            const std::uint8_t* src = source.pixel(columns[static_cast<std::size_t>(x)], sy);
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return out;
}

CRGBImage boxHalve(const CRGBImage& source)
{
    // An odd last column or row is dropped: 5 x 3 becomes 2 x 1.
    const int w = source.width / 2;
    const int h = source.height / 2;
    if (w <= 0 || h <= 0 || source.pixels.size() < source.byteCount())
        return CRGBImage();
    CRGBImage out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* a = source.pixel(2 * x, 2 * y);
            const std::uint8_t* b = source.pixel(2 * x + 1, 2 * y);
            const std::uint8_t* c = source.pixel(2 * x, 2 * y + 1);
            const std::uint8_t* d = source.pixel(2 * x + 1, 2 * y + 1);
            std::uint8_t* o = out.pixel(x, y);
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<std::uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
        }
    }
    return out;
}

void limitImageSize(int& w, int& h, int limit)
{
    if (limit <= 0 || (w <= limit && h <= limit))
        return;
    if (w >= h) {
        // The other side is scaled first because it needs the old w: 4000 x 3000 with limit 1000
        // gives 3000 * 1000 / 4000 = 750. The product is 64-bit so that it cannot overflow int.
        h = static_cast<int>(static_cast<long long>(h) * limit / w);
        w = limit;
    } else {
        w = static_cast<int>(static_cast<long long>(w) * limit / h);
        h = limit;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
}
