#pragma once

// Turning faces over in the model and the pattern together: flipping the faces of parts and
// mirroring the whole model and pattern. Both are their own inverse and record no undo step.

#include <set>

class CFace;

// Turns the faces over: separates them from neighbouring faces outside the set, reverses their
// corner order (each side keeps its edge, partner, fold, part edge, flap and line colour),
// re-links partners with faces outside the set where the sides now match, and mirrors the
// faces' 2D positions within their parts' boxes.
void flipPartFaces(const std::set<CFace*>& faces);
// Mirrors the current document's model in x (every face reversed) and every part of its
// pattern in 2D, mirrors the part and text boxes within the pattern's stored extent, and
// toggles the pattern's `mirrored` flag.
void mirrorModelAndPattern();
