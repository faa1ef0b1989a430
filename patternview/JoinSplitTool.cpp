// Tool 4: join and split parts.

#include "patternview/EditModes.h"

void EditMode_JoinParts::onMouseMove(unsigned, const QPoint&) {}
void EditMode_JoinParts::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_JoinParts::onClick(unsigned, const QPoint&) {}
void EditMode_JoinParts::onDragEnd(unsigned, const QPoint&) {}
void EditMode_JoinParts::drawOverlay(PatternPainter&) {}
