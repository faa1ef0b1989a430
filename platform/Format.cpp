#include "platform/Format.h"
#include "platform/MessageNumbers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conv = 0;
};

std::int64_t asSigned(const FormatArg& a)
{
    const auto& v = a.value();
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<std::int64_t>(*p);
    return 0;
}

std::uint64_t asUnsigned(const FormatArg& a)
{
    const auto& v = a.value();
    if (auto p = std::get_if<std::uint64_t>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<std::uint64_t>(*p);
    if (auto p = std::get_if<double>(&v)) return *p < 0 ? 0 : static_cast<std::uint64_t>(*p);
    return 0;
}

double asDouble(const FormatArg& a)
{
    const auto& v = a.value();
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*p);
    return 0.0;
}

std::string asString(const FormatArg& a)
{
    const auto& v = a.value();
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<std::uint64_t>(&v)) return std::to_string(*p);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(v));
    return buf;
}

// Builds a C format for one numeric conversion from validated pieces only.
std::string cFormat(const Spec& s, const char* length)
{
    std::string f(1, '%');
    f.append(s.flags);
    if (s.width >= 0) f.append(std::to_string(s.width));
    if (s.precision >= 0) {
        f.push_back('.');
        f.append(std::to_string(s.precision));
    }
    f.append(length);
    f.push_back(s.conv);
    return f;
}

std::string formatOne(const Spec& s, const FormatArg& a)
{
    std::vector<char> buf(64 + static_cast<size_t>(std::max(s.width, 0)) + static_cast<size_t>(std::max(s.precision, 0)));
    switch (s.conv) {
    case 'd':
    case 'i': {
        std::string f = cFormat(s, "ll");
        std::snprintf(buf.data(), buf.size(), f.c_str(), static_cast<long long>(asSigned(a)));
        return buf.data();
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        std::string f = cFormat(s, "ll");
        std::snprintf(buf.data(), buf.size(), f.c_str(), static_cast<unsigned long long>(asUnsigned(a)));
        return buf.data();
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
        std::string f = cFormat(s, "");
        double d = asDouble(a);
        int n = std::snprintf(buf.data(), buf.size(), f.c_str(), d);
        if (n >= static_cast<int>(buf.size())) {
            buf.resize(static_cast<size_t>(n) + 1);
            std::snprintf(buf.data(), buf.size(), f.c_str(), d);
        }
        return buf.data();
    }
    case 'c': {
        std::string text(1, static_cast<char>(asSigned(a)));
        if (const auto* str = std::get_if<std::string>(&a.value())) text = str->substr(0, 1);
        Spec t = s;
        t.conv = 's';
        return formatOne(t, FormatArg(text));
    }
    case 's':
    default: {
        std::string text = asString(a);
        if (s.precision >= 0 && static_cast<size_t>(s.precision) < text.size()) text.resize(static_cast<size_t>(s.precision));
        if (s.width > 0 && static_cast<size_t>(s.width) > text.size()) {
            std::string pad(static_cast<size_t>(s.width) - text.size(), ' ');
            text = s.flags.find('-') != std::string::npos ? text + pad : pad + text;
        }
        return text;
    }
    }
}

std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A number in the style of a language: the C text without its width, the first run of digits
// grouped (for whole numbers and fixed decimals without the 0 flag), its decimal point replaced,
// then padded to the width again.
std::string formatNumber(const Spec& s, const FormatArg& a, const NumberStyle& numbers)
{
    const bool zeroPadded = s.flags.find('0') != std::string::npos && s.flags.find('-') == std::string::npos;
    Spec bare = s;
    if (!zeroPadded)
        bare.width = -1;
    const std::string c = formatOne(bare, a);
    const bool grouped = !zeroPadded && !numbers.groupSeparator.empty()
                         && std::string_view("diufF").find(s.conv) != std::string_view::npos;
    std::string out;
    out.reserve(c.size() + 8);
    std::size_t i = 0;
    while (i < c.size() && (c[i] < '0' || c[i] > '9'))
        out += c[i++];
    std::size_t digitsEnd = i;
    while (digitsEnd < c.size() && c[digitsEnd] >= '0' && c[digitsEnd] <= '9')
        ++digitsEnd;
    for (std::size_t k = i; k < digitsEnd; ++k) {
        out += c[k];
        const std::size_t left = digitsEnd - k - 1;
        if (grouped && left > 0 && left % 3 == 0)
            out.append(numbers.groupSeparator);
    }
    for (std::size_t k = digitsEnd; k < c.size(); ++k) {
        if (c[k] == '.')
            out.append(numbers.decimalSign);
        else
            out += c[k];
    }
    const std::size_t shown = characterCount(out);
    if (!zeroPadded && s.width > 0 && static_cast<std::size_t>(s.width) > shown) {
        const std::string pad(static_cast<std::size_t>(s.width) - shown, ' ');
        out = s.flags.find('-') != std::string::npos ? out + pad : pad + out;
    }
    return out;
}

std::string formatWith(std::string_view format, std::initializer_list<FormatArg> args, const NumberStyle* numbers)
{
    std::string out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec s;
        while (i < format.size() && std::string_view("-+ 0#").find(format[i]) != std::string_view::npos) {
            if (s.flags.find(format[i]) == std::string::npos) s.flags += format[i];
            ++i;
        }
        auto readNumber = [&](int& target) {
            int v = 0;
            bool any = false;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                if (v < 1000) v = v * 10 + (format[i] - '0');
                any = true;
                ++i;
            }
            if (any) target = std::min(v, 1000);
            return any;
        };
        readNumber(s.width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(s.precision)) s.precision = 0;
        }
        while (i < format.size() && std::string_view("hlLzjtqI").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size() || std::string_view("diuxXocsfFeEgGS").find(format[i]) == std::string_view::npos
            || next == args.end()) {
            // Unknown conversion or no argument left: keep the text as written.
            size_t end = i < format.size() ? i + 1 : i;
            out.append(format.substr(start, end - start));
            i = end;
            continue;
        }
        s.conv = format[i] == 'S' ? 's' : format[i];
        ++i;
        const bool styled = numbers != nullptr && std::string_view("diufFeEgG").find(s.conv) != std::string_view::npos;
        out += styled ? formatNumber(s, *next++, *numbers) : formatOne(s, *next++);
    }
    return out;
}

} // namespace

std::string formatMessage(std::string_view format, std::initializer_list<FormatArg> args)
{
    return formatWith(format, args, nullptr);
}

std::string formatMessage(std::string_view format, std::initializer_list<FormatArg> args, const NumberStyle& numbers)
{
    return formatWith(format, args, &numbers);
}

std::vector<std::string> formatConversions(std::string_view format)
{
    std::vector<std::string> found;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            ++i;
            continue;
        }
        while (i < format.size() && std::string_view("-+ 0#.0123456789").find(format[i]) != std::string_view::npos) ++i;
        const size_t lengthStart = i;
        while (i < format.size() && std::string_view("hlLzjtqI").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size() || std::string_view("diuxXocsfFeEgGS").find(format[i]) == std::string_view::npos) {
            // Copied literally by formatMessage.
            i = i < format.size() ? i + 1 : i;
            continue;
        }
        std::string spec(format.substr(start, lengthStart - start));
        spec += format[i] == 'S' ? 's' : format[i];
        found.push_back(std::move(spec));
        ++i;
    }
    return found;
}
