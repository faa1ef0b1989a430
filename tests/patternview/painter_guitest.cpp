/*
 * Checks two painters that take the same kind of drawing calls: QPainterPatternPainter by the
 * pixels it leaves in small white images, and RecordingPainter by the records it keeps. Batched
 * fills are held against the same shapes filled singly, in pixels for the first painter and in
 * records for the second. Pixels are read only after the QPainter has ended, either at the close
 * of an inner block or by an explicit call.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "patternview/PatternPainter.h"
#include "patternview/RecordingPainter.h"

namespace {

QImage whiteImage(int w, int h)
{
    // A new QImage has undefined contents until it is filled. RGB32 is opaque, so pixels can be
    // compared directly with qRgb values.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

bool isWhite(const QImage& image, int x, int y)
{
    // Only exact white counts, so even a faint antialiased tint is taken as ink.
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

TEST(QPainterPatternPainter, DashesAreMeasuredInWholePixelsForThinPens)
{
    // A 0.75-pixel pen with dashes of 4 and gaps of 4: four pixels on, four off along the line.
    for (double width : {0.75, 1.0}) {
        QImage image = whiteImage(40, 5);
        {
            QPainter qp(&image);
            QPainterPatternPainter p(qp, &image);
            p.setAntialiasing(false);
            PainterPen pen;
            pen.colour = Qt::black;
            pen.width = width;
            // QPen counts dashes in pen widths, so 4 passed on unchanged to a 0.75 pen would give
            // 3 pixels. The ink would then cover x 0 to 2 and 6 to 8, and the checks at 6 and 9
            // below would fail.
            pen.dashes = {4, 4};
            p.setPen(pen);
            // At y = 2.5 the line runs through the middle of pixel row 2, the row that is counted
            // below.
            p.drawLine({0.0, 2.5}, {40.0, 2.5});
        }
        int inked = 0;
        for (int x = 0; x < 40; ++x)
            inked += isWhite(image, x, 2) ? 0 : 1;
        // 40 pixels hold five periods of 8 with 4 inked in each, hence 20; the tolerance leaves
        // room at the dash ends.
        EXPECT_NEAR(inked, 20, 2) << width;
        EXPECT_FALSE(isWhite(image, 1, 2)) << width;
        EXPECT_TRUE(isWhite(image, 6, 2)) << width;
        EXPECT_FALSE(isWhite(image, 9, 2)) << width;
    }
}

TEST(QPainterPatternPainter, PixelsWrittenDirectlyKeepWhatWasDrawnAroundThem)
{
    QImage image = whiteImage(20, 20);
    {
        QPainter qp(&image);
        QPainterPatternPainter p(qp, &image);
        p.fillRect(QRectF(0, 0, 5, 5), Qt::red);
        // The direct write sits between two fills, so the test covers both the drawing done before
        // it and the painter's use after it.
        p.paintPixels([](QImage& pixels) { pixels.setPixel(10, 10, qRgb(0, 0, 255)); });
        p.fillRect(QRectF(15, 15, 5, 5), Qt::green);
    }
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(16, 16), qRgb(0, 255, 0));
}

TEST(QPainterPatternPainter, PixelsReachDevicesThatAreNotImagesThroughALayer)
{
    QImage image = whiteImage(20, 20);
    {
        QPainter qp(&image);
        QPainterPatternPainter p(qp); // the image is not given: treated as a foreign device
        p.paintPixels([](QImage& pixels) {
            EXPECT_EQ(pixels.size(), QSize(20, 20));
            pixels.setPixel(3, 4, qRgb(0, 0, 255));
        });
    }
    EXPECT_EQ(image.pixel(3, 4), qRgb(0, 0, 255));
    // A pixel the callback did not touch stays white: the layer must not cover what lies beneath
    // it.
    EXPECT_TRUE(isWhite(image, 5, 5));
}

TEST(QPainterPatternPainter, TextTurnsAboutItsTopLeftCorner)
{
    QImage image = whiteImage(200, 200);
    QFont font("Arial");
    // A size in pixels keeps the text extent independent of the device's resolution.
    font.setPixelSize(20);
    {
        QPainter qp(&image);
        QPainterPatternPainter p(qp, &image);
        p.setFont(font);
        p.setTextColour(Qt::black);
        const QSizeF extent = p.textExtent("MMMM");
        // The bounds are loose because Qt may substitute another font where Arial is not
        // installed.
        EXPECT_GT(extent.width(), 30.0);
        EXPECT_GE(extent.height(), 20.0);
        // Turned 90 degrees counter-clockwise the text runs upwards from (100, 100), its cell
        // lying to the right of x = 100... to the left after turning: x in 100..100 + height.
        p.drawText({100.0, 100.0}, 90.0, "MMMM");
    }
    int inkAbove = 0, inkBelow = 0, inkLeft = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            if (isWhite(image, x, y))
                continue;
            if (y < 100)
                ++inkAbove;
            else
                ++inkBelow;
            if (x < 100)
                ++inkLeft;
        }
    // Without a minimum of ink the two zero checks would also pass on a blank image.
    EXPECT_GT(inkAbove, 50);
    EXPECT_EQ(inkBelow, 0);
    EXPECT_EQ(inkLeft, 0);
}

TEST(QPainterPatternPainter, PolygonsInOneBatchPaintAsOneByOne)
{
    // Antialiased quadrilaterals, some overlapping, one too short to be a polygon, the last one
    // half-transparent over the others; the pen set before the batch is still in force after it.
    const std::vector<std::vector<QPointF>> shapes = {
        {{1.2, 1.3}, {14.7, 2.1}, {12.4, 9.6}, {2.5, 8.8}},
        {{8.1, 5.2}, {19.6, 6.3}, {18.2, 17.9}, {9.4, 16.1}},
        {{3.0, 3.0}, {5.0, 5.0}},
        {{0.5, 12.5}, {11.3, 10.2}, {7.7, 19.4}, {0.2, 18.8}},
    };
    // The colour applies to the whole batch. At alpha 127 an area covered by two shapes comes out
    // darker than one covered once, so joining the shapes into a single fill would give a
    // different image.
    for (const QColor& colour : {QColor(230, 230, 230), QColor(204, 204, 204, 127)}) {
        QImage single = whiteImage(20, 20), batched = whiteImage(20, 20);
        PainterPen pen;
        pen.colour = Qt::blue;
        {
            QPainter qp(&single);
            QPainterPatternPainter p(qp, &single);
            p.setAntialiasing(true);
            p.setPen(pen);
            for (const auto& shape : shapes)
                p.fillPolygon(shape, colour);
            p.drawLine({0.0, 19.5}, {20.0, 19.5});
        }
        {
            QPainter qp(&batched);
            QPainterPatternPainter p(qp, &batched);
            p.setAntialiasing(true);
            p.setPen(pen);
            std::vector<QPointF> points;
            std::vector<std::size_t> starts;
            for (const auto& shape : shapes) {
                // Each start is the index of a shape's first point, here 0, 4, 8 and 10 of 14
                // points. The two-point shape stays in the batch, so skipping it must not shift
                // the one that follows.
                starts.push_back(points.size());
                points.insert(points.end(), shape.begin(), shape.end());
            }
            p.fillPolygons(points, starts, colour);
            p.drawLine({0.0, 19.5}, {20.0, 19.5});
        }
        EXPECT_EQ(single, batched) << colour.alpha();
        // The line drawn after the batch covers row 19; pure blue there means the fill colour has
        // not replaced the pen.
        EXPECT_EQ(batched.pixel(10, 19), qRgb(0, 0, 255));
    }
}

TEST(QPainterPatternPainter, RectanglesInOneBatchPaintAsOneByOne)
{
    // Boxes below a pixel and larger ones at fractional places, overlapping, one empty and one
    // given from its far corner; with and without antialiasing, opaque and half-transparent; the
    // pen set before the batch is still in force after it.
    const std::vector<QRectF> rects = {
        {1.2, 1.3, 0.4, 0.7}, {1.5, 1.1, 0.9, 0.3}, {4.25, 2.75, 6.5, 3.1}, {7.9, 4.4, 5.2, 8.3},
        {3.0, 3.0, 0.0, 2.0}, {18.6, 17.2, -4.3, -2.9}, {0.1, 12.6, 0.2, 0.2},
    };
    for (bool antialiased : {true, false})
        for (const QColor& colour : {QColor(230, 230, 230), QColor(204, 204, 204, 127)}) {
            PainterPen pen;
            pen.colour = Qt::blue;
            // Both runs differ only in the fill call. The rectangle with negative sizes spans x
            // 14.3 to 18.6 and y 14.3 to 17.2, and both ways must treat it alike.
            auto paint = [&](bool batched) {
                QImage image = whiteImage(20, 20);
                QPainter qp(&image);
                QPainterPatternPainter p(qp, &image);
                p.setAntialiasing(antialiased);
                p.setPen(pen);
                if (batched)
                    p.fillRects(rects, colour);
                else
                    for (const QRectF& rect : rects)
                        p.fillRect(rect, colour);
                p.drawLine({0.0, 19.5}, {20.0, 19.5});
                // The painter is still in scope at the return, so it is ended by hand before the
                // image is handed out.
                qp.end();
                return image;
            };
            const QImage batched = paint(true);
            EXPECT_EQ(paint(false), batched) << antialiased << ' ' << colour.alpha();
            EXPECT_EQ(batched.pixel(10, 19), qRgb(0, 0, 255));
        }
}

TEST(RecordingPainter, BatchedPolygonsAreRecordedOneByOne)
{
    RecordingPainter p;
    const std::vector<QPointF> points = {{0, 0}, {4, 0}, {4, 4}, {9, 9}, {9, 12}, {12, 12}, {12, 9}};
    // Starts 0 and 3 split the seven points into a triangle and a quadrilateral; the last polygon
    // runs to the end of the list.
    p.fillPolygons(points, {0, 3}, Qt::red);
    const auto polygons = p.of(PaintRecord::Polygon);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0]->points, std::vector<QPointF>(points.begin(), points.begin() + 3));
    EXPECT_EQ(polygons[1]->points, std::vector<QPointF>(points.begin() + 3, points.end()));
    EXPECT_EQ(polygons[1]->colour, QColor(Qt::red));
    // Starts that run past the points end the batch.
    RecordingPainter broken;
    // The second polygon would have to end at index 20 of only 7 points, so just the one from 0 to
    // 2 is recorded.
    broken.fillPolygons(points, {0, 3, 20}, Qt::red);
    EXPECT_EQ(broken.of(PaintRecord::Polygon).size(), 1u);
}

TEST(RecordingPainter, KeepsCallsInOrderWithTheCurrentPen)
{
    RecordingPainter p;
    PainterPen pen;
    pen.width = 3;
    p.setPen(pen);
    p.drawPath({{0, 0}, {1, 1}, {0, 0}}, true);
    p.fillRect(QRectF(0, 0, 1, 1), Qt::white);
    p.drawPath({{0, 0}, {1, 1}}, false);
    ASSERT_EQ(p.of(PaintRecord::Path).size(), 2u);
    EXPECT_TRUE(p.of(PaintRecord::Path)[0]->closed);
    EXPECT_EQ(p.of(PaintRecord::Path)[0]->pen.width, 3.0);
    // The rectangle between the two paths shows that order is kept across kinds, and setting the
    // pen adds no entry.
    const std::vector<PaintRecord::Kind> order = {PaintRecord::Path, PaintRecord::Rect, PaintRecord::Path};
    EXPECT_EQ(p.drawingOrder(), order);
}

} // namespace
