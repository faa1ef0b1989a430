/*
 * Checks the arithmetic that places a document page on a printer's sheet, sizes and tiles the page
 * bitmap, and forms the page caption. Sheets are described in millimetres and turned into device
 * pixels at 600 dpi by a helper, while the placement comes back as a scale and offsets in
 * millimetres. The question to the user is a callback, so each case supplies its own answer and
 * records which question was asked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/document/UsedPages.h"
#include "core/settings/Paper.h"
#include "output/PrintLayout.h"

namespace {

constexpr double kDpi = 600.0;
constexpr double kPx = kDpi / 25.4;

// A printer sheet of w x h mm with a printable region of rw x rh mm at (ox, oy).
PrinterMetrics printer(double w, double h, double rw, double rh, double ox, double oy)
{
    // The offset goes in ahead of the printable size, the reverse of the parameter order. All
    // values are doubles, so a swap would still compile.
    return {w * kPx, h * kPx, ox * kPx, oy * kPx, rw * kPx, rh * kPx, kDpi, kDpi};
}

CPaper paper(int type, int margin)
{
    CPaper p;
    p.paperType = type;
    p.marginSide = p.marginTop = margin;
    return p;
}

} // namespace

TEST(PrintPlacement, BeginStepAsOneTable)
{
    constexpr int A4 = 0, A3 = 1;
    // The cases below rely on index 1 being A3, so this is checked first.
    ASSERT_EQ(std::string(paperSizeTable[A3].name).substr(0, 2), "A3");
    // An asked value of 0 means no question, and the answer is then unused. For A3 with 15 mm
    // margins the area is 267 x 390 mm; at 210/297 = 0.707 it is 188.8 mm wide, so offsetX is (200
    // - 188.8) / 2 + 5 = 10.6.
    struct Case {
        const char* what;
        PrinterMetrics printer;
        CPaper paper;
        bool answer;
        int asked;
        double scale, offsetX, offsetY;
    } cases[] = {
        {"papers 5 mm apart: no question", printer(215, 297, 200, 287, 5, 5), paper(A4, 10), true, 0, 1, 10, 10},
        {"5.01 mm apart, No: margins", printer(215.01, 297, 200, 287, 5, 5), paper(A4, 10), false, 232, 1, 10, 10},
        {"A3 document on A4, Yes: about 0.707 centred", printer(210, 297, 200, 287, 5, 5), paper(A3, 15), true, 232,
         210.0 / 297.0, (200 - 267 * 210.0 / 297.0) / 2 + 5, (287 - 390 * 210.0 / 297.0) / 2 + 5},
        {"region 200 x 287 holds 190 x 277: true size", printer(210, 297, 200, 287, 5, 5), paper(A4, 10), true, 0, 1,
         10, 10},
        {"region too small, Yes: fitted", printer(210, 297, 180, 270, 15, 13.5), paper(A4, 10), true, 233,
         std::min(180 / 190.0, 270 / 277.0), (180 - 190 * (180 / 190.0)) / 2 + 15, (270 - 277 * (180 / 190.0)) / 2 + 13.5},
        {"region too small, No: margins", printer(210, 297, 180, 270, 15, 13.5), paper(A4, 10), false, 233, 1, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        const PrintPlacement p = choosePrintPlacement(c.printer, c.paper, [&](int id) {
            asked = id;
            return c.answer;
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(p.askedString, c.asked);
        EXPECT_NEAR(p.scale, c.scale, 1e-9);
        EXPECT_NEAR(p.offsetX, c.offsetX, 1e-6);
        EXPECT_NEAR(p.offsetY, c.offsetY, 1e-6);
    }
}

TEST(PrintPlacement, FittedAreaStaysInsideTheRegion)
{
    // A small scale-down factor must not let the area overflow a narrow printer region.
    const PrinterMetrics p = printer(210, 297, 150, 287, 30, 5);
    // The paper ratio of 0.707 would make the 267 mm area 188.8 mm wide. To fit 150 mm the scale
    // may be at most 0.562.
    const PrintPlacement placement = choosePrintPlacement(p, paper(1, 15), [](int) { return true; });
    EXPECT_LE(267 * placement.scale, 150 + 1e-9);
    EXPECT_GE(placement.offsetX, 30 - 1e-9);
}

TEST(PrintBitmap, ResolutionPreviewAndTiles)
{
    // 190 mm at 600 dpi: 4488 device pixels, 561 at resolution 3.
    PrintBitmap b = printBitmapSize(190, 277, 1.0, 600, 600, 3, false, 96, 96);
    EXPECT_EQ(b.deviceWidth, 4488);
    EXPECT_EQ(b.width, 561);
    // The height follows from the truncated width to keep the proportions: 6543 device pixels, and
    // 6543 / 8 gives 817. Each resolution step halves the size: 4488, 2244, 1122, 561.
    EXPECT_EQ(b.height, static_cast<int>(std::trunc(277 * 4488 / 190.0)) / 8);
    b = printBitmapSize(190, 277, 1.0, 600, 600, 0, false, 96, 96);
    EXPECT_EQ(b.width, 4488);
    b = printBitmapSize(190, 277, 1.0, 600, 600, 1, false, 96, 96);
    EXPECT_EQ(b.width, 2244);
    b = printBitmapSize(190, 277, 1.0, 600, 600, 2, false, 96, 96);
    EXPECT_EQ(b.width, 1122);
    b = printBitmapSize(190, 277, 1.0, 600, 600, 3, true, 96, 96); // preview: screen resolution
    EXPECT_EQ(b.width, static_cast<int>(std::trunc(96 * 4488 / 600.0)));
    b = printBitmapSize(0.01, 0.01, 1.0, 72, 72, 3, false, 96, 96);
    EXPECT_EQ(b.width, 1); // never empty
    EXPECT_EQ(b.height, 1);

    // Three columns by two rows, listed row by row, so index 3 starts the second row. Tiles keep
    // their full size even past the edge: the third column reaches 24000 of 20000.
    const auto tiles = bitmapTiles(20000, 9000, 8000);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[2].x, 16000);
    EXPECT_EQ(tiles[3].y, 8000);
    for (const Tile& t : tiles) {
        EXPECT_EQ(t.width, 8000);
        EXPECT_EQ(t.height, 8000);
    }
    EXPECT_EQ(bitmapTiles(4488, 6543, 8000).size(), 1u);
}

TEST(PrintCaption, RowAndColumnCountFromOne)
{
    // The cell holds the column first and then the row, both counted from zero.
    EXPECT_EQ(pageCaption(3, 5, PageCell{1, 0}), "3/5 (row1 col2)");
    EXPECT_EQ(pageCaption(1, 1, PageCell{0, 0}), "1/1 (row1 col1)");
}
