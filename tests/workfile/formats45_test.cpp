/*
 * Checks the reader for formats 4 and 5 with files generated from a legacy::Format45, where a test
 * changes just the options it is about. Most tests run once for each format and compare objects,
 * materials, pattern, settings and lock data with what the options describe. Reading and locking
 * are two steps: the reader stores the lock fields, and applyOldFormatLockRules, called on the
 * finished document, decides whether it may be used. Two globals, g_autoMergeFlaps and
 * g_faceDrawMode, are shared with the reader, so tests that check them set them before reading.
 */
#include <gtest/gtest.h>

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
#include "workfile/LoaderWorkInfoV3.h"
#include "workfile/Lock.h"
#include "workfile/OpenByVersion.h"
#include "workfile/ZdkWriter.h"

namespace {

// Goes through a real file and leaves the document with the caller for inspection, also after a
// refusal. The result is 0 when the file was read and 1 when it was refused.
int readFile(const legacy::Format45& options, std::unique_ptr<GFdoc>& doc, bool merge = false)
{
    std::setlocale(LC_ALL, "C");
    doc = std::make_unique<GFdoc>();
    const auto path = legacy::writeFile(makeTempFolder("v3") / "cube.zdk", legacy::format45File(options));
    return loadWorkFileV3(path, doc.get(), merge);
}

// Reads from memory, which keeps the tests with many rounds free of file access. The document is
// destroyed on return, so a refused read must also leave it in a state that can be torn down.
int readBytes(const std::vector<std::uint8_t>& bytes)
{
    GFdoc doc;
    CLoaderWorkInfoV3 loader(&doc, {}, false);
    return loader.readFromMemory(bytes.data(), bytes.size());
}

// Compares vertex pointers, so `object` must be the one that owns the face. Gives null when the
// face does not touch the vertex.
CHalfEdge* cornerAt(CFace* face, int vertexNumber, CModelObject* object)
{
    for (CHalfEdge* corner : face->corners)
        if (corner->vertex == object->vertices[size_t(vertexNumber)])
            return corner;
    return nullptr;
}

} // namespace

// The parameter is the format number, 4 or 5.
class Formats45 : public ::testing::TestWithParam<int> {};

TEST_P(Formats45, CubeOpensWithObjectsMaterialsPartsAndSettings)
{
    RecordingCoreUi ui;
    const int version = GetParam();
    legacy::Format45 options;
    options.version = version;
    g_autoMergeFlaps = false;
    // Starts at 0 so that the 1 found after reading must come from the file.
    g_faceDrawMode = 0;
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readFile(options, doc), 0);
    EXPECT_TRUE(ui.messages.empty());

    // The object not in use is gone; the cube is complete and visible.
    CModel& model = *doc->model;
    ASSERT_EQ(model.objects.size(), 1u);
    CModelObject* cube = model.objects[0];
    EXPECT_EQ(cube->name, "Cube");
    EXPECT_TRUE(cube->visible);
    EXPECT_EQ(cube->faces.size(), 6u);
    // A closed cube has 24 corners, and two of them meet on each of its 12 edges; that is why the
    // loop below can demand a partner for every corner.
    EXPECT_EQ(cube->edges.size(), 12u);
    for (CFace* face : cube->faces)
        for (CHalfEdge* corner : face->corners) {
            ASSERT_NE(corner->edge, nullptr);
            EXPECT_EQ(corner->partner != nullptr, true);
        }
    EXPECT_EQ(cube->faces[0]->materialIndex, 0);
    EXPECT_EQ(cube->faces[2]->materialIndex, -1);
    EXPECT_DOUBLE_EQ(cube->faces[1]->corners[2]->flapHeight, 4.5);
    EXPECT_TRUE(cube->faces[1]->corners[2]->hasFlap);
    EXPECT_EQ(model.orientation.m[1], 0.0);

    ASSERT_EQ(model.materials.size(), 2u);
    EXPECT_EQ(model.materials[0]->name, "Paint");
    ASSERT_NE(model.materials[0]->textureImage, nullptr);
    EXPECT_EQ(model.materials[0]->textureImage->width, 2);
    EXPECT_EQ(model.materials[1]->name, "Plain");
    EXPECT_FLOAT_EQ(model.materials[1]->displayColour[2], 0.75f);

    ASSERT_NE(doc->pattern, nullptr);
    CPattern& pattern = *doc->pattern;
    EXPECT_DOUBLE_EQ(pattern.patternScale, 20.0);
    // The model scale matches the scale of the pattern. A file without a pattern gives -1 instead,
    // as a later test checks.
    EXPECT_DOUBLE_EQ(doc->modelScale, 20.0);
    EXPECT_TRUE(pattern.mirrored);
    ASSERT_EQ(pattern.parts.size(), 2u);
    EXPECT_TRUE(pattern.groups.empty());
    // Format 5 brings the part names along. For format 4 the expected names consist of the object
    // name and the number of the part, counted from 1.
    if (version == 5) {
        EXPECT_EQ(pattern.parts[0]->name, "Bottom and front");
        EXPECT_EQ(pattern.parts[1]->name, "Top");
    } else {
        EXPECT_EQ(pattern.parts[0]->name, "Cube-1");
        EXPECT_EQ(pattern.parts[1]->name, "Cube-2");
    }
    TKpart* first = pattern.parts[0];
    ASSERT_EQ(first->faces.size(), 2u);
    EXPECT_EQ(first->faces[0], cube->faces[0]);
    EXPECT_EQ(first->faces[1], cube->faces[2]);
    EXPECT_EQ(pattern.parts[1]->faces, std::vector<CFace*>{cube->faces[1]});
    // Faces 0, 1 and 2 are the ones used by the two parts, so face 3 must not point to any.
    EXPECT_EQ(cube->faces[3]->part, nullptr);

    // Stored part edges keep their fields; the corners without one were completed, and the fold
    // is one record for both sides.
    CHalfEdge* foldSide = cornerAt(cube->faces[0], 1, cube);
    ASSERT_NE(foldSide->partEdge, nullptr);
    EXPECT_EQ(foldSide->partEdge, foldSide->joined->partEdge);
    EXPECT_EQ(foldSide->partEdge->joinedSide, foldSide->joined);
    CPartEdge* outline = cornerAt(cube->faces[0], 0, cube)->partEdge;
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->forcedFlat);
    EXPECT_EQ(outline->openEdgeStyle, 2);
    // Two quads have eight corners, and the fold counts once, which leaves seven. The second part
    // is a single quad with four.
    EXPECT_EQ(first->edges.size(), 7u);
    EXPECT_EQ(pattern.parts[1]->edges.size(), 4u);
    for (TKpart* part : pattern.parts)
        for (CFace* face : part->faces)
            for (CHalfEdge* corner : face->corners) {
                ASSERT_NE(corner->partEdge, nullptr);
                // The record must be in the list of the same part as the face, not merely exist
                // somewhere.
                EXPECT_NE(std::find(part->edges.begin(), part->edges.end(), corner->partEdge), part->edges.end());
            }

    ASSERT_EQ(pattern.texts.size(), 1u);
    const TKstring& text = *pattern.texts[0];
    EXPECT_EQ(text.lines, (std::vector<std::string>{"Glue here", "then fold"}));
    EXPECT_EQ(text.fontFace, "DejaVu Sans");
    EXPECT_EQ(text.lineSpacing, 3);
    EXPECT_EQ(text.colour, 0x00123456u);
    ASSERT_EQ(pattern.imagesInFront.size(), 1u);
    ASSERT_NE(pattern.imagesInFront[0]->material, nullptr);
    EXPECT_EQ(pattern.imagesInFront[0]->material->textureImage->width, 4);
    EXPECT_TRUE(pattern.imagesBehind.empty());
    EXPECT_EQ(pattern.imageMaterials.size(), 1u);

    const DocumentSettings& s = doc->settings;
    EXPECT_FALSE(s.drawFlaps);
    EXPECT_TRUE(s.showEdgeIds);
    // This setting lands in a global and not in the document, so it outlasts the document that was
    // read.
    EXPECT_EQ(g_faceDrawMode, 1);
    EXPECT_FALSE(s.omitFlatEdges);
    EXPECT_EQ(s.flatEdgeAngle, 170);
    EXPECT_TRUE(s.drawWhiteLineBefore);
    EXPECT_EQ(s.mountainLineStyle, 2);
    EXPECT_EQ(s.valleyLineStyle, 3);
    EXPECT_EQ(s.cutLineStyle, 1);
    EXPECT_EQ(s.paper.paperType, 4);
    EXPECT_EQ(s.paper.landscape, 1);
    EXPECT_EQ(s.paper.marginSide, 12);
    EXPECT_EQ(s.paper.marginTop, 11);
    EXPECT_TRUE(s.bleed);
    EXPECT_DOUBLE_EQ(s.defaultFlapHeightMM, 4.5);
    EXPECT_FALSE(g_autoMergeFlaps);
    // Author and comment are expected from format 5; for format 4 both stay empty.
    EXPECT_EQ(doc->author, version == 5 ? "Ann Author" : "");
    EXPECT_EQ(doc->comment, version == 5 ? "Made by hand" : "");

    EXPECT_EQ(doc->lockState, 0);
    EXPECT_EQ(doc->lockDigest, md5Hex("180"));
    EXPECT_EQ(doc->lockShowsAuthor, version == 5);
    // For format 4 this follows from the lock state: it is false here with state 0 and true in the
    // format 4 lock test with state 2.
    EXPECT_EQ(doc->lockHasPassword, version == 5);
    // The global outlives this test, so it is set back for the ones that follow.
    g_autoMergeFlaps = true;
}

TEST_P(Formats45, DashPairsWithAValueOfZeroOrLessBecomeUnset)
{
    RecordingCoreUi ui;
    legacy::Format45 options;
    options.version = GetParam();
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readFile(options, doc), 0);
    // The six values are three pairs, and each pair is judged alone. An unset pair becomes -1, -1
    // and stays in its place: the third mountain pair 3, 1 does not move up into the gap.
    const double mountain[6] = {2, 1, -1, -1, 3, 1};
    const double valley[6] = {1, 1, -1, -1, -1, -1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(doc->settings.mountainDash[i], mountain[i]) << i;
        EXPECT_DOUBLE_EQ(doc->settings.valleyDash[i], valley[i]) << i;
    }
}

TEST_P(Formats45, MergeModeReadsTheSettingsWithoutApplyingThem)
{
    RecordingCoreUi ui;
    legacy::Format45 options;
    options.version = GetParam();
    // Opening the same file normally sets this to 1, so a 0 afterwards shows that merging left the
    // global alone.
    g_faceDrawMode = 0;
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readFile(options, doc, true), 0);
    GFdoc fresh;
    EXPECT_EQ(doc->settings.flatEdgeAngle, fresh.settings.flatEdgeAngle);
    EXPECT_EQ(doc->settings.paper.paperType, fresh.settings.paper.paperType);
    EXPECT_EQ(doc->settings.drawFlaps, fresh.settings.drawFlaps);
    EXPECT_DOUBLE_EQ(doc->settings.defaultFlapHeightMM, fresh.settings.defaultFlapHeightMM);
    EXPECT_EQ(doc->author, "");
    EXPECT_EQ(g_faceDrawMode, 0);
    ASSERT_NE(doc->pattern, nullptr);
    // Merging holds back the settings but still brings in the pattern with both parts.
    EXPECT_EQ(doc->pattern->parts.size(), 2u);
}

TEST_P(Formats45, ObjectsNotInUseAreDroppedUnlessAPartIsCutFromThem)
{
    RecordingCoreUi ui;
    // The unused object has to go in both cases, so the clean-up cannot depend on a pattern being
    // present.
    for (bool withPattern : {true, false}) {
        legacy::Format45 options;
        options.version = GetParam();
        options.withPattern = withPattern;
        std::unique_ptr<GFdoc> doc;
        ASSERT_EQ(readFile(options, doc), 0) << withPattern;
        ASSERT_EQ(doc->model->objects.size(), 1u);
        EXPECT_EQ(doc->model->objects[0]->name, "Cube");
        if (!withPattern) {
            EXPECT_EQ(doc->pattern, nullptr);
            // Without a pattern there is no scale to take over, and -1 marks that.
            EXPECT_DOUBLE_EQ(doc->modelScale, -1.0);
        }
    }
    legacy::Format45 options;
    options.version = GetParam();
    // Dropping this object would leave a part that is cut from something no longer in the model,
    // so the whole file is refused.
    options.partOnUnusedObject = true;
    std::unique_ptr<GFdoc> doc;
    EXPECT_EQ(readFile(options, doc), 1);
}

TEST_P(Formats45, DamagedValuesAreRefused)
{
    RecordingCoreUi ui;
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(legacy::Format45&);
    };
    // Part number 5 is beyond the two parts, numbered 0 and 1. Number 0 would be valid with a
    // pattern, so the second case fails just because there is none. Vertex 3 exists, unlike 99,
    // but does not lie on the edge the corner refers to.
    const Case cases[] = {
        {"part number outside the parts", [](legacy::Format45& o) { o.facePartNumber0 = 5; }},
        {"part number without a pattern", [](legacy::Format45& o) { o.withPattern = false; o.facePartNumber0 = 0; }},
        {"vertex number outside the object", [](legacy::Format45& o) { o.cornerVertexOfFace1 = 99; }},
        {"corner that is not on the edge", [](legacy::Format45& o) { o.cornerVertexOfFace1 = 3; }},
        {"lock state outside 0 to 2", [](legacy::Format45& o) { o.lockState = 7; }},
    };
    for (const Case& c : cases) {
        legacy::Format45 options;
        options.version = GetParam();
        c.change(options);
        std::unique_ptr<GFdoc> doc;
        EXPECT_EQ(readFile(options, doc), 1) << c.what;
    }
    // Damaged files are refused through the result alone, without a message from the reader.
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Formats45Strings, AnyStringShiftIsTakenModulo256)
{
    RecordingCoreUi ui;
    // 255 acts like -1, and 279 like 23. The last value is 54 above the smallest 32-bit integer;
    // as 2147483648 is a multiple of 256, it acts like 54.
    for (int shift : {0, 255, 279, -2147483594}) {
        legacy::Format45 options;
        options.shift = shift;
        std::unique_ptr<GFdoc> doc;
        ASSERT_EQ(readFile(options, doc), 0) << shift;
        EXPECT_EQ(doc->model->objects[0]->name, "Cube") << shift;
        EXPECT_EQ(doc->pattern->texts[0]->fontFace, "DejaVu Sans") << shift;
    }
}

TEST_P(Formats45, EveryTruncationIsRefused)
{
    RecordingCoreUi ui;
    legacy::Format45 options;
    options.version = GetParam();
    const auto bytes = legacy::format45File(options);
    // The complete file has to be accepted first, otherwise the refusals below would prove nothing
    // about the cut.
    ASSERT_EQ(readBytes(bytes), 0);
    // Runs from the empty file to one that lacks a single byte, so the reader may not treat even
    // the last byte as optional.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        ASSERT_EQ(readBytes(cut), 1) << "length " << length;
    }
}

TEST_P(Formats45, RandomByteChangesNeverCrash)
{
    RecordingCoreUi ui;
    legacy::Format45 options;
    options.version = GetParam();
    const auto bytes = legacy::format45File(options);
    // A fixed seed repeats the same changes on each run with the same standard library, and adding
    // the format number gives the two formats different ones. The distributions may give other
    // numbers with another library.
    std::mt19937 random(20261213 + GetParam());
    std::uniform_int_distribution<size_t> position(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> changes(1, 8);
    int refused = 0;
    for (int round = 0; round < 1000; ++round) {
        auto changed = bytes;
        for (int k = changes(random); k > 0; --k)
            changed[position(random)] = std::uint8_t(value(random));
        const int result = readBytes(changed);
        // Both results are fine: a changed byte can hit a colour or a letter, or be replaced by
        // its own value, and the file then still reads. What counts is that the read returns.
        ASSERT_TRUE(result == 0 || result == 1) << "round " << round;
        refused += result != 0;
    }
    // Shows that at least some changes reached values the reader checks.
    EXPECT_GT(refused, 0);
}

// Makes the test names end in Format4 or Format5 instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Versions, Formats45, ::testing::Values(4, 5), [](const auto& info) {
    return "Format" + std::to_string(info.param);
});

TEST(Formats45CodePage, BuildNumberDecidesBetweenNumberAndName)
{
    struct Case {
        int build;
        const char* text;
        int codePage;
    };
    // The text "932" shows the border: build 301 takes it as a number, build 300 looks for a name
    // and falls back to the system code page. The fallback also applies to 0, to text that is not
    // a number where one is expected, and to unknown names. The known name matches in upper and
    // lower case.
    const Case cases[] = {
        {301, "932", 932},       {401, "1252", 1252}, {301, "0", kSystemCodePage},
        {301, "abc", kSystemCodePage},        {300, "932", kSystemCodePage},
        {200, "Sfhit-JIS", 932}, {200, "sfhit-jis", 932},                  {337, "Windows", kSystemCodePage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(legacyCodePage(c.build, c.text), c.codePage) << c.build << " " << c.text;
}

TEST(Formats45CodePage, NamesAreConvertedFromTheFileCodePage)
{
    RecordingCoreUi ui;
    for (int version : {4, 5}) {
        legacy::Format45 options;
        options.version = version;
        // This build lies in the range where the code page is given by name, so the next line uses
        // one.
        options.build = 200;
        options.codePage = "Sfhit-JIS";
        options.objectName = "\x93\xFA\x96\x7B"; // two characters in code page 932
        std::unique_ptr<GFdoc> doc;
        ASSERT_EQ(readFile(options, doc), 0);
        EXPECT_EQ(doc->codePage, 932);
        // Names are kept as UTF-8 in memory: the four bytes from the file become six, three for
        // each character.
        EXPECT_EQ(doc->model->objects[0]->name, "\xE6\x97\xA5\xE6\x9C\xAC") << version;
    }
}

TEST(Formats45Lock, Format4LockImpliesAPasswordAndNoAuthorInformation)
{
    RecordingCoreUi ui;
    legacy::Format45 options;
    options.version = 4;
    options.lockState = 2;
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readFile(options, doc), 0);
    EXPECT_EQ(doc->lockState, 2);
    EXPECT_TRUE(doc->lockHasPassword);
    EXPECT_FALSE(doc->lockShowsAuthor);
    EXPECT_TRUE(ui.passwordPrompts.empty()); // the reader itself asks nothing
}

TEST(Formats45Lock, UnlockedCubeHoldsTheDigestOfItsFaceAndEdgeCount)
{
    RecordingCoreUi ui;
    legacy::Format45 options;
    // Written out as a literal, so the test also checks the digest calculation instead of using
    // md5Hex on both sides.
    options.digest = "045117b0e0a11a242b9765e79cbf113f"; // MD5 of "180": 6 faces + 12 edges, "", 0
    std::unique_ptr<GFdoc> doc;
    ASSERT_EQ(readFile(options, doc), 0);
    EXPECT_EQ(modelLockDigest(*doc->model, "", 0), options.digest);
    EXPECT_EQ(applyOldFormatLockRules(*doc, false), 0);
}

TEST(Formats45Lock, OpenAndMergeRulesAfterReading)
{
    struct Case {
        const char* what;
        int version;
        int lockState;
        bool hasPassword;
        std::string digest;
        // An empty string is an answer of its own and means viewing without unlocking, which is
        // different from having no answer left.
        std::vector<std::string> answers; // passwords typed; none left means Cancel
        bool merging;
        int result;
        int lockStateAfter;
        bool cannotMergeShown;
    };
    const std::string unlocked = md5Hex("180");
    // The digest text is 18 (6 faces plus 12 edges), then the password, then the lock state 2.
    const std::string withSecret = md5Hex("18secret2");
    // The right password clears the lock, so the state goes from 2 to 0. Viewing only keeps the
    // lock: opening is allowed with result 0, merging is turned down with 3 and a message.
    // Cancelling also gives 3 but shows no such message. State 1 without a password asks nothing
    // and follows the same split between opening and merging; its digest belongs to another state,
    // yet opening succeeds. An unlocked file whose digest does not match the model gives 1.
    const Case cases[] = {
        {"unlocked with the model digest", 5, 0, false, unlocked, {}, false, 0, 0, false},
        {"unlocked with another digest", 4, 0, false, md5Hex("190"), {}, false, 1, 0, false},
        {"unlocked, merged, another digest", 5, 0, false, md5Hex("181"), {}, true, 1, 0, false},
        {"locked, right password", 4, 2, true, withSecret, {"secret"}, false, 0, 0, false},
        {"locked, wrong then right password", 5, 2, true, withSecret, {"nope", "secret"}, true, 0, 0, false},
        {"locked, viewing only", 5, 2, true, withSecret, {""}, false, 0, 2, false},
        {"locked, viewing only when merging", 5, 2, true, withSecret, {""}, true, 3, 2, true},
        {"locked, cancelled", 4, 2, true, withSecret, {}, false, 3, 2, false},
        {"locked without password", 5, 1, false, withSecret, {}, false, 0, 1, false},
        {"locked without password when merging", 5, 1, false, withSecret, {}, true, 3, 1, true},
    };
    for (const Case& c : cases) {
        RecordingCoreUi ui;
        ui.passwords.assign(c.answers.begin(), c.answers.end());
        legacy::Format45 options;
        options.version = c.version;
        options.lockState = c.lockState;
        options.hasPassword = c.hasPassword;
        options.digest = c.digest;
        std::unique_ptr<GFdoc> doc;
        // Reading succeeds in every case, even with a digest that does not match, because the
        // comparison belongs to the rules applied next.
        ASSERT_EQ(readFile(options, doc, c.merging), 0) << c.what;
        EXPECT_EQ(applyOldFormatLockRules(*doc, c.merging), c.result) << c.what;
        EXPECT_EQ(doc->lockState, c.lockStateAfter) << c.what;
        bool shown = false;
        for (const auto& m : ui.messages)
            shown = shown || m.text == "This file cannot be merged.";
        EXPECT_EQ(shown, c.cannotMergeShown) << c.what;
        // The case with two answers types a wrong password first, so message 179 is expected once
        // there and not at all in the others.
        EXPECT_EQ(ui.count(179), c.answers.size() == 2 ? 1 : 0) << c.what;
    }
}
