#pragma once

// What the mouse and the keys do in the 2D pattern view, without any window: the view widget
// turns its events into client points, buttons and key flags and calls in here; menus, the
// number popup, cursors and the mouse capture stay with the widget.
//
// A left-button gesture runs press, moves, release. The press decides what it is (viewer-corner
// press, guide drag, image resize, rotation-handle turn, rubber band or moving the selection);
// the release records at most one undo step for everything the drag changed, after the
// optional snap, and finishes the gesture as a click or a drag.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>

#include "core/geometry/Geometry.h"
#include "patternview/EditModes.h"
#include "patternview/PatternPicker.h"

class CPartEdge;
class PatternViewState;
class TKelement;
class TKstring;

// Flags beside the mouse-button and Shift/Control flags of EditModes.h.
constexpr unsigned kKeyFlagAlt = 0x0100; // an Alt key is down
constexpr unsigned kKeyFlagX = 0x0200;   // the X key is down (dragging moves only horizontally)
constexpr unsigned kKeyFlagY = 0x0400;   // the Y key is down (dragging moves only vertically)

// A context menu the right button asks for (menu 0: none).
struct ContextMenuRequest {
    int menuId = 0;            // 119, 121, 125, 291 or 294
    bool imageInFront = false; // menu 125: the image lies in front of the pattern
};

// The cursor the view should show.
enum class ViewCursor {
    Default,  // the window's own cursor
    Tool,     // the current tool sets it (tools 2, 5 and 7)
    Rotate,   // over a rotation handle (cursor resource 137)
    SizeNWSE, // image corner handles top-left and bottom-right
    SizeNESW, // image corner handles top-right and bottom-left
    SizeWE,   // left and right image handles, the vertical guide line
    SizeNS,   // top and bottom image handles, the horizontal guide line
    SizeAll,  // the guide crossing
    Hand,     // a link text, the viewer-mode corner
};

// Turns the 3D view towards the checked faces (rotation about X and Y in degrees); the 3D view
// installs it. Without one the face check only selects.
void setFaceCheckGlide(std::function<void(double rotationX, double rotationY)> glide);

// Link texts: the first line begins with "http://" or "https://" in any case.
bool isLinkText(const TKstring& text);

class PatternGestures {
public:
    // Works on the view's state and finds what lies under the mouse with its picker.
    explicit PatternGestures(PatternViewState& view);
    ~PatternGestures();
    PatternGestures(const PatternGestures&) = delete;
    PatternGestures& operator=(const PatternGestures&) = delete;

    // --- what the widget provides
    // Opens a text for editing (the text dialog).
    std::function<void(TKstring* text, const QPoint& point)> editTextElement;
    // Opens a link the user agreed to open.
    std::function<void(const std::string& url)> openLink;
    // Sends a command to the main window (32956 from the viewer-mode corner).
    std::function<void(int commandId)> sendCommand;

    // --- mouse
    void lButtonDown(unsigned flags, const QPoint& point);
    void mouseMove(unsigned flags, const QPoint& point);
    void lButtonUp(unsigned flags, const QPoint& point);
    // True when the typed-rotation popup should open at the point (then applyTypedRotation).
    bool lButtonDblClk(unsigned flags, const QPoint& point);
    // Turns every selected element by -degrees about its own centre, with one undo step.
    // Values below 0.00001 in size and values that are not finite change nothing.
    void applyTypedRotation(double degrees);
    // Zooms about the client point for a wheel delta (120 a notch).
    void mouseWheel(int delta, const QPoint& point);
    void rButtonDown(unsigned flags, const QPoint& point);
    ContextMenuRequest rButtonUp(unsigned flags, const QPoint& point);
    // The middle button only arms panning.
    void mButtonDown();

    // --- defaults that tools 1 and 6 use and other tools may borrow
    void beginSelectOrDrag(unsigned flags, const QPoint& point);
    void defaultDrag(unsigned flags, const QPoint& point);
    void rubberBandSelect(const QPoint& point);
    void toggleOffClickedElement(unsigned flags, const QPoint& point);
    void rotateSelectedByHandle();
    void panByMouse(const QPoint& point);
    void dragGuideLine(const QPoint& point);
    // The 2D/3D face pick of a double click in tool 1 (tool 6 runs it from its own hook).
    void checkFaceAt(const QPoint& point);

    // --- keys
    // Arrow keys (Qt key codes); true when the key was one of them.
    bool keyDown(int key, bool shiftHeld);
    // Space, Delete and X on release. `cursor` is the mouse in client pixels. Returns the client
    // point the mouse cursor should move to (Space on an edge), if any.
    std::optional<QPoint> keyUp(int key, const QPoint& cursor);

    // --- cursor
    ViewCursor cursorAt(const QPoint& point) const;

private:
    void clearCheckedFaces();
    void dragRotationHandle(unsigned flags, const QPoint& point);
    void dragImageHandle(unsigned flags, const QPoint& point);
    void moveSelection(unsigned flags, const QPoint& point);
    void finishChangedDrag(unsigned flags, const QPoint& point);
    // True when the click opened a link and ends there.
    bool offerLinkAt(const QPoint& point);
    void zoomAbout(double newZoom, const QPoint& point);

    PatternViewState& view_;
    const CPatternPicker& picker_;
};
