#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workfile/BinaryStream.h"

TEST(BinaryStream, ValuesAreLittleEndianAndReadBack)
{
    BinaryWriter w;
    w.i32(6);
    w.i32(-2);
    w.f64(0.1);
    w.f32(0.5f);
    w.flag(true);
    const auto& b = w.bytes();
    ASSERT_EQ(b.size(), 4u + 4u + 8u + 4u + 1u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 8)),
              (std::vector<std::uint8_t>{6, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 8, b.begin() + 16)),
              (std::vector<std::uint8_t>{0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}));

    BinaryReader r(b.data(), b.size());
    EXPECT_EQ(r.i32(), 6);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.f64(), 0.1);
    EXPECT_EQ(r.f32(), 0.5f);
    EXPECT_TRUE(r.flag());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.i32(), 0); // short read
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.byte(), 0); // stays failed
}

TEST(BinaryStream, StringsAreShiftedUtf16WithTerminator)
{
    BinaryWriter w;
    w.string("", 7);
    w.string("A\xC3\xA9", 255); // "Aé"
    const auto& b = w.bytes();
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.end())),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 7, 7, 6, 0, 0, 0, 0x40, 0xFF, 0xE8, 0xFF, 0xFF, 0xFF}));
    BinaryReader r(b.data(), b.size());
    std::string raw;
    ASSERT_TRUE(r.stringBytes(7, raw));
    EXPECT_EQ(decodeUtf16String(raw), "");
    ASSERT_TRUE(r.stringBytes(255, raw));
    EXPECT_EQ(decodeUtf16String(raw), "A\xC3\xA9");
}

TEST(BinaryStream, BadCountsAndLengthsFail)
{
    const struct {
        std::vector<std::uint8_t> bytes;
        std::int32_t max;
        size_t recordSize;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, 100, 1},           // negative
        {{200, 0, 0, 0, 1, 2, 3}, 100, 1},            // above the maximum
        {{5, 0, 0, 0, 1, 2, 3}, 100, 1},              // more records than bytes
        {{2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, 100, 4},  // records larger than what is left
        {{1, 0}, 100, 1},                             // short count
    };
    for (const auto& c : cases) {
        BinaryReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.count(c.max, c.recordSize), -1);
        EXPECT_FALSE(r.ok());
    }
    const std::vector<std::uint8_t> longString{10, 0, 0, 0, 'a', 'b'};
    BinaryReader r(longString.data(), longString.size());
    std::string out;
    EXPECT_FALSE(r.stringBytes(0, out));
}
