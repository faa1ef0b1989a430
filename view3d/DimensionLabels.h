#pragma once

// Texts of the size labels the 3D view writes beside the dimension frame.

#include <optional>
#include <string>

// A length in millimetres as "%dmm" (rounded half up) or, for length unit 1, "%.2fin"; nothing
// when the value is not finite or does not fit an int.
std::optional<std::string> dimensionLabelText(double millimetres, int lengthUnitId);
