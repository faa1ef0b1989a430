// Pictures: a picture of more stored pixels than any picture read may have, or one a reader would
// build whole past the memory bound, is refused from its header, before its rows are inflated;
// interlaced PNG pictures decode pass by pass to the same pixels as their plain twins; JPEG
// pictures decode row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "core/pictures/ImageCodec.h"
#include "tests/support/GifFixtures.h"
#include "tests/support/PngFixtures.h"

namespace {

DecodedPicture decode(const std::string& png, const PictureLimits& limits = {})
{
    return decodePictureBytes({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, "png", limits);
}

std::string sizeText(std::uint32_t w, std::uint32_t h)
{
    return std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

DecodedPicture decodeAs(const std::string& bytes, const std::string& hint, const PictureLimits& limits = {})
{
    return decodePictureBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, hint, limits);
}

void put16le(std::string& out, unsigned v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put32le(std::string& out, std::uint32_t v)
{
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// The header of an RGB TIFF picture of w x h pixels and `bits` a sample, in one uncompressed
// strip that the file does not hold (a few bytes of it at most).
std::string tiffHeader(std::uint32_t w, std::uint32_t h, unsigned bits)
{
    struct Entry {
        unsigned tag, type; // type 3 SHORT, 4 LONG
        std::uint32_t count, value;
    };
    constexpr std::uint32_t kEntries = 10;
    const std::uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4;
    const std::uint32_t dataAt = bitsAt + 6;
    const Entry entries[kEntries] = {
        {256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 3, bitsAt}, {259, 3, 1, 1}, {262, 3, 1, 2},
        {273, 4, 1, dataAt}, {277, 3, 1, 3}, {278, 4, 1, h}, {279, 4, 1, w * 3 * (bits / 8)}, {284, 3, 1, 1},
    };
    std::string out = "II*";
    out.push_back('\0');
    put32le(out, 8);
    put16le(out, kEntries);
    for (const Entry& e : entries) {
        put16le(out, e.tag);
        put16le(out, e.type);
        put32le(out, e.count);
        if (e.type == 3 && e.count == 1) {
            put16le(out, e.value);
            put16le(out, 0);
        } else {
            put32le(out, e.value);
        }
    }
    put32le(out, 0);
    for (int k = 0; k < 3; ++k)
        put16le(out, bits);
    out.append(64, '\x55');
    return out;
}

// The markers of a JPEG picture of w x h pixels (Y sampled 2 x 2, Cb and Cr 1 x 1) up to its
// first scan, which holds `scanComponents` components, then a few bytes of data: `marker` 0xC0
// is a sequential picture, 0xC2 a progressive one.
std::string jpegHeader(unsigned w, unsigned h, unsigned marker, int scanComponents)
{
    const auto put16be = [](std::string& out, unsigned v) {
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v & 0xFF));
    };
    std::string out = "\xFF\xD8";
    out.push_back('\xFF');
    out.push_back(static_cast<char>(marker));
    put16be(out, 17);
    out.push_back(8);
    put16be(out, h);
    put16be(out, w);
    out.push_back(3);
    out += std::string("\x01\x22\x00\x02\x11\x01\x03\x11\x01", 9);
    out += "\xFF\xDA";
    put16be(out, static_cast<unsigned>(6 + 2 * scanComponents));
    out.push_back(static_cast<char>(scanComponents));
    for (int k = 0; k < scanComponents; ++k) {
        out.push_back(static_cast<char>(k + 1));
        out.push_back('\0');
    }
    out += marker == 0xC2 ? std::string("\x00\x00\x00", 3) : std::string("\x00\x3F\x00", 3);
    out.append(64, '\x55');
    out += "\xFF\xD9";
    return out;
}

// A grey GIF of bands 64 rows high, dark first then light.
std::string bandedGif(std::uint16_t width, std::uint16_t height)
{
    return makeGif(width, height, [width](std::uint32_t y, std::uint8_t* row) {
        std::fill(row, row + width, static_cast<std::uint8_t>((y / 64) % 2 == 0 ? 10 : 200));
    });
}

// The bytes QImageWriter gives for `image` in `format`, progressive when asked (JPEG).
std::string written(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes.toStdString();
}

} // namespace

// Every stored row is inflated and converted, however small the kept picture, so the stored
// pixel count and the longest side bound the time a decode takes. Past the bound the header is enough to refuse
// the picture, and the reason names its size and the bound; at the bound the picture is read
// (here found cut short).
TEST(PictureSourceBound, PicturesOfMoreStoredPixelsThanTheBoundAreRefusedFromTheirHeader)
{
    static_assert(kMaxSourcePixels == 262144ull * 1024);
    struct Case {
        PngShape shape;
        bool whole; // every row present (else only the header and a few bytes of data)
        bool refused;
    } cases[] = {
        {{262144, 1024, 2, 8, false}, false, false},
        {{1024, 262144, 0, 1, true}, false, false},
        {{262145, 1024, 2, 8, false}, false, true},
        {{1000000, 7000, 2, 8, false}, false, true},
        {{1000000, 300, 6, 16, true}, false, true},
        {{65536, 65536, 0, 1, false}, false, true},
        // No more pixels than the bound, but a side longer than any picture read may have.
        {{1, 268435456, 0, 8, false}, false, true},
        {{268435456, 1, 2, 8, true}, false, true},
        {{1000001, 2, 0, 1, false}, false, true},
        {{2, 1000000, 0, 1, false}, false, false},
        // Every row there: read whole before, decoded in seconds to a downsampled picture.
        {{262145, 1024, 0, 1, false}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sizeText(c.shape.width, c.shape.height));
        const std::string png = c.whole ? bandedPng(c.shape.width, c.shape.height, c.shape.interlaced)
                                        : pngHeaderOnly(c.shape);
        const DecodedPicture decoded = decode(png);
        EXPECT_EQ(decoded.sourceWidth, static_cast<int>(c.shape.width));
        EXPECT_EQ(decoded.sourceHeight, static_cast<int>(c.shape.height));
        EXPECT_FALSE(decoded.image);
        if (c.refused) {
            EXPECT_EQ(decoded.status, ImageLoadStatus::TooLarge) << decoded.reason;
            EXPECT_EQ(decoded.reason, "The picture has " + sizeText(c.shape.width, c.shape.height) +
                                          ", more than the 16384 x 16384 pixels a picture may have.");
        } else {
            EXPECT_EQ(decoded.status, ImageLoadStatus::CannotDecode) << decoded.reason;
            EXPECT_NE(decoded.reason.find("damaged or cut short"), std::string::npos) << decoded.reason;
        }
    }
}

// Interlaced pictures are sampled pass by pass into the kept picture; they give exactly the
// pixels of the same picture stored plainly, downsampled or not, for every kind of pixel.
TEST(InterlacedPng, DecodesToThePixelsOfItsPlainTwin)
{
    const PngSample sample = [](std::uint32_t x, std::uint32_t y, int k) {
        return (x * 37 + y * 101 + static_cast<unsigned>(k) * 59 + x * y) & 0xFFFF;
    };
    struct Case {
        PngShape shape;
        int sideLimit;
        bool rawChannels;
    } cases[] = {
        {{1, 1, 2, 8}, kMaxTextureImageSide, false},
        {{3, 5, 2, 8}, kMaxTextureImageSide, false},
        {{9, 17, 6, 8}, kMaxTextureImageSide, false},  // laid over black
        {{9, 17, 6, 8}, kMaxTextureImageSide, true},   // the colour as stored
        {{33, 20, 0, 2}, kMaxTextureImageSide, false}, // grey of 2 bits
        {{100, 7, 3, 4}, kMaxTextureImageSide, false}, // palette
        {{40, 30, 2, 16}, kMaxTextureImageSide, false},
        {{61, 45, 4, 8}, 13, false},                   // downsampled to 13 x 9
        {{200, 3, 2, 8}, 17, false},                   // downsampled to 17 x 1
        {{6, 300, 6, 16}, 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sizeText(c.shape.width, c.shape.height) + ", type " + std::to_string(c.shape.colourType) +
                     ", depth " + std::to_string(c.shape.bitDepth));
        const unsigned mask = (1u << c.shape.bitDepth) - 1;
        const PngSample stored = [&](std::uint32_t x, std::uint32_t y, int k) { return sample(x, y, k) & mask; };
        PictureLimits limits;
        limits.sideLimit = c.sideLimit;
        limits.rawChannels = c.rawChannels;
        PngShape plainShape = c.shape;
        plainShape.interlaced = false;
        PngShape interlacedShape = c.shape;
        interlacedShape.interlaced = true;
        const DecodedPicture plain = decode(makePng(plainShape, stored), limits);
        const DecodedPicture interlaced = decode(makePng(interlacedShape, stored), limits);
        ASSERT_EQ(plain.status, ImageLoadStatus::Ok) << plain.reason;
        ASSERT_EQ(interlaced.status, ImageLoadStatus::Ok) << interlaced.reason;
        EXPECT_EQ(interlaced.downsampled, c.sideLimit < static_cast<int>(std::max(c.shape.width, c.shape.height)));
        EXPECT_EQ(interlaced.downsampled, plain.downsampled);
        EXPECT_EQ(interlaced.image->width, plain.image->width);
        EXPECT_EQ(interlaced.image->height, plain.image->height);
        EXPECT_EQ(interlaced.image->pixels, plain.image->pixels);
        if (c.shape.colourType == 2 && c.shape.bitDepth == 8 && !plain.downsampled) {
            for (std::uint32_t y = 0; y < c.shape.height; ++y)
                for (std::uint32_t x = 0; x < c.shape.width; ++x)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(interlaced.image->pixel(int(x), int(y))[k], stored(x, y, k)) << x << ", " << y;
        }
    }
}

// Pictures that a reader builds whole before they are sampled into their kept size (TIFF, GIF
// and the rest through Qt's readers), or whose coefficients libjpeg holds all at once (a
// progressive JPEG, or one of several scans), are refused from their header when that would take
// more than the bound, and the reason names the picture's size and the memory it would take. A
// sequential JPEG of any size is decoded row by row (these headers hold no picture data).
TEST(PictureReaderMemory, PicturesBuiltWholePastTheBoundAreRefusedFromTheirHeader)
{
    static_assert(kMaxDecodeWorkBytes == 256ull << 20);
    const auto refusal = [](unsigned side, int mb) {
        return "The picture has " + sizeText(side, side) + "; reading it would take " + std::to_string(mb) +
               " MB, more than the 256 MB a picture may take while it is read.";
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* hint;
        std::string reason; // empty: not refused for its size
    } cases[] = {
        {"16-bit TIFF", tiffHeader(16384, 16384, 16), "tif", refusal(16384, 2048)},
        {"8-bit TIFF", tiffHeader(16384, 16384, 8), "tif", refusal(16384, 1024)},
        {"16-bit TIFF within the bound", tiffHeader(5000, 5000, 16), "tif", ""},
        {"progressive JPEG", jpegHeader(16384, 16384, 0xC2, 1), "jpg", refusal(16384, 768)},
        {"JPEG of one scan per component", jpegHeader(16384, 16384, 0xC0, 1), "jpg", refusal(16384, 768)},
        {"progressive JPEG within the bound", jpegHeader(8192, 8192, 0xC2, 1), "jpg", ""},
        {"sequential JPEG", jpegHeader(65535, 4096, 0xC0, 3), "jpg", ""},
        {"GIF", bandedGif(16384, 16384), "gif", refusal(16384, 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture decoded = decodeAs(c.bytes, c.hint);
        EXPECT_FALSE(decoded.image);
        if (!c.reason.empty()) {
            EXPECT_EQ(decoded.status, ImageLoadStatus::TooLarge) << decoded.reason;
            EXPECT_EQ(decoded.reason, c.reason);
        } else {
            EXPECT_EQ(decoded.status, ImageLoadStatus::CannotDecode) << decoded.reason;
            EXPECT_NE(decoded.reason.find("damaged or cut short"), std::string::npos) << decoded.reason;
        }
    }
}

// JPEG pictures decoded row by row give Qt's pixels, sequential or progressive, colour or grey;
// a large one is scaled while it decodes and sampled into its kept size.
TEST(PictureReaderMemory, JpegPicturesDecodeRowByRowToQtsPixels)
{
    QImage colour(70, 45, QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 3, y * 5, (x * y) % 256));
    const QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    struct Case {
        const char* name;
        QImage image;
        bool progressive;
    } cases[] = {
        {"sequential", colour, false},
        {"progressive", colour, true},
        {"grey", grey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = written(c.image, "jpeg", c.progressive);
        const QImage expected = QImage::fromData(QByteArray::fromStdString(jpeg), "JPEG").convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(expected.isNull());
        const DecodedPicture decoded = decodeAs(jpeg, "jpg");
        ASSERT_EQ(decoded.status, ImageLoadStatus::Ok) << decoded.reason;
        ASSERT_EQ(decoded.image->width, expected.width());
        ASSERT_EQ(decoded.image->height, expected.height());
        EXPECT_FALSE(decoded.downsampled);
        for (int y = 0; y < expected.height(); ++y)
            ASSERT_EQ(0, std::memcmp(decoded.image->pixel(0, y), expected.constScanLine(y), std::size_t(expected.width()) * 3))
                << "row " << y;

        PictureLimits limits;
        limits.sideLimit = 30;
        const DecodedPicture small = decodeAs(jpeg, "jpg", limits);
        ASSERT_EQ(small.status, ImageLoadStatus::Ok) << small.reason;
        EXPECT_TRUE(small.downsampled);
        EXPECT_EQ(small.image->width, 30);
        EXPECT_EQ(small.image->height, 19);
        EXPECT_EQ(small.sourceWidth, 70);
        EXPECT_EQ(small.sourceHeight, 45);
    }
}
