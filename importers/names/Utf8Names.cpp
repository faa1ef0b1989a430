#include "importers/names/Utf8Names.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/FileAccess.h"

namespace {

// Characters that names are not written in but that the byte pairs of a double-byte code page
// give when read as UTF-8 (see isUtf8Name).
bool isUnlikelyInNames(char32_t c)
{
    return (c >= 0x80 && c < 0xA0) || (c >= 0x180 && c <= 0x1CC) || (c >= 0x1DD && c <= 0x217) ||
           (c >= 0x21C && c <= 0x36F) || (c >= 0x370 && c <= 0x385) || (c >= 0x3CF && c <= 0x3FF) ||
           (c >= 0x460 && c <= 0x48F) || (c >= 0x591 && c <= 0x5CF) || (c >= 0x700 && c <= 0x7FF);
}

// Cyrillic letters no word starts with: the hard and soft signs and yery.
bool isNeverFirstInWords(char32_t c)
{
    return c == 0x42A || c == 0x42B || c == 0x42C || c == 0x44A || c == 0x44B || c == 0x44C;
}

bool isAsciiLetterOrDigit(unsigned char b)
{
    return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

// The UTF-8 test over bytes that may come in several pieces; it also notes whether a character
// of two bytes is one names are not written in, or a letter no word starts with at a word's start.
struct Utf8Check {
    // Bit k: lead byte 0xC0 + k starts a character isUnlikelyInNames or isNeverFirstInWords may
    // hold (0xC2, 0xC6 to 0xD2, 0xD6, 0xD7, 0xDC to 0xDF).
    static constexpr std::uint32_t kLeadsLookedAt = 0xF0C7FFC4u;
    int expected = 0;
    bool valid = true;
    bool unlikely = false;
    bool highBytes = false;          // a byte above 127 was read
    unsigned char twoByteLead = 0;  // the lead byte of the two-byte character being read
    bool twoByteAtWordStart = false; // no letter, digit or other character stands before it
    unsigned char lastByte = '\n';   // the last byte of the pieces fed before

    void feed(const unsigned char* bytes, std::size_t n)
    {
        std::size_t i = 0;
        while (valid && i < n) {
            if (expected == 0) {
                // Plain ASCII eight bytes at a time, up to the first byte above 127.
                while (i + 8 <= n) {
                    std::uint64_t word;
                    std::memcpy(&word, bytes + i, 8);
                    if (const std::uint64_t high = word & 0x8080808080808080ull) {
                        if constexpr (std::endian::native == std::endian::little)
                            i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
                        break;
                    }
                    i += 8;
                }
                if (i >= n)
                    break;
            }
            const unsigned char b = bytes[i++];
            if (expected == 0) {
                if (b < 0x80)
                    continue;
                highBytes = true;
                if (b >= 0xC2 && b <= 0xDF) {
                    expected = 1;
                    // Only the lead bytes of the characters looked for are looked at further.
                    twoByteLead = (kLeadsLookedAt >> (b - 0xC0)) & 1 ? b : 0;
                    if (twoByteLead != 0) {
                        const unsigned char before = i >= 2 ? bytes[i - 2] : lastByte;
                        twoByteAtWordStart = before < 0x80 && !isAsciiLetterOrDigit(before);
                    }
                } else if (b >= 0xE0 && b <= 0xEF) {
                    expected = 2;
                    twoByteLead = 0;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    expected = 3;
                    twoByteLead = 0;
                } else {
                    valid = false;
                }
            } else if (b >= 0x80 && b <= 0xBF) {
                --expected;
                if (twoByteLead != 0) {
                    const auto c = static_cast<char32_t>((twoByteLead & 0x1F) << 6 | (b & 0x3F));
                    unlikely = unlikely || isUnlikelyInNames(c) || (twoByteAtWordStart && isNeverFirstInWords(c));
                    twoByteLead = 0;
                }
            } else {
                valid = false;
            }
        }
        if (n > 0)
            lastByte = bytes[n - 1];
    }
    bool result() const { return valid && expected == 0; }
};

bool startsWithByteOrderMark(const unsigned char* bytes, std::size_t n)
{
    return n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

} // namespace

bool fileIsUtf8(const std::filesystem::path& file)
{
    std::uint64_t size = 0;
    std::FILE* f = openRegularFile(file, UINT64_MAX, &size);
    if (!f)
        return false;
    std::vector<unsigned char> block(65536);
    Utf8Check check;
    bool first = true;
    std::size_t got;
    while (check.valid && (got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        if (first && startsWithByteOrderMark(block.data(), got)) {
            std::fclose(f);
            return true;
        }
        first = false;
        check.feed(block.data(), got);
    }
    std::fclose(f);
    return check.result();
}

namespace {

// The UTF-8 test of text in memory; nothing for text that starts with the UTF-8 byte-order mark.
std::optional<Utf8Check> unmarkedTextCheck(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (startsWithByteOrderMark(bytes, text.size()))
        return std::nullopt;
    Utf8Check check;
    check.feed(bytes, text.size());
    return check;
}

} // namespace

bool textIsUtf8(std::string_view text)
{
    const std::optional<Utf8Check> check = unmarkedTextCheck(text);
    return !check || check->result();
}

bool textIsUtf8Names(std::string_view text, bool* highBytes)
{
    const std::optional<Utf8Check> check = unmarkedTextCheck(text);
    if (highBytes)
        *highBytes = !check || check->highBytes;
    return !check || (check->result() && !check->unlikely);
}

bool isUtf8Name(std::string_view name)
{
    Utf8Check check;
    check.feed(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    return check.result() && !check.unlikely;
}
