// The weld of an imported model: vertices closer than the weld's distance become one.
#pragma once

#include "core/model/Model.h"

// The distance the import's finishing steps measure between two vertices.
inline double vertexDistance(const CVertex* a, const CVertex* b)
{
    return qvx::distance(a->pos(), b->pos());
}

// Merges coincident vertices (closer than eps, on a grid of `cell`) when `weld` is set, and makes
// each remaining vertex's corner list empty, with room for all the corners that start at it when
// `makeRoom` is set (one pass over the corners serves both). Returns the number of vertices
// deleted; `unlisted` tells whether a corner starts at a vertex missing from the object's list.
int weldAndClearCornerLists(CModelObject& object, bool weld, double eps, double cell, bool makeRoom, bool& unlisted);
