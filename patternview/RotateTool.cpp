// Tool 3: rotate.

#include "patternview/EditModes.h"

void EditMode_Rotate::onMouseMove(unsigned, const QPoint&) {}
void EditMode_Rotate::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_Rotate::onClick(unsigned, const QPoint&) {}
void EditMode_Rotate::onDragEnd(unsigned, const QPoint&) {}
void EditMode_Rotate::onDoubleClick(unsigned, const QPoint&) {}
void EditMode_Rotate::drawOverlay(PatternPainter&) {}
