#pragma once

#include <vector>

#include "importers/faces/PlaneGeometry.h"

// The ear cut: corners are cut off the outline one at a time, each with the triangle it makes
// with its two neighbours where no other corner lies in it (an ear). Every outline that does not
// cross itself is cut so (FaceCut); the crossing cut cuts each ring of the regions it finds so too,
// tolerating corners within rounding of a side.

namespace faces {

// Cuts the ears of a face of a few corners (the common case) off `ring` into `triangles`, testing
// every corner left against each ear and going back to the corner before an ear once it is cut:
// no index pays off there.
// With Tolerant, a corner within rounding of a straight line, or within `slack` of it (its ear no
// larger than slack.area, twice its area, or the corner within slack.reach of the line between its
// neighbours), is no ear, and one as near an ear's side blocks it (for outlines of rounded points).
// Without, `straightEar` (where given) is set where an ear cut may have no area (its tip on the
// line between its neighbours, as keepCornersOnSides judges it): where a corner lies on an ear's
// side but rounding puts it just outside, the ear is cut, and later one of no area at that corner.
template <bool Tolerant = false>
void cutEarsOfFewCorners(const std::vector<ObjCorner>& corners, const std::vector<Point2>& p, double s, CornerRing& ring,
                         Triangles& triangles, const Slack& slack = {}, bool* straightEar = nullptr);

// Cuts the ears of a face of many corners off `ring` into `triangles`, with the corners in a tree
// of boxes so that an ear test looks only at the corners near its triangle. Kept out of line, so
// that the cutting of ordinary faces is compiled as tightly as without it.
// With Tolerant, as cutEarsOfFewCorners: a corner within rounding or `slack` of a straight line is
// no ear, and one as near an ear's side blocks it; without, `straightEar` as there.
template <bool Tolerant = false>
void cutEarsOfManyCorners(const std::vector<ObjCorner>& corners, const std::vector<Point2>& p, double s, CornerRing& ring,
                          Triangles& triangles, const Slack& slack = {}, bool* straightEar = nullptr);

} // namespace faces
