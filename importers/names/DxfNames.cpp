#include "importers/names/DxfNames.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <utility>

#include "importers/files/ModelPaths.h"
#include "platform/FileAccess.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The text without the blanks and tabs around it.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The code page a drawing's header names ("ANSI_1250", "dos850", "mac-roman", "big5"; any case);
// 0 for none we read.
int drawingCodePage(std::string_view name)
{
    constexpr std::string_view kAnsi = "ANSI_";
    if (name.size() > kAnsi.size() && equalsIgnoringCase(name.substr(0, kAnsi.size()), kAnsi)) {
        const std::string_view digits = name.substr(kAnsi.size());
        if (digits.size() > 5 || !allDigits(digits))
            return 0;
        const int codePage = leadingInt(digits);
        return codePage != kUtf8CodePage && isSupportedCodePage(codePage) ? codePage : 0;
    }
    static const std::pair<std::string_view, int> kNamed[] = {
        {"dos437", 437}, {"dos850", 850}, {"dos852", 852}, {"dos855", 855}, {"dos857", 857},
        {"dos860", 860}, {"dos861", 861}, {"dos863", 863}, {"dos864", 864}, {"dos865", 865},
        {"dos866", 866}, {"dos869", 869}, {"dos932", 932}, {"mac-roman", kMacRomanCodePage},
        {"big5", 950},   {"ksc5601", 949}, {"johab", kJohabCodePage}, {"gb2312", 936},
    };
    for (const auto& [named, codePage] : kNamed)
        if (equalsIgnoringCase(name, named))
            return codePage;
    return 0;
}

// True for the format version ("AC1015") of AutoCAD 2007 and later, whose text is UTF-8.
bool isUtf8Version(std::string_view version)
{
    return version.size() >= 3 && version.size() <= 8 && equalsIgnoringCase(version.substr(0, 2), "AC") &&
           allDigits(version.substr(2)) && leadingInt(version.substr(2)) >= 1021;
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::string decodeUnicodeEscapes(const std::string& text)
{
    constexpr std::string_view kEscape = "\\U+";
    constexpr std::size_t kLength = kEscape.size() + 4;
    std::size_t at = text.find(kEscape);
    if (at == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (; at != std::string::npos && at + kLength <= text.size(); at = text.find(kEscape, at + 1)) {
        char32_t c = 0;
        std::size_t i = at + kEscape.size();
        for (; i < at + kLength && hexDigit(text[i]) >= 0; ++i)
            c = c * 16 + static_cast<char32_t>(hexDigit(text[i]));
        if (i < at + kLength || c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        out.append(text, done, at - done);
        appendUtf8(out, c);
        done = at + kLength;
        at = done - 1;
    }
    out.append(text, done);
    return out;
}

bool DxfNames::tellsNames(std::string_view variable)
{
    return variable == "$DWGCODEPAGE" || variable == "$ACADVER";
}

void DxfNames::noteHeaderVariable(std::string_view name, std::string_view value)
{
    if (name == "$DWGCODEPAGE")
        headerCodePage_ = drawingCodePage(trimmed(value));
    else if (name == "$ACADVER")
        utf8Version_ = isUtf8Version(trimmed(value));
}

std::string DxfNames::text(const std::string& bytes)
{
    const bool plain = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\\'; });
    return plain ? bytes : decode(bytes);
}

std::string DxfNames::decode(const std::string& bytes)
{
    // Entities in a row mostly name one layer: its text is kept.
    if (bytes == lastBytes_)
        return lastText_;
    // Names of the 2007 format are UTF-8: only one that is not needs the names' encoding.
    if (utf8Version_ && isValidUtf8(bytes)) {
        lastText_ = decodeUnicodeEscapes(bytes);
    } else {
        if (!encoding_)
            encoding_ = encodingOfNames();
        lastText_ = decodeUnicodeEscapes(modelTextToUtf8(bytes, *encoding_));
    }
    lastBytes_ = bytes;
    return lastText_;
}

ModelTextEncoding DxfNames::encodingOfNames() const
{
    if (headerCodePage_ != 0 && !utf8Version_)
        return {headerCodePage_, true};
    DistinctNames names;
    std::uint64_t size = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openTextFile(file_, kMaxDxfFileBytes, &size), std::fclose);
    if (!file)
        return names.encoding.encoding();
    // The file is read a piece at a time; the lines after the last whole one of a piece (and a
    // name group whose value is not whole yet) wait for the next.
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    std::string text;
    bool first = true, atEnd = false;
    while (!atEnd && !names.encoding.settled()) {
        const std::size_t kept = text.size();
        text.resize(kept + kPieceBytes);
        const std::size_t got = std::fread(text.data() + kept, 1, kPieceBytes, file.get());
        text.resize(kept + got);
        atEnd = got == 0;
        if (first && text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        first = false;
        // Only the piece just read is searched for its last line end: where it has none, no line
        // was finished, and what waits is looked at again once one is (a file of one long line
        // is read once over, not once a piece).
        const std::size_t fresh = std::min(kept, text.size());
        const std::size_t lastLineEnd = std::string_view(text).substr(fresh).rfind('\n');
        if (lastLineEnd == std::string_view::npos && !atEnd)
            continue;
        const std::size_t whole = atEnd ? text.size() : fresh + lastLineEnd + 1;
        text.erase(0, names.addFrom(std::string_view(text).substr(0, whole), atEnd));
    }
    return names.encoding.encoding();
}

std::size_t DxfNames::DistinctNames::addFrom(std::string_view lines, bool atEnd)
{
    const char* p = lines.data();
    const std::size_t n = lines.size();
    // Where the line that ends at `i` starts.
    const auto lineStart = [&](std::size_t i) {
        const std::size_t before = lines.rfind('\n', i - 1);
        return before == std::string_view::npos ? 0 : before + 1;
    };
    // The name group whose code line ends at the line end at `i`, if it is one: its value is
    // noted; false when that value is not whole in `lines` (it waits for the next piece).
    const auto take = [&](std::size_t i) {
        // Backwards from the line end: a carriage return, blanks, "8" or "2", blanks, the line's start.
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        std::size_t j = i;
        if (p[j - 1] == '\r')
            --j;
        while (j > 0 && blank(p[j - 1]))
            --j;
        if (j == 0 || (p[j - 1] != '8' && p[j - 1] != '2'))
            return true;
        --j;
        while (j > 0 && blank(p[j - 1]))
            --j;
        if (j > 0 && p[j - 1] != '\n')
            return true;
        std::size_t valueEnd = lines.find('\n', i + 1);
        if (valueEnd == std::string_view::npos) {
            if (!atEnd)
                return false;
            valueEnd = n;
        }
        std::string_view value = lines.substr(i + 1, valueEnd - i - 1);
        if (!value.empty() && value.back() == '\r')
            value.remove_suffix(1);
        add(value);
        return true;
    };
    // Only a line end after "8", "2", a blank or a carriage return can end the code line of a
    // name group; its line is looked at then. (A value "8" or "2" taken for a group code is
    // harmless: the line after it is a group code, whose digits tell no encoding.)
    const auto mayEndNameGroup = [](char c) { return c == '8' || c == '2' || c == '\r' || c == ' ' || c == '\t'; };
    std::size_t i = 1;
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8('\n'), eight = _mm_set1_epi8('8'), two = _mm_set1_epi8('2'),
                  carriageReturn = _mm_set1_epi8('\r'), blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    for (; i + 16 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i after = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(before, eight), _mm_cmpeq_epi8(before, two)),
            _mm_or_si128(_mm_cmpeq_epi8(before, carriageReturn),
                         _mm_or_si128(_mm_cmpeq_epi8(before, blank), _mm_cmpeq_epi8(before, tab))));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lineEnd), after)));
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (!take(at))
                return lineStart(at);
        }
        if (encoding.settled())
            return n;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' && mayEndNameGroup(p[i - 1]) && !take(i))
            return lineStart(i);
    return n;
}

void DxfNames::DistinctNames::add(std::string_view name)
{
    if (name == last_)
        return;
    last_ = name;
    if (seen_.emplace(name).second)
        encoding.add(name);
}
