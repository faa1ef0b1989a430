#pragma once

// Small procedural meshes for model tests and benchmarks, built through the model's own linking
// passes.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"

namespace fixtures {

// Vertex positions and faces as lists of vertex indices (counter-clockwise seen from the front).
struct MeshData {
    std::vector<qvx::Vec3> positions;
    std::vector<std::vector<int>> faces;
};

// Cube with shared vertices spanning centre +- half, outward normals.
MeshData cube(double half = 1.0, qvx::Vec3 centre = {});
// A flat grid of n x n unit squares in z = 0, corner (0, 0) at the origin, rows of vertices
// along x: quads, or each quad split by its 0-2 diagonal.
MeshData squareGrid(int n, bool triangles = false);
// The cube without its +z face: five quads.
MeshData openBox(double half = 1.0);
// Regular tetrahedron of the given edge length (by default the one with corners at (+-1, +-1, +-1)),
// octahedron and icosphere of radius 1 (subdivisions: 20 * 4^n faces), outward normals.
MeshData tetrahedron(double edge = 2.0 * std::sqrt(2.0));
MeshData octahedron();
MeshData icosphere(int subdivisions);
// The same sphere, kept from the last call with these subdivisions (benchmarks use one sphere
// in several rows).
const MeshData& lastIcosphere(int subdivisions);
// Every face gets its own copies of its vertices (no shared vertices at all).
MeshData splitVertices(const MeshData& mesh);
// Every face with its corner order reversed.
MeshData reversed(const MeshData& mesh);
// A strip of `n` unit squares along x in the plane z = 0.
MeshData strip(int n);
// Two unit squares side by side in the plane z = 0, sharing one edge (a flat fold).
MeshData squarePair();

// Outlines of one flat polygon of many corners in the plane z = 0 (about a unit across): a star
// of points alternately on radius 1 and 0.5, a comb of narrow teeth on a bar, a zigzag band.
enum class ManyCornerShape { Star, Comb, Zigzag };
// One face of `corners` corners (rounded down to what the shape needs: an even number for the
// star and the zigzag, a multiple of four for the comb); with `twoSided` the face is followed by
// its back (the same corners the other way round), which shares every edge with it.
MeshData manyCornerFace(ManyCornerShape shape, int corners, bool twoSided = false);

// Numbers in [0, 1) that repeat from run to run.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : state_(seed) {}
    double next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53);
    }
    // A point in the cube of side `side` round the origin.
    qvx::Vec3 offset(double side);

private:
    std::uint64_t state_;
};

// The faces in a shuffled order.
void shuffleFaces(MeshData& mesh, Sequence& sequence);

// Triangles through one point, each on vertices of its own: triangle k runs from d to -d, with
// d on the unit circle at angle pi k / count (so that the edge passes through the origin), and on
// to a point above. Each comes, by a draw, alone, with a copy, or with a copy turned the other
// way (exact, or moved by less than the joining distance of 2e-6), in a shuffled order. `turned`
// counts the copies turned the other way: each joins its triangle along three edges.
MeshData trianglesThroughOnePoint(int count, int& turned);

// Two clusters of `count` vertices round (1, 0, 0) and (-1, 0, 0), 0.004 across, each vertex
// i > 0 joined to vertex 0 and to i + 1 (a fan of triangles 0, i, i + 1): the second cluster is
// the mirror image of the first with its faces turned, but each of its vertices moved by 1.5
// times the mirror linking distance of 0.01 in a drawn direction, so that no edge at it has a
// mirror; with `someStay`, one vertex in four stays where the mirror image puts it (and its edges
// find mirrors all over the first cluster). With `fans` > 1, vertices 0 .. fans - 1 are each the
// centre of such a fan over all the other vertices in turn (with `fans` = `count`, every vertex
// is joined to every other: about count^2 faces a cluster).
MeshData mirroredClusters(int count, bool someStay, int fans = 1);

// Appends an object built from the mesh: vertices, faces with corners, corner rings and planes;
// with `link` also vertex adjacency, partner links and edges, and edge fold data. A non-empty
// `name` names the object.
CModelObject* addObject(CModel& model, const MeshData& mesh, bool link = true, const std::string& name = {});
// A model of one object from the mesh (linked as above), with its bounding box computed.
std::unique_ptr<CModel> buildModel(const MeshData& mesh, bool link = true);

// Appends the object "Strip" of `faceCount` triangles: unit quads along x, each split in two, with
// slightly lifted vertices, texture coordinates running along the strip and face f in material
// f % materialCount. Linked, with edge fold data and the model's bounding box updated.
CModelObject* addTriangleStrip(CModel& model, int faceCount, int materialCount = 1);

// Appends `depth` groups to the pattern's group list, each holding the next and the innermost
// holding `member` (owners set), listed outermost-first or innermost-first. Returns the outermost.
TKgroup* addNestedGroups(CPattern& pattern, int depth, TKelement* member, bool innermostFirst);

// Number of border edges over all objects.
int countBorderEdges(const CModel& model);
int countEdges(const CModel& model);
int countVertices(const CModel& model);

} // namespace fixtures
