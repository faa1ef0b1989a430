#pragma once

// Laying a part flat again from the 3D model after the model changed shape: every face is laid
// from its 3D side lengths, attached to its neighbours across the part's folds, and the part is
// put back with the same centre and the same direction of its longest edge.

#include <vector>

#include "core/geometry/Geometry.h"

class CFace;
class CHalfEdge;
class TKpart;

// Signed area of the face in its corners' pos2D (shoelace); positive counter-clockwise, y up.
double signedArea2D(const CFace& face);
// Lays the face flat at scale s (mm per model unit): its first corner at `first`, its second on
// the way from `first` to `second`; `side` sets the winding.
void layFlat(CFace& face, const qvx::Vec2& first, const qvx::Vec2& second, double s, bool side);
// Lays h's face flat against the placed face across h's joined half-edge.
void layFaceAcrossJoin(CHalfEdge& h, double s, bool side);
// The corners around c's start vertex connected to c by folds (c first; at most 100000 + 1).
void collectJoinedFan(CHalfEdge* c, std::vector<CHalfEdge*>& out);
// Gives every corner of c's fan (of two or more) the mean of their pos2D.
void averageJoinedFan(CHalfEdge* c);
// Re-lays the part from the model. Candidate corners (may be null or empty) are folds that are
// not followed and are cut again when their sides end more than `tolerance` mm apart.
void rebuildPartFromModel(TKpart& part, const std::vector<CHalfEdge*>* candidates, double tolerance);
