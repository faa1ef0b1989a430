#pragma once

// PNG files made in code, plain or interlaced (Adam7), for the picture decoding tests and
// benchmarks. Rows are stored unfiltered.

#include <cstdint>
#include <functional>
#include <string>

// `value` as four bytes, most significant first, appended to `out`.
void appendBigEndian32(std::string& out, std::uint32_t value);
// One chunk of `type` holding `data`, with its length and checksum, appended to `out`.
void appendPngChunk(std::string& out, const char* type, const std::string& data);

struct PngShape {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colourType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;   // 1, 2, 4, 8 or 16 as the colour type allows
    bool interlaced = false;
};

// The stored sample of channel `channel` of pixel (x, y), 0 .. 2^bitDepth - 1 (for a palette
// picture the palette index).
using PngSample = std::function<unsigned(std::uint32_t x, std::uint32_t y, int channel)>;

// The whole file, deflated at `compression` (zlib's levels 1 to 9). A palette picture gets a
// palette of 2^bitDepth grey entries.
std::string makePng(const PngShape& shape, const PngSample& sample, int compression = 9);

// A 1-bit grey picture of bands 64 rows high, black first then white, made without calling a
// function per pixel, so that pictures of hundreds of millions of pixels are quick to make
// (and pack to a few hundred bytes a million pixels).
std::string bandedPng(std::uint32_t width, std::uint32_t height, bool interlaced);
// The grey value (0 or 255) bandedPng gives row y.
inline std::uint8_t bandedPngGrey(std::uint32_t y)
{
    return (y / 64) % 2 == 0 ? 0 : 255;
}

// Only the signature and the header of a picture (its checksum right), then one IDAT chunk of
// `dataBytes` bytes of a deflate stream that ends early and IEND: a picture that promises its
// size but holds (almost) no pixels.
std::string pngHeaderOnly(const PngShape& shape, std::size_t dataBytes = 16);
