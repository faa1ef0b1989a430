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
