/*
 * Checks toolbar image sizes and grey copies, the byte form of a window placement, and the fitting
 * of a rectangle into a work area, all on plain values without opening a window.
 */
#include <gtest/gtest.h>

#include "app/ToolbarImages.h"
#include "app/WindowPlacement.h"

TEST(ToolbarImages, ButtonSizes)
{
    // The image grows with dpi / 96, so 20 becomes 30 at 144; at 72 it stays 20 instead of
    // shrinking to 15, and only the button gets smaller.
    struct {
        double dpi;
        bool large;
        int image;
        QSize button;
    } cases[] = {
        {96, false, 20, {27, 28}},  {144, false, 30, {40, 42}}, {192, false, 40, {54, 56}},
        {96, true, 30, {37, 38}},   {192, true, 60, {74, 76}},  {72, false, 20, {25, 26}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buttonImageSize(c.dpi, c.large), c.image) << c.dpi << c.large;
        EXPECT_EQ(toolButtonSize(c.image, c.dpi), c.button) << c.dpi << c.large;
    }
}

TEST(ToolbarImages, GreyCopyKeepsAlpha)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(10, 200, 30, 128));
    const QImage grey = greyCopy(image);
    EXPECT_EQ(grey.pixel(0, 0), qRgba(76, 76, 76, 255));
    // The sum is 2.99 + 117.4 + 3.42 = 123.81, which the cast cuts to 123; a copy that rounded to
    // 124 would fail.
    const int g = static_cast<int>(0.299 * 10 + 0.587 * 200 + 0.114 * 30);
    EXPECT_EQ(qRed(grey.pixel(1, 0)), g);
    EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 128);
}

TEST(WindowPlacement, RecordAndFitting)
{
    WindowPlacementRecord r;
    r.showState = 2;
    r.normal = QRect(10, 20, 300, 200);
    const auto bytes = encodePlacement(r);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes[0], 44);
    const auto back = decodePlacement(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->showState, 2);
    EXPECT_EQ(back->normal, r.normal);
    auto shorter = bytes;
    shorter.pop_back();
    EXPECT_FALSE(decodePlacement(shorter));
    auto wrongLength = bytes;
    // All 44 bytes are present here; only the length stored in the first byte disagrees.
    wrongLength[0] = 40;
    EXPECT_FALSE(decodePlacement(wrongLength));

    const QRect area(0, 0, 1600, 1000);
    struct {
        QRect in, out;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},
        {{2000, 100, 800, 600}, {800, 100, 800, 600}},  // off the right edge
        {{-300, -50, 800, 600}, {0, 0, 800, 600}},      // off the left and top
        {{100, 100, 3000, 2000}, {0, 0, 1600, 1000}},   // larger than the area
        {{900, 700, 800, 600}, {800, 400, 800, 600}},
    };
    // In the last case the right edge is 900 + 800 = 1700, 100 too far, so x becomes 800 and the
    // size stays.
    for (const auto& c : cases) EXPECT_EQ(fitIntoWorkArea(c.in, area), c.out) << c.in.x() << "," << c.in.y();
}
