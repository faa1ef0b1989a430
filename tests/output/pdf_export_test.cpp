#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/settings/Paper.h"
#include "output/ExporterPDF.h"
#include "output/PageParts.h"
#include "output/PrintLayout.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/RectPacker.h"

using namespace outtest;

namespace {

std::string writePdf(GFdoc& doc, const std::string& name)
{
    const std::string file = tempFolder("pdf") + "/" + name;
    ExporterPDF exporter(file, &doc);
    EXPECT_EQ(exporter.write(), 0);
    const ToolResult check = runTool("qpdf", {"--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    return file;
}

std::string tool(const std::string& program, const std::vector<std::string>& args)
{
    const ToolResult r = runTool(program, args);
    EXPECT_EQ(r.exitCode, 0) << program << ": " << r.output;
    return r.output;
}

// The page content streams uncompressed.
std::string uncompressed(const std::string& file)
{
    const std::string out = file + ".qdf";
    runTool("qpdf", {"--qdf", "--object-streams=disable", file, out});
    return readFile(out);
}

struct ImageRow {
    int width, height;
};
std::vector<ImageRow> images(const std::string& file)
{
    std::vector<ImageRow> rows;
    const std::string list = tool("pdfimages", {"-list", file});
    std::regex re("^\\s*\\d+\\s+\\d+\\s+image\\s+(\\d+)\\s+(\\d+)");
    std::istringstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, re))
            rows.push_back({std::stoi(m[1]), std::stoi(m[2])});
    }
    return rows;
}

} // namespace

TEST(PdfExport, PagesOfThePaperSizeInBothOrientations)
{
    UnfoldedCube cube;
    std::string info = tool("pdfinfo", {writePdf(*cube.doc, "a4.pdf")});
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+595.276 x 841.89 pts"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n")));
    EXPECT_EQ(info.find("Author:"), std::string::npos);
    EXPECT_EQ(info.find("Subject:"), std::string::npos);

    cube.doc->settings.paper.landscape = 1;
    cube.doc->author = "Ann";
    cube.doc->comment = "Caf\xC3\xA9";
    info = tool("pdfinfo", {writePdf(*cube.doc, "landscape.pdf")});
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+841.89 x 595.276 pts"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Author:\\s+Ann\\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Subject:\\s+Caf\xC3\xA9\\n"))) << info;
}

TEST(PdfExport, RasterTilesOf512)
{
    UnfoldedCube cube; // A4 with 15 mm margins: 180 x 267 mm
    iResolutionID = 0;
    auto rows = images(writePdf(*cube.doc, "r0.pdf"));
    ASSERT_EQ(rows.size(), 24u);
    int widthSum = 0, heightSum = 0;
    for (int c = 0; c < 4; ++c)
        widthSum += rows[static_cast<std::size_t>(c)].width;
    for (int r = 0; r < 6; ++r)
        heightSum += rows[static_cast<std::size_t>(r * 4)].height;
    EXPECT_EQ(widthSum, 2040);
    EXPECT_EQ(heightSum, 3027);
    EXPECT_EQ(rows[3].width, 504);
    EXPECT_EQ(rows[20].height, 467);

    iResolutionID = 1;
    rows = images(writePdf(*cube.doc, "r1.pdf"));
    ASSERT_EQ(rows.size(), 6u); // 1020 x 1513: 2 x 3 tiles
    EXPECT_EQ(rows[0].width + rows[1].width, 1020);
    EXPECT_EQ(rows[0].height + rows[2].height + rows[4].height, 1513);
    resetOptionsToDefaults();
}

TEST(PdfExport, LinesAsVectorsOrOnlyInTheBitmap)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    iResolutionID = 3;
    struct Case {
        const char* what;
        bool lineAlpha;
        bool withoutFoldLines;
        int strokes;
    } cases[] = {
        {"vector lines", false, false, 40},
        {"line alpha: only in the bitmap", true, false, 0},
        {"no fold lines", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bLineAlpha = c.lineAlpha;
        printWithoutFoldLines = c.withoutFoldLines;
        const std::string content = uncompressed(writePdf(*cube.doc, "lines.pdf"));
        std::regex stroke("\\nS\\n");
        EXPECT_EQ(std::distance(std::sregex_iterator(content.begin(), content.end(), stroke), std::sregex_iterator()),
                  c.strokes);
    }
    printWithoutFoldLines = false;
    resetOptionsToDefaults();
}

TEST(PdfExport, DashesFontsAndNames)
{
    const double dashes[6] = {0.2, 2, 1, 1, -1, -1};
    EXPECT_EQ(pdfDashArray(dashes), (std::vector<HPDF_UINT16>{1, 5, 2, 2}));
    const double invalid[6] = {0, 1, 1, 1, 1, 1};
    EXPECT_TRUE(pdfDashArray(invalid).empty());
    EXPECT_STREQ(pdfStandardFontForFace("times new roman"), "Times-Roman");
    EXPECT_STREQ(pdfStandardFontForFace("COURIER-bold"), "Courier-Bold");
    EXPECT_EQ(pdfStandardFontForFace("Arial"), nullptr);
    EXPECT_STREQ(pdfTextFontForCodePage(932).encoding, "90ms-RKSJ-H");
    EXPECT_STREQ(pdfTextFontForCodePage(1252).name, "Helvetica");
    EXPECT_EQ(withPdfExtension("/x/plan.PDF"), "/x/plan.PDF");
    EXPECT_EQ(withPdfExtension("/x/plan.pdf.bak"), "/x/plan.pdf.bak.pdf");
    EXPECT_EQ(withPdfExtension("/x/plan"), "/x/plan.pdf");

    EmptyPatternDocument d;
    d.doc->codePage = 1252;
    patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 20);
    for (const char* face : {"Arial", "times new roman"}) {
        auto* text = new TKstring;
        text->fontFace = face;
        text->lines = {std::string("Caf\xC3\xA9 ") + face};
        text->x = 10;
        text->y = 40 + 20.0 * static_cast<double>(d.doc->pattern->texts.size());
        text->width = 60;
        text->height = 5;
        d.doc->pattern->texts.push_back(text);
    }
    const std::string file = writePdf(*d.doc, "fonts.pdf");
    const std::string fonts = tool("pdffonts", {file});
    EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Times-Roman"), std::string::npos) << fonts;
    const std::string text = tool("pdftotext", {file, "-"});
    EXPECT_NE(text.find("Caf\xC3\xA9 Arial"), std::string::npos) << text;
    EXPECT_NE(text.find("Caf\xC3\xA9 times new roman"), std::string::npos) << text;
}

TEST(PdfExport, CaptionCentredBelowThePrintableArea)
{
    UnfoldedCube cube;
    bPrintPageNumber = true;
    const std::string file = writePdf(*cube.doc, "caption.pdf");
    const std::string bbox = tool("pdftotext", {"-bbox", file, "-"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bbox, m,
                                  std::regex("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">1/1<")))
        << bbox;
    const double xMin = std::stod(m[1]), yMax = std::stod(m[4]);
    ASSERT_TRUE(std::regex_search(bbox, m, std::regex("xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">col1\\)<"))) << bbox;
    const double xMax = std::stod(m[1]);
    EXPECT_NEAR((xMin + xMax) / 2, 595.276 / 2, 1.0);
    // The baseline lies 1 mm below the printable area (y from the top of the page, in points).
    const double baseline = 841.89 - (14 * 2.834645669 - 0.718);
    EXPECT_NEAR(yMax, baseline, 4.0);
    EXPECT_GT(yMax, 841.89 - 15 * 2.834645669); // below the area's bottom edge
    resetOptionsToDefaults();
}

TEST(PdfExport, AFailedWriteReturnsOneAndKeepsTheTarget)
{
    UnfoldedCube cube;
    const std::string folder = tempFolder("pdffail");
    ExporterPDF missing(folder + "/none/x.pdf", cube.doc.get());
    EXPECT_EQ(missing.write(), 1);
    std::filesystem::create_directory(folder + "/taken.pdf");
    ExporterPDF overFolder(folder + "/taken.pdf", cube.doc.get());
    EXPECT_EQ(overFolder.write(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken.pdf"));
}

// The progress window counts the pages; Cancel at any point writes nothing, leaves no temporary
// file and keeps a file that was there.
TEST(PdfExport, ProgressCountsThePagesAndCancelLeavesNoFile)
{
    Pattern300x200 two;
    two.doc->pagesAcross = 2; // two pages side by side
    int pumps = 0;
    {
        RecordingCoreUi ui;
        const std::string folder = tempFolder("pdfprogress");
        ExporterPDF exporter(folder + "/two.pdf", two.doc.get());
        ASSERT_EQ(exporter.write(), 0);
        ASSERT_EQ(ui.progressLogs.size(), 1u);
        const RecordingProgress::Log& log = ui.progressLogs.front();
        EXPECT_EQ(log.beginModalCalls, 1);
        EXPECT_EQ(log.upper, 2);
        EXPECT_EQ(log.positions, (std::vector<int>{0, 1}));
        EXPECT_EQ(log.messages, (std::vector<std::string>{"1/2", "2/2"}));
        EXPECT_GT(log.pumps, 2); // the raster tiles let window events through as well
        EXPECT_TRUE(log.destroyed);
        pumps = log.pumps;
    }
    // Cancel at the first page, at its first tile, half-way and at the last tile of the last page.
    for (const int cancelAfter : {1, 2, pumps / 2 + 1, pumps}) {
        SCOPED_TRACE(cancelAfter);
        RecordingCoreUi ui;
        ui.cancelProgressAfterPumps = cancelAfter;
        const std::string folder = tempFolder("pdfcancel");
        {
            ExporterPDF exporter(folder + "/new.pdf", two.doc.get());
            EXPECT_EQ(exporter.write(), 2);
        }
        EXPECT_TRUE(filesIn(folder).empty());
        {
            std::ofstream(folder + "/old.pdf") << "old";
            ExporterPDF exporter(folder + "/old.pdf", two.doc.get());
            EXPECT_EQ(exporter.write(), 2);
        }
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"old.pdf"});
        EXPECT_EQ(readFile(folder + "/old.pdf"), "old");
        EXPECT_TRUE(ui.messages.empty());
    }
}

// A page's work takes the parts whose boxes reach its printable area (grown by the reach).
TEST(PdfExport, APageTakesThePartsThatReachIt)
{
    Pattern300x200 two;
    const CPaper& paper = two.doc->settings.paper; // A4 portrait, 15 mm margins: 180 x 267
    TKpart* far = patternfix::squarePart(*two.doc->pattern, two.object(), 400, 300, 10);
    struct Case {
        PageCell cell;
        double reach;
        std::vector<TKpart*> expected;
    };
    const Case cases[] = {
        {{0, 0}, 0.0, {two.big}},                 // big spans pages 0 and 1
        {{1, 0}, 0.0, {two.big, two.small}},
        {{2, 1}, 0.0, {far}},                     // 360..540 x 267..534
        {{2, 0}, 0.0, {}},                        // 360..540 x 0..267: far starts at y 300
        {{2, 0}, 40.0, {far}},                    // grown by 40 mm it reaches y 300
        {{5, 5}, 2.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.column) + "," + std::to_string(c.cell.row) + " reach " +
                     std::to_string(c.reach));
        EXPECT_EQ(partsReachingPage(*two.doc->pattern, paper, c.cell, c.reach), c.expected);
    }
}

namespace {

struct EnglishAfterwards {
    ~EnglishAfterwards()
    {
        setUiLanguage(LangEnglish);
        resetOptionsToDefaults();
    }
};

// The lines pdftotext reads, without blank ones and form feeds, sorted.
std::vector<std::string> textLines(const std::string& file)
{
    std::istringstream in(tool("pdftotext", {file, "-"}));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        if (!line.empty())
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TKstring* addText(GFdoc& doc, const std::string& face, std::vector<std::string> lines, double y)
{
    auto* text = new TKstring;
    text->fontFace = face;
    text->lines = std::move(lines);
    text->x = 10;
    text->y = y;
    text->width = 120;
    text->height = 5.0 * static_cast<double>(text->lines.size());
    doc.pattern->texts.push_back(text);
    return text;
}

} // namespace

// Every character the pattern shows reaches the PDF: Japanese, Chinese and accented texts and the
// page captions of the Japanese and Chinese interfaces read back as they are; Latin texts keep
// the standard fonts, others take an embedded font.
TEST(PdfExport, TextsAndCaptionsInAnyScriptReadBack)
{
    EnglishAfterwards restore;
    const std::filesystem::path catalogs = catalogFolder();
    struct Case {
        const char* what;
        UiLanguage language;
        int codePage; // the document's
        const char* caption;
    } cases[] = {
        {"English interface, UTF-8 document", LangEnglish, 65001, "1/1 (row1 col1)"},
        {"Japanese interface, Shift-JIS document", LangJapanese, 932, "1/1 (1\xE8\xA1\x8C 1\xE5\x88\x97)"},
        {"Chinese interface, GBK document", LangChinese, 936, "1/1 (\xE7\xAC\xAC" "1\xE8\xA1\x8C \xE7\xAC\xAC" "1\xE5\x88\x97)"},
    };
    const std::vector<std::string> texts = {
        "Spider test \xE8\x9C\x98\xE8\x9B\x9B \xC3\xA9",                        // Latin, Han and é
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", // 日本語のテキスト
        "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87",                     // 简体中文 (not in Shift-JIS)
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65",                    // WinAnsi only
        "\xC5\x81\xC3\xB3\x64\xC5\xBA \xC4\x8C\x65\x73\x6B\xC3\xBD",           // Łódź Český: Latin outside WinAnsi
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.language != LangEnglish)
            ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        else
            setUiLanguage(LangEnglish);
        bPrintPageNumber = true;
        EmptyPatternDocument d;
        d.doc->codePage = c.codePage;
        patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 20);
        double y = 40;
        for (const std::string& line : texts) {
            addText(*d.doc, "Arial", {line}, y);
            y += 20;
        }
        addText(*d.doc, "times new roman", {"Times " + texts[1], "Times " + texts[3]}, y);
        const std::string file = writePdf(*d.doc, "scripts.pdf");

        std::vector<std::string> expected = texts;
        expected.push_back("Times " + texts[1]);
        expected.push_back("Times " + texts[3]);
        expected.push_back(c.caption);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(textLines(file), expected);

        const std::string fonts = tool("pdffonts", {file});
        EXPECT_TRUE(std::regex_search(fonts, std::regex("\\nHelvetica +Type 1 +WinAnsi +no"))) << fonts;
        EXPECT_TRUE(std::regex_search(fonts, std::regex("\\n[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes yes yes")))
            << fonts;
        const ToolResult read = runTool("pdftotext", {file, "-"});
        EXPECT_EQ(read.output.find("Syntax"), std::string::npos) << read.output; // no complaint about the maps
    }
}

// Latin texts in WinAnsi embed nothing: their files stay as small as they were.
TEST(PdfExport, WinAnsiTextsEmbedNoFont)
{
    EnglishAfterwards restore;
    bPrintPageNumber = true;
    EmptyPatternDocument d;
    patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 20);
    addText(*d.doc, "Arial", {"Caf\xC3\xA9 \xE2\x82\xAC 5"}, 40);
    const std::string file = writePdf(*d.doc, "latin.pdf");
    const std::string fonts = tool("pdffonts", {file});
    EXPECT_EQ(fonts.find(" yes "), std::string::npos) << fonts;
    EXPECT_EQ(textLines(file), (std::vector<std::string>{"1/1 (row1 col1)", "Caf\xC3\xA9 \xE2\x82\xAC 5"}));
}

TEST(PdfExport, BuiltInCjkFontByCodePage)
{
    struct Case {
        const char* text;
        int preferred;
        int codePage;
    } cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE", 0, 932},   // 日本語の
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE", 936, 936}, // GBK has kana too
        {"\xE7\xAE\x80\xE4\xBD\x93", 0, 936},                           // 简体: not in Shift-JIS
        {"\xE7\xAE\x80\xE4\xBD\x93", 950, 936},                         // nor in Big5
        {"\xEC\x95\x88\xEB\x85\x95", 0, 949},                           // 안녕
        {"\xF0\x9F\x98\x80", 0, 0},                                     // an emoji: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pdfCjkCodePageFor(c.text, c.preferred), c.codePage);
    }
}

// fontconfig's TrueType fonts for the characters: each one exists and has some of them, the first
// has them all.
TEST(PdfExport, FontFilesForTheCharacters)
{
    struct Case {
        const char* text;
        std::size_t characters; // distinct
    } cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3}, // 日本語
        {"\xE7\xAE\x80\xE4\xBD\x93", 2},             // 简体
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", 4},         // Łódź
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<PdfFontFile> files = pdfFontFilesFor(c.text, "Arial", LangEnglish);
        ASSERT_FALSE(files.empty()) << "no TrueType font for the text (fonts-wqy-microhei, fonts-dejavu-core)";
        EXPECT_EQ(files.front().has.size(), c.characters);
        for (const PdfFontFile& file : files) {
            const std::string path = file.entry.substr(0, file.entry.rfind(".tt") + 4);
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << file.entry;
            EXPECT_FALSE(file.has.empty()) << file.entry;
        }
    }
    EXPECT_TRUE(pdfFontFilesFor("", "Arial", LangEnglish).empty());
}

// Han characters drawn from parts (composite glyphs) keep their parts in the embedded font: the
// text is drawn, not only readable.
TEST(PdfExport, CompositeGlyphsAreDrawn)
{
    EnglishAfterwards restore;
    EmptyPatternDocument d;
    patternfix::squarePart(*d.doc->pattern, d.object(), 100, 150, 20);
    // 蜘蛛 简体 第行列: made of parts in the common TrueType CJK fonts.
    TKstring* text = addText(*d.doc, "Arial", {"\xE8\x9C\x98\xE8\x9B\x9B\xE7\xAE\x80\xE4\xBD\x93\xE7\xAC\xAC\xE8\xA1\x8C\xE5\x88\x97"}, 40);
    text->fontSize = 24;
    const std::string file = writePdf(*d.doc, "drawn.pdf");
    // The text's band (x from 25 mm, top 55 mm, 24 pt high) at 72 dpi in grey levels.
    const std::string out = tempFolder("drawn") + "/band";
    tool("pdftoppm", {"-gray", "-r", "72", "-x", "60", "-y", "140", "-W", "300", "-H", "60", "-singlefile", file, out});
    const std::string pgm = readFile(out + ".pgm");
    ASSERT_GT(pgm.size(), 300u * 60u);
    const std::string pixels = pgm.substr(pgm.size() - 300u * 60u);
    // Each of the seven characters darkens a cell of the band.
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        int dark = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 10 + c * 24; x < 10 + (c + 1) * 24 && x < 300; ++x)
                dark += static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * 300 + x)]) < 128 ? 1 : 0;
        EXPECT_GT(dark, 20);
    }
}

namespace {

// The strings of the page's text operators in order, as the text they draw: a literal string as
// its bytes (WinAnsi Latin letters), a hex string as the two-byte codes of an embedded font.
struct ShownStrings {
    std::string text;
    std::size_t longest = 0; // bytes of the longest string
    int strings = 0;
};
ShownStrings shownStrings(const std::string& content)
{
    ShownStrings shown;
    std::size_t i = 0;
    while (i < content.size()) {
        std::string bytes;
        bool hex = false;
        if (content[i] == '<' && i + 1 < content.size() && content[i + 1] != '<') {
            const std::size_t end = content.find('>', i);
            if (end == std::string::npos)
                break;
            const bool digits = (end - i - 1) % 2 == 0 && std::all_of(content.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                                      content.begin() + static_cast<std::ptrdiff_t>(end),
                                                                      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
            if (!digits) { // not a string: a font's or picture's bytes
                ++i;
                continue;
            }
            for (std::size_t h = i + 1; h + 1 < end; h += 2)
                bytes += static_cast<char>(std::stoi(content.substr(h, 2), nullptr, 16));
            hex = true;
            i = end + 1;
        } else if (content[i] == '(') {
            std::size_t end = i + 1;
            while (end < content.size() && content[end] != ')')
                end += content[end] == '\\' ? 2 : 1;
            bytes = content.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            ++i;
            continue;
        }
        if (i > content.size() || content.compare(i, 3, " Tj") != 0)
            continue;
        shown.longest = std::max(shown.longest, bytes.size());
        ++shown.strings;
        if (!hex) {
            shown.text += bytes;
            continue;
        }
        std::u16string units;
        for (std::size_t b = 0; b + 1 < bytes.size(); b += 2)
            units.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[b]) << 8) |
                                                  static_cast<unsigned char>(bytes[b + 1])));
        shown.text += utf16ToUtf8(units);
    }
    return shown;
}

// The file with its streams uncompressed and their content as written.
std::string asWritten(const std::string& file)
{
    const std::string out = file + ".plain";
    tool("qpdf", {"--stream-data=uncompress", "--object-streams=disable", file, out});
    return readFile(out);
}

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// A line longer than one string of the library may hold is drawn whole, in pieces one after
// another: the file is written, its page shows every character in order, and it reads back.
TEST(PdfExport, LongTextLinesAreDrawnWhole)
{
    EnglishAfterwards restore;
    bPrintPageNumber = false;
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"65,535 Latin letters", std::string(65535, 'a')},
        {"65,536 Latin letters", std::string(65536, 'a')},
        {"40,000 Cyrillic letters", repeated("\xD0\x96", 40000)},      // Ж
        {"100,000 Han characters", repeated("\xE6\xBC\xA2", 100000)}, // 漢
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyPatternDocument d;
        bPrintPageNumber = false;
        patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 20);
        addText(*d.doc, "Arial", {c.line}, 40);
        const std::string file = writePdf(*d.doc, "long.pdf");
        const ShownStrings shown = shownStrings(asWritten(file));
        EXPECT_TRUE(shown.text == c.line) << shown.text.size() << " bytes shown of " << c.line.size();
        EXPECT_GT(shown.strings, 1);
        EXPECT_LE(shown.longest, 65535u);
        // What lies on the page reads back: the line's beginning.
        const std::vector<std::string> lines = textLines(file);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_GT(lines[0].size(), 30u);
        EXPECT_EQ(c.line.compare(0, lines[0].size(), lines[0]), 0) << lines[0];
    }
}

// Each character is drawn with a font that has it, a text taking several fonts where one does
// not have them all (characters beyond the basic plane among them); only a character that no
// installed font has becomes '?', and one message of the export names each such character once.
TEST(PdfExport, EachCharacterTakesAFontThatHasIt)
{
    EnglishAfterwards restore;
    bPrintPageNumber = false;
    const std::string unassigned = "\xCD\xB8\xCD\xB9"; // U+0378 U+0379: in no font
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        std::vector<std::string> read;   // what pdftotext reads, sorted
        std::vector<std::string> named;  // in the message
    } cases[] = {
        {"Han, an emoji and a Han character beyond the basic plane",
         {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xF0\xA0\xAE\x9F"}, // 日本 😀 𠮟
         {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xF0\xA0\xAE\x9F"},
         {}},
        {"Latin outside WinAnsi and an emoji",
         {"Caf\xC3\xA9 \xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80"}, // Café Łódź 😀
         {"Caf\xC3\xA9 \xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80"},
         {}},
        {"characters in no font, in two texts on two pages",
         {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E " + unassigned, unassigned.substr(0, 2)}, // 日本語
         {"?", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ??"},
         {"\xCD\xB8 (U+0378)", "\xCD\xB9 (U+0379)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCoreUi ui;
        Pattern300x200 d;
        d.doc->pagesAcross = 2;
        bPrintPageNumber = false;
        double y = 40;
        for (const std::string& text : c.texts) {
            addText(*d.doc, "Arial", {text}, y)->fontSize = 24;
            y += 20;
        }
        const std::string file = writePdf(*d.doc, "fonts.pdf");
        EXPECT_EQ(textLines(file), c.read);
        const std::string fonts = tool("pdffonts", {file});
        EXPECT_TRUE(std::regex_search(fonts, std::regex("\\n[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes yes yes")))
            << fonts;
        EXPECT_EQ(ui.count(610), c.named.empty() ? 0 : 1);
        for (const RecordingCoreUi::Message& m : ui.messages) {
            for (const std::string& named : c.named)
                EXPECT_EQ(countOf(m.text, named), 1) << m.text;
        }
        // Every word of the first page is drawn: its box holds ink.
        const std::string bbox = tool("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
        const std::string out = tempFolder("fontsdrawn") + "/page";
        tool("pdftoppm", {"-gray", "-r", "72", "-f", "1", "-l", "1", "-singlefile", file, out});
        std::istringstream pgm(readFile(out + ".pgm"));
        std::string magic;
        std::size_t width = 0, height = 0, maximum = 0;
        pgm >> magic >> width >> height >> maximum;
        pgm.get();
        std::string pixels(width * height, '\0');
        ASSERT_TRUE(pgm.read(pixels.data(), static_cast<std::streamsize>(pixels.size())));
        const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]+)<");
        int words = 0;
        for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            SCOPED_TRACE(m[5].str());
            int dark = 0;
            for (auto py = static_cast<std::size_t>(std::stod(m[2])); py < std::min(height, static_cast<std::size_t>(std::stod(m[4]))); ++py)
                for (auto px = static_cast<std::size_t>(std::stod(m[1])); px < std::min(width, static_cast<std::size_t>(std::stod(m[3]))); ++px)
                    dark += static_cast<unsigned char>(pixels[py * width + px]) < 128 ? 1 : 0;
            EXPECT_GT(dark, 10);
            ++words;
        }
        EXPECT_GE(words, 2);
    }
}

// The language of a text decides its font where its characters do: Han characters alone are
// Japanese in the Japanese interface; the page caption of the Japanese interface takes a Japanese
// font, the Chinese one a Chinese font.
TEST(PdfExport, HanCharactersAloneTakeTheInterfaceLanguage)
{
    EnglishAfterwards restore;
    struct LanguageCase {
        const char* text;
        int uiLanguage;
        const char* language;
    } languages[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE", LangEnglish, "ja"}, // 日本語の: kana
        {"1\xE8\xA1\x8C 1\xE5\x88\x97", LangJapanese, "ja"},                    // 1行 1列
        {"1\xE8\xA1\x8C 1\xE5\x88\x97", LangChinese, "zh-cn"},
        {"1\xE8\xA1\x8C 1\xE5\x88\x97", LangGerman, "zh-cn"},
        {"\xF0\xA0\xAE\x9F", LangJapanese, "ja"},                                // 𠮟
        {"\xEC\x95\x88\xEB\x85\x95", LangJapanese, "ko"},                        // 안녕
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", LangJapanese, ""},                      // Łódź
    };
    for (const LanguageCase& c : languages) {
        SCOPED_TRACE(std::string(c.text) + " in interface " + std::to_string(c.uiLanguage));
        EXPECT_STREQ(pdfFontLanguageFor(c.text, c.uiLanguage), c.language);
    }

    const std::filesystem::path catalogs = catalogFolder();
    struct CaptionCase {
        UiLanguage language;
        const char* font;  // the caption's font
        const char* other; // and not this one
    } captions[] = {
        {LangJapanese, "IPAGothic", "WenQuanYi"},
        {LangChinese, "WenQuanYi", "IPAGothic"},
    };
    for (const CaptionCase& c : captions) {
        SCOPED_TRACE(c.font);
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        bPrintPageNumber = true;
        EmptyPatternDocument d;
        patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 20);
        const std::string fonts = tool("pdffonts", {writePdf(*d.doc, "caption.pdf")});
        EXPECT_NE(fonts.find(c.font), std::string::npos) << fonts;
        EXPECT_EQ(fonts.find(c.other), std::string::npos) << fonts;
    }
}
