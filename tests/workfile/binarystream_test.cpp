/*
 * Checks that what BinaryWriter writes comes back through BinaryReader, and that the reader stays
 * failed once input runs short or a length makes no sense. The stream carries no type marks, so
 * values must be read in the order they were written. The first tests pin exact bytes; the later
 * ones run a reader with a small window over a source function and compare it step by step with a
 * reader over memory. The source can also be made to stop early, like a file that is shorter than
 * announced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
    // The double 0.1 is 0x3FB999999999999A, stored with its lowest byte first.
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 8, b.begin() + 16)),
              (std::vector<std::uint8_t>{0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}));

    BinaryReader r(b.data(), b.size());
    EXPECT_EQ(r.i32(), 6);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.f64(), 0.1);
    EXPECT_EQ(r.f32(), 0.5f);
    EXPECT_TRUE(r.flag());
    // The 21 bytes written are used up here, and reading exactly to the end is not an error.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.i32(), 0); // short read
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.byte(), 0); // stays failed
}

// The length counts bytes, including the two of the terminator, and is itself not shifted. The
// shift is added to each byte modulo 256: with 255, the bytes 41 00 of "A" become 40 FF and the
// terminator becomes FF FF. With 7, the empty string is just its terminator, 7 7.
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
    // The fourth case needs 2 x 4 = 8 bytes where 7 are left, so the count is checked against the
    // record size and not merely against the number of bytes.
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
    // The length announces ten bytes but two follow.
    const std::vector<std::uint8_t> longString{10, 0, 0, 0, 'a', 'b'};
    BinaryReader r(longString.data(), longString.size());
    std::string out;
    EXPECT_FALSE(r.stringBytes(0, out));
}

namespace {

// A source over `bytes` that hands out what is asked for; fails after `failAt` bytes.
BinaryReader::Source sourceOver(const std::vector<std::uint8_t>& bytes, size_t failAt = SIZE_MAX)
{
    // The position lives inside the lambda, while `bytes` is held by reference and must outlive
    // the reader. A request that would pass the end or `failAt` copies nothing and does not move
    // the position; there are no partial reads.
    return [&bytes, failAt, at = size_t(0)](std::uint8_t* to, size_t size) mutable {
        if (at + size > bytes.size() || at + size > failAt)
            return false;
        std::copy(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size), to);
        at += size;
        return true;
    };
}

} // namespace

TEST(BinaryStream, ReadingFromASourceGivesWhatMemoryGivesAcrossWindowEdges)
{
    BinaryWriter w;
    std::vector<std::uint8_t> block(100);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = std::uint8_t(i * 7);
    // The string length changes from record to record (0 to 12 letters), so values fall on
    // different places relative to the window edges. Records 3, 13, 23 and 33 also carry a block
    // of 100 bytes, more than the four small windows can hold.
    for (int i = 0; i < 40; ++i) {
        w.i32(i - 20);
        w.byte(std::uint8_t(i));
        w.f64(i * 0.25);
        w.f32(float(i) / 3.0f);
        w.string(std::string(size_t(i % 13), char('a' + i % 26)), i);
        if (i % 10 == 3) {
            w.i32(std::int32_t(block.size()));
            w.raw(block.data(), block.size());
        }
    }
    const auto span = w.bytes();
    const std::vector<std::uint8_t> bytes(span.begin(), span.end());

    // The last window, 262144 bytes, is larger than the whole data; the odd sizes 17 and 31 split
    // values at changing places.
    for (size_t window : {size_t(16), size_t(17), size_t(31), size_t(64), size_t(1) << 18}) {
        BinaryReader memory(bytes.data(), bytes.size());
        BinaryReader stream(sourceOver(bytes), bytes.size(), window);
        std::vector<const std::uint8_t*> lasting;
        for (int i = 0; i < 40; ++i) {
            SCOPED_TRACE(testing::Message() << "window " << window << " record " << i);
            EXPECT_EQ(stream.position(), memory.position());
            EXPECT_EQ(stream.remaining(), memory.remaining());
            EXPECT_EQ(stream.i32(), memory.i32());
            EXPECT_EQ(stream.byte(), memory.byte());
            EXPECT_EQ(stream.f64(), memory.f64());
            EXPECT_EQ(stream.f32(), memory.f32());
            std::string a, b;
            ASSERT_TRUE(stream.stringBytes(i, a));
            ASSERT_TRUE(memory.stringBytes(i, b));
            EXPECT_EQ(a, b);
            if (i % 10 == 3) {
                const std::int32_t size = stream.count(1000, 1);
                // Reads the count from the memory reader as well, which keeps both readers at the
                // same position.
                ASSERT_EQ(size, memory.count(1000, 1));
                // Blocks taken to last stay readable after the window has moved on.
                const std::uint8_t* kept = stream.takeLasting(size_t(size));
                ASSERT_NE(kept, nullptr);
                EXPECT_TRUE(std::equal(block.begin(), block.end(), kept));
                lasting.push_back(kept);
                memory.skip(size_t(size));
            }
        }
        EXPECT_TRUE(stream.ok());
        EXPECT_EQ(stream.remaining(), 0u);
        // Checked again after the whole stream was read, when the window has been refilled many
        // times for the small sizes.
        for (const std::uint8_t* kept : lasting)
            EXPECT_TRUE(std::equal(block.begin(), block.end(), kept));
        EXPECT_EQ(stream.byte(), 0); // past the end
        EXPECT_FALSE(stream.ok());
    }
}

TEST(BinaryStream, ASourceThatFailsOrShortCountsFailTheReader)
{
    std::vector<std::uint8_t> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i);

    // The file ends early (shorter than announced).
    BinaryReader early(sourceOver(bytes, 100), bytes.size(), 16);
    // Fifty reads of four bytes are exactly the 200 announced, so a reader that missed the failure
    // of the source at 100 would leave the loop still ok.
    for (int i = 0; i < 50 && early.ok(); ++i)
        early.i32();
    EXPECT_FALSE(early.ok());
    EXPECT_EQ(early.i32(), 0);
    // A failed reader reports nothing left, although it had not reached the announced size.
    EXPECT_EQ(early.remaining(), 0u);

    // Counts are bounded by what is left of the whole file, not of the window.
    BinaryReader counts(sourceOver(bytes), bytes.size(), 16);
    EXPECT_EQ(counts.count(1000, 1), -1); // 0x03020100 records of one byte
    EXPECT_FALSE(counts.ok());

    std::vector<std::uint8_t> small{150, 0, 0, 0};
    // The count takes 4 bytes and leaves 196, so 150 records fit although the window holds 16.
    // Skipping them leaves 46, and a skip of 47 is one too many.
    small.resize(200);
    BinaryReader fits(sourceOver(small), small.size(), 16);
    EXPECT_EQ(fits.count(1000, 1), 150);
    EXPECT_TRUE(fits.skip(150));
    EXPECT_EQ(fits.remaining(), 46u);
    EXPECT_FALSE(fits.skip(47));
    EXPECT_FALSE(fits.ok());
}
