#pragma once

#include <array>
#include <cstddef>
#include <vector>

// One corner of a face as read from a model file: its vertex number (1-based, resolved into
// the position list) and its texture-coordinate number (0 = none).
struct ObjCorner {
    int vertex = 0;
    int texture = 0;
};

struct ObjPosition {
    double x = 0, y = 0, z = 0;
};

// True when the projected polygon turns one way only (straight corners are ignored);
// polygons of fewer than three corners count as convex.
bool isConvexPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);

// True when the polygon's corners lie on one line (or at one point), to within rounding: it has
// no area and cannot be cut into triangles.
bool cornersOnOneLine(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);

// Cuts a polygon into triangles by ear clipping in the plane that drops the dominant axis of
// its Newell normal. The triangles keep the polygon's winding and stay inside its outline, also
// for a polygon whose hole is joined to the outline by a bridge (two corners at each end of the
// bridge); when no ear can be found (a self-crossing outline) the rest is cut as a fan from its
// first corner. Fewer than three corners give nothing. Besides its result it keeps two
// positions and two links per corner.
// `testBudget` (when given) is the number of point-in-triangle tests the search for ears may
// still spend and is lowered by what it spent; once it is used up the rest is cut as a fan, so
// no face (and no file of faces sharing one budget) can stall loading.
std::vector<std::array<ObjCorner, 3>> triangulatePolygon(const std::vector<ObjCorner>& corners,
                                                         const std::vector<ObjPosition>& positions,
                                                         std::size_t* testBudget = nullptr);

// Point-in-triangle tests one polygon may spend when no budget is given.
inline constexpr std::size_t kMaxEarTests = 50'000'000;
// Point-in-triangle tests the concave faces of one file may spend together (about a second).
inline constexpr std::size_t kMaxEarTestsPerFile = 200'000'000;
