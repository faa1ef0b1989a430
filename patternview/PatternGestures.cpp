/*
 * Turns mouse, wheel and key input on the pattern view into selection, drags, zooming, panning and
 * calls to the current edit tool. A left press decides what the drag will be and stores that
 * choice in view_.interaction; mouseMove then applies each small movement, and lButtonUp tells a
 * click from a drag, finishes the change and records one undo step for it. The global g_editMode
 * picks the branch at almost every stage, with some modes handled here and others passed to
 * view_.currentTool. Screen points are in pixels, while elements, pan and guide lines are in page
 * units, so distances are divided by the zoom.
 */
#include "patternview/PatternGestures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <Qt>

#include "core/document/Document.h"
#include "core/document/ElementClipboard.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "patternview/PatternViewState.h"
#include "patternview/ViewCommands.h"

namespace {

constexpr double kStep15 = 0.2617993877991494; // 15 degrees
constexpr double kStep3 = 0.05235987755982988; // 3 degrees
constexpr double kPi = 3.14159265358979323846;
constexpr int kRepaintHint = 0;

// The static inside the function is built on first use, so the callback can be set at any time,
// even during start-up. It is shared by every PatternGestures object and stays empty until
// setFaceCheckGlide is called, which is why checkFaceAt tests it first.
std::function<void(double, double)>& faceCheckGlide()
{
    static std::function<void(double, double)> glide;
    return glide;
}

GFdoc* document()
{
    return g_pGFdoc;
}

// Most handlers test this before they touch the document, since both the document and its pattern
// may be null.
bool hasPattern()
{
    return g_pGFdoc != nullptr && g_pGFdoc->pattern != nullptr;
}

// A release farther than 3 px from the press is a drag.
bool isDrag(const QPoint& press, const QPoint& release)
{
    // Compares squared lengths, so no root is needed. A release 2 px right and 2 px down gives 8
    // and is still a click; 3 px and 1 px give 10 and count as a drag. Exactly 3 px along one axis
    // gives 9, a click.
    const int dx = release.x() - press.x(), dy = release.y() - press.y();
    return dx * dx + dy * dy > 9;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i])
            return false;
    }
    return true;
}

// Resize handles apply only when one image is the whole selection; a second selected element makes
// this null and so switches them off for presses, drags and the cursor alike.
TKelement* singleSelectedImage()
{
    GFdoc* doc = document();
    if (doc == nullptr || doc->selection.size() != 1 || doc->selection[0]->kind != kElementImage)
        return nullptr;
    return doc->selection[0];
}

void updateAllViews()
{
    coreUi().updateAllViews(kRepaintHint);
}

// Whether the current tool is one of `tools`.
bool inTools(std::initializer_list<int> tools)
{
    return std::find(tools.begin(), tools.end(), g_editMode) != tools.end();
}

} // namespace

void setFaceCheckGlide(std::function<void(double rotationX, double rotationY)> glide)
{
    faceCheckGlide() = std::move(glide);
}

// Only the first line of the text is looked at, and it must begin with the scheme; a leading space
// or an address further along does not count.
bool isLinkText(const TKstring& text)
{
    if (text.lines.empty())
        return false;
    return startsWithNoCase(text.lines[0], "http://") || startsWithNoCase(text.lines[0], "https://");
}

// The callback lets other code run the same drag through the view. It captures this object's
// address, so the object must stay where it is for as long as the view holds the callback.
PatternGestures::PatternGestures(PatternViewState& view) : view_(view), picker_(view.picker)
{
    view_.defaultDrag = [this](unsigned flags, const QPoint& point) { defaultDrag(flags, point); };
    view_.gestures = this;
}

PatternGestures::~PatternGestures()
{
    // If a newer object has registered itself with the same view, its pointer and callback must
    // survive, so they are cleared only when they still belong to this one.
    if (view_.gestures == this) {
        view_.gestures = nullptr;
        view_.defaultDrag = nullptr;
    }
}

// Only resets the flags and does not repaint; callers that need the change on screen have to
// update the view themselves.
void PatternGestures::clearCheckedFaces()
{
    if (!hasPattern())
        return;
    for (TKpart* part : document()->pattern->parts)
        for (CFace* face : part->faces)
            face->highlighted = false;
}

// --- left button ------------------------------------------------------------------------------

void PatternGestures::lButtonDown(unsigned flags, const QPoint& point)
{
    ViewInteractionState& s = view_.interaction;
    s.buttonDownPoint = point;
    s.lastMousePoint = point;
    // A press in this corner starts nothing else, neither a selection nor a pan. The command waits
    // for the release, so moving out of the corner before letting go cancels it.
    if (picker_.isInViewerModeCorner(point)) {
        s.viewerCornerPressed = true;
        return;
    }
    s.buttonHeld = true;
    if (!hasPattern())
        return;
    // Pressing on an already selected element keeps the checked faces, so a part can be dragged
    // without losing its mark. Pressing empty space or an unselected element clears them.
    const TKelement* under = picker_.elementAt(point, kPickAny);
    if (under == nullptr || !under->selected)
        clearCheckedFaces();
    // A guide line under the pointer wins over elements and tools. The kind is 1 for the line that
    // sets x, 2 for the one that sets y and 3 for both at once; 0 means none was hit.
    s.guideDragKind = g_showGuide ? picker_.guideLineAt(point) : 0;
    if (s.guideDragKind != 0)
        return;
    if (inTools({1, 6}))
        beginSelectOrDrag(flags, point);
    else if (inTools({2, 3, 4, 5, 7}) && view_.currentTool)
        view_.currentTool->onLButtonDown(flags, point);
}

// The order of the tests sets the priority: a resize handle of the selected image, then a rotation
// handle, then an element, then empty space. The first two return early, so grabbing a handle
// leaves the selection as it is.
void PatternGestures::beginSelectOrDrag(unsigned flags, const QPoint& point)
{
    GFdoc* doc = document();
    ViewInteractionState& s = view_.interaction;
    if (g_editMode == 6)
        clearCheckedFaces();
    s.elementJustAdded = nullptr;
    if (doc == nullptr || doc->pattern == nullptr)
        return;

    if (TKelement* image = singleSelectedImage()) {
        if (const int code = picker_.imageHandleAt(*image, point); code != 0) {
            s.imageHandle = code;
            s.changedByDrag = true;
            // dragImageHandle works out each new box from this saved one rather than from the
            // previous step, so a long drag builds up no rounding error and the aspect ratio stays
            // that of the start.
            s.savedImageBox[0] = image->x;
            s.savedImageBox[1] = image->y;
            s.savedImageBox[2] = image->width;
            s.savedImageBox[3] = image->height;
            return;
        }
    }
    if (TKelement* handled = picker_.rotationHandleAt(point)) {
        s.rotationElement = handled;
        // The total is the angle already applied since the press. It starts at 0 because the
        // handle stands straight above the pivot, which is also the zero direction in
        // dragRotationHandle.
        s.rotationAngleStep = 0.0;
        s.rotationAngleTotal = 0.0;
        s.rotationPivot = handled->centre();
        // The handle sits 10 px above the middle of the box's top side; it turns with the element.
        const QPoint tl = view_.pageToScreen({handled->x, handled->y});
        const QPoint br = view_.pageToScreen({handled->x + handled->width, handled->y + handled->height});
        s.rotationArmEnd = view_.screenToPage(QPoint((tl.x() + br.x()) / 2, tl.y() - 10));
        return;
    }

    // Without Shift or Ctrl an unselected element replaces the selection. With either key it is
    // added at once, while an already selected one is released only on button up, because the
    // press may still turn into a drag of the whole selection.
    const bool shift = (flags & kMouseFlagShift) != 0, ctrl = (flags & kMouseFlagControl) != 0;
    bool changed = true;
    if (TKelement* e = picker_.elementAt(point, kPickAny)) {
        if (!shift && !ctrl) {
            if (e->selected)
                changed = false; // a following drag moves the whole selection
            else
                doc->selectOnly(e);
        } else if (!e->selected) {
            doc->addToSelection(e, true);
            // Remembered so that the release of this same click does not take the element straight
            // out of the selection again; see toggleOffClickedElement.
            s.elementJustAdded = e;
        } else {
            changed = false; // stays selected; a click releases it
        }
    } else if (shift && !ctrl) {
        changed = false;
    } else {
        // On empty space a plain press resets the edit state before the rubber band starts. With
        // Ctrl the selection is kept, so the band toggles elements against it. Shift alone does
        // neither.
        if (!shift && !ctrl)
            view_.resetEditState(true);
        if (g_editMode != 6)
            s.rubberBandActive = true;
    }
    if (changed)
        updateAllViews();
}

void PatternGestures::lButtonUp(unsigned flags, const QPoint& point)
{
    ViewInteractionState& s = view_.interaction;
    if (s.viewerCornerPressed) {
        s.viewerCornerPressed = false;
        if (picker_.isInViewerModeCorner(point)) {
            if (sendCommand)
                sendCommand(32956);
            return;
        }
    }
    s.guideDragKind = 0;
    if (!hasPattern())
        return;
    // This must run before rotationElement is cleared below, since finishChangedDrag reads it to
    // decide whether the element may snap.
    if (s.changedByDrag)
        finishChangedDrag(flags, point);
    if (g_editMode == 1 && s.rotationElement != nullptr) {
        s.rotationElement = nullptr;
        view_.requestRepaint();
    }
    IEditMode* tool = view_.currentTool.get();
    if (isDrag(s.buttonDownPoint, point)) {
        if (g_editMode == 1 && s.rubberBandActive) {
            rubberBandSelect(point);
            s.highlightElements.clear();
            view_.requestRepaint();
            s.rubberBandActive = false;
            updateAllViews();
        } else if (g_editMode == 6) {
            document()->clearSelection(true);
            view_.requestRepaint();
        } else if (inTools({2, 3, 4, 5, 7})) {
            if (tool)
                tool->onDragEnd(flags, point);
            s.rubberBandActive = false;
            updateAllViews();
        }
        return;
    }
    s.rubberBandActive = false;
    // The link is offered first because a click that opens it must not also change the selection
    // or reach the tool. If the user declines, the click goes on as an ordinary one.
    if (g_editMode != 5 && offerLinkAt(point))
        return;
    if (inTools({1, 6})) {
        toggleOffClickedElement(flags, point);
    } else if (inTools({2, 3, 4, 5, 7, 8})) {
        if (tool)
            tool->onClick(flags, point);
        updateAllViews();
    }
}

void PatternGestures::finishChangedDrag(unsigned flags, const QPoint& point)
{
    GFdoc* doc = document();
    ViewInteractionState& s = view_.interaction;
    // Snapping applies only to a plain move of one element that really left the press point. After
    // a resize or a rotation it would shift the box the user has just set.
    if (point != s.buttonDownPoint && (bSnapToGrid || g_showGuide) && doc->selection.size() == 1 &&
        s.imageHandle == 0 && s.rotationElement == nullptr) {
        view_.snapElementToGuides(*doc->selection[0], (flags & kKeyFlagAlt) != 0);
        view_.requestRepaint();
    }
    s.changedByDrag = false;
    if (g_checkOverlaps)
        doc->pattern->flagOverlappingParts();
    view_.requestRepaint();
    // Pushed after the snap and the overlap check, so the whole drag, however many mouse moves it
    // took, ends as one undo step holding the final positions.
    doc->pushUndo(kUndoPatternEdit);
    s.imageHandle = 0;
}

bool PatternGestures::offerLinkAt(const QPoint& point)
{
    // The cast relies on kPickTexts returning nothing but text elements.
    auto* text = static_cast<TKstring*>(picker_.elementAt(point, kPickTexts));
    if (text == nullptr || !isLinkText(*text))
        return false;
    // A copy, because the text is not consulted again once the message has been shown and the edit
    // state reset.
    const std::string url = text->lines[0];
    if (showMessage(346, MsgButtons::YesNo, MsgIcon::Question, {url}) != MsgResult::Yes)
        return false;
    view_.resetEditState(true);
    view_.requestRepaint();
    if (openLink)
        openLink(url);
    return true;
}

void PatternGestures::toggleOffClickedElement(unsigned flags, const QPoint& point)
{
    TKelement* e = picker_.elementAt(point, kPickAny);
    if (e == nullptr || !e->selected || (flags & (kMouseFlagShift | kMouseFlagControl)) == 0 ||
        e == view_.interaction.elementJustAdded)
        return;
    document()->removeFromSelection(e);
    updateAllViews();
}

// Each element inside the band changes its state: selected ones drop out and the others join.
// After a plain press the selection was reset, so the band then simply selects; with Ctrl it adds
// and removes.
void PatternGestures::rubberBandSelect(const QPoint& point)
{
    std::vector<TKelement*> inside;
    picker_.elementsInRect(point, inside);
    GFdoc* doc = document();
    for (TKelement* e : inside) {
        if (e->selected)
            doc->removeFromSelection(e);
        else
            doc->addToSelection(e, false);
    }
}

// --- moves --------------------------------------------------------------------------------------

void PatternGestures::mouseMove(unsigned flags, const QPoint& point)
{
    ViewInteractionState& s = view_.interaction;
    const unsigned anyButton = kMouseFlagLeft | kMouseFlagRight | kMouseFlagMiddle;
    // In viewer mode the left button pans too, so the tools in the viewer branch below receive
    // moves only while no button is down.
    const unsigned panButtons = viewerMode ? anyButton : (kMouseFlagRight | kMouseFlagMiddle);
    if ((flags & kMouseFlagRight) && (flags & kKeyFlagAlt)) {
        const int travel = (point.x() - s.lastMousePoint.x()) + (point.y() - s.lastMousePoint.y());
        // Moving right or down enlarges: 20 px of travel gives a factor of 1.1. The clamp limits a
        // single jump to between a fifth and five times, and the zoom is taken about the press
        // point, so that spot stays still.
        const double factor = std::clamp(travel * 0.005 + 1.0, 0.2, 5.0);
        const double zoom = std::clamp(view_.zoom * factor, view_.minimumZoom(), 1000.0);
        if (zoom != view_.zoom)
            zoomAbout(zoom, s.buttonDownPoint);
        view_.requestRepaint();
    } else if (flags & panButtons) {
        if (!s.buttonHeld)
            return;
        panByMouse(point);
    } else if (viewerMode) {
        if (inTools({6, 8}) && view_.currentTool)
            view_.currentTool->onMouseMove(flags, point);
    } else if (s.guideDragKind != 0) {
        dragGuideLine(point);
    } else if (inTools({1, 5})) {
        defaultDrag(flags, point);
    } else if (inTools({2, 3, 4, 6, 7, 8}) && view_.currentTool) {
        view_.currentTool->onMouseMove(flags, point);
    }
    // Must come last, since panning, zooming and moving a selection all work with the distance
    // from the previous point.
    s.lastMousePoint = point;
}

void PatternGestures::panByMouse(const QPoint& point)
{
    const QPoint& last = view_.interaction.lastMousePoint;
    // Dividing by the zoom makes the page follow the pointer: at zoom 2 a move of 10 px shifts the
    // pan by 5 page units.
    view_.panX += (point.x() - last.x()) / view_.zoom;
    view_.panY += (point.y() - last.y()) / view_.zoom;
    view_.requestRepaint();
}

void PatternGestures::dragGuideLine(const QPoint& point)
{
    const qvx::Vec2 page = view_.screenToPage(point);
    const int kind = view_.interaction.guideDragKind;
    if (kind == 1 || kind == 3)
        g_guideLinePos.x = page.x;
    if (kind == 2 || kind == 3)
        g_guideLinePos.y = page.y;
    view_.requestRepaint();
}

// Picks the kind of drag from what beginSelectOrDrag stored. Moving the selection is the fallback,
// used when no handle was grabbed and no rubber band is open.
void PatternGestures::defaultDrag(unsigned flags, const QPoint& point)
{
    if ((flags & kMouseFlagLeft) == 0 || !hasPattern())
        return;
    ViewInteractionState& s = view_.interaction;
    if (s.rotationElement != nullptr) {
        dragRotationHandle(flags, point);
    } else if (s.rubberBandActive) {
        s.highlightElements.clear();
        picker_.elementsInRect(point, s.highlightElements);
    } else if (s.imageHandle != 0) {
        dragImageHandle(flags, point);
    } else {
        moveSelection(flags, point);
    }
    view_.requestRepaint();
}

void PatternGestures::dragRotationHandle(unsigned flags, const QPoint& point)
{
    ViewInteractionState& s = view_.interaction;
    const qvx::Vec2 p = view_.screenToPage(point);
    const qvx::Vec2 c = s.rotationPivot;
    // 0 is straight above the pivot; the angle grows clockwise on screen.
    double a = std::atan2(p.x - c.x, -(p.y - c.y));
    // Controls snapping to multiples of 15 degrees. Normally an angle within 3 degrees of a
    // multiple is pulled to it: 43 becomes 45, while 40 stays. Ctrl snaps every angle, as none is
    // more than 7.5 degrees from a multiple, and Alt turns snapping off, since no difference is
    // below 0.
    const double tolerance = (flags & kMouseFlagControl) ? kStep15 : (flags & kKeyFlagAlt) ? 0.0 : kStep3;
    const double k = std::floor(a / kStep15 + 0.5);
    if (std::fabs(k * kStep15 - a) < tolerance)
        a = k * kStep15;
    // The pointer gives the full angle since the press, but rotate adds to what is already turned,
    // so only the difference is applied. With 30 degrees done and the pointer now at 45, the step
    // is 15.
    s.rotationAngleStep = a - s.rotationAngleTotal;
    s.rotationElement->rotate(c, s.rotationAngleStep);
    if (g_editMode == 1)
        rotateSelectedByHandle();
    view_.updatePageGrid(false);
    if (g_checkOverlaps)
        document()->pattern->flagOverlappingParts();
    s.markedEdge = nullptr;
    s.rotationArmEnd = c + rotateVector(s.rotationArmEnd - c, s.rotationAngleStep);
    s.changedByDrag = true;
    s.rotationAngleTotal += s.rotationAngleStep;
}

// The element whose handle is held has already been turned about the pivot, so it is skipped. The
// others turn by the same step about their own centres and keep their places.
void PatternGestures::rotateSelectedByHandle()
{
    const ViewInteractionState& s = view_.interaction;
    for (TKelement* e : document()->selection)
        if (e != s.rotationElement)
            e->rotate(e->centre(), s.rotationAngleStep);
}

// The handle code tells which sides follow the pointer: 1, 2 and 3 move the left side, 6, 7 and 8
// the right, 3, 5 and 8 the top, and 1, 4 and 6 the bottom. The opposite side is held by adjusting
// both position and size.
void PatternGestures::dragImageHandle(unsigned flags, const QPoint& point)
{
    TKelement* image = singleSelectedImage();
    ViewInteractionState& s = view_.interaction;
    if (image == nullptr)
        return;
    const qvx::Vec2 p = view_.screenToPage(point);
    const double x0 = s.savedImageBox[0], y0 = s.savedImageBox[1];
    const double w0 = s.savedImageBox[2], h0 = s.savedImageBox[3];
    const double r0 = x0 + w0, b0 = y0 + h0;
    double x = x0, y = y0, w = w0, h = h0;
    const int code = s.imageHandle;
    if (code == 1 || code == 2 || code == 3) {
        x = p.x;
        w = r0 - p.x;
    }
    if (code == 6 || code == 7 || code == 8)
        w = p.x - x0;
    if (code == 1 || code == 4 || code == 6)
        h = p.y - y0;
    if (code == 3 || code == 5 || code == 8) {
        y = p.y;
        h = b0 - p.y;
    }
    const bool corner = code == 1 || code == 3 || code == 6 || code == 8;
    // The aspect ratio is kept only while no side is zero (it would divide by zero).
    if ((corner || (flags & kMouseFlagShift)) && w0 != 0.0 && h0 != 0.0 && w != 0.0 && h != 0.0) {
        // The side that is too short for the ratio is enlarged. For a saved box of 100 by 50
        // dragged to 120 by 50, the height becomes 60; dragged to 100 by 80, the width becomes
        // 160. On a corner that moves the top or left side, the origin shifts back by the growth
        // so that the opposite side stays put.
        const double r = h0 / w0;
        if (r > h / w) {
            const double grown = w * r - h;
            h = w * r;
            if (code == 3 || code == 8)
                y -= grown;
        } else {
            const double grown = h / r - w;
            w = h / r;
            if (code == 1 || code == 3)
                x -= grown;
        }
    }
    image->x = x;
    image->y = y;
    image->width = w;
    image->height = h;
    view_.updatePageGrid(false);
}

void PatternGestures::moveSelection(unsigned flags, const QPoint& point)
{
    // Nothing selected, nothing moved: no undo step either.
    if (document()->selection.empty())
        return;
    const QPoint& last = view_.interaction.lastMousePoint;
    double dx = (point.x() - last.x()) / view_.zoom;
    double dy = (point.y() - last.y()) / view_.zoom;
    // Holding X keeps the move horizontal and holding Y keeps it vertical; X wins if both are
    // down.
    if (flags & kKeyFlagX)
        dy = 0.0;
    else if (flags & kKeyFlagY)
        dx = 0.0;
    // Even at zoom 1000 one pixel is 0.001 units, so this drops just moves that are zero,
    // including those the X or Y key cancelled. They then do not mark the drag as a change.
    if (std::sqrt(dx * dx + dy * dy) <= 0.0001)
        return;
    view_.interaction.changedByDrag = true;
    for (TKelement* e : document()->selection)
        e->move(dx, dy);
    view_.updatePageGrid(false);
}

// --- double click -----------------------------------------------------------------------------

bool PatternGestures::lButtonDblClk(unsigned flags, const QPoint& point)
{
    IEditMode* tool = view_.currentTool.get();
    if (g_editMode == 5) {
        if (tool)
            tool->onDoubleClick(flags, point);
        return false;
    }
    if (auto* text = static_cast<TKstring*>(picker_.elementAt(point, kPickTexts))) {
        if (editTextElement)
            editTextElement(text, point);
        view_.resetEditState(true);
        return false;
    }
    if (g_editMode == 3 || g_editMode == 6) {
        if (tool)
            tool->onDoubleClick(flags, point);
        return false;
    }
    if (g_editMode != 1 || !hasPattern() || viewerMode)
        return false;
    if (picker_.rotationHandleAt(point) != nullptr)
        return true;
    checkFaceAt(point);
    return false;
}

void PatternGestures::applyTypedRotation(double degrees)
{
    GFdoc* doc = document();
    // A value that is not finite would turn every corner into NaN.
    if (doc == nullptr || doc->pattern == nullptr || !std::isfinite(degrees) || std::fabs(degrees) < 0.00001)
        return;
    // A positive angle turns clockwise on screen, so the minus sign makes typed positive degrees
    // turn counter-clockwise: 90 becomes about -1.571 radians. Each element turns about its own
    // centre.
    const double angle = -degrees * kPi / 180.0;
    for (TKelement* e : doc->selection)
        e->rotate(e->centre(), angle);
    view_.updatePageGrid(false);
    doc->pushUndo(kUndoPatternEdit);
    view_.requestRepaint();
}

void PatternGestures::checkFaceAt(const QPoint& point)
{
    GFdoc* doc = document();
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    // Clearing first leaves at most one checked face. A double click that hits no face therefore
    // just removes the old mark.
    clearCheckedFaces();
    CFace* face = picker_.faceAt(point);
    if (face != nullptr && face->part != nullptr) {
        doc->selectOnly(face->part);
        face->highlighted = true;
        if (bUseAnimationForFaceCheck && doc->model != nullptr && faceCheckGlide()) {
            qvx::Vec3 n, m;
            int corners = 0;
            for (TKpart* part : doc->pattern->parts)
                for (CFace* f : part->faces) {
                    if (!f->highlighted)
                        continue;
                    n += f->normal;
                    for (const CHalfEdge* h : f->corners) {
                        m += h->vertex->pos();
                        ++corners;
                    }
                }
            if (corners > 0) {
                // The mean of the corners, taken relative to the model's centre, gives the
                // direction in which the face lies; the glide angles are worked out from that
                // direction.
                m = m / static_cast<double>(corners) - doc->model->centre;
                // When the normal leans mostly along the y axis, within about 45 degrees of it,
                // the glide turns about x only; otherwise it turns about y only. With the face at
                // x = 1, z = 1 from the centre, the second case gives -45 degrees. A normal of
                // zero length also takes the second case, which avoids a division by zero.
                const double len = n.length();
                if (len > 0.0 && std::fabs(n.y) / len > 0.7072135785007072)
                    faceCheckGlide()(std::atan2(m.y, m.z) * 180.0 / kPi, 0.0);
                else
                    faceCheckGlide()(0.0, -std::atan2(m.x, m.z) * 180.0 / kPi);
            }
        }
    }
    updateAllViews();
}

// --- wheel, right and middle button ------------------------------------------------------------

void PatternGestures::zoomAbout(double newZoom, const QPoint& point)
{
    const double oldZoom = view_.zoom;
    view_.panX += (point.x() - view_.clientWidth / 2) * (1.0 / newZoom - 1.0 / oldZoom);
    view_.panY += (point.y() - view_.clientHeight / 2) * (1.0 / newZoom - 1.0 / oldZoom);
    view_.zoom = newZoom;
    view_.requestRepaint();
}

void PatternGestures::mouseWheel(int delta, const QPoint& point)
{
    const double d = bZoomWheelInvert ? delta : -delta;
    // A wheel delta of 120 gives a factor of 0.88, or 1.12 with the inverted setting. The lower
    // limit of 0.2 keeps a very large delta from making the zoom zero or negative.
    const double factor = std::clamp(1.0 + d / 1000.0, 0.2, 5.0);
    const double lower = view_.minimumZoom();
    double zoom = view_.zoom * factor;
    if (zoom > 1000.0)
        zoom = 1000.0;
    else if (zoom < lower)
        zoom = lower;
    if (zoom != view_.zoom)
        zoomAbout(zoom, point);
}

void PatternGestures::rButtonDown(unsigned, const QPoint& point)
{
    ViewInteractionState& s = view_.interaction;
    s.buttonHeld = true;
    s.buttonDownPoint = point;
    s.lastMousePoint = point;
}

void PatternGestures::mButtonDown()
{
    view_.interaction.buttonHeld = true;
}

// Decides which context menu to show, if any. A drag was a pan or zoom and brings none, and
// neither does another click on exactly the same pixel as the last release.
ContextMenuRequest PatternGestures::rButtonUp(unsigned, const QPoint& point)
{
    ViewInteractionState& s = view_.interaction;
    if (viewerMode || !hasPattern())
        return {};
    const bool drag = isDrag(s.buttonDownPoint, point);
    const bool repeated = !drag && point == s.lastRightButtonUpPoint;
    s.lastRightButtonUpPoint = point;
    if (drag || repeated)
        return {};
    // In these modes the first right click only drops the marked edge; the menu comes with a later
    // click elsewhere.
    if ((g_editMode == 3 || g_editMode == 4) && s.markedEdge != nullptr) {
        s.markedEdge = nullptr;
        view_.requestRepaint();
        return {};
    }
    GFdoc* doc = document();
    if (TKelement* image = picker_.elementAt(point, kPickImages)) {
        doc->selectOnly(image);
        view_.requestRepaint();
        const auto& front = doc->pattern->imagesInFront;
        // The flag tells the menu whether the image is at present among those drawn in front.
        return {125, std::find(front.begin(), front.end(), image) != front.end()};
    }
    if (TKelement* text = picker_.elementAt(point, kPickTexts)) {
        doc->selectOnly(text);
        view_.requestRepaint();
        return {121};
    }
    if (g_editMode == 2 && s.hoverEdge != nullptr) {
        s.markedEdge = s.hoverEdge;
        const CHalfEdge* h = s.markedEdge->thisSide;
        // The menu depends on whether the edge is paired with another one: 291 with a partner, 294
        // without.
        return {h != nullptr && h->partner != nullptr ? 291 : 294};
    }
    view_.requestRepaint();
    return {119};
}

// --- keys ---------------------------------------------------------------------------------------

bool PatternGestures::keyDown(int key, bool shiftHeld)
{
    const double step = shiftHeld ? 1.0 : 2.0;
    switch (key) {
    case Qt::Key_Left: nudgeSelected(view_, -1, 0, step); return true;
    case Qt::Key_Up: nudgeSelected(view_, 0, -1, step); return true;
    case Qt::Key_Right: nudgeSelected(view_, 1, 0, step); return true;
    case Qt::Key_Down: nudgeSelected(view_, 0, 1, step); return true;
    default: return false;
    }
}

// Returns a point only when the view was centred on an edge and centreViewOnEdge supplied one; the
// other keys give no value.
std::optional<QPoint> PatternGestures::keyUp(int key, const QPoint& cursor)
{
    ViewInteractionState& s = view_.interaction;
    if (key == Qt::Key_Space) {
        if (g_editMode == 1) {
            if (duplicateSelectedElements(document(), viewerMode))
                view_.requestRepaint();
        } else if (g_editMode == 4) {
            // A marked edge takes precedence over the one merely under the pointer.
            return centreViewOnEdge(view_, s.markedEdge != nullptr ? s.markedEdge : s.hoverEdge);
        } else if (g_editMode == 6 && s.hoverHalfEdge != nullptr) {
            return centreViewOnEdge(view_, s.hoverHalfEdge->partEdge);
        }
    } else if (key == Qt::Key_Delete) {
        if (g_editMode == 1)
            deleteSelectedElements(view_);
    } else if (key == Qt::Key_X && g_editMode == 4 && view_.currentTool) {
        // A user shortcut on plain X keeps the key for its command.
        for (const UserAccel& accel : g_userAccelTable)
            if (accel.key == 'X' && accel.fVirt == FVIRTKEY)
                return std::nullopt;
        // The key stands in for a click of the tool at the cursor, with no modifier flags.
        view_.currentTool->onClick(0, cursor);
        updateAllViews();
    }
    return std::nullopt;
}

// --- cursor -------------------------------------------------------------------------------------

ViewCursor PatternGestures::cursorAt(const QPoint& point) const
{
    if (g_editMode == 1 && hasPattern() && !viewerMode && picker_.rotationHandleAt(point) != nullptr)
        return ViewCursor::Rotate;
    if (g_editMode == 1) {
        if (const TKelement* image = singleSelectedImage()) {
            switch (picker_.imageHandleAt(*image, point)) {
            case 3:
            case 6: return ViewCursor::SizeNWSE;
            case 8:
            case 1: return ViewCursor::SizeNESW;
            case 2:
            case 7: return ViewCursor::SizeWE;
            case 5:
            case 4: return ViewCursor::SizeNS;
            default: break;
            }
        }
    }
    if (g_editMode == 2 || g_editMode == 5 || g_editMode == 7)
        return ViewCursor::Tool;
    if (g_showGuide) {
        switch (picker_.guideLineAt(point)) {
        case 3: return ViewCursor::SizeAll;
        case 1: return ViewCursor::SizeWE;
        case 2: return ViewCursor::SizeNS;
        default: break;
        }
    }
    if (g_editMode != 5) {
        const auto* text = static_cast<const TKstring*>(picker_.elementAt(point, kPickTexts));
        if (text != nullptr && isLinkText(*text))
            return ViewCursor::Hand;
    }
    if (picker_.isInViewerModeCorner(point))
        return ViewCursor::Hand;
    return ViewCursor::Default;
}
