#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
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
// its Newell normal. The triangles keep the polygon's winding and cover exactly its outline,
// also for a polygon whose hole is joined to the outline by a bridge (two corners at each end
// of the bridge). An ear test looks only at the corners near its triangle that can keep it from
// being one, so a polygon of n corners is cut in about n log n steps whatever its size. A corner
// at the same place as the one before it (a repeat where two traced segments meet) is passed
// over when it keeps the cut from finishing. When no ear can be found (an outline that crosses
// itself) the rest is cut as a fan from its first corner and `crossed` (when given) is set.
// Fewer than three corners give nothing.
std::vector<std::array<ObjCorner, 3>> triangulatePolygon(const std::vector<ObjCorner>& corners,
                                                         const std::vector<ObjPosition>& positions,
                                                         bool* crossed = nullptr);

// The objects that hold faces whose outline crosses itself (cut as well as they could be), for
// one warning after a file is read.
class CrossedOutlines {
public:
    void note(const std::string& object);
    // Names the objects noted (the first few), when there are any.
    void report() const;

private:
    std::vector<std::pair<std::string, std::size_t>> objects_; // in the order first noted
    std::unordered_map<std::string, std::size_t> place_;
};
