/*
 * Shared end of the row decoders and the arithmetic of picture limits. A decoder first asks
 * fitPictureToLimits for the kept size, makes its rows, then hands its RowDecodeEnd to
 * rowDecodeResult, which turns it into a picture or a reason. Nothing here keeps state between
 * calls.
 */
#include "core/pictures/PictureDecode.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Format.h"
#include "platform/Strings.h"

std::string pictureTooLargeReason(std::uint64_t w, std::uint64_t h)
{
    return formatString(581, {static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                              kMaxSourcePictureSide, kMaxSourcePictureSide});
}

DecodedPicture rowDecodeResult(RowDecodeEnd end, const char* kind)
{
    DecodedPicture result;
    result.sourceWidth = end.width;
    result.sourceHeight = end.height;
    // The order matters: running out of memory also leaves `decoded` false, while a refusal comes
    // with `decoded` true.
    if (end.outOfMemory) {
        result.status = ImageLoadStatus::NoMemory;
        result.reason = formatString(kNoMemoryForPictureString, {end.targetWidth, end.targetHeight});
    } else if (!end.decoded) {
        result.status = ImageLoadStatus::CannotDecode;
        result.reason = formatString(kDamagedDataString, {kind});
    } else if (!end.refusal.empty()) {
        result.status = end.refusedAs;
        result.reason = std::move(end.refusal);
    } else if (!end.image || end.image->pixels.size() != end.image->byteCount()) {
        result.status = ImageLoadStatus::CannotDecode;
        result.reason = formatString(kDataEndsEarlyString, {kind});
    } else {
        result.status = ImageLoadStatus::Ok;
        result.image = std::move(end.image);
        result.downsampled = end.targetWidth != end.width || end.targetHeight != end.height;
    }
    return result;
}

std::string decodeMemoryReason(std::uint64_t w, std::uint64_t h, std::uint64_t bytes)
{
    // Rounded up to whole MiB, so one byte over 256 MiB reads as 257, not as the limit itself.
    return formatString(596, {static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                              static_cast<unsigned long long>((bytes + (1 << 20) - 1) >> 20),
                              static_cast<unsigned long long>(kMaxDecodeWorkBytes >> 20)});
}

void fitPictureToLimits(int& w, int& h, const PictureLimits& limits)
{
    limitImageSize(w, h, limits.sideLimit);
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (limits.maxPixels == 0 || pixels <= limits.maxPixels)
        return;
    const double scale = std::sqrt(static_cast<double>(limits.maxPixels) / static_cast<double>(pixels));
    w = std::max(1, static_cast<int>(w * scale));
    h = std::max(1, static_cast<int>(h * scale));
    // Raising a side to 1 can leave too many pixels: 16 x 1 with maxPixels 4 scales to 8 x 1, then
    // shrinks to 4 x 1. It ends by 1 x 1, as maxPixels is not zero here.
    while (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > limits.maxPixels)
        (w >= h ? w : h) -= 1;
}
