#pragma once

// PNG pictures decoded row by row with libpng straight into RGB rows, downsampled on the way
// when the limits ask for it: a picture costs its final size and one row, never a second copy.
// Interlaced pictures too: each pass row is sampled into the target as it arrives. A picture
// of more than kMaxSourcePixels stored pixels is refused before its pixel data is read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "core/pictures/PictureDecode.h"

// True when the bytes start with the PNG signature.
bool hasPngSignature(std::span<const std::uint8_t> bytes);

// Decodes the PNG picture read from `file` (from its current position) or, when `file` is null,
// held in `bytes`. Transparent pixels are laid over black; 16-bit samples keep their high byte.
DecodedPicture decodePngPicture(std::FILE* file, std::span<const std::uint8_t> bytes, const PictureLimits& limits);
