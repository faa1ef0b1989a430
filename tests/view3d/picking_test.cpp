#include <gtest/gtest.h>

#include "tests/view3d/ViewFixtures.h"
#include "view3d/Picking.h"

namespace {

// Identity matrices on a 2000 x 2000 viewport: model (x, y) shows at window
// ((x + 1) 1000, 2000 - (y + 1) 1000) with depth (z + 1) / 2.
GLProjector flatProjector()
{
    GLProjector p;
    p.setMatrices(glIdentity(), glIdentity(), {0, 0, 2000, 2000});
    return p;
}

// A model of loose line segments: each edge its own two vertices, no faces.
struct Segments {
    CModel model;
    CModelObject* object;
    Segments() : object(new CModelObject(&model)) { model.objects.push_back(object); }
    CEdge* add(qvx::Vec3 a, qvx::Vec3 b)
    {
        auto* va = new CVertex(a.x, a.y, a.z);
        auto* vb = new CVertex(b.x, b.y, b.z);
        object->vertices.push_back(va);
        object->vertices.push_back(vb);
        auto* e = new CEdge(nullptr, nullptr, va, vb);
        object->edges.push_back(e);
        return e;
    }
    CVertex* vertex(qvx::Vec3 p)
    {
        auto* v = new CVertex(p.x, p.y, p.z);
        object->vertices.push_back(v);
        return v;
    }
};

int allowedEdges(const CModel& model, int mode, int tool)
{
    int n = 0;
    for (const CModelObject* o : model.objects)
        for (const CEdge* e : o->edges)
            n += edgePickAllowed(e, mode, tool) ? 1 : 0;
    return n;
}

} // namespace

TEST(Picking, VertexCloserThanTenPixelsAndNearestToTheEye)
{
    Segments s;
    // The cursor at window (1000, 1000) is model (0, 0); 0.001 model units are one pixel.
    CVertex* at99 = s.vertex({0.0099, 0.0, 0.5});
    s.vertex({0.0, 0.010, 0.0}); // exactly 10 px away: not taken although nearer to the eye
    const GLProjector p = flatProjector();
    EXPECT_EQ(pickVertexAt(p, s.model, 1000.0, 1000.0), at99);

    CVertex* nearer = s.vertex({0.005, 0.0, 0.2});
    EXPECT_EQ(pickVertexAt(p, s.model, 1000.0, 1000.0), nearer);
    CVertex* sameDepth = s.vertex({-0.005, 0.0, 0.2});
    (void)sameDepth; // equal depth: the first found stays
    EXPECT_EQ(pickVertexAt(p, s.model, 1000.0, 1000.0), nearer);

    s.object->visible = false;
    EXPECT_EQ(pickVertexAt(p, s.model, 1000.0, 1000.0), nullptr);
}

TEST(Picking, EdgeNearestToTheEyeWithDepthAlongTheUnclampedLine)
{
    Segments s;
    const GLProjector p = flatProjector();
    // A: vertical through the cursor at depth 0.5 (z = 0).
    CEdge* a = s.add({0.0, -0.1, 0.0}, {0.0, 0.1, 0.0});
    // B: horizontal, 10 px long, ending 3 px before the cursor, depth rising steeply along it:
    // at its end the depth (0.45) is below A's, on its line at the cursor (0.57) above.
    CEdge* b = s.add({-0.013, 0.0, -0.9}, {-0.003, 0.0, -0.1});
    (void)b;
    EXPECT_EQ(pickEdgeAt(p, s.model, 1000.0, 1000.0, 0, 0), a);
    // 5 px from a segment is too far; 4.9 is near enough.
    EXPECT_EQ(pickEdgeAt(p, s.model, 1005.0, 900.0, 0, 0), nullptr);
    EXPECT_EQ(pickEdgeAt(p, s.model, 1004.9, 900.0, 0, 0), a);
    // A nearer edge through the same point wins.
    CEdge* front = s.add({-0.1, -0.1, -0.8}, {0.1, 0.1, -0.8});
    EXPECT_EQ(pickEdgeAt(p, s.model, 1000.0, 1000.0, 0, 0), front);
}

TEST(Picking, ToolFiltersOfTheEdgePick)
{
    struct Case {
        const char* name;
        fixtures::MeshData mesh;
        int mode, tool, allowed;
    } cases[] = {
        {"open box, no tool", fixtures::openBox(), 0, 0, 12},
        {"open box, cut lines", fixtures::openBox(), 1, 0, 8},      // the 4 rim edges are open
        {"open box, non-cutting", fixtures::openBox(), 2, 0, 8},
        {"open box, subdivision", fixtures::openBox(), 3, 0, 12},
        {"cube, swap edge", fixtures::cube(), 4, 1, 0},             // quads only
        {"tetrahedron, swap edge", fixtures::tetrahedron(), 4, 1, 0}, // valence-3 vertices
        {"octahedron, swap edge", fixtures::octahedron(), 4, 1, 12},
        {"tetrahedron, delete edge", fixtures::tetrahedron(), 4, 2, 0},
        {"octahedron, delete edge", fixtures::octahedron(), 4, 2, 12},
        {"cube, delete edge", fixtures::cube(), 4, 2, 12},
        {"square pair, delete edge", fixtures::squarePair(), 4, 2, 5}, // not the two outer sides
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CModel> model = fixtures::buildModel(c.mesh);
        EXPECT_EQ(allowedEdges(*model, c.mode, c.tool), c.allowed) << c.name;
    }
}

TEST(Picking, DeleteEdgeRefusesAnOpenEdgeBetweenTwoOpenEdges)
{
    // One square: every side is open and so are both neighbours of each.
    fixtures::MeshData square;
    square.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.faces = {{0, 1, 2, 3}};
    const std::unique_ptr<CModel> model = fixtures::buildModel(square);
    EXPECT_EQ(allowedEdges(*model, 4, 2), 0);
    EXPECT_EQ(allowedEdges(*model, 4, 3), 4);
}

TEST(Picking, CornersAtDisplayPositionsAndPatternEdgesOnEitherSide)
{
    const fixtures::MeshData pair = fixtures::squarePair();
    ViewDocument doc(&pair);
    CModel* model = doc.model();
    const GLProjector p = flatProjector();
    // Show the two faces apart: the right face moved by +0.5 in x.
    std::vector<std::pair<const CHalfEdge*, qvx::Vec3>> places;
    for (CFace* face : model->objects[0]->faces) {
        const bool right = face->centroidPoint().x > 1.0;
        for (CHalfEdge* c : face->corners)
            places.emplace_back(c, c->vertex->pos() + (right ? qvx::Vec3(0.5, 0, 0) : qvx::Vec3()));
    }
    model->setSeparatedPositions(places);
    CEdge* shared = nullptr;
    for (CEdge* e : model->objects[0]->edges)
        if (!e->isBorder())
            shared = e;
    ASSERT_NE(shared, nullptr);
    // The shared edge x = 1 shows at window x 2000 on the left face and 2500 on the right one.
    const double y = 2000.0 - 1.5 * 1000.0; // model y 0.5
    EXPECT_EQ(pickPatternEdgeAt(p, *model, 2000.0, y, true), shared);
    EXPECT_EQ(pickPatternEdgeAt(p, *model, 2500.0, y, true), shared);
    EXPECT_EQ(pickPatternEdgeAt(p, *model, 2500.0, y, false), nullptr);
    EXPECT_EQ(pickPatternEdgeAt(p, *model, 2000.0, y, false), shared);
    // Open edges are never taken for joining and splitting.
    EXPECT_EQ(pickPatternEdgeAt(p, *model, 1000.0, 2000.0 - 1000.0, false), nullptr);

    // The corner at model (2, 1) of the right face shows at window (3500, 0) apart.
    CHalfEdge* corner = pickCornerAt(p, *model, 3500.0, 0.0, true);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->vertex->pos(), qvx::Vec3(2.0, 1.0, 0.0));
    EXPECT_EQ(pickCornerAt(p, *model, 3500.0, 0.0, false), nullptr);
}
