// Tool 8: measure.

#include "patternview/EditModes.h"

void EditMode_Measure::onMouseMove(unsigned, const QPoint&) {}
void EditMode_Measure::onClick(unsigned, const QPoint&) {}
void EditMode_Measure::drawOverlay(PatternPainter&) {}
