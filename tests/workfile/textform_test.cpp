/*
 * Builds text work files with legacy::textFormFile, reads them through the V2 loader and checks
 * the document that comes out, or the result: 0 for a file that was read, 1 for a refused one.
 * Tests start from the default options, a square of two triangles, and either change an option or
 * splice the finished text before reading. readText takes the way through a file on disk;
 * readBytes stays in memory for the loops that read hundreds of variants. g_faceDrawMode and
 * g_autoMergeFlaps belong to the process, so a test that checks them sets them before the read.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <random>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/workfile/LegacyFileBuilder.h"
#include "workfile/LoaderWorkInfoV2.h"

namespace {

// Puts a new document into doc on each call and destroys the one it held, so objects, faces and
// corners taken from an earlier read must not be used afterwards.
int readText(const std::string& text, std::unique_ptr<GFdoc>& doc, bool merge = false)
{
    // The fixture writes numbers with a decimal point, such as 0.3, which is the separator of the
    // "C" locale.
    std::setlocale(LC_ALL, "C");
    doc = std::make_unique<GFdoc>();
    const auto path = legacy::writeFile(makeTempFolder("v2") / "old.zdk", text);
    return loadWorkFileV2(path, doc.get(), merge);
}

int readText(const legacy::TextForm& options, std::unique_ptr<GFdoc>& doc)
{
    return readText(legacy::textFormFile(options), doc);
}

// Reads from memory into a document that ends with the call, so only the result can be checked.
int readBytes(const std::string& text)
{
    GFdoc doc;
    CLoaderWorkInfoV2 loader(&doc, {});
    // The length is passed along, so a zero byte put in by the random changes does not shorten the
    // text.
    return loader.readFromMemory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Finds a face's corner by vertex identity; vertexNumber is the zero-based position in the
// object's vertex list and must exist there. The result is null when the face does not touch that
// vertex: face 0 has the corners 0, 1, 2 and face 1 has 0, 2, 3, so asking face 0 for vertex 3
// gives null.
CHalfEdge* cornerAt(CFace* face, int vertexNumber)
{
    for (CHalfEdge* corner : face->corners)
        if (corner->vertex == face->object->vertices[size_t(vertexNumber)])
            return corner;
    return nullptr;
}

} // namespace

TEST(TextForm, SquareOpensWithModelPatternAndInfo)
{
    RecordingCoreUi ui;
    // Both globals start at values that tell whether the read touched them: this one must still be
    // false afterwards, while the draw mode must go from 1 to 0.
    g_autoMergeFlaps = false;
    g_faceDrawMode = 1;
    const GFdoc fresh;
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readText(legacy::TextForm{}, doc), 0);
    EXPECT_TRUE(ui.messages.empty());

    CModel& model = *doc->model;
    ASSERT_EQ(model.objects.size(), 1u);
    CModelObject* sheet = model.objects[0];
    EXPECT_EQ(sheet->name, "Sheet");
    EXPECT_TRUE(sheet->visible);
    ASSERT_EQ(sheet->faces.size(), 2u);
    EXPECT_EQ(sheet->edges.size(), 5u);
    // Vertices divided by the 3D factor 2; planes and edges computed; the model size from the box.
    EXPECT_DOUBLE_EQ(sheet->vertices[2]->x, 0.5);
    EXPECT_DOUBLE_EQ(sheet->faces[0]->normal.z, 1.0);
    EXPECT_DOUBLE_EQ(sheet->edges[0]->length, 0.5);
    // Three edges meet at vertex 0, two sides and the diagonal to vertex 2, but only two faces do;
    // the list has the length of the second count.
    EXPECT_EQ(sheet->vertices[0]->adjacent.size(), 2u);
    EXPECT_DOUBLE_EQ(model.size, 2.0);
    EXPECT_EQ(model.orientation.m[1], 0.0);
    EXPECT_FALSE(g_autoMergeFlaps);

    // Flap heights: centimetres to millimetres; the default is their mean to 0.1 mm.
    EXPECT_DOUBLE_EQ(sheet->faces[0]->corners[1]->flapHeight, 3.0);
    EXPECT_DOUBLE_EQ(doc->settings.defaultFlapHeightMM, 2.8);

    // Edge flags: 22 and 6 mark cut lines, 7 keeps joined.
    EXPECT_EQ(sheet->edges[0]->kind, 1u);
    EXPECT_EQ(sheet->edges[1]->kind, 1u);
    EXPECT_EQ(sheet->edges[2]->kind, 0u);
    EXPECT_EQ(sheet->edges[3]->kind, 2u);

    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0]->name, "Red");
    EXPECT_FLOAT_EQ(model.materials[0]->shininess, 5.0f);
    EXPECT_EQ(sheet->faces[0]->materialIndex, 0);

    ASSERT_NE(doc->pattern, nullptr);
    CPattern& pattern = *doc->pattern;
    EXPECT_TRUE(pattern.mirrored);
    EXPECT_DOUBLE_EQ(pattern.patternScale, 20.0);
    // The document takes over the scale of its pattern.
    EXPECT_DOUBLE_EQ(doc->modelScale, 20.0);
    ASSERT_EQ(pattern.parts.size(), 1u);
    TKpart& part = *pattern.parts[0];
    EXPECT_EQ(part.faces.size(), 2u);
    EXPECT_DOUBLE_EQ(part.x, 10.0);
    EXPECT_DOUBLE_EQ(part.y, 20.0);
    // This equals the side length 0.5 times the pattern scale 20.
    EXPECT_DOUBLE_EQ(part.width, 10.0);

    // Part edges: one per outline corner and one for the fold.
    EXPECT_EQ(part.edges.size(), 5u);
    CPartEdge* flapMountain = cornerAt(sheet->faces[0], 0)->partEdge; // flags 22
    CPartEdge* flapValley = cornerAt(sheet->faces[0], 1)->partEdge;   // flags 6
    CPartEdge* hidden = cornerAt(sheet->faces[1], 3)->partEdge;       // line flag 0
    // The fold runs from vertex 2 to vertex 0 in face 0 and from 0 to 2 in face 1, and a corner
    // stands for the edge that starts at it. The other side of the fold is therefore the corner at
    // vertex 0 of face 1.
    CPartEdge* fold = cornerAt(sheet->faces[0], 2)->partEdge;
    // The checks below dereference these four, so a missing one has to end the test here.
    ASSERT_TRUE(flapMountain && flapValley && hidden && fold);
    EXPECT_EQ(flapMountain->openEdgeStyle, 1);
    EXPECT_EQ(flapValley->openEdgeStyle, 2);
    EXPECT_FALSE(flapMountain->forcedFlat);
    EXPECT_TRUE(hidden->forcedFlat);
    EXPECT_EQ(hidden->openEdgeStyle, 0);
    EXPECT_EQ(fold->joinedSide, cornerAt(sheet->faces[1], 0));
    // One record serves both sides of a fold. That is why the six corners give five records.
    EXPECT_EQ(fold->joinedSide->partEdge, fold);
    EXPECT_EQ(flapMountain->lineKind, kLineFlapMountain);
    // Live records keep no snapshot state; the corners hold the flaps.
    EXPECT_EQ(flapMountain->saved(), nullptr);
    EXPECT_EQ(fold->saved(), nullptr);

    ASSERT_EQ(pattern.texts.size(), 1u);
    const TKstring& text = *pattern.texts[0];
    EXPECT_EQ(text.fontFace, "DejaVu Sans");
    EXPECT_EQ(text.lines, std::vector<std::string>{"Hello"});
    EXPECT_EQ(text.fontSize, 12);
    EXPECT_DOUBLE_EQ(text.width, 15.0);
    EXPECT_DOUBLE_EQ(text.height, 5.0);
    EXPECT_DOUBLE_EQ(text.x, 10.0);
    EXPECT_DOUBLE_EQ(text.y, 15.0);
    // A text keeps the line spacing of a newly made TKstring.
    EXPECT_EQ(text.lineSpacing, TKstring().lineSpacing);
    // The lowest byte is 255, the next one 128 and the third 0.
    EXPECT_EQ(text.colour, 255u + 128u * 256u);

    const DocumentSettings& s = doc->settings;
    EXPECT_EQ(s.flatEdgeAngle, 170);
    EXPECT_FALSE(s.drawFlaps);
    EXPECT_TRUE(s.showEdgeIds);
    EXPECT_EQ(g_faceDrawMode, 0);
    EXPECT_FALSE(s.omitFlatEdges);
    EXPECT_TRUE(s.drawWhiteLineBefore);
    EXPECT_EQ(s.cutLineStyle, 1);
    EXPECT_EQ(s.valleyLineStyle, 2);
    EXPECT_EQ(s.mountainLineStyle, 3);
    // A dash pattern has six slots, and -1 fills those that are not used: two values are in use
    // here, four in the mountain pattern.
    const double valley[6] = {1, 1, -1, -1, -1, -1};
    const double mountain[6] = {2, 1, 0.5, 1, -1, -1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(s.valleyDash[i], valley[i]);
        EXPECT_DOUBLE_EQ(s.mountainDash[i], mountain[i]);
    }
    EXPECT_EQ(s.paper.paperType, 4); // B5
    EXPECT_EQ(s.paper.landscape, 1);
    EXPECT_EQ(s.paper.marginSide, 15);
    EXPECT_EQ(s.paper.marginTop, 10);
    EXPECT_EQ(doc->lockState, 0);
    EXPECT_FALSE(doc->lockedTextForm);
    // Later tests in the same process find the flag set again.
    g_autoMergeFlaps = true;
}

// Checks how page and line numbers of the info block map to settings, including numbers without a
// meaning of their own.
TEST(TextForm, InfoValuesForPagesAndLines)
{
    RecordingCoreUi ui;
    const GFdoc fresh;
    struct Case {
        std::string info;
        int paperType;
        int landscape;
        int valleyStyle;
    };
    // A -1 stands for the value of a new document: page type 9 changes neither paper nor
    // orientation. Line type 9 gives style 1 instead. The last case names no line type, so the
    // fixture's style 2 shows through.
    const Case cases[] = {
        {"iPageType 0\niTaniLineType 0\n", 0, 0, 0},
        {"iPageType 3\niTaniLineType 9\n", 1, 1, 1},
        {"iPageType 6\niTaniLineType 2\n", 5, 0, 2},
        {"iPageType 9\n", -1, -1, 2},
    };
    for (const Case& c : cases) {
        legacy::TextForm options;
        options.extraInfo = c.info; // later values win over the fixture's
        std::unique_ptr<GFdoc> doc;
        ASSERT_EQ(readText(options, doc), 0) << c.info;
        EXPECT_EQ(doc->settings.paper.paperType, c.paperType < 0 ? fresh.settings.paper.paperType : c.paperType)
            << c.info;
        EXPECT_EQ(doc->settings.paper.landscape, c.landscape < 0 ? fresh.settings.paper.landscape : c.landscape)
            << c.info;
        EXPECT_EQ(doc->settings.valleyLineStyle, c.valleyStyle) << c.info;
    }
}

TEST(TextForm, FoldFlapGoesToTheSmallerFaceAndTheLaterCornerOnATie)
{
    RecordingCoreUi ui;
    // Vertex 3 belongs to face 1 alone. At y = 1 the two triangles are equally large and the
    // corner visited later keeps the flap; at y = 2 face 1 is the larger one, so the flap goes to
    // face 0.
    for (double y3 : {1.0, 2.0}) {
        legacy::TextForm options;
        options.vertex3y = y3;
        std::unique_ptr<GFdoc> doc;
        ASSERT_EQ(readText(options, doc), 0);
        CModelObject* sheet = doc->model->objects[0];
        CHalfEdge* first = cornerAt(sheet->faces[0], 2);  // visited first
        CHalfEdge* second = cornerAt(sheet->faces[1], 0); // visited later; its face is larger for y3 = 2
        const bool secondKeeps = y3 == 1.0;
        EXPECT_EQ(second->hasFlap, secondKeeps) << y3;
        // Exactly one side of the fold may carry the flap, so the two expectations are opposites.
        EXPECT_EQ(first->hasFlap, !secondKeeps) << y3;
    }
}

TEST(TextForm, KeyIsTheDigestOfTheLockLevelAndTheModel)
{
    RecordingCoreUi ui;
    // The documented fingerprint of the square with lock level 1.
    legacy::TextForm locked;
    locked.lockLevel = "1";
    // The digest covers the lock level, the 2 faces, the 6 corners and a sum in which vertex
    // numbers count from 1 and are weighted by face number: (1 + 2 + 3) x 1 + (1 + 3 + 4) x 2 =
    // 22.
    locked.key = md5Hex("plivota-v2-key:1:2:6:22");
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readText(locked, doc), 0);
    EXPECT_EQ(doc->lockState, 1);
    EXPECT_TRUE(doc->lockedTextForm);

    struct Case {
        const char* what;
        legacy::TextForm options;
    };
    // Each entry is added with default options and then changed through back(), so it differs from
    // a readable file in its key, its lock level or both.
    std::vector<Case> refused;
    refused.push_back({"no key", {}});
    refused.back().options.withKey = false;
    refused.push_back({"key of another lock level", {}});
    refused.back().options.lockLevel = "2";
    refused.back().options.key = legacy::squareKey(0);
    refused.push_back({"key of another model", {}});
    // The sum is 23 where the square gives 22; the rest of the digest text is right.
    refused.back().options.key = md5Hex("plivota-v2-key:0:2:6:23");
    refused.push_back({"key in capitals", {}});
    refused.back().options.key = legacy::squareKey(0);
    // Hexadecimal digits are compared with their case, so the same digest in capitals does not
    // match. The cast keeps the argument of toupper within the range it is defined for.
    for (char& c : refused.back().options.key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Case& c : refused) {
        ASSERT_EQ(readText(c.options, doc), 1) << c.what;
    }
    // A changed corner order changes the sum and refuses the stored key.
    std::string text = legacy::textFormFile({});
    const std::string corner = "2 1 1 1 1 1 1 0.3\n";
    const size_t at = text.find(corner);
    // replace would throw on a position that was not found, so a change of the fixture's corner
    // line shows up here first.
    ASSERT_NE(at, std::string::npos);
    // The number of faces and corners stays the same. Only the sum grows, by the weight of the
    // face the corner belongs to, and that is enough to break the key.
    text.replace(at, corner.size(), "3 1 1 1 1 1 1 0.3\n");
    EXPECT_EQ(readText(text, doc), 1);
}

TEST(TextForm, VersionSectionsAndComments)
{
    RecordingCoreUi ui;
    struct Case {
        const char* what;
        std::string versionLine;
        int result;
    };
    // The last version statement counts, so 1 followed by 2 is read. In the long comment the 600
    // filler characters pass the 512 mark before "version 2" comes, which is then read as ordinary
    // tokens; in the short one the same words stay part of the comment.
    const Case cases[] = {
        {"version 2 with min_version", "version 2\nmin_version 1\n", 0},
        {"version 2 followed directly by a section", "# comment line\nversion 2 ", 0},
        {"version 1", "version 1\n", 1},
        {"no version", "", 1},
        {"version 1 then 2", "version 1\nversion 2\n", 0},
        {"a comment longer than 512 characters continues as tokens",
         "# " + std::string(600, 'x') + " version 2\n", 0},
        {"a short comment hides what follows", "# version 2\n", 1},
    };
    for (const Case& c : cases) {
        legacy::TextForm options;
        options.versionLine = c.versionLine;
        std::unique_ptr<GFdoc> doc;
        EXPECT_EQ(readText(options, doc), c.result) << c.what;
    }
    // "version" at the end of the file is enough as well.
    std::string text = legacy::textFormFile({});
    // Removes the two version lines by their length, which requires that the default text begins
    // with exactly these lines.
    text.replace(0, std::string("version 2\nmin_version 1\n").size(), "");
    text.replace(text.find("end\n"), 4, "version 2\nend\n");
    std::unique_ptr<GFdoc> doc;
    EXPECT_EQ(readText(text, doc), 0);
}

TEST(TextForm, TexturesAndTheDefaultMaterial)
{
    RecordingCoreUi ui;
    legacy::TextForm options;
    std::string pixels = "ABCDEF";
    // The 1 in "x 1" announces a texture block. Its 2 x 1 pixels take 3 bytes each, hence the six
    // letters, which follow as raw bytes. The extra words "info" and "ignored" must not disturb
    // the reading.
    options.material = "materials 1\nmaterial 0\nTiled\n" + std::string("1 1 1 1 1 1 1 1 0 0 0 1 0 0 0 1 0\n0 1 0\nx 1\n") +
                       "texture info\n2 1 ignored\n" + pixels +
                       "\ndefaultmaterial\nmaterial d\nBase\n1 1 1 1 1 1 1 1 0 0 0 1 0 0 0 1 7\n0 0 0\nx 0\n";
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readText(options, doc), 0);
    ASSERT_EQ(doc->model->materials.size(), 1u);
    const CRGBImage* image = doc->model->materials[0]->textureImage.get();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(std::string(image->pixels.begin(), image->pixels.end()), pixels);
    EXPECT_EQ(doc->model->defaultMaterial.name, "Base");
    // The file stores 7 here, but the default material keeps the shininess of a new CMaterial,
    // whereas its name is taken over.
    EXPECT_FLOAT_EQ(doc->model->defaultMaterial.shininess, CMaterial().shininess);
}

TEST(TextForm, UnsafeOrInconsistentFilesAreRefused)
{
    RecordingCoreUi ui;
    struct Case {
        const char* what;
        void (*change)(legacy::TextForm&);
    };
    // Each change spoils one thing in a file that otherwise reads, and the lambdas capture nothing
    // so that they convert to plain function pointers.
    const Case cases[] = {
        {"texts without a pattern", [](legacy::TextForm& o) { o.withParts = false; o.partNumber = -1; }},
        {"part numbers without a pattern", [](legacy::TextForm& o) { o.withParts = false; o.withText = false; }},
        {"part number outside the parts", [](legacy::TextForm& o) { o.partNumber = 1; }},
        {"fold between faces of different parts",
         [](legacy::TextForm& o) {
             // The parts are written behind the materials because the fixture's own pattern block
             // is switched off below. Face 1 then lies in part 1 and face 0 in part 0, although
             // the diagonal between them is still a fold.
             o.material += "parts 2\n0 0 0 1 1\n0 5 5 1 1\n";
             o.withParts = false;
             o.partNumberOfFace1 = 1;
         }},
        {"3D factor of 0", [](legacy::TextForm& o) { o.factor3d = "0"; }},
        {"3D factor not a number", [](legacy::TextForm& o) { o.factor3d = "nan"; }},
        {"lock level outside 0 to 2", [](legacy::TextForm& o) { o.lockLevel = "3"; }},
        {"vertex index outside the solid", [](legacy::TextForm& o) { o.vertexIndexOfLastCorner = 4; }},
        {"object index outside the model", [](legacy::TextForm& o) { o.partObject = 1; }},
        {"part cut from an object not in use", [](legacy::TextForm& o) { o.inUse = 0; }},
        {"name longer than 255 characters", [](legacy::TextForm& o) { o.solidName = std::string(256, 'n'); }},
        {"texture row wider than 4096 pixels",
         [](legacy::TextForm& o) {
             // The pixel data is complete, 4097 x 3 bytes, so the refusal comes from the width and
             // not from a short file.
             o.material = "materials 1\nmaterial 0\nWide\n1 1 1 1 1 1 1 1 0 0 0 1 0 0 0 1 0\n0 1 0\nx 1\n"
                          "texture\n4097 1\n" + std::string(4097 * 3, 'p') + "\n";
         }},
        {"texture rows beyond the end of the file",
         [](legacy::TextForm& o) {
             // The stated size would need 4 x 100000 x 3 = 1,200,000 bytes, far more than what
             // follows.
             o.material = "materials 1\nmaterial 0\nTall\n1 1 1 1 1 1 1 1 0 0 0 1 0 0 0 1 0\n0 1 0\nx 1\n"
                          "texture\n4 100000\n";
         }},
        {"second pattern", [](legacy::TextForm& o) { o.head = ""; o.material += "parts 1\n0 0 0 1 1\n"; }},
    };
    for (const Case& c : cases) {
        legacy::TextForm options;
        c.change(options);
        std::unique_ptr<GFdoc> doc;
        EXPECT_EQ(readText(options, doc), 1) << c.what;
    }
    // The same two parts with a cut in place of the fold are read.
    legacy::TextForm twoParts;
    twoParts.material += "parts 2\n0 0 0 1 1\n0 5 5 1 1\n";
    twoParts.withParts = false;
    twoParts.partNumberOfFace1 = 1;
    std::string cut = legacy::textFormFile(twoParts);
    // The last number of the diagonal's edge line turns from fold to cut. Edges are not part of
    // the digest, so the stored key still fits.
    cut.replace(cut.find("0 1 2 0 0 1\n"), 12, "0 1 2 0 0 0\n");
    std::unique_ptr<GFdoc> twoPartDoc;
    ASSERT_EQ(readText(cut, twoPartDoc), 0);
    EXPECT_EQ(twoPartDoc->pattern->parts.size(), 2u);
    // Sections after the info block would escape its checks.
    const std::string after[] = {
        "info\n/info\n",
        "text 1\ntext 0\nF\nLate\n12 0 0 1 1 x 0 0 0\n",
        "parts 1\n0 0 0 1 1\n",
        "solids 1\nsolid 1\nLate\n1\nvertices 0\nfaces 0\nedges 0\n",
    };
    for (const std::string& section : after) {
        std::string text = legacy::textFormFile({});
        // Puts the section between the info block and the closing "end".
        text.replace(text.find("end\n"), 4, section + "end\n");
        std::unique_ptr<GFdoc> doc;
        EXPECT_EQ(readText(text, doc), 1) << section;
    }
    // A name of exactly 255 characters is read.
    legacy::TextForm longest;
    longest.solidName = std::string(255, 'n');
    std::unique_ptr<GFdoc> doc;
    EXPECT_EQ(readText(longest, doc), 0);
    // An object not in use without a part is dropped.
    legacy::TextForm second;
    // The part's object number counts unused solids too; with one placed before the square, the
    // square is object 1.
    second.partObject = 1;
    std::string text = legacy::textFormFile(second);
    const size_t solids = text.find("solids 1\n");
    text.replace(solids, 9, "solids 2\nsolid 1\nUnused\n0\nvertices 3\n0 0 0\n1 0 0\n0 1 0\nfaces 1\n"
                            "-1 -1 0 0 1 0 3\n0 0 0 0 0 0 1 0.3\n1 0 0 0 0 0 1 0.3\n2 0 0 0 0 0 1 0.3\n"
                            "edges 3\n0 -1 0 1 0 0\n0 -1 1 2 0 0\n0 -1 2 0 0 0\n");
    // The unused solid comes first: the square's vertices and faces are numbered after it, so the
    // sum is (1 + 2 + 3) x 1 + (4 + 5 + 6) x 2 + (4 + 6 + 7) x 3 = 87.
    text.replace(text.find("key "), 4 + 32, "key " + md5Hex("plivota-v2-key:0:3:9:87"));
    ASSERT_EQ(readText(text, doc), 0);
    ASSERT_EQ(doc->model->objects.size(), 1u);
    EXPECT_EQ(doc->model->objects[0]->name, "Sheet");
    // After the unused solid is dropped the square moves to index 0, and the part must point to it
    // there.
    EXPECT_EQ(doc->pattern->parts[0]->sourceObject, doc->model->objects[0]);
}

TEST(TextForm, EveryTruncationBeforeTheKeyIsRefused)
{
    RecordingCoreUi ui;
    const std::string text = legacy::textFormFile({});
    // The uncut text has to be read, or the refusals below would prove nothing about the cuts.
    ASSERT_EQ(readBytes(text), 0);
    // The key is 32 hexadecimal digits after the word and its blank. A file cut behind it may be
    // read or refused, depending on where the cut falls, so the loop then accepts both results.
    const size_t keyEnd = text.find("key ") + 4 + 32;
    for (size_t length = 0; length < text.size(); ++length) {
        const int result = readBytes(text.substr(0, length));
        if (length < keyEnd)
            ASSERT_EQ(result, 1) << "length " << length;
        else
            ASSERT_TRUE(result == 0 || result == 1) << "length " << length;
    }
}

TEST(TextForm, RandomByteChangesNeverCrash)
{
    RecordingCoreUi ui;
    const std::string text = legacy::textFormFile({});
    // The fixed seed repeats the same changes in each run with the same library, so a failing
    // round can be found again by its number.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> position(0, text.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> changes(1, 8);
    const char interesting[] = {' ', '\n', '-', '9', '0', '#', '\r'};
    // The range is twice the length of the list: 0 to 6 pick one of its seven characters, 7 to 13
    // an arbitrary byte. About half of the changes thus hit the separators, signs and digits that
    // the syntax depends on.
    std::uniform_int_distribution<int> pick(0, int(sizeof interesting) * 2 - 1);
    int refused = 0;
    for (int round = 0; round < 1000; ++round) {
        std::string changed = text;
        for (int k = changes(random); k > 0; --k) {
            const int choice = pick(random);
            changed[position(random)] =
                choice < int(sizeof interesting) ? interesting[choice] : char(value(random));
        }
        const int result = readBytes(changed);
        ASSERT_TRUE(result == 0 || result == 1) << "round " << round;
        refused += result != 0;
    }
    // Without a single refusal the changes would not have reached the checks of the reader.
    EXPECT_GT(refused, 0);
}

TEST(TextForm, FaceDrawModeChangesOnlyForACompleteReadOutsideAMerge)
{
    RecordingCoreUi ui;
    // The fixture stores mode 0, so 1 makes a change visible. The complete read has to come last,
    // since it is the one that overwrites the 1.
    g_faceDrawMode = 1;
    legacy::TextForm refused;
    refused.versionLine = "version 1\n";
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readText(refused, doc), 1);
    EXPECT_EQ(g_faceDrawMode, 1);
    ASSERT_EQ(readText(legacy::textFormFile({}), doc, true), 0);
    EXPECT_EQ(g_faceDrawMode, 1);
    ASSERT_EQ(readText(legacy::textFormFile({}), doc, false), 0);
    EXPECT_EQ(g_faceDrawMode, 0);
}
