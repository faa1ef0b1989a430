/*
 * Checks the text of the status bar's size pane and its idle hints as plain functions of a
 * StatusInput, with no window needed. Most size and hint-number tests start from a small model
 * built by box(), change a few fields and compare the resulting string or message number. Wording
 * and decimal sign come from the interface language, which is shared state rather than part of the
 * input. The tests that switch it therefore load the catalog first and end by going back to
 * English, which the literal English texts in the other tests rely on.
 */
#include <gtest/gtest.h>

#include "app/StatusText.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"

namespace {

// Sizes are in millimetres. The pane prints them in the order y, x, z, as H, W and D, so box(100,
// 50, 20) reads H50 W100 D20.
StatusInput box(double x, double y, double z, double scale = 1.0)
{
    StatusInput in;
    in.model = true;
    in.sizeX = x;
    in.sizeY = y;
    in.sizeZ = z;
    in.modelScale = scale;
    return in;
}

} // namespace

TEST(StatusText, SizePane)
{
    EXPECT_EQ(sizePaneText(box(100, 50, 20)), "H50mm W100mm D20mm");
    StatusInput inches = box(100, 50, 20);
    inches.lengthUnit = 1;
    // Inches are mm / 25.4 with two decimals: 50 / 25.4 = 1.9685 gives 1.97, and 20 / 25.4 = 0.787
    // gives 0.79.
    EXPECT_EQ(sizePaneText(inches), "H1.97in W3.94in D0.79in");
    // Millimetres are rounded to whole numbers with the half going up: 12.5 becomes 13 and 12.49
    // becomes 12.
    EXPECT_EQ(sizePaneText(box(12.5, 12.49, 1, 1.0)), "H12mm W13mm D1mm");
    StatusInput preview = box(100, 50, 20);
    preview.printPreviewActive = true;
    // During print preview the pane shows the printed size, so at scale 0.5 a height of 50 mm
    // reads 25 mm.
    preview.printScale = 0.5;
    EXPECT_EQ(sizePaneText(preview), "H25mm W50mm D10mm");
    // Without a model there is no size text at all (nullopt), which differs from the empty string
    // that a model with a scale of zero or less gives.
    EXPECT_EQ(sizePaneText(StatusInput()), std::nullopt);
    // A new model while its scale is asked (no scale yet): an empty pane, not a size.
    EXPECT_EQ(sizePaneText(box(100, 50, 20, 0.0)), "");
    EXPECT_EQ(sizePaneText(box(100, 50, 20, -1.0)), "");

    StatusInput parts = box(10, 10, 10);
    parts.pattern = true;
    parts.partCount = 12;
    EXPECT_EQ(sizePaneText(parts), "H10mm W10mm D10mm / 12 parts");
    // Viewer mode: the lock note instead of the part count.
    struct {
        int lock;
        const char* text;
    } locks[] = {{0, "H10mm W10mm D10mm (Texture Change Allowed)"},
                 {1, "H10mm W10mm D10mm (Texture Change Allowed)"},
                 {2, "H10mm W10mm D10mm"}};
    // Each copy keeps the pattern and its 12 parts, so the expected texts also prove that viewer
    // mode drops the count. Lock states 0 and 1 carry the note, 2 shows the bare size.
    for (const auto& l : locks) {
        StatusInput v = parts;
        v.viewerMode = true;
        v.lockState = l.lock;
        EXPECT_EQ(sizePaneText(v), l.text) << l.lock;
    }
}

// The part count in each interface language: a count of one in the singular where the
// language has one.
TEST(StatusText, PartCountTakesTheSingularForOne)
{
    const struct {
        int language;
        const char* one;
        const char* two;
    } cases[] = {
        {LangEnglish, " / 1 part", " / 2 parts"},
        {LangJapanese, " / 1 パーツ", " / 2 パーツ"},
        {LangChinese, " / 1 个部件", " / 2 个部件"},
        {LangSpanish, " / 1 pieza", " / 2 piezas"},
        {LangGerman, " / 1 Teil", " / 2 Teile"},
        {LangFrench, " / 1 pièce", " / 2 pièces"},
        {LangPortuguese, " / 1 peça", " / 2 peças"},
    };
    const std::filesystem::path catalogs = catalogFolder();
    for (const auto& c : cases) {
        // The language must be in effect before the text is built, and the returned number
        // confirms that it was really selected.
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        StatusInput parts = box(10, 10, 10);
        parts.pattern = true;
        parts.partCount = 1;
        EXPECT_EQ(sizePaneText(parts), std::string("H10mm W10mm D10mm") + c.one) << c.language;
        parts.partCount = 2;
        EXPECT_EQ(sizePaneText(parts), std::string("H10mm W10mm D10mm") + c.two) << c.language;
    }
    setUiLanguage(LangEnglish);
}

TEST(StatusText, IdleHints)
{
    // Every call starts from a fresh box with a model, so a field set for one case cannot leak
    // into the next.
    auto with = [](auto change) {
        StatusInput in = box(1, 1, 1);
        change(in);
        return idleMessageId(in);
    };
    EXPECT_EQ(idleMessageId(StatusInput()), 259);
    EXPECT_EQ(loadString(259), "Open a file.");
    EXPECT_EQ(with([](StatusInput& in) { in.viewerMode = true; }), 0);
    // In viewer mode the hint depends on the pattern: 260 with one, none (0) without.
    EXPECT_EQ(with([](StatusInput& in) { in.viewerMode = true; in.pattern = true; }), 260);
    EXPECT_EQ(with([](StatusInput& in) { in.pattern = true; in.modelEditMode = 5; }), 503);
    EXPECT_EQ(with([](StatusInput& in) { in.pattern = true; in.modelEditMode = 6; }), 510);
    // Indexed by editMode while a pattern exists and modelEditMode is 1. The ends, 0 and 9, have
    // no hint, and the numbers are not consecutive (mode 8 gives 380), so they cannot be computed
    // from the mode.
    const int tools[] = {0, 273, 274, 275, 276, 278, 279, 280, 380, 0};
    for (int mode = 0; mode <= 9; ++mode)
        EXPECT_EQ(with([mode](StatusInput& in) { in.pattern = true; in.modelEditMode = 1; in.editMode = mode; }),
                  tools[mode]) << mode;
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 0; }), 261);
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 1; }), 263);
    // Within modelEditMode 1, symmetric edge selection turns 263 into 262, and edgeSelectMethod 1
    // gives 264.
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 1; in.selectSymmetricEdges = true; }), 262);
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 1; in.edgeSelectMethod = 1; }), 264);
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 3; in.shapeEditTool = 2; }), 266);
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 3; in.selectSymmetricEdges = true; }), 265);
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 3; in.edgeSelectMethod = 1; }), 267);
    // Indexed by shapeEditTool in modelEditMode 4; the message numbers do not follow the tool
    // order.
    const int shapes[] = {271, 270, 268, 269, 272};
    for (int tool = 0; tool < 5; ++tool)
        EXPECT_EQ(with([tool](StatusInput& in) { in.modelEditMode = 4; in.shapeEditTool = tool; }), shapes[tool]);
    EXPECT_EQ(with([](StatusInput& in) { in.modelEditMode = 2; }), 0);
}

TEST(StatusText, HintLengthsFollowTheUnit)
{
    struct {
        const char* text;
        int unit;
        const char* shown;
    } cases[] = {
        {"[Arrow Keys] Move 2mm (Shift: 1mm)", 0, "[Arrow Keys] Move 2mm (Shift: 1mm)"},
        {"[Arrow Keys] Move 2mm (Shift: 1mm)", 1, "[Arrow Keys] Move 0.08in (Shift: 0.04in)"},
        {"[Pfeiltasten] 2 mm verschieben (Umschalt: 1 mm)", 1, "[Pfeiltasten] 0.08 in verschieben (Umschalt: 0.04 in)"},
        {"2mm 移動 (Shift: 1mm)", 1, "0.08in 移動 (Shift: 0.04in)"},
        {"12.7 mm", 1, "0.50 in"},
        // Not lengths in millimetres: left alone.
        {"Alt+R 2mmx A4mm 3 mmol 2 m", 1, "Alt+R 2mmx A4mm 3 mmol 2 m"},
    };
    // Unit 0 returns the text unchanged. Unit 1 converts each number followed by mm, keeping any
    // space between them: 2 / 25.4 = 0.0787 gives 0.08. A letter touching the number or following
    // the mm rules out a match, as in "A4mm" and "3 mmol".
    for (const auto& c : cases) EXPECT_EQ(hintInLengthUnit(c.text, c.unit), c.shown) << c.text;
    // The arrow-key hint of the Select tool, in the program's own words.
    EXPECT_EQ(hintInLengthUnit(loadString(273), 1).find("mm"), std::string::npos);
}

// Inches in the size pane and in the hints are written with the interface language's decimal
// sign, as its fields and messages write numbers.
TEST(StatusText, InchesTakeTheLanguagesDecimalSign)
{
    const struct {
        int language;
        const char* size;
        const char* hint;
    } cases[] = {
        {LangEnglish, "H1.97in W3.94in D0.79in", "2.54in"},
        {LangGerman, "H1,97in W3,94in D0,79in", "2,54in"},
        {LangFrench, "H1,97in W3,94in D0,79in", "2,54in"},
        {LangJapanese, "H1.97in W3.94in D0.79in", "2.54in"},
    };
    const std::filesystem::path catalogs = catalogFolder();
    for (const auto& c : cases) {
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        StatusInput inches = box(100, 50, 20);
        inches.lengthUnit = 1;
        EXPECT_EQ(sizePaneText(inches), c.size) << c.language;
        // No digit grouping: 1000 in stay one number.
        EXPECT_EQ(hintInLengthUnit("64.516mm", 1), c.hint) << c.language;
        StatusInput large = box(25400, 25400, 25400);
        large.lengthUnit = 1;
        // 25400 mm is 1000 in, and the first eight characters are exactly "H1000.00" or
        // "H1000,00". The expected sign is taken from index 2 of the size text, just after "H1".
        EXPECT_EQ(sizePaneText(large)->substr(0, 8), std::string("H1000") + (c.size[2] == ',' ? "," : ".") + "00") << c.language;
    }
    setUiLanguage(LangEnglish);
}

// The arrow-key hint of the Select tool writes its lengths as the size pane does, the unit right
// after the number ("2mm", "0,08in"), in every language.
TEST(StatusText, ArrowKeyHintWritesLengthsAsTheSizePane)
{
    const std::filesystem::path catalogs = catalogFolder();
    for (int language = LangEnglish; language <= 6; ++language) {
        ASSERT_EQ(setUiLanguage(language, catalogs), language);
        const std::string hint = loadString(273);
        SCOPED_TRACE(hint);
        for (const char* length : {"2mm", "1mm"}) EXPECT_NE(hint.find(length), std::string::npos) << length;
        const std::string inches = hintInLengthUnit(hint, 1);
        for (double mm : {2.0, 1.0}) {
            // Formatted in the current language, so the search finds "0.08" or "0,08" as that
            // language writes it.
            const std::string number = formatUiFixed(mm / 25.4, 2);
            EXPECT_NE(inches.find(number + "in"), std::string::npos) << inches;
            EXPECT_EQ(inches.find(number + " in"), std::string::npos) << inches;
        }
    }
    setUiLanguage(LangEnglish);
}
