// The page dialog's limits hold for the paper of a work file of every generation: a custom size
// of 50 to 100000 mm each way, margins of at most 45 % of the paper. What lies outside keeps the
// document's own page values, and the user is told why; the file opens all the same.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>

#include "core/document/Document.h"
#include "core/settings/Paper.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/workfile/LegacyFileBuilder.h"
#include "tests/workfile/WorkfileFixtures.h"
#include "workfile/OpenByVersion.h"

namespace {

// The paper a file stores; the text form knows only the table papers and the margins (in cm).
struct StoredPaper {
    double width = 300.0;
    double height = 400.0;
    int marginSide = 12;
    int marginTop = 11;
};

std::vector<std::uint8_t> textFormFile(const StoredPaper& paper)
{
    legacy::TextForm options;
    // B5 landscape (257 x 182 mm); later values win over the fixture's.
    options.extraInfo = "iPageType 5\ndPageMarginSide " + std::to_string(paper.marginSide / 10.0) + "\ndPageMarginTop " +
                        std::to_string(paper.marginTop / 10.0) + "\n";
    const std::string text = legacy::textFormFile(options);
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> format45File(int version, const StoredPaper& paper)
{
    legacy::Format45 options;
    options.version = version;
    options.paperType = kPaperTypeCustom;
    options.layout = 0;
    options.customWidth = paper.width;
    options.customHeight = paper.height;
    options.marginSide = paper.marginSide;
    options.marginTop = paper.marginTop;
    return legacy::format45File(options);
}

std::vector<std::uint8_t> format6File(const StoredPaper& paper)
{
    auto doc = makeEmptyDocument();
    CPaper& p = doc->settings.paper;
    p.paperType = kPaperTypeCustom;
    p.landscape = 0;
    p.customWidth = paper.width;
    p.customHeight = paper.height;
    p.marginSide = paper.marginSide;
    p.marginTop = paper.marginTop;
    return saveToBytes(*doc);
}

struct Generation {
    const char* name;
    bool customSize; // the file can carry a custom size
    std::function<std::vector<std::uint8_t>(const StoredPaper&)> file;
};

const Generation kGenerations[] = {
    {"text form", false, textFormFile},
    {"format 4", true, [](const StoredPaper& p) { return format45File(4, p); }},
    {"format 5", true, [](const StoredPaper& p) { return format45File(5, p); }},
    {"format 6", true, format6File},
};

int openFile(const std::vector<std::uint8_t>& bytes, std::unique_ptr<GFdoc>& doc)
{
    std::setlocale(LC_ALL, "C");
    doc = std::make_unique<GFdoc>();
    const auto path = legacy::writeFile(makeTempFolder("paper") / "file.zdk", bytes);
    return openNativeByVersion(path, doc.get(), false, nullptr);
}

} // namespace

TEST(WorkFilePaper, PaperOutsideThePageLimitsKeepsTheDocumentsOwnWithAMessage)
{
    const GFdoc fresh;
    struct Case {
        const char* what;
        StoredPaper paper;
        bool customOnly; // only for generations that store a custom size
        const char* reason; // empty: taken as stored
    } cases[] = {
        {"a micrometre paper without margins", {0.001, 0.001, 0, 0}, true, "lies outside 50 - 100000 mm"},
        {"a paper narrower than 50 mm", {49.5, 300.0, 5, 5}, true, "lies outside 50 - 100000 mm"},
        {"a paper longer than 100 m", {300.0, 100000.5, 5, 5}, true, "lies outside 50 - 100000 mm"},
        {"the smallest and largest paper", {50.0, 100000.0, 22, 11}, true, ""},
        {"a margin beyond 45 % of the paper", {300.0, 400.0, 12, 182}, false, "each may take at most 45 %"},
        {"margins of 45 %", {300.0, 400.0, 12, 81}, false, ""},
    };
    for (const Generation& generation : kGenerations) {
        for (const Case& c : cases) {
            if (c.customOnly && !generation.customSize)
                continue;
            SCOPED_TRACE(std::string(generation.name) + ": " + c.what);
            RecordingCoreUi ui;
            std::unique_ptr<GFdoc> doc;
            ASSERT_EQ(openFile(generation.file(c.paper), doc), 0);
            const CPaper& paper = doc->settings.paper;
            if (*c.reason == '\0') {
                EXPECT_TRUE(ui.messages.empty());
                EXPECT_EQ(paper.marginTop, c.paper.marginTop);
                if (generation.customSize) {
                    EXPECT_DOUBLE_EQ(paper.customWidth, c.paper.width);
                    EXPECT_DOUBLE_EQ(paper.customHeight, c.paper.height);
                }
                continue;
            }
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].text.find(c.reason), std::string::npos) << ui.messages[0].text;
            EXPECT_NE(ui.messages[0].text.find("keeps its own page settings"), std::string::npos);
            EXPECT_EQ(paper.marginSide, fresh.settings.paper.marginSide);
            EXPECT_EQ(paper.marginTop, fresh.settings.paper.marginTop);
            // A size outside the limits is refused too; a margin alone leaves the size taken.
            const bool sizeRefused = c.customOnly;
            EXPECT_DOUBLE_EQ(paper.customWidth, sizeRefused || !generation.customSize ? fresh.settings.paper.customWidth : c.paper.width);
            EXPECT_DOUBLE_EQ(paper.customHeight, sizeRefused || !generation.customSize ? fresh.settings.paper.customHeight : c.paper.height);
        }
    }
}

// The message reads in the interface language from end to end: the limit the paper breaks and
// what the document keeps.
TEST(WorkFilePaper, TheMessageReadsInTheInterfaceLanguage)
{
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();
    struct Case {
        int language;
        StoredPaper paper;
        const char* message;
    } const cases[] = {
        {LangGerman, {49.5, 300.0, 5, 5},
         "Die Papiergröße 49,500 x 300,000 mm liegt außerhalb des Bereichs von 50 bis 100.000 mm.\n\n"
         "Das Dokument behält seine eigenen Seiteneinstellungen statt der aus der Datei."},
        {LangGerman, {300.0, 400.0, 12, 182},
         "Die Ränder von 12 mm (links und rechts) und 182 mm (oben und unten) passen nicht zu einem Papier von "
         "300,0 x 400,0 mm: Jeder Rand darf höchstens 45 % des Papiers einnehmen.\n\n"
         "Das Dokument behält seine eigenen Seiteneinstellungen statt der aus der Datei."},
        {LangJapanese, {49.5, 300.0, 5, 5},
         "用紙サイズ 49.500 x 300.000 mm は 50 - 100000 mm の範囲外です。\n\n"
         "文書はファイルのページ設定ではなく、文書自身のページ設定を使います。"},
        {LangJapanese, {300.0, 400.0, 12, 182},
         "余白 12 mm (左右) と 182 mm (上下) は 300.0 x 400.0 mm の用紙に収まりません。それぞれ用紙の 45 % までにしてください。\n\n"
         "文書はファイルのページ設定ではなく、文書自身のページ設定を使います。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        RecordingCoreUi ui;
        std::unique_ptr<GFdoc> doc;
        ASSERT_EQ(openFile(format6File(c.paper), doc), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
    }
}
