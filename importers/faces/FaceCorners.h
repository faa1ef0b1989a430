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

// The normals a file gives a face's corners, read only when the cut of a face that does not lie
// flat asks for them (a reader keeps where to find them, not the normals of every face): `out`
// gets the normal of each corner in order; false where some corner has none.
class CornerNormals {
public:
    virtual bool read(std::vector<std::array<double, 3>>& out) = 0;

protected:
    ~CornerNormals() = default;
};

// What a file says of a face's surface beyond its corners, for the cut of a face that does not lie
// flat: the texture coordinates of its corners, in their order (null where it gives none), their
// normals (null where it gives none), and the faces across its sides (null where they are not
// known yet): for the side from each corner to the next, a corner of each face across it that is
// off the side's line. `eitherWay` (where given) is set where the cut read the face one way while
// its outline also reads another that the texture and normals did not tell apart, so that the
// faces round it may tell (the face is cut again with `neighbours` once they are known).
struct SurfaceHints {
    const std::vector<std::array<double, 2>>* uvs = nullptr;
    CornerNormals* normals = nullptr;
    const std::vector<std::vector<ObjPosition>>* neighbours = nullptr;
    bool* eitherWay = nullptr;
    // Set with `eitherWay` where the reading taken has more area than the face's least-area cut.
    bool* overLeast = nullptr;
};
