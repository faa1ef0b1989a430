#include "output/ExportTextFile.h"

#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

namespace {

constexpr std::size_t kFlushSize = 1 << 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned byte)
{
    out += kHexDigits[(byte >> 4) & 0xF];
    out += kHexDigits[byte & 0xF];
}

} // namespace

ExportTextFile::ExportTextFile(std::filesystem::path target) : file_(std::move(target)) {}

bool ExportTextFile::open()
{
    buffer_.clear();
    ok_ = file_.open();
    return ok_;
}

void ExportTextFile::put(std::string_view text)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            buffer_.append(text.substr(start, i - start));
            buffer_ += "\r\n";
            start = i + 1;
        }
    }
    buffer_.append(text.substr(start));
    if (buffer_.size() >= kFlushSize)
        flush();
}

void ExportTextFile::print(std::string_view format, std::initializer_list<FormatArg> args)
{
    put(formatMessage(format, args));
}

void ExportTextFile::putFixed(double value)
{
    put(formatFixed(value, 6));
}

void ExportTextFile::flush()
{
    if (ok_ && !buffer_.empty())
        ok_ = file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

bool ExportTextFile::commit()
{
    flush();
    return file_.commit() && ok_;
}

std::string toPostScriptHexString(std::string_view utf8)
{
    std::string out = "<";
    for (char16_t unit : utf8ToUtf16(utf8)) {
        if (unit == 0xFEFF)
            continue;
        appendHexByte(out, unit >> 8);
        appendHexByte(out, unit & 0xFF);
    }
    out += '>';
    return out;
}

std::string toPostScriptLatin1HexString(std::string_view utf8)
{
    std::string out = "<";
    const std::u16string units = utf8ToUtf16(utf8);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit == 0xFEFF)
            continue;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            ++i; // one character beyond the BMP: one "?"
        appendHexByte(out, unit <= 0xFF ? unit : '?');
    }
    out += '>';
    return out;
}

std::string escapeXmlText(std::string_view utf8, bool attribute)
{
    std::u16string out;
    const std::u16string units = utf8ToUtf16(utf8);
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool highSurrogate = unit >= 0xD800 && unit <= 0xDBFF;
        const bool lowSurrogate = unit >= 0xDC00 && unit <= 0xDFFF;
        if (highSurrogate && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out += unit;
            out += units[++i];
            continue;
        }
        if ((unit < 0x20 && unit != 0x9 && unit != 0xA && unit != 0xD) || unit == 0xFFFE || unit == 0xFFFF ||
            highSurrogate || lowSurrogate)
            continue;
        switch (unit) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"':
            if (attribute)
                out += u"&quot;";
            else
                out += unit;
            break;
        default: out += unit;
        }
    }
    return utf16ToUtf8(out);
}
