#pragma once

// Edits of the 2D pattern view that its keys, its context menus and the tools share: closing an
// edit, nudging and deleting the selection, centring on an edge, zooming to the selection, the
// flap commands of the edge menus and the text commands of the text menu. Every function works
// on the current document (g_pGFdoc) and does nothing without a pattern.

#include <optional>

#include <QPoint>

class CPartEdge;
class PatternViewState;

// Closes an edit that changed the shape, flaps or fold lines: extent (parts refreshed), fold
// lines, page grid, one undo step, overlap flags, modified mark, repaint; the hover edge is
// cleared.
void commitPatternEdit(PatternViewState& view);
// Closes an edit that only moved, resized or reshaped elements: the same from the page grid on.
void finishMove(PatternViewState& view);

// Moves the selection by (dx, dy) x step mm with one undo step; the page grid is left alone.
void nudgeSelected(PatternViewState& view, int dx, int dy, double step);
// Removes the selected texts and images (parts and groups stay), empties the selection and
// repaints; one undo step when anything went. Each element is destroyed once; groups left
// empty are removed and groups with one member dissolved.
void deleteSelectedElements(PatternViewState& view);
// Brings the middle between the two sides of the edge to the centre of the view and zooms out
// until this side lies inside it. Returns the client point of this side's midpoint, where the
// mouse cursor goes; nothing for an edge without a partner.
std::optional<QPoint> centreViewOnEdge(PatternViewState& view, const CPartEdge* edge);
// Fits the union box of the selection into the view with a margin of 5 % (5.1 % vertically).
void zoomToSelection(PatternViewState& view);

// Flap commands on the view's marked edge (menus 291 and 294).
void switchMarkedEdgeFlap(PatternViewState& view);                           // 32881
void setMarkedEdgeFlapPair(PatternViewState& view, bool thisSide, bool other); // 32917, 32916, 32919, 32920
void addMarkedBorderEdgeFlap(PatternViewState& view, int style);              // 32931, 32932, 32933
void removeMarkedEdgeFlap(PatternViewState& view);                            // 32934
// Runs the flap command `commandId`; false for another id.
bool runFlapCommand(PatternViewState& view, int commandId);

// "&Delete" of the text menu (32855): the first selected element when it is a text.
void deleteSelectedText(PatternViewState& view);
