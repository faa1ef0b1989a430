// How the linkers pair a face's corners with the corners running back beside them.
#pragma once

#include <vector>

#include "core/model/Model.h"

// The corners running from one vertex to another as a linker meets them in face order: the first
// of them (the only one that can be paired) and how many there are.
struct CornersBetween {
    CHalfEdge* first = nullptr;
    int count = 0;
};
// A linker meets the corner c (from its vertex s to the next one's e) in face order: it is noted
// in `own` (the corners from s to e), and paired with the first corner from e to s (`opposite`,
// null where there is none) unless that one is paired already; the edge made is appended to
// `edges`.
void meetCorner(CHalfEdge* c, CornersBetween& own, CornersBetween* opposite, std::vector<CEdge*>& edges);
// Gives each corner of the object that has no edge (and a next corner) an edge of its own, a border
// edge, in face order, appended to `edges`: the last step of a linking.
void addBorderEdges(CModelObject& object, std::vector<CEdge*>& edges);
