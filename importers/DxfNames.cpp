#include "importers/DxfNames.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "importers/TextReader.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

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
    // The distinct values of the groups of layer names (8) and of names (2), from the file's
    // pairs of lines: a group code, then its value. Entities in a row mostly name one layer.
    NameEncoding names;
    std::unordered_set<std::string> seen;
    TextReader in;
    if (in.open(file_, kMaxDxfFileBytes)) {
        in.skipByteOrderMark();
        std::string code, value, last;
        while (!names.settled() && in.readLine(code) && in.readLine(value)) {
            const std::string_view group = trimmed(code);
            if ((group == "8" || group == "2") && value != last) {
                last = value;
                if (seen.insert(value).second)
                    names.add(value);
            }
        }
    }
    return names.encoding();
}
