#pragma once

// The values the print, registration-mark and dash dialogs show and what their OK stores: the
// options read into the dialogs' fields and the fields converted and limited back into the
// options. Pure; the commands in output/ui run the dialogs around them.

#include <array>
#include <string>
#include <utility>

#include "core/settings/Options.h"

// Print Settings.
struct PrintSettingsFields {
    int lineThicknessIndex = 0; // item of "0" .. "10"
    int printMode = 0;          // 0 vector, 1 bitmap
    int opacityPosition = 0;    // 0 .. 10
    bool pageNumber = false;
    bool alignmentMarks = false;
    int resolutionIndex = 0;    // 0 Highest .. 3 Low
};
PrintSettingsFields printSettingsFromOptions();
// Stores the fields ("iLineWidthID" 0..9, "iResolutionID" 0..3, opacity in tenths) and sets
// printWithoutFoldLines to whether the stored thickness is 0.
void storePrintSettings(const PrintSettingsFields& fields);

// Registration Marks: the six texts in the order length, thickness, left, top, right, bottom
// inset, in inches ("%.3f") when the length unit is inches, else millimetres ("%.2f").
struct MarkSettingsFields {
    int typeIndex = 0;
    std::array<std::string, 6> texts;
};
MarkSettingsFields markSettingsFromOptions();
// The numbers mark field `index` (in the order of the texts) takes, in the unit it shows:
// length 5-20 mm, thickness 0.2-2 mm, insets 5-300 mm. The dialog refuses a number outside.
std::pair<double, double> markFieldRange(int index);
// Reads the texts (readFieldNumber), converts inches and keeps each within its limits (a length
// typed in inches as its limit is shown may lie a rounding off it).
void storeMarkSettings(const MarkSettingsFields& fields);

// Edit Dashed Line Style: each value as the fields show numbers when above 0, else an empty text.
std::array<std::string, 6> dashTextsFromValues(const double values[6]);
// The longest dash or gap a field takes, in millimetres.
inline constexpr double kMaxDashMM = OptionLimits::dashMax;
// The texts read back as typed (the dialog refuses a length above kMaxDashMM), pairs taken
// while both values are above 0, the rest -1; a pattern without a first pair becomes `fallback`
// (by default 1, 1, -1, -1, -1, -1).
inline constexpr std::array<double, 6> kDefaultMountainDash = {1.0, 1.0, -1.0, -1.0, -1.0, -1.0};
inline constexpr std::array<double, 6> kDefaultValleyDash = {2.0, 1.0, 0.5, 1.0, -1.0, -1.0};
std::array<double, 6> dashValuesFromTexts(const std::array<std::string, 6>& texts,
                                          const std::array<double, 6>& fallback = kDefaultMountainDash);

// A number typed into a dialog (the point or the interface language's decimal comma); text that
// is not a number is 0 (the dialogs refuse it before it comes here).
double readFieldNumber(const std::string& text);
