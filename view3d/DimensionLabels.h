#pragma once

// Texts of the size labels the 3D view writes beside the dimension frame.

#include <optional>
#include <string>

// A length in millimetres as "%dmm" (rounded half up) or, for length unit 1, "%.2fin"; nothing
// when the value is not finite or does not fit an int.
std::optional<std::string> dimensionLabelText(double millimetres, int lengthUnitId);

// Where a label of the given width starts and where its baseline lies so that all of it stays
// inside a pane of paneWidth x paneHeight with a margin of 2 pixels: (x, baseline) moved as
// little as it needs. A pane too small keeps the label at its left or top margin.
struct LabelPlace {
    double x = 0.0;
    double baseline = 0.0;
};
LabelPlace keepLabelInPane(double x, double baseline, double width, double ascent, double descent, double paneWidth,
                           double paneHeight);
