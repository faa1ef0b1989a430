/*
 * Pins down the geometry and the limits of CPaper, with sizes and margins in millimetres. Most
 * tests build a paper with makePaper and compare the results with numbers worked out by hand. The
 * later tests compare two separate rules: whether margins leave anything to print on, and whether
 * a paper lies within the page limits that loading enforces. The default margins are globals read
 * when a CPaper is constructed, so a test that changes them must put them back for the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/settings/Paper.h"

namespace {

// The default w and h are the A4 size, and they affect the paper's measured size only for type 11,
// the custom paper.
CPaper makePaper(int type, int landscape, int side, int top, double w = 210.0, double h = 297.0)
{
    CPaper p;
    p.paperType = type;
    p.landscape = landscape;
    p.marginSide = side;
    p.marginTop = top;
    p.customWidth = w;
    p.customHeight = h;
    return p;
}

TEST(Paper, DefaultIsA4PortraitWithDefaultMargins)
{
    CPaper p;
    EXPECT_EQ(p.paperType, 0);
    EXPECT_EQ(p.landscape, 0);
    EXPECT_EQ(p.marginSide, 15);
    EXPECT_EQ(p.marginTop, 15);
    EXPECT_DOUBLE_EQ(p.customWidth, 210.0);
    EXPECT_DOUBLE_EQ(p.customHeight, 297.0);
    EXPECT_EQ(p.typeName(), "A4");
}

TEST(Paper, NewPaperTakesTheCurrentDefaultMargins)
{
    g_defaultMarginSide = 7;
    g_defaultMarginTop = 9;
    CPaper p;
    // Restored before the checks, because p already holds its own copies and later tests expect
    // new papers to start at 15.
    g_defaultMarginSide = g_defaultMarginTop = 15;
    EXPECT_EQ(p.marginSide, 7);
    EXPECT_EQ(p.marginTop, 9);
}

TEST(Paper, PrintableAndPaperSizes)
{
    // Each margin is taken off twice, and landscape swaps the paper's sides but not the margins.
    // Custom 100 x 200 with margins 10 and 20 prints 80 x 160 upright; turned, it prints 200 - 20
    // = 180 by 100 - 40 = 60.
    struct Case {
        CPaper paper;
        double paperW, paperH, printW, printH;
    } cases[] = {
        {makePaper(0, 0, 15, 15), 210, 297, 180, 267},
        {makePaper(0, 1, 15, 15), 297, 210, 267, 180},
        {makePaper(11, 0, 10, 20, 100, 200), 100, 200, 80, 160},
        {makePaper(11, 1, 10, 20, 100, 200), 200, 100, 180, 60},
        {makePaper(9, 0, 15, 15), 215.9, 279.4, 185.9, 249.4},
        {makePaper(10, 1, 0, 0), 355.6, 215.9, 355.6, 215.9},
        {makePaper(4, 0, 0, 0), 182, 257, 182, 257}, // Japanese B5
        {makePaper(8, 0, 5, 5), 728, 1030, 718, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper.typeName());
        EXPECT_NEAR(c.paper.getPaperWidth(), c.paperW, 1e-9);
        EXPECT_NEAR(c.paper.getPaperHeight(), c.paperH, 1e-9);
        EXPECT_NEAR(c.paper.getPrintableWidth(), c.printW, 1e-9);
        EXPECT_NEAR(c.paper.getPrintableHeight(), c.printH, 1e-9);
    }
}

TEST(Paper, SheetOfPagesHasMarginsOnlyAroundTheGrid)
{
    CPaper a4 = makePaper(0, 0, 15, 15);
    // Pages join at their printable areas: 3 x 180 + 2 x 15 = 570 across and 2 x 267 + 2 x 15 =
    // 564 down. A single page gives back the plain paper size.
    auto [w, h] = a4.getSheetSize(3, 2);
    EXPECT_DOUBLE_EQ(w, 570.0);
    EXPECT_DOUBLE_EQ(h, 564.0);
    EXPECT_DOUBLE_EQ(a4.getSheetWidth(1), 210.0);
    EXPECT_DOUBLE_EQ(a4.getSheetHeight(1), 297.0);
}

TEST(Paper, CopyFromTakesAllSixFields)
{
    // Every value differs from the default and from the others, so a skipped or swapped field
    // shows.
    CPaper src = makePaper(11, 1, 3, 4, 111, 222);
    CPaper dst;
    dst.copyFrom(src);
    EXPECT_EQ(dst.paperType, 11);
    EXPECT_EQ(dst.landscape, 1);
    EXPECT_EQ(dst.marginSide, 3);
    EXPECT_EQ(dst.marginTop, 4);
    EXPECT_DOUBLE_EQ(dst.customWidth, 111);
    EXPECT_DOUBLE_EQ(dst.customHeight, 222);
}

TEST(Paper, PrintableAreaCheck)
{
    // This rule is looser than the page limits: a 30 x 30 custom paper with margins of 10 passes
    // because 10 mm remain, though page limits want at least 50 mm a side.
    struct Case {
        CPaper paper;
        bool usable;
    } cases[] = {
        {makePaper(0, 0, 15, 15), true},
        {makePaper(0, 0, 0, 0), true},
        {makePaper(0, 0, 105, 15), false}, // width 210 - 2 x 105 = 0
        {makePaper(0, 1, 15, 105), false},
        {makePaper(0, 0, -1, 15), false},
        {makePaper(12, 0, 15, 15), false},
        {makePaper(-1, 0, 15, 15), false},
        {makePaper(11, 0, 10, 10, 0, 200), false},
        {makePaper(11, 0, 10, 10, 30, 30), true},
        {makePaper(11, 0, 10, 10, std::nan(""), 30), false},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(hasPrintableArea(cases[n].paper), cases[n].usable);
    }
}

// A paper reaches the program from the page dialog, the settings, a settings file and a work
// file; whichever way, it is within the limits exactly when no value of it is left out, and a
// paper outside them is named and changed by both readings of a loaded paper.
TEST(Paper, EveryWayOfTakingAPaperDrawsTheSameLimits)
{
    // The fallback for refused values must itself be within the limits, since the results below
    // are expected to be.
    const CPaper before = makePaper(0, 0, 10, 10);
    // Margins are whole millimetres, so a 50 mm side allows 22 (50 x 0.45 = 22.5). Custom sizes
    // are checked even when the type does not use them.
    struct Case {
        const char* what;
        CPaper paper;
        bool within;
    } const cases[] = {
        {"A4 with margins", makePaper(0, 0, 15, 15), true},
        {"margins of exactly 45 %", makePaper(0, 0, 94, 133), true},   // 210 x 0.45 = 94.5, 297 x 0.45 = 133.65
        {"a side margin past 45 %", makePaper(0, 0, 95, 15), false},
        {"a top margin past 45 % in landscape", makePaper(0, 1, 15, 95), false},
        {"a negative margin", makePaper(0, 0, -1, 15), false},
        {"an unknown type", makePaper(12, 0, 15, 15), false},
        {"an unknown layout", makePaper(0, 2, 15, 15), false},
        {"the smallest custom paper", makePaper(11, 0, 22, 22, 50, 50), true},
        {"a custom paper under 50 mm", makePaper(11, 0, 5, 5, 49.5, 300), false},
        {"a custom size out of range on a table paper", makePaper(0, 0, 15, 15, 100000.5, 297), false},
        {"a custom size that is no number", makePaper(11, 0, 5, 5, std::nan(""), 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isWithinPageLimits(c.paper), c.within) << pageLimitsProblem(c.paper);

        CPaper taken = c.paper;
        const std::vector<PaperValueLeftOut> leftOut = takeLoadedPaper(taken, before);
        EXPECT_EQ(leftOut.empty(), c.within);
        EXPECT_TRUE(isWithinPageLimits(taken)) << pageLimitsProblem(taken);

        // Both functions change the paper passed in, so each gets a fresh copy of the case.
        CPaper validated = c.paper;
        EXPECT_EQ(validateLoadedPaper(validated, before).empty(), c.within);
        EXPECT_TRUE(isWithinPageLimits(validated)) << pageLimitsProblem(validated);
        if (c.within) {
            EXPECT_EQ(taken.marginSide, c.paper.marginSide);
            EXPECT_EQ(validated.marginTop, c.paper.marginTop);
        }
    }
}

} // namespace
