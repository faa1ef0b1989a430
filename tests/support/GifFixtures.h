#pragma once

// GIF files made in code (Qt has no GIF writer), for the picture decoding tests and the
// measurements of large pictures: one frame, a palette of 256 grey levels, LZW packed as GIF
// writers pack it.

#include <cstdint>
#include <functional>
#include <string>

// Fills `row` (width bytes, palette indices = grey levels) with row y of the picture.
using GifRow = std::function<void(std::uint32_t y, std::uint8_t* row)>;

// The whole file of a width x height picture (each side at most 65535).
std::string makeGif(std::uint16_t width, std::uint16_t height, const GifRow& row);
