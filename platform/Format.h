#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// printf-style formatting that is safe for format strings from outside (translation catalogs,
// files): arguments are typed values, never read from a va_list. Supported conversions:
// %d %i %u %x %X %o %c %s %f %F %e %E %g %G %% with flags (-+ 0#), width and precision; the
// length modifiers h l ll z are accepted and ignored. A conversion whose argument is missing
// is copied literally; an argument of another type is converted to the requested kind.
// Numbers are always formatted as in the "C" locale.
class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(const char* v) : value_(std::string(v ? v : "")) {}
    FormatArg(std::string v) : value_(std::move(v)) {}
    FormatArg(std::string_view v) : value_(std::string(v)) {}

    const std::variant<std::int64_t, std::uint64_t, double, std::string>& value() const { return value_; }

private:
    std::variant<std::int64_t, std::uint64_t, double, std::string> value_;
};

std::string formatMessage(std::string_view format, std::initializer_list<FormatArg> args);

// The conversions of a format in order, each as written without its length modifier ("%d",
// "%.2f", "%-5s"); "%%" and anything formatMessage would copy literally are not conversions.
std::vector<std::string> formatConversions(std::string_view format);
