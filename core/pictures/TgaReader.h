#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/pictures/RGBImage.h"

// Reader for uncompressed true-colour TGA files (image type 2, no image ID, no colour map) of
// 24 bits per pixel; 32-bit pixels are accepted and their alpha dropped. The rows and pixels are
// taken in the order the descriptor's origin bits give (bottom-up unless bit 5 is set, left to
// right unless bit 4 is set). Anything else, and any file shorter than its header says, is refused
// (nullptr). The reader never reads beyond the given bytes.
std::unique_ptr<CRGBImage> readTgaImage(std::span<const std::uint8_t> bytes);

// Reads the regular file and decodes it as above; nullptr when it cannot be read or is refused.
// `readError` receives why it could not be read (an errno as openRegularFileDescriptor gives it),
// 0 when it was read.
std::unique_ptr<CRGBImage> readTgaFile(const std::filesystem::path& path, int* readError = nullptr);

// Largest TGA file the reader accepts (bytes).
constexpr std::uintmax_t kMaxTgaFileBytes = std::uintmax_t(1) << 30;
