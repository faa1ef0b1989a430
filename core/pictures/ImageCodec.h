#pragma once

class QByteArray;

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <QImage>

#include "core/pictures/PictureDecode.h"
#include "core/pictures/RGBImage.h"

// Picture files through Qt's image readers and writers (BMP, JPEG, PNG, TIFF, GIF, ...).
// Safe to use on worker threads.

// Decodes a picture file (PNG and JPEG row by row, other formats through Qt's readers, which
// build the whole picture first: one that would take more than kMaxDecodeWorkBytes so is
// refused from its header). Only a regular
// file is opened, without blocking: a pipe, a device or a folder is refused with its reason.
DecodedPicture decodePictureFile(const std::filesystem::path& path, const PictureLimits& limits);
// The size a picture file's header gives (invalid when the file is no regular file, cannot be
// read or holds no picture of a known format). Like decodePictureFile it never blocks on a pipe.
QSize pictureFileSize(const std::filesystem::path& path);

// The same for a picture held in memory; `formatHint` (a file extension, may be empty) helps to
// recognise formats without a signature.
DecodedPicture decodePictureBytes(std::span<const std::uint8_t> bytes, const std::string& formatHint,
                                  const PictureLimits& limits);

// A 24-bit picture holding the RGB pixels (null image for an empty source).
QImage createBitmapFromRGB(const CRGBImage& image);
// The picture's pixels as RGB rows top-down; false when the picture is null.
bool readBitmapPixels(const QImage& bitmap, CRGBImage& target);

// Encoder MIME type for the extension after the last "." of `path` (lower-cased): jpg/jpeg,
// png, bmp, gif, tif/tiff. Empty for any other extension.
std::string imageMimeTypeForPath(const std::string& path);
// Saves the picture with the encoder chosen by the file extension; false when the extension has
// no encoder, no writer is installed for it or writing fails.
bool saveBitmapToFile(const QImage& bitmap, const std::filesystem::path& path);
// The bytes saveBitmapToFile would write for `path`; false as it would fail.
bool encodeBitmapForPath(const QImage& bitmap, const std::filesystem::path& path, QByteArray& bytes);
