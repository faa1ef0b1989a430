#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "core/model/Material.h"
#include "core/model/ModelGlobals.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/Camera.h"
#include "view3d/DimensionLabels.h"
#include "view3d/ViewGlobals.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

qvx::Vec3 transformPoint(const GLMatrix& m, const qvx::Vec3& p)
{
    const qvx::Vec4 r = glTransform(m, {p.x, p.y, p.z, 1.0});
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

GLProjector projectorFor(const CameraState& camera, double modelSize, int w, int h)
{
    GLProjector projector;
    projector.setMatrices(cameraModelview(camera, modelSize), frustumMatrix(*cameraFrustum(camera, w, h)), {0, 0, w, h});
    return projector;
}

} // namespace

TEST(ViewGlobals, StartValues)
{
    EXPECT_EQ(g_faceDrawMode, 0);
    EXPECT_TRUE(g_lightingOn);
    EXPECT_TRUE(g_showFaces);
    EXPECT_TRUE(g_showEdges);
    EXPECT_FALSE(g_foldLineEmphasis);
    EXPECT_EQ(g_axisMarkerStep, -1);
    EXPECT_EQ(maxTextureSize, 1024); // no OpenGL context has reported its limit in this program
    EXPECT_EQ(g_shapeEditTool, 0);
    EXPECT_EQ(g_edgeSelectMethod, 0);
    EXPECT_FALSE(g_selectSymmetricEdges);
}

TEST(Camera, ResetGivesDefaultViewAroundModelCentre)
{
    const fixtures::MeshData cube = fixtures::cube(1.0, {3.0, -2.0, 5.0});
    ViewDocument doc(&cube);
    CameraState camera;
    camera.zoom = 7.0;
    camera.rotationX = 100.0;
    camera.rotationY = 5.0;
    camera.panX = 1.0;
    camera.panY = -1.0;
    camera.eyeOffset = {1.0, 2.0, 3.0};
    camera.centreMarker = true;
    resetCamera(camera, doc.model());
    EXPECT_EQ(camera.eyeOffset, qvx::Vec3(0.0, 0.0, -4.5));
    EXPECT_EQ(camera.zoom, 0.8);
    EXPECT_EQ(camera.rotationX, 30.0);
    EXPECT_EQ(camera.rotationY, -30.0);
    EXPECT_EQ(camera.panX, 0.0);
    EXPECT_EQ(camera.panY, 0.0);
    EXPECT_FALSE(camera.centreMarker);
    EXPECT_EQ(camera.rotationCentre, qvx::Vec3(3.0, -2.0, 5.0));

    // Without a model the centre stays where it was.
    camera.rotationCentre = {1.0, 1.0, 1.0};
    resetCamera(camera, nullptr);
    EXPECT_EQ(camera.rotationCentre, qvx::Vec3(1.0, 1.0, 1.0));
}

TEST(Camera, FrustumKeepsHorizontalWidthAndScalesVertical)
{
    CameraState camera;
    struct Case {
        double angle;
        int w, h;
        double half;
    } cases[] = {{25.0, 400, 300, 0.05}, {25.0, 300, 600, 0.05}, {100.0, 800, 600, 0.15}, {0.0, 100, 100, 0.05 / 3.0}};
    for (const Case& c : cases) {
        camera.viewingAngle = c.angle;
        const std::optional<Frustum> f = cameraFrustum(camera, c.w, c.h);
        ASSERT_TRUE(f) << c.angle;
        EXPECT_NEAR(f->right, c.half, 1e-15);
        EXPECT_NEAR(f->left, -c.half, 1e-15);
        EXPECT_NEAR(f->top, c.half * c.h / c.w, 1e-15);
        EXPECT_NEAR(f->bottom, -c.half * c.h / c.w, 1e-15);
        EXPECT_DOUBLE_EQ(f->nearPlane, 0.15);
        EXPECT_EQ(f->farPlane, 2000.0);
    }
    // An empty client area never reaches glFrustum.
    EXPECT_FALSE(cameraFrustum(camera, 0, 300));
    EXPECT_FALSE(cameraFrustum(camera, 400, 0));
}

TEST(Camera, ModelviewAppliesPanEyeScaleRotationsAndCentreInOrder)
{
    CameraState camera;
    camera.rotationX = 30.0;
    camera.rotationY = -30.0;
    camera.zoom = 0.8;
    // Scale 2 / size x a x zoom = 2 / 4 x 1 x 0.8 = 0.4.
    ASSERT_TRUE(cameraModelScale(camera, 4.0));
    EXPECT_DOUBLE_EQ(*cameraModelScale(camera, 4.0), 0.4);

    camera.rotationCentre = {0.0, 0.0, 0.0};
    const GLMatrix m = cameraModelview(camera, 4.0);
    // (1, 0, 0) turned by -30 about Y gives (cos 30, 0, 0.5); then 30 about X gives
    // (cos 30, -0.25, 0.5 cos 30); scaled by 0.4 and moved by the eye offset.
    const qvx::Vec3 p = transformPoint(m, {1.0, 0.0, 0.0});
    EXPECT_NEAR(p.x, 0.4 * std::cos(M_PI / 6), 1e-12);
    EXPECT_NEAR(p.y, 0.4 * -0.25, 1e-12);
    EXPECT_NEAR(p.z, 0.4 * 0.5 * std::cos(M_PI / 6) - 4.5, 1e-12);

    // The rotation centre maps to the eye offset plus the pan.
    camera.rotationCentre = {1.0, 2.0, 3.0};
    camera.panX = 0.25;
    camera.panY = -0.5;
    const qvx::Vec3 c = transformPoint(cameraModelview(camera, 4.0), camera.rotationCentre);
    EXPECT_NEAR(c.x, 0.25, 1e-6);
    EXPECT_NEAR(c.y, -0.5, 1e-6);
    EXPECT_NEAR(c.z, -4.5, 1e-6);

    // Translations are the pan and the eye offset as glTranslatef takes them, in single
    // precision. Whether the value is rounded to float on the way is up to the optimiser (GCC
    // 12 at -O3 keeps two of the three in double), so the entries are compared within one
    // rounding to float.
    CameraState plain;
    plain.rotationX = plain.rotationY = 0.0;
    plain.rotationCentre = {};
    plain.panX = 0.1;
    plain.eyeOffset = {0.0, 0.0, -4.3};
    const GLMatrix t = cameraModelview(plain, 2.0);
    const auto withinFloatRounding = [](double value) { return std::fabs(value) * FLT_EPSILON; };
    EXPECT_NEAR(t[12], 0.1, withinFloatRounding(0.1));
    EXPECT_NEAR(t[14], -4.3, withinFloatRounding(4.3));
    EXPECT_EQ(t[13], 0.0);
}

TEST(Camera, ModelSizeThatIsNotPositiveAndFiniteLeavesIdentity)
{
    CameraState camera;
    for (double size : {0.0, -1.0, kNaN, kInf, 1e-320}) {
        EXPECT_FALSE(cameraModelScale(camera, size)) << size;
        EXPECT_EQ(cameraModelview(camera, size), glIdentity()) << size;
    }
}

TEST(CameraGlide, TurnsTheShorterWayInTenSteps)
{
    struct Case {
        double fromX, fromY, toX, toY;
        double stepX, stepY;
        double endX, endY;
    } cases[] = {
        {350.0, 0.0, 10.0, 0.0, 2.0, 0.0, 370.0, 0.0},        // +20, not -340; the target is not copied in
        {0.0, 0.0, -90.0, 0.0, -9.0, 0.0, -90.0, 0.0},       // -90 means 270, reached going back by 90
        {30.0, -30.0, 0.0, 90.0, -3.0, 12.0, 0.0, 90.0},     // from -30 the Y target is -360 + 90 = -270
        {720.0 + 10.0, 0.0, 200.0, 0.0, -17.0, 0.0, 560.0, 0.0}, // 920 lies 190 ahead: go back 170
    };
    for (const Case& c : cases) {
        CameraGlide glide;
        double x = c.fromX, y = c.fromY;
        ASSERT_TRUE(glide.start(x, y, c.toX, c.toY));
        EXPECT_NEAR(glide.stepX, c.stepX, 1e-12) << c.fromX << " -> " << c.toX;
        EXPECT_NEAR(glide.stepY, c.stepY, 1e-12) << c.fromY << " -> " << c.toY;
        int ticks = 0;
        while (!glide.tick(x, y))
            ++ticks;
        EXPECT_EQ(ticks + 1, 10);
        EXPECT_NEAR(x, c.endX, 1e-9);
        EXPECT_NEAR(y, c.endY, 1e-9);
        EXPECT_EQ(glide.stepCount, 0);
    }
}

TEST(CameraGlide, RequestAfterFirstTickIsIgnoredBeforeItRestarts)
{
    CameraGlide glide;
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(glide.start(x, y, 100.0, 0.0));
    // Before the first tick a new request replaces the steps.
    ASSERT_TRUE(glide.start(x, y, 50.0, 0.0));
    EXPECT_DOUBLE_EQ(glide.stepX, 5.0);
    glide.tick(x, y);
    EXPECT_FALSE(glide.start(x, y, 10.0, 0.0));
    EXPECT_DOUBLE_EQ(glide.stepX, 5.0);
    while (!glide.tick(x, y)) {
    }
    EXPECT_DOUBLE_EQ(x, 50.0);
    EXPECT_TRUE(glide.start(x, y, 10.0, 0.0)); // finished: a new glide may start
}

TEST(CameraGlide, IntervalBySpeedIndex)
{
    EXPECT_EQ(glideIntervalMs(0), 25);
    EXPECT_EQ(glideIntervalMs(1), 60);
    EXPECT_EQ(glideIntervalMs(2), 110);
    EXPECT_EQ(glideIntervalMs(3), 75);
    EXPECT_EQ(glideIntervalMs(-1), 75);
}

TEST(Projector, ProjectMatchesTheViewportAndRayPassesThroughThePixel)
{
    CameraState camera;
    camera.rotationCentre = {};
    const GLProjector projector = projectorFor(camera, 2.0, 400, 300);
    // The rotation centre sits in the middle of the window.
    const GLProjector::WindowPoint c = projector.project({0.0, 0.0, 0.0});
    EXPECT_NEAR(c.x, 200.0, 1e-9);
    EXPECT_NEAR(c.y, 150.0, 1e-9);
    EXPECT_GT(c.depth, 0.0);
    EXPECT_LT(c.depth, 1.0);

    const qvx::Vec3 p{0.3, 0.7, -0.2};
    const GLProjector::WindowPoint w = projector.project(p);
    qvx::Vec3 farPoint, middle;
    ASSERT_TRUE(projector.windowRay(w.x, 300.0 - w.y, farPoint, middle));
    // p lies on the line through the two points.
    const qvx::Vec3 d = farPoint - middle;
    const double distanceToLine = qvx::cross(p - middle, d).length() / d.length();
    EXPECT_LT(distanceToLine, 1e-6);
}

TEST(Projector, PixelWorldSizeMeasuresOnePixelAndZeroWhenDegenerate)
{
    CameraState camera;
    camera.rotationCentre = {};
    const GLProjector projector = projectorFor(camera, 2.0, 800, 600);
    const double size = pixelWorldSize(projector, camera, {}, 2.0);
    ASSERT_GT(size, 0.0);
    // 100 pixel lengths along the screen's horizontal axis at the centre cover about 100 pixels.
    const double t = camera.rotationY * M_PI / 180.0;
    const GLProjector::WindowPoint a = projector.project({});
    const GLProjector::WindowPoint b = projector.project({100 * size * std::cos(t), 0.0, 100 * size * std::sin(t)});
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 100.0, 1.0);

    GLProjector flat = projector;
    flat.modelview = GLMatrix{};
    flat.modelview[15] = 1.0; // every point on one pixel
    EXPECT_EQ(pixelWorldSize(flat, camera, {}, 2.0), 0.0);
}

TEST(Camera, RecentringKeepsEveryPointOnItsPixel)
{
    CameraState camera;
    camera.rotationX = 47.0;
    camera.rotationY = -112.0;
    camera.zoom = 1.7;
    camera.panX = 0.3;
    camera.panY = -0.2;
    camera.rotationCentre = {0.5, 0.0, -0.5};
    const GLProjector before = projectorFor(camera, 3.0, 640, 480);
    recentreCamera(camera, before.modelview, {1.0, -0.8, 0.9}, true);
    EXPECT_TRUE(camera.centreMarker);
    EXPECT_EQ(camera.panX, 0.0);
    EXPECT_EQ(camera.rotationCentre, qvx::Vec3(1.0, -0.8, 0.9));
    const GLProjector after = projectorFor(camera, 3.0, 640, 480);
    for (const qvx::Vec3& p : {qvx::Vec3{0, 0, 0}, qvx::Vec3{1.5, -1.5, 1.5}, qvx::Vec3{-1.5, 1.0, 0.2}}) {
        const GLProjector::WindowPoint a = before.project(p);
        const GLProjector::WindowPoint b = after.project(p);
        EXPECT_NEAR(a.x, b.x, 1e-3);
        EXPECT_NEAR(a.y, b.y, 1e-3);
    }
}

// The correspondence glide of a model whose corner is at the origin: with the rotation centre
// left at the origin the centre of the model swings across the pane; turned about the model's
// centre it stays on its pixel at every step of the glide.
TEST(Camera, TheGlideKeepsTheModelCentreOnItsPixel)
{
    const qvx::Vec3 modelCentre{1.5, 1.5, 1.5}; // a cube of side 3 with a corner at the origin
    const double modelSize = 3.0;
    for (const bool turnAboutCentre : {false, true}) {
        SCOPED_TRACE(turnAboutCentre);
        CameraState camera;
        camera.rotationCentre = {0.0, 0.0, 0.0};
        const GLProjector::WindowPoint start = projectorFor(camera, modelSize, 640, 480).project(modelCentre);
        if (turnAboutCentre)
            turnAboutModelCentre(camera, modelSize, modelCentre);
        CameraGlide glide;
        ASSERT_TRUE(glide.start(camera.rotationX, camera.rotationY, -60.0, 150.0));
        double worst = 0.0;
        for (bool done = false; !done;) {
            done = glide.tick(camera.rotationX, camera.rotationY);
            const GLProjector::WindowPoint p = projectorFor(camera, modelSize, 640, 480).project(modelCentre);
            worst = std::max(worst, std::hypot(p.x - start.x, p.y - start.y));
        }
        if (turnAboutCentre)
            EXPECT_LT(worst, 1e-3);
        else
            EXPECT_GT(worst, 50.0); // the fault the turn about the centre removes
    }
}

TEST(Camera, FramingTheReferenceModelZoomsByRelativeSize)
{
    struct Case {
        double modelSize, scale, refSize, zoom;
    } cases[] = {
        {100.0, 1.0, 1000.0, 0.08},   // ten times larger after the scale
        {10.0, 10.0, 1000.0, 0.08},   // model units of 10 mm
        {10.0, -1.0, 100.0, 0.08},    // no scale: millimetres as model units
        {1.0, 1.0, 1e9, 0.01},        // limited below
        {1e9, 1.0, 1e-6, 5000.0},     // and above
    };
    for (const Case& c : cases) {
        CameraState camera;
        camera.rotationX = 12.0;
        ASSERT_TRUE(frameReferenceCamera(camera, c.modelSize, c.scale, {100.0, 50.0, 0.0}, c.refSize));
        EXPECT_NEAR(camera.zoom, c.zoom, 1e-12);
        EXPECT_EQ(camera.rotationX, 12.0);
        EXPECT_EQ(camera.eyeOffset, qvx::Vec3(0.0, 0.0, -4.5));
        const double s = c.scale > 0.0 ? 1.0 / c.scale : 1.0;
        EXPECT_EQ(camera.rotationCentre, qvx::Vec3(100.0 * s, 50.0 * s, 0.0));
    }
    CameraState camera;
    EXPECT_FALSE(frameReferenceCamera(camera, 0.0, 1.0, {}, 1.0));
    EXPECT_FALSE(frameReferenceCamera(camera, 1.0, 1.0, {}, 0.0));
}

TEST(DimensionLabels, MillimetresRoundHalfUpAndInchesKeepTwoDecimals)
{
    struct Case {
        double mm;
        int unit;
        const char* text;
    } cases[] = {
        {12.5, 0, "13mm"}, {12.49, 0, "12mm"}, {0.0, 0, "0mm"}, {160.0, -1, "160mm"},
        {25.4, 1, "1.00in"}, {50.0, 1, "1.97in"}, {0.0, 1, "0.00in"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> text = dimensionLabelText(c.mm, c.unit);
        ASSERT_TRUE(text) << c.mm;
        EXPECT_EQ(*text, c.text);
    }
    // Values that do not fit an int, or are not numbers, give no label.
    for (double mm : {3e9, -3e9, kNaN, kInf})
        EXPECT_FALSE(dimensionLabelText(mm, 0)) << mm;
    EXPECT_FALSE(dimensionLabelText(kNaN, 1));
}

// Inches with the interface language's decimal sign, as the program writes numbers in German.
TEST(DimensionLabels, InchesTakeTheLanguagesDecimalSign)
{
    const std::filesystem::path catalogs = catalogFolder();
    const std::pair<int, const char*> cases[] = {{LangGerman, "1,97in"}, {LangFrench, "1,97in"}, {LangEnglish, "1.97in"}};
    for (const auto& [language, text] : cases) {
        ASSERT_EQ(setUiLanguage(language, catalogs), language);
        EXPECT_EQ(dimensionLabelText(50.0, 1).value_or(""), text) << language;
        EXPECT_EQ(dimensionLabelText(50.0, 0).value_or(""), "50mm") << language;
    }
    setUiLanguage(LangEnglish);
}

TEST(DimensionLabels, ALabelNearThePaneEdgeMovesInside)
{
    struct Case {
        double x, baseline;
        double expectedX, expectedBaseline;
    };
    // A label 60 wide, ascent 10, descent 3, in a 400 x 300 pane.
    const Case cases[] = {
        {100, 100, 100, 100}, // inside: unchanged
        {-25, 100, 2, 100},   // past the left edge
        {370, 100, 338, 100}, // past the right edge
        {100, 4, 100, 12},    // above the top
        {100, 299, 100, 295}, // below the bottom
        {-50, -50, 2, 12},    // a corner
    };
    for (const Case& c : cases) {
        const LabelPlace place = keepLabelInPane(c.x, c.baseline, 60, 10, 3, 400, 300);
        EXPECT_DOUBLE_EQ(place.x, c.expectedX) << c.x << "," << c.baseline;
        EXPECT_DOUBLE_EQ(place.baseline, c.expectedBaseline) << c.x << "," << c.baseline;
    }
}

// A small model's labels (beside a large reference figure the three anchors lie a few pixels
// apart) are moved apart; labels that do not touch stay where they are.
TEST(DimensionLabels, LabelsThatWouldOverlapMoveApart)
{
    const auto box = [](double x, double baseline) { return LabelBox{x, baseline, 40, 10, 3}; };
    const auto overlapping = [](const LabelBox& a, const LabelBox& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.baseline - a.ascent < b.baseline + b.descent &&
               b.baseline - b.ascent < a.baseline + a.descent;
    };
    struct Case {
        std::vector<LabelBox> labels;
        double paneHeight;
    };
    const Case cases[] = {
        {{box(100, 100), box(104, 103), box(98, 106)}, 300},  // three anchors within a few pixels
        {{box(100, 100), box(100, 100), box(100, 100)}, 300}, // the same place
        {{box(100, 285), box(102, 288), box(99, 290)}, 300},  // at the bottom: no room below
    };
    for (const Case& c : cases) {
        std::vector<LabelBox> labels = c.labels;
        separateLabels(labels, c.paneHeight);
        EXPECT_DOUBLE_EQ(labels[0].baseline, c.labels[0].baseline); // the first stays
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_DOUBLE_EQ(labels[i].x, c.labels[i].x); // only up or down
            EXPECT_GE(labels[i].baseline - labels[i].ascent, 2.0);
            EXPECT_LE(labels[i].baseline + labels[i].descent, c.paneHeight - 2.0);
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(overlapping(labels[i], labels[j])) << "labels " << j << " and " << i << " at "
                                                                << c.labels[0].baseline;
        }
    }
    // Labels apart from one another keep their places.
    std::vector<LabelBox> apart = {box(10, 50), box(200, 50), box(10, 150)};
    separateLabels(apart, 300);
    EXPECT_DOUBLE_EQ(apart[1].baseline, 50);
    EXPECT_DOUBLE_EQ(apart[2].baseline, 150);
}
