/*
 * Tests that write small patterns as SVG, read the file back as text and compare it with exact
 * strings, and that check the string escaping helpers directly. Most cases take a cube or an empty
 * document, change its settings, parts or texts, and then run an exporter on it, so changes must
 * come before write(). Pattern lengths are in millimetres and path coordinates are those lengths
 * times 2.8345, which is where the expected numbers come from. Several cases pass the finished
 * file to external tools, which must be installed for them to pass. Cases that change global
 * options reset them at their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/settings/Options.h"
#include "output/ExportTextFile.h"
#include "output/ExporterSVG.h"
#include "tests/output/OutputTestSupport.h"

using namespace outtest;

namespace {

// One path element as the tests see it. The dash starts as "-" in parsePaths, so a missing
// attribute can be told from one that is present but empty.
struct SvgPath {
    std::string layer;
    std::string id;
    std::string dash; // the stroke-dasharray value, "-" when absent
    int points = 0;
    bool closed = false;
};

// The paths of the file in order, with the layer they stand in.
std::vector<SvgPath> parsePaths(const std::string& svg)
{
    std::vector<SvgPath> paths;
    std::string layer;
    const std::vector<std::string> lines = crlfLines(svg);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The patterns are anchored at the line start because the exporter puts each path
        // attribute on a line of its own, without indent.
        std::smatch m;
        if (std::regex_search(lines[i], m, std::regex("^<g class=\"(\\w+)\"")))
            layer = m[1];
        if (lines[i] != "  <path")
            continue;
        SvgPath path{layer, "", "-", 0, false};
        // The inner loop advances the same index as the outer one, so a path's attribute lines are
        // consumed here. It stops at the d attribute, so id and stroke-dasharray are found just
        // when they stand before it.
        for (++i; i < lines.size(); ++i) {
            if (std::regex_search(lines[i], m, std::regex("^id=\"(\\w+)\"")))
                path.id = m[1];
            if (std::regex_search(lines[i], m, std::regex("^stroke-dasharray=\"([^\"]*)\"")))
                path.dash = m[1];
            if (lines[i].rfind("d=\"", 0) == 0) {
                // Each M or L command brings one point. The closing z adds none, so a closed path
                // of 28 points has 28 sides.
                path.points = countOf(lines[i], "M ") + countOf(lines[i], "L ");
                // The last four characters must be z"/>, which ends both the path data and the
                // element. The size test keeps the subtraction from wrapping around on a short
                // line.
                path.closed = lines[i].size() > 4 && lines[i].substr(lines[i].size() - 4) == "z\"/>";
                break;
            }
        }
        paths.push_back(path);
    }
    return paths;
}

// Checks that the file is well-formed XML and then that a renderer accepts it. The picture stays
// beside the SVG, so a test that counts the files of its folder has to do so before calling this.
void expectValidSvg(const std::string& file)
{
    const ToolResult lint = runTool("xmllint", {"--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    const std::string png = file + ".png";
    const ToolResult render = runTool("rsvg-convert", {"-o", png, file});
    EXPECT_EQ(render.exitCode, 0) << render.output;
    EXPECT_TRUE(std::filesystem::exists(png));
}

} // namespace

TEST(SvgExport, UnfoldedCubeGivesOneClosedCutPathAndTwelveMountainPaths)
{
    UnfoldedCube cube;
    const std::string file = tempFolder("svg") + "/cube.svg";
    ExporterSVG exporter(file, cube.doc.get());
    ASSERT_EQ(exporter.write(), 0);
    const std::string svg = readFile(file);
    EXPECT_EQ(countOf(svg, "\n"), countOf(svg, "\r\n")); // every line ends in CR LF

    const std::vector<std::string> lines = crlfLines(svg);
    // The width and height attributes carry millimetres while the view box carries scaled units,
    // so one user unit is 1/2.8345 mm and the drawing keeps its true size.
    const double w = cube.doc->pattern->extent.width, h = cube.doc->pattern->extent.height;
    const std::vector<std::string> header = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>",
        "<!-- Created with Plivota Doderore (https://www.quenbysoft.com/) -->",
        "<svg",
        "xmlns=\"http://www.w3.org/2000/svg\"",
        "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"",
        formatMessage("width=\"%lfmm\"", {w}),
        formatMessage("height=\"%lfmm\"", {h}),
        formatMessage("viewBox=\"0.000000 0.000000 %lf %lf\"", {w * 2.8345, h * 2.8345}),
        "version=\"1.1\"",
        "id=\"svg1\"",
        ">",
    };
    ASSERT_GE(lines.size(), header.size());
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(lines[i], header[i]);
    EXPECT_EQ(lines.back(), "</svg>");

    // Layers in order.
    const auto cut = svg.find("<g class=\"CutLine\" inkscape:groupmode=\"layer\" id=\"CutLine\" inkscape:label=\"CutLine\">");
    // The Valley layer is expected although no path stands in it: all the folds of this cube are
    // mountain folds.
    const auto valley = svg.find("<g class=\"Valley\" inkscape:groupmode=\"layer\" id=\"Valley\" inkscape:label=\"Valley\">");
    const auto mountain = svg.find("<g class=\"Mountain\"");
    ASSERT_NE(cut, std::string::npos);
    ASSERT_NE(valley, std::string::npos);
    ASSERT_NE(mountain, std::string::npos);
    EXPECT_LT(cut, valley);
    EXPECT_LT(valley, mountain);

    const std::vector<SvgPath> paths = parsePaths(svg);
    ASSERT_EQ(paths.size(), 13u) << svg;
    EXPECT_EQ(paths[0].layer, "CutLine");
    EXPECT_EQ(paths[0].id, "path1");
    // The net has 14 outer sides, two for each of the seven cuts. Seven of them carry a flap,
    // whose three free sides replace the one side: 7 + 7 * 3 = 28.
    EXPECT_EQ(paths[0].points, 28);
    EXPECT_TRUE(paths[0].closed);
    EXPECT_EQ(paths[0].dash, "-");
    for (std::size_t i = 1; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i].layer, "Mountain");
        EXPECT_EQ(paths[i].id, "path" + std::to_string(i + 1));
        EXPECT_EQ(paths[i].points, 2);
        EXPECT_FALSE(paths[i].closed);
        // A dash and a gap of 1 mm each, scaled by 2.8345.
        EXPECT_EQ(paths[i].dash, "2.834500 2.834500");
    }
    EXPECT_EQ(svg.find("<g inkscape:groupmode=\"layer\" id=\"Text"), std::string::npos);
    expectValidSvg(file);
}

TEST(SvgExport, DashAttributeStopsAtTheFirstInvalidPair)
{
    UnfoldedCube cube;
    const std::string folder = tempFolder("svgdash");
    struct Case {
        double dashes[6];
        // The six values are three pairs of dash and gap in millimetres. In the first row the pair
        // -1, -1 ends the list after two pairs, and 2 mm becomes 5.669. In the second row the zero
        // dash spoils the first pair, so the attribute is written empty even though valid pairs
        // follow.
        const char* expected;
    } cases[] = {
        {{2, 1, 0.5, 1, -1, -1}, "stroke-dasharray=\"5.669000 2.834500 1.417250 2.834500\""},
        {{0, 1, 1, 1, 1, 1}, "stroke-dasharray=\"\""},
        {{1, 2, 3, 4, 5, 6}, "stroke-dasharray=\"2.834500 5.669000 8.503500 11.338000 14.172500 17.007000\""},
    };
    for (const Case& c : cases) {
        std::copy(std::begin(c.dashes), std::end(c.dashes), cube.doc->settings.mountainDash);
        const std::string file = folder + "/dash.svg";
        ExporterSVG exporter(file, cube.doc.get());
        ASSERT_EQ(exporter.write(), 0);
        // Twelve is the number of mountain paths, so each of them must carry the attribute.
        EXPECT_EQ(countOf(readFile(file), c.expected), 12) << c.expected;
    }
}

TEST(SvgExport, PerSheetClipsToTheSheetAndKeepsPatternCoordinates)
{
    EmptyPatternDocument d;
    // Crosses the right border of sheet (0, 0) at x = 180.
    patternfix::squarePart(*d.doc->pattern, d.object(), 170, 10, 20);
    patternfix::squarePart(*d.doc->pattern, d.object(), 400, 10, 20); // wholly outside
    auto* outside = new TKstring;
    outside->lines = {"far away"};
    outside->x = 300;
    outside->y = 10;
    outside->width = 30;
    outside->height = 5;
    d.doc->pattern->texts.push_back(outside);
    d.doc->pattern->updateExtent(true);

    const std::string file = tempFolder("svgsheet") + "/sheet.svg";
    ExporterSVG exporter(file, d.doc.get());
    // The arguments are left, right, top and bottom in pattern millimetres. The sheet is 180 x 267
    // mm, which gives the view box 510.21 x 756.8115.
    exporter.setClipRect(0, 180, 0, 267);
    ASSERT_EQ(exporter.write(), 0);
    const std::string svg = readFile(file);
    EXPECT_NE(svg.find("viewBox=\"0.000000 0.000000 510.210000 756.811500\""), std::string::npos);
    EXPECT_NE(svg.find("width=\"180.000000mm\""), std::string::npos);
    // The top side runs from x = 170 to the border at 180; nothing of the far square is there.
    EXPECT_NE(svg.find("481.865000 28.345000"), std::string::npos);
    EXPECT_NE(svg.find("510.210000 28.345000"), std::string::npos);
    // The far square starts at x = 400, and 400 * 2.8345 = 1133.8, so this number would show up if
    // the square were not clipped away.
    EXPECT_EQ(svg.find("1133.8"), std::string::npos);
    // The text keeps its (empty) layer.
    EXPECT_NE(svg.find("<g inkscape:groupmode=\"layer\" id=\"Text1\" inkscape:label=\"Text1\" font-size=\"10.000000\">\r\n</g>"),
              std::string::npos);
    EXPECT_EQ(svg.find("far away"), std::string::npos);

    // Sheet (1, 0): the view box starts at the sheet's corner.
    ExporterSVG second(file, d.doc.get());
    // The text at x = 300 lies between 180 and 360, so it appears on this sheet. The second write
    // replaces the first file, whose content has already been read.
    second.setClipRect(180, 360, 0, 267);
    ASSERT_EQ(second.write(), 0);
    const std::string svg2 = readFile(file);
    EXPECT_NE(svg2.find("viewBox=\"510.210000 0.000000 510.210000 756.811500\""), std::string::npos);
    EXPECT_NE(svg2.find("far away"), std::string::npos);
    expectValidSvg(file);
}

TEST(SvgExport, EdgeIdAndFoldAngleLabels)
{
    UnfoldedCube cube;
    cube.doc->settings.showEdgeIds = true;
    cube.doc->settings.showFoldAngles = true;
    cube.doc->settings.omitFlatEdges = false;
    CEdge* mountain = nullptr;
    CEdge* valley = nullptr;
    // Takes the model edges behind the first two mountain lines. Their angles are then changed
    // directly, after the unfolding, which gives two labels that can be recognised among the
    // twelve.
    for (CPartEdge* e : cube.part->edges) {
        if (e->lineKind != kLineMountain)
            continue;
        if (mountain == nullptr)
            mountain = e->modelEdge;
        else if (valley == nullptr)
            valley = e->modelEdge;
    }
    ASSERT_TRUE(mountain && valley);
    // The label has one decimal, so 175.04 reads 175.0. The convex flag picks the letter before
    // it, m or v.
    mountain->foldAngle = 175.04;
    mountain->convex = true;
    valley->foldAngle = 90.0;
    valley->convex = false;

    const std::string file = tempFolder("svglabels") + "/labels.svg";
    ExporterSVG exporter(file, cube.doc.get());
    ASSERT_EQ(exporter.write(), 0);
    const std::string svg = readFile(file);
    const auto edgeLayer = svg.find("<g inkscape:groupmode=\"layer\" id=\"EdgeID\" inkscape:label=\"EdgeID\" font-size=\"5.000000\">");
    const auto foldLayer = svg.find("<g inkscape:groupmode=\"layer\" id=\"FoldAngle\"");
    ASSERT_NE(edgeLayer, std::string::npos);
    ASSERT_NE(foldLayer, std::string::npos);
    // Cuts out the text between the two layer tags. Both layers number their labels from text1, so
    // ids and counts have to be looked at one layer at a time.
    const std::string edgeIds = svg.substr(edgeLayer, foldLayer - edgeLayer);
    const std::string folds = svg.substr(foldLayer);
    // Seven numbered cuts, each labelled on both sides of the cut.
    EXPECT_EQ(countOf(edgeIds, "<text "), 14);
    EXPECT_NE(edgeIds.find("id=\"text14\""), std::string::npos);
    EXPECT_EQ(edgeIds.find("id=\"text15\""), std::string::npos);
    // Five folds and seven flap folds, numbered again from 1.
    EXPECT_EQ(countOf(folds, "<text "), 12);
    EXPECT_NE(folds.find("id=\"text1\""), std::string::npos);
    EXPECT_EQ(countOf(folds, ">m175.0</text>"), 1);
    EXPECT_EQ(countOf(folds, ">v90.0</text>"), 1);
    expectValidSvg(file);
}

TEST(SvgExport, LabelsTurnHalfAroundWithInvertedEdgeIds)
{
    UnfoldedCube cube;
    cube.doc->settings.showEdgeIds = true;
    const std::string folder = tempFolder("svginvert");
    // Writes the same cube with the option set as asked and returns the rotation angles in file
    // order, so that entry i of both runs belongs to the same label.
    auto rotations = [&](bool invert) {
        bInvertEdgeID = invert;
        ExporterSVG exporter(folder + "/l.svg", cube.doc.get());
        EXPECT_EQ(exporter.write(), 0);
        std::vector<double> angles;
        const std::string svg = readFile(folder + "/l.svg");
        std::regex re("rotate\\(([-0-9.]+),");
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
            angles.push_back(std::stod((*it)[1]));
        return angles;
    };
    const auto normal = rotations(false);
    const auto inverted = rotations(true);
    ASSERT_EQ(normal.size(), 14u);
    ASSERT_EQ(inverted.size(), normal.size());
    // The difference is taken modulo a full turn, so 350 against 170 and -90 against 450 both
    // count as half a turn. The tolerance allows for the rounding of the printed angles.
    for (std::size_t i = 0; i < normal.size(); ++i)
        EXPECT_NEAR(std::fmod(std::fabs(normal[i] - inverted[i]), 360.0), 180.0, 1e-4) << i;
    resetOptionsToDefaults();
}

TEST(SvgExport, NamesAndTextsAreEscaped)
{
    UnfoldedCube cube;
    bDispPartsName = true;
    cube.part->name = "Cat & <Dog>";
    auto* text = new TKstring;
    // The second line holds the control character 7, which XML 1.0 does not allow even as an
    // escape, so it is dropped and "bellhere" remains.
    text->lines = {"a \"quote\" & more", std::string("bell\x07here")};
    text->fontFace = "Font \"X\"";
    text->x = 10;
    text->y = 100;
    text->width = 40;
    text->height = 12;
    text->lineSpacing = 2;
    // Red is in the lowest byte: 0x11, 0x22 and 0x33 give rgb(17,34,51).
    text->colour = 0x00332211;
    cube.doc->pattern->texts.push_back(text);
    const std::string file = tempFolder("svgesc") + "/esc.svg";
    ExporterSVG exporter(file, cube.doc.get());
    ASSERT_EQ(exporter.write(), 0);
    const std::string svg = readFile(file);
    EXPECT_NE(svg.find("> Cat &amp; &lt;Dog&gt;</text> "), std::string::npos);
    // Quotes become &quot; inside the font-family attribute, where they would end the value, but
    // stay as they are in the text content.
    EXPECT_NE(svg.find("fill=\"rgb(17,34,51)\" font-family=\"Font &quot;X&quot;\" > a \"quote\" &amp; more</text> "),
              std::string::npos);
    EXPECT_NE(svg.find("> bellhere</text>"), std::string::npos);
    EXPECT_NE(svg.find("<g inkscape:groupmode=\"layer\" id=\"Text1\" inkscape:label=\"Text1\" font-size=\"10.000000\">"),
              std::string::npos);
    expectValidSvg(file);
    resetOptionsToDefaults();
}

TEST(SvgExport, AFailedWriteReturnsOneAndLeavesNothingBehind)
{
    UnfoldedCube cube;
    const std::string folder = tempFolder("svgfail");
    // Here the file cannot even be created, since its folder does not exist.
    ExporterSVG missing(folder + "/no such folder/x.svg", cube.doc.get());
    EXPECT_EQ(missing.write(), 1);

    // The rename over a folder fails after everything was written.
    std::filesystem::create_directory(folder + "/taken.svg");
    ExporterSVG overFolder(folder + "/taken.svg", cube.doc.get());
    EXPECT_EQ(overFolder.write(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken.svg"));
    // The iterator also returns hidden files, so a leftover temporary would be counted. The one
    // entry expected is the folder taken.svg itself.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1); // no temporary file left
}

TEST(ExportText, PostScriptAndXmlStrings)
{
    // Each character becomes a four-digit UTF-16 unit, so the two UTF-8 bytes of é give 00E9. A
    // leading byte order mark is left out.
    EXPECT_EQ(toPostScriptHexString("A\xC3\xA9"), "<004100E9>");
    EXPECT_EQ(toPostScriptHexString("\xEF\xBB\xBF" "A"), "<0041>");
    EXPECT_EQ(toPostScriptHexString(""), "<>");
    // Latin-1 has one byte per character. The euro sign and the emoji do not fit and give one
    // question mark, 3F, each, however many UTF-8 bytes they take.
    EXPECT_EQ(toPostScriptLatin1HexString("AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "<4142E93F3F>");
    EXPECT_EQ(escapeXmlText("a&b<c>\"d\"", false), "a&amp;b&lt;c&gt;\"d\"");
    EXPECT_EQ(escapeXmlText("\"", true), "&quot;");
    // The explicit length 8 covers the three bytes of U+FFFF at the end. That character and the
    // control character 1 are not allowed in XML and disappear, while the tab stays.
    EXPECT_EQ(escapeXmlText(std::string("x\x01y\tz\xEF\xBF\xBF", 8), false), "xy\tz");
}
