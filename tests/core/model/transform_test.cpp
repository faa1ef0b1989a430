/*
 * Tests two groups of operations: those that scale, turn, measure or fit a 3D model, and the one
 * that lays a flat part out again from the model's faces. The model tests build a small mesh with
 * known numbers, apply one or two calls, and compare vertices, bounding box, orientation or
 * normals with values worked out by hand. The rebuild tests put a model and a pattern in a
 * document, lay out a part, disturb the model or the 2D corners, then rebuild and compare corner
 * positions and fold links. Model and part are linked by shared half-edges, which carry both the
 * 3D vertex and the 2D position.
 */
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/pattern/PartRebuild.h"
#include "core/pattern/Pattern.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

// Flattens the vertices in object order, then vertex order. Two snapshots can be compared index by
// index only while the operation between them keeps both orders.
std::vector<qvx::Vec3> positions(const CModel& model)
{
    std::vector<qvx::Vec3> out;
    for (const CModelObject* o : model.objects)
        for (const CVertex* v : o->vertices)
            out.push_back(v->pos());
    return out;
}

// Keyed by the half-edge's address, so a snapshot can be matched to the same corners after a
// rebuild, provided the rebuild moves the corners and does not replace them.
std::map<const CHalfEdge*, qvx::Vec2> corners2D(const TKpart& part)
{
    std::map<const CHalfEdge*, qvx::Vec2> out;
    for (const CFace* f : part.faces)
        for (const CHalfEdge* c : f->corners)
            out[c] = c->pos2D;
    return out;
}

// A box of the given sizes around `centre`.
fixtures::MeshData box(double sx, double sy, double sz, qvx::Vec3 centre)
{
    // A half-size of 0.5 gives a cube with edge 1, so multiplying by sx, sy and sz yields exactly
    // those full edge lengths.
    fixtures::MeshData m = fixtures::cube(0.5);
    for (qvx::Vec3& p : m.positions)
        p = {centre.x + p.x * sx, centre.y + p.y * sy, centre.z + p.z * sz};
    return m;
}

} // namespace

TEST(ModelTransform, ScalingTwiceAndBackRestoresVerticesAndOrientation)
{
    auto model = fixtures::buildModel(fixtures::cube(1.0, {1, 2, 3}));
    const std::vector<qvx::Vec3> before = positions(*model);
    // Copied before scaling, so both distances below are measured from the same fixed point.
    const qvx::Vec3 centre = model->centre;

    scaleAboutCentre(*model, 2, 2, 2);
    // In a 3x3 matrix stored as nine numbers, indices 0, 4 and 8 are the diagonal. The scale
    // factors are therefore expected to accumulate in the orientation itself.
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(model->orientation.m[i], i % 4 == 0 ? 2.0 : 0.0);
    const std::vector<qvx::Vec3> doubled = positions(*model);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(qvx::distance(doubled[i], centre), 2.0 * qvx::distance(before[i], centre), 1e-12);

    scaleAboutCentre(*model, 0.5, 0.5, 0.5);
    // Exact comparison works because 2 and 0.5 are powers of two, so their product is 1 without
    // rounding.
    EXPECT_EQ(model->orientation, qvx::Mat3::identity());
    const std::vector<qvx::Vec3> after = positions(*model);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(qvx::distance(after[i], before[i]), 0.0, 1e-12);
}

TEST(ModelTransform, ScalingFollowsTheModelsOwnAxes)
{
    // The model was turned a quarter about z; its own x axis now points along world y.
    auto model = fixtures::buildModel(box(2, 4, 6, {}));
    // The last two arguments are the cosine and sine of the angle: 0 and 1 mean +90 degrees. The
    // world extents go from 2 x 4 x 6 to 4 x 2 x 6.
    rotateAboutAxis(*model, 3, 0.0, 1.0);
    // Set by hand to match the turn: the first column, (0, 1, 0), is the model's own x axis in
    // world space. Scaling along world x instead would give extents of 12 x 2 x 6.
    model->orientation = qvx::Mat3{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    scaleAboutCentre(*model, 3, 1, 1);
    model->computeBoundingBox();
    EXPECT_NEAR(model->boxMax.y - model->boxMin.y, 6.0, 1e-12); // 2 along its own x, tripled
    EXPECT_NEAR(model->boxMax.x - model->boxMin.x, 4.0, 1e-12);
    double x = 0, y = 0, z = 0;
    getOrientedSize(*model, x, y, z);
    EXPECT_NEAR(x, 6.0, 1e-12);
    EXPECT_NEAR(y, 4.0, 1e-12);
    EXPECT_NEAR(z, 6.0, 1e-12);
}

TEST(ModelTransform, OrientedSizeOfABoxWhereverItStands)
{
    const qvx::Vec3 centres[] = {{0, 0, 0}, {10, -5, 3}, {-1000, 2000, 0.5}};
    for (const qvx::Vec3& c : centres) {
        auto model = fixtures::buildModel(box(2, 4, 6, c));
        double x = 0, y = 0, z = 0;
        getOrientedSize(*model, x, y, z);
        // Looser than the 1e-12 used elsewhere, because coordinates near 2000 already carry a
        // rounding step of about 2e-13.
        EXPECT_NEAR(x, 2.0, 1e-9);
        EXPECT_NEAR(y, 4.0, 1e-9);
        EXPECT_NEAR(z, 6.0, 1e-9);
    }
    CModel empty;
    // Starting from 1 shows that the call writes zeros for a model with no vertices instead of
    // leaving the outputs alone.
    double x = 1, y = 1, z = 1;
    getOrientedSize(empty, x, y, z);
    EXPECT_EQ(x + y + z, 0.0);
}

TEST(ModelTransform, DegenerateOrientationGivesTheIdentityFrame)
{
    CModel model;
    // Zero columns have no direction, so they cannot be normalised into axes.
    model.orientation = qvx::Mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(getInverseRotation(model), qvx::Mat3::identity());
    model.orientation = qvx::Mat3{{2, 4, 0, 0, 0, 0, 0, 0, 0}}; // parallel first two columns
    EXPECT_EQ(getInverseRotation(model), qvx::Mat3::identity());
}

TEST(ModelTransform, RotateAboutAxisTurnsAboutTheCentre)
{
    struct Case {
        int axis;
        qvx::Vec3 expected; // where (1, 0, 0) or (0, 1, 0) relative to the centre goes by +90 degrees
        qvx::Vec3 start;
    };
    const Case cases[] = {
        {3, {0, 1, 0}, {1, 0, 0}},
        {1, {0, 0, 1}, {0, 1, 0}},
        {2, {0, 0, -1}, {1, 0, 0}},
        {7, {1, 0, 0}, {1, 0, 0}}, // any other axis leaves the vertices
    };
    for (const Case& c : cases) {
        CModel model;
        auto* object = new CModelObject(&model);
        model.objects.push_back(object);
        // Off the origin on purpose: for axis 3 the vertex (6, 5, 5) must go to (5, 6, 5), whereas
        // a turn about the origin would give (-5, 6, 5).
        model.centre = {5, 5, 5};
        object->vertices.push_back(new CVertex(5 + c.start.x, 5 + c.start.y, 5 + c.start.z));
        rotateAboutAxis(model, c.axis, 0.0, 1.0);
        const qvx::Vec3 p = object->vertices[0]->pos() - model.centre;
        EXPECT_NEAR(qvx::distance(p, c.expected), 0.0, 1e-12) << "axis " << c.axis;
    }
}

TEST(PartRebuild, ExactFlatteningStaysWhereItIs)
{
    for (double scale : {1.0, 10.0}) {
        patternfix::CurrentDocument doc;
        doc->model = fixtures::buildModel(fixtures::openBox(1.0)).release();
        doc->pattern = new CPattern;
        TKpart* part = patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
        doc->pattern->scale(scale, false, false);
        // The bounds have to match the scaled corners before x and y are recorded as the
        // reference.
        part->updateBounds();
        const auto before = corners2D(*part);
        const double rootArea = signedArea2D(*part->findCentralFace());
        const double bx = part->x, by = part->y;

        rebuildPartFromModel(*part, nullptr, 0.0);

        for (const auto& [corner, p] : before)
            EXPECT_NEAR(qvx::distance(corner->pos2D, p), 0.0, 1e-9) << "scale " << scale;
        EXPECT_NEAR(part->x, bx, 1e-9);
        EXPECT_NEAR(part->y, by, 1e-9);
        // A positive product means both areas have the same sign, so the face was not mirrored.
        EXPECT_GT(signedArea2D(*part->findCentralFace()) * rootArea, 0.0);
    }
}

TEST(PartRebuild, FollowsANewShapeAndKeepsFoldsClosed)
{
    patternfix::CurrentDocument doc;
    doc->model = fixtures::buildModel(fixtures::strip(3)).release();
    doc->pattern = new CPattern;
    TKpart* part = patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
    scaleAboutCentre(*doc->model, 2, 1, 1);
    rebuildPartFromModel(*part, nullptr, 0.0);
    // The strip is 3 long and 1 high; doubling x in the model must show up as a width of 6 in the
    // flat part.
    EXPECT_NEAR(part->width, 6.0, 1e-9);
    EXPECT_NEAR(part->height, 1.0, 1e-9);
    for (const CFace* f : part->faces)
        for (const CHalfEdge* c : f->corners)
            if (c->joined != nullptr) {
                // Joined half-edges run in opposite directions, so the start of one must meet the
                // end of the other, which is the position of its next corner.
                EXPECT_NEAR(qvx::distance(c->pos2D, c->joined->next->pos2D), 0.0, 1e-9);
                EXPECT_NEAR(qvx::distance(c->next->pos2D, c->joined->pos2D), 0.0, 1e-9);
            }
}

TEST(PartRebuild, CandidateFoldIsCutWhenItsSidesDoNotMeet)
{
    struct Case {
        double tolerance;
        bool kept;
    };
    // The gap is 0.005: a tolerance of 0 cuts the fold, while 0.01 is wide enough to keep it.
    for (const Case& c : {Case{0.0, false}, Case{0.01, true}}) {
        patternfix::CurrentDocument doc;
        doc->model = fixtures::buildModel(fixtures::strip(2)).release();
        doc->pattern = new CPattern;
        TKpart* part = patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
        // The second face lies 0.005 away from where the fold would put it.
        CFace* second = part->faces[1];
        for (CHalfEdge* corner : second->corners)
            corner->pos2D += qvx::Vec2(0.0, 0.005);
        CHalfEdge* fold = nullptr;
        // Two faces in a strip share a single edge, so the second face has one joined corner.
        for (CHalfEdge* corner : second->corners)
            if (corner->joined != nullptr)
                fold = corner;
        ASSERT_NE(fold, nullptr);
        std::vector<CHalfEdge*> candidates{fold};
        // Fetched before the rebuild, because cutting the fold clears the link that leads to it.
        CHalfEdge* other = fold->joined;

        rebuildPartFromModel(*part, &candidates, c.tolerance);

        EXPECT_EQ(fold->joined != nullptr, c.kept) << c.tolerance;
        EXPECT_EQ(other->joined != nullptr, c.kept);
        if (c.kept) // the fold is closed again
            EXPECT_NEAR(qvx::distance(fold->pos2D, other->next->pos2D), 0.0, 1e-12);
        else // the unreached face was laid in place from its own first edge
            EXPECT_NEAR(qvx::distance(fold->pos2D, other->next->pos2D), 0.005, 1e-9);
    }
}

TEST(PartRebuild, FanWalksStopAtOpenEnds)
{
    patternfix::CurrentDocument doc;
    doc->model = fixtures::buildModel(fixtures::strip(3)).release();
    doc->pattern = new CPattern;
    TKpart* part = patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
    // The corner at vertex (1, 1) of the first face: the fan holds it and the second face's corner.
    CHalfEdge* start = nullptr;
    // Picked by exact coordinates, x = 1 and y = 0, on the fold between the first two faces. The
    // assertion below stops the test if no corner matches.
    for (CHalfEdge* c : part->faces[0]->corners)
        if (c->vertex->x == 1.0 && c->vertex->y == 0.0)
            start = c;
    ASSERT_NE(start, nullptr);
    std::vector<CHalfEdge*> fan;
    collectJoinedFan(start, fan);
    // The third face does not touch this vertex and the fan does not close into a ring, so the
    // walk must end after two corners.
    ASSERT_EQ(fan.size(), 2u);
    EXPECT_EQ(fan[0], start);
    EXPECT_EQ(fan[1]->vertex, start->vertex);
    EXPECT_NE(fan[1]->face, start->face);
}

TEST(ModelTransform, FittingAReferenceFigureStandsItOnTheFloorAtItsHeight)
{
    struct Case {
        const char* what;
        fixtures::MeshData mesh;
        double height;
        bool rotate;
        // The factor is height divided by the Y extent after any turn. Unturned it is 1600 / 4 =
        // 400. Turned, Y takes the old Z extent, so it is 1600 / 6, and X becomes 2 * 1600 / 6 =
        // 1600 / 3. A zero Y extent gives nothing to divide by, so the size stays.
        qvx::Vec3 extent; // after the fit
    } cases[] = {
        {"scaled to 1600 mm", box(2, 4, 6, {10, 20, 30}), 1600, false, {800, 1600, 2400}},
        {"turned from Z-up first", box(2, 4, 6, {10, 20, 30}), 1600, true, {1600.0 / 3, 1600, 3200.0 / 3}},
        {"no height: only moved", box(2, 0, 6, {10, 20, 30}), 1600, false, {2, 0, 6}},
        {"height 0: only moved", box(2, 4, 6, {10, 20, 30}), 0, false, {2, 4, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto model = fixtures::buildModel(k.mesh);
        model->computeBoundingBox();
        // A vertex and the normal of a face before the fit.
        const qvx::Vec3 p = model->objects[0]->vertices[0]->pos();
        const qvx::Vec3 n = model->objects[0]->faces[0]->normal;
        const qvx::Vec3 lo = model->boxMin, hi = model->boxMax;
        fitAsReferenceModel(*model, k.height, k.rotate);
        // The box is read without recomputing it, so the fit itself must leave the bounds up to
        // date.
        EXPECT_NEAR(model->boxMin.y, 0.0, 1e-9);
        EXPECT_NEAR(model->boxMin.x + model->boxMax.x, 0.0, 1e-9);
        EXPECT_NEAR(model->boxMin.z + model->boxMax.z, 0.0, 1e-9);
        const qvx::Vec3 extent = model->boxMax - model->boxMin;
        EXPECT_NEAR(extent.x, k.extent.x, 1e-9);
        EXPECT_NEAR(extent.y, k.extent.y, 1e-9);
        EXPECT_NEAR(extent.z, k.extent.z, 1e-9);
        // The vertex moved with the figure: turned, scaled, feet on y = 0, centred.
        const double f = k.extent.x / 2.0;
        // Turning Z-up into Y-up maps (x, y, z) to (x, z, -y). X is untouched, which is why the
        // factor above can be taken from the X extent, originally 2, in every case.
        const qvx::Vec3 turned = k.rotate ? qvx::Vec3{p.x, p.z, -p.y} : p;
        // The feet: the middle of X and Z and the lowest Y, after the turn.
        const qvx::Vec3 foot = k.rotate ? qvx::Vec3{(lo.x + hi.x) / 2, lo.z, -(lo.y + hi.y) / 2}
                                        : qvx::Vec3{(lo.x + hi.x) / 2, lo.y, (lo.z + hi.z) / 2};
        // In the turned case the box spans (9, 18, 27) to (11, 22, 33), so the foot is (10, 27,
        // -20). The corner (9, 18, 27) turns into (9, 27, -18) and ends at (-1, 0, 2) times the
        // factor.
        const qvx::Vec3 expected = (turned - foot) * f;
        const qvx::Vec3 moved = model->objects[0]->vertices[0]->pos();
        EXPECT_NEAR(moved.x, expected.x, 1e-9);
        EXPECT_NEAR(moved.y, expected.y, 1e-9);
        EXPECT_NEAR(moved.z, expected.z, 1e-9);
        // Planes follow the turn.
        const qvx::Vec3 normal = model->objects[0]->faces[0]->normal;
        const qvx::Vec3 turnedNormal = k.rotate ? qvx::Vec3{n.x, n.z, -n.y} : n;
        // Uniform scaling and moving leave normals unchanged, so only the turn matters. The flat
        // box is left out because its side faces have no area and so no defined normal.
        if (k.extent.y > 0) {
            EXPECT_NEAR(normal.x, turnedNormal.x, 1e-12);
            EXPECT_NEAR(normal.y, turnedNormal.y, 1e-12);
            EXPECT_NEAR(normal.z, turnedNormal.z, 1e-12);
        }
    }
}
