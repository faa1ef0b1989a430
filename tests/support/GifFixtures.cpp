/*
 * Packs a picture supplied row by row into the bytes of a one-frame GIF. Header, palette and frame
 * description go straight to the output string, then the pixels run through an LZW dictionary
 * whose codes a bit packer appends to that same string. The packer holds back loose bits and a
 * partly filled block, so it has to be finished before the closing semicolon is written.
 */
#include "tests/support/GifFixtures.h"

#include <algorithm>
#include <vector>

namespace {

// Codes of growing width, least significant bit first, in sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(std::string& out) : out_(out) {}
    void put(unsigned code, int bits)
    {
        // At most 7 bits are left from the call before, so a 12-bit code fits easily. The 9-bit
        // code 256 put into an empty buffer writes the byte 0x00 and leaves one set bit pending.
        pending_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            block_.push_back(static_cast<char>(pending_ & 0xFF));
            pending_ >>= 8;
            count_ -= 8;
            if (block_.size() == 255)
                flushBlock();
        }
    }
    void finish()
    {
        if (count_ > 0)
            block_.push_back(static_cast<char>(pending_ & 0xFF));
        pending_ = 0;
        count_ = 0;
        flushBlock();
        out_.push_back('\0'); // the end of the sub-blocks
    }

private:
    void flushBlock()
    {
        // A block of size 0 would read as the end of the data, so nothing is written when the last
        // full block has just gone out.
        if (block_.empty())
            return;
        out_.push_back(static_cast<char>(block_.size()));
        out_ += block_;
        block_.clear();
    }
    std::string& out_;
    std::string block_;
    std::uint64_t pending_ = 0;
    int count_ = 0;
};

void put16(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

} // namespace

std::string makeGif(std::uint16_t width, std::uint16_t height, const GifRow& row)
{
    std::string out = "GIF89a";
    put16(out, width);
    put16(out, height);
    out += std::string("\xF7\x00\x00", 3); // a global palette of 256 entries
    for (int i = 0; i < 256; ++i)
        out.append(3, static_cast<char>(i));
    out.push_back(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.push_back('\0'); // no local palette, not interlaced
    constexpr int kMinCodeSize = 8;
    constexpr unsigned kClear = 1u << kMinCodeSize;
    out.push_back(static_cast<char>(kMinCodeSize));

    // The dictionary as a dense table: the code of string `code` followed by `pixel`, 0 for none.
    std::vector<std::uint16_t> next(4096 * 256, 0);
    CodeWriter codes(out);
    int codeSize = kMinCodeSize + 1;
    // 256 clears and 257 ends, so the first string gets 258; that is why 0 can mean none in the
    // table.
    unsigned maxCode = kClear + 1;
    codes.put(kClear, codeSize);
    int current = -1;
    std::vector<std::uint8_t> pixels(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        row(y, pixels.data());
        for (std::uint8_t pixel : pixels) {
            if (current < 0) {
                current = pixel;
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(current) * 256 + pixel;
            if (next[at] != 0) {
                current = next[at];
                continue;
            }
            // The pixels 5 5 5 write code 5, give the pair code 258 and leave 258 as the current
            // string.
            codes.put(static_cast<unsigned>(current), codeSize);
            next[at] = static_cast<std::uint16_t>(++maxCode);
            // A reader learns each string one code later than it is added here, so the width grows
            // at 512 and not at 511.
            if (maxCode >= (1u << codeSize))
                ++codeSize;
            if (maxCode == 4095) {
                codes.put(kClear, codeSize);
                std::fill(next.begin(), next.end(), std::uint16_t(0));
                codeSize = kMinCodeSize + 1;
                maxCode = kClear + 1;
            }
            current = pixel;
        }
    }
    if (current >= 0)
        codes.put(static_cast<unsigned>(current), codeSize);
    codes.put(kClear, codeSize);
    codes.put(kClear + 1, kMinCodeSize + 1);
    codes.finish();
    out.push_back(';');
    return out;
}
