#pragma once

// Texts of the size labels the 3D view writes beside the dimension frame.

#include <optional>
#include <string>
#include <vector>

// A length in millimetres as "%dmm" (rounded half up) or, for length unit 1, in inches with two
// decimals and the interface language's decimal sign ("1.97in", "1,97in" in German); nothing when
// the value is not finite or does not fit an int.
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

// A label's box as placed: left edge, baseline, width and the font's ascent and descent.
struct LabelBox {
    double x = 0.0;
    double baseline = 0.0;
    double width = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
};
// Moves labels that overlap apart, in their order: a label that overlaps one placed before it
// goes up or down to the nearest place just below or above one of those where it overlaps none
// (2 pixels between labels) and stays inside a pane of paneHeight with a margin of 2 pixels.
// Labels that do not overlap stay where they are; one that finds no such place stays too.
void separateLabels(std::vector<LabelBox>& labels, double paneHeight);
