#pragma once

// The byte form of texts and images on the clipboard under the program's private format: a
// little-endian block without header (text count, text records, front and back image counts,
// image records), strings in the framework's length-prefixed wide form. The reader takes the
// block from any program, so every count, length and size is checked against the bytes that
// are really there; a short or impossible block is rejected as a whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pictures/RGBImage.h"

class CPattern;

struct ClipboardText {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0; // mm
    std::uint32_t colour = 0;                           // 0x00BBGGRR
    std::string fontFace;
    std::int32_t fontSize = 0;    // points
    std::int32_t lineSpacing = 0; // mm
    std::vector<std::string> lines;
};

struct ClipboardImage {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0; // mm
    CRGBImage picture;                                  // rows top-down, RGB
};

struct ClipboardBlock {
    std::vector<ClipboardText> texts;
    std::int32_t frontCount = 0;        // the first frontCount images came from the front list
    std::vector<ClipboardImage> images; // front images, then back images
};

// Limits of the reader on top of the block's own size.
constexpr std::int64_t kMaxClipboardImageSide = 32768;
constexpr std::size_t kMaxClipboardBlockBytes = std::size_t{1} << 30;

// Appends a string in the wide form: 0xFF, 0xFFFE, the length in UTF-16 units (one byte below
// 255, else 0xFF and 16 bits below 0xFFFE, else 0xFFFF and 32 bits, ...), the UTF-16LE units.
void appendClipboardString(std::vector<std::uint8_t>& out, std::string_view utf8);
// The whole block.
std::vector<std::uint8_t> writeClipboardBlock(const ClipboardBlock& block);
// Reads a block; nothing when it ends early, holds impossible counts, lengths or sizes, or is
// larger than kMaxClipboardBlockBytes. Narrow strings are read in `codePage` (lossy).
std::optional<ClipboardBlock> readClipboardBlock(const std::uint8_t* data, std::size_t size, int codePage = 65001);
// The selected texts and images of the pattern (texts, then front images, then back images,
// each in list order); images without a picture are written as 0 x 0.
ClipboardBlock clipboardBlockFromSelection(const CPattern& pattern);
