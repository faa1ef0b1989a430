// Sides split where two faces meet at a T: one face has a corner on the side that the face
// beside it lacks.
#pragma once

#include "core/model/Model.h"

// Gives a face's border side the corners that the border sides across it, running the other way
// between the same two ends and lying along it within eps, have between those ends (as CAD
// exports leave a side beside two shorter ones), so that both faces share their edges. Looks only
// at the object's border sides, each pair of ends once however many faces repeat it, and only
// where one of them has a border side at its end running back along it: the edges must have been
// made by a linker (linkHalfEdgesByVertices, linkPartnersByAdjacency), which makes the border
// edges last, and the vertices' `adjacent` lists must hold their corners. The corners added are
// noted at their vertices; their edges are not made. Returns whether any corner was added.
bool splitSidesAtJunctions(CModelObject& object, double eps);

// After splitSidesAtJunctions added corners: links the object's border corners and the corners
// added as linkHalfEdgesByVertices would link the whole object again, keeping the edges of the
// corners already paired (the edges come out in the same order, those paired first, by the place
// of the later corner of each pair, then the border edges; the edges kept are as new). Only where
// no paired corner runs between the same two vertices as a border corner or one added (before the
// split or after, either way), so that the pairs already made stand as a whole new linking would
// make them; else it changes nothing and returns false, and the object is to be linked again
// whole.
bool relinkSplitSides(CModelObject& object);
