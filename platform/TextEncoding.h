#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Conversions between the UTF-8 text used in memory and the encodings of files and the
// clipboard. Ill-formed input never reads beyond its end; in the UTF conversions every
// ill-formed sequence becomes U+FFFD.

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
std::u32string utf8ToUtf32(std::string_view utf8);
// The code point of the UTF-8 sequence at text[at] (at < text.size()), moving `at` past it; an
// ill-formed sequence gives U+FFFD and moves past its longest well-formed start (one byte at least).
char32_t nextUtf8CodePoint(std::string_view text, std::size_t& at);
// Appends the code point as UTF-8 (a surrogate code as the three bytes of its value).
void appendUtf8(std::string& out, char32_t c);

// UTF-16 as little-endian bytes (no byte-order mark is written or expected; an odd last byte
// becomes U+FFFD).
std::vector<std::uint8_t> utf8ToUtf16le(std::string_view utf8);
std::string utf16leToUtf8(const std::uint8_t* bytes, size_t size);
// The same for UTF-16 bytes of either order (`bigEndian`: high byte first); an odd last byte is
// left out.
std::string utf16BytesToUtf8(const std::uint8_t* bytes, size_t size, bool bigEndian);
// UTF-32 bytes of either order as UTF-8 (a value beyond U+10FFFF or of a surrogate becomes
// U+FFFD; a last unit of fewer than four bytes is left out).
std::string utf32BytesToUtf8(const std::uint8_t* bytes, size_t size, bool bigEndian);
inline std::string utf16leToUtf8(const std::vector<std::uint8_t>& bytes)
{
    return utf16leToUtf8(bytes.data(), bytes.size());
}

// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// Windows code pages 874, 932, 936, 949, 950, 1250 to 1258, 1361 (Johab) and 65001 (UTF-8), the
// DOS code pages 437, 850, 852, 855, 857, 860, 861, 863, 864, 865, 866 and 869, and 10000 (Mac
// Roman), converted through iconv. Without `lossy`, an unknown code page, a byte sequence that is not valid in the code
// page, or a character that the code page cannot hold gives nothing. With `lossy` such
// characters become U+FFFD (to UTF-8) or '?' (to the code page); an unknown code page still
// gives nothing.
inline constexpr int kMacRomanCodePage = 10000;
inline constexpr int kJohabCodePage = 1361;
bool isSupportedCodePage(int codePage);
// The double-byte code pages 932, 936, 949 and 950 are read by tables made from their iconv
// converters at build time (DoubleByteTables.h), exactly as the converters read them.
std::optional<std::string> codePageToUtf8(std::string_view bytes, int codePage, bool lossy = false);
// The same through the iconv converter of any code page but 65001: what the tables of the
// double-byte code pages are held to.
std::optional<std::string> codePageToUtf8ThroughIconv(std::string_view bytes, int codePage, bool lossy = false);
std::optional<std::string> utf8ToCodePage(std::string_view utf8, int codePage, bool lossy = false);
