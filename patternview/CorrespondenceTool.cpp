// Tool 6: part list and 2D/3D correspondence. Hovering a cut edge highlights the whole seam
// along which its part meets the part on the other side; a double click on a face selects its
// part, marks the face for the 3D view and turns the 3D camera towards it.

#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/EditModes.h"
#include "patternview/PatternGestures.h"
#include "patternview/PatternViewState.h"
#include "patternview/ToolOverlay.h"

namespace {

const TKpart* partOf(const CHalfEdge* h)
{
    return h != nullptr && h->face != nullptr ? h->face->part : nullptr;
}

// Whether the boundary half-edge `h` continues the seam with `part`: it has a partner there
// that is not `neighbour` (the half-edge it was reached from).
bool continuesSeam(const CHalfEdge* h, const TKpart* part, const CHalfEdge* neighbour)
{
    return h != nullptr && part != nullptr && h->partner != nullptr && h->partner != neighbour &&
           partOf(h->partner) == part;
}

// Number of corners of the part's faces: no boundary walk of the part is longer.
std::size_t cornerCount(const TKpart& part)
{
    std::size_t n = 0;
    for (const CFace* face : part.faces)
        n += face->corners.size();
    return n;
}

// The maximal run of consecutive boundary half-edges of `hovered`'s part that meet the part of
// its partner, in boundary order. A part that meets that part along its whole boundary gives
// every boundary half-edge once.
void collectSeam(CHalfEdge* hovered, std::vector<CHalfEdge*>& chain)
{
    chain.clear();
    const TKpart* own = partOf(hovered);
    if (own == nullptr || hovered->partner == nullptr)
        return;
    const TKpart* other = partOf(hovered->partner);
    const std::size_t limit = cornerCount(*own);
    CHalfEdge* start = hovered;
    for (std::size_t steps = 0; steps < limit; ++steps) {
        CHalfEdge* previous = prevOutlineEdge(start);
        if (!continuesSeam(previous, other, start))
            break;
        start = previous;
        if (start == hovered) {
            // The whole boundary meets the other part: take it once, walking backwards.
            CHalfEdge* h = hovered;
            do {
                chain.push_back(h);
                h = prevOutlineEdge(h);
            } while (h != nullptr && h != hovered && chain.size() < limit);
            return;
        }
    }
    chain.push_back(start);
    for (CHalfEdge* h = nextOutlineEdge(start); continuesSeam(h, other, chain.back()) && h != start && chain.size() < limit;
         h = nextOutlineEdge(h))
        chain.push_back(h);
}

} // namespace

void EditMode_2D3D::onMouseMove(unsigned flags, const QPoint& point)
{
    PatternViewState& view = *this->view();
    if (flags & kMouseFlagLeft) {
        if (!viewerMode && view.defaultDrag)
            view.defaultDrag(flags, point);
        return;
    }
    ViewInteractionState& s = view.interaction;
    CHalfEdge* hovered = view.picker.nearestJoinableEdge(point);
    if (hovered == s.hoverHalfEdge)
        return;
    collectSeam(hovered, s.highlightChain);
    s.hoverHalfEdge = hovered;
    view.requestRepaint();
}

void EditMode_2D3D::onDoubleClick(unsigned, const QPoint& point)
{
    if (view()->gestures != nullptr)
        view()->gestures->checkFaceAt(point);
}

void EditMode_2D3D::drawOverlay(PatternPainter& painter)
{
    const PatternViewState& view = *this->view();
    const ViewInteractionState& s = view.interaction;
    if (s.highlightChain.empty())
        return;
    painter.setPen(toolMarkPen(3.0));
    for (const CHalfEdge* h : s.highlightChain) {
        drawHalfEdgeLine(painter, view, h);
        drawHalfEdgeLine(painter, view, h != nullptr ? h->partner : nullptr);
    }
    auto arrow = [&](const CHalfEdge* h) {
        qvx::Vec2 from, to;
        if (h != nullptr && h->partEdge != nullptr && computeJoinArrow(view, *h->partEdge, from, to))
            drawJoinArrow(painter, view, from, to);
    };
    if (bShowAllJoiningArrows)
        for (const CHalfEdge* h : s.highlightChain)
            arrow(h);
    else
        arrow(s.hoverHalfEdge);
}
