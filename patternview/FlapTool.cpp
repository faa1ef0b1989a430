// Tool 2: flaps.

#include "patternview/EditModes.h"

void EditMode_Flap::onMouseMove(unsigned, const QPoint&) {}
void EditMode_Flap::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_Flap::onClick(unsigned, const QPoint&) {}
void EditMode_Flap::onDragEnd(unsigned, const QPoint&) {}
void EditMode_Flap::onSetCursor(int, int) {}
void EditMode_Flap::drawOverlay(PatternPainter&) {}
