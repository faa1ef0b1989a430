#include "core/PngRows.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/RGBImage.h"
#include "platform/Format.h"

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Interlaced pictures are assembled whole before they are sampled; beyond this they are refused.
constexpr std::uint64_t kMaxInterlacedBytes = std::uint64_t(1) << 30;

// Everything of a decode that has a destructor lives here, outside the frame libpng jumps back to.
struct PngState {
    char error[160] = {};
    const std::uint8_t* data = nullptr; // the picture in memory (no file)
    std::size_t size = 0;
    std::size_t at = 0;
    std::vector<std::uint8_t> row;           // one decoded row, 3 or 4 bytes a pixel
    std::vector<std::uint8_t> whole;         // every decoded row, for interlaced pictures
    std::vector<png_bytep> rowPointers;      // into `whole`
    std::vector<int> columns;                // the source column of each target column
    std::unique_ptr<CRGBImage> image;        // the rows made so far
    std::string refusal;                     // the admission's answer
    int width = 0;
    int height = 0;
    int channels = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    int nextTarget = 0; // the next target row to make
    bool downsampled = false;
    bool rawChannels = false;
};

void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (length > state->size - state->at)
        png_error(png, "Read Error");
    std::memcpy(out, state->data + state->at, length);
    state->at += length;
}

int sourceRowOf(const PngState& s, int target)
{
    return s.downsampled ? nearestSourceIndex(target, s.targetHeight, s.height) : target;
}

// Channel c laid over black with alpha a, rounded as Qt's premultiplication rounds.
std::uint8_t overBlack(std::uint8_t c, std::uint8_t a)
{
    const unsigned t = unsigned(c) * a;
    return static_cast<std::uint8_t>((t + (t >> 8) + 0x80) >> 8);
}

// Appends every target row taken from source row `sourceRow`.
void takeRow(PngState& s, int sourceRow, const std::uint8_t* row)
{
    std::vector<std::uint8_t>& pixels = s.image->pixels;
    const std::size_t rowBytes = static_cast<std::size_t>(s.targetWidth) * 3;
    while (s.nextTarget < s.targetHeight && sourceRowOf(s, s.nextTarget) == sourceRow) {
        const std::size_t at = pixels.size();
        pixels.resize(at + rowBytes); // within the capacity reserved for the whole picture
        std::uint8_t* out = pixels.data() + at;
        if (!s.downsampled && s.channels == 3) {
            std::memcpy(out, row, rowBytes);
        } else {
            for (int x = 0; x < s.targetWidth; ++x, out += 3) {
                const std::uint8_t* p = row + static_cast<std::size_t>(s.columns[static_cast<std::size_t>(x)]) * s.channels;
                if (s.channels == 4 && !s.rawChannels) {
                    out[0] = overBlack(p[0], p[3]);
                    out[1] = overBlack(p[1], p[3]);
                    out[2] = overBlack(p[2], p[3]);
                } else {
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
            }
        }
        ++s.nextTarget;
    }
}

// The decode proper. libpng jumps back into this frame on an error (false is returned then), so
// it holds no object with a destructor: all of them live in `s`.
bool runDecode(png_structp png, png_infop info, PngState& s, const PictureLimits& limits, std::FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (file != nullptr)
        png_init_io(png, file);
    else
        png_set_read_fn(png, &s, readFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    s.width = static_cast<int>(width);
    s.height = static_cast<int>(height);

    // Every kind of pixel becomes 8-bit RGB, with alpha when the picture has transparency.
    png_set_expand(png);
    if (limits.rawChannels)
        png_set_strip_16(png);
    else
        png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    s.channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if ((s.channels != 3 && s.channels != 4) || rowBytes != static_cast<std::size_t>(width) * s.channels)
        png_error(png, "unexpected pixel layout");

    s.targetWidth = s.width;
    s.targetHeight = s.height;
    fitPictureToLimits(s.targetWidth, s.targetHeight, limits);
    s.downsampled = s.targetWidth != s.width || s.targetHeight != s.height;
    if (limits.admit) {
        s.refusal = limits.admit(s.targetWidth, s.targetHeight);
        if (!s.refusal.empty())
            return true;
    }
    s.columns.resize(static_cast<std::size_t>(s.targetWidth));
    for (int x = 0; x < s.targetWidth; ++x)
        s.columns[static_cast<std::size_t>(x)] = s.downsampled ? nearestSourceIndex(x, s.targetWidth, s.width) : x;
    s.image = std::make_unique<CRGBImage>();
    s.image->width = s.targetWidth;
    s.image->height = s.targetHeight;
    // Reserved, not filled: memory is touched only as rows arrive, so a header that promises a
    // huge picture over a few bytes of data costs nothing.
    s.image->pixels.reserve(s.image->byteCount());

    if (passes <= 1) {
        s.row.resize(rowBytes);
        for (int y = 0; y < s.height && s.nextTarget < s.targetHeight; ++y) {
            png_read_row(png, s.row.data(), nullptr);
            takeRow(s, y, s.row.data());
        }
        return true;
    }
    if (static_cast<std::uint64_t>(rowBytes) * height > kMaxInterlacedBytes)
        png_error(png, "interlaced picture too large");
    s.whole.resize(rowBytes * height);
    s.rowPointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        s.rowPointers[y] = s.whole.data() + rowBytes * y;
    png_read_image(png, s.rowPointers.data());
    for (int y = 0; y < s.height && s.nextTarget < s.targetHeight; ++y)
        takeRow(s, y, s.rowPointers[static_cast<std::size_t>(y)]);
    return true;
}

} // namespace

bool hasPngSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
}

DecodedPicture decodePngPicture(std::FILE* file, std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    DecodedPicture result;
    PngState state;
    state.data = bytes.data();
    state.size = bytes.size();
    state.rawChannels = limits.rawChannels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        result.status = ImageLoadStatus::NoMemory;
        result.reason = "There is not enough memory to read the picture.";
        return result;
    }
    bool decoded = false;
    bool outOfMemory = false;
    try {
        decoded = runDecode(png, info, state, limits, file);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    result.sourceWidth = state.width;
    result.sourceHeight = state.height;
    if (outOfMemory) {
        result.status = ImageLoadStatus::NoMemory;
        result.reason = formatMessage("There is not enough memory for a picture of %d x %d pixels.",
                                      {state.targetWidth, state.targetHeight});
    } else if (!decoded) {
        result.status = ImageLoadStatus::CannotDecode;
        result.reason = formatMessage("The PNG picture data is damaged or cut short (%s).", {state.error});
    } else if (!state.refusal.empty()) {
        result.status = ImageLoadStatus::Refused;
        result.reason = state.refusal;
    } else if (!state.image || state.image->pixels.size() != state.image->byteCount()) {
        result.status = ImageLoadStatus::CannotDecode;
        result.reason = "The PNG picture data ends early.";
    } else {
        result.status = ImageLoadStatus::Ok;
        result.image = std::move(state.image);
        result.downsampled = state.downsampled;
    }
    return result;
}
