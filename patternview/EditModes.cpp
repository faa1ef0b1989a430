/*
 * Supplies the empty default hooks of the tools and creates the tool object for a mode number.
 * Since a hook that a tool leaves out falls back to an empty one, the view can forward events
 * without asking which tool is current.
 */
#include "patternview/EditModes.h"

// The base hooks do nothing; each tool overrides those it needs (one file per tool).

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

// The caller owns the result but must keep the view alive, and must expect null for modes outside
// 2 to 8.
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
