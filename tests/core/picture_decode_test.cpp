// PNG pictures: a picture of more stored pixels than any picture read may have is refused from
// its header, before its rows are inflated; interlaced pictures decode pass by pass to the same
// pixels as their plain twins.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ImageCodec.h"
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
