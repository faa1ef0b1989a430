// What the 3D view draws after Mirror the Model and Pattern: the places the corners are drawn at,
// the face normals and the corner shading follow the mirrored model, as after the coordinates
// wizard's mirror of the same model.
#include <vector>

#include <gtest/gtest.h>

#include "core/document/Document.h"
#include "core/document/FlipMirror.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

// A box off the mirror plane, so that its mirror image lies elsewhere.
fixtures::MeshData offCentreBox()
{
    fixtures::MeshData mesh = fixtures::openBox(1.0);
    for (auto& p : mesh.positions)
        p = p + qvx::Vec3(3.0, 0.5, 0.25);
    return mesh;
}

struct DrawnCorner {
    qvx::Vec3 at;
    float shade;
};

// Each face as the 3D view draws it: the corners' display places in corner order, their shades.
std::vector<std::vector<DrawnCorner>> drawnFaces(const CModel& model)
{
    std::vector<std::vector<DrawnCorner>> out;
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces) {
            std::vector<DrawnCorner> face;
            for (const CHalfEdge* c : f->corners)
                face.push_back({model.displayPosition(c), c->shade});
            out.push_back(face);
        }
    return out;
}

// The normal of the polygon as drawn (Newell's method).
qvx::Vec3 drawnNormal(const std::vector<DrawnCorner>& face)
{
    qvx::Vec3 n;
    for (std::size_t i = 0; i < face.size(); ++i) {
        const qvx::Vec3& a = face[i].at;
        const qvx::Vec3& b = face[(i + 1) % face.size()].at;
        n += qvx::Vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    return n;
}

class MirrorDisplay : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { savedIndex_ = iPartsSeparateIndex; }
    void TearDown() override { iPartsSeparateIndex = savedIndex_; }

private:
    int savedIndex_ = 0;
};

} // namespace

TEST_P(MirrorDisplay, MirroredModelDrawsLikeTheWizardsMirror)
{
    iPartsSeparateIndex = GetParam(); // 0 together, 3 a gap along the cuts, 6 parts also shrunk
    patternfix::CurrentDocument doc;
    doc->model = fixtures::buildModel(offCentreBox()).release();
    doc->model->document = doc.get();
    doc->pattern = new CPattern;
    patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
    doc->model->computeBoundingBox();
    doc->model->computeVertexShading();
    doc->model->updateDisplayPositions();
    ASSERT_EQ(doc->model->movedCornerCount() > 0, GetParam() > 0);

    // The coordinates wizard's mirror of the same box, drawn the same way.
    std::unique_ptr<CModel> wizard = fixtures::buildModel(offCentreBox());
    wizard->mirrorX();
    wizard->computeVertexShading();

    mirrorModelAndPattern();
    CModel& model = *doc->model;
    EXPECT_DOUBLE_EQ(model.boxMin.x, wizard->boxMin.x);
    EXPECT_DOUBLE_EQ(model.boxMax.x, wizard->boxMax.x);
    EXPECT_DOUBLE_EQ(model.centre.x, -3.0);

    const auto drawn = drawnFaces(model);
    // Every face shows its front outside: its normal points away from the box centre, and the
    // polygon as drawn winds the same way.
    std::size_t k = 0;
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces) {
            EXPECT_GT(qvx::dot(f->normal, f->centroidPoint() - model.centre), 0.0) << "face " << k;
            EXPECT_GT(qvx::dot(drawnNormal(drawn[k]), f->normal), 0.0) << "face " << k;
            ++k;
        }
    // The places and shades are those a fresh computation gives for the mirrored model.
    model.computeVertexShading();
    model.updateDisplayPositions();
    const auto fresh = drawnFaces(model);
    ASSERT_EQ(drawn.size(), fresh.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = 0; j < drawn[i].size(); ++j) {
            EXPECT_LT(qvx::distance(drawn[i][j].at, fresh[i][j].at), 1e-9) << "face " << i << " corner " << j;
            EXPECT_FLOAT_EQ(drawn[i][j].shade, fresh[i][j].shade) << "face " << i << " corner " << j;
        }
    // And the same shades as the wizard's mirror gives, face by face.
    const auto wizardDrawn = drawnFaces(*wizard);
    ASSERT_EQ(wizardDrawn.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        float sum = 0.0f, wizardSum = 0.0f;
        for (const DrawnCorner& c : drawn[i])
            sum += c.shade;
        for (const DrawnCorner& c : wizardDrawn[i])
            wizardSum += c.shade;
        EXPECT_FLOAT_EQ(sum, wizardSum) << "face " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(SeparateIndex, MirrorDisplay, ::testing::Values(0, 3, 6));
