/*
 * Checks what the pattern renderer draws, in which order and with which pens. Most tests render
 * into a RecordingPainter and inspect the recorded operations, while one renders into a real
 * QImage and reads pixels. Drawing depends on the document's settings and also on global options,
 * so each test sets what it needs before rendering. The renderer keeps the line geometry it builds
 * first, which is why some tests reuse one renderer and others create a second. The closing tests
 * cover drawLinesGdi and its dash splitting, which emit single lines with whole-number
 * coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/document/Document.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternRenderer.h"
#include "patternview/RecordingPainter.h"
#include "tests/patternview/PatternViewFixtures.h"

namespace {

using Kind = PaintRecord::Kind;

// The material is also entered in the pattern's imageMaterials, so an image made by addImage
// refers to one that the pattern lists.
CMaterial* addImageMaterial(CPattern& pattern, int w, int h)
{
    auto* material = new CMaterial();
    material->textureImage = std::make_unique<CRGBImage>(w, h);
    pattern.imageMaterials.push_back(material);
    return material;
}

// inFront picks the list, and with it whether the image is drawn after the pattern lines or before
// the faces.
TKimage* addImage(CPattern& pattern, bool inFront, double x, double y, double w, double h)
{
    auto* image = new TKimage();
    image->material = addImageMaterial(pattern, 4, 2);
    image->x = x;
    image->y = y;
    image->width = w;
    image->height = h;
    (inFront ? pattern.imagesInFront : pattern.imagesBehind).push_back(image);
    return image;
}

TKstring* addText(CPattern& pattern, std::vector<std::string> lines, double x, double y, double h)
{
    auto* text = new TKstring();
    text->lines = std::move(lines);
    text->x = x;
    text->y = y;
    text->width = 40;
    text->height = h;
    text->fontFace = "Arial";
    pattern.texts.push_back(text);
    return text;
}

TEST(PatternRenderer, DrawsInTheFixedOrder)
{
    pvfix::UnfoldedDocument doc;
    addImage(doc.pattern(), false, 0, 0, 10, 5);
    addImage(doc.pattern(), true, 20.25, 10.75, 10, 5);
    addText(doc.pattern(), {"Hello"}, 5, 5, 5);
    g_faceDrawMode = 0;
    RecordingPainter painter;
    CPatternRenderer renderer;
    renderer.render(painter, 800, 600, 10.0, {0.0, 0.0}, true, true);
    const std::vector<Kind> order = {Kind::Rect, Kind::Image, Kind::Pixels, Kind::Path, Kind::Image, Kind::Text};
    // Thirteen or more paths count as one entry here, because drawingOrder reports a run of equal
    // kinds once.
    EXPECT_EQ(painter.drawingOrder(), order);
    const PaintRecord& fill = *painter.of(Kind::Rect)[0];
    EXPECT_EQ(fill.rect, QRectF(0, 0, 800, 600));
    // At scale 10 the corner 20.25, 10.75 becomes 202.5, 107.5 and is cut to 202, 107; the size 10
    // x 5 becomes 100 x 50.
    EXPECT_EQ(fill.colour, QColor(255, 255, 255, 255));
    // Image boxes are truncated to whole pixels.
    EXPECT_EQ(painter.of(Kind::Image)[1]->rect, QRectF(202, 107, 100, 50));

    // Plain faces: no pixel pass.
    g_faceDrawMode = 1;
    RecordingPainter plain;
    renderer.render(plain, 800, 600, 10.0, {0.0, 0.0}, false, true);
    const std::vector<Kind> plainOrder = {Kind::Rect, Kind::Image, Kind::Path, Kind::Image};
    EXPECT_EQ(plain.drawingOrder(), plainOrder);
    // The mode is a global that outlives this test, so it is put back for the ones that follow.
    g_faceDrawMode = 0;
}

TEST(PatternRenderer, PensFollowTheLineOptions)
{
    pvfix::UnfoldedDocument doc;
    doc->settings.drawWhiteLineBefore = true;
    iLineWidthID = 2;
    RecordingPainter painter;
    CPatternRenderer renderer;
    renderer.render(painter, 100, 100, 10.0, {0.0, 0.0}, false, true);

    const auto paths = painter.of(Kind::Path);
    int white = 0, coloured = 0, closed = 0;
    for (const PaintRecord* p : paths) {
        EXPECT_FLOAT_EQ(p->pen.width, 0.75f);
        EXPECT_EQ(p->pen.cap, Qt::FlatCap);
        EXPECT_EQ(p->pen.join, Qt::RoundJoin);
        // An underlay is recognised by opaque white; coloured lines have alpha 127 and cannot be
        // mistaken for it.
        if (p->pen.colour == QColor(255, 255, 255, 255)) {
            ++white;
            EXPECT_TRUE(p->pen.dashes.empty());
            continue;
        }
        ++coloured;
        EXPECT_EQ(p->pen.colour.alpha(), 127);
        closed += p->closed;
    }
    // Every fold (all 12 mountain styled) gets a white underlay; the solid outline does not.
    EXPECT_EQ(coloured, 13);
    EXPECT_EQ(white, 12);
    EXPECT_EQ(closed, 1);
    // The outline is solid; folds carry the mountain dashes (1, 1) mm at 10 px/mm, divided by 1.
    const std::vector<double> mountain = {10.0, 10.0};
    for (const PaintRecord* p : paths) {
        if (p->pen.colour.alpha() != 127)
            continue;
        if (p->closed)
            EXPECT_TRUE(p->pen.dashes.empty());
        else
            EXPECT_EQ(p->pen.dashes, mountain);
    }

    doc->settings.drawWhiteLineBefore = false;
    RecordingPainter noUnderlay;
    CPatternRenderer second;
    // A new renderer starts without the first one's kept geometry. The 25 paths drop to 13, which
    // are 12 folds and the outline.
    second.render(noUnderlay, 100, 100, 10.0, {0.0, 0.0}, false, true);
    EXPECT_EQ(noUnderlay.of(Kind::Path).size(), 13u);
}

TEST(PatternRenderer, DashArraysAndAlphaAsTheOptionsSay)
{
    // A pair of -1 is unused and skipped, wherever it stands in the array. Lengths are multiplied
    // by the scale and divided by the pen width, with widths below 1 counted as 1: 2 * 10 / 1 = 20
    // at width 0.75, but 2 * 10 / 4 = 5 at width 4. deviceDashVector takes no width and only
    // scales, so 3 and 1 become 6 and 2.
    const double valley[6] = {2, 1, 0.5, 1, -1, -1};
    const double second[6] = {-1, -1, 3, 1, -1, -1};
    const double scale = 10.0;
    EXPECT_EQ(rendererDashArray(valley, 0.75, scale), (std::vector<double>{20, 10, 5, 10}));
    EXPECT_EQ(rendererDashArray(second, 0.75, scale), (std::vector<double>{30, 10}));
    EXPECT_EQ(rendererDashArray(valley, 4.0, scale), (std::vector<double>{5, 2.5, 1.25, 2.5}));
    EXPECT_EQ(deviceDashVector(second, 2.0), (std::vector<double>{6, 2}));

    iLineWidthID = 2;
    EXPECT_DOUBLE_EQ(rendererLineWidth(10.0), 0.75);
    struct {
        double option;
        int byte;
    } alphas[] = {{0.5, 127}, {1.0, 255}, {0.0, 0}, {2.0, 255}, {-1.0, 0}};
    // The option is clamped to 0 to 1 and the product truncated: 0.5 * 255 = 127.5 gives 127.
    for (const auto& a : alphas) {
        dLineAlphaValue = a.option;
        EXPECT_EQ(lineAlphaByte(), a.byte) << a.option;
    }
    resetOptionsToDefaults();
}

TEST(PatternRenderer, DashedStyleWithoutDashesDrawsNothing)
{
    pvfix::UnfoldedDocument doc;
    // With all six values at -1 no dash pair remains. The folds must then vanish, not fall back to
    // solid lines.
    for (double& v : doc->settings.mountainDash)
        v = -1;
    RecordingPainter painter;
    CPatternRenderer renderer;
    renderer.render(painter, 100, 100, 10.0, {0.0, 0.0}, false, true);
    // Only the solid outline is left.
    ASSERT_EQ(painter.of(Kind::Path).size(), 1u);
    EXPECT_TRUE(painter.of(Kind::Path)[0]->closed);
}

TEST(PatternRenderer, TilesOfOneJobShareTheGeometryBuiltFirst)
{
    pvfix::UnfoldedDocument doc;
    CPatternRenderer renderer;
    RecordingPainter first;
    // The last flag is false, so no lines are drawn and the polylines are not built either;
    // building waits for the first render that needs them.
    renderer.render(first, 100, 100, 10.0, {0.0, 0.0}, false, false);
    EXPECT_FALSE(renderer.polylinesBuilt());
    EXPECT_TRUE(first.of(Kind::Path).empty());

    std::vector<std::vector<QPointF>> tiles[4];
    // Ten units at scale 10 are 100 pixels, the tile size, so the four tiles adjoin without
    // overlap.
    const qvx::Vec2 origins[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    for (int i = 0; i < 4; ++i) {
        RecordingPainter tile;
        renderer.render(tile, 100, 100, 10.0, origins[i], false, true);
        for (const PaintRecord* p : tile.of(Kind::Path))
            tiles[i].push_back(p->points);
        // Changes after the first build are not seen by this renderer.
        doc.pattern().parts[0]->move(50, 50);
    }
    EXPECT_TRUE(renderer.polylinesBuilt());
    EXPECT_EQ(renderer.polylines().size(), 13u);
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(tiles[i].size(), tiles[0].size());
        // Only the origin may move the points: tile 1 starts at x = 10, so its points lie (0 - 10)
        // * 10 = -100 pixels from those of tile 0. Geometry rebuilt after the part was moved would
        // break this.
        const QPointF shift((origins[0].x - origins[i].x) * 10.0, (origins[0].y - origins[i].y) * 10.0);
        for (std::size_t k = 0; k < tiles[0].size(); ++k)
            for (std::size_t j = 0; j < tiles[0][k].size(); ++j) {
                EXPECT_NEAR(tiles[i][k][j].x(), tiles[0][k][j].x() + shift.x(), 1e-3);
                EXPECT_NEAR(tiles[i][k][j].y(), tiles[0][k][j].y() + shift.y(), 1e-3);
            }
    }
    // Clearing resets both the flag and the polylines, so a renderer that must pick up pattern
    // changes needs this call first.
    renderer.clearCaches();
    EXPECT_FALSE(renderer.polylinesBuilt());
    EXPECT_TRUE(renderer.polylines().empty());
}

TEST(PatternRenderer, RendersIntoARealImage)
{
    pvfix::UnfoldedDocument doc;
    g_faceDrawMode = 0;
    doc->model->defaultMaterial.displayColour[0] = 1.0f;
    doc->model->defaultMaterial.displayColour[1] = 0.0f;
    doc->model->defaultMaterial.displayColour[2] = 0.0f;
    const TKpart& part = *doc.pattern().parts[0];
    QImage image(static_cast<int>((part.x + part.width) * 4) + 10, static_cast<int>((part.y + part.height) * 4) + 10,
                 QImage::Format_RGB32);
    CPatternRenderer renderer;
    ASSERT_TRUE(renderer.renderToImage(image, 4.0, {0.0, 0.0}, true, true));
    // The centre of the first face is red; the top-left corner of the image stays white.
    const CFace* face = part.faces[0];
    qvx::Vec2 c;
    for (const CHalfEdge* h : face->corners)
        c += h->pos2D;
    // pos2D is relative to the part, so the part's origin is added once, after the corners are
    // averaged.
    c = c / static_cast<double>(face->corners.size()) + part.origin();
    EXPECT_EQ(image.pixel(static_cast<int>(c.x * 4), static_cast<int>(c.y * 4)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    QImage null;
    EXPECT_FALSE(renderer.renderToImage(null, 4.0, {0.0, 0.0}, true, true));
}

TEST(DrawLinesGdi, PensInDeviceUnitsWithScaledDashes)
{
    pvfix::UnfoldedDocument doc;
    iLineWidthID = 2;
    doc->settings.drawWhiteLineBefore = true;
    RecordingPainter painter;
    CPatternRenderer renderer;
    renderer.drawLinesGdi(painter, 3.0, 4.0);
    EXPECT_TRUE(renderer.linesBuilt());
    const auto lines = painter.of(Kind::Line);
    ASSERT_FALSE(lines.empty());
    int white = 0;
    for (const PaintRecord* l : lines) {
        EXPECT_EQ(l->pen.width, 3.0);
        // Lines are opaque on this path, unlike the alpha of 127 that render gives its coloured
        // paths.
        EXPECT_EQ(l->pen.colour.alpha(), 255);
        for (const QPointF& p : l->points) {
            // A coordinate equal to its own truncation is a whole number.
            EXPECT_EQ(p.x(), std::trunc(p.x()));
            EXPECT_EQ(p.y(), std::trunc(p.y()));
        }
        white += l->pen.colour == QColor(Qt::white);
    }
    EXPECT_EQ(white, 12); // one underlay per fold
    resetOptionsToDefaults();
}

TEST(DrawLinesGdi, DashedSegmentsAsATable)
{
    struct Case {
        const char* name;
        qvx::Vec2 s, e;
        std::vector<double> dashes;
        std::vector<QLineF> expected;
    };
    // Positions advance untruncated and are cut only when drawn. In the third case y runs from 0.9
    // to 3.4, then from 5.9 to 8.4, giving 0 to 3 and 5 to 8; the last gap ends at 10.9, the end
    // of the segment. In the second case the dash of 0.005 is under 0.01, so the cycle goes back
    // to 2, 1 and its final gap is never used.
    const std::vector<Case> cases = {
        {"pairs repeat to the end", {0, 0}, {10, 0}, {3, 1}, {{0, 0, 3, 0}, {4, 0, 7, 0}, {8, 0, 10, 0}}},
        {"a short dash restarts the cycle",
         {0, 0},
         {10, 0},
         {2, 1, 0.005, 1},
         {{0, 0, 2, 0}, {3, 0, 5, 0}, {6, 0, 8, 0}, {9, 0, 10, 0}}},
        {"truncated to ints", {0.7, 0.9}, {0.7, 10.9}, {2.5, 2.5}, {{0, 0, 0, 3}, {0, 5, 0, 8}}},
        {"empty vector draws nothing", {0, 0}, {10, 0}, {}, {}},
        {"first dash under 0.01 draws nothing", {0, 0}, {10, 0}, {0.005, 1}, {}},
    };
    for (const Case& c : cases) {
        RecordingPainter painter;
        drawDashedSegmentGdi(painter, c.s, c.e, c.dashes);
        const auto lines = painter.of(Kind::Line);
        // The count must match before the loop, which indexes both lists together.
        ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(QLineF(lines[i]->points[0], lines[i]->points[1]), c.expected[i]) << c.name << " " << i;
    }
}

} // namespace
