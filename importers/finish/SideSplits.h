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

// After splitSidesAtJunctions added corners: links the object again as linkHalfEdgesByVertices
// would link it whole, the edges in the same order (the pairs by the place of the later corner of
// each, then the border edges; the edges kept are as new). Only the corners between two vertices
// whose corners changed (a corner added between them, a side split from one to the other) are
// paired again, those paired before among them too; every other pair and border corner stands as
// the linking before left it. Where the edges are not as a linker left them (a paired edge not
// found at its later corner) it changes nothing and returns false: the object is to be linked
// again whole.
bool relinkSplitSides(CModelObject& object);
