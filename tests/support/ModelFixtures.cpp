/*
 * Builds small and deliberately awkward meshes as plain lists of positions and corner indices, and
 * turns such lists into model objects with vertices, faces and half-edges. The mesh makers need no
 * model and some build on others; the randomised ones take their offsets and swaps from one
 * sequence, so the order of the draws decides the result. Linking neighbouring faces is a separate
 * step once an object's faces exist, and the counting helpers sum what the objects' lists hold.
 */
#include "tests/support/ModelFixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace fixtures {

namespace {

// Uses the first three corners only and is not normalised, so those three must not lie on one
// line. It points towards the side from which the corners run counter-clockwise.
qvx::Vec3 faceNormal(const MeshData& m, const std::vector<int>& f)
{
    const qvx::Vec3 a = m.positions[static_cast<std::size_t>(f[0])];
    const qvx::Vec3 b = m.positions[static_cast<std::size_t>(f[1])];
    const qvx::Vec3 c = m.positions[static_cast<std::size_t>(f[2])];
    return qvx::cross(b - a, c - b);
}

// Turns every face of a convex mesh around the origin so that its normal points outward.
void orientOutward(MeshData& m)
{
    // The sum of the corners is not divided by their number, since only the sign of the dot
    // product counts. The origin has to lie inside the mesh, or outward would be judged wrongly.
    for (auto& f : m.faces) {
        qvx::Vec3 centroid;
        for (int i : f)
            centroid += m.positions[static_cast<std::size_t>(i)];
        if (qvx::dot(faceNormal(m, f), centroid) < 0.0)
            std::reverse(f.begin(), f.end());
    }
}

} // namespace

MeshData cube(double half, qvx::Vec3 centre)
{
    MeshData m;
    // The bits of i choose the signs: 1 for x, 2 for y and 4 for z, so corner 5 is at +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        m.positions.push_back({centre.x + ((i & 1) ? half : -half), centre.y + ((i & 2) ? half : -half),
                               centre.z + ((i & 4) ? half : -half)});
    // The faces come in the order +z, -z, +x, -x, +y, -y, each already wound outward. The outward
    // turning could not be used here, because the centre may lie away from the origin.
    m.faces = {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}};
    return m;
}

// A flat grid of n x n unit squares in z = 0 (quads, or each quad split by its 0-2 diagonal).
MeshData squareGrid(int n, bool triangles)
{
    MeshData m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.positions.push_back({static_cast<double>(x), static_cast<double>(y), 0});
    // Rows hold n + 1 points, so with n = 2 the middle point (1, 1) has index 4.
    auto at = [n](int x, int y) { return y * (n + 1) + x; };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
            if (triangles) {
                m.faces.push_back({a, b, c});
                m.faces.push_back({a, c, d});
            } else {
                m.faces.push_back({a, b, c, d});
            }
        }
    return m;
}

MeshData openBox(double half)
{
    MeshData m = cube(half);
    // Depends on the face order in cube(). All eight vertices stay in use by the other five faces,
    // and the hole is bounded by four edges.
    m.faces.erase(m.faces.begin()); // the +z face
    return m;
}

MeshData tetrahedron(double edge)
{
    MeshData m;
    // The corners are alternate corners of a cube with side 2s. Two of them differ by 2s in two
    // coordinates, so they lie 2s * sqrt(2) = edge apart.
    const double s = edge / (2.0 * std::sqrt(2.0));
    m.positions = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
    m.faces = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    orientOutward(m);
    return m;
}

MeshData octahedron()
{
    MeshData m;
    m.positions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Each face takes one end of every axis, which gives eight triangles. Their winding comes out
    // mixed and is put right afterwards.
    for (int sx = 0; sx < 2; ++sx)
        for (int sy = 2; sy < 4; ++sy)
            for (int sz = 4; sz < 6; ++sz)
                m.faces.push_back({sx, sy, sz});
    orientOutward(m);
    return m;
}

MeshData icosphere(int subdivisions)
{
    MeshData m;
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const double raw[12][3] = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& p : raw) {
        qvx::Vec3 v(p[0], p[1], p[2]);
        v.normalize();
        m.positions.push_back(v);
    }
    m.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
               {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s) {
        // Midpoints are remembered for one round of splitting, so that the two triangles at an
        // edge share one new vertex. Without this the sphere would fall apart along the edges. One
        // round turns 12 vertices and 20 faces into 42 and 80.
        std::map<std::pair<int, int>, int> mid;
        auto midpointOf = [&](int a, int b) {
            // The smaller index goes first, because neighbouring triangles walk their common edge
            // in opposite directions.
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            qvx::Vec3 v = (m.positions[static_cast<std::size_t>(a)] + m.positions[static_cast<std::size_t>(b)]) / 2.0;
            v.normalize();
            m.positions.push_back(v);
            const int index = static_cast<int>(m.positions.size()) - 1;
            mid.emplace(key, index);
            return index;
        };
        std::vector<std::vector<int>> next;
        next.reserve(m.faces.size() * 4);
        for (const auto& f : m.faces) {
            const int a = midpointOf(f[0], f[1]), b = midpointOf(f[1], f[2]), c = midpointOf(f[2], f[0]);
            // Three corner triangles and the middle one, all wound like the triangle they replace.
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        m.faces = std::move(next);
    }
    orientOutward(m);
    return m;
}

// Keeps one mesh, the last one asked for. The reference stays valid, but a call with another
// subdivision count changes the mesh behind it, so copy it if two sizes are needed at once.
const MeshData& lastIcosphere(int subdivisions)
{
    static int cached = -1;
    static MeshData mesh;
    if (cached != subdivisions) {
        mesh = icosphere(subdivisions);
        cached = subdivisions;
    }
    return mesh;
}

// Gives every face corner a vertex of its own at the same place, so no two faces share an index: a
// cube goes from 8 vertices to 24.
MeshData splitVertices(const MeshData& mesh)
{
    MeshData m;
    for (const auto& f : mesh.faces) {
        std::vector<int> face;
        for (int i : f) {
            face.push_back(static_cast<int>(m.positions.size()));
            m.positions.push_back(mesh.positions[static_cast<std::size_t>(i)]);
        }
        m.faces.push_back(face);
    }
    return m;
}

MeshData reversed(const MeshData& mesh)
{
    MeshData m = mesh;
    for (auto& f : m.faces)
        std::reverse(f.begin(), f.end());
    return m;
}

MeshData strip(int n)
{
    MeshData m;
    for (int i = 0; i <= n; ++i) {
        m.positions.push_back({static_cast<double>(i), 0, 0});
        m.positions.push_back({static_cast<double>(i), 1, 0});
    }
    // Even indices lie on y = 0 and odd ones on y = 1. The first square is 0, 2, 3, 1,
    // counter-clockwise seen from +z.
    for (int i = 0; i < n; ++i)
        m.faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    return m;
}

MeshData squarePair()
{
    MeshData m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    // The common edge runs from 1 to 4 in the first square and from 4 to 1 in the second, as in
    // consistently wound neighbours.
    m.faces = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    return m;
}

// Makes one flat face whose outline has as many corners as the shape allows: star and zigzag round
// down to an even number, the comb to a multiple of four, so 10 asks for a comb of 8. A comb of
// fewer than 4 corners has no teeth and gives an empty face.
MeshData manyCornerFace(ManyCornerShape shape, int corners, bool twoSided)
{
    constexpr double kPi = 3.14159265358979323846;
    MeshData m;
    switch (shape) {
    case ManyCornerShape::Star: {
        // An even number keeps long and short radii alternating where the outline closes.
        const int n = corners / 2 * 2;
        for (int i = 0; i < n; ++i) {
            const double angle = 2.0 * kPi * i / n;
            const double radius = i % 2 ? 0.5 : 1.0;
            m.positions.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
        }
        break;
    }
    case ManyCornerShape::Comb: {
        // Each tooth from the bar up its left side, across its tip and down its right side; the
        // first and the last corner drop to the bar's underside, which closes the outline.
        const int teeth = corners / 4;
        // Eight corners make two teeth with a pitch of 0.5, spanning x from 0 to 0.25 and from 0.5
        // to 0.75. The lower bound of 1 avoids a division by zero.
        const double pitch = 1.0 / std::max(1, teeth);
        for (int t = 0; t < teeth; ++t) {
            const double x = t * pitch;
            m.positions.push_back({x, t == 0 ? 0.0 : 0.2, 0});
            m.positions.push_back({x, 1.0, 0});
            m.positions.push_back({x + 0.5 * pitch, 1.0, 0});
            m.positions.push_back({x + 0.5 * pitch, t == teeth - 1 ? 0.0 : 0.2, 0});
        }
        break;
    }
    case ManyCornerShape::Zigzag: {
        // Along the band's upper zigzag, then back along the lower one, 0.05 below it.
        const int half = corners / 2;
        const double step = 1.0 / std::max(1, half - 1);
        for (int i = 0; i < half; ++i)
            m.positions.push_back({i * step, i % 2 ? 0.1 : 0.0, 0});
        for (int i = half - 1; i >= 0; --i)
            m.positions.push_back({i * step, (i % 2 ? 0.1 : 0.0) - 0.05, 0});
        break;
    }
    }
    // Counter-clockwise seen from the front: the comb and the zigzag were walked the other way.
    if (shape != ManyCornerShape::Star)
        std::reverse(m.positions.begin(), m.positions.end());
    std::vector<int> face(m.positions.size());
    for (std::size_t i = 0; i < face.size(); ++i)
        face[i] = static_cast<int>(i);
    m.faces.push_back(face);
    // The back uses the same vertices in the opposite order, so front and back coincide exactly.
    if (twoSided) {
        std::reverse(face.begin(), face.end());
        m.faces.push_back(face);
    }
    return m;
}

qvx::Vec3 Sequence::offset(double side)
{
    // Drawn in separate statements to fix the order x, y, z. Three numbers are used up even when
    // side is 0, so the later draws do not depend on the size of the offset.
    const double x = next() - 0.5;
    const double y = next() - 0.5;
    const double z = next() - 0.5;
    return qvx::Vec3{x, y, z} * side;
}

void shuffleFaces(MeshData& mesh, Sequence& sequence)
{
    // Walks down from the end and swaps each face with one at or before its place. The index stays
    // in range only while next() is at least 0 and below 1.
    for (std::size_t i = mesh.faces.size(); i > 1; --i)
        std::swap(mesh.faces[i - 1], mesh.faces[static_cast<std::size_t>(sequence.next() * static_cast<double>(i))]);
}

// Makes count triangles, each with the middle of one edge at the origin and each in a plane of its
// own, and adds copies of some. turned is overwritten with the number of copies that have the
// opposite winding. No two faces share a vertex.
MeshData trianglesThroughOnePoint(int count, int& turned)
{
    constexpr double pi = 3.14159265358979323846;
    MeshData mesh;
    Sequence sequence(static_cast<std::uint64_t>(count));
    turned = 0;
    for (int k = 0; k < count; ++k) {
        const double angle = pi * k / count;
        const qvx::Vec3 d{std::cos(angle), std::sin(angle), 0.0};
        // The third corner is perpendicular to d and has length 1, since 0.36 + 0.64 = 1.
        const qvx::Vec3 corners[3] = {d, -d, {-0.6 * d.y, 0.6 * d.x, 0.8}};
        auto add = [&](bool turn, double moveBy) {
            std::vector<int> face;
            for (const qvx::Vec3& c : corners) {
                face.push_back(static_cast<int>(mesh.positions.size()));
                mesh.positions.push_back(c + sequence.offset(moveBy));
            }
            if (turn)
                std::reverse(face.begin(), face.end());
            mesh.faces.push_back(face);
        };
        add(false, 0.0);
        // One draw settles the copy: below 0.3 turned and exact, below 0.5 turned and moved by a
        // tiny amount, below 0.6 exact with the same winding, otherwise none.
        const double draw = sequence.next();
        turned += draw < 0.5;
        if (draw < 0.5)
            add(true, draw < 0.3 ? 0.0 : 1e-6);
        else if (draw < 0.6)
            add(false, 0.0);
    }
    // Mixes the faces so that a copy need not directly follow its triangle.
    shuffleFaces(mesh, sequence);
    return mesh;
}

// Makes a tight cluster around x = 1 and its mirror image around x = -1, where point i has its
// partner at count + i. With someStay every fourth partner is an exact mirror image, while the
// others are pushed 0.015 away. fans must not exceed count, because each fan is centred on the
// point of its own number.
MeshData mirroredClusters(int count, bool someStay, int fans)
{
    MeshData mesh;
    Sequence sequence(static_cast<std::uint64_t>(count));
    // A cube of this side has a diagonal of 0.004, which limits the distance between two points of
    // the cluster.
    for (int i = 0; i < count; ++i)
        mesh.positions.push_back(qvx::Vec3{1, 0, 0} + sequence.offset(0.004 / std::sqrt(3.0)));
    for (int i = 0; i < count; ++i) {
        qvx::Vec3 p = mesh.positions[static_cast<std::size_t>(i)];
        p.x = -p.x;
        if (!someStay || i % 4 != 0) {
            qvx::Vec3 direction = sequence.offset(2.0);
            // A very short vector would give a poor direction or none, so a fixed one takes its
            // place.
            if (direction.length() < 0.1)
                direction = {0, 1, 0};
            direction.normalize();
            p += direction * 0.015;
        }
        mesh.positions.push_back(p);
    }
    for (int c = 0; c < fans; ++c)
        for (int i = 0; i + 1 < count; ++i) {
            // Leaves out triangles that would use the centre of the fan twice. With four points,
            // fan 0 keeps 0, 1, 2 and 0, 2, 3.
            if (i == c || i + 1 == c)
                continue;
            mesh.faces.push_back({c, i, i + 1});
            // Mirroring flips the winding, so the partner triangle lists its corners backwards.
            mesh.faces.push_back({count + i + 1, count + i, count + c});
        }
    return mesh;
}

// Vertices are created in the order of the positions, so the mesh's indices address them directly.
// An empty name leaves the object's own name as it is, and link = false skips the neighbour step.
// The caller updates the model's bounding box.
CModelObject* addObject(CModel& model, const MeshData& mesh, bool link, const std::string& name)
{
    auto* object = new CModelObject(&model);
    if (!name.empty())
        object->name = name;
    model.objects.push_back(object);
    for (const qvx::Vec3& p : mesh.positions)
        object->vertices.push_back(new CVertex(p.x, p.y, p.z));
    for (const auto& indices : mesh.faces) {
        auto* face = new CFace(object);
        for (int i : indices)
            face->corners.push_back(new CHalfEdge(object->vertices[static_cast<std::size_t>(i)], face));
        face->linkCorners();
        face->computePlane();
        object->faces.push_back(face);
    }
    if (link) {
        object->rebuildAdjacency();
        linkHalfEdgesByVertices(*object);
        for (CEdge* e : object->edges)
            e->update();
    }
    return object;
}

std::unique_ptr<CModel> buildModel(const MeshData& mesh, bool link)
{
    auto model = std::make_unique<CModel>();
    addObject(*model, mesh, link);
    model->computeBoundingBox();
    return model;
}

CModelObject* addTriangleStrip(CModel& model, int faceCount, int materialCount)
{
    auto* object = new CModelObject(&model);
    model.objects.push_back(object);
    object->name = "Strip";
    // Rounds up, so 5 faces get 3 squares and the last square is only half covered. materialCount
    // must not be 0, as faces take their materials in turn by remainder.
    const int quads = (faceCount + 1) / 2;
    for (int i = 0; i <= quads; ++i) {
        // The two sides rise and fall with different periods, 7 and 5, so the strip is not flat.
        object->vertices.push_back(new CVertex(i, 0, 0.01 * (i % 7)));
        object->vertices.push_back(new CVertex(i, 1, 0.02 * (i % 5)));
    }
    for (int f = 0; f < faceCount; ++f) {
        const int q = f / 2;
        const int a = 2 * q, b = 2 * q + 1, c = 2 * q + 2, d = 2 * q + 3;
        auto* face = new CFace(object);
        object->faces.push_back(face);
        // Both triangles use the diagonal a to d, in opposite directions.
        const int corners[2][3] = {{a, c, d}, {a, d, b}};
        for (int index : corners[f % 2]) {
            auto* corner = new CHalfEdge(object->vertices[static_cast<std::size_t>(index)], face);
            // u runs from 0 to 1 over the whole strip, and v is 0 on one side and 1 on the other.
            corner->u = object->vertices[static_cast<std::size_t>(index)]->x / quads;
            corner->v = object->vertices[static_cast<std::size_t>(index)]->y;
            face->corners.push_back(corner);
        }
        face->linkCorners();
        face->computePlane();
        face->materialIndex = f % materialCount;
    }
    linkHalfEdgesByVertices(*object);
    updateAllEdges(model);
    model.computeBoundingBox();
    return object;
}

int countBorderEdges(const CModel& model)
{
    int n = 0;
    for (const CModelObject* o : model.objects)
        for (const CEdge* e : o->edges)
            n += e->isBorder() ? 1 : 0;
    return n;
}

int countEdges(const CModel& model)
{
    int n = 0;
    for (const CModelObject* o : model.objects)
        n += static_cast<int>(o->edges.size());
    return n;
}

// Counts list entries, so vertices at the same place count separately, as do those that no face
// uses.
int countVertices(const CModel& model)
{
    int n = 0;
    for (const CModelObject* o : model.objects)
        n += static_cast<int>(o->vertices.size());
    return n;
}

// Nests depth new groups around member and adds all of them to the pattern, not just the
// outermost, which is returned. With depth 2 the outer group holds the inner one and the inner one
// holds member. With depth 0 the result is null, and member and pattern stay unchanged.
TKgroup* addNestedGroups(CPattern& pattern, int depth, TKelement* member, bool innermostFirst)
{
    std::vector<TKgroup*> chain; // outermost first
    for (int i = 0; i < depth; ++i)
        chain.push_back(new TKgroup);
    for (int i = depth - 1; i >= 0; --i) {
        TKelement* inner = i + 1 < depth ? static_cast<TKelement*>(chain[size_t(i) + 1]) : member;
        chain[size_t(i)]->members.push_back(inner);
        inner->owner = chain[size_t(i)];
    }
    // Taken before the list may be reversed, since the front is then the innermost group.
    TKgroup* outermost = chain.empty() ? nullptr : chain.front();
    if (innermostFirst)
        std::reverse(chain.begin(), chain.end());
    pattern.groups.insert(pattern.groups.end(), chain.begin(), chain.end());
    return outermost;
}

} // namespace fixtures
