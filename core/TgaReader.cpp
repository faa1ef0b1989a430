#include "core/TgaReader.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileAccess.h"

namespace {

constexpr std::size_t kHeaderBytes = 18;
constexpr std::array<std::uint8_t, 12> kFixedHeader = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

} // namespace

std::unique_ptr<CRGBImage> readTgaImage(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderBytes)
        return nullptr;
    if (std::memcmp(bytes.data(), kFixedHeader.data(), kFixedHeader.size()) != 0)
        return nullptr;
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const int bitsPerPixel = bytes[16];
    if (width == 0 || height == 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    const std::size_t bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(height);
    if (bytes.size() - kHeaderBytes < dataBytes)
        return nullptr;

    auto image = std::make_unique<CRGBImage>(width, height);
    const std::uint8_t* data = bytes.data() + kHeaderBytes;
    for (int row = 0; row < height; ++row) {
        // Stored bottom-up: file row 0 is the bottom row of the picture.
        const std::uint8_t* src = data + static_cast<std::size_t>(row) * rowBytes;
        std::uint8_t* dst = image->pixel(0, height - 1 - row);
        for (int x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
            dst[0] = src[2]; // BGR(A) -> RGB
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return image;
}

std::unique_ptr<CRGBImage> readTgaFile(const std::filesystem::path& path, int* readError)
{
    if (readError)
        *readError = 0;
    // Only a regular file is opened (never blocking on a pipe nor reading a device).
    std::vector<std::uint8_t> bytes;
    if (!readRegularFile(path, kMaxTgaFileBytes, bytes)) {
        if (readError)
            *readError = errno;
        return nullptr;
    }
    return readTgaImage(bytes);
}
