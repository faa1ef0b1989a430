/*
 * Renders small models in a CKovrelView and judges the picture by single pixels; further tests
 * cover update hints, texture upload, the rotation glide and recentring. A drawing test sets the
 * document and the display globals, calls OnUpdate(1000) for a fresh camera, draws a frame,
 * projects model points to window positions with at() and compares the colours found there.
 * Options such as g_showFaces, g_modelEditMode and the display colours are globals, so the fixture
 * resets the view state before each test. Colours are stored with red in the lowest byte, so
 * 0xC8DCDC is red 220, green 220, blue 200.
 */
#include <GL/gl.h>

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/model/Material.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/view3d/GlViewTest.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

// Signed channels let a score such as blue minus the larger of red and green go below zero.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Rounds a projected position to the nearest pixel. The position must fall inside the image.
Rgb pixel(const QImage& image, double x, double y)
{
    const QRgb c = image.pixel(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    return {qRed(c), qGreen(c), qBlue(c)};
}

// The pixel within `radius` that scores best (for thin anti-aliased lines).
Rgb bestNear(const QImage& image, double x, double y, int radius, const std::function<int(const Rgb&)>& score)
{
    Rgb best;
    // Lower than any score used here, so the first pixel is always taken. Later ones must score
    // strictly higher, which leaves ties with the pixel scanned first.
    int bestScore = -1 << 30;
    // A radius of 1 scans 3 x 3 pixels, enough to catch a thin line whose smoothed core lies one
    // pixel beside the projected point.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const Rgb p = pixel(image, x + dx, y + dy);
            const int s = score(p);
            if (s > bestScore) {
                bestScore = s;
                best = p;
            }
        }
    return best;
}

class ViewTest : public GlViewTest {
protected:
    // Runs before each test. Mode 0 is set after the reset, so it holds whatever the reset leaves
    // there.
    void SetUp() override
    {
        resetViewState();
        g_faceDrawMode = 0;
    }

    GLProjector::WindowPoint at(CKovrelView& view, const qvx::Vec3& p)
    {
        // Brings the projector up to date with the camera first; otherwise a point would be placed
        // by the matrices of an earlier view.
        view.refreshProjector();
        return view.projector().project(p);
    }
};

} // namespace

TEST_F(ViewTest, CubeFrameShowsGradientLitFacesAndMountainEdge)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    doc->modelScale = -1.0;
    CKovrelView view;
    view.OnUpdate(1000);
    QImage image = frame(view);
    ASSERT_EQ(image.width(), 400);
    ASSERT_EQ(image.height(), 300);

    // Three columns show that the gradient runs from top to bottom only and reaches the full
    // colours in the first and the last row.
    for (int x : {0, 100, 399}) {
        const Rgb top = pixel(image, x, 0);
        EXPECT_EQ(top.r, 255);
        EXPECT_EQ(top.g, 255);
        EXPECT_EQ(top.b, 255);
        const Rgb bottom = pixel(image, x, 299);
        EXPECT_EQ(bottom.r, 220); // colour 8 is 0xC8DCDC
        EXPECT_EQ(bottom.g, 220);
        EXPECT_EQ(bottom.b, 200);
    }

    // The centres of the three faces turned to the start camera, clear of all edges.
    const GLProjector::WindowPoint pz = at(view, {0.0, 0.0, 1.0});
    const GLProjector::WindowPoint py = at(view, {0.0, 1.0, 0.0});
    const GLProjector::WindowPoint px = at(view, {1.0, 0.0, 0.0});
    const Rgb z = pixel(image, pz.x, pz.y), y = pixel(image, py.x, py.y), x = pixel(image, px.x, px.y);
    for (const Rgb& face : {z, y, x}) {
        // Equal channels mean plain grey: at this point the faces carry no colour of their own.
        EXPECT_EQ(face.r, face.g);
        EXPECT_EQ(face.g, face.b);
    }
    // The light makes +Z brightest, then +Y, then +X. The order is tested and not the values,
    // which depend on the light's settings.
    EXPECT_GT(z.r, y.r);
    EXPECT_GT(y.r, x.r);

    const GLProjector::WindowPoint edge = at(view, {1.0, 1.0, 0.0});
    // Scores by how far blue stands out, as smoothing may spread the edge line over neighbouring
    // pixels. Grey faces score 0.
    const Rgb blue = bestNear(image, edge.x, edge.y, 1, [](const Rgb& p) { return p.b - std::max(p.r, p.g); });
    EXPECT_GT(blue.b - std::max(blue.r, blue.g), 100) << blue.r << " " << blue.g << " " << blue.b;

    // Faces in colour 0.
    setDisplayColor(0, 0x0000FF);
    // The default material gets the same red as colour 0, as the faces are drawn with the
    // material. Green and blue must then vanish, whatever the light does to red.
    applyFaceColor(doc.model()->defaultMaterial, 0x0000FF);
    image = frame(view);
    for (const GLProjector::WindowPoint& p : {pz, py, px}) {
        const Rgb c = pixel(image, p.x, p.y);
        EXPECT_GT(c.r, 100);
        EXPECT_EQ(c.g, 0);
        EXPECT_EQ(c.b, 0);
    }
    // Without lighting the colour arrives unshaded, so red is exactly 255.
    g_lightingOn = false;
    image = frame(view);
    const Rgb flat = pixel(image, pz.x, pz.y);
    EXPECT_EQ(flat.r, 255);
    EXPECT_EQ(flat.g, 0);
    EXPECT_EQ(flat.b, 0);
}

TEST_F(ViewTest, BackgroundPlainWhenColoursEqualAndDarkInDarkMode)
{
    ViewDocument doc;
    CKovrelView view;
    // Both ends of the gradient get one value, and the picture is then the same from top to
    // bottom. Read from the low byte up, 0x102030 is red 0x30, green 0x20, blue 0x10.
    setDisplayColor(7, 0x102030);
    setDisplayColor(8, 0x102030);
    QImage image = frame(view);
    for (int y : {0, 150, 299}) {
        const Rgb c = pixel(image, 200, y);
        EXPECT_EQ(c.r, 0x30);
        EXPECT_EQ(c.g, 0x20);
        EXPECT_EQ(c.b, 0x10);
    }
    bDarkMode = true;
    // The two colours differ again, yet both rows come out as (30, 30, 30): dark mode uses neither
    // of them.
    setDisplayColor(8, 0xC8DCDC);
    image = frame(view);
    for (int y : {0, 299}) {
        const Rgb c = pixel(image, 10, y);
        EXPECT_EQ(c.r, 30);
        EXPECT_EQ(c.g, 30);
        EXPECT_EQ(c.b, 30);
    }
}

TEST_F(ViewTest, CutLinesBeforeUnfoldingAndSubdivisionMarks)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    bUseEdgeColor = false;
    // The +X/+Y edge becomes a cut line and gets the subdivision mark.
    CEdge* marked = nullptr;
    for (CEdge* e : doc.model()->objects[0]->edges) {
        const qvx::Vec3 a = e->vertexA->pos(), b = e->vertexB->pos();
        // Exact comparison works because the cube's corners lie at exactly 1 and -1. The edge
        // found runs along z, and its middle is the point (1, 1, 0) probed below.
        if (a.x == 1.0 && b.x == 1.0 && a.y == 1.0 && b.y == 1.0)
            marked = e;
    }
    ASSERT_NE(marked, nullptr);
    marked->kind = 1;
    marked->subdivMark = true;
    CKovrelView view;
    view.OnUpdate(1000);
    frame(view);
    const GLProjector::WindowPoint edge = at(view, {1.0, 1.0, 0.0});
    const std::uint32_t c4 = getDisplayColor(4);
    // Tool 3 is missing from this list because there the subdivision mark takes over the colour.
    // In the others the mark does not show and the cut line keeps colour 4.
    for (int tool : {0, 1, 2, 4}) {
        g_modelEditMode = tool;
        const QImage image = frame(view);
        const Rgb c = pixel(image, edge.x, edge.y);
        EXPECT_EQ(c.r, colorRed(c4)) << tool;
        EXPECT_EQ(c.g, colorGreen(c4)) << tool;
        EXPECT_EQ(c.b, colorBlue(c4)) << tool;
    }
    g_modelEditMode = 3;
    QImage image = frame(view);
    Rgb c = pixel(image, edge.x, edge.y);
    // Magenta, although the edge is a cut line as well: in tool 3 the mark comes before colour 4.
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 255);
    // The hovered edge wins: 5 pixels of (0, 0.6, 0).
    view.hoveredEdge = marked;
    image = frame(view);
    c = pixel(image, edge.x, edge.y);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 153);
    EXPECT_EQ(c.b, 0);
}

TEST_F(ViewTest, FlatFoldHiddenAndOpenEdgesInColourThree)
{
    // Two squares side by side in z = 0: a flat fold in the middle, six open edges around.
    const fixtures::MeshData pair = fixtures::squarePair();
    ViewDocument doc(&pair);
    setDisplayColor(7, 0xFFFFFF);
    setDisplayColor(8, 0xFFFFFF);
    // With the faces off and a white background, anything that is not white at a probed point is a
    // line.
    g_showFaces = false;
    CKovrelView view;
    view.OnUpdate(1000);
    frame(view);
    const CModel* model = doc.model();
    CEdge* fold = nullptr;
    CEdge* open = nullptr;
    for (CEdge* e : model->objects[0]->edges)
        (e->isBorder() ? open : fold) = e;
    ASSERT_NE(fold, nullptr);
    ASSERT_NE(open, nullptr);
    // Midpoints keep the probes away from the corners, where several lines meet.
    auto mid = [](const CEdge* e) { return (e->vertexA->pos() + e->vertexB->pos()) / 2.0; };
    const GLProjector::WindowPoint f = at(view, mid(fold));
    const GLProjector::WindowPoint o = at(view, mid(open));

    QImage image = frame(view);
    Rgb c = pixel(image, f.x, f.y);
    // Pure white, 3 x 255 = 765, means that no line passes here.
    EXPECT_EQ(c.r + c.g + c.b, 3 * 255) << "flat fold drawn";
    const std::uint32_t c3 = getDisplayColor(3);
    c = pixel(image, o.x, o.y);
    EXPECT_EQ(c.r, colorRed(c3));
    EXPECT_EQ(c.g, colorGreen(c3));
    EXPECT_EQ(c.b, colorBlue(c3));

    doc->settings.omitFlatEdges = false;
    image = frame(view);
    // Looks for the darkest of the 3 x 3 pixels. Any trace of the line brings the sum below 765,
    // whatever its colour.
    c = bestNear(image, f.x, f.y, 1, [](const Rgb& p) { return -(p.r + p.g + p.b); });
    EXPECT_LT(c.r + c.g + c.b, 3 * 255) << "flat fold hidden with the omit rule off";
}

// A flat fold is left out, unless it is a cut line, marked for subdivision (in that tool) or
// hovered: those draw in their own colour. The fold lies between two faces whose other edges are
// flat folds too.
TEST_F(ViewTest, FlatFoldDrawnWhenMarkedOrHovered)
{
    // A grid of 4 x 4 unit squares in z = 0; the fold x = 2, y = 1 .. 2 lies inside it.
    const fixtures::MeshData grid = fixtures::squareGrid(4);
    setDisplayColor(7, 0xFFFFFF);
    setDisplayColor(8, 0xFFFFFF);
    g_showFaces = false;
    bUseEdgeColor = false;
    const std::uint32_t c4 = getDisplayColor(4);
    struct Case {
        const char* what;
        int kind;
        bool subdivMark;
        int tool;
        bool hovered;
        Rgb expected;
    };
    // The plain case expects the white background. The other three change one property each and
    // expect that property's colour.
    const Case cases[] = {
        {"plain", 0, false, 0, false, {255, 255, 255}},
        {"cut line", 1, false, 0, false, {colorRed(c4), colorGreen(c4), colorBlue(c4)}},
        {"subdivision mark", 0, true, 3, false, {255, 0, 255}},
        {"hovered", 0, false, 0, true, {0, 153, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document per case, so that a kind or a mark set on the fold does not reach the
        // next one.
        ViewDocument doc(&grid);
        CEdge* fold = nullptr;
        for (CEdge* e : doc.model()->objects[0]->edges) {
            const qvx::Vec3 a = e->vertexA->pos(), b = e->vertexB->pos();
            // Taking the smaller and the larger y finds the fold whichever way its ends are
            // stored.
            if (a.x == 2.0 && b.x == 2.0 && std::min(a.y, b.y) == 1.0 && std::max(a.y, b.y) == 2.0)
                fold = e;
        }
        ASSERT_NE(fold, nullptr);
        ASSERT_FALSE(fold->isBorder());
        fold->kind = static_cast<unsigned>(c.kind);
        fold->subdivMark = c.subdivMark;
        g_modelEditMode = c.tool;
        CKovrelView view;
        view.OnUpdate(1000);
        frame(view);
        // Set after hint 1000, which clears the hover state, and before the frame that is
        // measured.
        if (c.hovered)
            view.hoveredEdge = fold;
        const GLProjector::WindowPoint f = at(view, (fold->vertexA->pos() + fold->vertexB->pos()) / 2.0);
        const Rgb p = pixel(frame(view), f.x, f.y);
        EXPECT_EQ(p.r, c.expected.r);
        EXPECT_EQ(p.g, c.expected.g);
        EXPECT_EQ(p.b, c.expected.b);
    }
}

TEST_F(ViewTest, MaterialOutlineYellowWithTextureCoordinatesWhiteWithout)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    // Both background colours are black and faces and edges are off, so the outline is all that
    // can light up a pixel.
    setDisplayColor(7, 0);
    setDisplayColor(8, 0);
    g_showFaces = false;
    g_showEdges = false;
    CModel* model = doc.model();
    auto* material = new CMaterial;
    model->materials.push_back(material);
    CFace* top = nullptr;
    for (CFace* face : model->objects[0]->faces)
        if (face->normal.z > 0.5)
            top = face;
    ASSERT_NE(top, nullptr);
    top->materialIndex = 0; // the other faces keep the default material and no outline
    // The outline goes to faces that use this material, which is the top face alone.
    model->highlightMaterial = material;
    CKovrelView view;
    view.OnUpdate(1000);
    frame(view);
    // The middle of the face's first side, where the outline has to pass.
    const qvx::Vec3 a = top->corners[0]->vertex->pos(), b = top->corners[1]->vertex->pos();
    const GLProjector::WindowPoint m = at(view, (a + b) / 2.0);
    QImage image = frame(view);
    Rgb c = pixel(image, m.x, m.y);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);
    // One corner with a coordinate other than zero turns the whole outline yellow, also on the
    // side between corners 0 and 1, which does not touch corner 2.
    top->corners[2]->u = 0.5;
    image = frame(view);
    c = pixel(image, m.x, m.y);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 0);
}

TEST_F(ViewTest, UnselectedPartsAreTranslucentGhosts)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    setDisplayColor(7, 0);
    setDisplayColor(8, 0);
    g_showEdges = false;
    CModel* model = doc.model();
    auto* pattern = new CPattern;
    doc->pattern = pattern;
    // Every face its own part; the +Z face's part is selected.
    CFace* top = nullptr;
    for (CFace* face : model->objects[0]->faces) {
        auto* part = new TKpart(pattern, model->objects[0]);
        // Part and face have to point at each other: the part lists its faces, and the face names
        // the part that decides how it is drawn.
        part->faces.push_back(face);
        face->part = part;
        pattern->parts.push_back(part);
        if (face->normal.z > 0.5) {
            top = face;
            part->selected = 1;
        }
    }
    ASSERT_NE(top, nullptr);
    iPartsSeparateIndex = 0;
    // Called once the parts exist. With the separation index at 0 the probes can go on using the
    // face centres of the closed cube.
    model->updateDisplayPositions();
    g_editMode = 1;
    CKovrelView view;
    view.OnUpdate(1000);
    frame(view);
    const GLProjector::WindowPoint pz = at(view, {0.0, 0.0, 1.0});
    const GLProjector::WindowPoint px = at(view, {1.0, 0.0, 0.0});
    // 0 draws the ghosts opaque, 100 hides them; in between the far and the near side of the
    // ghost blend over the black background (culling is off for them).
    struct Case {
        // The ranges follow from the ghost's opaque colour, about (127, 127, 204). At 50, one
        // layer over black gives half of it, about 64 and 102; a second layer behind it brightens
        // the pixel but cannot pass the opaque colour. At 100 only the black background is left.
        int opacity;
        int minR, maxR, minB, maxB;
    } cases[] = {{0, 126, 129, 203, 205}, {50, 64, 127, 102, 203}, {100, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        iOpacityOfUnselectedParts = c.opacity;
        const QImage image = frame(view);
        const Rgb selected = pixel(image, pz.x, pz.y);
        // Red equal to blue means grey, whereas the ghosts are bluish. This must hold at all three
        // opacities, as the setting does not touch selected parts.
        EXPECT_EQ(selected.r, selected.b) << "the selected part is drawn normally";
        EXPECT_GT(selected.r, 100);
        const Rgb ghost = pixel(image, px.x, px.y);
        EXPECT_GE(ghost.r, c.minR) << c.opacity;
        EXPECT_LE(ghost.r, c.maxR) << c.opacity;
        EXPECT_GE(ghost.b, c.minB) << c.opacity;
        EXPECT_LE(ghost.b, c.maxB) << c.opacity;
        // Red and green stay equal at each opacity, so blending over black changes the strength of
        // the tint and not its balance.
        EXPECT_EQ(ghost.r, ghost.g) << c.opacity;
    }
}

TEST_F(ViewTest, HintsApplyResetAndClearAsTheTableSays)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    CKovrelView view;
    frame(view);
    CFace* face = doc.model()->objects[0]->faces[0];

    // Moves the camera off its start values and sets a hovered face, so that each hint shows what
    // it resets, what it applies and what it leaves alone.
    auto disturb = [&] {
        view.camera().zoom = 3.0;
        view.camera().rotationX = 5.0;
        view.hoveredFace = face;
    };
    // Changing the camera does not touch this matrix; a hint has to apply it. Comparing with the
    // start matrix tells whether that happened.
    const GLMatrix start = view.appliedModelview();

    disturb();
    // The camera now has zoom 3, but the matrix is still the first one: this hint clears the pick
    // without applying the camera.
    view.OnUpdate(13); // picks only
    EXPECT_EQ(view.hoveredFace, nullptr);
    EXPECT_EQ(view.appliedModelview(), start);

    disturb();
    // The opposite case: the changed camera is applied and the hovered face survives.
    view.OnUpdate(2); // camera only
    EXPECT_EQ(view.hoveredFace, face);
    EXPECT_NE(view.appliedModelview(), start);

    for (int hint : {6, 8, 15}) {
        disturb();
        // A zoom of its own for each hint (8, 10 and 17), so a matrix left over from the previous
        // pass cannot match.
        view.camera().zoom = 2.0 + hint;
        view.OnUpdate(hint);
        EXPECT_EQ(view.hoveredFace, nullptr) << hint;
        EXPECT_EQ(view.appliedModelview(), cameraModelview(view.camera(), doc.model()->size)) << hint;
        EXPECT_EQ(view.camera().zoom, 2.0 + hint) << hint;
    }
    // These two put zoom and rotation back and apply them, so the matrix equals the first one, but
    // the hovered face stays.
    for (int hint : {3, 10}) {
        disturb();
        view.OnUpdate(hint);
        EXPECT_EQ(view.camera().zoom, 0.8) << hint;
        EXPECT_EQ(view.camera().rotationX, 30.0) << hint;
        EXPECT_EQ(view.hoveredFace, face) << hint;
        EXPECT_EQ(view.appliedModelview(), start) << hint;
    }
    disturb();
    // Resets like hint 3 but with the angle about X negated, so the model is seen from the other
    // side of the horizontal.
    view.OnUpdate(11);
    EXPECT_EQ(view.camera().rotationX, -30.0);
    EXPECT_EQ(view.camera().rotationY, -30.0);
    EXPECT_EQ(view.camera().zoom, 0.8);

    // Drops the hints recorded so far, so the one counted must come from hint 14, which reaches
    // the shell as hint 0.
    ui.hints.clear();
    view.OnUpdate(14);
    ASSERT_EQ(ui.hints.size(), 1u);
    EXPECT_EQ(ui.hints[0], 0);

    disturb();
    // The new-document hint also has to forget a pressed mouse button, besides resetting the
    // camera and the picks.
    view.buttonDown = true;
    view.OnUpdate(1000);
    EXPECT_EQ(view.camera().zoom, 0.8);
    EXPECT_EQ(view.hoveredFace, nullptr);
    EXPECT_FALSE(view.buttonDown);
}

TEST_F(ViewTest, NewDocumentHintUploadsEachTextureOnce)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    CModel* model = doc.model();
    CMaterial* textured = greyTexturedMaterial();
    auto* plain = new CMaterial;
    model->materials = {textured, plain};
    CKovrelView view;
    frame(view); // the first context uploads what is missing
    const int first = textured->glTexture;
    EXPECT_GE(first, 0);
    // A material without an image gets no texture and keeps -1, the value that stands for none.
    EXPECT_EQ(plain->glTexture, -1);
    view.OnUpdate(1000);
    EXPECT_EQ(textured->glTexture, first) << "a second upload replaced the texture";

    // Deleting sets the number back to -1, and that is what makes the next hint upload again.
    // While a texture is there the hint leaves it alone, as the check above shows.
    textured->deleteTexture();
    EXPECT_EQ(textured->glTexture, -1);
    view.OnUpdate(1000);
    EXPECT_GE(textured->glTexture, 0);

    // The context reported its limit.
    view.makeCurrent();
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    view.doneCurrent();
    EXPECT_EQ(maxTextureSize, limit);
}

TEST_F(ViewTest, GlideTicksOnTimerTenAndEndsPastTheTarget)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    iFaceCheckAnimationSpeedIndex = 3;
    CKovrelView view;
    frame(view);
    // From 350 to 10 the short way leads forward through 360, so the glide adds 20 and ends at
    // 370. The angle is not folded back below 360.
    view.camera().rotationX = 350.0;
    view.camera().rotationY = 0.0;
    view.glideRotationTo(10.0, 0.0);
    EXPECT_TRUE(view.glideTimer().isActive());
    EXPECT_EQ(view.glideTimer().interval(), 75);
    // Waiting runs the event loop, without which the timer would never tick. The test fails if the
    // glide has not stopped within the time limit.
    EXPECT_TRUE(QTest::qWaitFor([&view] { return !view.glideTimer().isActive(); }, kEventWaitMs));
    EXPECT_DOUBLE_EQ(view.camera().rotationX, 370.0);
    EXPECT_EQ(view.appliedModelview(), cameraModelview(view.camera(), doc.model()->size));
}

TEST_F(ViewTest, RecentringOnTheSurfaceKeepsThePicture)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    CKovrelView view;
    frame(view);
    // A tilted and panned view: in the plain start position a mistake in the shift that makes up
    // for the new centre could go unnoticed.
    view.camera().rotationX = 20.0;
    view.camera().rotationY = 70.0;
    view.camera().panX = 0.1;
    view.OnUpdate(2);
    frame(view);
    // Points on, inside and around the cube. If all four stay where they were, the view as a whole
    // has not moved.
    const qvx::Vec3 probes[] = {{1, 1, 1}, {-1, 0.5, 1}, {0.3, -1, -1}, {0, 0, 0}};
    std::vector<GLProjector::WindowPoint> before;
    for (const qvx::Vec3& p : probes)
        before.push_back(at(view, p));
    // On the +Z face: the new centre lies on the surface.
    const GLProjector::WindowPoint onFace = at(view, {0.2, 0.3, 1.0});
    // The depth under this pixel comes from the frame drawn above, so that frame has to exist and
    // show the same camera.
    view.setRotationCentreAt(static_cast<int>(onFace.x), static_cast<int>(onFace.y));
    EXPECT_TRUE(view.camera().centreMarker);
    EXPECT_NEAR(view.camera().rotationCentre.z, 1.0, 0.05); // faces sit behind a polygon offset
    for (std::size_t i = 0; i < before.size(); ++i) {
        const GLProjector::WindowPoint now = at(view, probes[i]);
        // A hundredth of a pixel leaves room for rounding and for nothing visible.
        EXPECT_NEAR(now.x, before[i].x, 0.01);
        EXPECT_NEAR(now.y, before[i].y, 0.01);
    }
    // The centre marker is drawn in (1, 0.6, 0).
    const QImage image = frame(view);
    const GLProjector::WindowPoint marker = at(view, view.camera().rotationCentre);
    const Rgb c = pixel(image, marker.x, marker.y);
    EXPECT_EQ(c.r, 255);
    // 0.6 x 255 = 153.
    EXPECT_EQ(c.g, 153);
    EXPECT_EQ(c.b, 0);

    // On the background: back to the model centre, no marker.
    view.setRotationCentreAt(2, 2);
    EXPECT_FALSE(view.camera().centreMarker);
    EXPECT_EQ(view.camera().rotationCentre, doc.model()->centre);
}

TEST_F(ViewTest, TriangleMeshesGoThroughTheArraysInEveryFaceMode)
{
    const fixtures::MeshData sphere = fixtures::icosphere(2);
    ViewDocument doc(&sphere);
    setDisplayColor(7, 0);
    setDisplayColor(8, 0);
    g_showEdges = false;
    CKovrelView view;
    view.OnUpdate(1000);
    frame(view);
    // The sphere's middle projects to the centre of its disc, so the pixel there shows the surface
    // nearest the camera.
    const GLProjector::WindowPoint centre = at(view, {0.0, 0.0, 0.0});
    // Modes 0 and 1 must give pure grey. Mode 2 may be tinted, but blue must not exceed red.
    for (int mode : {0, 1, 2}) {
        g_faceDrawMode = mode;
        const QImage image = frame(view);
        const Rgb mid = pixel(image, centre.x, centre.y);
        EXPECT_EQ(mid.r, mid.g) << mode;
        if (mode == 2) {
            EXPECT_LE(mid.b, mid.r) << "shading is a warm grey";
        } else {
            EXPECT_EQ(mid.g, mid.b) << mode;
        }
        EXPECT_GT(mid.r, 60) << mode;
        if (mode != 2) {
            // Lit: the face turned to the light is brighter than one at the silhouette.
            int x = 0;
            // Walks from the left over the black background to the first drawn pixel, the sphere's
            // outline. The bound at the centre ends the walk if nothing was drawn.
            while (x < centre.x && pixel(image, x, centre.y).r == 0)
                ++x;
            // Two pixels further in, so that the very first pixel of the outline is not the one
            // compared.
            const Rgb rim = pixel(image, x + 2, centre.y);
            EXPECT_GT(mid.r, rim.r) << mode;
        }
    }
    // Seen from inside (the camera moved into the sphere) the backs are drawn in grey.
    g_faceDrawMode = 0;
    // With no offset the eye sits inside the sphere, and all the faces in view show their backs.
    view.camera().eyeOffset = {0.0, 0.0, 0.0};
    view.camera().zoom = 1.0;
    view.OnUpdate(2);
    const QImage inside = frame(view);
    const Rgb back = pixel(inside, 200, 150);
    EXPECT_EQ(back.r, back.g);
    // The background is black, so any brightness here proves that the back faces are drawn and not
    // culled.
    EXPECT_GT(back.r, 0);
}
