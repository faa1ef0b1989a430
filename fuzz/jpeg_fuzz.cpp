// Fuzz target: the JPEG reader used for texture files and pictures inside models, with small
// limits so that large promised sizes are sampled down.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pictures/JpegRows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PictureLimits limits;
    limits.sideLimit = 512;
    const DecodedPicture decoded = decodeJpegPicture(nullptr, std::span<const std::uint8_t>(data, size), limits);
    if (decoded.status == ImageLoadStatus::Ok &&
        (!decoded.image || decoded.image->pixels.size() != decoded.image->byteCount() ||
         decoded.image->width > limits.sideLimit || decoded.image->height > limits.sideLimit))
        __builtin_trap();
    return 0;
}
