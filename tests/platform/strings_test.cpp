#include <fstream>
#include <gtest/gtest.h>

#include "platform/Format.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"

namespace {

std::filesystem::path writeFile(const std::filesystem::path& dir, const std::string& name, const std::string& text)
{
    auto p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

struct EnglishAfterwards : ::testing::Test {
    ~EnglishAfterwards() override { setUiLanguage(LangEnglish); }
};

} // namespace

TEST_F(EnglishAfterwards, EnglishIsBuiltIn)
{
    EXPECT_EQ(loadString(57344), "Plivota Doderore 6");
    EXPECT_EQ(loadString(113), "Failed to open the file.");
    EXPECT_EQ(loadString(236), "%d edges were merged.");
    EXPECT_EQ(formatString(236, {12}), "12 edges were merged.");
    EXPECT_EQ(loadString(999999), "");
}

TEST_F(EnglishAfterwards, MissingOrMalformedCatalogMeansEnglish)
{
    auto dir = makeTempFolder("cat");
    EXPECT_EQ(setUiLanguage(LangGerman, dir), LangEnglish); // no file
    writeFile(dir, "plivota6_German.lang", "113\tok\nno tab on this line\n");
    EXPECT_EQ(setUiLanguage(LangGerman, dir), LangEnglish);
    writeFile(dir, "plivota6_German.lang", "11x3\tbad key\n");
    EXPECT_EQ(setUiLanguage(LangGerman, dir), LangEnglish);
    EXPECT_EQ(loadString(113), "Failed to open the file.");
}

// A catalog text reads as written: escapes resolved, a later line of a key in place of an earlier
// one, comments, CR LF and a byte-order mark passed over; a malformed line refuses the whole text.
// Many keys on short lines, and a text copied or moved with its catalog, read alike.
TEST(StringCatalog, ReadsLinesAsWrittenAndRefusesMalformedText)
{
    const auto cat = StringCatalog::parse("\xEF\xBB\xBF# comment\r\n1\tone\r\n2\ta\\nb\\tc\\\\d\\q\n1\tuno\n338.1\tOK\n\n3\t");
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->size(), 4u);
    EXPECT_EQ(cat->find("1"), "uno");
    EXPECT_EQ(cat->find("2"), "a\nb\tc\\d\\q");
    EXPECT_EQ(cat->find("338.1"), "OK");
    EXPECT_EQ(cat->find("3"), "");
    EXPECT_EQ(cat->find("4"), std::nullopt);
    EXPECT_EQ(cat->find(""), std::nullopt);
    for (const char* malformed : {"1\tends in \\", "x\ttext", "1.\ttext", "1.2.3\ttext", "no tab", "1234567890123456789012345\tlong"})
        EXPECT_FALSE(StringCatalog::parse(malformed)) << malformed;

    std::string many;
    for (int key = 0; key < 5000; ++key) many += std::to_string(key) + "\t" + std::to_string(key * 7) + "\n";
    std::optional<StringCatalog> big = StringCatalog::parse(many);
    ASSERT_TRUE(big);
    const StringCatalog copied = *big;
    const StringCatalog moved = std::move(*big);
    for (const StringCatalog* c : {&copied, &moved}) {
        EXPECT_EQ(c->size(), 5000u);
        for (int key : {0, 1, 63, 64, 4999})
            EXPECT_EQ(c->find(std::to_string(key)), std::to_string(key * 7)) << key;
        EXPECT_EQ(c->find("5000"), std::nullopt);
    }
}

TEST_F(EnglishAfterwards, PseudoCatalogReplacesOnlyItsStrings)
{
    auto cat = testDataFolder() / "pseudo" / "plivota6_French.lang";
    EXPECT_EQ(setUiLanguage(LangFrench, cat.parent_path()), LangFrench);
    EXPECT_EQ(uiLanguage(), LangFrench);
    EXPECT_EQ(loadString(113), "[!! F\u00e4iled to \u00f6pen the file. !!]");
    EXPECT_EQ(loadString(236), "[!! %d \u00e9dges w\u00e9re merged.\n!!]");
    EXPECT_EQ(loadString(57344), "Plivota Doderore 6"); // not in the catalog: English
    EXPECT_EQ(loadControlText(338, 1, "OK"), "[!! OK !!]");
    EXPECT_EQ(loadControlText(338, 2, "Cancel"), "Cancel");
}

TEST(Format, TypedArgumentsNeverReadPastTheList)
{
    struct Case {
        const char* fmt;
        std::string expected;
    } cases[] = {
        {"%s [%d%%]", "T [33%]"},
        {"%.1f|%.2f|%.6f|%lf", "1.5|1.50|1.500000|1.500000"},
        {"%d %s %d", "7 x %d"},   // missing third argument stays literal
        {"%n%p", "%n%p"},         // unsupported conversions stay literal
        {"%5.1f|%-4d|%04d", "  2.5|3   |0042"},
    };
    EXPECT_EQ(formatMessage(cases[0].fmt, {"T", 33}), cases[0].expected);
    EXPECT_EQ(formatMessage(cases[1].fmt, {1.5, 1.5, 1.5, 1.5}), cases[1].expected);
    EXPECT_EQ(formatMessage(cases[2].fmt, {7, "x"}), cases[2].expected);
    EXPECT_EQ(formatMessage(cases[3].fmt, {1, 2}), cases[3].expected);
    EXPECT_EQ(formatMessage(cases[4].fmt, {2.5, 3, 42}), cases[4].expected);
    EXPECT_EQ(formatMessage("%s", {std::string(3000, 'a')}).size(), 3000u);
}

// A message writes its numbers as its language does: digits grouped by threes in whole numbers
// and fixed decimals, the decimal sign replaced everywhere; a width counts characters, the 0 flag
// keeps the digits ungrouped; hexadecimal numbers and texts stay as they are. English, Japanese
// and Chinese messages keep the "C" locale's numbers.
TEST_F(EnglishAfterwards, MessagesWriteNumbersInTheirLanguage)
{
    const char* format = "%.0f|%d|%.1f x %.1f|%u|%.2e|%9d|%-9d|%08d|%x|%s|%d";
    const auto with = [format](int language) {
        return formatMessage(format, {2064000.0, -1000000, 50.0, 1234.5, 999u, 1.5e6, 12345, 12345, 12345, 65535, "1000", 1000},
                             messageNumberStyle(language));
    };
    EXPECT_EQ(with(LangEnglish), "2064000|-1000000|50.0 x 1234.5|999|1.50e+06|    12345|12345    |00012345|ffff|1000|1000");
    EXPECT_EQ(with(LangGerman), "2.064.000|-1.000.000|50,0 x 1.234,5|999|1,50e+06|   12.345|12.345   |00012345|ffff|1000|1.000");
    // French groups with a no-break space (written _ here).
    std::string french = "2_064_000|-1_000_000|50,0 x 1_234,5|999|1,50e+06|   12_345|12_345   |00012345|ffff|1000|1_000";
    for (std::size_t at = french.find('_'); at != std::string::npos; at = french.find('_'))
        french.replace(at, 1, "\u00A0");
    EXPECT_EQ(with(LangFrench), french);
    for (int language : {LangJapanese, LangChinese})
        EXPECT_EQ(with(language), with(LangEnglish));
    for (int language : {LangSpanish, LangPortuguese})
        EXPECT_EQ(with(language), with(LangGerman));
    // Without a style, as for files: the "C" locale's numbers, as English messages write them.
    EXPECT_EQ(formatMessage(format, {2064000.0, -1000000, 50.0, 1234.5, 999u, 1.5e6, 12345, 12345, 12345, 65535, "1000", 1000}),
              with(LangEnglish));

    // A numbered message takes the style of the interface language.
    EXPECT_EQ(formatString(171, {123456}).rfind("Too many faces (# of faces: 123456).", 0), 0u);
    const std::filesystem::path catalogs = catalogFolder();
    ASSERT_EQ(setUiLanguage(LangGerman, catalogs), LangGerman);
    EXPECT_NE(formatString(171, {123456}).find("123.456"), std::string::npos) << formatString(171, {123456});
}

// A catalog line is outside text: it may use exactly the English text's conversions, else the
// English text is formatted.
TEST_F(EnglishAfterwards, CatalogCannotChangeTheConversions)
{
    struct Case {
        const char* line; // catalog text of string 236 ("%d edges were merged.")
        std::string expected;
    } cases[] = {
        {"%d Kanten wurden verbunden.", "12 Kanten wurden verbunden."},
        {"%s Kanten wurden verbunden.", "12 edges were merged."},       // another kind
        {"%d Kanten, %d wurden verbunden.", "12 edges were merged."},   // one more
        {"Kanten wurden verbunden.", "12 edges were merged."},          // one fewer
        {"%d Kanten %n", "12 Kanten %n"},                               // "%n" is no conversion: copied
        {"Zu 100 % d verbunden: %d", "12 edges were merged."},          // "% d" is a conversion too
        {"%d Kanten (100 %%) verbunden.", "12 Kanten (100 %) verbunden."},
    };
    auto dir = makeTempFolder("inject");
    for (const Case& c : cases) {
        writeFile(dir, "plivota6_German.lang", std::string("236\t") + c.line + "\n");
        ASSERT_EQ(setUiLanguage(LangGerman, dir), LangGerman);
        EXPECT_EQ(formatString(236, {12}), c.expected) << c.line;
    }
    // A string with two conversions in a fixed order: a translation may not swap them.
    writeFile(dir, "plivota6_German.lang", "341\t%d x %d\n382\tGültiger Wert (%.2fin - %.2fin)\n383\t(%dmm - %.2fmm)\n");
    ASSERT_EQ(setUiLanguage(LangGerman, dir), LangGerman);
    EXPECT_EQ(formatString(341, {3, 4}), "3 x 4");
    EXPECT_EQ(formatString(382, {1.0, 2.5}), "Gültiger Wert (1,00in - 2,50in)"); // German decimals
    EXPECT_EQ(formatString(383, {10, 20}), "Please specify a valid value (10mm - 20mm) as the paper size");
    EXPECT_EQ(formatConversions("%-5s %%, %.2f and %lld % x"), (std::vector<std::string>{"%-5s", "%.2f", "%d", "% x"}));
}

// Static texts without an id of their own get a key of their dialog made from their English
// text, so that two of them in one dialog have two catalog lines.
TEST_F(EnglishAfterwards, StaticTextsAreKeyedByTheirEnglishText)
{
    EXPECT_EQ(controlTextKey(338, 1265, "Binary format"), "338.1265");
    const std::string width = controlTextKey(141, -1, "Width");
    EXPECT_EQ(width, controlTextKey(141, 65535, "Width"));
    EXPECT_NE(width, controlTextKey(141, -1, "Height"));
    EXPECT_EQ(width, "141.5238399"); // scripts/catalogs computes the same key

    auto dir = makeTempFolder("statics");
    writeFile(dir, "plivota6_German.lang", width + "\tBreite\n");
    ASSERT_EQ(setUiLanguage(LangGerman, dir), LangGerman);
    EXPECT_EQ(loadControlText(141, -1, "Width"), "Breite");
    EXPECT_EQ(loadControlText(141, 65535, "Width"), "Breite");
    EXPECT_EQ(loadControlText(141, -1, "Height"), "Height");
}

// Each translation calls the pattern by the one word of its "Pattern" menu (string 145), in the
// per-sheet export's note as in the other messages about it.
TEST_F(EnglishAfterwards, EachLanguageHasOneWordForThePattern)
{
    const struct {
        int language;
        const char* word;
    } cases[] = {
        {LangJapanese, "展開図"}, {LangChinese, "展开图"}, {LangSpanish, "plantilla"},
        {LangGerman, "schnittmuster"}, {LangFrench, "gabarit"}, {LangPortuguese, "molde"},
    };
    // The messages that name the pattern, the per-sheet export's note (303) among them.
    const int ids[] = {126, 145, 203, 210, 233, 247, 303, 389, 390, 455};
    const std::filesystem::path catalogs = catalogFolder();
    for (const auto& c : cases) {
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        for (int id : ids) {
            std::string text = loadString(id);
            for (char& ch : text)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            EXPECT_NE(text.find(c.word), std::string::npos) << c.language << " string " << id << ": " << loadString(id);
        }
    }
}
