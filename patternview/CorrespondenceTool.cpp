// Tool 6: part list and 2D/3D correspondence.

#include "patternview/EditModes.h"

void EditMode_2D3D::onMouseMove(unsigned, const QPoint&) {}
void EditMode_2D3D::onDoubleClick(unsigned, const QPoint&) {}
void EditMode_2D3D::drawOverlay(PatternPainter&) {}
