#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/document/ShellState.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/Options.h"
#include "tests/support/TestEnv.h"
#include "tests/view3d/GlViewTest.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/DrawBuffers.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

using ModelBuffersTest = GlViewTest;

// The frame of a view made afresh for the same document, seen through the same camera.
QImage freshFrame(const CKovrelView& shown)
{
    CKovrelView fresh;
    fresh.OnUpdate(1000);
    GlViewTest::show(fresh);
    fresh.camera() = shown.camera();
    fresh.setupCamera();
    return GlViewTest::frame(fresh);
}

} // namespace

TEST_F(ModelBuffersTest, CameraMovesReuseTheKeptModelAndAVertexMoveShowsAtOnce)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    CKovrelView view;
    view.OnUpdate(1000);
    show(view);
    const QImage start = frame(view);
    const int builds = view.modelBufferBuilds();
    EXPECT_GT(builds, 0);

    // A turn by the right button and a wheel step: new pictures, the same kept geometry.
    const QPoint centre(200, 150);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, centre);
    move(view, centre + QPoint(25, 10), Qt::RightButton, Qt::NoModifier);
    const QImage turned = frame(view);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, centre + QPoint(25, 10));
    EXPECT_NE(turned, start);
    QWheelEvent wheel(QPointF(centre), view.mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    const QImage zoomed = frame(view);
    EXPECT_NE(zoomed, turned);
    EXPECT_EQ(view.modelBufferBuilds(), builds);
    EXPECT_EQ(zoomed, freshFrame(view));

    // Move Vertex: select the corner (1, 1, 1) and drag it along its X arrow.
    g_modelEditMode = 4;
    g_shapeEditTool = 0;
    frame(view);
    CVertex* v = doc.model()->objects[0]->vertices[7];
    ASSERT_EQ(v->pos(), qvx::Vec3(1.0, 1.0, 1.0));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, v->pos()));
    ASSERT_EQ(view.selectedVertex, v);
    QPoint tip;
    for (int r = 40; r <= 120 && view.grabbedVertexAxis != 1; ++r)
        for (int k = 0; k < 72 && view.grabbedVertexAxis != 1; ++k) {
            const double a = k * std::numbers::pi / 36.0;
            tip = at(view, v->pos()) + QPoint(static_cast<int>(r * std::cos(a)), static_cast<int>(r * std::sin(a)));
            view.hoverVertexAxis(tip);
        }
    ASSERT_EQ(view.grabbedVertexAxis, 1);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, tip);
    move(view, tip + QPoint(30, 0), Qt::LeftButton, Qt::NoModifier);
    move(view, tip + QPoint(45, 5), Qt::LeftButton, Qt::NoModifier);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, tip + QPoint(45, 5));
    ASSERT_GT(std::fabs(v->x - 1.0), 0.05);

    // Without the tool's marks the picture is the one a new view draws of the moved model.
    g_modelEditMode = 0;
    view.selectedVertex = nullptr;
    view.hoveredVertex = nullptr;
    const QImage edited = frame(view);
    EXPECT_GT(view.modelBufferBuilds(), builds);
    EXPECT_NE(edited, zoomed);
    EXPECT_EQ(edited, freshFrame(view));
}

// Seen from inside a cube (its square faces cut into triangles), the backs keep their own look
// whichever way the faces are drawn: lit, the grey material turned to the light
// ((0.2 + 0.1) x 0.6 ambient + 0.6 diffuse = 0.78); unlit, the grey material's colour 0.6; a
// texture shows on the backs only when asked for, there darkened to 0.4 ambient and diffuse
// ((0.2 + 0.1) x 0.4 + 0.4 = 0.52, times the texel 200).
TEST_F(ModelBuffersTest, BacksSeenFromInsideLitUnlitAndTextured)
{
    struct Case {
        const char* name;
        bool lighting;
        bool textured;
        bool texturedBacks;
        int expected;
    };
    const Case cases[] = {
        {"lit, plain", true, false, false, 199},
        {"lit, texture on the fronts only", true, true, false, 199},
        {"lit, texture on the backs too", true, true, true, 104},
        {"lit, backs asked for but no texture", true, false, true, 133},
        {"unlit, plain", false, false, false, 153},
        {"unlit, texture on the fronts only", false, true, false, 153},
        {"unlit, texture on the backs too", false, true, true, 200},
    };
    for (const Case& c : cases) {
        resetViewState();
        const fixtures::MeshData cube = fixtures::cube(1.0);
        ViewDocument doc(&cube);
        CModel* model = doc.model();
        if (c.textured) {
            model->materials = {greyTexturedMaterial()};
            for (CFace* face : model->objects[0]->faces)
                face->materialIndex = 0;
        }
        g_lightingOn = c.lighting;
        bTextureBackside = c.texturedBacks;
        g_showEdges = false;
        CKovrelView view;
        view.OnUpdate(1000);
        show(view);
        view.camera().eyeOffset = {0.0, 0.0, 0.0};
        view.camera().zoom = 1.0;
        view.camera().rotationX = 0.0; // the face ahead turned to the eye and the light
        view.camera().rotationY = 0.0;
        view.OnUpdate(2);
        const QRgb back = frame(view).pixel(200, 150);
        EXPECT_NEAR(qRed(back), c.expected, 3) << c.name;
        EXPECT_EQ(qRed(back), qGreen(back)) << c.name;
        EXPECT_EQ(qGreen(back), qBlue(back)) << c.name;
    }
}

// The faces' vertices written straight into the mapped buffer object on several threads draw
// the picture the stream draws: quads cut into triangles, seen from outside and from inside
// (one lit pass, or fronts and backs apart), in two materials, in every face mode.
TEST_F(ModelBuffersTest, FacesWrittenInPlaceDrawAsTheStreamDoes)
{
    const fixtures::MeshData box = fixtures::openBox(1.0);
    ViewDocument doc(&box);
    CModel* model = doc.model();
    auto* red = new CMaterial;
    const float redDiffuse[4] = {0.9f, 0.1f, 0.1f, 1.0f};
    std::copy(std::begin(redDiffuse), std::end(redDiffuse), red->diffuse);
    model->materials.push_back(red);
    std::vector<CFace*>& faces = model->objects[0]->faces;
    for (std::size_t i = 0; i < faces.size(); ++i)
        faces[i]->materialIndex = i % 2 == 0 ? 0 : -1;
    struct Case {
        int faceMode;
        bool lighting;
        bool texturedBacks;
    };
    const Case cases[] = {{0, true, false}, {0, false, false}, {0, true, true}, {1, true, false}, {2, true, false},
                          {2, false, false}};
    CKovrelView view;
    view.OnUpdate(1000);
    show(view);
    view.camera().rotationX = 35.0; // the open side up: the insides show too
    view.camera().rotationY = 20.0;
    view.setupCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.faceMode << " lit " << c.lighting << " backs " << c.texturedBacks);
        g_faceDrawMode = c.faceMode;
        g_lightingOn = c.lighting;
        bTextureBackside = c.texturedBacks;
        KeptGeometry::fillInPlace = true;
        view.invalidateModelBuffers();
        const QImage inPlace = frame(view);
        KeptGeometry::fillInPlace = false;
        view.invalidateModelBuffers();
        const QImage streamed = frame(view);
        KeptGeometry::fillInPlace = true;
        EXPECT_EQ(inPlace, streamed);
        // Something of the model is drawn: not the background alone.
        EXPECT_NE(inPlace, QImage(inPlace.size(), inPlace.format()));
    }
}

// The first frame of a large new model shows its faces seen from outside at once and asks for the
// next frame, which adds the faces seen from inside; a small model is drawn whole at once.
TEST_F(ModelBuffersTest, FirstFrameOfALargeModelShowsItsOutsideAndTheNextFrameItsInside)
{
    // 2 x 160 x 160 triangles in the plane z = 0: from one side the camera sees their fronts,
    // from the other their backs (the inside of the open surface).
    const fixtures::MeshData grid = fixtures::squareGrid(160, true);
    ASSERT_GE(grid.faces.size(), CKovrelView::kOpeningFrameFaces);
    ViewDocument doc(&grid);
    int outsideSides = 0, insideSides = 0;
    for (double turn : {0.0, 180.0}) {
        SCOPED_TRACE(turn);
        CKovrelView view;
        show(view);
        view.OnUpdate(1000); // as when the document has just come
        view.camera().rotationX = 0.0;
        view.camera().rotationY = turn;
        view.setupCamera();
        const QImage opening = frame(view);
        EXPECT_TRUE(view.insideFacesPending());
        ASSERT_TRUE(QTest::qWaitFor([&view] { return !view.insideFacesPending(); }, kEventWaitMs));
        const QImage complete = frame(view);
        EXPECT_FALSE(view.insideFacesPending());
        // The centre of the pane shows the grid; the left edge of the same row the background.
        const QPoint centre(200, 150), edge(1, 150);
        EXPECT_NE(complete.pixel(centre), complete.pixel(edge));
        if (opening.pixel(centre) == opening.pixel(edge)) {
            ++insideSides; // the backs were left out of the first frame
        } else {
            ++outsideSides;
            EXPECT_EQ(opening, complete);
        }
        // A view whose frame is not the first of the document draws the same picture.
        EXPECT_EQ(complete, freshFrame(view));
    }
    EXPECT_EQ(outsideSides, 1);
    EXPECT_EQ(insideSides, 1);

    // A small model is drawn whole in its first frame.
    const fixtures::MeshData square = fixtures::squareGrid(4, true);
    ViewDocument small(&square);
    CKovrelView view;
    show(view);
    view.OnUpdate(1000);
    frame(view);
    EXPECT_FALSE(view.insideFacesPending());
}

namespace {

// A closed cube spanning -1 .. 1 with each side cut into n x n squares (quads, counter-clockwise
// seen from outside; the sides do not share their vertices).
fixtures::MeshData gridCube(int n)
{
    fixtures::MeshData mesh;
    for (int axis = 0; axis < 3; ++axis)
        for (const double side : {-1.0, 1.0}) {
            const int base = static_cast<int>(mesh.positions.size());
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j) {
                    double p[3];
                    p[axis] = side;
                    p[(axis + 1) % 3] = -1.0 + 2.0 * i / n;
                    p[(axis + 2) % 3] = -1.0 + 2.0 * j / n;
                    mesh.positions.push_back({p[0], p[1], p[2]});
                }
            auto at = [&](int i, int j) { return base + i * (n + 1) + j; };
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    std::vector<int> quad = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                    if (side < 0.0)
                        std::reverse(quad.begin(), quad.end());
                    mesh.faces.push_back(quad);
                }
        }
    return mesh;
}

} // namespace

// The opening frame of a large closed model sends only the faces that face the camera, written to
// memory of its own: its picture is the one OpenGL's culling of all faces seen from outside draws,
// seen from any side, in every face mode, with the materials' runs and textures, for triangles
// and for faces cut into triangles. The size frame and its labels wait for the next frame.
TEST_F(ModelBuffersTest, OpeningFrameSendsTheFacesTheCameraSeesAndLeavesTheSizeFrameToTheNext)
{
    struct Case {
        const char* name;
        int mesh; // 0 the sphere of triangles, 1 the cube of quads
        double rotationX, rotationY;
        int faceMode;
        bool lighting;
        bool halfTextured;
    };
    const Case cases[] = {
        {"sphere turned, half of it textured", 0, 35.0, 20.0, 0, true, true},
        {"sphere from below, shaded corners", 0, -60.0, 140.0, 2, true, false},
        {"cube of quads, unlit, plain face mode", 1, 30.0, -70.0, 1, false, false},
    };
    const fixtures::MeshData meshes[] = {fixtures::icosphere(6), gridCube(92)};
    std::unique_ptr<ViewDocument> doc;
    int docMesh = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetViewState();
        if (c.mesh != docMesh) {
            ASSERT_GE(meshes[c.mesh].faces.size(), CKovrelView::kOpeningFrameFaces);
            doc.reset();
            doc = std::make_unique<ViewDocument>(&meshes[c.mesh]);
            docMesh = c.mesh;
        }
        CModel* model = doc->model();
        if (c.halfTextured && model->materials.empty())
            model->materials = {greyTexturedMaterial()};
        std::vector<CFace*>& faces = model->objects[0]->faces;
        for (std::size_t i = 0; i < faces.size(); ++i)
            faces[i]->materialIndex = c.halfTextured && i < faces.size() / 2 ? 0 : -1;
        g_faceDrawMode = c.faceMode;
        g_lightingOn = c.lighting;
        (*doc)->modelScale = 10.0;
        CKovrelView view;
        show(view);
        // The opening frame and the one after it.
        auto opening = [&](bool sizes, bool skipBacks) {
            bShowAssembledSizeOnScreen = sizes;
            CKovrelView::openingFrameSkipsBacks = skipBacks;
            view.OnUpdate(1000); // as when the document has just come
            view.camera().rotationX = c.rotationX;
            view.camera().rotationY = c.rotationY;
            view.setupCamera();
            const QImage first = frame(view);
            EXPECT_TRUE(view.insideFacesPending());
            EXPECT_TRUE(QTest::qWaitFor([&view] { return !view.insideFacesPending(); }, kEventWaitMs));
            CKovrelView::openingFrameSkipsBacks = true;
            return std::make_pair(first, frame(view));
        };
        const auto [first, next] = opening(true, true);
        const auto [culledByOpenGL, nextWithoutSizes] = opening(false, false);
        EXPECT_EQ(first, culledByOpenGL);
        EXPECT_NE(next, nextWithoutSizes); // the size frame
        // The model is drawn: not the background alone.
        EXPECT_NE(first.pixel(200, 150), first.pixel(1, 150));
        // A view whose frame is not the first of the document draws the same picture.
        bShowAssembledSizeOnScreen = true;
        EXPECT_EQ(next, freshFrame(view));
    }
}
