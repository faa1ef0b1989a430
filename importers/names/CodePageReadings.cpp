/*
 * Turns bytes of legacy code pages into UTF-8 or code points, and tells whether a text is possible
 * in a given code page. Code page 1252 is worked out here, other single-byte pages go through
 * generated tables of their upper 128 bytes, and the rest are left to codePageToUtf8.
 * definedInSingleByte makes that choice for definedIn, legacyReading and legacyCharacters, and the
 * latter two decode by table only after it has found every byte defined. Table readings also join
 * a combining mark with the character before it where the composition table has the pair.
 */
#include "importers/names/CodePageReadings.h"

#include <algorithm>

#include "importers/files/LineFields.h"
#include "platform/TextEncoding.h"

namespace {

// The character of a byte of code page 1252 (U+FFFD for the five it leaves undefined).
char32_t codePage1252Character(unsigned char b)
{
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Only 0x80 to 0x9F differ from the code point of the same number: 0x93 gives high[0x13],
    // U+201C, while 0xE9 stays U+00E9.
    return b < 0x80 ? b : (b < 0xA0 ? high[b - 0x80] : b);
}

} // namespace

std::string codePage1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const char32_t cp = codePage1252Character(static_cast<unsigned char>(ch));
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes are enough, since the 1252 table holds 16-bit values only: 0x80 becomes
            // U+20AC, written E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

namespace {

// The table of a single-byte code page (generated at build time); null for another code page.
const char32_t* tableOf(int codePage)
{
    for (std::size_t i = 0; i < kSingleByteCodePageCount; ++i)
        if (kSingleByteCodePages[i].codePage == codePage)
            return kSingleByteCodePages[i].characters;
    return nullptr;
}

} // namespace

const char32_t* singleByteTable(int codePage)
{
    // The converter of code pages 1255 and 1258 joins letters with the marks after them.
    return codePage == 1255 || codePage == 1258 ? nullptr : tableOf(codePage);
}

namespace {

// Whether every byte of `text` stands for a character in a single-byte code page of a table
// (or 1252); nothing for another code page.
std::optional<bool> definedInSingleByte(std::string_view text, int codePage)
{
    // A null table past the next check means 1252, which the lambda below relies on.
    const char32_t* table = codePage == 1252 ? nullptr : tableOf(codePage);
    if (codePage != 1252 && !table)
        return std::nullopt;
    // Empty text counts as defined, as no byte of it fails.
    return std::none_of(text.begin(), text.end(), [table](char c) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            return false;
        return table ? table[b - 0x80] == 0xFFFD : b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    });
}

} // namespace

bool definedIn(std::string_view text, int codePage)
{
    // Without a table the whole text is converted, and success is the answer.
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    return singleByte ? *singleByte : codePageToUtf8(text, codePage).has_value();
}

namespace {

bool isCombiningMark(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// The letter that `letter` and the combining mark after it compose to; 0 where they do not.
char32_t composition(char32_t letter, char32_t mark)
{
    const MarkComposition* end = kMarkCompositions + kMarkCompositionCount;
    // The comparison leaves out the composed letter, so the 0 in the key has no effect.
    const MarkComposition* found = std::lower_bound(kMarkCompositions, end, MarkComposition{letter, mark, 0},
                                                    [](const MarkComposition& a, const MarkComposition& b) {
                                                        return a.letter != b.letter ? a.letter < b.letter : a.mark < b.mark;
                                                    });
    // lower_bound gives the first entry not less than the key, which may be another pair or the
    // end.
    return found != end && found->letter == letter && found->mark == mark ? found->composed : 0;
}

} // namespace

std::string singleByteToUtf8(std::string_view text, const char32_t* table)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    char32_t last = 0;
    std::size_t lastAt = 0; // where the last character's bytes start
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const char32_t character = b < 0x80 ? b : table[b - 0x80];
        if (isCombiningMark(character)) {
            if (const char32_t joined = composition(last, character)) {
                // The letter's bytes are replaced: for e and U+0301, "e" is cut off and C3 A9
                // written. lastAt stays, so a further mark can join the composed letter.
                out.resize(lastAt);
                appendUtf8(out, joined);
                last = joined;
                continue;
            }
        }
        lastAt = out.size();
        appendUtf8(out, character);
        last = character;
    }
    return out;
}

std::optional<std::string> legacyReading(std::string_view text, int codePage)
{
    // Three outcomes: nothing for a page without a table, false for an undefined byte, true when
    // the tables can read it all.
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    if (!singleByte)
        return codePageToUtf8(text, codePage);
    if (!*singleByte)
        return std::nullopt;
    // tableOf is asked directly because singleByteTable withholds 1255 and 1258.
    return codePage == 1252 ? codePage1252ToUtf8(text) : singleByteToUtf8(text, tableOf(codePage));
}

std::optional<std::u32string> legacyCharacters(std::string_view text, int codePage)
{
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    if (!singleByte) {
        const std::optional<std::string> utf8 = codePageToUtf8(text, codePage);
        return utf8 ? std::optional<std::u32string>(utf8ToUtf32(*utf8)) : std::nullopt;
    }
    if (!*singleByte)
        return std::nullopt;
    const char32_t* table = codePage == 1252 ? nullptr : tableOf(codePage);
    std::u32string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // No table means 1252 here; bytes below 0x80 pass through unchanged on either path.
        const char32_t character = b < 0x80 || !table ? codePage1252Character(b) : table[b - 0x80];
        // A mark that opens the text has no letter to join, and back() needs a non-empty string.
        if (isCombiningMark(character) && !out.empty()) {
            if (const char32_t joined = composition(out.back(), character)) {
                out.back() = joined;
                continue;
            }
        }
        out.push_back(character);
    }
    return out;
}
