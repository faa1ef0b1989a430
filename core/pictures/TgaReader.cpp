/*
 * Turns TGA bytes into a top-down RGB image. The file reader loads the bytes and hands them to the
 * memory reader, which checks header and length before it allocates the image, then copies row by
 * row. Both return nullptr on refusal.
 */
#include "core/pictures/TgaReader.h"

#include <algorithm>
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
    // The whole 12-byte prefix must match, so a file with a non-zero image origin is refused too.
    if (std::memcmp(bytes.data(), kFixedHeader.data(), kFixedHeader.size()) != 0)
        return nullptr;
    // Sizes are little-endian: bytes 0x80, 0x02 give 128 + 512 = 640.
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const int bitsPerPixel = bytes[16];
    if (width == 0 || height == 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    const std::size_t bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(height);
    // The subtraction cannot wrap, as the header length was checked above. Extra bytes after the
    // pixels are ignored.
    if (bytes.size() - kHeaderBytes < dataBytes)
        return nullptr;

    // The descriptor's origin bits: bit 5 set, rows stored top-down (else bottom-up); bit 4
    // set, pixels stored right to left.
    const std::uint8_t descriptor = bytes[17];
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    auto image = std::make_unique<CRGBImage>(width, height);
    const std::uint8_t* data = bytes.data() + kHeaderBytes;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* src = data + static_cast<std::size_t>(row) * rowBytes;
        // Bottom-up with height 3, stored row 0 lands in y = 2.
        const int y = topDown ? row : height - 1 - row;
        std::uint8_t* dst = image->pixel(0, y);
        for (int x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
            dst[0] = src[2]; // BGR(A) -> RGB
            dst[1] = src[1];
            dst[2] = src[0];
        }
        // Mirrors the finished row in place; the middle pixel of an odd width stays put.
        if (rightToLeft)
            for (int left = 0, right = width - 1; left < right; ++left, --right)
                std::swap_ranges(image->pixel(left, y), image->pixel(left, y) + 3, image->pixel(right, y));
    }
    return image;
}

std::unique_ptr<CRGBImage> readTgaFile(const std::filesystem::path& path, int* readError)
{
    // Cleared first, so nullptr with 0 here means the file was read but its content refused.
    if (readError)
        *readError = 0;
    // Only a regular file is opened (never blocking on a pipe nor reading a device).
    std::vector<std::uint8_t> bytes;
    if (!readRegularFile(path, kMaxTgaFileBytes, bytes)) {
        // errno is taken right after the failed read, before another call can change it.
        if (readError)
            *readError = errno;
        return nullptr;
    }
    return readTgaImage(bytes);
}
