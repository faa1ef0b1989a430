/*
 * Checks the operations that change a mesh in place: splitting quads, flipping, collapsing and
 * splitting edges, and subdividing marked edges with smoothing. The usual path is a small fixture
 * mesh, one operation, then a walk over the records that tests whether faces, corners, edges,
 * vertices and adjacency still agree. Vertices and edges are mostly looked up by position, before
 * an operation and again after it, since an edit may remove or replace them. Two tests also change
 * a global division limit, which they put back at their end.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/MeshEdit.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "tests/support/ModelFixtures.h"

namespace {

// Checks the record invariants of an object: corner rings, edges holding their half-edges,
// mutual partners between opposite corners, vertices owned by the object, adjacency current.
void expectConsistent(const CModelObject& object)
{
    // Sets of what the object lists now, so that a link to a record no longer in its lists is
    // found. The corner set is filled by the face loop, which therefore has to run before the edge
    // loop.
    std::unordered_set<const CVertex*> vertices(object.vertices.begin(), object.vertices.end());
    std::unordered_set<const CEdge*> edges(object.edges.begin(), object.edges.end());
    std::unordered_set<const CHalfEdge*> corners;
    for (const CFace* f : object.faces) {
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // goes on.
        ASSERT_GE(f->corners.size(), 3u);
        const std::size_t n = f->corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            const CHalfEdge* c = f->corners[i];
            corners.insert(c);
            EXPECT_EQ(c->face, f);
            EXPECT_EQ(c->next, f->corners[(i + 1) % n]);
            // Adding n before subtracting keeps the unsigned index from wrapping at i = 0, where
            // the previous corner is n - 1.
            EXPECT_EQ(c->prev(), f->corners[(i + n - 1) % n]);
            EXPECT_TRUE(vertices.count(c->vertex));
            ASSERT_NE(c->edge, nullptr);
            EXPECT_TRUE(edges.count(c->edge));
            EXPECT_TRUE(c->edge->halfEdgeA == c || c->edge->halfEdgeB == c);
            if (c->partner != nullptr) {
                EXPECT_EQ(c->partner->partner, c);
                EXPECT_EQ(c->partner->edge, c->edge);
                // Partners run along the same edge in opposite directions, so each starts at the
                // vertex where the other ends.
                EXPECT_EQ(c->partner->vertex, c->next->vertex);
                EXPECT_EQ(c->partner->next->vertex, c->vertex);
            } else {
                // A corner without a partner lies on the border. Its edge then has one half-edge,
                // and that one must sit in halfEdgeA.
                EXPECT_EQ(c->edge->halfEdgeB, nullptr);
            }
            // A vertex lists the corners that start at it, so this corner has to be found in the
            // list of its own vertex.
            const auto& adj = c->vertex->adjacent;
            EXPECT_NE(std::find(adj.begin(), adj.end(), c), adj.end());
        }
    }
    for (const CEdge* e : object.edges) {
        ASSERT_NE(e->halfEdgeA, nullptr);
        EXPECT_TRUE(corners.count(e->halfEdgeA));
        // The direction of an edge is that of halfEdgeA: vertexA is where that corner starts and
        // vertexB where it ends.
        EXPECT_EQ(e->vertexA, e->halfEdgeA->vertex);
        EXPECT_EQ(e->vertexB, e->halfEdgeA->next->vertex);
        if (e->halfEdgeB != nullptr) {
            EXPECT_TRUE(corners.count(e->halfEdgeB));
        }
    }
}

// Accepts the two ends in either order and returns null when no edge joins them. Positions are
// compared with ==, which suits the grids used here, since whole numbers and halves are exact in a
// double.
CEdge* edgeBetween(const CModelObject& object, qvx::Vec3 p, qvx::Vec3 q)
{
    for (CEdge* e : object.edges) {
        const qvx::Vec3 a = e->vertexA->pos(), b = e->vertexB->pos();
        if ((a == p && b == q) || (a == q && b == p))
            return e;
    }
    return nullptr;
}

// Returns null when no vertex lies at p, which the collapse tests use to show that an end has
// gone.
CVertex* vertexAt(const CModelObject& object, qvx::Vec3 p)
{
    for (CVertex* v : object.vertices)
        if (v->pos() == p)
            return v;
    return nullptr;
}

} // namespace

TEST(MeshEdit, SplittingASquareQuadGivesTwoRightTriangles)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(1, false));
    CModelObject& object = *model->objects[0];
    CFace* quad = object.faces[0];
    // The side edges are kept by pointer, and three of them get values that differ from a new
    // edge's, to show that the split keeps these records and does not make fresh ones.
    std::vector<CEdge*> sides;
    for (CHalfEdge* c : quad->corners)
        sides.push_back(c->edge);
    sides[0]->kind = 1;
    sides[1]->kind = 2;
    sides[2]->edgeId = 7;
    const CVertex* first = quad->corners[0]->vertex;
    const CVertex* third = quad->corners[2]->vertex;

    splitQuad(quad, true);

    ASSERT_EQ(object.faces.size(), 2u);
    ASSERT_EQ(object.edges.size(), 5u);
    expectConsistent(object);
    for (const CFace* t : object.faces) {
        ASSERT_EQ(t->corners.size(), 3u);
        // One right angle per triangle, at a corner that is not on the diagonal.
        int rightAngles = 0;
        for (const CHalfEdge* c : t->corners)
            rightAngles += std::fabs(c->cornerAngle(true) - M_PI / 2) < 1e-12 ? 1 : 0;
        EXPECT_EQ(rightAngles, 1);
    }
    // The four sides keep their places in the list and the new edge is added at the end. It runs
    // from the old corner 2 to corner 0.
    const CEdge* diagonal = object.edges.back();
    EXPECT_EQ(diagonal->vertexA, third);
    EXPECT_EQ(diagonal->vertexB, first);
    EXPECT_FALSE(diagonal->isBorder());
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(object.edges[i], sides[i]);
    EXPECT_EQ(sides[0]->kind, 1u);
    EXPECT_EQ(sides[1]->kind, 2u);
    EXPECT_EQ(sides[2]->edgeId, 7);
}

TEST(MeshEdit, SplitQuadLeavesOtherFacesAlone)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(1, true));
    CModelObject& object = *model->objects[0];
    // The grid is already made of triangles, so faces[0] has three corners and the call must
    // change nothing: still two faces and five edges.
    splitQuad(object.faces[0], true);
    EXPECT_EQ(object.faces.size(), 2u);
    EXPECT_EQ(object.edges.size(), 5u);
}

TEST(MeshEdit, FlippingTwiceRestoresTheDiagonal)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(1, true));
    CModelObject& object = *model->objects[0];
    CEdge* diagonal = edgeBetween(object, {0, 0, 0}, {1, 1, 0});
    ASSERT_NE(diagonal, nullptr);
    // Holds the edge records by address, since a flip has to turn the diagonal it is given and not
    // swap it for a new edge.
    std::set<const CEdge*> before(object.edges.begin(), object.edges.end());

    flipEdge(object, diagonal);
    expectConsistent(object);
    EXPECT_EQ(edgeBetween(object, {1, 0, 0}, {0, 1, 0}), diagonal);
    EXPECT_DOUBLE_EQ(diagonal->length, std::sqrt(2.0));
    // 180 degrees means that the two faces lie flat beside each other. Length and fold angle
    // belong to the new position, so the flip must compute them again.
    EXPECT_DOUBLE_EQ(diagonal->foldAngle, 180.0);
    for (const CFace* f : object.faces)
        EXPECT_NEAR(f->normal.z, 1.0, 1e-12);

    flipEdge(object, diagonal);
    expectConsistent(object);
    EXPECT_EQ(edgeBetween(object, {0, 0, 0}, {1, 1, 0}), diagonal);
    // Compared as sets, so the same records must be there but their order in the list is free.
    EXPECT_EQ(std::set<const CEdge*>(object.edges.begin(), object.edges.end()), before);
}

TEST(MeshEdit, FlipKeepsTextureCoordinatesWithTheirVertices)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(1, true));
    CModelObject& object = *model->objects[0];
    for (CFace* f : object.faces)
        for (CHalfEdge* c : f->corners) {
            // With u and v equal to x and y, a corner that ends up with another vertex's
            // coordinates shows at once.
            c->u = c->vertex->x;
            c->v = c->vertex->y;
        }
    flipEdge(object, edgeBetween(object, {0, 0, 0}, {1, 1, 0}));
    for (const CFace* f : object.faces)
        for (const CHalfEdge* c : f->corners) {
            EXPECT_EQ(c->u, c->vertex->x);
            EXPECT_EQ(c->v, c->vertex->y);
        }
}

TEST(MeshEdit, CollapseAtABorderVertexMovesTheOtherEndOntoIt)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(2, true));
    CModelObject& object = *model->objects[0];
    CEdge* edge = edgeBetween(object, {1, 0, 0}, {1, 1, 0}); // border vertex (1, 0), inner (1, 1)
    ASSERT_NE(edge, nullptr);
    const std::size_t faces = object.faces.size(), edges = object.edges.size(), vertices = object.vertices.size();

    collapseEdge(object, edge);

    expectConsistent(object);
    // The edge has a triangle on either side and both vanish. Three edges go with them: the
    // collapsed one, and one from each triangle, whose two other sides fall together. The grid
    // goes from 9 vertices, 16 edges and 8 faces to 8, 13 and 6.
    EXPECT_EQ(object.faces.size(), faces - 2);
    EXPECT_EQ(object.edges.size(), edges - 3);
    EXPECT_EQ(object.vertices.size(), vertices - 1);
    EXPECT_NE(vertexAt(object, {1, 0, 0}), nullptr);
    EXPECT_EQ(vertexAt(object, {1, 1, 0}), nullptr);
}

TEST(MeshEdit, CollapseBetweenFreeVerticesUsesTheMidpoint)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(3, true));
    CModelObject& object = *model->objects[0];
    // Both ends are inner vertices of the 3 x 3 grid and no cut line touches them, so neither is
    // fixed and they meet halfway, at x = 1.5.
    CEdge* edge = edgeBetween(object, {1, 1, 0}, {2, 1, 0});
    ASSERT_NE(edge, nullptr);
    collapseEdge(object, edge);
    expectConsistent(object);
    EXPECT_NE(vertexAt(object, {1.5, 1, 0}), nullptr);
    EXPECT_EQ(vertexAt(object, {1, 1, 0}), nullptr);
    EXPECT_EQ(vertexAt(object, {2, 1, 0}), nullptr);
}

TEST(MeshEdit, CollapseOfQuadsSplitsThemFirstAndCarriesCutLines)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(3, false));
    CModelObject& object = *model->objects[0];
    CEdge* edge = edgeBetween(object, {1, 1, 0}, {2, 1, 0});
    edgeBetween(object, {1, 1, 0}, {1, 2, 0})->kind = 1; // (1, 1) lies on a cut line: fixed
    // Only one end is fixed, so the other moves onto it: the result lies at (1, 1) and not at the
    // midpoint (1.5, 1).
    collapseEdge(object, edge);
    expectConsistent(object);
    EXPECT_NE(vertexAt(object, {1, 1, 0}), nullptr);
    EXPECT_EQ(vertexAt(object, {2, 1, 0}), nullptr);
}

TEST(MeshEdit, CollapseRefusesFacesOfFiveCorners)
{
    fixtures::MeshData m;
    m.positions = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}, {1, -2, 0}};
    // A pentagon and a triangle share the edge between vertices 0 and 1. The triangle runs through
    // it from 1 to 0, against the pentagon, so the two corners become partners.
    m.faces = {{0, 1, 2, 3, 4}, {0, 5, 1}};
    auto model = fixtures::buildModel(m);
    CModelObject& object = *model->objects[0];
    CEdge* edge = edgeBetween(object, {0, 0, 0}, {2, 0, 0});
    collapseEdge(object, edge);
    EXPECT_EQ(object.faces.size(), 2u);
    EXPECT_EQ(object.vertices.size(), 6u);
    expectConsistent(object);
}

TEST(MeshEdit, CollapseClearsMirrorLinksFromOtherObjects)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(2, true));
    CModelObject& other = *fixtures::addObject(*model, fixtures::squareGrid(1, true));
    CModelObject& object = *model->objects[0];
    CEdge* edge = edgeBetween(object, {1, 0, 0}, {1, 1, 0});
    CEdge* kept = edgeBetween(object, {0, 0, 0}, {1, 0, 0});
    other.edges[0]->mirror = edge;
    other.edges[1]->mirror = kept;
    kept->mirror = other.edges[1];
    // Both links must go, the one to the collapsed edge and the one to its neighbour. No edge of
    // the edited object has a mirror afterwards, so a caller that needs mirrors has to link them
    // again.
    collapseEdge(object, edge);
    EXPECT_EQ(other.edges[0]->mirror, nullptr);
    EXPECT_EQ(other.edges[1]->mirror, nullptr);
    for (const CEdge* e : object.edges)
        EXPECT_EQ(e->mirror, nullptr);
}

TEST(MeshEdit, SplittingAnEdgeAtItsMidpoint)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(1, true));
    CModelObject& object = *model->objects[0];
    for (CFace* f : object.faces)
        for (CHalfEdge* c : f->corners)
            c->u = c->vertex->x;
    CEdge* diagonal = edgeBetween(object, {0, 0, 0}, {1, 1, 0});
    diagonal->kind = 1;
    // The diagonal record lives on as one half, so its length drops from sqrt(2) to sqrt(0.5).
    // Cutting it adds one edge, and joining the midpoint to the two opposite corners adds two
    // more, which makes 5 + 3 = 8.
    splitEdgeAtMidpoint(diagonal);
    expectConsistent(object);
    EXPECT_EQ(object.faces.size(), 4u);
    EXPECT_EQ(object.vertices.size(), 5u);
    EXPECT_EQ(object.edges.size(), 8u);
    CVertex* m = vertexAt(object, {0.5, 0.5, 0});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->adjacent.size(), 4u);
    EXPECT_NEAR(diagonal->length, std::sqrt(0.5), 1e-12);
    // The cut line must go on through the midpoint, so this half has to carry the kind of the old
    // diagonal.
    EXPECT_EQ(edgeBetween(object, {0.5, 0.5, 0}, {1, 1, 0})->kind, 1u);
    for (const CFace* f : object.faces) {
        EXPECT_NEAR(f->normal.z, 1.0, 1e-12);
        // The new corners take the mean of the two ends, here u = 0.5 at x = 0.5, so u still
        // equals x everywhere.
        for (const CHalfEdge* c : f->corners)
            EXPECT_DOUBLE_EQ(c->u, c->vertex->x);
    }
}

TEST(MeshEdit, StraightMarkedChainStaysStraight)
{
    // The limit is global and other tests read it too. It is put back on the last line, so this
    // test must use EXPECT and not ASSERT, which would return before that line.
    const int saved = g_divideLimitPercent;
    g_divideLimitPercent = 5;
    auto model = fixtures::buildModel(fixtures::squareGrid(8, true));
    CModelObject& object = *model->objects[0];
    // Marks the six edges from (1, 4) to (7, 4), a straight chain whose ends lie inside the grid.
    for (int x = 1; x < 7; ++x)
        edgeBetween(object, {static_cast<double>(x), 4, 0}, {static_cast<double>(x + 1), 4, 0})->subdivMark = true;

    subdivideMarkedEdges(*model);

    expectConsistent(object);
    int marked = 0;
    for (const CEdge* e : object.edges) {
        if (!e->subdivMark)
            continue;
        ++marked;
        EXPECT_EQ(e->kind, 1u);
        EXPECT_NEAR(e->vertexA->y, 4.0, 1e-12);
        EXPECT_NEAR(e->vertexB->y, 4.0, 1e-12);
        // The limit is 5 percent of the model size, 8 * 0.05 = 0.4. Halving a length of 1 gives
        // 0.5, which is still too long, and then 0.25.
        EXPECT_LE(e->length, 8 * 0.05 + 1e-12);
    }
    EXPECT_GT(marked, 6);
    g_divideLimitPercent = saved;
}

TEST(MeshEdit, SubdivisionStopsAfterElevenIterations)
{
    const int saved = g_divideLimitPercent;
    g_divideLimitPercent = 0; // every marked edge inside a chain keeps splitting
    auto model = fixtures::buildModel(fixtures::squareGrid(2, true));
    CModelObject& object = *model->objects[0];
    edgeBetween(object, {0, 1, 0}, {1, 1, 0})->subdivMark = true;
    edgeBetween(object, {1, 1, 0}, {2, 1, 0})->subdivMark = true;
    subdivideMarkedEdges(*model);
    const auto marked = std::count_if(object.edges.begin(), object.edges.end(), [](const CEdge* e) { return e->subdivMark; });
    // No length satisfies a limit of 0, so only the cap on the iterations ends the work. The two
    // marked edges double 11 times: 2 * 2^11 = 4096.
    EXPECT_EQ(marked, 2 << 11);
    g_divideLimitPercent = saved;
}

TEST(MeshEdit, IsolatedMarkedEdgeBecomesACutLineUnsplit)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(2, true));
    CModelObject& object = *model->objects[0];
    // One marked edge with no marked neighbour at either end forms no chain, so it keeps its
    // length but still becomes a cut line.
    edgeBetween(object, {1, 1, 0}, {2, 1, 0})->subdivMark = true;
    const std::size_t faces = object.faces.size();
    subdivideMarkedEdges(*model);
    EXPECT_EQ(object.faces.size(), faces);
    CEdge* e = edgeBetween(object, {1, 1, 0}, {2, 1, 0});
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->subdivMark);
    EXPECT_EQ(e->kind, 1u);
}

TEST(MeshEdit, MarkingCutLines)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(1, true));
    model->objects[0]->edges[0]->kind = 1;
    model->objects[0]->edges[1]->kind = 2;
    markCutLinesForSubdivision(*model);
    // Only kind 1 counts as a cut line here; an edge of kind 2 stays unmarked.
    EXPECT_TRUE(model->objects[0]->edges[0]->subdivMark);
    EXPECT_FALSE(model->objects[0]->edges[1]->subdivMark);
}

TEST(MeshEdit, SubdivisionOnACurvedSurfaceKeepsTheMeshWhole)
{
    auto model = fixtures::buildModel(fixtures::icosphere(1));
    CModelObject& object = *model->objects[0];
    object.rebuildAdjacency();
    // A band of edges around the middle, some of them cut lines already.
    int marked = 0;
    for (CEdge* e : object.edges)
        if (std::fabs(e->vertexA->y) < 0.4 && std::fabs(e->vertexB->y) < 0.4) {
            e->subdivMark = true;
            // Every third marked edge starts as a cut line and the others as plain edges, so the
            // chains mix both kinds; all of them must end as kind 1.
            e->kind = (marked++ % 3 == 0) ? 1u : 0u;
        }
    ASSERT_GT(marked, 3);
    const std::size_t faces = object.faces.size();
    // Measured before the subdivision, since that changes the faces the sum is taken over.
    const double area = [&] {
        double sum = 0.0;
        for (const CFace* f : object.faces)
            sum += polygonArea(f->corners);
        return sum;
    }();

    subdivideMarkedEdges(*model);

    expectConsistent(object);
    EXPECT_GT(object.faces.size(), faces);
    // The sphere is closed, so a single border edge would mean that a split had left a gap between
    // two faces.
    EXPECT_EQ(fixtures::countBorderEdges(*model), 0);
    double after = 0.0;
    for (const CFace* f : object.faces)
        after += polygonArea(f->corners);
    EXPECT_NEAR(after, area, 0.2 * area); // smoothing moves vertices a little, never tears
    for (const CEdge* e : object.edges)
        if (e->subdivMark) {
            EXPECT_EQ(e->kind, 1u);
        }
}

TEST(MeshEdit, SmoothingClearsMirrorLinksIntoTheRebuiltObject)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(2, true));
    CModelObject& other = *fixtures::addObject(*model, fixtures::squareGrid(1, true));
    CModelObject& object = *model->objects[0];
    other.edges[0]->mirror = object.edges[0];
    object.edges[0]->mirror = other.edges[0];
    // Smoothing rebuilds the object's edges, so a mirror link from another object would point at a
    // record that is gone unless it is cleared.
    smoothSubdivide(object);
    EXPECT_EQ(other.edges[0]->mirror, nullptr);
    expectConsistent(object);
}

TEST(MeshEdit, CollapseOfABorderEdgeWorksOnItsOneFace)
{
    auto model = fixtures::buildModel(fixtures::squareGrid(2, false));
    CModelObject& object = *model->objects[0];
    CEdge* edge = edgeBetween(object, {0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(edge->isBorder());
    const std::size_t vertices = object.vertices.size();
    // The quad beside the edge is split, which makes five faces, and one triangle goes. The other
    // quad at (1, 0) is not split, or five faces would be left.
    collapseEdge(object, edge);
    expectConsistent(object);
    EXPECT_EQ(object.vertices.size(), vertices - 1);
    EXPECT_NE(vertexAt(object, {0.5, 0, 0}), nullptr); // both ends lie on the border
    EXPECT_EQ(object.faces.size(), 4u);                 // the quad became two triangles, one removed
}
