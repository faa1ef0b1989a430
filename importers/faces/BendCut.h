#pragma once

#include <functional>
#include <vector>

#include "importers/faces/PlaneGeometry.h"

// The cuts of a face that does not lie flat (its corners off its plane by more than kFlatness
// allows): along the surface its corners make (cutFollowingSurface), taken for every such face of
// up to kMostBentCorners corners whose outline does not cross itself; and in two along a bend
// (cutAlongBend), taken where a face cut as seen in a plane shows a part of it edge on.

namespace faces {

// A polygon bent over an edge is cut in two along the line between two of its corners where both
// parts lie flat (each corner of a part within a thousandth of the polygon's size of the part's
// plane, the flattest such pair taken). Each part is then cut as seen in its own plane, into `out`.
// False where no such line is found (the polygon is not bent so, or has too many corners to look
// for it).
// `cutPart` cuts each part as seen in its own plane (FaceCut).
using CutPart = std::function<Triangles(const std::vector<ObjCorner>& part, bool& crossed, bool& rough)>;
bool cutAlongBend(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, bool* crossed,
                  bool* rough, const CutPart& cutPart, Triangles& out);

// Faces not flat of up to this many corners are cut to follow their surface (the cut weighs every
// triangle of three corners: about n^3 / 6 steps); larger ones as seen across their plane.
constexpr std::size_t kMostBentCorners = 160;

// Cuts a polygon that does not lie flat into triangles that follow its surface: of its
// triangulations, the one with the fewest folds between triangles (two triangles sharing a side
// fold unless the far corner of each lies within a thousandth of the polygon's size of the other's
// plane and they face the same way), and of those the one of least area. A face bent over edges,
// as a modeller leaves one, is so cut along its bends, each flat piece as its own outline: cutting
// across a piece would add folds, and within it the least area has no triangle outside it. A
// curved face, folded at every side, takes the triangles of least area. A triangle of no area (its
// corners on a line) counts as two folds, so that a corner on a side is a corner of the triangles
// beside it. Each table entry keeps the triangle on its side, against which the next triangle's
// fold is judged (as hole filling in mesh libraries does).
Triangles cutFollowingSurface(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);

} // namespace faces
