#pragma once

#include "core/ui/ShellHooks.h"

class QWidget;

// The Set Scale dialog's texts for a model of extents x, y, z (model units) at `scale`
// millimetres per unit, in the current length unit.
SizeSetRequest makeSizeSetRequest(double scale, double x, double y, double z);

// The factor (mm per model unit) proposed for a model without scale: the hint when positive,
// else the power of ten that brings the largest extent between 10 and 1000 millimetres (1 for
// an empty or broken extent). A proposal always lies within the sizes the Set Scale dialog
// accepts: a hint that would make the model larger or smaller than those is divided or
// multiplied by ten until it does not.
double proposeModelScale(double scaleHint, double largestExtent);

// The scale question of a freshly opened model: proposes a factor, runs the Set Scale dialog
// and sets the document's model scale and "dDefaultScaleBeforeUnfold" (also on Cancel).
void askModelScale(QWidget* parent);

// Scales the model by the three factors along its own axes (with a pattern: the pattern too).
// Returns false when nothing was changed.
bool applyModelScale(double factorX, double factorY, double factorZ, bool changeFontSize);
