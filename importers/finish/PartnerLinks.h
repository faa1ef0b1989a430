// The partners of an imported model's corners: each corner paired with the one running the
// other way along its side, and the edge records made, from the vertices' corner lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/Model.h"
#include "core/records/RecordPool.h"

// Objects with fewer faces than this get their corner lists filled on the calling thread.
constexpr std::size_t kMinSpreadListFaces = 16384;

// What the partner search reads of each vertex's corner list, in flat tables: for entry k of the
// list of the vertex with `number` v (entry begin[v] + k), the `number` of the corner's end
// vertex and the place of its face in the object's list.
struct CornerListIndex {
    std::vector<std::uint32_t, LargeTableAllocator<std::uint32_t>> begin; // one more than vertices
    std::vector<std::int32_t, LargeTableAllocator<std::int32_t>> endVertex;
    std::vector<std::int32_t, LargeTableAllocator<std::int32_t>> face;
    bool usable() const { return !begin.empty(); }
};

// Links partner corners and appends the edge records exactly as linkHalfEdgesByVertices does,
// finding the corners between two vertices through the vertices' `adjacent` lists (see the
// definition for what the lists must hold). Returns whether every edge was made and measured on
// the way, which needs the faces' planes to be set.
bool linkPartnersByAdjacency(CModelObject& object, CornerListIndex* index = nullptr);

// Fills the corner lists of the vertices from the kept faces on several threads, exactly as
// appending each kept face's corners in face order does. Returns whether some corner ends at its
// own start vertex.
bool listCornersSpread(CModelObject& object, CornerListIndex& index);
