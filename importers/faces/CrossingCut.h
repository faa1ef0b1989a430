#pragma once

#include <vector>

#include "importers/faces/PlaneGeometry.h"

// The crossing cut: a face whose outline crosses or touches itself is cut into the regions it goes
// round. Taken where the ear cut cannot cut an outline cleanly (FaceCut), and by the convexity
// test to tell a star that goes round more than once from one that crosses itself.

namespace faces {

// Whether the outline p (its corners in space those of `corners`) crosses itself where its sides
// meet in space.
bool outlineCrosses(const std::vector<Point2>& p, const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);
// Whether any two sides of the outline p cross where they meet in space, tested pair by pair
// (outlineCrosses may first tell an outline that goes round its middle once without a test).
bool anySidesCross(const std::vector<Point2>& p, const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);

// Cuts the outline p (turning s), which crosses or touches itself, into triangles that cover what
// it goes round (the points it goes round any number of times but none) once, all turning s. The
// outline is split at every point where it crosses itself and at every corner that lies on one of
// its sides, into pieces between those points; where pieces run along each other they are one,
// counted each way. The pieces cut the plane into regions, found by going round each one turning
// into it as far as can be at every point; the times the outline goes round a region follow from
// the region outside (none) across the pieces. What it goes round is cut ear by ear along the
// border of each cover (regions gone round that meet along pieces: see coverBorders), or region by
// region, with all points on the border, so that a corner of the outline or a point where it
// crosses itself is a corner of every triangle it touches. The points where it crosses itself are added to
// `added` (a triangle's corner k of added[k] has the vertex number -1 - k). An outline that goes
// round nothing gives no triangle. Gives false (nothing added) where the regions cannot be told.
bool cutCrossingOutline(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                        const std::vector<Point2>& p, double s, std::vector<AddedCorner>& added, Triangles& triangles);

} // namespace faces
