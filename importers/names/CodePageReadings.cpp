#include "importers/names/CodePageReadings.h"

#include <algorithm>

#include <unicode/unorm2.h>

#include "importers/files/LineFields.h"
#include "platform/TextEncoding.h"

std::string codePage1252ToUtf8(std::string_view text)
{
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char b = static_cast<unsigned char>(ch);
        char32_t cp = b < 0x80 ? b : (b < 0xA0 ? high[b - 0x80] : b);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool isDoubleByteCodePage(int codePage)
{
    return isDoubleByteLead(codePage, 0x81);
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

std::string singleByteToUtf8(std::string_view text, const char32_t* table)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, table[b - 0x80]);
    }
    return out;
}

namespace {

// Whether every byte of `text` stands for a character in a single-byte code page of a table
// (or 1252); nothing for another code page.
std::optional<bool> definedInSingleByte(std::string_view text, int codePage)
{
    const char32_t* table = codePage == 1252 ? nullptr : tableOf(codePage);
    if (codePage != 1252 && !table)
        return std::nullopt;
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
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    return singleByte ? *singleByte : codePageToUtf8(text, codePage).has_value();
}

namespace {

// Text read a character a byte in composed form (NFC): the tone marks that code page 1258 writes
// after their letters (U+0300 to U+036F, the only marks of the tables' code pages that compose)
// joined with them, as the words of the language are written. Text without such a mark is kept.
std::string composed(std::string text)
{
    // UTF-8 of U+0300 to U+036F starts with 0xCC or 0xCD.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\xCC' || c == '\xCD'; }))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    const std::u16string utf16 = utf8ToUtf16(text);
    std::u16string out(3 * utf16.size(), u'\0'); // NFC writes at most three units of one
    const int32_t length = U_SUCCESS(status) ? unorm2_normalize(nfc, utf16.data(), static_cast<int32_t>(utf16.size()), out.data(),
                                                                static_cast<int32_t>(out.size()), &status)
                                             : 0;
    if (U_FAILURE(status))
        return text;
    out.resize(static_cast<std::size_t>(length));
    return utf16ToUtf8(out);
}

} // namespace

std::optional<std::string> legacyReading(std::string_view text, int codePage)
{
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    if (!singleByte)
        return codePageToUtf8(text, codePage);
    if (!*singleByte)
        return std::nullopt;
    return codePage == 1252 ? codePage1252ToUtf8(text) : composed(singleByteToUtf8(text, tableOf(codePage)));
}
