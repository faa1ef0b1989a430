/*
 * Checks the EPS exporter by searching the PostScript text it writes and by letting Ghostscript
 * draw some of the files. Each test sets up a document, writes it to a temporary folder and counts
 * or finds exact operator sequences, including their CR LF line ends. Lengths are expected in
 * points, 72 to the inch, so the millimetres of the pattern appear multiplied by 2.834646. Several
 * tests change global options or drawing modes and put them back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "core/model/Material.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/Options.h"
#include "output/ExportTextFile.h"
#include "output/ExporterEPS.h"
#include "tests/output/OutputTestSupport.h"

using namespace outtest;

namespace {

// The return value is checked here, so callers can go straight on to the file's contents. A failed
// check does not stop the test, and the path is still returned.
std::string writeEps(GFdoc& doc, const std::string& name)
{
    const std::string file = tempFolder("eps") + "/" + name;
    ExporterEPS exporter(file, doc.pattern);
    EXPECT_EQ(exporter.write(), 0);
    return file;
}

// ghostscript's bounding box of the drawing: "%%BoundingBox: x0 y0 x1 y1".
std::string gsBoundingBox(const std::string& file)
{
    // The bbox device draws nothing but reports the painted area on stderr, which runTool merges
    // into the output.
    const ToolResult r = runTool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dEPSCrop", "-sDEVICE=bbox", file});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::smatch m;
    if (std::regex_search(r.output, m, std::regex("%%BoundingBox: ([-0-9]+ [-0-9]+ [-0-9]+ [-0-9]+)")))
        return m[1];
    // Without a match the raw output is returned, so that the caller's comparison or parse shows
    // what Ghostscript said.
    return r.output;
}

} // namespace

TEST(EpsExport, HeaderBoundingBoxAndWhatGhostscriptDraws)
{
    EmptyPatternDocument d;
    patternfix::squarePart(*d.doc->pattern, d.object(), 20, 30, 50);
    patternfix::squarePart(*d.doc->pattern, d.object(), 70, 30, 50); // extent 100 x 50 mm
    const std::string file = writeEps(*d.doc, "two.eps");
    const std::string eps = readFile(file);
    const std::vector<std::string> lines = crlfLines(eps);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "%!PS-Adobe-3.0 EPSF-3.0");
    // 100 mm is 283.46 points and 50 mm is 141.73; both are cut down to whole points, not rounded.
    // The box starts at 0 although the squares start at (20, 30).
    EXPECT_EQ(lines[1], "%%BoundingBox:0 0 283 141");
    EXPECT_EQ(countOf(eps, "\n"), countOf(eps, "\r\n"));
    // Both squares are drawn over the whole box (lines half outside it at the border).
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    const std::string box = gsBoundingBox(file);
    ASSERT_EQ(std::sscanf(box.c_str(), "%d %d %d %d", &x0, &y0, &x1, &y1), 4) << box;
    EXPECT_LE(x0, 1);
    EXPECT_LE(y0, 1);
    EXPECT_NEAR(x1, 283, 2); // the half line width stands out of the extent
    EXPECT_NEAR(y1, 141, 2);
}

TEST(EpsExport, DashArraysAndClosedPaths)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    const std::string eps = readFile(writeEps(*cube.doc, "cube.eps"));
    // 2.834646 points are 1 mm, so the default mountain dash is 1 mm on, 1 mm off.
    EXPECT_EQ(countOf(eps, "\r\n[2.834646 2.834646 ] 0 setdash"), 12); // the twelve mountain folds
    EXPECT_EQ(countOf(eps, "\r\n[] 0 setdash"), 1);                      // the closed outline
    EXPECT_EQ(countOf(eps, "\r\nclosepath\r\nstroke"), 1);
    // Flaps are filled with "1.0" and faces with "1.000000". The two spellings of white let the
    // test count them apart: 7 flaps and 6 faces.
    EXPECT_EQ(countOf(eps, "\r\n1.0 1.0 1.0 setrgbcolor\r\nfill"), 7); // flaps
    EXPECT_EQ(countOf(eps, "\r\n1.000000 1.000000 1.000000 setrgbcolor\r\nfill"), 6); // the default material

    // The four lengths are millimetres: 2, 1, 0.5 and 1 become 5.669291, 2.834646, 1.417323 and
    // 2.834646 points.
    cube.doc->settings.valleyDash[0] = 2;
    cube.doc->settings.valleyDash[1] = 1;
    cube.doc->settings.valleyDash[2] = 0.5;
    cube.doc->settings.valleyDash[3] = 1;
    // Style 2 makes the mountain folds use the valley dash, so the same twelve folds show the new
    // array.
    cube.doc->settings.mountainLineStyle = 2;
    const std::string valley = readFile(writeEps(*cube.doc, "valley.eps"));
    EXPECT_EQ(countOf(valley, "\r\n[5.669291 2.834646 1.417323 2.834646 ] 0 setdash"), 12);
    EXPECT_NE(gsBoundingBox(writeEps(*cube.doc, "gs.eps")), "0 0 0 0");
}

TEST(EpsExport, FillsOfFlapsAndFaces)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    auto* red = new CMaterial;
    red->displayColour[0] = 1.0f;
    red->displayColour[1] = 0.0f;
    red->displayColour[2] = 0.0f;
    cube.doc->model->materials.push_back(red);
    for (CFace* f : cube.part->faces)
        f->materialIndex = 0;
    // Must follow the loop, which would overwrite it. Five faces stay red and this one falls back
    // to white.
    cube.part->faces[1]->materialIndex = 57; // out of range: the default (white) material

    std::string eps = readFile(writeEps(*cube.doc, "fill.eps"));
    EXPECT_EQ(countOf(eps, "\r\n1.000000 0.000000 0.000000 setrgbcolor\r\nfill"), 5);
    EXPECT_EQ(countOf(eps, "\r\n1.000000 1.000000 1.000000 setrgbcolor\r\nfill"), 1);
    EXPECT_EQ(countOf(eps, "\r\n1.0 1.0 1.0 setrgbcolor\r\nfill"), 7);

    // A flap without fold line is filled as well.
    for (CPartEdge* e : cube.part->edges)
        if (e->lineKind == kLineFlapMountain) {
            e->lineKind = kLineFlapOnly;
            break;
        }
    // The changed flap has lost its fold line but not its fill, so the count stays at 7.
    eps = readFile(writeEps(*cube.doc, "kind6.eps"));
    EXPECT_EQ(countOf(eps, "\r\n1.0 1.0 1.0 setrgbcolor\r\nfill"), 7);

    // `white` counts the "1.0" spelling only. Face modes 1 and 2 write the 6 faces that way too,
    // giving 7 + 6. With a texture the 5 faces of the red material join the flaps, while the face
    // with index 57 keeps the "1.000000" form and is not counted.
    struct Case {
        const char* what;
        int faceMode;
        bool textured;
        bool noFaces;
        bool noFlaps;
        bool drawFlaps;
        int red;
        int white;
    } cases[] = {
        {"face mode 1", 1, false, false, false, true, 0, 7 + 6},
        {"face mode 2", 2, false, false, false, true, 0, 7 + 6},
        {"textured", 0, true, false, false, true, 0, 7 + 5},
        {"no faces", 0, false, true, false, true, 0, 7},
        {"no flaps", 0, false, false, true, true, 5, 0},
        {"flaps hidden", 0, false, false, false, false, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets all five switches, the texture included, so nothing is left over from the
        // case before.
        g_faceDrawMode = c.faceMode;
        if (c.textured)
            red->textureImage = std::make_unique<CRGBImage>();
        else
            red->textureImage.reset();
        epsNoFillFaces = c.noFaces;
        epsNoFillFlaps = c.noFlaps;
        cube.doc->settings.drawFlaps = c.drawFlaps;
        eps = readFile(writeEps(*cube.doc, "case.eps"));
        EXPECT_EQ(countOf(eps, "\r\n1.000000 0.000000 0.000000 setrgbcolor\r\nfill"), c.red);
        EXPECT_EQ(countOf(eps, "\r\n1.0 1.0 1.0 setrgbcolor\r\nfill"), c.white);
    }
    // The drawing mode and the two fill switches are globals that later tests would inherit.
    g_faceDrawMode = 0;
    epsNoFillFaces = epsNoFillFlaps = false;
}

TEST(EpsExport, EdgeIdsStartHalfTheirWidthBeforeTheMidpoint)
{
    EmptyPatternDocument d;
    TKpart* part = patternfix::squarePart(*d.doc->pattern, d.object(), 0, 0, 20);
    // The top side runs from (20, 0) to (0, 0); label it 7, the bottom side 12.
    CEdge top, bottom, left;
    top.edgeId = 7;
    bottom.edgeId = 12;
    left.edgeId = 0; // a zero ID: one digit
    // The part's sides run from the left one at index 0 through the bottom at 1 to the top at 3.
    part->edges[3]->thisSide->edge = &top;
    part->edges[1]->thisSide->edge = &bottom;
    part->edges[0]->thisSide->edge = &left;
    d.doc->settings.showEdgeIds = true;
    bDispPartsName = true;
    part->name = "P";
    iEdgeIDfontSizePoint = 10;
    const std::string eps = readFile(writeEps(*d.doc, "ids.eps"));
    // Millimetres in one point, 25.4 / 72; dividing by it turns millimetres into points.
    const double mm = 0.352777778;
    // The square's height in points, about 56.69. EPS y grows upwards, so the top side lies at h
    // and the bottom side at 0. Both labels stand 1.4 points inside the square: at h - 1.4 turned
    // upside down, and at 1.4 upright. A digit counts as 0.7 x size wide, so one digit shifts by
    // 3.5 points and two by 7.
    const double h = 20 / mm;
    // Labels read from A = next corner to B = this corner. Top side: A = (0, 0), B = (20, 0), so
    // the frame turns by 180 degrees and the label starts 0.35 x size to the right of the midpoint.
    EXPECT_NE(eps.find(formatMessage("\r\ninitmatrix\r\n%f %f moveto\r\n180.000000 rotate\r\n(7)show",
                                     {10 / mm + 0.35 * 10, h - 1.4})),
              std::string::npos)
        << eps;
    // Bottom side: A = (20, 20), B = (0, 20): upright, two digits start 0.7 x size before the midpoint.
    EXPECT_NE(eps.find(formatMessage("\r\n%f %f moveto\r\n0.000000 rotate\r\n(12)show", {10 / mm - 0.7 * 10, 1.4})),
              std::string::npos)
        << eps;
    EXPECT_NE(eps.find("(0)show"), std::string::npos);
    // The part name follows in the default frame.
    EXPECT_NE(eps.find("(12)show"), std::string::npos);
    // An initmatrix has to come after the last label and before the name's font; otherwise the
    // name would be drawn in that label's moved and turned frame.
    const auto lastLabel = eps.rfind(")show");
    const auto name = eps.find("/Times-Roman findfont 10 scalefont setfont");
    ASSERT_NE(name, std::string::npos);
    EXPECT_NE(eps.find("\r\ninitmatrix", lastLabel), std::string::npos);
    EXPECT_LT(eps.find("\r\ninitmatrix", lastLabel), name);
    // The edges are local variables and are destroyed before the document, so the sides must stop
    // pointing at them first.
    for (CPartEdge* e : part->edges)
        e->thisSide->edge = nullptr;
    resetOptionsToDefaults();
}

TEST(EpsExport, FontsAndTextStringsByCodePage)
{
    EmptyPatternDocument d;
    patternfix::squarePart(*d.doc->pattern, d.object(), 0, 0, 20);
    auto* text = new TKstring;
    // UTF-8 for U+0041 and U+00E9. The Latin fonts get one byte per character, 41 E9, and the
    // UTF16-H fonts two, 0041 00E9.
    text->lines = {"A\xC3\xA9"};
    text->x = 0;
    text->y = 30;
    text->width = 20;
    text->height = 5;
    text->fontSize = 12;
    d.doc->pattern->texts.push_back(text);
    struct Case {
        int codePage;
        const char* font;
        const char* string;
    } cases[] = {
        {1252, "/Times-Roman", "<41E9>"},
        {65001, "/Times-Roman", "<41E9>"},
        {932, "/Ryumin-Light-UniJIS-UTF16-H", "<004100E9>"},
        {936, "/STSong-Light-UniGB-UTF16-H", "<004100E9>"},
        {950, "/STSong-Light-UniGB-UTF16-H", "<004100E9>"},
        {949, "/HYSMyeongJo-Medium-UniKS-UTF16-H", "<004100E9>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        d.doc->codePage = c.codePage;
        const std::string file = writeEps(*d.doc, "text.eps");
        const std::string eps = readFile(file);
        EXPECT_NE(eps.find(std::string("\r\n") + c.font + " findfont 12 scalefont setfont\r\n"), std::string::npos);
        EXPECT_NE(eps.find(std::string("\r\n") + c.string + " show"), std::string::npos);
        // The re-encoding to Latin-1 belongs to the one-byte form, so it must be absent for the
        // other four code pages.
        EXPECT_EQ(countOf(eps, "ISOLatin1Encoding"), c.codePage == 1252 || c.codePage == 65001 ? 1 : 0);
        // Ghostscript draws just this case, so the test does not depend on the CJK fonts being
        // installed.
        if (c.codePage == 1252) {
            EXPECT_NE(gsBoundingBox(file), "0 0 0 0");
        }
    }
}

TEST(EpsExport, AFailedWriteReturnsOne)
{
    EmptyPatternDocument d;
    // The folder "none" is not created inside the temporary one, so the file cannot be opened and
    // write() reports 1.
    ExporterEPS exporter(tempFolder("epsfail") + "/none/x.eps", d.doc->pattern);
    EXPECT_EQ(exporter.write(), 1);
}
