#include "core/pictures/JpegRows.h"

#include <csetjmp>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <jpeglib.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/pictures/RGBImage.h"
#include "platform/Format.h"
#include "platform/Strings.h"

namespace {

// Everything of a decode that has a destructor lives here, outside the frame libjpeg jumps
// back to.
struct JpegState {
    jpeg_error_mgr errors {};
    std::jmp_buf jump {};
    std::vector<std::uint8_t> row; // one decoded row
    std::vector<int> columns;      // the decoded column of each target column
    std::unique_ptr<CRGBImage> image;
    std::string refusal;           // the admission's answer, or why the picture is too large
    ImageLoadStatus refusedAs = ImageLoadStatus::Refused;
    int width = 0;
    int height = 0;
    int targetWidth = 0;
    int targetHeight = 0;
};

void onError(j_common_ptr info)
{
    auto* state = reinterpret_cast<JpegState*>(info->err);
    std::longjmp(state->jump, 1);
}

// Warnings (corrupt data, a file that ends early) let the decode go on, as Qt's reader does: the
// rows missing are filled in grey.
void onMessage(j_common_ptr) {}

// The memory libjpeg takes for a picture's coefficients when it must hold them all at once (a
// progressive picture or one of several scans): every block of every component, rounded up to
// whole blocks of the sampling factors, 64 coefficients of two bytes each.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& info)
{
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto roundUp = [](std::uint64_t n, std::uint64_t step) { return step == 0 ? n : (n + step - 1) / step * step; };
        bytes += roundUp(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
                 roundUp(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) * DCTSIZE2 *
                 sizeof(JCOEF);
    }
    return bytes;
}

// The largest power-of-two divisor (1, 2, 4 or 8) that still decodes at least target x target.
int scaleDenominator(int width, int height, int targetWidth, int targetHeight)
{
    int denominator = 8;
    while (denominator > 1 && ((width + denominator - 1) / denominator < targetWidth ||
                               (height + denominator - 1) / denominator < targetHeight))
        denominator /= 2;
    return denominator;
}

// One RGB pixel from a decoded pixel of `components` samples.
void putPixel(std::uint8_t* out, const std::uint8_t* in, int components)
{
    if (components == 1) {
        out[0] = out[1] = out[2] = in[0];
    } else if (components == 4) { // inverted CMYK
        const unsigned k = in[3];
        out[0] = static_cast<std::uint8_t>(k * in[0] / 255);
        out[1] = static_cast<std::uint8_t>(k * in[1] / 255);
        out[2] = static_cast<std::uint8_t>(k * in[2] / 255);
    } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

// The decode proper. libjpeg jumps back into this frame on an error (false is returned then), so
// it holds no object with a destructor: all of them live in `s`.
bool runDecode(jpeg_decompress_struct& info, JpegState& s, const PictureLimits& limits, std::FILE* file,
               std::span<const std::uint8_t> bytes)
{
    if (setjmp(s.jump))
        return false;
    if (file != nullptr)
        jpeg_stdio_src(&info, file);
    else
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false; // no picture in the file
    s.width = static_cast<int>(info.image_width);
    s.height = static_cast<int>(info.image_height);
    if (!sourcePictureFits(info.image_width, info.image_height)) {
        s.refusal = pictureTooLargeReason(info.image_width, info.image_height);
        s.refusedAs = ImageLoadStatus::TooLarge;
        return true;
    }
    // A progressive picture, or one whose first scan leaves components out, is decoded from all
    // its coefficients held at once.
    if (info.progressive_mode || info.comps_in_scan < info.num_components) {
        const std::uint64_t bytes = coefficientBytes(info);
        if (bytes > kMaxDecodeWorkBytes) {
            s.refusal = decodeMemoryReason(info.image_width, info.image_height, bytes);
            s.refusedAs = ImageLoadStatus::TooLarge;
            return true;
        }
    }
    // However the estimate fares, libjpeg itself takes no more (it has no backing store, so a
    // larger need ends the decode with an error).
    info.mem->max_memory_to_use = static_cast<long>(kMaxDecodeWorkBytes + (std::uint64_t(16) << 20));
    if (limits.admitStored) {
        s.refusal = limits.admitStored(s.width, s.height);
        if (!s.refusal.empty())
            return true;
    }

    s.targetWidth = s.width;
    s.targetHeight = s.height;
    fitPictureToLimits(s.targetWidth, s.targetHeight, limits);
    if (limits.admit) {
        s.refusal = limits.admit(s.targetWidth, s.targetHeight);
        if (!s.refusal.empty())
            return true;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        info.out_color_space = JCS_CMYK;
    else if (info.jpeg_color_space != JCS_GRAYSCALE)
        info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scaleDenominator(s.width, s.height, s.targetWidth, s.targetHeight));
    jpeg_start_decompress(&info);
    const int decodedWidth = static_cast<int>(info.output_width);
    const int decodedHeight = static_cast<int>(info.output_height);
    const int components = info.output_components;
    if (decodedWidth < s.targetWidth || decodedHeight < s.targetHeight || (components != 1 && components != 3 && components != 4))
        return false;
    const bool sampled = decodedWidth != s.targetWidth || decodedHeight != s.targetHeight;
    s.columns.resize(static_cast<std::size_t>(s.targetWidth));
    for (int x = 0; x < s.targetWidth; ++x)
        s.columns[static_cast<std::size_t>(x)] = sampled ? nearestSourceIndex(x, s.targetWidth, decodedWidth) : x;
    s.image = std::make_unique<CRGBImage>();
    s.image->width = s.targetWidth;
    s.image->height = s.targetHeight;
    s.image->pixels.reserve(s.image->byteCount());
    s.row.resize(static_cast<std::size_t>(decodedWidth) * static_cast<std::size_t>(components));
    const std::size_t rowBytes = static_cast<std::size_t>(s.targetWidth) * 3;
    int target = 0;
    for (int y = 0; y < decodedHeight && target < s.targetHeight; ++y) {
        JSAMPROW rows[1] = {s.row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            return false;
        while (target < s.targetHeight && (sampled ? nearestSourceIndex(target, s.targetHeight, decodedHeight) : target) == y) {
            const std::size_t at = s.image->pixels.size();
            s.image->pixels.resize(at + rowBytes); // within the capacity reserved for the whole picture
            std::uint8_t* out = s.image->pixels.data() + at;
            for (int x = 0; x < s.targetWidth; ++x, out += 3)
                putPixel(out, s.row.data() + static_cast<std::size_t>(s.columns[static_cast<std::size_t>(x)]) * components,
                         components);
            ++target;
        }
    }
    return true;
}

// Sets up the decompressor (it fails only when the library is not the one built against).
bool createDecompress(jpeg_decompress_struct& info, JpegState& s)
{
    if (setjmp(s.jump))
        return false;
    jpeg_create_decompress(&info);
    return true;
}

} // namespace

bool hasJpegSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

DecodedPicture decodeJpegPicture(std::FILE* file, std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    JpegState state;
    jpeg_decompress_struct info {};
    info.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = onError;
    state.errors.output_message = onMessage;
    // The error manager is the first member of the state, so onError finds the state from it.
    static_assert(offsetof(JpegState, errors) == 0);
    bool decoded = false;
    bool outOfMemory = false;
    if (createDecompress(info, state)) {
        try {
            decoded = runDecode(info, state, limits, file, bytes);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    jpeg_destroy_decompress(&info);
    RowDecodeEnd end;
    end.decoded = decoded;
    end.outOfMemory = outOfMemory;
    end.refusal = std::move(state.refusal);
    end.refusedAs = state.refusedAs;
    end.image = std::move(state.image);
    end.width = state.width;
    end.height = state.height;
    end.targetWidth = state.targetWidth;
    end.targetHeight = state.targetHeight;
    return rowDecodeResult(std::move(end), "JPEG");
}
