/*
 * Checks how applyRokinfoEdges turns recorded edges into changes of a model: a record of level 2
 * or 3 marks the matching edge with kind 1, and a diagonal record joins two triangles into a
 * quadrilateral. EdgeModel builds the faces, finish() gives them edges, record() adds to the
 * global list rokinfoEdges, and applyRokinfoEdges then works through that list. The order matters,
 * since records are matched against edges, which exist after finish(). The last test takes the
 * same path through a written 6ks file and importModelFile.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ImportTestFiles.h"
#include "SixksFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "importers/finish/ModelNormalization.h"
#include "importers/readers/RokinfoEdges.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// A document whose model is built from triangles (positions per corner; coincident corners of
// one object share a vertex unless `separate` starts a new vertex set) and normalised without
// welding, so that edges exist as the import would build them.
class EdgeModel {
public:
    EdgeModel()
    {
        doc.model = new CModel(&doc);
        object = new CModelObject(doc.model);
        // Must be in the model's list: records of an object that is not listed there are dropped
        // when they are applied.
        doc.model->objects.push_back(object);
    }

    // Vertex at p, shared with earlier calls of this set.
    CVertex* vertex(const qvx::Vec3& p)
    {
        // The search starts at setStart, so a vertex of an earlier set at the same place is passed
        // over and a new one is made.
        for (std::size_t i = setStart; i < object->vertices.size(); ++i)
            if (object->vertices[i]->pos() == p)
                return object->vertices[i];
        object->vertices.push_back(new CVertex(p.x, p.y, p.z));
        return object->vertices.back();
    }
    void newVertexSet() { setStart = object->vertices.size(); }

    CFace* face(std::initializer_list<qvx::Vec3> points)
    {
        auto* f = new CFace(object);
        // Corners get u 0.1, 0.2, 0.3 and so on, with v = u + 0.5, so a test can tell from a value
        // which corner it came from.
        double u = 0.1;
        for (const qvx::Vec3& p : points) {
            auto* c = new CHalfEdge(vertex(p), f);
            c->u = u;
            c->v = u + 0.5;
            u += 0.1;
            f->corners.push_back(c);
        }
        object->faces.push_back(f);
        return f;
    }

    // Builds the edges with the orphan-edge option off, then puts the option back, because it is
    // global and later tests would see the change.
    void finish()
    {
        const bool saved = bAutoMergeOrphanEdgesWhenOpenModel;
        bAutoMergeOrphanEdgesWhenOpenModel = false;
        normalizeImportedModel(doc, false);
        bAutoMergeOrphanEdgesWhenOpenModel = saved;
    }

    // Matches the end points in either order and gives the first such edge in the list, or null
    // when there is none.
    CEdge* edgeBetween(const qvx::Vec3& a, const qvx::Vec3& b) const
    {
        for (CEdge* e : object->edges)
            if ((e->vertexA->pos() == a && e->vertexB->pos() == b) || (e->vertexA->pos() == b && e->vertexB->pos() == a))
                return e;
        return nullptr;
    }

    // Stores coordinates, not vertices, so a record may lie slightly off the model or name an edge
    // that does not exist. Without an owner it belongs to this model's object.
    void record(const qvx::Vec3& a, const qvx::Vec3& b, int level, bool diagonal, CModelObject* owner = nullptr)
    {
        auto r = std::make_unique<RokinfoEdge>();
        r->level = level;
        r->diagonal = diagonal;
        r->object = owner ? owner : object;
        r->endA[0] = a.x, r->endA[1] = a.y, r->endA[2] = a.z;
        r->endB[0] = b.x, r->endB[1] = b.y, r->endB[2] = b.z;
        rokinfoEdges.push_back(std::move(r));
    }

    // Declared before the document, so it is built first and destroyed last.
    RecordingCoreUi ui;
    GFdoc doc;
    CModelObject* object = nullptr;
    std::size_t setStart = 0;
};

// A unit square, counter-clockwise seen from +z, so its faces have the normal (0, 0, 1); p0 to p2
// is the diagonal used below.
const qvx::Vec3 p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0}, p3{0, 1, 0};

// Every vertex lists exactly the corners that start at it.
void expectAdjacencyExact(const CModelObject& object)
{
    for (const CVertex* v : object.vertices) {
        std::vector<const CHalfEdge*> expected;
        for (const CFace* f : object.faces)
            for (const CHalfEdge* c : f->corners)
                if (c->vertex == v)
                    expected.push_back(c);
        std::vector<const CHalfEdge*> listed(v->adjacent.begin(), v->adjacent.end());
        // The order of the list is free, so both sides are sorted; a corner listed twice still
        // fails, as duplicates are kept.
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
    }
}

} // namespace

TEST(RokinfoEdges, CutLineRecordsMatchByEndPoints)
{
    // The list is global: records left by an earlier test would be applied to this model too.
    clearRokinfoEdges();
    EdgeModel m;
    m.face({p0, p1, p2});
    m.face({p0, p2, p3});
    m.finish();
    m.record(p1, p0, 2, false);                               // reversed order still matches
    m.record(p1, p2, 1, false);                               // level 1 does nothing
    m.record({1 + 1e-6, 1, 0}, {1e-6, 1, 0}, 3, false);      // 1e-6 apart matches
    m.record({0, 1e-4, 0}, {1e-4, 1, 0}, 2, false);          // 1e-4 apart does not
    applyRokinfoEdges(m.doc.model);
    EXPECT_EQ(m.edgeBetween(p0, p1)->kind, 1u);
    EXPECT_EQ(m.edgeBetween(p1, p2)->kind, 0u);
    EXPECT_EQ(m.edgeBetween(p2, p3)->kind, 1u);
    EXPECT_EQ(m.edgeBetween(p0, p3)->kind, 0u);
    // None of the records is a diagonal, so the two triangles stay apart.
    EXPECT_EQ(m.object->faces.size(), 2u);
}

TEST(RokinfoEdges, DiagonalMergesTwoTrianglesIntoAQuadrilateral)
{
    clearRokinfoEdges();
    EdgeModel m;
    m.face({p0, p1, p2});
    m.face({p0, p2, p3});
    m.finish();
    // Two triangles have six corners; the diagonal is shared by two of them, which leaves four
    // sides and one diagonal.
    ASSERT_EQ(m.object->edges.size(), 5u);
    m.record(p2, p0, 0, true);
    applyRokinfoEdges(m.doc.model);
    ASSERT_EQ(m.object->faces.size(), 1u);
    EXPECT_EQ(m.object->edges.size(), 4u);
    const CFace& quad = *m.object->faces[0];
    ASSERT_EQ(quad.corners.size(), 4u);
    std::vector<qvx::Vec3> corners;
    for (const CHalfEdge* c : quad.corners) {
        corners.push_back(c->vertex->pos());
        EXPECT_EQ(c->next->prev(), c);
        ASSERT_TRUE(c->edge);
        EXPECT_TRUE(c->edge->halfEdgeA == c || c->edge->halfEdgeB == c);
    }
    for (const qvx::Vec3& p : {p0, p1, p2, p3})
        EXPECT_EQ(std::count(corners.begin(), corners.end(), p), 1) << "four distinct vertices";
    // Texture coordinates come from the old corners: p1 was the second corner of the first
    // triangle (u 0.2), p3 the third of the second (u 0.3).
    for (const CHalfEdge* c : quad.corners) {
        // p2 is left out: it had u 0.3 in the first triangle and 0.2 in the second, while p1 and
        // p3 each had one value.
        if (c->vertex->pos() == p1) {
            EXPECT_DOUBLE_EQ(c->u, 0.2);
        }
        if (c->vertex->pos() == p3) {
            EXPECT_DOUBLE_EQ(c->u, 0.3);
        }
    }
    EXPECT_EQ(quad.normal, qvx::Vec3(0, 0, 1));
    expectAdjacencyExact(*m.object);
}

TEST(RokinfoEdges, DiagonalOnAnOpenEdgeLetsTheScanGoOn)
{
    clearRokinfoEdges();
    EdgeModel m;
    m.face({p0, p2, {-1, 1, 0}}); // its own vertices: an open edge from p0 to p2 first in the list
    m.newVertexSet();
    m.face({p0, p1, p2});
    m.face({p0, p2, p3});
    m.finish();
    // Eight edges: three of the lone triangle and five of the square. Joining the square takes
    // away its diagonal and leaves seven.
    const std::size_t edgesBefore = m.object->edges.size();
    m.record(p0, p2, 0, true);
    applyRokinfoEdges(m.doc.model);
    EXPECT_EQ(m.object->faces.size(), 2u) << "the lone triangle stays, the square is one face";
    EXPECT_EQ(m.object->edges.size(), edgesBefore - 1);
    expectAdjacencyExact(*m.object);
}

TEST(RokinfoEdges, DiagonalBesideAQuadrilateralAndRecordsOfGoneObjectsAreSkipped)
{
    clearRokinfoEdges();
    EdgeModel m;
    m.face({p0, p1, p2, p3});
    // Runs from p0 to p3 where the quadrilateral runs from p3 to p0, so both faces share that
    // edge, but one of them is no triangle.
    m.face({p0, p3, {-1, 0.5, 0}});
    m.finish();
    m.record(p0, p3, 0, true);
    // Made for this model but never put in its list, which is what makes its record a leftover.
    CModelObject gone(m.doc.model);
    m.record(p0, p1, 2, false, &gone);
    applyRokinfoEdges(m.doc.model);
    EXPECT_EQ(m.object->faces.size(), 2u);
    EXPECT_EQ(m.edgeBetween(p0, p1)->kind, 0u);
    EXPECT_EQ(rokinfoEdges.size(), 1u) << "the record of an object not in the model is dropped";
}

TEST(RokinfoEdges, ThroughTheWholeImportOfA6ksFile)
{
    RecordingCoreUi ui;
    SixksWriter w(-1);
    SixksMesh square;
    square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    SixksTriangle a, b;
    a.i0 = 0, a.i1 = 1, a.i2 = 2;
    b.i0 = 0, b.i1 = 2, b.i2 = 3;
    square.triangles = {a, b};
    // The first edge is the diagonal, marked by 0x20; the second is a cut line with its level, 2,
    // in the bits from 16 up.
    square.edges = {{0, 2, 0x20}, {0, 1, 2u << 16}};
    square.materials = {SixksMaterial{}};
    std::filesystem::path file =
        writeTestFile(makeTempFolder(), "square.6ks", w.file(w.group(0, sixksIdentity(), {{4, w.mesh(square)}}), 1));
    GFdoc doc;
    doc.model = new CModel(&doc);
    doc.documentPath = file.string();
    ASSERT_EQ(importModelFile(file, &doc, false), 0);
    // Mirror mode 1 gives the mesh and its mirror copy, and the records have to reach both.
    ASSERT_EQ(doc.model->objects.size(), 2u);
    for (const CModelObject* object : doc.model->objects) {
        ASSERT_EQ(object->faces.size(), 1u);
        EXPECT_EQ(object->faces[0]->corners.size(), 4u);
        EXPECT_EQ(object->edges.size(), 4u);
        int cut = 0;
        for (const CEdge* e : object->edges)
            cut += e->kind == 1;
        EXPECT_EQ(cut, 1);
    }
    EXPECT_NE(doc.model->objects[0]->edges[0]->mirror, nullptr) << "the row links the mirror pair's edges";
}
