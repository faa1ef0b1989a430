#pragma once

// What every picture decoder shares: the limits a decoded picture is held to, the form of its
// result, and the reasons a picture is refused.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/pictures/RGBImage.h"

// "There is not enough memory for a picture of %d x %d pixels."
constexpr int kNoMemoryForPictureString = 946;
// "The %s picture data is damaged or cut short.", "The %s picture data ends early." (the format)
constexpr int kDamagedDataString = 947;
constexpr int kDataEndsEarlyString = 948;

enum class ImageLoadStatus {
    Ok,
    CannotOpen,   // no reader for the file (missing, unreadable or unknown format)
    CannotDecode, // a reader exists but the picture data cannot be decoded
    NoMemory,     // the picture is too large to hold
    Refused,      // the caller's admission (a memory budget) refused the picture
    TooLarge,     // the picture as stored has more pixels than any picture read may have
};

// Largest side of a texture picture; larger pictures are scaled down to it.
constexpr int kMaxTextureImageSide = 50000;
// Most pixels of a texture picture (8192 x 8192); larger pictures are scaled down to fit while
// they decode. More is of no use: such a picture already holds more detail than the 3D view
// shows on a screen, and printed at 300 dpi it would cover about eight A4 sheets of pattern.
constexpr std::uint64_t kMaxTexturePixels = std::uint64_t(1) << 26;
// Most pixels of a picture as stored (16384 x 16384): every stored pixel is inflated and
// converted however small the kept picture is, so this bounds the time a decode takes (a few
// seconds). A larger picture is refused before its pixel data is read.
constexpr int kMaxSourcePictureSide = 16384;
constexpr std::uint64_t kMaxSourcePixels = std::uint64_t(kMaxSourcePictureSide) * kMaxSourcePictureSide;
// Longest side of a picture as stored, whatever its pixel count (libpng's own bound): a stored
// row costs its time however narrow it is.
constexpr std::uint64_t kMaxSourceSide = 1000000;
// Most memory Qt's readers may take for the picture they build before it is sampled into its
// kept size (Qt's own default allocation limit); a picture that would need more is refused
// from its header.
constexpr std::uint64_t kMaxDecodeWorkBytes = std::uint64_t(256) << 20;
// Largest picture file read.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t(1) << 30;

// What a decoded picture may become, and who may refuse it.
struct PictureLimits {
    int sideLimit = kMaxTextureImageSide;        // the larger side at most this
    std::uint64_t maxPixels = kMaxTexturePixels; // and at most this many pixels
    // The colour channels as stored (alpha ignored, 16-bit samples by their high byte), as glTF
    // pictures are taken; otherwise transparent pixels are laid over black as Qt's readers do.
    bool rawChannels = false;
    // Asked once with the stored size, before any pixel data is read, when the picture is within
    // kMaxSourcePixels: an empty answer lets the decode go on, otherwise it says why the
    // picture is refused (a budget of the time the pictures of a file may take).
    std::function<std::string(int width, int height)> admitStored;
    // Asked once with the final size (after downsampling) before any pixel memory is taken:
    // an empty answer admits the picture, otherwise it says why the picture is refused.
    std::function<std::string(int width, int height)> admit;
};

// A picture decoded straight into its final form: RGB rows, downsampled with nearest-neighbour
// sampling while decoding when it exceeds the limits, so a picture costs its final size once.
struct DecodedPicture {
    ImageLoadStatus status = ImageLoadStatus::CannotOpen;
    std::unique_ptr<CRGBImage> image; // Ok only
    bool downsampled = false;
    int sourceWidth = 0;  // the picture's size as stored, when known
    int sourceHeight = 0;
    std::string reason;   // why it failed, one sentence for a message
};

// How a decode that makes the kept rows itself (PNG, JPEG) ended; see rowDecodeResult.
struct RowDecodeEnd {
    bool decoded = false;     // the decoder ran to its end
    bool outOfMemory = false; // memory ran out
    std::string refusal;      // why the picture was refused from its header, when it was
    ImageLoadStatus refusedAs = ImageLoadStatus::Refused;
    std::unique_ptr<CRGBImage> image; // the rows made
    int width = 0, height = 0;             // as stored
    int targetWidth = 0, targetHeight = 0; // as kept
};
// The picture or the failure of such a decode; `kind` ("PNG", "JPEG") names the format in reasons.
DecodedPicture rowDecodeResult(RowDecodeEnd end, const char* kind);

// Why a stored picture of w x h pixels is not read (more than kMaxSourcePixels), one sentence.
std::string pictureTooLargeReason(std::uint64_t w, std::uint64_t h);
// Why a stored picture of w x h pixels is not read when reading it would take `bytes` of memory
// beside its kept size (more than kMaxDecodeWorkBytes), one sentence.
std::string decodeMemoryReason(std::uint64_t w, std::uint64_t h, std::uint64_t bytes);
// True when a stored picture of w x h pixels may be read (at most kMaxSourcePixels, neither side
// longer than kMaxSourceSide).
inline bool sourcePictureFits(std::uint64_t w, std::uint64_t h)
{
    return w <= kMaxSourceSide && h <= kMaxSourceSide && w * h <= kMaxSourcePixels;
}

// The size of a w x h picture within the limits (the larger side within sideLimit, then the
// pixel count within maxPixels, keeping the aspect ratio; each side at least 1).
void fitPictureToLimits(int& w, int& h, const PictureLimits& limits);
