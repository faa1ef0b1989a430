// Tool 5: text.

#include "patternview/EditModes.h"

void EditMode_Text::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_Text::onClick(unsigned, const QPoint&) {}
void EditMode_Text::onDragEnd(unsigned, const QPoint&) {}
void EditMode_Text::onDoubleClick(unsigned, const QPoint&) {}
void EditMode_Text::onSetCursor(int, int) {}
