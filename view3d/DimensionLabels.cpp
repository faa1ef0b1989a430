/*
 * Turns lengths into label texts and finds places for the label boxes in window pixels. The three
 * functions share no state and can be used one by one: one writes the text, one pushes a single
 * label inside the pane, and one works through a list, judging a label against those before it in
 * the list. The order of that list therefore decides which of two colliding labels gives way.
 */
#include "view3d/DimensionLabels.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Format.h"
#include "platform/MessageNumbers.h"

std::optional<std::string> dimensionLabelText(double millimetres, int lengthUnitId)
{
    if (!std::isfinite(millimetres))
        return std::nullopt;
    if (lengthUnitId == 1)
        return formatUiFixed(millimetres / 25.4, 2) + "in";
    const double rounded = millimetres + 0.5;
    // The cast cuts off the fraction, so values strictly between INT_MIN - 1 and INT_MAX + 1 still
    // fit; beyond that the cast would be undefined. For example 12.5 becomes 13.0 and prints 13mm.
    if (!(rounded > static_cast<double>(INT_MIN) - 1.0) || !(rounded < static_cast<double>(INT_MAX) + 1.0))
        return std::nullopt;
    return formatMessage("%dmm", {static_cast<int>(rounded)});
}

LabelPlace keepLabelInPane(double x, double baseline, double width, double ascent, double descent, double paneWidth,
                           double paneHeight)
{
    constexpr double kMargin = 2.0;
    LabelPlace place{x, baseline};
    // The margin is applied last and so wins when the label is too wide: width 60 in a pane of 50
    // gives min = -12, then x = 2.
    place.x = std::max(kMargin, std::min(place.x, paneWidth - kMargin - width));
    place.baseline = std::max(kMargin + ascent, std::min(place.baseline, paneHeight - kMargin - descent));
    return place;
}

namespace {

constexpr double kLabelGap = 2.0;

bool overlap(const LabelBox& a, const LabelBox& b)
{
    // Strict comparisons: boxes exactly 2 pixels apart do not count as overlapping.
    return a.x < b.x + b.width + kLabelGap && b.x < a.x + a.width + kLabelGap &&
           a.baseline - a.ascent < b.baseline + b.descent + kLabelGap &&
           b.baseline - b.ascent < a.baseline + a.descent + kLabelGap;
}

} // namespace

void separateLabels(std::vector<LabelBox>& labels, double paneHeight)
{
    constexpr double kMargin = 2.0;
    for (std::size_t i = 1; i < labels.size(); ++i) {
        LabelBox& label = labels[i];
        const auto fits = [&](double baseline) {
            LabelBox moved = label;
            moved.baseline = baseline;
            if (baseline - label.ascent < kMargin || baseline + label.descent > paneHeight - kMargin)
                return false;
            for (std::size_t j = 0; j < i; ++j)
                if (overlap(moved, labels[j]))
                    return false;
            return true;
        };
        if (fits(label.baseline))
            continue;
        // The places just below and just above each label placed before: the nearest free one.
        double best = label.baseline, bestDistance = -1.0;
        for (std::size_t j = 0; j < i; ++j) {
            const LabelBox& other = labels[j];
            // The extra 1e-9 carries the candidate just past the gap, so that rounding cannot make
            // overlap() reject it.
            for (double candidate : {other.baseline + other.descent + kLabelGap + label.ascent + 1e-9,
                                     other.baseline - other.ascent - kLabelGap - label.descent - 1e-9}) {
                const double distance = std::fabs(candidate - label.baseline);
                if ((bestDistance < 0.0 || distance < bestDistance) && fits(candidate)) {
                    best = candidate;
                    bestDistance = distance;
                }
            }
        }
        label.baseline = best;
    }
}
