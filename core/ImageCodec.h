#pragma once

class QByteArray;

#include <filesystem>
#include <memory>
#include <string>

#include <QImage>

#include "core/RGBImage.h"

// Picture files through Qt's image readers and writers (BMP, JPEG, PNG, TIFF, GIF, ...).
// Safe to use on worker threads.

enum class ImageLoadStatus {
    Ok,
    CannotOpen,   // no reader for the file (missing, unreadable or unknown format)
    CannotDecode, // a reader exists but the picture data cannot be decoded
    NoMemory,     // the picture is too large to hold
};

struct LoadedImage {
    ImageLoadStatus status = ImageLoadStatus::CannotOpen;
    QImage image;            // the decoded picture (Ok only)
    bool downsampled = false; // the picture was larger than the side limit and was scaled down
};

// Largest side of a texture picture; larger pictures are scaled down to it.
constexpr int kMaxTextureImageSide = 50000;

// Decodes a picture file. When a side exceeds `sideLimit`, the picture is scaled down with
// nearest-neighbour sampling so that its larger side is `sideLimit` (see limitImageSize).
LoadedImage loadImageFile(const std::filesystem::path& path, int sideLimit = kMaxTextureImageSide);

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
