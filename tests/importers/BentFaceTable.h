#pragma once

// Faces that do not lie flat, for the table that checks how the readers cut them into triangles.
// Most are built from flat pieces (a polygon folded along chords, the segments of a cylinder's
// or a cone's side, a strip curled by folds across it), so that the right cut and its area are
// known exactly: each triangle lies within one piece. The faces a planar decimation leaves on a
// sphere and on a head-like shape are built from the triangles of the surface they were
// dissolved from, but only their outlines remain, so the cut of least area is their measure.
// Each face comes with the texture coordinates an unwrap of its pieces gives its corners and the
// normals of the pieces round each corner (the surface's normals for the decimated meshes).
// Faces beside others (a box's faces, a half cylinder's band and ends) come as meshes whose one
// face is judged.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/geometry/Geometry.h"

namespace bentfaces {

struct Face {
    std::string family; // "folded polygon", "band", "cone", "curled strip", "flatness limit", "issue"
    std::string name;
    std::vector<qvx::Vec3> corners;
    std::vector<qvx::Vec2> uvs;      // one per corner: the pieces laid flat, within the unit square
    // One per corner, of unit length: as a modeller smoothing across folds of up to 30 degrees
    // writes them (the pieces' normals round the corner averaged, weighed by their angles there,
    // across such folds; across a sharper one the corner takes the normals of the pieces on the
    // side that leaves it), and as one smoothing across every fold writes them.
    std::vector<qvx::Vec3> normals;
    std::vector<qvx::Vec3> blendedNormals;
    std::vector<std::vector<int>> pieces; // corner numbers of each flat piece; empty: measured by the least-area cut
    double area = 0;                 // of the pieces together, or of the least-area cut
    // Its outline alone is also another surface's, as common (a lone triangle folded up by a right
    // angle or more has no corner past its fold to show its plane; three faces of a box are also
    // its two ends and the side between): only its unwrap tells which.
    bool outlineReadsEitherWay = false;
    // Where it does, whether the normals a modeller writes tell (not where they are smoothed
    // across its folds, of 30 degrees or less).
    bool normalsTell = true;
};

// A decimated model: faces of any number of corners sharing their corners.
struct Mesh {
    std::string name;
    std::vector<qvx::Vec3> positions;
    std::vector<qvx::Vec3> normals;               // one per position
    std::vector<std::vector<int>> faces;          // position numbers, counter-clockwise seen from outside
    std::vector<std::vector<qvx::Vec2>> uvs;      // one per corner of each face
};

// A face beside the faces round it, in one mesh whose first face is `face` (the mesh's positions
// start with its corners); the others lie flat.
struct Beside {
    Face face;
    Mesh mesh;
};

// The faces built from flat pieces: polygons of 5 to 16 corners and L, C and arrow shapes folded
// along chords by 5 to 170 degrees, bands of 3 to 80 segments over 30 to 270 degrees of cylinders
// and cones, strips curled by folds, long and short strips bent just past the flatness limit,
// and the faces of the issue (the 7-corner fold, the L on no two planes, the nearly flat hexagon).
std::vector<Face> pieceFaces();

// Faces whose outline alone reads either way beside the faces round them, which tell: three faces
// of a box (its U of three sides, or its two ends and the side between them) dissolved into one
// face beside the box's other three; half a cylinder's band (6 segments over 180 degrees) beside
// its ends and its flat side, and those three dissolved into one face beside the band's segments.
std::vector<Beside> facesBesideOthers();

// The face with a flat triangle across each side of its outline that goes on from the piece holding
// that side, in its plane (in the face's mean plane for a face measured by its least-area cut).
Beside withNeighboursGoingOn(const Face& face);

// A UV sphere and a head-like shape after a planar decimation (faces whose normals lie within
// `degrees` of each other dissolved into one, and corners between two nearly straight sides).
std::vector<Mesh> decimatedMeshes(double degrees);

// Whether the corners lie off their plane by more than the readers take as flat (a hundredth of
// the square root of the area, across the Newell normal).
bool offPlane(const std::vector<qvx::Vec3>& corners);

// The least area of a cut of the outline into triangles on its corners.
double leastAreaCut(const std::vector<qvx::Vec3>& corners);

double triangleArea(const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& c);

// How a face was cut: right when each triangle lies within one piece (its corners all corners of
// it) and the triangles' area is the pieces' to within `tolerance` of it; for a face measured by
// its least-area cut, when the triangles' area is within `slack` of that (0.005: half a percent).
struct Verdict {
    bool right = false;
    double area = 0;
    std::string why; // what was wrong
};
Verdict judge(const Face& face, const std::vector<std::array<int, 3>>& triangles, double tolerance = 1e-6,
              double slack = 0.005);

} // namespace bentfaces
