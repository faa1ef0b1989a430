/*
 * Checks the conversion between the global print options and the values the settings dialogs show,
 * in both directions and without building a dialog. Reading fills a plain structure or a set of
 * texts from the options; storing limits what was entered and writes it back. Since the options
 * are globals, the fixture resets them before and after every test.
 */
#include <gtest/gtest.h>

#include "core/settings/Options.h"
#include "output/PrintLayout.h"
#include "output/PrintSettingsValues.h"

namespace {

class PrintSettingsValues : public ::testing::Test {
protected:
    void SetUp() override { resetOptionsToDefaults(); }
    void TearDown() override
    {
        resetOptionsToDefaults();
        // Storing thickness index 0 turns this flag on, so it is cleared here as well before the
        // next test.
        printWithoutFoldLines = false;
    }
};

} // namespace

TEST_F(PrintSettingsValues, PrintSettingsInAndOut)
{
    iLineWidthID = 4;
    bLineAlpha = true;
    dLineAlphaValue = 0.7; // 6.9999... + 0.1 truncates to 7
    iResolutionID = 2;
    bPrintPageNumber = true;
    bPrintTombo = false;
    const PrintSettingsFields in = printSettingsFromOptions();
    EXPECT_EQ(in.lineThicknessIndex, 4);
    EXPECT_EQ(in.printMode, 1);
    EXPECT_EQ(in.opacityPosition, 7);
    EXPECT_EQ(in.resolutionIndex, 2);
    EXPECT_TRUE(in.pageNumber);
    EXPECT_FALSE(in.alignmentMarks);

    struct Case {
        int thickness, mode, opacity, resolution;
        int storedThickness, storedResolution;
        bool withoutFoldLines;
    };
    // Thickness 10 is stored as 9, and resolutions 5 and -1 are limited to 3 and 0. Thickness 0
    // raises the flag for printing without fold lines; the third case comes after it to show that
    // another thickness lowers the flag again.
    for (const Case& c : {Case{10, 0, 3, 5, 9, 3, false}, Case{0, 1, 10, -1, 0, 0, true}, Case{1, 1, 0, 1, 1, 1, false}}) {
        PrintSettingsFields out;
        out.lineThicknessIndex = c.thickness;
        out.printMode = c.mode;
        out.opacityPosition = c.opacity;
        out.resolutionIndex = c.resolution;
        out.pageNumber = false;
        out.alignmentMarks = true;
        storePrintSettings(out);
        EXPECT_EQ(iLineWidthID, c.storedThickness) << c.thickness;
        EXPECT_EQ(iResolutionID, c.storedResolution) << c.resolution;
        EXPECT_EQ(bLineAlpha, c.mode != 0);
        EXPECT_DOUBLE_EQ(dLineAlphaValue, c.opacity * 0.1);
        EXPECT_EQ(printWithoutFoldLines, c.withoutFoldLines) << c.thickness;
        EXPECT_FALSE(bPrintPageNumber);
        EXPECT_TRUE(bPrintTombo);
    }
}

TEST_F(PrintSettingsValues, RegistrationMarksConvertInchesAndLimit)
{
    CutTomboSizeMM = 15.88;
    CutTomboThicknessMM = 0.5;
    cutTomboType = 2;
    iLengthUnitID = 1;
    MarkSettingsFields in = markSettingsFromOptions();
    EXPECT_EQ(in.typeIndex, 2);
    // The fields show the stored lengths without trailing zeros, to the millionth of an inch.
    EXPECT_EQ(in.texts[0], "0.625197");
    EXPECT_EQ(in.texts[1], "0.019685");
    // The order is size, thickness, left, top, right, bottom. Text that is no number, "nan" and
    // the overflowing "1e999" all count as no number, while spaces around a number are ignored: "
    // 2 " gives 50.8 mm.
    in.texts = {"1", "0.05", "abc", "nan", "1e999", " 2 "};
    storeMarkSettings(in);
    EXPECT_DOUBLE_EQ(CutTomboSizeMM, 20.0);     // 25.4 mm limited to 20
    EXPECT_DOUBLE_EQ(CutTomboThicknessMM, 1.27);
    EXPECT_DOUBLE_EQ(CutTomboLeftMM, 5.0);      // no number: 0, raised to the minimum
    EXPECT_DOUBLE_EQ(CutTomboTopMM, 5.0);
    EXPECT_DOUBLE_EQ(CutTomboRightMM, 5.0);
    EXPECT_DOUBLE_EQ(CutTomboButtomMM, 50.8);

    iLengthUnitID = 0;
    in = markSettingsFromOptions();
    // The 0.05 inch stored above is now shown in millimetres, because only the display unit
    // changed.
    EXPECT_EQ(in.texts[1], "1.27");
    // Values on both sides of the limits: thickness 0.1 is raised to 0.2, the left margin 2 to 5,
    // and the top margin 301 is lowered to 300, whereas 12.5 and 300 pass unchanged.
    in.texts = {"30", "0.1", "2", "301", "12.5", "300"};
    storeMarkSettings(in);
    EXPECT_DOUBLE_EQ(CutTomboSizeMM, 20.0);
    EXPECT_DOUBLE_EQ(CutTomboThicknessMM, 0.2);
    EXPECT_DOUBLE_EQ(CutTomboLeftMM, 5.0);
    EXPECT_DOUBLE_EQ(CutTomboTopMM, 300.0);
    EXPECT_DOUBLE_EQ(CutTomboRightMM, 12.5);
    EXPECT_DOUBLE_EQ(CutTomboButtomMM, 300.0);
}

TEST_F(PrintSettingsValues, DashTextsAndValues)
{
    // The fields show and keep every decimal typed (up to the fields' six).
    const double mountain[6] = {3, 1.5, 0.25, 2.25, -1, -1};
    const std::array<std::string, 6> shown = dashTextsFromValues(mountain);
    EXPECT_EQ(shown, (std::array<std::string, 6>{"3", "1.5", "0.25", "2.25", "", ""}));

    using Texts = std::array<std::string, 6>;
    using Values = std::array<double, 6>;
    struct Case {
        Texts texts;
        Values values;
    };
    // Texts are read in pairs, and a pair counts only if both numbers are above zero. The first
    // pair that fails ends the pattern, and later pairs are dropped even if they are good. If the
    // first pair itself fails, the result is 1, 1. Numbers are limited to 100, as 150 shows.
    for (const Case& c : {
             Case{{"2", "1", "1", "1", "0.5", "0.5"}, {2, 1, 1, 1, 0.5, 0.5}},
             Case{{"1.26", "0.54", "", "", "", ""}, {1.26, 0.54, -1, -1, -1, -1}},
             Case{{"0.25", "2.25", "0.75", "1", "", ""}, {0.25, 2.25, 0.75, 1, -1, -1}},
             Case{{"150", "2", "0", "3", "4", "4"}, {100, 2, -1, -1, -1, -1}}, // a pair with 0 ends it
             Case{{"", "", "3", "3", "", ""}, {1, 1, -1, -1, -1, -1}},       // no first pair
             Case{{"inf", "1", "", "", "", ""}, {1, 1, -1, -1, -1, -1}},
             Case{{"0.01", "0.01", "", "", "", ""}, {0.01, 0.01, -1, -1, -1, -1}},
             Case{{"2", "1", "-1", "3", "1", "1"}, {2, 1, -1, -1, -1, -1}},
         }) {
        const Values read = dashValuesFromTexts(c.texts);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(read[i], c.values[i], 1e-9) << c.texts[0] << " value " << i;
    }
}
