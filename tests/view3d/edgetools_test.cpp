/*
 * Checks the edge tools on small meshes: toggling an edge together with its mirror, marking the
 * shortest path between two vertices, finding the object of a vertex and growing a loop from a
 * picked edge. The mesh tests wrap a MeshData in a ViewDocument, call one tool function and read
 * the outcome back from the edges' kind and subdivMark. Toggling and path search take the tool
 * number as an argument, while for markEdgeLoop it is set through the global g_modelEditMode.
 * Messages are collected by a RecordingCoreUi that has to exist before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/model/ModelGlobals.h"
#include "tests/support/TestDoubles.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/EdgeTools.h"

namespace {

// Finds the edge by comparing its end vertices in both orders, because either end may be vertexA.
// Returns null when no edge joins the two; both indices must lie within the object's vertex list.
CEdge* edgeBetween(CModelObject* object, int a, int b)
{
    const CVertex* va = object->vertices[static_cast<std::size_t>(a)];
    const CVertex* vb = object->vertices[static_cast<std::size_t>(b)];
    for (CEdge* e : object->edges)
        if ((e->vertexA == va && e->vertexB == vb) || (e->vertexA == vb && e->vertexB == va))
            return e;
    return nullptr;
}

// Edges of the object whose kind is 1, as vertex index pairs (lower first).
std::set<std::pair<int, int>> cutEdges(CModelObject* object)
{
    std::set<std::pair<int, int>> out;
    // Turns a vertex pointer into its position by a linear search; a vertex that is not in the
    // list would give the list's size.
    auto index = [&](const CVertex* v) {
        return static_cast<int>(std::find(object->vertices.begin(), object->vertices.end(), v) -
                                object->vertices.begin());
    };
    for (const CEdge* e : object->edges)
        if (e->kind == 1) {
            const int a = index(e->vertexA), b = index(e->vertexB);
            // Ordering the pair makes the result independent of which end is vertexA, so it can be
            // compared with a literal set.
            out.insert({std::min(a, b), std::max(a, b)});
        }
    return out;
}

// A ring of `around` quads in `rows` rows around the Y axis (open at top and bottom).
fixtures::MeshData cylinder(int around, int rows)
{
    fixtures::MeshData m;
    // One more ring of vertices than rows of quads: cylinder(8, 2) gives 3 rings, 24 vertices and
    // 16 faces. Vertex i of ring r has index r * around + i.
    for (int r = 0; r <= rows; ++r)
        for (int i = 0; i < around; ++i) {
            const double a = 2.0 * std::numbers::pi * i / around;
            m.positions.push_back({std::cos(a), static_cast<double>(r), -std::sin(a)});
        }
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < around; ++i) {
            // The last quad wraps to the first column (for around = 8, i = 7 gives j = 0), so the
            // ring closes on shared vertices and has no seam of border edges.
            const int j = (i + 1) % around;
            m.faces.push_back({r * around + i, r * around + j, (r + 1) * around + j, (r + 1) * around + i});
        }
    return m;
}

class EdgeToolsTest : public ::testing::Test {
protected:
    // The edit mode is a global that outlives the test, so it is put back to 0 for whichever test
    // runs next.
    void TearDown() override { g_modelEditMode = 0; }
};

} // namespace

TEST_F(EdgeToolsTest, ToggleFollowsTheToolAndGivesTheMirrorTheSameValue)
{
    CEdge edge, mirror;
    struct Case {
        int tool;
        unsigned kind, mirrorKind;
        bool mark, mirrorMark;
        bool symmetric;
        unsigned newKind, newMirrorKind;
        bool newMark, newMirrorMark;
    } cases[] = {
        {1, 0, 0, false, false, false, 1, 0, false, false},
        {1, 1, 0, false, false, false, 0, 0, false, false},
        {1, 2, 2, false, false, false, 1, 2, false, false}, // non-cutting becomes a cut line
        {1, 0, 1, false, false, true, 1, 1, false, false},  // the partner gets the same value
        {1, 1, 0, false, false, true, 0, 0, false, false},
        {3, 0, 0, false, true, true, 0, 0, true, true},
        {3, 0, 0, true, true, false, 0, 0, false, true},
        {0, 1, 0, true, false, true, 1, 0, true, false},    // other tools change nothing
        {2, 0, 0, false, false, true, 0, 0, false, false},
    };
    // The link is set from edge to mirror alone, as the toggle is called on edge in all cases.
    // Both edges are refilled per case, so no case builds on the one before.
    edge.mirror = &mirror;
    for (const Case& c : cases) {
        edge.kind = c.kind;
        mirror.kind = c.mirrorKind;
        edge.subdivMark = c.mark;
        mirror.subdivMark = c.mirrorMark;
        toggleEdgeForTool(&edge, c.tool, c.symmetric);
        EXPECT_EQ(edge.kind, c.newKind) << c.tool << " " << c.kind;
        EXPECT_EQ(mirror.kind, c.newMirrorKind) << c.tool << " " << c.kind;
        EXPECT_EQ(edge.subdivMark, c.newMark) << c.tool;
        EXPECT_EQ(mirror.subdivMark, c.newMirrorMark) << c.tool;
    }
}

TEST_F(EdgeToolsTest, ShortestPathMarksTheEdgesForTheToolWithBothTieRules)
{
    // v0 (0,0) v1 (1,0) v2 (2,0) / v3 (0,1) v4 (1,1) v5 (2,1): from v0 to v4 two paths of 2;
    // v1 has the lower index and settles first, so the path runs v0, v1, v4.
    const fixtures::MeshData pair = fixtures::squarePair();
    ViewDocument doc(&pair);
    CModelObject* object = doc.model()->objects[0];
    RecordingCoreUi ui;
    ASSERT_TRUE(findShortestEdgePath(object, object->vertices[0], object->vertices[4], 1));
    EXPECT_EQ(cutEdges(object), (std::set<std::pair<int, int>>{{0, 1}, {1, 4}}));
    EXPECT_TRUE(ui.messages.empty());

    // One edge apart: just that edge. Tool 2 gives kind 2, tool 3 the mark, tool 0 nothing.
    ASSERT_TRUE(findShortestEdgePath(object, object->vertices[2], object->vertices[5], 2));
    // Kind 2 is not counted by cutEdges, so this edge does not disturb the count at the end of the
    // test.
    EXPECT_EQ(edgeBetween(object, 2, 5)->kind, 2u);
    ASSERT_TRUE(findShortestEdgePath(object, object->vertices[3], object->vertices[4], 3));
    EXPECT_TRUE(edgeBetween(object, 3, 4)->subdivMark);
    EXPECT_EQ(edgeBetween(object, 3, 4)->kind, 0u);
    // The call still reports a found path with tool 0, but marks nothing: the two cut edges left
    // are 0-1 and 1-4 from the first search.
    ASSERT_TRUE(findShortestEdgePath(object, object->vertices[0], object->vertices[5], 0));
    EXPECT_EQ(cutEdges(object).size(), 2u);
}

TEST_F(EdgeToolsTest, UnreachableEndShowsMessageAndChangesNothing)
{
    // Two squares without a shared vertex in one object.
    fixtures::MeshData two;
    // Vertices 0 to 3 belong to the first square and 4 to 7 to the second, so no chain of edges
    // leads from 0 to 6.
    two.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}};
    two.faces = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    ViewDocument doc(&two);
    CModelObject* object = doc.model()->objects[0];
    RecordingCoreUi ui;
    EXPECT_FALSE(findShortestEdgePath(object, object->vertices[0], object->vertices[6], 1));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 149);
    EXPECT_EQ(ui.messages[0].text, "Cannot find a path between two selected points.");
    EXPECT_TRUE(cutEdges(object).empty());
}

TEST_F(EdgeToolsTest, PiecesOfMoreThanTenThousandVerticesStillGetTheirPath)
{
    // Two rows of 6001 vertices make the 12,002. The path alone has 6001 vertices, so the search
    // has to go deep as well as handle a large piece.
    const fixtures::MeshData strip = fixtures::strip(6000); // 12,002 vertices
    ViewDocument doc(&strip);
    CModelObject* object = doc.model()->objects[0];
    RecordingCoreUi ui;
    ASSERT_TRUE(findShortestEdgePath(object, object->vertices[0], object->vertices[12000], 1));
    EXPECT_TRUE(ui.messages.empty());
    // Along the bottom row: 6000 unit edges.
    EXPECT_EQ(cutEdges(object).size(), 6000u);
}

TEST_F(EdgeToolsTest, VertexOfNoFaceHasNoObject)
{
    const fixtures::MeshData pair = fixtures::squarePair();
    ViewDocument doc(&pair);
    CModelObject* object = doc.model()->objects[0];
    EXPECT_EQ(vertexObject(object->vertices[0]), object);
    // Built on the stack and used by no face, so there is nothing that could lead from it to an
    // object.
    CVertex loose(5.0, 5.0, 5.0);
    EXPECT_EQ(vertexObject(&loose), nullptr);
    EXPECT_EQ(vertexObject(nullptr), nullptr);
}

TEST_F(EdgeToolsTest, LoopAroundAClosedRingMarksItWholeAndStops)
{
    const fixtures::MeshData ring = cylinder(8, 2);
    ViewDocument doc(&ring);
    CModelObject* object = doc.model()->objects[0];
    g_modelEditMode = 1;
    // The middle rim (vertices 8 to 15) has faces on both sides.
    CEdge* picked = edgeBetween(object, 8, 9);
    ASSERT_NE(picked, nullptr);
    ASSERT_FALSE(picked->isBorder());
    // The test marks the picked edge itself; the other seven edges of the rim have to come from
    // markEdgeLoop.
    picked->kind = 1;
    markEdgeLoop(*doc.model(), picked);
    std::set<std::pair<int, int>> rim;
    for (int i = 0; i < 8; ++i) {
        // The modulo closes the rim: i = 7 pairs vertex 15 with 8, stored as {8, 15}.
        const int a = 8 + i, b = 8 + (i + 1) % 8;
        rim.insert({std::min(a, b), std::max(a, b)});
    }
    EXPECT_EQ(cutEdges(object), rim);
    // No edge may keep its flag once the loop is finished, whether or not it was marked.
    for (const CEdge* e : object->edges)
        EXPECT_FALSE(e->flag);

    // Subdivision marks in tool 3; a border edge grows no loop.
    g_modelEditMode = 3;
    CEdge* border = edgeBetween(object, 0, 1);
    ASSERT_TRUE(border->isBorder());
    border->subdivMark = true;
    markEdgeLoop(*doc.model(), border);
    int marked = 0;
    for (const CEdge* e : object->edges)
        marked += e->subdivMark ? 1 : 0;
    // The single mark is the one set on the border edge above, so the call added none.
    EXPECT_EQ(marked, 1);
}
