/*
 * Collects an exporter's text in a buffer, converting line ends and numbers on the way in, and
 * passes it in blocks to an AtomicFileWriter. open() comes first, then any number of put(),
 * print() and putFixed() calls, then commit() or completeInto(). A failed write is remembered in
 * ok_ and reported by that last call, so the writers need not check each step. The free functions
 * at the end turn UTF-8 text into the forms that PostScript and XML need.
 */
#include "output/ExportTextFile.h"

#include <charconv>
#include <variant>

#include "output/PendingFiles.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

namespace {

// A threshold, not a limit: put() tests it after appending, so the buffer may grow past 65536
// bytes before it is written.
constexpr std::size_t kFlushSize = 1 << 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned byte)
{
    out += kHexDigits[(byte >> 4) & 0xF];
    out += kHexDigits[byte & 0xF];
}

} // namespace

ExportTextFile::ExportTextFile(std::filesystem::path target)
    : file_(std::make_unique<AtomicFileWriter>(std::move(target)))
{
}

bool ExportTextFile::open()
{
    buffer_.clear();
    ok_ = file_ && file_->open();
    return ok_;
}

// Text between line ends is appended in whole runs. Callers pass a bare "\n": a "\r\n" in the text
// would come out as CR CR LF.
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

// The writers' own formats use only %d, %s, %f, %lf, %.1f and %%; those are converted here
// without going through a general formatter (the writers spend most of their time on them).
// Anything else falls back to formatMessage for that conversion.
void ExportTextFile::print(std::string_view format, std::initializer_list<FormatArg> args)
{
    const FormatArg* arg = args.begin();
    // Start of the plain text not yet written, while `i` scans ahead for the next "%".
    std::size_t literal = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        put(format.substr(literal, i - literal));
        std::size_t end = i + 1;
        int precision = 6;
        if (format.compare(end, 2, ".1") == 0) {
            precision = 1;
            end += 2;
        }
        // The "l" is skipped, so "%lf" takes the same path as "%f".
        if (end < format.size() && format[end] == 'l')
            ++end;
        const char conversion = end < format.size() ? format[end] : '\0';
        // "%%" is tested before the arguments, as it uses none; the test for a used-up list
        // follows, so that no later branch reads past its end.
        if (conversion == '%') {
            put("%");
        } else if (arg == args.end()) {
            put(format.substr(i, end + 1 - i)); // no argument: copied as it stands
        } else if (conversion == 'f' && std::holds_alternative<double>(arg->value())) {
            putFixed(std::get<double>(arg++->value()), precision);
        } else if (conversion == 'd' && std::holds_alternative<std::int64_t>(arg->value())) {
            // Large enough for the longest value, -9223372036854775808 with 20 characters.
            char digits[24];
            const auto result = std::to_chars(digits, digits + sizeof digits, std::get<std::int64_t>(arg++->value()));
            buffer_.append(digits, result.ptr);
        } else if (conversion == 's' && std::holds_alternative<std::string>(arg->value())) {
            put(std::get<std::string>(arg++->value()));
        } else {
            // Here the argument's type does not match the conversion, or the conversion is another
            // one. One argument is used up all the same, so the following ones stay in step.
            put(formatMessage(format.substr(i, end + 1 - i), {*arg++}));
        }
        i = literal = end + 1;
    }
    put(format.substr(literal));
}

void ExportTextFile::putFixed(double value, int decimals)
{
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters. Only a much larger `decimals` can overflow the array, and then
    // formatFixed takes over.
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc())
        buffer_.append(digits, result.ptr);
    else
        put(formatFixed(value, decimals));
}

void ExportTextFile::flush()
{
    if (ok_ && !buffer_.empty())
        ok_ = file_ && file_->write(buffer_.data(), buffer_.size());
    // Emptied after a failure too, so a long export to a full disk does not keep piling up text.
    buffer_.clear();
}

bool ExportTextFile::commit()
{
    flush();
    return file_ && file_->commit() && ok_;
}

bool ExportTextFile::completeInto(PendingFiles* series)
{
    if (series == nullptr)
        return commit();
    // The buffer stays behind when the writer is handed over, so its rest must be written first.
    flush();
    if (!ok_ || !file_)
        return false;
    series->add(std::move(file_));
    return true;
}

std::string toPostScriptHexString(std::string_view utf8)
{
    std::string out = "<";
    // A character beyond U+FFFF arrives as two units and gives eight digits; "A" gives <0041>.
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
        // A complete surrogate pair is copied before the filter below, which would drop both
        // halves; only unpaired ones are lost.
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
