// Tool 8: measure. Two clicks on part corners report their page positions and their distance.

#include <cmath>

#include "core/hooks/CoreUi.h"
#include "core/settings/Options.h"
#include "patternview/EditModes.h"
#include "patternview/PatternViewState.h"
#include "patternview/ToolOverlay.h"

namespace {

constexpr int kStringMeasureInches = 397;
constexpr int kStringMeasureMillimetres = 398;

// Whole millimetres of a distance, 0 for one too large for an int.
int wholeMillimetres(double d)
{
    return std::isfinite(d) && std::fabs(d) < 2e9 ? static_cast<int>(d) : 0;
}

} // namespace

void EditMode_Measure::onMouseMove(unsigned flags, const QPoint& point)
{
    if (flags & kMouseFlagLeft)
        return;
    ViewInteractionState& s = view()->interaction;
    CPartEdge* hover = view()->picker.nearestVertex(point);
    if (hover == s.hoverEdge)
        return;
    s.hoverEdge = hover;
    view()->requestRepaint();
}

void EditMode_Measure::onClick(unsigned, const QPoint& point)
{
    ViewInteractionState& s = view()->interaction;
    CPartEdge* picked = view()->picker.nearestVertex(point);
    if (s.markedEdge == nullptr) {
        s.markedEdge = picked;
        s.hoverEdge = nullptr;
    } else if (picked == s.markedEdge) {
        s.markedEdge = nullptr;
        s.hoverEdge = nullptr;
    } else if (picked != nullptr) {
        // The marks stay on screen while the message is up.
        qvx::Vec2 a, b;
        if (partEdgeStart(s.markedEdge, a) && partEdgeStart(picked, b)) {
            const double d = qvx::distance(a, b);
            if (iLengthUnitID == 1)
                showMessage(kStringMeasureInches, MsgButtons::Ok, MsgIcon::Information,
                            {a.x, a.y, b.x, b.y, d / 25.4, wholeMillimetres(d)});
            else
                showMessage(kStringMeasureMillimetres, MsgButtons::Ok, MsgIcon::Information, {a.x, a.y, b.x, b.y, d});
        }
        s.markedEdge = nullptr;
        s.hoverEdge = nullptr;
    }
    view()->requestRepaint();
}

void EditMode_Measure::drawOverlay(PatternPainter& painter)
{
    const PatternViewState& view = *this->view();
    const ViewInteractionState& s = view.interaction;
    const QColor mark = toolMarkPen().colour;
    qvx::Vec2 first, hover;
    const bool hasFirst = partEdgeStart(s.markedEdge, first), hasHover = partEdgeStart(s.hoverEdge, hover);
    if (hasFirst)
        drawCornerCircle(painter, view.pageToScreen(first), mark, mark);
    if (hasHover)
        drawCornerCircle(painter, view.pageToScreen(hover), mark, mark);
    if (hasFirst && hasHover) {
        painter.setPen(toolMarkPen(3.0));
        painter.drawLine(view.pageToScreen(first), view.pageToScreen(hover));
    }
}
