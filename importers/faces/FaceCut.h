#pragma once

#include <array>
#include <vector>

#include "importers/faces/FaceCorners.h"

// Cuts a polygon into triangles by ear clipping in the plane that drops the dominant axis of
// its Newell normal. The triangles keep the polygon's winding and cover exactly its outline,
// also for a polygon whose hole is joined to the outline by a bridge (two corners at each end
// of the bridge). An ear test looks only at the corners near its triangle that can keep it from
// being one, so a polygon of n corners is cut in about n log n steps whatever its size. A corner
// at the same place as the one before it (a repeat where two traced segments meet) is passed
// over when it keeps the cut from finishing. An outline that crosses itself sets `crossed`
// (when given).
// A face whose outline crosses itself is then cut, where `added` is given, into the triangles that
// cover what its outline goes round (nonzero winding), each once and all facing its way, with the
// corners where it crosses itself added to `added` (a triangle's corner k of added[k] has the
// vertex number -1 - k); every corner of the outline that lies on a triangle is a corner of it.
// One that only runs back along itself goes round nothing: it gives one triangle of no area.
// Otherwise, and where that cut cannot be made, what no ear can be found for is cut as a fan from
// its first corner. Fewer than three corners give nothing. `rough` (when given) is set where an
// outline that crosses itself could not be cut into what it goes round, so that some of its
// triangles may lie outside it. A face that does not lie flat is cut to follow its surface, with what
// `hints` (when given) say of it.
std::vector<std::array<ObjCorner, 3>> triangulatePolygon(const std::vector<ObjCorner>& corners,
                                                         const std::vector<ObjPosition>& positions,
                                                         bool* crossed = nullptr, std::vector<AddedCorner>* added = nullptr,
                                                         bool* rough = nullptr, const SurfaceHints* hints = nullptr);

// Whether the cut of a quad that does not lie flat (`triangles`, two) runs along the diagonal that
// the model's own fan of a face of four corners takes (from its first corner to its third, unless
// that is longer than the other), its triangles turning by at most kShallowQuadFold degrees: such a
// quad is kept whole, drawn and laid flat as those two triangles, its shallow fold inside one face
// (where the unfolder would weigh it as an edge between two faces and might part them).
constexpr double kShallowQuadFold = 15;
bool quadCutAsItsFan(const std::vector<std::array<ObjCorner, 3>>& triangles, const std::vector<ObjCorner>& corners,
                     const std::vector<ObjPosition>& positions);
