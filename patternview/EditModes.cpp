#include "patternview/EditModes.h"

// The hooks do nothing until each tool's own behaviour is added.

void IEditMode::onMouseMove(unsigned, const QPoint&) {}
void IEditMode::onLButtonDown(unsigned, const QPoint&) {}
void IEditMode::onReserved2() {}
void IEditMode::onClick(unsigned, const QPoint&) {}
void IEditMode::onDragEnd(unsigned, const QPoint&) {}
void IEditMode::onDoubleClick(unsigned, const QPoint&) {}
void IEditMode::onReserved6() {}
void IEditMode::onReserved7() {}
void IEditMode::onSetCursor(int, int) {}
void IEditMode::drawOverlay(PatternPainter&) {}

void EditMode_Flap::onMouseMove(unsigned, const QPoint&) {}
void EditMode_Flap::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_Flap::onClick(unsigned, const QPoint&) {}
void EditMode_Flap::onDragEnd(unsigned, const QPoint&) {}
void EditMode_Flap::onSetCursor(int, int) {}
void EditMode_Flap::drawOverlay(PatternPainter&) {}

void EditMode_Rotate::onMouseMove(unsigned, const QPoint&) {}
void EditMode_Rotate::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_Rotate::onClick(unsigned, const QPoint&) {}
void EditMode_Rotate::onDragEnd(unsigned, const QPoint&) {}
void EditMode_Rotate::onDoubleClick(unsigned, const QPoint&) {}
void EditMode_Rotate::drawOverlay(PatternPainter&) {}

void EditMode_JoinParts::onMouseMove(unsigned, const QPoint&) {}
void EditMode_JoinParts::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_JoinParts::onClick(unsigned, const QPoint&) {}
void EditMode_JoinParts::onDragEnd(unsigned, const QPoint&) {}
void EditMode_JoinParts::drawOverlay(PatternPainter&) {}

void EditMode_Text::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_Text::onClick(unsigned, const QPoint&) {}
void EditMode_Text::onDragEnd(unsigned, const QPoint&) {}
void EditMode_Text::onDoubleClick(unsigned, const QPoint&) {}
void EditMode_Text::onSetCursor(int, int) {}

void EditMode_2D3D::onMouseMove(unsigned, const QPoint&) {}
void EditMode_2D3D::onDoubleClick(unsigned, const QPoint&) {}
void EditMode_2D3D::drawOverlay(PatternPainter&) {}

void EditMode_EdgeColor::onMouseMove(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onLButtonDown(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onClick(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onDragEnd(unsigned, const QPoint&) {}
void EditMode_EdgeColor::onSetCursor(int, int) {}
void EditMode_EdgeColor::drawOverlay(PatternPainter&) {}

void EditMode_Measure::onMouseMove(unsigned, const QPoint&) {}
void EditMode_Measure::onClick(unsigned, const QPoint&) {}
void EditMode_Measure::drawOverlay(PatternPainter&) {}

std::unique_ptr<IEditMode> createEditMode(int mode, PatternViewState* view)
{
    switch (mode) {
    case 2: return std::make_unique<EditMode_Flap>(view);
    case 3: return std::make_unique<EditMode_Rotate>(view);
    case 4: return std::make_unique<EditMode_JoinParts>(view);
    case 5: return std::make_unique<EditMode_Text>(view);
    case 6: return std::make_unique<EditMode_2D3D>(view);
    case 7: return std::make_unique<EditMode_EdgeColor>(view);
    case 8: return std::make_unique<EditMode_Measure>(view);
    default: return nullptr;
    }
}
