/*
 * Converts text between UTF-8, UTF-16, UTF-32 and code pages. UTF-8 input is read by one decoder,
 * nextCodePoint, which validation, cleaning and the UTF-16 and UTF-32 conversions share;
 * appendUtf8 is the matching encoder. Reading a code page takes one of three routes: a plain check
 * for 65001, lookup tables for the double-byte pages, iconv for the rest. Writing one cleans the
 * UTF-8 first and then goes through iconv, unless the target is 65001.
 */
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

#include "platform/DoubleByteTables.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Lies above U+10FFFF, so no decoded character can equal it. It is kept apart from kReplacement
// because well-formed text may itself hold U+FFFD (EF BF BD), which isValidUtf8 must accept.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at text[i] and advances i. An ill-formed sequence gives kInvalid and
// advances past its maximal well-formed prefix (at least one byte), so that the next sequence
// starts at the first byte that could not continue it.
char32_t nextCodePoint(std::string_view text, size_t& i)
{
    auto c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80) return c;
    int need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the next byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII; like stray
    // continuation bytes and F5 to FF they end in the last branch, with one byte consumed.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0; // no overlong forms
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F; // nothing above U+10FFFF
    } else {
        return kInvalid;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= text.size()) return kInvalid;
        auto d = static_cast<unsigned char>(text[i]);
        // Returns before `i` moves, so the offending byte is read again as a start: E2 82 41 gives
        // kInvalid with `i` at 41, and the letter A survives.
        if (d < lo || d > hi) return kInvalid;
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        lo = 0x80;
        hi = 0xBF;
        // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (d & 0x3F);
        ++i;
    }
    return cp;
}

// Every step consumes at least one byte, so the loop ends and `emit` runs at most once per input
// byte. The callers' reserve() sizes count on that.
template <typename Emit>
void forEachUtf8CodePoint(std::string_view utf8, Emit emit)
{
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = nextCodePoint(utf8, i);
        emit(cp == kInvalid ? kReplacement : cp);
    }
}

// Decodes UTF-16 units given by unit(k) for k < count; unpaired surrogates become U+FFFD.
template <typename Unit>
std::string utf16UnitsToUtf8(size_t count, Unit unit)
{
    std::string out;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < count) {
            char32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra ++k steps
                // over the second half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        // A high surrogate without its partner is replaced alone; the unit after it gets its own
        // turn in the loop.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

// Well-formed text comes out byte for byte the same. The result can be longer than the input, as a
// single bad byte turns into the three bytes of U+FFFD.
std::string sanitizedUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    forEachUtf8CodePoint(utf8, [&](char32_t cp) { appendUtf8(out, cp); });
    return out;
}

// Runs iconv over the whole input. In lossy mode an input sequence iconv refuses is skipped
// (by `skip` bytes) and `replacement` is written in its place.
template <typename Skip>
std::optional<std::string> convert(const char* to, const char* from, std::string_view input, bool lossy,
                                   std::string_view replacement, Skip skip)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // The floor of 64 matters for empty input: a buffer of size zero would stay zero when doubled
    // on E2BIG.
    std::string out(std::max<size_t>(64, input.size() * 2), '\0');
    size_t used = 0;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    bool flushing = false, failed = false;
    while (true) {
        // Worked out anew each round, since a resize may have moved the buffer.
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        // Once the input is used up, a call with null input makes the converter write whatever it
        // still holds back, such as a closing shift sequence.
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft) : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        int err = errno;
        used = static_cast<size_t>(outPtr - out.data());
        if (r != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        // iconv has already moved `in` and `inLeft` past what it converted, so the next round
        // carries on from there with more room.
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // Only a refused (EILSEQ) or cut-off (EINVAL) input sequence can be skipped; another
        // error, or one while flushing, fails even in lossy mode.
        if (!lossy || flushing || (err != EILSEQ && err != EINVAL) || inLeft == 0) {
            failed = true;
            break;
        }
        // At least one byte, so that the loop moves on, and never more than is left.
        size_t n = std::min(inLeft, std::max<size_t>(1, skip(std::string_view(in, inLeft))));
        in += n;
        inLeft -= n;
        // Cuts off the unused tail so that the replacement lands right after the converted text,
        // then makes room again: 10 bytes used plus 3 give 13, and the buffer grows back to 64.
        out.resize(used);
        out += replacement;
        used = out.size();
        out.resize(std::max<size_t>(used * 2, 64));
    }
    iconv_close(cd);
    if (failed) return std::nullopt;
    out.resize(used);
    return out;
}

// Text of a double-byte code page by its tables, as its iconv converter reads it in convert():
// a byte that starts no character there (or a pair cut by the end) is refused, or in lossy mode
// becomes U+FFFD and the next byte is read.
std::optional<std::string> doubleByteToUtf8(std::string_view bytes, const DoubleByteCodePage& page, bool lossy)
{
    std::string out;
    // A pair of two bytes becomes at most three in UTF-8, hence one and a half times the size;
    // single bytes that need more just make the string grow.
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Zero in the table means that the byte is no character by itself.
        if (const char16_t single = page.singles[lead - 0x80]) {
            appendUtf8(out, single);
            ++i;
            continue;
        }
        // Row numbers count from 1, with 0 for a byte that opens no row; hence the `row - 1`
        // below. Trail byte 0x40 is column 0 and 0xFF column 191.
        const unsigned row = page.rows[lead - 0x80];
        const char16_t pair = row != 0 && i + 1 < size && b[i + 1] >= 0x40 ? page.pairs[row - 1][b[i + 1] - 0x40] : 0;
        if (pair != 0) {
            appendUtf8(out, pair);
            i += 2;
            continue;
        }
        if (!lossy) return std::nullopt;
        appendUtf8(out, kReplacement);
        // Only the lead byte is given up, so an ASCII byte after a bad lead is kept.
        ++i;
    }
    return out;
}

// Gives "CP1252" for 1252; the two pages with names of their own are picked out first. Both
// callers deal with 65001 before they get here.
std::string iconvName(int codePage)
{
    if (codePage == kMacRomanCodePage) return "MACINTOSH";
    if (codePage == kJohabCodePage) return "JOHAB";
    return "CP" + std::to_string(codePage);
}

} // namespace

// U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29. The value isn't checked, so callers replace
// surrogates and values above U+10FFFF beforehand.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t nextUtf8CodePoint(std::string_view text, std::size_t& at)
{
    const char32_t cp = nextCodePoint(text, at);
    return cp == kInvalid ? kReplacement : cp;
}

std::u32string utf8ToUtf32(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    forEachUtf8CodePoint(utf8, [&](char32_t cp) { out.push_back(cp); });
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    forEachUtf8CodePoint(utf8, [&](char32_t cp) {
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    });
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    return utf16UnitsToUtf8(utf16.size(), [&](size_t k) { return static_cast<char32_t>(utf16[k]); });
}

std::vector<std::uint8_t> utf8ToUtf16le(std::string_view utf8)
{
    std::u16string units = utf8ToUtf16(utf8);
    std::vector<std::uint8_t> out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

std::string utf16BytesToUtf8(const std::uint8_t* bytes, size_t size, bool bigEndian)
{
    if (!bytes) return {};
    // Index of the high byte within a unit; `1 - high` is then the low one. The halved size below
    // drops an odd last byte.
    const size_t high = bigEndian ? 0 : 1;
    return utf16UnitsToUtf8(size / 2, [&](size_t k) {
        return static_cast<char32_t>(bytes[2 * k + high] << 8 | bytes[2 * k + 1 - high]);
    });
}

std::string utf32BytesToUtf8(const std::uint8_t* bytes, size_t size, bool bigEndian)
{
    std::string out;
    if (!bytes) return out;
    out.reserve(size / 4);
    for (size_t k = 0; k + 4 <= size; k += 4) {
        const std::uint8_t* b = bytes + k;
        // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an
        // int, would reach the sign bit.
        const char32_t u = bigEndian ? char32_t(b[0]) << 24 | char32_t(b[1]) << 16 | char32_t(b[2]) << 8 | b[3]
                                     : char32_t(b[3]) << 24 | char32_t(b[2]) << 16 | char32_t(b[1]) << 8 | b[0];
        appendUtf8(out, u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

std::string utf16leToUtf8(const std::uint8_t* bytes, size_t size)
{
    if (!bytes) return {};
    std::string out = utf16BytesToUtf8(bytes, size, false);
    // utf16BytesToUtf8 leaves an odd byte out, so it is marked here: 41 00 42 gives "A" and
    // U+FFFD.
    if (size % 2) appendUtf8(out, kReplacement);
    return out;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
        if (nextCodePoint(text, i) == kInvalid) return false;
    return true;
}

bool isSupportedCodePage(int codePage)
{
    switch (codePage) {
    case 437: case 850: case 852: case 855: case 857: case 860: case 861: case 863: case 864: case 865:
    case 866: case 869: case kMacRomanCodePage: case kJohabCodePage:
        return true;
    default:
        break;
    }
    return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           (codePage >= 1250 && codePage <= 1258) || codePage == 65001;
}

std::optional<std::string> codePageToUtf8(std::string_view bytes, int codePage, bool lossy)
{
    if (!isSupportedCodePage(codePage)) return std::nullopt;
    if (codePage == 65001) {
        if (isValidUtf8(bytes)) return std::string(bytes);
        if (!lossy) return std::nullopt;
        return sanitizedUtf8(bytes);
    }
    if (const DoubleByteCodePage* page = doubleByteCodePage(codePage))
        return doubleByteToUtf8(bytes, *page, lossy);
    return codePageToUtf8ThroughIconv(bytes, codePage, lossy);
}

std::optional<std::string> codePageToUtf8ThroughIconv(std::string_view bytes, int codePage, bool lossy)
{
    if (!isSupportedCodePage(codePage) || codePage == 65001) return std::nullopt;
    // Skipping one byte at a time replaces a refused lead byte and reads the next on its own, as
    // doubleByteToUtf8 does.
    return convert("UTF-8", iconvName(codePage).c_str(), bytes, lossy, "\xEF\xBF\xBD",
                   [](std::string_view) { return size_t{1}; });
}

std::optional<std::string> utf8ToCodePage(std::string_view utf8, int codePage, bool lossy)
{
    if (!isSupportedCodePage(codePage)) return std::nullopt;
    // Has to look at the text as given, since ill-formed parts can no longer be told once it is
    // cleaned.
    if (!isValidUtf8(utf8) && !lossy) return std::nullopt;
    std::string clean = sanitizedUtf8(utf8);
    if (codePage == 65001) return clean;
    // `clean` is well-formed, so what iconv refuses is a character the page lacks. Skipping its
    // whole sequence writes one '?' per character, not one per byte.
    return convert(iconvName(codePage).c_str(), "UTF-8", clean, lossy, "?", [](std::string_view rest) {
        size_t i = 0;
        nextCodePoint(rest, i);
        return i;
    });
}
