#pragma once

// One mesh written in the formats of indexed meshes and the two plain ones, for the tests and
// benchmarks that import the same model through several readers: OBJ text, binary STL, GLB (one
// indexed mesh, with texture coordinates when given), COLLADA (one indexed triangle list),
// 3D Studio (runs of at most 65,535 vertices and faces, one mesh each, as the format numbers
// both in 16 bits), LightWave LWO2 (one layer) and 6KS (one mesh). Every face is a triangle.

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/Geometry.h"
#include "tests/support/ModelFixtures.h"

namespace meshfiles {

// (Faces of any number of corners.)
std::string obj(const fixtures::MeshData& mesh);
std::string binaryStl(const fixtures::MeshData& mesh);
// `uvs`, one per position, or empty for none.
std::string glb(const fixtures::MeshData& mesh, const std::vector<qvx::Vec2>& uvs = {});
std::string dae(const fixtures::MeshData& mesh);
std::string tds(const fixtures::MeshData& mesh);
std::string lwo(const fixtures::MeshData& mesh);
// One Metasequoia object with texture coordinates (from `uvs`, one per position, or all 0);
// when `pentagonAt` is a face number, a flat pentagon on five vertices of its own (appended
// after the mesh's) comes before that face, to be cut into three triangles.
std::string mqo(const fixtures::MeshData& mesh, const std::vector<qvx::Vec2>& uvs, std::size_t pentagonAt = SIZE_MAX);
// The outline of one flat polygon of many corners (in the plane z = 0) that the readers must cut
// into triangles: a star (radii 1 and 0.5 in turn), a star that crosses itself (every corner on
// the unit circle, each a little less than half a turn on from the one before), a comb (teeth 1
// wide reaching from y = 0.5 to 10, gaps 1 wide, on a back down to y = -1) or a scatter (corners
// drawn from `seed` in the unit square, in the order drawn), a gear (teeth of four corners, at
// radii 50 and 60) or a coast (a closed outline round the origin whose radius wanders at random
// from `seed` between 20 and 100, as a traced map outline does); each has `corners` corners, at
// least six (the comb rounds down to 4k + 2, the gear to 4k); all but the crossing star and the
// scatter wind counter-clockwise and do not cross themselves.
enum class PolygonShape { Star, CrossingStar, Comb, Scatter, Gear, Coast };
std::vector<qvx::Vec3> polygonOutline(PolygonShape shape, std::size_t corners, std::uint32_t seed = 1);
// A regular star {n/m} of radius 1 round the origin drawn in one stroke from corner `start`,
// either way round, its coordinates optionally rounded to six decimals and kept as 32-bit floats
// (as a Metasequoia file keeps them), each side split into `parts` equal pieces by corners on it
// (as a modeller's subdivision leaves it); and what it covers: 2n triangles from its middle to a
// tip and the crossing beside it.
std::vector<qvx::Vec3> starOutline(int n, int m, int start = 0, bool clockwise = false, bool rounded = false, int parts = 1);
double starCover(int n, int m);
// A Metasequoia file of one object "polygon" with the outline's corners as its vertices and one
// face of all of them (texture coordinates from x and y).
std::string mqoPolygon(const std::vector<qvx::Vec3>& outline);

// One 6KS mesh in a file that keeps the mirror copies (the reader adds one, mirrored across
// x = 0); `uvs`, one per position, texture every triangle when given.
std::string sixks(const fixtures::MeshData& mesh, const std::vector<qvx::Vec2>& uvs = {});

} // namespace meshfiles
