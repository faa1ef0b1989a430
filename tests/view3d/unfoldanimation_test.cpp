// Posing the faces of the folding animation: identities when folded, each part carried flat to
// its layout place at 0.5, the whole layout flat in the plane through the model's centre at 0.

#include <gtest/gtest.h>

#include <vector>

#include "core/geometry/Geometry.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "view3d/UnfoldAnimation.h"

namespace {

qvx::Vec3 posed(const CFace& face, const CHalfEdge& corner)
{
    return face.animMatrix().transformPoint(corner.vertex->pos());
}

// Where the corner lies in the flat layout: the layout's centre on the model's centre, page y
// turned into model -y, k model units per millimetre.
qvx::Vec3 layoutPlace(const CPattern& pattern, const TKpart& part, const CHalfEdge& corner, const qvx::Vec3& centre,
                      double k)
{
    const PatternExtent& e = pattern.extent;
    const double cx = (e.x + e.width + std::min(e.x, 0.0)) / 2.0;
    const double cy = (e.y + e.height + std::min(e.y, 0.0)) / 2.0;
    const double x = part.x + corner.pos2D.x, y = part.y + corner.pos2D.y;
    return {centre.x + (x - cx) * k, centre.y + (cy - y) * k, centre.z};
}

void expectNear(const qvx::Vec3& a, const qvx::Vec3& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void expectSameMatrix(const qvx::Mat4& a, const qvx::Mat4& b, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// The fixture lays parts out with y up; the page's y runs down.
void toPageFrame(TKpart& part, double scale)
{
    for (CFace* face : part.faces)
        for (CHalfEdge* c : face->corners)
            c->pos2D = qvx::Vec2(c->pos2D.x * scale, -c->pos2D.y * scale);
    part.updateBounds();
}

// A cube off the origin laid out as one part (page scale 10 mm per model unit) at (30, 40).
struct CubeLayout {
    CubeLayout()
    {
        model = fixtures::buildModel(fixtures::cube(1.0, {2.0, -1.0, 0.5}));
        part = patternfix::layOutPart(pattern, patternfix::allFaces(*model));
        toPageFrame(*part, 10.0);
        part->x = 30.0;
        part->y = 40.0;
        pattern.updateExtent(false);
    }
    std::unique_ptr<CModel> model;
    CPattern pattern;
    TKpart* part = nullptr;
};

} // namespace

TEST(UnfoldAnimation, TheRatioSplitsIntoRootAndHingeMotion)
{
    const struct {
        double ratio, root, hinge;
    } cases[] = {{1.0, 0.0, 0.0}, {0.75, 0.5, 0.0}, {0.5, 1.0, 0.0}, {0.25, 1.0, 0.5}, {0.0, 1.0, 1.0}};
    for (const auto& c : cases) {
        const AnimationFactors f = animationFactors(c.ratio);
        EXPECT_DOUBLE_EQ(f.root, c.root) << c.ratio;
        EXPECT_DOUBLE_EQ(f.hinge, c.hinge) << c.ratio;
    }
}

TEST(UnfoldAnimation, IdentityWhenFoldedRootFlatHalfwayLayoutFlatAtZero)
{
    CubeLayout scene;
    const qvx::Vec3 centre = scene.model->centre;

    setUnfoldAnimationRatio(scene.pattern, *scene.model, 1.0);
    for (const CFace* face : scene.part->faces)
        expectSameMatrix(face->animMatrix(), qvx::Mat4::identity(), 1e-12);

    // 0.5: every face moves with the root, whose corners lie at their layout places.
    setUnfoldAnimationRatio(scene.pattern, *scene.model, 0.5);
    CFace* root = scene.part->findCentralFace();
    ASSERT_NE(root, nullptr);
    for (const CFace* face : scene.part->faces) {
        EXPECT_TRUE(face->flag);
        expectSameMatrix(face->animMatrix(), root->animMatrix(), 1e-9);
    }
    for (const CHalfEdge* c : root->corners)
        expectNear(posed(*root, *c), layoutPlace(scene.pattern, *scene.part, *c, centre, 0.1), 1e-9);

    // 0: every corner of every face at its layout place in the plane z = centre z.
    setUnfoldAnimationRatio(scene.pattern, *scene.model, 0.0);
    for (const CFace* face : scene.part->faces)
        for (const CHalfEdge* c : face->corners)
            expectNear(posed(*face, *c), layoutPlace(scene.pattern, *scene.part, *c, centre, 0.1), 1e-9);
}

TEST(UnfoldAnimation, EveryRootFaceIsLaidFlatWhateverItsNormal)
{
    // Each face of the cube as a part of its own: +Z (no tilt), -Z (half turn) and the sides.
    auto model = fixtures::buildModel(fixtures::cube(1.0));
    CPattern pattern;
    double x = 0.0;
    for (CFace* face : model->objects[0]->faces) {
        TKpart* part = patternfix::layOutPart(pattern, {face});
        toPageFrame(*part, 1.0);
        part->x = x;
        x += 5.0;
    }
    pattern.updateExtent(false);
    setUnfoldAnimationRatio(pattern, *model, 0.0);
    for (const TKpart* part : pattern.parts) {
        const CFace* face = part->faces.front();
        for (const CHalfEdge* c : face->corners)
            expectNear(posed(*face, *c), layoutPlace(pattern, *part, *c, model->centre, 1.0), 1e-9);
    }
}

TEST(UnfoldAnimation, AFoldOfZeroLengthLeavesItsTurnOut)
{
    CModel model;
    auto* object = new CModelObject(&model);
    model.objects.push_back(object);
    auto* v = new CVertex(1.0, 2.0, 3.0);
    object->vertices.push_back(v);
    auto* parent = new CFace(object);
    auto* child = new CFace(object);
    object->faces = {parent, child};
    for (int i = 0; i < 3; ++i)
        parent->corners.push_back(new CHalfEdge(v, parent));
    parent->linkCorners();
    parent->poseMatrix() = qvx::Mat4::identity();
    parent->poseMatrix().setTranslation(4.0, 5.0, 6.0);
    child->flag = false;
    propagateHingeTransforms(parent, child, parent->corners[0], 1.0);
    EXPECT_TRUE(child->flag);
    expectSameMatrix(child->animMatrix(), parent->animMatrix(), 0.0);
}
