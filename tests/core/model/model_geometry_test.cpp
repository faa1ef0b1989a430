/*
 * Checks the model's records and the geometry derived from them: how corners are ordered, what a
 * copy, a merge or a removal does to the links between records, and how box, planes, folds,
 * shades, flips and flap outlines are computed. Derived values are stored, so tests that hide or
 * move something run the matching computation before they read the result. Expected numbers come
 * from shapes that can be worked out by hand, such as a cube of half-width 1 or a flap on an edge
 * of length 10. The flap height provider is shared state, so the test that sets one clears it
 * again.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/model/Model.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"

using fixtures::buildModel;
using qvx::Vec2;
using qvx::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Collects the addresses of the objects, faces, corners, edges and vertices of a model. As plain
// addresses they fit in one set, so two models share a record exactly when their sets have an
// address in common.
std::set<const void*> recordsOf(const CModel& model)
{
    std::set<const void*> records;
    for (const CModelObject* o : model.objects) {
        records.insert(o);
        for (const CFace* f : o->faces) {
            records.insert(f);
            for (const CHalfEdge* c : f->corners)
                records.insert(c);
        }
        for (const CEdge* e : o->edges)
            records.insert(e);
        for (const CVertex* v : o->vertices)
            records.insert(v);
    }
    return records;
}

void expectNear(const Vec2& a, const Vec2& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
}

// ---------------------------------------------------------------------------------------------

TEST(ModelRecords, CornerRingTurnsLongDiagonalQuad)
{
    // A quad is turned when its diagonal from point 0 to point 2 is the longer one. In the rhombus
    // that diagonal is 4 long and the other 2, so the ring starts at point 1 and corners 0 and 2
    // end up on the short one. Equal diagonals, as in the square, leave the order alone. So do
    // faces without four corners: the pentagon keeps its start although its points 0 and 2 lie
    // further apart than 1 and 3.
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        int firstCorner; // index of the point that becomes corner 0
    } cases[] = {
        {"rhombus", {{0, 0, 0}, {2, -1, 0}, {4, 0, 0}, {2, 1, 0}}, 1},
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0},
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0},
        {"pentagon", {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::MeshData mesh;
        mesh.positions = c.points;
        mesh.faces.push_back({});
        for (int i = 0; i < static_cast<int>(c.points.size()); ++i)
            mesh.faces[0].push_back(i);
        auto model = buildModel(mesh, false);
        const CFace* face = model->objects[0]->faces[0];
        const auto& verts = model->objects[0]->vertices;
        EXPECT_EQ(face->corners[0]->vertex, verts[static_cast<std::size_t>(c.firstCorner)]);
        const std::size_t n = face->corners.size();
        ASSERT_EQ(n, c.points.size());
        for (std::size_t i = 0; i < n; ++i) {
            // Turning only shifts the start. The points still follow one another in the given
            // order and wrap round at the end, so the side the face looks to is unchanged.
            EXPECT_EQ(face->corners[i]->vertex, verts[(i + static_cast<std::size_t>(c.firstCorner)) % n]);
            EXPECT_EQ(face->corners[i]->next, face->corners[(i + 1) % n]);
            EXPECT_EQ(face->corners[i]->prev(), face->corners[(i + n - 1) % n]);
        }
    }
}

// At namespace scope, so that the provider lambda can read it without capturing anything.
double g_testFlapHeight = 7.5;

TEST(ModelRecords, NewCornerFlapHeight)
{
    CVertex v(0, 0, 0);
    // The provider outlives a single test, so it is cleared first to make sure that the built-in
    // height of 3 is what gets measured.
    setDefaultFlapHeightProvider(nullptr);
    CHalfEdge withoutDocument(&v, nullptr);
    EXPECT_EQ(withoutDocument.flapHeight, 3.0);
    EXPECT_EQ(withoutDocument.flapTag, 0);
    EXPECT_EQ(withoutDocument.prev(), nullptr); // not linked into a face yet
    EXPECT_NEAR(withoutDocument.flapAngleEnd, kPi / 4, 1e-15);
    setDefaultFlapHeightProvider([] { return g_testFlapHeight; });
    CHalfEdge withDocument(&v, nullptr);
    EXPECT_EQ(withDocument.flapHeight, 7.5);
    // Cleared again, or corners built by later tests would take 7.5 as their height.
    setDefaultFlapHeightProvider(nullptr);
    CHalfEdge explicitHeight(&v, nullptr, 2.0);
    EXPECT_EQ(explicitHeight.flapHeight, 2.0);
}

TEST(ModelRecords, CopyModelSharesNothingAndSurvivesSource)
{
    // The source gets values that a fresh model would not have, so a field that the copy left out
    // shows up below.
    auto source = buildModel(fixtures::cube());
    source->linkMirrorEdges();
    source->objects[0]->name = "box";
    source->objects[0]->edges[3]->kind = 2;
    source->orientation.m[1] = 0.5;
    source->uFlipped = true;
    for (CFace* f : source->objects[0]->faces) {
        f->corners[0]->hasFlap = true;
        f->corners[0]->u = 0.25;
    }
    // A face's animation matrix is all 0 until the animation poses it; copies start unposed.
    auto same = [](const qvx::Mat4& a, const qvx::Mat4& b) { return std::equal(a.m, a.m + 16, b.m); };
    CFace* posed = source->objects[0]->faces[1];
    EXPECT_TRUE(same(posed->animMatrix(), qvx::Mat4()));
    // Only this face is posed. Face 0 must stay all zero, so the pose belongs to one face and is
    // not shared.
    posed->poseMatrix() = qvx::Mat4::identity();
    EXPECT_TRUE(same(posed->animMatrix(), qvx::Mat4::identity()));
    EXPECT_TRUE(same(source->objects[0]->faces[0]->animMatrix(), qvx::Mat4()));

    std::unique_ptr<CModel> copy(copyModel(*source));
    const auto a = recordsOf(*source), b = recordsOf(*copy);
    // No record of the copy may also belong to the source, and equal counts show that none was
    // left out.
    for (const void* r : b)
        EXPECT_EQ(a.count(r), 0u);
    EXPECT_EQ(a.size(), b.size());
    const std::set<const void*> copied = b;
    // From here on the source is gone, so a pointer that still led into it would be read after its
    // release. The checks below therefore follow the links of the copy.
    source.reset();

    const CModelObject& o = *copy->objects[0];
    EXPECT_EQ(o.name, "box");
    EXPECT_EQ(o.model, copy.get());
    EXPECT_EQ(copy->orientation.m[1], 0.5);
    EXPECT_TRUE(copy->uFlipped);
    EXPECT_TRUE(copy->materials.empty());
    EXPECT_EQ(copy->document, nullptr);
    EXPECT_EQ(o.edges[3]->kind, 2u);
    int mirrors = 0;
    for (const CEdge* e : o.edges) {
        EXPECT_EQ(e->halfEdgeA->edge, e);
        EXPECT_EQ(e->halfEdgeB->partner, e->halfEdgeA);
        EXPECT_EQ(e->vertexA, e->halfEdgeA->vertex);
        // Neighbouring faces of a cube meet at a right angle, and the fold angle must be right in
        // the copy as well.
        EXPECT_NEAR(e->foldAngle, 90.0, 1e-9);
        if (e->mirror) {
            ++mirrors;
            // A mirror link has to lead to an edge of the copy, and that edge has to point back.
            EXPECT_EQ(copied.count(e->mirror), 1u);
            EXPECT_EQ(e->mirror->mirror, e);
        }
    }
    // The cube has 12 edges. The four on one side pair with the four on the opposite side, and the
    // four that run across the mirror plane are their own image and get no link: 8 edges with a
    // mirror.
    EXPECT_EQ(mirrors, 8);
    for (const CFace* f : o.faces) {
        // The pose given to face 1 of the source is not carried over.
        EXPECT_TRUE(same(f->animMatrix(), qvx::Mat4()));
        EXPECT_TRUE(f->corners[0]->hasFlap);
        EXPECT_EQ(f->corners[0]->u, 0.25);
        for (const CHalfEdge* c : f->corners) {
            EXPECT_EQ(c->face, f);
            EXPECT_EQ(copied.count(c->vertex), 1u);
        }
    }
}

TEST(ModelRecords, MergeAndRemoveObjects)
{
    RecordingCoreUi ui;
    auto model = std::make_unique<CModel>();
    // Two halves of a cube: the -y face alone and the other five faces.
    fixtures::MeshData cube = fixtures::cube();
    // The lower half gets positions of its own, so the halves meet in space but share no vertex.
    // The box without its bottom keeps all 8 vertices, which gives 8 + 4 = 12.
    fixtures::MeshData bottom, rest = cube;
    for (int i : cube.faces[5])
        bottom.positions.push_back(cube.positions[static_cast<std::size_t>(i)]);
    bottom.faces = {{0, 1, 2, 3}};
    rest.faces.erase(rest.faces.begin() + 5);
    fixtures::addObject(*model, rest);
    fixtures::addObject(*model, bottom);
    model->computeBoundingBox();
    mergeObjectsIntoFirst(*model);
    ASSERT_EQ(model->objects.size(), 1u);
    EXPECT_EQ(fixtures::countVertices(*model), 12);
    // Merging only moves records into one object and joins nothing: four border edges surround the
    // opening and four belong to the single quad.
    EXPECT_EQ(fixtures::countBorderEdges(*model), 8);
    // Each of the four pairs of matching border edges becomes one edge. That takes away the four
    // doubled vertices and leaves a closed cube with 8 vertices and 12 edges.
    EXPECT_EQ(model->joinIsolatedEdges(false), 4);
    EXPECT_EQ(fixtures::countVertices(*model), 8);
    EXPECT_EQ(fixtures::countEdges(*model), 12);
    EXPECT_EQ(fixtures::countBorderEdges(*model), 0);

    // Removing an object clears the mirror links into it.
    auto pair = std::make_unique<CModel>();
    fixtures::addObject(*pair, fixtures::cube(0.5, {2, 0, 0}));
    CModelObject* left = fixtures::addObject(*pair, fixtures::cube(0.5, {-2, 0, 0}));
    pair->computeBoundingBox();
    pair->linkMirrorEdges();
    // The cubes mirror each other across x = 0, so the edges that stay were linked to edges of the
    // removed cube and must not keep pointing at them.
    removeModelObject(*pair, left);
    ASSERT_EQ(pair->objects.size(), 1u);
    for (const CEdge* e : pair->objects[0]->edges)
        EXPECT_EQ(e->mirror, nullptr);
}

TEST(ModelRecords, EraseElementKeepsOrder)
{
    int a = 1, b = 2, c = 3;
    std::vector<int*> list = {&a, &b, &a, &c, &a};
    // Removes every match and returns how many there were, including those at the front and the
    // back; the others close up in their old order.
    EXPECT_EQ(eraseElement(list, &a), 3);
    EXPECT_EQ(list, (std::vector<int*>{&b, &c}));
}

// ---------------------------------------------------------------------------------------------

TEST(ModelGeometry, BoundingBoxAndMainAxis)
{
    auto empty = std::make_unique<CModel>();
    // With no vertex to take in, the box keeps its inverted starting values. Its extent, -DBL_MAX
    // - DBL_MAX, overflows to minus infinity, so a caller must not take the size of an empty model
    // as a length.
    empty->computeBoundingBox();
    EXPECT_EQ(empty->boxMin, Vec3(DBL_MAX, DBL_MAX, DBL_MAX));
    EXPECT_EQ(empty->boxMax, Vec3(-DBL_MAX, -DBL_MAX, -DBL_MAX));
    EXPECT_TRUE(std::isinf(empty->size) && empty->size < 0);
    // The centre is set to the origin here, since the middle of an inverted box would mean
    // nothing.
    EXPECT_EQ(empty->centre, Vec3(0, 0, 0));
    EXPECT_EQ(empty->mainAxis, 1);

    // The size is the largest of the three extents. The main axis is y unless the model is flat,
    // that is less than 1 percent high; then it is the wider of x and z. A height of 0.04 at a
    // size of 4 is exactly 1 percent and still counts as y.
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        int axis;
        double size;
    } cases[] = {
        {"flat XZ, wide in x", {{0, 0, 0}, {4, 0, 1}, {2, 0, 3}}, 0, 4},
        {"flat XZ, wide in z", {{0, 0, 0}, {1, 0, 4}, {3, 0, 2}}, 2, 4},
        {"Y exactly 1%", {{0, 0, 0}, {4, 0.04, 2}, {1, 0, 1}}, 1, 4},
        {"tall", {{0, -5, 0}, {1, 5, 1}, {0, 0, 1}}, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::MeshData mesh;
        mesh.positions = c.points;
        mesh.faces = {{0, 1, 2}};
        auto model = buildModel(mesh);
        EXPECT_EQ(model->mainAxis, c.axis);
        EXPECT_DOUBLE_EQ(model->size, c.size);
    }

    // Hidden objects are left out.
    auto model = buildModel(fixtures::cube(1.0, {5, 0, 0}));
    fixtures::addObject(*model, fixtures::cube(10.0));
    // Nothing recomputes the box when visibility changes, so the test asks for it after setting
    // the flag.
    model->objects[1]->visible = false;
    model->computeBoundingBox();
    EXPECT_EQ(model->boxMin, Vec3(4, -1, -1));
    EXPECT_EQ(model->centre, Vec3(5, 0, 0));
    EXPECT_EQ(model->size, 2.0);
    // With every object hidden (the shown ones deleted) the box holds them all, never nothing.
    model->objects[0]->visible = false;
    model->computeBoundingBox();
    EXPECT_EQ(model->boxMin, Vec3(-10, -10, -10));
    EXPECT_EQ(model->boxMax, Vec3(10, 10, 10));
    EXPECT_EQ(model->size, 20.0);
}

TEST(ModelGeometry, FacePlaneCentroidAndArea)
{
    fixtures::MeshData mesh;
    mesh.positions = {{0, 0, 2}, {3, 0, 2}, {3, 4, 2}, {0, 4, 2}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    mesh.faces = {{0, 1, 2, 3}, {4, 5, 6}};
    auto model = buildModel(mesh, false);
    CFace* quad = model->objects[0]->faces[0];
    EXPECT_NEAR(quad->normal.z, 1.0, 1e-15);
    // The offset is such that dot(normal, p) + offset is 0 for a point of the plane: with normal z
    // = 1 and z = 2 it is -2.
    EXPECT_NEAR(quad->planeOffset, -2.0, 1e-15);
    EXPECT_DOUBLE_EQ(polygonArea(quad->corners), 12.0);
    EXPECT_EQ(quad->centroidPoint(), Vec3(1.5, 2, 2));

    CFace* line = model->objects[0]->faces[1]; // three collinear points
    // Collinear points span no plane, so computePlane must leave the old one alone. These odd
    // values make a change visible; a zero normal or a NaN written here would spread to later
    // results.
    line->normal = {0, 1, 0};
    line->planeOffset = 7;
    line->computePlane();
    EXPECT_EQ(line->normal, Vec3(0, 1, 0));
    EXPECT_EQ(line->planeOffset, 7.0);
    EXPECT_EQ(polygonArea(line->corners), 0.0);
}

TEST(ModelGeometry, EdgeFoldData)
{
    fixtures::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    mesh.faces = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    auto flat = buildModel(mesh);
    for (CEdge* e : flat->objects[0]->edges) {
        if (e->isBorder()) {
            // An edge with one face has no fold: update() returns 0 and stores the same 0, and the
            // edge counts as convex.
            EXPECT_EQ(e->update(), 0.0);
            EXPECT_EQ(e->foldAngle, 0.0);
        } else {
            // The two squares lie in one plane, which is 180 degrees and also counts as convex.
            EXPECT_EQ(e->update(), 180.0);
            EXPECT_EQ(e->foldAngle, 180.0);
            EXPECT_DOUBLE_EQ(e->length, 1.0);
        }
        EXPECT_TRUE(e->convex);
    }
}

TEST(ModelGeometry, VertexShading)
{
    auto model = buildModel(fixtures::cube());
    model->rebuildVertexAdjacency();
    model->computeVertexShading();
    // On the -z face at (-1,-1,-1): m = 0.75 (three convex right angles), l = 0.9,
    // g = 1 - 0.2 * |(-2,-2,-2)| / 2.
    const double g = 1.0 - 0.2 * std::sqrt(12.0) / 2.0;
    // g is about 0.654, so s = 0.654 * 2 * 0.75 * 0.9, or about 0.882. Red and green take this
    // value and blue takes 0.95 of it, about 0.838.
    const double s = g * 2 * 0.75 * 0.9;
    for (const CFace* f : model->objects[0]->faces) {
        // Only the face that looks towards -z is checked; the other faces round this vertex have
        // shades of their own.
        if (f->normal.z > -0.5)
            continue;
        for (const CHalfEdge* c : f->corners) {
            if (c->vertex->pos() == Vec3(-1, -1, -1)) {
                EXPECT_NEAR(c->shadeColour().r, s, 1e-6);
                EXPECT_EQ(c->shadeColour().g, c->shadeColour().r);
                EXPECT_NEAR(c->shadeColour().b, 0.95 * s, 1e-6);
            }
        }
    }
    // Without a usable size (all objects hidden) the shades stay finite.
    model->objects[0]->visible = false;
    model->computeBoundingBox();
    model->computeVertexShading();
    for (const CFace* f : model->objects[0]->faces)
        for (const CHalfEdge* c : f->corners)
            EXPECT_TRUE(std::isfinite(c->shade));
}

TEST(ModelGeometry, TextureFlip)
{
    auto model = buildModel(fixtures::cube());
    for (CFace* f : model->objects[0]->faces)
        for (CHalfEdge* c : f->corners) {
            c->u = 0.25;
            c->v = 0.5;
        }
    // A flip replaces u with 1 - u, so 0.25 becomes 0.75 and a second flip brings it back. Both
    // values are exact in binary, which is why plain equality is enough.
    model->toggleTextureFlip('u');
    EXPECT_TRUE(model->uFlipped);
    EXPECT_EQ(model->objects[0]->faces[0]->corners[0]->u, 0.75);
    EXPECT_EQ(model->objects[0]->faces[0]->corners[0]->v, 0.5);
    model->toggleTextureFlip('u');
    EXPECT_FALSE(model->uFlipped);
    EXPECT_EQ(model->objects[0]->faces[0]->corners[0]->u, 0.25);
    // A letter other than u or v must change neither the flags nor the coordinates.
    model->toggleTextureFlip('x');
    EXPECT_FALSE(model->uFlipped);
    EXPECT_FALSE(model->vFlipped);
    EXPECT_EQ(model->objects[0]->faces[0]->corners[0]->u, 0.25);
}

TEST(ModelGeometry, InvertFacesKeepsKindsOnVertexPairs)
{
    auto model = buildModel(fixtures::cube(1.0, {3, 0, 0}));
    fixtures::addObject(*model, fixtures::cube(1.0, {-3, 0, 0}));
    model->computeBoundingBox();
    model->linkMirrorEdges();
    CModelObject& o = *model->objects[0];
    std::map<std::pair<const CVertex*, const CVertex*>, unsigned> kinds;
    // The lower address goes first, so the key is the same whichever way an edge runs. Inverting a
    // face turns its corners round and may swap the two ends.
    auto key = [](const CEdge* e) { return std::minmax(e->vertexA, e->vertexB); };
    o.edges[0]->kind = 1;
    o.edges[5]->kind = 2;
    o.edges[7]->subdivMark = true;
    // Inverting builds new edges, so the kinds are remembered by the pair of vertices, which stay,
    // and not by edge pointer.
    for (const CEdge* e : o.edges)
        kinds[key(e)] = e->kind;
    int mirroredBefore = 0;
    for (const CEdge* e : model->objects[1]->edges)
        mirroredBefore += e->mirror ? 1 : 0;
    // Makes sure that there were links to lose; otherwise the null checks at the end would prove
    // nothing.
    EXPECT_GT(mirroredBefore, 0);

    // The second cube is hidden but its links lead into the first, whose edges are about to be
    // replaced. They have to be cleared although the hidden cube itself is skipped.
    model->objects[1]->visible = false;
    model->invertFaces(true);
    EXPECT_TRUE(model->invertedFaces);
    ASSERT_EQ(o.edges.size(), 12u);
    for (const CEdge* e : o.edges) {
        // The kind is carried over to the new edges, while the subdivision mark and the mirror
        // link are not.
        EXPECT_EQ(e->kind, kinds[key(e)]);
        EXPECT_FALSE(e->subdivMark);
        // The angle between the faces is the same from either side; only the convex flag tells
        // that they now look inward.
        EXPECT_NEAR(e->foldAngle, 90.0, 1e-9);
        EXPECT_FALSE(e->convex); // normals now point inward
        EXPECT_EQ(e->mirror, nullptr);
    }
    // The hidden object was not inverted, and its links into the freed edges are gone.
    for (const CEdge* e : model->objects[1]->edges) {
        EXPECT_TRUE(e->convex);
        EXPECT_EQ(e->mirror, nullptr);
    }
}

TEST(ModelGeometry, MirrorXGivesMirrorImage)
{
    // A tetrahedron that lies wholly at positive x, from 1 to 3, and is not symmetric. Its image
    // must lie between -3 and -1, so a call that did nothing would fail.
    fixtures::MeshData mesh;
    mesh.positions = {{1, 0, 0}, {3, 0, 0}, {1, 2, 0}, {1, 0, 2}};
    mesh.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    auto model = buildModel(mesh);
    std::vector<Vec3> normals;
    for (const CFace* f : model->objects[0]->faces)
        normals.push_back(f->normal);
    model->mirrorX();
    EXPECT_EQ(model->boxMin.x, -3.0);
    EXPECT_EQ(model->boxMax.x, -1.0);
    const auto& faces = model->objects[0]->faces;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // Mirroring turns only the x part of a normal round, and y and z stay as they were.
        EXPECT_NEAR(faces[i]->normal.x, -normals[i].x, 1e-12);
        EXPECT_NEAR(faces[i]->normal.y, normals[i].y, 1e-12);
        EXPECT_NEAR(faces[i]->normal.z, normals[i].z, 1e-12);
        // The plane still passes through the face's corners.
        for (const CHalfEdge* c : faces[i]->corners)
            EXPECT_NEAR(qvx::dot(faces[i]->normal, c->vertex->pos()) + faces[i]->planeOffset, 0.0, 1e-12);
        // And the corner order agrees with it again.
        CFace probe(nullptr);
        // Changing the sign of x alone would reverse the sense in which the corners run.
        // computePlane derives the normal from the corner order, so a ring left unturned would
        // give the opposite normal here.
        probe.corners = faces[i]->corners;
        probe.computePlane();
        EXPECT_NEAR(probe.normal.x, faces[i]->normal.x, 1e-12);
    }
    // The solid was closed before, and turning the rings must not cost any edge its partner.
    for (const CEdge* e : model->objects[0]->edges)
        EXPECT_FALSE(e->isBorder());
}

TEST(ModelGeometry, ResetEdgeMarks)
{
    auto model = buildModel(fixtures::cube());
    for (CEdge* e : model->objects[0]->edges) {
        e->kind = 2;
        e->subdivMark = true;
    }
    model->resetEdgeMarks();
    for (const CEdge* e : model->objects[0]->edges) {
        EXPECT_EQ(e->kind, 0u);
        EXPECT_FALSE(e->subdivMark);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(FlapOutline, Shapes)
{
    const Vec2 a(0, 0), b(10, 0);
    // alpha is the angle at the end point b and beta the one at the start point a. p1 lies on the
    // side of b and p2 on the side of a, so the outline runs a, b, p1, p2.
    struct Case {
        const char* name;
        double h, alpha, beta;
        bool mergedStart, mergedEnd;
        Vec2 p1, p2;
    } cases[] = {
        {"rectangle", 3, kPi / 4, kPi / 4, true, true, {10, 3}, {0, 3}},
        {"trapezoid", 3, kPi / 4, kPi / 4, false, false, {7, 3}, {3, 3}},
        {"triangle above the middle", 6, kPi / 4, kPi / 4, false, false, {5, 6}, {5, 6}},
        {"merged at start", 3, kPi / 4, kPi / 4, true, false, {7, 3}, {0, 3}},
        {"merged at end", 3, kPi / 4, kPi / 4, false, true, {10, 3}, {3, 3}},
        {"merged at start, steep", 30, kPi / 4, kPi / 4, true, false, {0, 30}, {0, 30}},
        {"sides add to pi", 3, kPi / 2, kPi / 2, false, false, {10, 3}, {0, 3}},
    };
    // A slanted side moves in by h / tan(angle): 3 at 45 degrees, which gives x = 7 and x = 3. A
    // merged side stands upright. At height 6 the two sides would need 12 of the 10 available, so
    // both corners meet in the middle at full height. In the steep case p1 would land at x = -20,
    // past p2, and is put onto it. Two right angles give parallel sides that never meet, and so a
    // rectangle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFlapBlock flap;
        flap.flapHeight = c.h;
        flap.flapAngleEnd = c.alpha;
        flap.flapAngleStart = c.beta;
        flap.mergedAtStart = c.mergedStart;
        flap.mergedAtEnd = c.mergedEnd;
        const FlapCorners outline = flapOutlineOf(flap, a, b);
        EXPECT_NEAR(outline[0].x, c.p1.x, 1e-9);
        EXPECT_NEAR(outline[0].y, c.p1.y, 1e-9);
        EXPECT_NEAR(outline[1].x, c.p2.x, 1e-9);
        EXPECT_NEAR(outline[1].y, c.p2.y, 1e-9);
    }
}

TEST(FlapOutline, RepeatedAndAlternatingAnglesGiveTheSameBits)
{
    // The same inputs give the same outline whatever was computed before: walking the cases
    // forwards and backwards (repeats, alternations, both zeros, a right angle) must agree bit
    // for bit.
    const double angles[][2] = {{kPi / 4, kPi / 4}, {kPi / 4, kPi / 4}, {0.3, kPi / 4}, {kPi / 4, 0.3},
                                {0.0, 0.5},         {-0.0, 0.5},        {kPi / 2, kPi / 2}, {0.3, 0.3},
                                {1.2, -0.0},        {1.2, 0.0},         {kPi / 4, kPi / 4}};
    const std::size_t n = sizeof angles / sizeof angles[0];
    auto outline = [&](std::size_t i) {
        CFlapBlock flap;
        flap.flapHeight = 2.0;
        flap.flapAngleEnd = angles[i][0];
        flap.flapAngleStart = angles[i][1];
        // Spreads the merge flags over the list: start for 1, 4, 7 and 10, end for 2, 6 and 10.
        // Entries 0, 1 and 10 thus have equal angles but different flags, so a result remembered
        // by angles alone would show.
        flap.mergedAtStart = i % 3 == 1;
        flap.mergedAtEnd = i % 4 == 2;
        const FlapCorners o = flapOutlineOf(flap, {1.0, 2.0}, {7.5, -3.25});
        return std::vector<double>{o[0].x, o[0].y, o[1].x, o[1].y};
    };
    std::vector<std::vector<double>> forwards(n), backwards(n);
    for (std::size_t i = 0; i < n; ++i)
        forwards[i] = outline(i);
    // The test comes before the decrement, so the unsigned i runs from n - 1 down to 0 and stops
    // without wrapping.
    for (std::size_t i = n; i-- > 0;)
        backwards[i] = outline(i);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        for (std::size_t k = 0; k < 4; ++k) {
            const double f = forwards[i][k], b = backwards[i][k];
            // Comparing bytes also tells 0.0 from -0.0, which == treats as equal.
            EXPECT_EQ(std::memcmp(&f, &b, sizeof f), 0);
        }
    }
}

TEST(FlapOutline, DegenerateInputStaysFinite)
{
    // An edge of length zero has no direction to normalise, and at an angle of zero h / tan(angle)
    // has no finite value. Only finiteness is checked, as no particular shape is promised for such
    // input.
    struct Case {
        const char* name;
        Vec2 a, b;
        double alpha, beta;
        bool mergedStart, mergedEnd;
    } cases[] = {
        {"zero-length edge", {1, 1}, {1, 1}, kPi / 4, kPi / 4, false, false},
        {"zero angles", {0, 0}, {10, 0}, 0, 0, false, false},
        {"zero start angle, merged at end", {0, 0}, {10, 0}, kPi / 4, 0, false, true},
        {"zero end angle, merged at start", {0, 0}, {10, 0}, 0, kPi / 4, true, false},
        {"one zero angle", {0, 0}, {10, 0}, 0, kPi / 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFlapBlock flap;
        flap.flapHeight = 3;
        flap.flapAngleEnd = c.alpha;
        flap.flapAngleStart = c.beta;
        flap.mergedAtStart = c.mergedStart;
        flap.mergedAtEnd = c.mergedEnd;
        const FlapCorners outline = flapOutlineOf(flap, c.a, c.b);
        for (const Vec2& p : outline.corner)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

TEST(FlapOutline, ZeroHeightWithZeroAnglesStaysFinite)
{
    CFlapBlock flap;
    flap.flapHeight = 0;
    // Height and tangent are both zero, so the inset would be 0 / 0. The flap must collapse onto
    // its edge instead, with p1 at the end and p2 at the start.
    flap.flapAngleEnd = flap.flapAngleStart = 0;
    const FlapCorners outline = flapOutlineOf(flap, {0, 0}, {10, 0});
    expectNear(outline[0], {10, 0}, "p1");
    expectNear(outline[1], {0, 0}, "p2");
}

TEST(FlapOutline, CornerUsesItsOwnAndNextPositions)
{
    auto model = buildModel(fixtures::cube());
    CHalfEdge* c = model->objects[0]->faces[0]->corners[0];
    // The flap stands on the edge from this corner's position to the next one's, here straight up
    // by 10. Merging both ends makes it a rectangle, so its corners lie exactly 2 to the left of
    // the edge.
    c->pos2D = {0, 0};
    c->next->pos2D = {0, 10};
    c->flapHeight = 2;
    c->hasFlap = true;
    c->mergedAtStart = c->mergedAtEnd = true;
    computeFlapOutline(*c);
    // The flap lies counter-clockwise of the edge direction (y-up frame).
    ASSERT_NE(c->flapOutline.get(), nullptr);
    expectNear((*c->flapOutline.get())[0], {-2, 10}, "p1");
    expectNear((*c->flapOutline.get())[1], {-2, 0}, "p2");
}

TEST(FlapOutline, OnlyACornerWithAFlapHoldsItsCorners)
{
    auto model = buildModel(fixtures::cube());
    CHalfEdge* c = model->objects[0]->faces[0]->corners[0];
    c->pos2D = {0, 0};
    c->next->pos2D = {0, 10};
    c->flapHeight = 2;
    c->mergedAtStart = c->mergedAtEnd = true;

    // Without a flap nothing is held; the current outline is computed on demand.
    computeFlapOutline(*c);
    // The call stores nothing for a corner without a flap, so code that may meet one has to ask
    // currentFlapOutline and not read the field.
    EXPECT_EQ(c->flapOutline.get(), nullptr);
    expectNear(currentFlapOutline(*c)[0], {-2, 10}, "computed p1");

    // With a flap the corners are held, and the held ones are read until the next computation.
    c->hasFlap = true;
    computeFlapOutline(*c);
    ASSERT_NE(c->flapOutline.get(), nullptr);
    // The edge is changed without a new computation, so the next line must still see the old end
    // at y = 10. Whoever moves a corner has to run computeFlapOutline again.
    c->next->pos2D = {0, 20};
    expectNear(currentFlapOutline(*c)[0], {-2, 10}, "held p1");

    // A copy of the block holds its own corners; assigning a block without any gives them up.
    CFlapBlock copy = c->flapBlock();
    ASSERT_NE(copy.flapOutline.get(), nullptr);
    // Two different addresses mean that neither block can change or release the corners of the
    // other.
    EXPECT_NE(copy.flapOutline.get(), c->flapOutline.get());
    expectNear((*copy.flapOutline.get())[1], {-2, 0}, "copied p2");
    copy = CFlapBlock{};
    EXPECT_EQ(copy.flapOutline.get(), nullptr);

    // A fold inside a part draws no flap: its corners are computed on demand, as are those of a
    // corner whose flap is gone.
    for (const bool fold : {true, false}) {
        SCOPED_TRACE(fold ? "fold" : "no flap");
        // Both rounds start from a corner that holds an outline, so that giving it up is what gets
        // tested. The fold round leaves joined set, which is why it is cleared here.
        c->joined = nullptr;
        c->hasFlap = true;
        computeFlapOutline(*c);
        ASSERT_NE(c->flapOutline.get(), nullptr);
        if (fold)
            c->joined = c->partner;
        else
            c->hasFlap = false;
        computeFlapOutline(*c);
        EXPECT_EQ(c->flapOutline.get(), nullptr);
        // The end now comes out at y = 20, which shows that the outline was computed from the
        // present positions and the held one is no longer used.
        expectNear(currentFlapOutline(*c)[0], {-2, 20}, "computed again p1");
    }
}

} // namespace
