#pragma once

#include <array>
#include <cstddef>
#include <vector>

// The corners of a face as a model reader hands them to the cuts of faces into triangles.

// One corner of a face as read from a model file: its vertex number (1-based, resolved into
// the position list) and its texture-coordinate number (0 = none).
struct ObjCorner {
    int vertex = 0;
    int texture = 0;
};

struct ObjPosition {
    double x = 0, y = 0, z = 0;
};

// A corner that cutting a face whose outline crosses itself adds: where the outline crosses
// itself, on the side from corner `side` to the corner after it, `along` the way.
struct AddedCorner {
    std::size_t side = 0;
    double along = 0;
    ObjPosition position;
};

// What a file says of a face's surface beyond its corners, for the cut of a face that does not lie
// flat: the texture coordinates of its corners, in their order (null where it gives none).
struct SurfaceHints {
    const std::vector<std::array<double, 2>>* uvs = nullptr;
};
