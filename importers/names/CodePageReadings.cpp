#include "importers/names/CodePageReadings.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>

#include "core/LineFields.h"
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

// The characters of the bytes from 0x80 on of the single-byte code pages whose bytes each stand
// for one character (U+FFFD for a byte the code page leaves undefined), made once, so that a
// name costs no conversion set up of its own. Code pages 1255 and 1258 are not among them: their
// converter joins letters with the marks after them.
class SingleByteTables {
public:
    static SingleByteTables& get()
    {
        static SingleByteTables tables;
        return tables;
    }
    // The table of the code page (made when first asked for); null when it has none.
    const char32_t* table(int codePage)
    {
        for (std::size_t i = 0; i < std::size(kCodePages); ++i)
            if (kCodePages[i] == codePage) {
                std::call_once(once_[i], [this, i] { make(i); });
                return made_[i] ? tables_[i].data() : nullptr;
            }
        return nullptr;
    }

private:
    static constexpr int kCodePages[] = {874, 1250, 1251, 1253, 1254, 1256, 1257, 437, 850, 852, 855, 857,
                                         860, 861, 863, 864, 865, 866, 869, kMacRomanCodePage};

    void make(std::size_t i)
    {
        std::string bytes;
        for (int b = 0x80; b < 0x100; ++b)
            bytes += static_cast<char>(b);
        const std::optional<std::string> utf8 = codePageToUtf8(bytes, kCodePages[i], true);
        const std::u32string chars = utf8 ? utf8ToUtf32(*utf8) : std::u32string();
        made_[i] = chars.size() == 128;
        if (made_[i])
            std::copy(chars.begin(), chars.end(), tables_[i].begin());
    }

    std::array<std::array<char32_t, 128>, std::size(kCodePages)> tables_ {};
    bool made_[std::size(kCodePages)] = {};
    std::once_flag once_[std::size(kCodePages)];
};

} // namespace

const char32_t* singleByteTable(int codePage)
{
    return SingleByteTables::get().table(codePage);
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
    const char32_t* table = codePage == 1252 ? nullptr : singleByteTable(codePage);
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

std::optional<std::string> legacyReading(std::string_view text, int codePage)
{
    const std::optional<bool> singleByte = definedInSingleByte(text, codePage);
    if (!singleByte)
        return codePageToUtf8(text, codePage);
    if (!*singleByte)
        return std::nullopt;
    return codePage == 1252 ? codePage1252ToUtf8(text) : singleByteToUtf8(text, singleByteTable(codePage));
}
