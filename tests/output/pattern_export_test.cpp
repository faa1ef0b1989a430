/*
 * Checks how a pattern becomes output: choosing the kind from a file name, sizing and tiling
 * pictures, laying out texture coordinates, and writing EMF and OBJ files. The size and tile tests
 * call plain functions with worked numbers, while the export tests build a small document, write
 * into a temporary folder and read the result back as text. In the writers a return of 0 means
 * success and 1 means failure. ASSERT guards the steps that later lines rely on, such as sizes
 * before indexing; EXPECT lets the remaining checks run.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>

#include "core/model/Material.h"
#include "core/settings/Options.h"
#include "output/ExporterEMF.h"
#include "output/ExporterOBJ.h"
#include "output/PatternExport.h"
#include "output/RasterExport.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestDoubles.h"

using namespace outtest;

TEST(PatternExport, OutputFollowsTheExtensionWithoutCase)
{
    using O = PatternOutput;
    struct Case {
        const char* name;
        // The answer for one file holding the whole pattern, then for one file per sheet. They
        // differ for three kinds: EPS and EMF exist only as a single file, PDF only per sheet.
        O single, perSheet;
    };
    // The last entries pin what counts as an extension: "tiff" is known but "tif" is not, and the
    // dot in "/out.d/cat" belongs to the folder, so that name has no extension at all.
    const Case cases[] = {
        {"/out/cat.dxf", O::Dxf, O::Dxf},       {"/out/cat.DXF", O::Dxf, O::Dxf},
        {"/out/cat.svg", O::Svg, O::Svg},       {"/out/cat.png", O::Picture, O::Picture},
        {"/out/cat.Jpeg", O::Picture, O::Picture}, {"/out/cat.bmp", O::Picture, O::Picture},
        {"/out/cat.tiff", O::Picture, O::Picture}, {"/out/cat.eps", O::Eps, O::None},
        {"/out/cat.emf", O::Emf, O::None},      {"/out/cat.pdf", O::None, O::Pdf},
        {"/out/cat.jpg", O::Picture, O::Picture}, {"/out/cat.tif", O::None, O::None},
        {"/out/cat", O::None, O::None},         {"/out.d/cat", O::None, O::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(patternOutputFor(c.name, false), c.single);
        EXPECT_EQ(patternOutputFor(c.name, true), c.perSheet);
    }
}

TEST(PictureSize, StartsAt72PixelsPerInchOrTheLargestSizeThatFits)
{
    struct Case {
        const char* what;
        double w, h;
        int maxSize, margin;
        // Expected results. Width and height include the margin on both sides, while the
        // resolution covers the drawing without margins.
        int width, height;
        double resolution;
    };
    // Pixels are millimetres / 25.4 x resolution, truncated: 300 mm at 72 gives 850.39, so 850. At
    // 72 the second case would need about 4535 pixels, above 4096, so the width is capped: 4096 -
    // 10 = 4086 pixels remain for 1600 mm, the height becomes 4086 x 1000 / 1600 + 10 = 2563, and
    // the resolution 64.9 rounds to 65. In the third case the height is the side that hits the
    // limit.
    const Case cases[] = {
        {"300 x 200 mm file", 300, 200, 50000, 0, 850, 566, 72},
        {"1600 x 1000 mm clipboard", 1600, 1000, 4096, 5, 4096, 2563, 65},
        {"tall 100 x 2000 mm clipboard", 100, 2000, 4096, 5, 4086 / 20 + 10, 4096, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageSizeFields f = ImageSizeFields::start({0, 0, c.w, c.h}, c.maxSize, c.margin, c.margin);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.resolution, c.resolution);
        EXPECT_EQ(f.maxSize, c.maxSize);
        EXPECT_EQ(f.margin, c.margin);
    }
}

TEST(PictureSize, FieldsFollowTheEditedOne)
{
    ImageSizeFields f = ImageSizeFields::start({0, 0, 300, 200}, 50000, 0, 0);
    // Doubling the resolution starts again from the millimetres, not from the truncated pixels:
    // 300 / 25.4 x 144 = 1700.79. Twice 566 would give 1132 for the height instead of 1133.
    f.resolutionEdited(144);
    EXPECT_EQ(f.width, 1700);
    EXPECT_EQ(f.height, 1133);
    f.widthEdited(425);
    EXPECT_EQ(f.height, 283); // trunc(425 x 2/3 + 0.5)
    // 425 pixels over 300 mm is 35.98 per inch, and the field holds the rounded number.
    EXPECT_EQ(f.resolution, 36);
    f.heightEdited(566);
    EXPECT_EQ(f.width, 849);
    EXPECT_EQ(f.resolution, 72);
    // Nothing follows a value of zero or less.
    f.widthEdited(0);
    // The edited field keeps the zero that was typed, while the height stays at its last good
    // value.
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.height, 566);
    f.resolutionEdited(-3);
    EXPECT_EQ(f.width, 0);

    ImageSizeFields clip = ImageSizeFields::start({0, 0, 1600, 1000}, 4096, 5, 5);
    // Take off the margins before scaling: (1010 - 10) x 1000 / 1600 = 625. Scaling the full 1010
    // would give 631.
    clip.widthEdited(1010);
    EXPECT_EQ(clip.height, 10 + 625); // the margins count on both sides
}

TEST(PictureSize, AcceptsSizesFromTwiceTheMarginToTheMaximum)
{
    ImageSizeFields clip = ImageSizeFields::start({0, 0, 1600, 1000}, 4096, 5, 5);
    for (auto [width, ok] : {std::pair{9, false}, {10, true}, {4096, true}, {4097, false}}) {
        // Assigning the field directly, without widthEdited, leaves the height at its valid start
        // value, so the width alone decides the answer.
        clip.width = width;
        EXPECT_EQ(clip.acceptable(), ok) << width;
    }
    // With no margin, twice the margin would be 0, yet a picture needs at least one pixel, so the
    // lower limit is 1 here.
    ImageSizeFields file = ImageSizeFields::start({0, 0, 300, 200}, 50000, 0, 0);
    for (auto [width, ok] : {std::pair{0, false}, {1, true}, {50000, true}, {50001, false}}) {
        file.width = width;
        EXPECT_EQ(file.acceptable(), ok) << width;
    }
}

TEST(PictureTiles, SplitIntoTilesOfAtMost5000)
{
    const std::vector<ImageTile> tiles = exportImageTiles(12000, 7000);
    ASSERT_EQ(tiles.size(), 6u);
    // Each row is column, row, x, y, width, height. Tiles run along a row before the next row
    // starts, and the last column and row take the remainder: 12000 - 2 x 5000 = 2000 and 7000 -
    // 5000 = 2000.
    const int expected[6][6] = {{0, 0, 0, 0, 5000, 5000},       {1, 0, 5000, 0, 5000, 5000},
                                {2, 0, 10000, 0, 2000, 5000},   {0, 1, 0, 5000, 5000, 2000},
                                {1, 1, 5000, 5000, 5000, 2000}, {2, 1, 10000, 5000, 2000, 2000}};
    for (int i = 0; i < 6; ++i) {
        const ImageTile& t = tiles[static_cast<std::size_t>(i)];
        EXPECT_EQ((std::vector<int>{t.column, t.row, t.x, t.y, t.width, t.height}),
                  (std::vector<int>(expected[i], expected[i] + 6)));
    }
    // An exact multiple must not produce an empty third column.
    EXPECT_EQ(exportImageTiles(10000, 3000).size(), 2u); // two full columns
    EXPECT_EQ(exportImageTiles(4000, 3000).size(), 1u);
    // The column comes before the row in the name, both with two digits, and the extension becomes
    // lower case. The last argument marks a picture of one tile, which gets no number.
    EXPECT_EQ(tileFileName("/out/Cat.PNG", 2, 1, false), "/out/Cat_(02_01).png");
    EXPECT_EQ(tileFileName("/out/Cat.PNG", 0, 0, true), "/out/Cat.png");
}

TEST(PictureTiles, BitmapsTooLargeToHoldAreRefusedUpFront)
{
    EXPECT_TRUE(allocateExportBitmap(50000, 50000).isNull()); // 10 GB
    EXPECT_TRUE(allocateExportBitmap(0, 10).isNull());
    const QImage small = allocateExportBitmap(30, 20);
    EXPECT_EQ(small.size(), QSize(30, 20));
}

namespace {

// The SVG elements that draw line segments: one per "L" of every path and one per <line>.
int drawnSegments(const std::string& svg)
{
    int segments = countOf(svg, "<line ");
    // The blank before d= keeps attributes that merely end in d, such as id=, from matching. The
    // iterator below refers to this regex, so it has to be a named object that outlives the loop.
    const std::regex path("<path[^>]* d=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
        const std::string d = (*it)[1];
        for (char c : d)
            segments += c == 'L' || c == 'l';
    }
    return segments;
}

} // namespace

TEST(EmfExport, TheUnfoldedCubeIsFortySolidSegments)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    // All three line kinds get the same style, so the count of forty below does not depend on
    // default settings.
    cube.doc->settings.mountainLineStyle = cube.doc->settings.valleyLineStyle = cube.doc->settings.cutLineStyle = 0;
    const std::string folder = tempFolder("emf");
    const std::string file = folder + "/cube.emf";
    ASSERT_EQ(ExporterEMF(file, cube.doc.get()).write(), 0);

    const std::string bytes = readFile(file);
    // The 16 characters of the description fill bytes 108 to 139, so this length covers them as
    // well as the signature; without it, substr could throw on a short file.
    ASSERT_GE(bytes.size(), 144u);
    EXPECT_EQ(bytes.substr(40, 4), " EMF"); // the signature
    // The description: "Plivota Doderore" in UTF-16LE at the header's end.
    std::string description;
    // Steps over the high byte of each UTF-16 unit, which is enough for ASCII text, and stops at
    // the terminating zero.
    for (std::size_t i = 108; i + 1 < bytes.size() && bytes[i] != 0; i += 2)
        description += bytes[i];
    EXPECT_EQ(description, "Plivota Doderore");

    const std::string svgFile = folder + "/cube.svg";
    const ToolResult convert = runTool("emf2svg-conv", {"-i", file, "-o", svgFile});
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    const std::string svg = readFile(svgFile);
    // The start of the SVG is printed on a mismatch, since the number alone says little about what
    // was drawn.
    EXPECT_EQ(drawnSegments(svg), 40) << svg.substr(0, 2000);
    // Lines only: no filled shapes, no texts, no pictures.
    EXPECT_EQ(countOf(svg, "<text"), 0);
    EXPECT_EQ(countOf(svg, "<image"), 0);
}

TEST(EmfExport, AFileThatCannotBeWrittenFailsAndLeavesNothing)
{
    UnfoldedCube cube;
    const std::string folder = tempFolder("emf_fail");
    EXPECT_EQ(ExporterEMF(folder + "/missing/cube.emf", cube.doc.get()).write(), 1);
    // The exporter must not create the folder it was asked to write into.
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

namespace {

// The prefix needs its trailing blank: "v " picks vertex lines and leaves out "vt " lines.
// Searching backwards from position 0 can match at the start of the line only.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : crlfLines(text))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace

TEST(TextureLayout, ThePatternExtentMapsIntoTheUnitSquare)
{
    Pattern300x200 d;
    CHalfEdge* topLeft = d.big->faces.front()->corners[0];       // (0, 0)
    CHalfEdge* bottomRight = d.small->faces.front()->corners[2]; // (300, 200)
    // Two materials, so that the layout has something to replace; afterwards one is left and the
    // faces use number 0.
    d.doc->model->materials.push_back(new CMaterial());
    d.doc->model->materials.push_back(new CMaterial());
    // Two older undo steps and one 3D step exist beforehand, to show that the former survive and
    // the latter is dropped.
    d.doc->pushUndo(0);
    d.doc->pushUndo(0);
    d.doc->push3DUndo();

    // The inner call sets the coordinates on the corners, and its result goes to the outer call,
    // which makes the change lasting with its undo step.
    keepPatternTextureLayout(*d.doc, applyPatternTextureLayout(*d.doc));
    EXPECT_DOUBLE_EQ(topLeft->u, 0.0);
    EXPECT_DOUBLE_EQ(topLeft->v, 0.0);
    EXPECT_DOUBLE_EQ(bottomRight->u, 1.0);
    // Both axes are divided by the longer side, 300, so the proportions hold and v ends at 200 /
    // 300.
    EXPECT_NEAR(bottomRight->v, 0.6667, 1e-4);
    EXPECT_EQ(d.doc->model->materials.size(), 1u);
    for (CFace* face : d.object().faces)
        EXPECT_EQ(face->materialIndex, 0);
    // One undo step on top of the two (its record and the pattern after it); no 3D step is left
    // that holds the old materials' numbers.
    EXPECT_EQ(d.doc->undoList.size(), 4u);
    EXPECT_TRUE(d.doc->undo3DList.empty());

    const std::string file = tempFolder("obj_map") + "/pattern.obj";
    ASSERT_EQ(ExporterOBJ(file, d.doc.get()).write(), 0);
    const std::vector<std::string> vt = linesStartingWith(readFile(file), "vt ");
    // OBJ counts v from the bottom, so the file holds 1 - v: the top left corner becomes (0, 1)
    // and the bottom right (1, 0.333333).
    EXPECT_NE(std::find(vt.begin(), vt.end(), "vt 0.000000 1.000000"), vt.end());
    EXPECT_NE(std::find(vt.begin(), vt.end(), "vt 1.000000 0.333333"), vt.end());
}

TEST(ObjExport, TheUnfoldedCubeInOnePart)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    CModelObject& object = *cube.doc->model->objects.front();
    ASSERT_EQ(object.vertices.size(), 8u);
    // Three different values show which axes change sign: x and z are negated on export, a half
    // turn about the y axis.
    object.vertices.front()->setPos({1, 2, 3});
    const std::string file = tempFolder("obj_cube") + "/cube.obj";
    ASSERT_EQ(ExporterOBJ(file, cube.doc.get()).write(), 0);
    const std::string text = readFile(file);
    EXPECT_EQ(text.rfind("# Generated by Plivota Doderore\r\n\r\n", 0), 0u);
    const std::vector<std::string> v = linesStartingWith(text, "v ");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v.front(), "v -1.000000 2.000000 -3.000000");
    // Six squares have 24 corners; the five edges that hold the net together each merge two pairs,
    // leaving 24 - 10 = 14 points.
    EXPECT_EQ(linesStartingWith(text, "vt ").size(), 14u);
    const std::vector<std::string> f = linesStartingWith(text, "f ");
    ASSERT_EQ(f.size(), 6u);
    for (const std::string& line : f)
        EXPECT_TRUE(std::regex_match(line, std::regex("f( [1-8]/([1-9]|1[0-4])){4}"))) << line;
}

TEST(ObjExport, HiddenObjectsAndFacesWithoutPartGetTheOrigin)
{
    Pattern300x200 d;
    // A second object that is hidden, and a face of the first that belongs to no part.
    auto* hidden = new CModelObject(d.doc->model);
    d.doc->model->objects.push_back(hidden);
    // The hidden object does have a part in the pattern, so its zero coordinates come from being
    // hidden, not from lacking a part.
    patternfix::squarePart(*d.doc->pattern, *hidden, 50, 50, 10);
    hidden->visible = false;
    auto* loose = new CFace(&d.object());
    d.object().faces.push_back(loose);
    // The loose face borrows the first three vertices of the object, so it adds a face to the file
    // but no vertices.
    for (int i = 0; i < 3; ++i)
        loose->corners.push_back(new CHalfEdge(d.object().vertices[static_cast<std::size_t>(i)], loose));
    loose->linkCorners();

    applyPatternTextureLayout(*d.doc);
    for (CHalfEdge* c : loose->corners)
        EXPECT_EQ(std::make_pair(c->u, c->v), std::make_pair(0.0, 0.0));

    const std::string folder = tempFolder("obj_hidden");
    ASSERT_EQ(ExporterOBJ(folder + "/a.obj", d.doc.get()).write(), 0);
    // The second export of the same document must match the first byte for byte, so writing may
    // not leave changes that affect the next run.
    ASSERT_EQ(ExporterOBJ(folder + "/b.obj", d.doc.get()).write(), 0);
    const std::string text = readFile(folder + "/a.obj");
    EXPECT_EQ(text, readFile(folder + "/b.obj"));
    // The squares' corners (one shared), then (0, 0) for the loose face and the hidden object.
    EXPECT_EQ(linesStartingWith(text, "vt "),
              (std::vector<std::string>{"vt 0.000000 1.000000", "vt 0.000000 0.333333", "vt 0.666667 0.333333",
                                        "vt 0.666667 1.000000", "vt 0.666667 0.666667", "vt 1.000000 0.333333",
                                        "vt 1.000000 0.666667", "vt 0.000000 0.000000"}));
    const std::vector<std::string> f = linesStartingWith(text, "f ");
    ASSERT_EQ(f.size(), 4u);
    // The second square touches the first at pattern point (200, 200), already listed as number 3,
    // so its second corner reuses that number while its vertices keep their own.
    EXPECT_EQ(f[1], "f 5/5 6/3 7/6 8/7");
    // Number 8 is the unflipped (0, 0), distinct from number 1, the flipped top left corner (0,
    // 1).
    EXPECT_EQ(f[2], "f 1/8 2/8 3/8");
    // Vertex numbers run on across objects: the two squares use 1 to 8, so the hidden object
    // starts at 9.
    EXPECT_EQ(f[3], "f 9/8 10/8 11/8 12/8");
}

TEST(ObjExport, AFailedWriteReportsAndKeepsNothing)
{
    Pattern300x200 d;
    const std::string folder = tempFolder("obj_fail");
    EXPECT_EQ(ExporterOBJ(folder + "/missing/a.obj", d.doc.get()).write(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

// The grid lookup gives the same numbers as searching the list from its start.
TEST(ObjExport, TexCoordIndexMatchesTheLinearSearch)
{
    // A fixed seed repeats the same points on each run.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(0.0, 0.001);
    // The offsets reach slightly past the 1e-5 tolerance, so neighbours fall on both sides of it,
    // and some points lie near several listed ones, where the lowest number has to win.
    std::uniform_real_distribution<double> jitter(-1.2e-5, 1.2e-5);
    std::vector<qvx::Vec2> queries;
    for (int i = 0; i < 3000; ++i) {
        if (i > 0 && i % 3 != 0) {
            const qvx::Vec2& base = queries[static_cast<std::size_t>(random() % queries.size())];
            // The new point is complete before push_back may move the storage that base refers to.
            queries.push_back({base.x + jitter(random), base.y + jitter(random)});
        } else {
            queries.push_back({place(random), place(random)});
        }
    }
    // NaN matches nothing, not even itself, so both copies get new numbers. The huge pair below is
    // at distance 0 from its copy and shares one number; such values would not fit an integer grid
    // cell.
    queries.push_back({std::nan(""), 0.5});
    queries.push_back({std::nan(""), 0.5});
    queries.push_back({1e300, -1e300});
    queries.push_back({1e300, -1e300});

    // Nothing is written here, so the path goes unused and no document is needed. One exporter
    // serves all queries, because a number depends on the points listed before it.
    ExporterOBJ exporter("/unused.obj", nullptr);
    std::vector<qvx::Vec2> listed;
    for (const qvx::Vec2& uv : queries) {
        int expected = 0;
        for (std::size_t i = 0; i < listed.size() && expected == 0; ++i)
            if (std::hypot(listed[i].x - uv.x, listed[i].y - uv.y) < 1e-5)
                expected = static_cast<int>(i) + 1;
        if (expected == 0) {
            listed.push_back(uv);
            expected = static_cast<int>(listed.size());
        }
        // Stops at the first difference, since the two lists would no longer correspond after it.
        ASSERT_EQ(exporter.texCoordIndex(uv), expected);
    }
    EXPECT_EQ(exporter.texCoords().size(), listed.size());
}

// A picture of several tiles shows the progress window tile by tile; Cancel part-way leaves none
// of the tiles (nor a temporary file), and without Cancel every tile is there.
TEST(PictureTiles, CancelPartWayLeavesNoTileAndNoTemporaryFile)
{
    Pattern300x200 pattern;
    const PictureArea area = wholePatternArea(*pattern.doc.get());
    ASSERT_TRUE(area.isUsable());
    // Cancels at successive moments; even the value 4 has to stop the export before it finishes.
    for (const int cancelAfter : {1, 2, 3, 4}) {
        SCOPED_TRACE(cancelAfter);
        RecordingCoreUi ui;
        ui.cancelProgressAfterPumps = cancelAfter;
        const std::string folder = tempFolder("tilescancel");
        // 5400 pixels is the smallest interesting case: one full tile of 5000 and a rest of 400.
        EXPECT_FALSE(exportPatternImageTiled(*pattern.doc.get(), folder + "/wide.png", 5400, 300, area));
        EXPECT_TRUE(filesIn(folder).empty());
        // Cancelling is the user's choice, so it returns false without showing an error message.
        EXPECT_TRUE(ui.messages.empty());
    }
    RecordingCoreUi ui;
    const std::string folder = tempFolder("tiles");
    ASSERT_TRUE(exportPatternImageTiled(*pattern.doc.get(), folder + "/wide.png", 5400, 300, area));
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"wide_(00_00).png", "wide_(01_00).png"}));
    ASSERT_EQ(ui.progressLogs.size(), 1u);
    EXPECT_EQ(ui.progressLogs.front().upper, 2);
    // The position counts finished tiles and is set before each one, so it goes 0, 1 and does not
    // reach the upper limit of 2.
    EXPECT_EQ(ui.progressLogs.front().positions, (std::vector<int>{0, 1}));
    EXPECT_EQ(QImage(QString::fromStdString(folder + "/wide_(01_00).png")).size(), QSize(400, 300));
}
