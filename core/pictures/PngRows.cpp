#include "core/pictures/PngRows.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/pictures/RGBImage.h"
#include "platform/Format.h"
#include "platform/Strings.h"

namespace {

// "There is not enough memory to read the picture."
constexpr int kNoMemoryString = 949;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Everything of a decode that has a destructor lives here, outside the frame libpng jumps back to.
struct PngState {
    const std::uint8_t* data = nullptr; // the picture in memory (no file)
    std::size_t size = 0;
    std::size_t at = 0;
    std::vector<std::uint8_t> row;           // one decoded row, 3 or 4 bytes a pixel
    std::vector<int> columns;                // the source column of each target column
    // For the interlace pass being read: the target columns whose source column the pass
    // holds, each with that column's place in the pass's rows.
    std::vector<std::pair<int, int>> passColumns;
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
    bool tooLarge = false; // the stored picture has more pixels than any picture read may have
};

// libpng's words for the fault are English and of no use to the person: the message says only
// that the data is damaged or cut short.
void onError(png_structp png, png_const_charp)
{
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

// One target pixel from the decoded source pixel `p`.
void putPixel(const PngState& s, std::uint8_t* out, const std::uint8_t* p)
{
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
            for (int x = 0; x < s.targetWidth; ++x, out += 3)
                putPixel(s, out, row + static_cast<std::size_t>(s.columns[static_cast<std::size_t>(x)]) * s.channels);
        }
        ++s.nextTarget;
    }
}

// Interlaced pictures arrive in seven passes (Adam7), each a sub-picture of every few rows and
// columns. A target pixel takes its source pixel from the one pass that holds it, so each pass
// row is sampled straight into the target: nothing beyond the target and one row is held.
void startPass(PngState& s, int pass)
{
    s.passColumns.clear();
    const int start = PNG_PASS_START_COL(pass);
    const int shift = PNG_PASS_COL_SHIFT(pass);
    for (int x = 0; x < s.targetWidth; ++x) {
        const int source = s.columns[static_cast<std::size_t>(x)];
        if (PNG_COL_IN_INTERLACE_PASS(source, pass))
            s.passColumns.emplace_back(x, (source - start) >> shift);
    }
    s.nextTarget = 0;
}

// Fills the target pixels that `row`, the current pass's part of source row `sourceRow`, holds
// (a pass gives its rows in order).
void takePassRow(PngState& s, int sourceRow, const std::uint8_t* row)
{
    while (s.nextTarget < s.targetHeight && sourceRowOf(s, s.nextTarget) < sourceRow)
        ++s.nextTarget;
    const std::size_t rowBytes = static_cast<std::size_t>(s.targetWidth) * 3;
    for (int y = s.nextTarget; y < s.targetHeight && sourceRowOf(s, y) == sourceRow; ++y) {
        std::uint8_t* out = s.image->pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        for (const auto& [x, column] : s.passColumns)
            putPixel(s, out + static_cast<std::size_t>(x) * 3, row + static_cast<std::size_t>(column) * s.channels);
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
    // Refused before any pixel data is read: every stored row would be inflated.
    if (!sourcePictureFits(width, height)) {
        s.tooLarge = true;
        return true;
    }
    if (limits.admitStored) {
        s.refusal = limits.admitStored(s.width, s.height);
        if (!s.refusal.empty())
            return true;
    }

    // Every kind of pixel becomes 8-bit RGB, with alpha when the picture has transparency.
    png_set_expand(png);
    if (limits.rawChannels)
        png_set_strip_16(png);
    else
        png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // No interlace handling: interlaced pictures are read pass by pass, each pass row as stored.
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

    s.row.resize(rowBytes);
    if (interlace == PNG_INTERLACE_NONE) {
        for (int y = 0; y < s.height && s.nextTarget < s.targetHeight; ++y) {
            png_read_row(png, s.row.data(), nullptr);
            takeRow(s, y, s.row.data());
        }
        return true;
    }
    // The target is filled in place pass by pass, so it is made whole at once.
    s.image->pixels.resize(s.image->byteCount());
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
        if (rows == 0 || PNG_PASS_COLS(width, pass) == 0)
            continue; // libpng skips empty passes too
        startPass(s, pass);
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, s.row.data(), nullptr);
            takePassRow(s, static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)), s.row.data());
        }
    }
    s.nextTarget = s.targetHeight;
    return true;
}

// The size the header of the picture gives, read ahead of libpng (which reads on to the first
// pixel data before it tells the size): the signature, then the IHDR chunk, whose data starts
// with the width and the height. False when the bytes are too few or no IHDR comes first.
bool peekPngSize(std::FILE* file, std::span<const std::uint8_t> bytes, png_uint_32& width, png_uint_32& height)
{
    std::uint8_t head[24] = {};
    if (file != nullptr) {
        const long at = std::ftell(file);
        const bool read = at >= 0 && std::fread(head, 1, sizeof head, file) == sizeof head;
        if (at < 0 || std::fseek(file, at, SEEK_SET) != 0 || !read)
            return false;
    } else {
        if (bytes.size() < sizeof head)
            return false;
        std::memcpy(head, bytes.data(), sizeof head);
    }
    if (std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    width = png_get_uint_32(head + 16);
    height = png_get_uint_32(head + 20);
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
    // A picture beyond the bound is refused from its header alone, whatever follows it.
    png_uint_32 width = 0, height = 0;
    if (peekPngSize(file, bytes, width, height) && !sourcePictureFits(width, height)) {
        result.status = ImageLoadStatus::TooLarge;
        result.sourceWidth = static_cast<int>(std::min<png_uint_32>(width, INT32_MAX));
        result.sourceHeight = static_cast<int>(std::min<png_uint_32>(height, INT32_MAX));
        result.reason = pictureTooLargeReason(width, height);
        return result;
    }
    PngState state;
    state.data = bytes.data();
    state.size = bytes.size();
    state.rawChannels = limits.rawChannels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        result.status = ImageLoadStatus::NoMemory;
        result.reason = loadString(kNoMemoryString);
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
    RowDecodeEnd end;
    end.decoded = decoded;
    end.outOfMemory = outOfMemory;
    if (state.tooLarge) {
        end.refusal = pictureTooLargeReason(static_cast<png_uint_32>(state.width), static_cast<png_uint_32>(state.height));
        end.refusedAs = ImageLoadStatus::TooLarge;
    } else {
        end.refusal = std::move(state.refusal);
    }
    end.image = std::move(state.image);
    end.width = state.width;
    end.height = state.height;
    end.targetWidth = state.targetWidth;
    end.targetHeight = state.targetHeight;
    return rowDecodeResult(std::move(end), "PNG");
}
