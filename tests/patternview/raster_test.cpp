#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/document/Document.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/FaceRaster.h"
#include "tests/patternview/PatternViewFixtures.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const QRgb kWhite = qRgb(255, 255, 255);

QImage whiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A model whose material 0 holds the texture (w x h, bytes given row by row as RGB).
std::unique_ptr<CModel> texturedModel(int w, int h, const std::vector<std::uint8_t>& rgb)
{
    auto model = std::make_unique<CModel>();
    auto* material = new CMaterial();
    auto image = std::make_unique<CRGBImage>(w, h);
    if (!rgb.empty())
        image->pixels = rgb;
    material->textureImage = std::move(image);
    model->materials.push_back(material);
    return model;
}

// A triangle covering the whole 4 x 4 image with one texture coordinate everywhere.
TexturedTriangle constantTriangle(double u, double v, int material = 0)
{
    return {{{-1, -1}, {20, -1}, {-1, 20}}, {{u, v}, {u, v}, {u, v}}, material, false};
}

QRgb fillOne(CModel& model, const TexturedTriangle& t, bool smooth, int x = 1, int y = 1)
{
    QImage image = whiteImage(4, 4);
    FaceRasterSettings settings;
    settings.smooth = smooth;
    fillTexturedTriangles(image, {t}, model, settings);
    return image.pixel(x, y);
}

TEST(FaceRaster, SamplingAsATable)
{
    // 4 x 1 texture: red, green, blue, grey.
    auto strip = texturedModel(4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90});
    struct Case {
        const char* name;
        double u;
        QRgb expected;
    } cases[] = {
        {"u 0.25 samples column 1", 0.25, qRgb(0, 255, 0)},
        {"u 1.25 wraps like 0.25", 1.25, qRgb(0, 255, 0)},
        {"u 0.6 samples column 2", 0.6, qRgb(0, 0, 255)},
        {"u 0.75 samples column 3", 0.75, qRgb(90, 90, 90)},
        {"u -0.25 wraps like 0.75", -0.25, qRgb(90, 90, 90)},
        {"not a number counts as 0", std::nan(""), qRgb(255, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillOne(*strip, constantTriangle(c.u, 0.5), false), c.expected) << c.name;
}

TEST(FaceRaster, TwoByTwoTextureNearestAndBilinear)
{
    // Texels (column, row): (0,0) = 0, (1,0) = 100, (0,1) = 200, (1,1) = 40 in every channel.
    auto model = texturedModel(2, 2, {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40});
    auto grey = [](int c) { return qRgb(c, c, c); };
    // Nearest: column trunc(2 u), row trunc(2 v).
    EXPECT_EQ(fillOne(*model, constantTriangle(0.25, 0.75), false), grey(200));
    EXPECT_EQ(fillOne(*model, constantTriangle(0.75, 0.25), false), grey(100));
    // Bilinear at (0.5, 0.5): fx = fy = 0.75 from texel (0, 0): top 75, bottom 80, 78.75 -> 78.
    EXPECT_EQ(fillOne(*model, constantTriangle(0.5, 0.5), true), grey(78));
    // At (0, 0) the weights are 0: texel (0, 0).
    EXPECT_EQ(fillOne(*model, constantTriangle(0.0, 0.0), true), grey(0));
    // The last column is never blended with the first: u 0.9 gives column 1 alone.
    EXPECT_EQ(fillOne(*model, constantTriangle(0.9, 0.1), true), grey(100));
    EXPECT_EQ(fillOne(*model, constantTriangle(0.1, 0.9), true), grey(200));
}

TEST(FaceRaster, EdgeCasesAsATable)
{
    auto model = texturedModel(2, 2, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    model->defaultMaterial.displayColour[0] = 0.0f;
    model->defaultMaterial.displayColour[1] = 0.5f;
    model->defaultMaterial.displayColour[2] = 1.0f;
    auto* empty = new CMaterial();
    empty->textureImage = std::make_unique<CRGBImage>(0, 3);
    empty->displayColour[0] = 1.0f;
    empty->displayColour[1] = 0.0f;
    empty->displayColour[2] = 0.0f;
    model->materials.push_back(empty);
    auto* tiny = new CMaterial();
    auto tinyImage = std::make_unique<CRGBImage>(1, 1);
    tinyImage->pixels = {7, 8, 9};
    tiny->textureImage = std::move(tinyImage);
    model->materials.push_back(tiny);

    struct Case {
        const char* name;
        TexturedTriangle t;
        bool smooth;
        QRgb expected;
    } cases[] = {
        {"triangle within one row paints nothing", {{{0, 1.1}, {4, 1.3}, {2, 1.9}}, {}, 0, false}, false, kWhite},
        {"material -1 is the model's default", constantTriangle(0, 0, -1), false, qRgb(0, 127, 255)},
        {"material out of range is the default", constantTriangle(0, 0, 9), false, qRgb(0, 127, 255)},
        {"zero-width texture counts as none", constantTriangle(0.3, 0.3, 1), false, qRgb(255, 0, 0)},
        // Texture density far above 4 with a 1 x 1 texture: no level exists, the base is used.
        {"minified 1 x 1 texture uses its base",
         {{{-1, -1}, {20, -1}, {-1, 20}}, {{0, 0}, {500, 0}, {0, 500}}, 2, false},
         true,
         qRgb(7, 8, 9)},
        {"minified 2 x 2 texture uses its last level",
         {{{-1, -1}, {20, -1}, {-1, 20}}, {{0, 0}, {500, 0}, {0, 500}}, 0, false},
         true,
         qRgb(10, 10, 10)},
        {"flap triangle without bleed is white",
         {{{-1, -1}, {20, -1}, {-1, 20}}, {}, -1, true},
         false,
         kWhite},
        {"not-a-number point is skipped", {{{std::nan(""), 0}, {20, 0}, {0, 20}}, {}, -1, false}, false, kWhite},
        {"huge points are clamped", {{{-1e300, -1e300}, {1e300, 5}, {-1e300, 1e300}}, {}, -1, false}, false,
         qRgb(0, 127, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillOne(*model, c.t, c.smooth), c.expected) << c.name;
}

TEST(FaceRaster, OneColourAndTexturedTrianglesCoverTheSamePixels)
{
    // A 1 x 1 texture (material 0) against the default material's colour and a solid colour:
    // the three ways of filling must set exactly the same pixels, for slivers, tiny triangles,
    // triangles with points on pixel centres and ones reaching over the image's border.
    auto model = texturedModel(1, 1, {7, 8, 9});
    model->defaultMaterial.displayColour[0] = 0.0f;
    model->defaultMaterial.displayColour[1] = 0.5f;
    model->defaultMaterial.displayColour[2] = 1.0f;
    auto mask = [](const QImage& image) {
        std::vector<bool> inked;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked.push_back(image.pixel(x, y) != kWhite);
        return inked;
    };
    FaceRasterSettings settings;
    std::vector<qvx::Vec2> corners;
    for (int i = 0; i < 60; ++i)
        corners.push_back({std::fmod(i * 3.7311, 13.0) - 1.5, std::fmod(i * 5.1187, 11.0) - 1.25});
    corners.push_back({2.5, 2.5});
    corners.push_back({6.5, 2.5});
    corners.push_back({4.5, 8.5});
    int inkedSomewhere = 0;
    for (std::size_t i = 0; i + 2 < corners.size(); ++i) {
        const qvx::Vec2 a = corners[i], b = corners[i + 1], c = corners[i + 2];
        QImage textured = whiteImage(10, 9), plain = whiteImage(10, 9), solid = whiteImage(10, 9);
        fillTexturedTriangles(textured, {{{a, b, c}, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, 0, false}}, *model, settings);
        fillTexturedTriangles(plain, {{{a, b, c}, {}, -1, false}}, *model, settings);
        TexturedTriangle marked{{a, b, c}, {}, 0, false};
        marked.hasSolid = true;
        marked.solid = qRgb(200, 0, 0);
        fillTexturedTriangles(solid, {marked}, *model, settings);
        EXPECT_EQ(mask(textured), mask(plain)) << i;
        EXPECT_EQ(mask(textured), mask(solid)) << i;
        inkedSomewhere += textured != whiteImage(10, 9);
    }
    EXPECT_GT(inkedSomewhere, 30);
}

TEST(BleedGeometry, StripsAndCornerFans)
{
    const qvx::Vec2 A{0, 0}, B{10, 0}, C{-10, 0};
    auto turned = [&](double degrees) {
        const double a = degrees * kPi / 180.0;
        return B + qvx::Vec2{std::cos(a), std::sin(a)} * 10.0;
    };
    struct Case {
        const char* name;
        qvx::Vec2 C, Z;
        bool mirrored;
        int triangles;
    } cases[] = {
        {"straight outline: two strip triangles", C, B + qvx::Vec2{10, 0}, false, 2},
        {"convex 100-degree corner: four fan triangles", C, turned(-100), false, 6},
        {"convex 45-degree corner: two fan triangles", C, turned(-45), false, 4},
        {"concave corner: no fan", C, turned(100), false, 2},
        {"mirrored: the other turn is convex", C, turned(100), true, 6},
        {"zero-length side before A: nothing", A, turned(-100), false, 0},
        {"zero-length side after B: nothing", C, B, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<TexturedTriangle> out;
        appendBleedGeometry(A, B, c.C, c.Z, {0, 0}, {1, 0}, {0.5, 0.5}, 3, 1.0, c.mirrored, out);
        ASSERT_EQ(static_cast<int>(out.size()), c.triangles) << c.name;
        for (const TexturedTriangle& t : out) {
            EXPECT_EQ(t.material, 3);
            EXPECT_FALSE(t.flap);
        }
        if (c.triangles >= 2) {
            // Strips of width H: the outer points lie 1 mm from the outline, on the outward side
            // (below y = 0 for this direction unless mirrored).
            EXPECT_NEAR(out[0].p[0].length(), 1.0, 1e-12) << c.name;
            if (c.Z.y == 0.0) { // straight: the strip keeps its width at B
                EXPECT_NEAR(std::fabs(out[1].p[2].y), 1.0, 1e-12) << c.name;
            }
            EXPECT_EQ(out[0].p[0].y > 0, !c.mirrored) << c.name;
        }
        for (std::size_t i = 2; i < out.size(); ++i) {
            // Fan triangles turn about B with B's successor's texture coordinates.
            EXPECT_EQ(out[i].p[0], B);
            EXPECT_NEAR((out[i].p[1] - B).length(), 1.0, 1e-12);
            EXPECT_EQ(out[i].uv[0], (qvx::Vec2{0.5, 0.5}));
        }
    }
}

// The red cube: bleed strips, flaps and faces at 8 px/mm.
class CubeRaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_faceDrawMode = 0;
        doc->model->defaultMaterial.displayColour[0] = 1.0f;
        doc->model->defaultMaterial.displayColour[1] = 0.0f;
        doc->model->defaultMaterial.displayColour[2] = 0.0f;
        part = doc.pattern().parts[0];
        for (CPartEdge* e : part->edges)
            if (e->lineKind == kLineFlapMountain && !flapEdge)
                flapEdge = e->thisSide;
        ASSERT_NE(flapEdge, nullptr);
    }

    // Colour at the middle of the first flap, a third of its height out from its edge.
    QRgb flapPixel()
    {
        QImage image = whiteImage(int((part->x + part->width) * kScale) + 20, int((part->y + part->height) * kScale) + 20);
        drawTexturedFaces(image, *doc, kScale, {0, 0});
        FlapOutline flap;
        getEdgeFlapOutline(flap, flapEdge, part->origin());
        const qvx::Vec2 base = (flap.p0 + flap.p3) * 0.5;
        const qvx::Vec2 tip = (flap.p1 + flap.p2) * 0.5;
        const qvx::Vec2 at = base + (tip - base) / 3.0;
        return image.pixel(int(at.x * kScale), int(at.y * kScale));
    }

    static constexpr double kScale = 8.0;
    pvfix::UnfoldedDocument doc;
    TKpart* part = nullptr;
    const CHalfEdge* flapEdge = nullptr;
};

TEST_F(CubeRaster, BleedDecidesBetweenStripsAndFlaps)
{
    // Bleed off: flaps are white, under the faces.
    doc->settings.bleed = false;
    EXPECT_EQ(flapPixel(), kWhite);
    // Bleed on: the strips of the face texture cover the flap's base; flaps are not painted.
    doc->settings.bleed = true;
    iVirtualFlapHeightMM = 1.0;
    EXPECT_EQ(flapPixel(), qRgb(255, 0, 0));
    FaceRasterSettings settings = FaceRasterSettings::of(*doc);
    const auto withStrips = buildFaceTriangles(doc.pattern(), settings, kScale, {0, 0});
    // Bleed on and flaps painted with the face texture: no strips, textured flaps.
    bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = true;
    EXPECT_EQ(flapPixel(), qRgb(255, 0, 0));
    settings = FaceRasterSettings::of(*doc);
    const auto noStrips = buildFaceTriangles(doc.pattern(), settings, kScale, {0, 0});
    // 14 outline corners, each two strip triangles and a fan at its convex corners.
    EXPECT_GT(withStrips.size(), noStrips.size() + 28);
    int flaps = 0, faces = 0;
    for (const TexturedTriangle& t : noStrips)
        (t.flap ? flaps : faces)++;
    EXPECT_EQ(faces, 12);
    EXPECT_GE(flaps, 7);
    EXPECT_TRUE(noStrips.front().flap);
    EXPECT_FALSE(noStrips.back().flap);
}

} // namespace
