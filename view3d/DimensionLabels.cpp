#include "view3d/DimensionLabels.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Format.h"

std::optional<std::string> dimensionLabelText(double millimetres, int lengthUnitId)
{
    if (!std::isfinite(millimetres))
        return std::nullopt;
    if (lengthUnitId == 1)
        return formatMessage("%.2fin", {millimetres / 25.4});
    const double rounded = millimetres + 0.5;
    if (!(rounded > static_cast<double>(INT_MIN) - 1.0) || !(rounded < static_cast<double>(INT_MAX) + 1.0))
        return std::nullopt;
    return formatMessage("%dmm", {static_cast<int>(rounded)});
}

LabelPlace keepLabelInPane(double x, double baseline, double width, double ascent, double descent, double paneWidth,
                           double paneHeight)
{
    constexpr double kMargin = 2.0;
    LabelPlace place{x, baseline};
    place.x = std::max(kMargin, std::min(place.x, paneWidth - kMargin - width));
    place.baseline = std::max(kMargin + ascent, std::min(place.baseline, paneHeight - kMargin - descent));
    return place;
}
