/*
 * Carries values between the global options and the plain field structs of the dialogs, in both
 * directions. Mark lengths stay in millimetres in the options and change to inches only in the
 * texts and ranges, as the length unit says at that moment. The unit must therefore be the same
 * when the texts are made and when they are stored. The dash functions work on their arguments
 * alone.
 */
#include "output/PrintSettingsValues.h"

#include <algorithm>
#include <cmath>

#include "core/settings/Options.h"
#include "output/PrintLayout.h"
#include "platform/MessageNumbers.h"

namespace {

// This table and the two limit tables below are read with the same index as the mark texts, so
// their orders must change together. It holds addresses, so reads and writes reach the live
// options.
double* const kMarkOptions[6] = {&CutTomboSizeMM,  &CutTomboThicknessMM, &CutTomboLeftMM,
                                 &CutTomboTopMM,   &CutTomboRightMM,     &CutTomboButtomMM};
using L = OptionLimits;
const double kMarkMin[6] = {L::markLengthMin, L::markThicknessMin, L::markInsetMin,
                            L::markInsetMin,  L::markInsetMin,     L::markInsetMin};
const double kMarkMax[6] = {L::markLengthMax, L::markThicknessMax, L::markInsetMax,
                            L::markInsetMax,  L::markInsetMax,     L::markInsetMax};

bool inches()
{
    return iLengthUnitID == 1;
}

} // namespace

// The 0 for unreadable text has an effect on the callers here: it ends a dash pattern, and a mark
// length is raised to its minimum.
double readFieldNumber(const std::string& text)
{
    return parseUiNumber(text).value_or(0.0);
}

PrintSettingsFields printSettingsFromOptions()
{
    PrintSettingsFields f;
    f.lineThicknessIndex = iLineWidthID;
    f.printMode = bLineAlpha ? 1 : 0;
    // The added 0.1 makes up for rounding in the stored value: 0.6999999 gives 7.099999 and so
    // position 7, not 6.
    f.opacityPosition = static_cast<int>(std::trunc(dLineAlphaValue * 10.0 + 0.1));
    f.resolutionIndex = iResolutionID;
    f.pageNumber = bPrintPageNumber;
    f.alignmentMarks = bPrintTombo;
    return f;
}

void storePrintSettings(const PrintSettingsFields& f)
{
    bLineAlpha = f.printMode != 0;
    dLineAlphaValue = f.opacityPosition * 0.1;
    bPrintPageNumber = f.pageNumber;
    iResolutionID = std::clamp(f.resolutionIndex, 0, 3);
    iLineWidthID = std::clamp(f.lineThicknessIndex, 0, 9);
    // Read after the clamp, so a negative index, stored as 0, turns the fold lines off too.
    printWithoutFoldLines = iLineWidthID == 0;
    bPrintTombo = f.alignmentMarks;
}

namespace {

// A mark length as its field shows it, in millimetres or inches.
std::string markText(double millimetres)
{
    return formatUiNumber(inches() ? millimetres / 25.4 : millimetres);
}

} // namespace

std::pair<double, double> markFieldRange(int index)
{
    // The index is not checked and must be 0 to 5.
    const double unit = inches() ? 25.4 : 1.0;
    return {kMarkMin[index] / unit, kMarkMax[index] / unit};
}

MarkSettingsFields markSettingsFromOptions()
{
    MarkSettingsFields f;
    f.typeIndex = cutTomboType;
    for (int i = 0; i < 6; ++i)
        f.texts[i] = markText(*kMarkOptions[i]);
    return f;
}

void storeMarkSettings(const MarkSettingsFields& f)
{
    cutTomboType = std::clamp(f.typeIndex, 0, kCutTomboTypeCount - 1);
    for (int i = 0; i < 6; ++i) {
        // A length shown in inches and left as shown keeps its millimetres.
        if (inches() && f.texts[i] == markText(*kMarkOptions[i])) continue;
        double value = readFieldNumber(f.texts[i]);
        // Back to millimetres before the clamp, since the limits are in millimetres. A typed 0.079
        // inch is 2.0066 mm, which a limit of 2 mm brings back to 2.
        if (inches()) value *= 25.4;
        *kMarkOptions[i] = std::clamp(value, kMarkMin[i], kMarkMax[i]);
    }
}

std::array<std::string, 6> dashTextsFromValues(const double values[6])
{
    std::array<std::string, 6> texts;
    for (int i = 0; i < 6; ++i)
        if (values[i] > 0.0) texts[i] = formatUiNumber(values[i]);
    return texts;
}

std::array<double, 6> dashValuesFromTexts(const std::array<std::string, 6>& texts, const std::array<double, 6>& fallback)
{
    std::array<double, 6> values;
    // Filled first, so stopping at any pair leaves the rest at -1.
    values.fill(-1.0);
    // Pairs after a gap are not read: "2", "1", "", "3", "1", "1" gives 2, 1, -1, -1, -1, -1.
    for (int pair = 0; pair < 3; ++pair) {
        const double line = std::min(readFieldNumber(texts[2 * pair]), kMaxDashMM);
        const double gap = std::min(readFieldNumber(texts[2 * pair + 1]), kMaxDashMM);
        // An empty, zero or negative member ends the pattern.
        if (!(line > 0.0) || !(gap > 0.0)) break;
        values[2 * pair] = line;
        values[2 * pair + 1] = gap;
    }
    // Stored lengths are above 0, so a negative first value means that the first pair was refused.
    if (values[0] < 0.0) values = fallback;
    return values;
}
