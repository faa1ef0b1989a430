#pragma once

// What lies under the cursor or inside a rubber band in the 2D pattern view: the nearest part
// corner, part edge or flap outline, the element, part or face under a point, the elements or
// lines inside a rectangle, the resize handles of an image, the rotation handle of a selected
// part or group, the guide lines and the viewer-mode corner.
//
// Points are client pixels of the view. Distance tolerances are in pixels between the point and
// page geometry mapped with the view's pageToScreen (which truncates); the box pre-tests that
// skip whole parts are in millimetres. Every tolerance is strict and ties keep the candidate met
// first. The picker reads the current document (g_pGFdoc) and never changes anything; without a
// pattern every query answers none, false or 0 and appends nothing.

#include <vector>

#include <QPoint>

#include "core/pattern/Pattern.h"

class PatternViewState;

// What the edge-colour tool window lets the mouse reach.
struct EdgeColorFilters {
    bool cutLine = true;     // "Cut Line": cut lines and flap outlines
    bool mountain = true;    // "Mountain": kinds 1 and 4
    bool valley = true;      // "Valley": kinds 2 and 5
    bool hiddenLine = false; // "Hidden Line": hidden edges
    int operation = 0;       // 0 paint, 1 pick, 2 hide
};
enum : int { kEdgeColorPaint = 0, kEdgeColorPick = 1, kEdgeColorHide = 2 };

// The edge-colour tool window implements this; until one is installed the picker uses the
// window's initial state (the three line filters on, hidden off, paint).
class EdgeColorFilterSource {
public:
    virtual ~EdgeColorFilterSource() = default;
    virtual EdgeColorFilters edgeColorFilters() const = 0;
};
// Installs the source (not owned; null restores the initial state). Returns the previous one.
const EdgeColorFilterSource* setEdgeColorFilterSource(const EdgeColorFilterSource* source);
EdgeColorFilters currentEdgeColorFilters();

// The flap tool window implements this; until one is installed the sub-mode is Position.
enum : int { kFlapSubModePosition = 0, kFlapSubModeShape = 1 };
class FlapSubModeSource {
public:
    virtual ~FlapSubModeSource() = default;
    virtual int flapSubMode() const = 0;
};
const FlapSubModeSource* setFlapSubModeSource(const FlapSubModeSource* source);
int currentFlapSubMode();

// Filter values of CPatternPicker::elementAt.
enum : int { kPickAny = 0, kPickTexts = 2, kPickImages = 3 };

class CPatternPicker {
public:
    explicit CPatternPicker(const PatternViewState* view) : view_(view) {}

    // The part edge starting at the nearest part corner closer than 15 px.
    CPartEdge* nearestVertex(const QPoint& point) const;
    // The part edge (any line kind) nearest to the point, closer than 5 px.
    CPartEdge* nearestEdge(const QPoint& point) const;
    // The flap (of an edge of kind 4 to 6) whose three outer sides are nearest, closer than 5 px.
    CFlapBlock* nearestFlap(const QPoint& point) const;
    // The half-edge of the nearest outline edge that has a partner in the model, closer than 5 px.
    CHalfEdge* nearestJoinableEdge(const QPoint& point) const;
    // A flap or a part edge the edge-colour tool may act on under its current filters.
    PartEdgeOrFlap nearestColorableEdge(const QPoint& point) const;
    // The face of the first part (list order) whose fan triangles contain the point.
    CFace* faceAt(const QPoint& point) const;
    TKpart* partAt(const QPoint& point) const;
    // The topmost element under the point: filter kPickAny (outermost group), kPickTexts (the text)
    // or kPickImages (the image); none for other filters.
    TKelement* elementAt(const QPoint& point, int filter) const;
    // Appends the elements (as their outermost groups, each once) that the rubber band from the
    // view's button-down point to the point selects; dragging leftwards selects by touch.
    void elementsInRect(const QPoint& point, std::vector<TKelement*>& out) const;
    // Whether the client rectangle (minimum and maximum corner) selects the element.
    bool elementInRect(const QPoint& min, const QPoint& max, const TKelement& element, bool crossing) const;
    // Appends the flaps and part edges inside the rubber band that pass the edge-colour filters.
    void edgesInRect(const QPoint& point, std::vector<PartEdgeOrFlap>& out) const;
    // Appends the part edges inside the rubber band for the flap tool's current sub-mode.
    void flapEdgesInRect(const QPoint& point, std::vector<CPartEdge*>& out) const;
    // Resize handle 1 to 8 of the image under the point (first in handle order), 0 for none.
    int imageHandleAt(const TKelement& image, const QPoint& point) const;
    // The selected part or group whose rotation handle is strictly nearest, closer than 10 px;
    // only in tool 1 outside viewer mode.
    TKelement* rotationHandleAt(const QPoint& point) const;
    // 0 none, 1 the vertical guide line, 2 the horizontal one, 3 their crossing.
    int guideLineAt(const QPoint& point) const;
    // The 122 x 25 pixel corner at the top right of the client area.
    bool isInViewerModeCorner(const QPoint& point) const;

    const PatternViewState* view() const { return view_; }

private:
    qvx::Vec2 pixel(const qvx::Vec2& page) const;
    // Whether the edge-colour filters let the part edge through (omitted flat edges, hidden
    // edges and the line-kind boxes).
    bool passesColorFilters(const CPartEdge& edge, const EdgeColorFilters& filters) const;

    const PatternViewState* view_;
};
