// Fuzz target: the uncompressed TGA reader used for texture files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pictures/TgaReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = readTgaImage(std::span<const std::uint8_t>(data, size));
    if (image && image->pixels.size() != image->byteCount())
        __builtin_trap();
    return 0;
}
