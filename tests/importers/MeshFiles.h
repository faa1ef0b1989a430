#pragma once

// One mesh written in the formats of indexed meshes and the two plain ones, for the tests and
// benchmarks that import the same model through several readers: OBJ text, binary STL, GLB (one
// indexed mesh, with texture coordinates when given), COLLADA (one indexed triangle list),
// 3D Studio (runs of at most 65,535 vertices and faces, one mesh each, as the format numbers
// both in 16 bits), LightWave LWO2 (one layer) and 6KS (one mesh). Every face is a triangle.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "tests/support/ModelFixtures.h"

namespace meshfiles {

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
// One 6KS mesh in a file that keeps the mirror copies (the reader adds one, mirrored across
// x = 0); `uvs`, one per position, texture every triangle when given.
std::string sixks(const fixtures::MeshData& mesh, const std::vector<qvx::Vec2>& uvs = {});

} // namespace meshfiles
