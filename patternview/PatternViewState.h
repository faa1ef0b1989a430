#pragma once

// State of the 2D pattern view without any window: zoom and pan, the client size, the current
// tool object, the interaction state shared by tools and mouse handlers, the page coordinate
// system with its transforms to client pixels, and the reactions to the document's update
// hints. Edits and hints never draw: they only ask for a repaint.
//
// Page coordinates are millimetres, x right, y down, origin at the top-left corner of the
// printable area of page (0, 0). The sheet grid is the block of C x R printable areas with one
// margin around it: [-ms, C Wp + ms] x [-mt, R Hp + mt].

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QPointF>

#include "core/geometry/Geometry.h"
#include "core/pattern/Pattern.h"
#include "patternview/EditModes.h"
#include "patternview/PatternPicker.h"
#include "patternview/TextDrawing.h"

class CHalfEdge;
class QCursor;
class CPartEdge;
class GFdoc;
class PatternGestures;
class TKelement;
class TKpart;

// The sheet grid of the current document, recomputed at every use.
struct SheetGrid {
    double Wp = 0.0, Hp = 0.0; // printable size of one page, mm
    int ms = 0, mt = 0;        // side and top margins, whole mm
    int C = 1, R = 1;          // pages across and down
    double Wg = 0.0, Hg = 0.0; // C Wp + 2 ms, R Hp + 2 mt

    // Of the document (A4 portrait with 15 mm margins and one page without one).
    static SheetGrid of(const GFdoc* doc);
};

// What tools and mouse handlers share between events.
struct ViewInteractionState {
    QPoint buttonDownPoint;
    QPoint lastMousePoint;
    QPoint lastRightButtonUpPoint;
    bool buttonHeld = false;
    bool rubberBandActive = false;
    bool changedByDrag = false;
    TKelement* elementJustAdded = nullptr;
    CPartEdge* markedEdge = nullptr;
    CPartEdge* hoverEdge = nullptr;
    std::vector<PartEdgeOrFlap> edgeScratchList;
    std::vector<CPartEdge*> rubberBandEdges;
    CHalfEdge* hoverHalfEdge = nullptr;
    std::vector<CHalfEdge*> highlightChain;
    std::vector<TKelement*> highlightElements;
    bool vertexHoverShown = true;
    qvx::Vec2 rotationPivot;
    qvx::Vec2 rotationArmEnd;
    TKelement* rotationElement = nullptr;
    TKpart* rotationActivePart = nullptr; // the part whose corner or edge chose rotationElement
    bool rotationArmShown = false;
    double rotationAngleStep = 0.0;
    double rotationAngleTotal = 0.0;
    qvx::Vec2 rotationGrabPoint;
    qvx::Vec2 rotationStartPoint;
    qvx::Vec2 rotationSavedCentre;
    bool suppressNextClick = false;
    int imageHandle = 0;
    int guideDragKind = 0; // 0 none, 1 vertical, 2 horizontal, 3 both
    double savedImageBox[4] = {0, 0, 0, 0};
    bool viewerCornerPressed = false;
};

// Hint numbers the view reacts to.
enum : int {
    kHintFit = 4,
    kHintLayout = 5,
    kHintPattern = 6,
    kHintKeepSelection = 8,
    kHintPageGrid9 = 9,
    kHintPageGrid12 = 12,
    kHintTextureFilter = 14,
    kHintNewDocument = 1000,
};

class PatternViewState {
public:
    PatternViewState();
    ~PatternViewState();
    PatternViewState(const PatternViewState&) = delete;
    PatternViewState& operator=(const PatternViewState&) = delete;

    // --- transforms (the document's current sheet grid)
    QPoint pageToScreen(const qvx::Vec2& page) const;
    // Untruncated, each coordinate rounded to single precision.
    QPointF pageToScreenF(const qvx::Vec2& page) const;
    qvx::Vec2 screenToPage(const QPoint& pixel) const;
    // The page point at pixel (0, 0) of the untruncated mapping: pixel = (page - origin) * zoom.
    qvx::Vec2 pixelOrigin() const;

    // --- zoom and page grid
    // Shows the whole sheet grid (one full sheet without a pattern) with 30 px to spare; pan 0.
    // Keeps the zoom when the sheet size is not positive or the quotient is not finite.
    void fitToPaper();
    // 5 / min(Wg, Hg) within [0.0001, 1000].
    double minimumZoom() const;
    // Recounts the pages; when they changed, shifts the pan so that the drawing stays still
    // and asks for a repaint.
    void updatePageGrid(bool refreshParts);
    // Snaps an element to the guide lines or (failing that) to the grid; nothing with Alt.
    void snapElementToGuides(TKelement& element, bool altHeld);

    // --- size, hints and tools
    // New client size: nothing for a 0 side or an unchanged size; fits without a pattern.
    void setClientSize(int width, int height);
    // The reaction to an update hint; every hint ends with a repaint request.
    void onUpdate(int hint);
    // Switches the tool: resets the state (keeping the selection for 1 and 8), replaces the
    // tool object (none outside 2..8) and sends hint 0 to every view.
    void setEditMode(int mode);
    // Brings the interaction state back to rest (with clearSelection also the selection).
    void resetEditState(bool clearSelection);

    // Asks for a repaint (the window coalesces them).
    void requestRepaint();

    double zoom = 1.0;
    double panX = 0.0;
    double panY = 0.0;
    int clientWidth = 0;
    int clientHeight = 0;
    std::unique_ptr<IEditMode> currentTool;
    FontCache textFontCache;
    TKstring textDefaults; // face, size, spacing and colour offered for a new text
    ViewInteractionState interaction;
    // Hit testing on this view's mapping.
    CPatternPicker picker{this};

    // The view's own left-button drag (moves the selection or the rubber band) for tools that
    // borrow it; the mouse handlers install it.
    std::function<void(unsigned flags, const QPoint& point)> defaultDrag;
    // The mouse handling working on this state, while one exists (the text dialog and the face
    // check of the tools go through it).
    PatternGestures* gestures = nullptr;
    // Shows a tool's own cursor over the view; the widget installs it.
    std::function<void(const QCursor& cursor)> showCursor;
    // Called on every repaint request; the widget connects its update() here.
    std::function<void()> onRepaintRequested;
    // Called on hints 14 and 1000 so that cached pictures of textures are rebuilt.
    std::function<void(int hint)> onTexturesChanged;
    int repaintRequests = 0; // counted for tests
    // Counts the closed edits of the pattern; the drawing rebuilds its cached geometry when it
    // changed (an edit may change flaps, lines or corners and leave every part box as it was).
    std::uint64_t patternRevision = 0;
};
