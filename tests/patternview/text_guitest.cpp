/*
 * Checks how edge labels and text elements are drawn, using a painter that records each call
 * instead of producing pixels. A test fills a document, calls drawTextElements or drawEdgeLabel
 * with a scale and TextRenderParams, and reads the text, position, angle and colour back from the
 * records. A FontCache can be passed in to count how many fonts and extents the drawing needed.
 * Label options come partly from the document's settings and partly from globals such as
 * bInvertEdgeID, which these tests change without a fixture to reset them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternRenderer.h"
#include "patternview/RecordingPainter.h"
#include "patternview/TextDrawing.h"
#include "tests/patternview/PatternViewFixtures.h"

namespace {

using Kind = PaintRecord::Kind;

// Tells the two kinds of label apart by the first letter: fold angles start with "m" or "v", edge
// IDs with a digit. The pointers refer to the painter's records, so the painter must outlive the
// result.
std::vector<const PaintRecord*> labels(const RecordingPainter& p, bool foldAngles)
{
    std::vector<const PaintRecord*> out;
    for (const PaintRecord* r : p.of(Kind::Text)) {
        const bool isAngle = r->text.startsWith('m') || r->text.startsWith('v');
        if (isAngle == foldAngles)
            out.push_back(r);
    }
    return out;
}

// View parameters: the identity mapping at the scale on a large client.
TextRenderParams viewParams(double scale, FontCache* cache)
{
    TextRenderParams params;
    params.mapping = [scale](const qvx::Vec2& p) { return QPoint(int(p.x * scale), int(p.y * scale)); };
    // Large enough that no label of the small test pattern falls outside the client and gets
    // skipped.
    params.clientWidth = 100000;
    params.clientHeight = 100000;
    params.fontCache = cache;
    return params;
}

// A cube has 12 edges, each giving one angle label. Joining its six faces into one net takes five
// folds, which leaves seven cut edges, and each of those shows its ID on both of its sides: 14
// labels, seven different IDs, two of each.
TEST(EdgeLabels, CubeShowsTwelveFoldAnglesAndFourteenIds)
{
    pvfix::UnfoldedDocument doc;
    doc->settings.showFoldAngles = true;
    doc->settings.showEdgeIds = true;
    RecordingPainter painter;
    FontCache cache;
    drawTextElements(painter, *doc, 10.0, {0, 0}, viewParams(10.0, &cache));
    const auto angles = labels(painter, true);
    ASSERT_EQ(angles.size(), 12u);
    for (const PaintRecord* r : angles) {
        EXPECT_EQ(r->text, "m90.0");
        EXPECT_EQ(r->colour, QColor(Qt::black));
    }
    const auto ids = labels(painter, false);
    EXPECT_EQ(ids.size(), 14u);
    std::map<QString, int> perId;
    for (const PaintRecord* r : ids)
        ++perId[r->text];
    EXPECT_EQ(perId.size(), 7u);
    for (const auto& [text, count] : perId)
        EXPECT_EQ(count, 2) << text.toStdString();
    // Rotated fonts only per whole degree; one extent for all the one-digit IDs and one for the angles.
    EXPECT_LE(cache.fontCount(), 8);
    EXPECT_EQ(cache.extentCount(), 2);
}

TEST(EdgeLabels, InvertingTheIdsTurnsEveryLabelOver)
{
    pvfix::UnfoldedDocument doc;
    doc->settings.showEdgeIds = true;
    doc->settings.showFoldAngles = true;
    RecordingPainter normal, inverted;
    drawTextElements(normal, *doc, 10.0, {0, 0}, viewParams(10.0, nullptr));
    // A global, so it is set back right after the second drawing; otherwise later tests would draw
    // their labels turned over.
    bInvertEdgeID = true;
    drawTextElements(inverted, *doc, 10.0, {0, 0}, viewParams(10.0, nullptr));
    bInvertEdgeID = false;
    const auto a = normal.of(Kind::Text);
    const auto b = inverted.of(Kind::Text);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->text, b[i]->text);
        // Reduces the difference to the shorter way round before comparing. A difference of 540
        // becomes 180, and one of 181 becomes 179, which is still within the tolerance of one
        // degree.
        const double turn = std::fmod(std::fabs(a[i]->angle - b[i]->angle), 360.0);
        EXPECT_NEAR(std::min(turn, 360.0 - turn), 180.0, 1.0) << i;
    }
}

TEST(EdgeLabels, SizeThresholdsAreStrict)
{
    pvfix::UnfoldedDocument doc;
    doc->settings.showEdgeIds = true;
    iEdgeIDfontSizePoint = 5;
    // At 127 dpi the label size in points equals the scale: 5 * scale / (127 / 25.4).
    struct Case {
        // Each pair of cases sits on and just above the limit: a label of exactly 1.0 point with a
        // minimum of 1.0 is not drawn, one of 1.01 is.
        double scale;
        double minimum;
        bool drawn;
    } cases[] = {{1.0, 1.0, false}, {1.01, 1.0, true}, {3.0, 3.0, false}, {3.01, 3.0, true}};
    for (const Case& c : cases) {
        RecordingPainter painter(127.0);
        TextRenderParams params;
        params.minimumLabelSize = c.minimum;
        drawTextElements(painter, *doc, c.scale, {0, 0}, params);
        EXPECT_EQ(!painter.of(Kind::Text).empty(), c.drawn) << c.scale << " " << c.minimum;
    }
    // The renderer asks for labels above 3.0 points.
    RecordingPainter renderer(127.0);
    // Scale 3.0 makes the labels exactly 3.0 points high, so nothing may appear here either.
    CPatternRenderer(doc.operator->()).render(renderer, 10, 10, 3.0, {0, 0}, true, false);
    EXPECT_TRUE(renderer.of(Kind::Text).empty());
}

TEST(EdgeLabels, OffScreenLabelsCostNoFontWork)
{
    pvfix::UnfoldedDocument doc;
    doc->settings.showEdgeIds = true;
    doc->settings.showFoldAngles = true;
    RecordingPainter painter;
    FontCache cache;
    TextRenderParams params = viewParams(10.0, &cache);
    // Moves each point 100000 pixels to the left of the client. The counters below stay at zero
    // only if the visibility check comes before any font is made or text measured.
    params.mapping = [](const qvx::Vec2& p) { return QPoint(int(p.x) - 100000, int(p.y)); };
    drawTextElements(painter, *doc, 10.0, {0, 0}, params);
    EXPECT_TRUE(painter.of(Kind::Text).empty());
    EXPECT_EQ(painter.extentCalls, 0);
    EXPECT_EQ(cache.fontCount(), 0);
}

TEST(EdgeLabels, ExtentsAreSharedByDigitPattern)
{
    RecordingPainter painter;
    FontCache cache;
    QFont font("Arial");
    font.setPixelSize(12);
    cache.reset(font);
    painter.setFont(cache.font());
    // Both are three digits long and share one measured extent, on the assumption that digits are
    // equally wide. "12" has another length and needs a second measurement.
    cache.textExtent(painter, "128");
    cache.textExtent(painter, "745");
    EXPECT_EQ(painter.extentCalls, 1);
    cache.textExtent(painter, "12");
    EXPECT_EQ(painter.extentCalls, 2);
    // Same height keeps the cache; another height empties it.
    cache.reset(font);
    EXPECT_EQ(cache.extentCount(), 2);
    font.setPixelSize(13);
    cache.reset(font);
    EXPECT_EQ(cache.extentCount(), 0);
    // Keys are angles in tenths of a degree, cut down to the whole degree: 1799.9 gives 1790 and
    // 905 gives 900. Nearby angles therefore share a font.
    EXPECT_EQ(cache.rotatedFontKey(1799.9), 1790);
    EXPECT_EQ(cache.rotatedFontKey(905), 900);
}

TEST(EdgeLabels, LabelTextsAndPlacement)
{
    EXPECT_EQ(foldAngleLabel(12.5, true), "m12.5");
    EXPECT_EQ(foldAngleLabel(90.0, false), "v90.0");

    // A segment running right: the text is turned 180 degrees, starts half its width right of
    // the midpoint and one height below it.
    RecordingPainter painter;
    FontCache cache;
    QFont font("Arial");
    font.setPixelSize(10);
    cache.reset(font);
    painter.setFont(font);
    TextRenderParams params;
    // At scale 10 the midpoint (5, 0) lies at pixel (50, 0). Half the width of 12 moves the start
    // to x = 56, and the height of 10 moves it to y = 10.
    drawEdgeLabel(painter, params, 10.0, {0, 0}, {10, 0}, "12", cache);
    ASSERT_EQ(painter.of(Kind::Text).size(), 1u);
    const PaintRecord& r = *painter.of(Kind::Text)[0];
    EXPECT_EQ(r.angle, 180.0);
    EXPECT_EQ(r.points[0], QPointF(50 + 6, 10)); // extent 12 x 10
    // A segment without length has no direction to align a label with, so nothing is drawn and the
    // count stays at one.
    drawEdgeLabel(painter, params, 10.0, {5, 5}, {5, 5}, "12", cache);
    EXPECT_EQ(painter.of(Kind::Text).size(), 1u);
}

TEST(TextElements, LinePitchSizeAndSkips)
{
    pvfix::UnfoldedDocument doc;
    auto* text = new TKstring();
    text->lines = {"a", "b", "c"};
    text->x = 10;
    text->y = 20;
    // Set by hand instead of measured, so the expected pitch does not depend on installed fonts.
    text->height = 30;
    text->lineSpacing = 2;
    text->fontSize = 10;
    text->colour = 0x0000FF; // red
    doc.pattern().texts.push_back(text);

    RecordingPainter painter(96.0);
    drawTextElements(painter, *doc, 10.0, {0, 0}, TextRenderParams{});
    const auto lines = painter.of(Kind::Text);
    ASSERT_EQ(lines.size(), 3u);
    // Two gaps of 2 are taken off the height of 30, the remaining 26 is shared by three lines, and
    // one gap is added back: 10.667. The lines therefore start at 20, 30.667 and 41.333, which at
    // scale 10 are cut to pixels 200, 306 and 413.
    const double pitch = 2.0 + (30.0 - 4.0) / 3.0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i]->points[0], QPointF(100, std::trunc((20 + i * pitch) * 10))) << i;
    EXPECT_EQ(lines[0]->colour, QColor(255, 0, 0));
    // 10 points at 10 px/mm are 35.28 px tall: 10 * 10 / (96 / 25.4) = 26.5 pt at 96 dpi.
    const auto fonts = painter.of(Kind::Font);
    ASSERT_FALSE(fonts.empty());
    // A font record carries its pixel height in the angle field. 26.5 points are 265 tenths, and
    // 265 * 96 / 720 = 35.3 rounds to 35.
    EXPECT_EQ(fonts[0]->angle, std::lround(265.0 * 96.0 / 720.0));

    // Below one point nothing is drawn; a size beyond any device is skipped.
    for (double scale : {0.3, 1e9}) {
        // At scale 0.3 the size is 10 * 0.3 / 3.78 = 0.79 points, just under the limit of one.
        RecordingPainter none(96.0);
        drawTextElements(none, *doc, scale, {0, 0}, TextRenderParams{});
        EXPECT_TRUE(none.of(Kind::Text).empty()) << scale;
    }
}

} // namespace
