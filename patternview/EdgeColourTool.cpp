// Tool 7: edge colour.

#include "patternview/EditModes.h"

void EditMode_EdgeColor::onMouseMove(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onClick(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onDragEnd(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onSetCursor(int, int) {}
void EditMode_EdgeColor::drawOverlay(PatternPainter&) {}
