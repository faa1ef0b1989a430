/*
 * Carries out edits and view movements on the current document's pattern. An edit changes elements
 * or flap flags first, then refreshes what is derived from them, and records its undo step after
 * the change. Flap setters end in commitPatternEdit, which updates extent and fold lines and hands
 * over to finishMove for the page grid, undo step and repaint. Deletions also have to drop
 * pointers held by the selection and the interaction state before an element is destroyed.
 */
#include "patternview/ViewCommands.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "patternview/PatternViewState.h"

namespace {

CPattern* currentPattern()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->pattern : nullptr;
}

// Elements that leave the pattern must not stay in the view's interaction state.
void forgetElements(PatternViewState& view)
{
    // These are cleared without checking whether they refer to a removed element. The hover and
    // marked edges can stay, because the callers remove texts, images and groups but no parts.
    ViewInteractionState& s = view.interaction;
    s.elementJustAdded = nullptr;
    s.rotationElement = nullptr;
    s.highlightElements.clear();
}

// Removes the groups that lost all their members (an emptied group may empty its owner too),
// then dissolves those left with one member.
void tidyGroups(CPattern& pattern)
{
    // The list may change when a group is removed, so the inner loop stops there and the search
    // starts again. With group B as the only member of group A and B empty, the first pass removes
    // B, the second removes A and the third finds nothing and ends the loop.
    for (bool removed = true; removed;) {
        removed = false;
        for (TKgroup* group : pattern.groups)
            if (group->members.empty()) {
                pattern.detachElement(group);
                deleteElement(group);
                removed = true;
                break;
            }
    }
    pattern.dissolveSingleMemberGroups();
}

// Midpoint of one side of a part edge on the page; false when the side has no part.
bool sideMidpoint(const CHalfEdge* h, qvx::Vec2& out)
{
    if (h == nullptr || h->next == nullptr || h->face == nullptr || h->face->part == nullptr)
        return false;
    const TKpart* part = h->face->part;
    // Corners are relative to the part: with the part at x = 50 and corners at x = 10 and 30, the
    // midpoint is at page x = 70.
    out = {part->x + (h->pos2D.x + h->next->pos2D.x) / 2.0, part->y + (h->pos2D.y + h->next->pos2D.y) / 2.0};
    return true;
}

CHalfEdge* markedSide(PatternViewState& view)
{
    // A non-null result also guarantees that there is a pattern and a marked edge, so the flap
    // commands test this result alone before using either.
    CPartEdge* edge = view.interaction.markedEdge;
    return currentPattern() != nullptr && edge != nullptr ? edge->thisSide : nullptr;
}

void refreshMerges(CHalfEdge* h)
{
    // Call this after the hasFlap flags are set, with a non-null `h`. Both sides are refreshed
    // because a command may have changed either of them.
    refreshEdgeFlapMerge(h);
    if (h->partner != nullptr)
        refreshEdgeFlapMerge(h->partner);
}

} // namespace

void commitPatternEdit(PatternViewState& view)
{
    CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return;
    // Extent and fold lines are brought up to date before finishMove, so that its undo step is
    // recorded after them.
    pattern->updateExtent(true);
    classifyFoldLines(pattern);
    finishMove(view);
}

void finishMove(PatternViewState& view)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    view.updatePageGrid(false);
    doc->pushUndo(kUndoPatternEdit);
    if (g_checkOverlaps)
        doc->pattern->flagOverlappingParts();
    ++view.patternRevision;
    view.requestRepaint();
    view.interaction.hoverEdge = nullptr;
}

void nudgeSelected(PatternViewState& view, int dx, int dy, double step)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr || doc->selection.empty())
        return;
    // All elements move before the single pushUndo, so one undo step covers the whole selection.
    // With dx = -1 and step = 0.5 each move is 0.5 mm to the left.
    for (TKelement* element : doc->selection)
        element->move(dx * step, dy * step);
    doc->pushUndo(kUndoPatternEdit);
    if (g_checkOverlaps)
        doc->pattern->flagOverlappingParts();
    view.requestRepaint();
}

void deleteSelectedElements(PatternViewState& view)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr || doc->selection.empty())
        return;
    CPattern& pattern = *doc->pattern;
    // The selection may list an element twice: each one leaves and is destroyed once.
    std::vector<TKelement*> removed;
    std::unordered_set<const TKelement*> seen;
    for (TKelement* element : doc->selection) {
        if (element->kind != kElementText && element->kind != kElementImage)
            continue;
        if (!seen.insert(element).second)
            continue;
        // Elements are just detached here and destroyed at the end, because the selection still
        // points at them until clearSelection has run.
        pattern.detachElement(element);
        removed.push_back(element);
    }
    doc->clearSelection(true);
    if (!removed.empty()) {
        // Skipped when the selection held nothing but parts or groups: the selection is emptied
        // all the same, but no undo step is recorded.
        forgetElements(view);
        tidyGroups(pattern);
        doc->pushUndo(kUndoPatternEdit);
        view.updatePageGrid(false);
        for (TKelement* element : removed)
            deleteElement(element);
    }
    view.requestRepaint();
}

std::optional<QPoint> centreViewOnEdge(PatternViewState& view, const CPartEdge* edge)
{
    if (currentPattern() == nullptr || edge == nullptr || edge->thisSide == nullptr)
        return std::nullopt;
    const CHalfEdge* h = edge->thisSide;
    qvx::Vec2 a, b;
    if (h->partner == nullptr || !sideMidpoint(h, a) || !sideMidpoint(h->partner, b))
        return std::nullopt;
    // The target is halfway between the midpoints of the two sides, which may lie on different
    // parts.
    const qvx::Vec2 c = (a + b) * 0.5;
    const double hw = view.clientWidth / 2, hh = view.clientHeight / 2;
    const QPoint cp = view.pageToScreen(c);
    // Pan is kept in page units, hence the division of the pixel distance by the zoom. The pan
    // must be done before `ap` is measured, since the zoom factor depends on the distance from the
    // new centre.
    view.panX += (hw - cp.x()) / view.zoom;
    view.panY += (hh - cp.y()) / view.zoom;
    // Zoom out just far enough that this side's midpoint lies inside the client area. A client
    // under 2 px has no room for it: the view then only pans.
    const QPoint ap = view.pageToScreen(a);
    const double dx = std::fabs(ap.x() - hw), dy = std::fabs(ap.y() - hh);
    double f = 1.0;
    // With hw = 400 and the midpoint 500 px from the centre, f is 400 / 500 = 0.8. The smaller
    // factor of the two directions wins, and f never exceeds 1, so this does not zoom in.
    if (dx > hw)
        f = hw / dx;
    if (dy > hh)
        f = std::min(f, hh / dy);
    if (f > 0.0 && std::isfinite(f))
        view.zoom *= f;
    // Measured again because the zoom may have changed since `ap`.
    const QPoint cursor = view.pageToScreen(a);
    view.requestRepaint();
    return cursor;
}

void zoomToSelection(PatternViewState& view)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->selection.empty())
        return;
    // The first element replaces these start values, and the selection is known not to be empty.
    // Taking both x and x + width into min and max copes with negative sizes: x = 100 with width
    // -40 gives 60 to 100.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const TKelement* e : doc->selection) {
        x0 = std::min({x0, e->x, e->x + e->width});
        x1 = std::max({x1, e->x, e->x + e->width});
        y0 = std::min({y0, e->y, e->y + e->height});
        y1 = std::max({y1, e->y, e->y + e->height});
    }
    const double hw = view.clientWidth / 2, hh = view.clientHeight / 2;
    const QPoint cp = view.pageToScreen({(x0 + x1) / 2.0, (y0 + y1) / 2.0});
    view.panX += (hw - cp.x()) / view.zoom;
    view.panY += (hh - cp.y()) / view.zoom;
    // A box without width or height fits the other direction only; a point only pans.
    const double w = x1 - x0, h = y1 - y0;
    // Half the client less the margin, divided by half the box. A client 1000 px wide and a box
    // 200 mm wide give (500 - 50) / 100 = 4.5 px per mm. The smaller of the two results is used so
    // that the box fits both ways.
    const double byWidth = w > 0.0 ? (hw - 0.05 * view.clientWidth) / (w / 2.0) : INFINITY;
    const double byHeight = h > 0.0 ? (hh - 0.051 * view.clientHeight) / (h / 2.0) : INFINITY;
    const double z = std::min(byWidth, byHeight);
    if (std::isfinite(z) && z > 0.0)
        view.zoom = z;
    view.requestRepaint();
}

void switchMarkedEdgeFlap(PatternViewState& view)
{
    CHalfEdge* h = markedSide(view);
    if (h == nullptr)
        return;
    CPartEdge* edge = view.interaction.markedEdge;
    if (h->partner != nullptr) {
        // Each side is inverted by itself: a flap on one side changes over to the other, while
        // flaps on both sides become none, and none becomes both.
        h->hasFlap = !h->hasFlap;
        h->partner->hasFlap = !h->partner->hasFlap;
    } else if (edge->openEdgeStyle != 0) {
        // On an edge without a partner, any non-zero style counts as having a flap. Styles 2 and 3
        // are therefore not remembered: switching off and on again gives style 1.
        edge->openEdgeStyle = 0;
        h->hasFlap = false;
    } else {
        edge->openEdgeStyle = 1;
        h->hasFlap = true;
    }
    refreshMerges(h);
    CPattern* pattern = currentPattern();
    pattern->updateExtent(true);
    view.interaction.hoverEdge = nullptr;
    classifyFoldLines(pattern);
    view.updatePageGrid(false);
    g_pGFdoc->pushUndo(kUndoPatternEdit);
    view.requestRepaint();
}

void setMarkedEdgeFlapPair(PatternViewState& view, bool thisSide, bool other)
{
    CHalfEdge* h = markedSide(view);
    if (h == nullptr)
        return;
    h->hasFlap = thisSide;
    // Without a partner `other` has no effect, and openEdgeStyle is left as it is.
    if (h->partner != nullptr)
        h->partner->hasFlap = other;
    refreshMerges(h);
    commitPatternEdit(view);
}

void addMarkedBorderEdgeFlap(PatternViewState& view, int style)
{
    CHalfEdge* h = markedSide(view);
    if (h == nullptr)
        return;
    // switchMarkedEdgeFlap reads style 0 as no flap, so `style` has to be non-zero here; the
    // commands pass 1 to 3.
    view.interaction.markedEdge->openEdgeStyle = style;
    h->hasFlap = true;
    refreshMerges(h);
    commitPatternEdit(view);
}

void removeMarkedEdgeFlap(PatternViewState& view)
{
    CHalfEdge* h = markedSide(view);
    if (h == nullptr)
        return;
    h->hasFlap = false;
    view.interaction.markedEdge->openEdgeStyle = 0;
    refreshMerges(h);
    commitPatternEdit(view);
}

bool runFlapCommand(PatternViewState& view, int commandId)
{
    // True means the id is a flap command, not that something changed: without a marked edge the
    // command does nothing and the result is still true.
    switch (commandId) {
    case 32881: switchMarkedEdgeFlap(view); return true;
    case 32917: setMarkedEdgeFlapPair(view, true, false); return true;
    case 32916: setMarkedEdgeFlapPair(view, false, true); return true;
    case 32919: setMarkedEdgeFlapPair(view, false, false); return true;
    case 32920: setMarkedEdgeFlapPair(view, true, true); return true;
    case 32931: addMarkedBorderEdgeFlap(view, 1); return true;
    case 32932: addMarkedBorderEdgeFlap(view, 2); return true;
    case 32933: addMarkedBorderEdgeFlap(view, 3); return true;
    case 32934: removeMarkedEdgeFlap(view); return true;
    default: return false;
    }
}

void deleteSelectedText(PatternViewState& view)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr || doc->selection.empty() ||
        doc->selection.front()->kind != kElementText)
        return;
    CPattern& pattern = *doc->pattern;
    // The pointer is kept because clearSelection empties the list it comes from. The text is
    // destroyed after the selection and the interaction state have let go of it.
    TKelement* text = doc->selection.front();
    pattern.detachElement(text);
    doc->clearSelection(true);
    forgetElements(view);
    deleteElement(text);
    pattern.dissolveSingleMemberGroups();
    pattern.updateExtent(true);
    view.updatePageGrid(false);
    doc->pushUndo(kUndoPatternEdit);
    view.requestRepaint();
}
