#pragma once

// JPEG pictures decoded with libjpeg straight into RGB rows, downsampled on the way when the
// limits ask for it (libjpeg's own scaling to the nearest eighth at or above the kept size, then
// nearest-neighbour sampling): a sequential picture costs its kept size and one row. A
// progressive picture (or one of several scans) needs all its coefficients at once, about two
// bytes a sample; one that would need more than kMaxDecodeWorkBytes is refused from its header.

#include <cstdio>
#include <cstdint>
#include <span>

#include "core/pictures/PictureDecode.h"

// True when the bytes start as a JPEG file does (a start-of-image marker, then a marker).
bool hasJpegSignature(std::span<const std::uint8_t> bytes);

// Decodes the JPEG picture read from `file` (from its current position) or, when `file` is null,
// held in `bytes`. CMYK pictures are taken as Adobe writes them (inverted), as Qt's reader does.
DecodedPicture decodeJpegPicture(std::FILE* file, std::span<const std::uint8_t> bytes, const PictureLimits& limits);
