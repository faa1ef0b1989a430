#pragma once

// Numbers in messages written as the interface language writes them (formatString uses it).

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Format.h"

// How a language writes the numbers of a message: the text between groups of three digits of a
// whole part and the decimal sign. The default is the "C" locale's, as formatMessage writes.
struct NumberStyle {
    std::string_view groupSeparator;
    std::string_view decimalSign = ".";
};

// How messages in the language write numbers: German, Spanish and Portuguese "50.000,5", French
// "50 000,5" (with a no-break space), as their catalogs write the numbers in their texts; English,
// Japanese and Chinese as the "C" locale ("50000.5"), as their messages always have.
NumberStyle messageNumberStyle(int language);

// A number typed into a field of the program in the interface language: its decimal separator is
// the point or, in a language that writes a decimal comma, the comma (parseTypedNumber).
std::optional<double> parseUiNumber(std::string_view text);

// A number as the program's fields show it in the interface language: at most `maxDecimals`
// decimals, no trailing zeros, the language's decimal sign ("2,5" in German and French, "2.5" in
// English), no digit grouping; parseUiNumber reads it back (formatTypedNumber).
constexpr int kFieldDecimals = 6;
std::string formatUiNumber(double value, int maxDecimals = kFieldDecimals);
// A number with exactly `decimals` decimals as the interface language writes it ("0.39" in
// English, "0,39" in German and French), no digit grouping: the lengths the program writes in
// inches.
std::string formatUiFixed(double value, int decimals);

// formatMessage with the numbers of %d %i %u %f %F written in `numbers` (digits grouped, the
// decimal sign replaced; with the 0 flag the digits are not grouped) and the decimal sign of
// %e %E %g %G replaced. A width counts characters; other conversions are as formatMessage's.
std::string formatMessage(std::string_view format, std::initializer_list<FormatArg> args, const NumberStyle& numbers);
