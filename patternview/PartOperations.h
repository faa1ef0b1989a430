#pragma once

// Operations on the parts and other elements of the pattern as a whole: aligning and
// distributing the selection, turning selected parts and groups by 90 degrees, mirroring the
// model and pattern, turning selected parts over, moving parts off page borders and out of each
// other, and sorting and numbering the parts by name. They work on the current document
// (g_pGFdoc); the view-level ones record their undo steps and repaint the view.

#include <set>
#include <vector>

#include "core/geometry/Geometry.h"

class CFace;
class PatternViewState;
class TKelement;
class TKpart;

// Alignment modes.
enum : int {
    kAlignLeft = 0,
    kAlignRight = 1,
    kAlignTop = 2,
    kAlignBottom = 3,
    kAlignCentreX = 4, // box centres onto the common vertical centre line
    kAlignCentreY = 5, // box centres onto the common horizontal centre line
    kDistributeX = 6,  // left to right, gaps of at least 5 mm
    kDistributeY = 7,  // top to bottom, gaps of at least 5 mm
};

// Moves the selected elements (modes 6 and 7 may also turn parts picked in the 3D view). One
// selected element stays where it is.
void alignSelectedParts(int mode);
// Turns the parts among the elements, taken in order as a chain, so that the edges each part
// shares with its predecessor point down the page and those shared with its successor point up
// (mode 7: a quarter turn further). Fewer than two parts: nothing.
void orientPartChain(const std::vector<TKelement*>& elements, int mode);
// Modified mark, alignSelectedParts, page grid, one undo step, overlap flags, repaint.
void alignSelected(PatternViewState& view, int mode);
// "Align Horizontally" (distribute along x, then centre on one line) or "Align Vertically".
void distributeSelected(PatternViewState& view, bool horizontally);
// Turns each selected part and group by a quarter turn about its box centre (direction 0
// counter-clockwise on screen, 1 clockwise); texts and images stay. One undo step.
void rotateSelected90(PatternViewState& view, int direction);

// Turns the directly selected parts over in 2D and 3D; returns the faces it flipped.
std::set<CFace*> flipSelectedParts();
// The "Flip Selected Parts in Both 2D and 3D" command: the flip, its faces in one undo step of
// kind 2, then the pattern edit is closed. Nothing without selected parts.
void flipSelectedPartsCommand(PatternViewState& view);
// The "Mirror the Model and Pattern" command: mirrors with undo steps of kinds 4 and 0.
void mirrorModelAndPatternCommand(PatternViewState& view);

// Moves parts that leave their page cell, lie at negative coordinates or overlap another part
// of the list to free places on one page (rings around the part, then rows below the others).
// Parts that find no place stay where they are.
void fitPartsToPages(const std::vector<TKpart*>& parts);
// Whether the part, with its box origin at `position`, lies on one page cell at non-negative
// coordinates and overlaps no other part of the list. The part is left where it was.
bool isFreePagePosition(TKpart& part, const qvx::Vec2& position, const std::vector<TKpart*>& parts,
                        double pageWidth, double pageHeight);

// Sorts the pattern's parts by name (also the drawing order) and numbers them: every "#" of a
// name becomes the part's number among the run of parts of the same name.
void sortAndNumberParts();
