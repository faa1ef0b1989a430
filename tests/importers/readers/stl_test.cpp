/*
 * Checks the reading of binary and text STL files, from the raw triangles up to the finished
 * import. Most tests write a file to a temporary folder and read it with loadSTLModel, which is
 * told the kind or detects it; others run LoaderSTLBin directly to set its threads, task size and
 * merging of exact copies. Merging and threading are held to one rule: they may change how the
 * work is done, not the model that an import ends with. The results expected are 0 for a file that
 * was read and 1 for a failure; a cancel gives 2 for text but 1 for binary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderSTL.h"
#include "platform/Strings.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// The fractions .5, .25 and .125 are exact in binary, so the text form can give the very same
// numbers as the binary one.
const std::vector<StlTriangle> kTwoTriangles = {
    StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0},
    StlTriangle{1.5f, -2.25f, 3, 4, 5, 6, 7, 8, 9.125f},
};

struct Result {
    // Starts at -1, which none of the tests expects from a reader, so a code that was never set
    // cannot pass for a result.
    int code = -1;
    std::unique_ptr<CModel> model = std::make_unique<CModel>();
};

// Reads content as a file of the given kind. The model comes back even when the read fails, so
// code has to be looked at first.
Result readStl(std::string_view content, int choice)
{
    Result r;
    r.code = loadSTLModel(writeTestFile(makeTempFolder(), "m.stl", content), r.model.get(), choice);
    return r;
}

// The place of each corner's vertex in its object's list, face after face.
std::vector<std::ptrdiff_t> cornerPlaces(const CModelObject& object)
{
    // Maps vertex addresses to indices once, instead of searching the list for every corner. Two
    // triangles sharing an edge could give 0 1 2 1 2 3; a corner whose vertex is not in the
    // object's list gives -1.
    std::unordered_map<const CVertex*, std::ptrdiff_t> place;
    for (std::size_t i = 0; i < object.vertices.size(); ++i)
        place.emplace(object.vertices[i], static_cast<std::ptrdiff_t>(i));
    std::vector<std::ptrdiff_t> places;
    for (const CFace* face : object.faces)
        for (const CHalfEdge* c : face->corners)
            places.push_back(place.count(c->vertex) != 0 ? place.at(c->vertex) : -1);
    return places;
}

// Writes out the three positions of every face, so a vertex shared by several faces becomes
// several copies. They are exact copies, as the same double always gives the same float, and so
// the reader can merge them.
std::vector<StlTriangle> trianglesOf(const fixtures::MeshData& mesh)
{
    std::vector<StlTriangle> triangles;
    for (const auto& face : mesh.faces) {
        StlTriangle t{};
        for (std::size_t k = 0; k < 3; ++k) {
            const qvx::Vec3& p = mesh.positions[static_cast<std::size_t>(face[k])];
            // Corner k takes the places 3k to 3k + 2, as in an StlTriangle: corner 2 fills 6, 7
            // and 8.
            t[3 * k] = static_cast<float>(p.x);
            t[3 * k + 1] = static_cast<float>(p.y);
            t[3 * k + 2] = static_cast<float>(p.z);
        }
        triangles.push_back(t);
    }
    return triangles;
}

// What an import leaves of a model: the vertices in order, the corners' vertices, the edges by
// their vertices and faces, and the messages shown.
struct ImportedShape {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::ptrdiff_t> corners;
    // Four numbers for an edge: the places of its two vertices, then the numbers of its two faces,
    // with -1 for the second face of an open edge.
    std::vector<std::ptrdiff_t> edges;
    std::vector<std::string> messages;
    // Compares the coordinates exactly. NaN is not equal to itself, so a shape that still held one
    // would match nothing.
    bool operator==(const ImportedShape&) const = default;
};

// Reads the file with or without merging, runs the rest of the import and writes down what is
// left. A failed read gives an empty shape, so callers have to check that vertices are there
// before they compare two of them.
ImportedShape importStl(const std::filesystem::path& file, bool mergeCopies)
{
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    ImportedShape shape;
    if (loadSTLModel(file, doc.model, StlBinary, mergeCopies) != 0)
        return shape;
    // The weld is part of this step, so the shape is taken after it; before it the merged and the
    // plain model differ in their vertex counts.
    finishImportedModel(&doc, *findImportFormat(".stl"), false);
    shape.vertices = vertexPositions(*doc.model);
    for (const CModelObject* object : doc.model->objects) {
        // The reader leaves a count of merged copies on the object, and the finish has to use it
        // up; a count left here would stand for copies that no longer matter.
        EXPECT_EQ(object->mergedCopies, 0);
        const std::vector<std::ptrdiff_t> places = cornerPlaces(*object);
        shape.corners.insert(shape.corners.end(), places.begin(), places.end());
        std::unordered_map<const CVertex*, std::ptrdiff_t> vertexPlace;
        for (std::size_t i = 0; i < object->vertices.size(); ++i)
            vertexPlace.emplace(object->vertices[i], static_cast<std::ptrdiff_t>(i));
        for (const CEdge* edge : object->edges) {
            // at() throws when an edge names a vertex that is not in the object's list, so a stale
            // edge cannot pass unseen.
            shape.edges.push_back(vertexPlace.at(edge->vertexA));
            shape.edges.push_back(vertexPlace.at(edge->vertexB));
            shape.edges.push_back(edge->halfEdgeA->face->number);
            shape.edges.push_back(edge->halfEdgeB != nullptr ? edge->halfEdgeB->face->number : -1);
        }
    }
    // The messages belong to the shape because the number of deleted vertices is shown in one of
    // them.
    for (const RecordingCoreUi::Message& m : ui.messages)
        shape.messages.push_back(std::to_string(m.stringId) + " " + m.text);
    return shape;
}

} // namespace

TEST(StlLoader, MergedCopiesShareTheFirstVertex)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<StlTriangle> triangles = {
        {0, 0, 0, 1, 0, 0, 0, 1, 0},
        {1, 0, 0, 0, 1, 0, 1, 1, 0},
        // Minus zero is other bytes than zero; a coordinate that is not finite is never merged.
        {-0.0f, 0, 0, nan, 0, 0, 0, inf, 0},
        {0, 0, 0, nan, 0, 0, 0, inf, 0},
    };
    // Corners 3 and 4 repeat vertices 1 and 2, and corner 9 repeats vertex 0. Corner 6 is minus
    // zero and gets its own vertex 4; NaN and infinity get 5 and 6, and once more 7 and 8. Twelve
    // corners less three copies leave nine vertices.
    const std::vector<std::ptrdiff_t> expected = {0, 1, 2, 1, 2, 3, 4, 5, 6, 0, 7, 8};
    const std::filesystem::path file = writeTestFile(makeTempFolder(), "m.stl", binaryStl(triangles));
    // With one triangle per task a vertex and its copy lie in different tasks; the first in file
    // order must still be the one that is kept. With two per task there are two tasks for eight
    // threads.
    for (auto [threads, perTask] : {std::pair{0u, std::size_t{0}}, std::pair{3u, std::size_t{1}}, std::pair{8u, std::size_t{2}}}) {
        CModel model;
        LoaderSTLBin loader(file, &model);
        loader.mergeCopies = true;
        loader.readThreads = threads;
        loader.trianglesPerTask = perTask;
        ASSERT_EQ(loader.read(), 0);
        ASSERT_EQ(model.objects.size(), 1u);
        const CModelObject& object = *model.objects[0];
        EXPECT_EQ(cornerPlaces(object), expected) << threads << " threads";
        EXPECT_EQ(object.mergedCopies, 3);
        ASSERT_EQ(object.vertices.size(), 9u);
        // Minus zero compares equal to zero, so the sign bit has to be looked at.
        EXPECT_TRUE(std::signbit(object.vertices[4]->x));
        EXPECT_TRUE(std::isnan(object.vertices[7]->x));
    }
}

// The import's weld gives the same model whether the reader merged the exact copies or not: the
// same vertices in the same order, the same corners and edges, the same count of deleted
// vertices in the message.
TEST(StlImport, MergingCopiesGivesTheSameModel)
{
    // A vertex P with a copy, welded to a vertex P' before it (eps and the grid cell are 0.001
    // here); a vertex K after it, near P but not P', is a representative of its own and lies in
    // a cell searched before that of P'. So the copy of P, found near K first, is welded to K
    // and not to P': merged into P it would be welded to P' (the weld lists the copies again).
    const std::vector<StlTriangle> nearCopies = {
        {0, 0, 0, 10, 0, 0, 0, 10, 0},
        {5.0009f, 5, 5, 6, 5, 5, 6, 6, 5},   // P'
        {5.0003f, 5, 5, 7, 5, 5, 7, 7, 5},   // P
        {4.9997f, 5, 5, 8, 5, 5, 8, 8, 5},   // K
        {5.0003f, 5, 5, 9, 5, 5, 9, 9, 5},   // the copy of P
    };
    // Puts the near copies behind a large sphere, so that the weld on several threads meets them
    // too. P is 0.0006 away from both P' and K, within the 0.001, while P' and K are 0.0012 apart.
    auto sphereWith = [](std::vector<StlTriangle> triangles, const std::vector<StlTriangle>& more) {
        triangles.insert(triangles.end(), more.begin(), more.end());
        return triangles;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<StlTriangle> triangles;
    } cases[] = {
        {"small sphere", trianglesOf(fixtures::icosphere(3))},
        {"large sphere (welded on several threads)", trianglesOf(fixtures::icosphere(6))},
        {"a copy nearer to a later vertex", nearCopies},
        {"the same after a large sphere", sphereWith(trianglesOf(fixtures::icosphere(6)), nearCopies)},
        {"degenerate and not finite", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0, nan, 0, 0}, {0, 1, 0, 1, 0, 0, 1, 1, 0}}},
    };
    const std::filesystem::path folder = makeTempFolder();
    for (const Case& c : cases) {
        const std::filesystem::path file = writeTestFile(folder, "m.stl", binaryStl(c.triangles));
        // The import without merging is the reference for the one with it.
        const ImportedShape plain = importStl(file, false);
        // Two failed reads would give two empty shapes, which are equal; this keeps such a pair
        // from passing.
        ASSERT_FALSE(plain.vertices.empty()) << c.name;
        EXPECT_TRUE(importStl(file, true) == plain) << c.name;
    }
}

TEST(StlLoader, BinaryAndTextGiveTheSameTriangleSoup)
{
    for (int choice : {int(StlBinary), int(StlAutoDetect)}) {
        Result bin = readStl(binaryStl(kTwoTriangles), choice);
        ASSERT_EQ(bin.code, 0);
        // The text file is read with the text choice when the binary one was read with the binary
        // choice; in the second round both are left to detection.
        Result text = readStl(asciiStl(kTwoTriangles), choice == StlBinary ? StlAscii : StlAutoDetect);
        ASSERT_EQ(text.code, 0);
        EXPECT_EQ(vertexPositions(*bin.model), vertexPositions(*text.model));
        ASSERT_EQ(bin.model->objects.size(), 1u);
        const CModelObject& object = *bin.model->objects[0];
        EXPECT_EQ(object.vertices.size(), 6u) << "every triangle has its own vertices";
        ASSERT_EQ(object.faces.size(), 2u);
        // Without merging, corner k of face i has vertex 3i + k: 3 * 1 + 2 = 5.
        EXPECT_EQ(object.faces[1]->corners[2]->vertex, object.vertices[5]);
        // STL triangles get no material, which is written as -1.
        EXPECT_EQ(object.faces[1]->materialIndex, -1);
        EXPECT_DOUBLE_EQ(object.vertices[3]->y, -2.25);
        EXPECT_EQ(object.name, "");
    }
}

TEST(StlLoader, AutomaticDetection)
{
    std::filesystem::path folder = makeTempFolder();
    struct Case {
        const char* name;
        std::string content;
        bool binary;
    } cases[] = {
        {"text", asciiStl(kTwoTriangles), false},
        {"text with a stray NUL", asciiStl(kTwoTriangles) + std::string(1, '\0'), true},
        {"tab, CR and high bytes are text", "solid\t\r\n\xC3\xA9\x7F", false},
        {"binary", binaryStl(kTwoTriangles), true},
        {"byte 8", "abc\x08", true},
    };
    // One byte below 9 is enough for binary, even the last of the file, so the NUL at the end of a
    // text counts. Tab is 9 and passes as text, as do CR and the bytes above 127.
    for (const Case& c : cases)
        EXPECT_EQ(stlFileLooksBinary(writeTestFile(folder, "x.stl", c.content)), c.binary) << c.name;
    // A file that cannot be opened is taken for text; the read itself then has to report the
    // failure.
    EXPECT_FALSE(stlFileLooksBinary(folder / "missing.stl"));

    // A binary file without any byte below 9 reads as text and then yields nothing.
    std::string body(134, 'A'); // header, count 0x41414141 and one triangle of such bytes
    // The 134 bytes are 80 of header, 4 of count and 50 for one triangle. Read as text they hold
    // no vertex, which is a valid model without faces and not an error.
    Result r = readStl(body, StlAutoDetect);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(faceCount(*r.model), 0u);
}

TEST(StlLoader, BinaryCountsAndSizes)
{
    // 80 + 4 + 2 * 50 = 184 bytes. The cases below change the length or the count at byte 80,
    // which is stored lowest byte first.
    std::string two = binaryStl(kTwoTriangles);
    struct Case {
        const char* name;
        std::string content;
        int code;
        std::size_t faces;
    } cases[] = {
        {"count 0", binaryStl({}), 0, 0},
        {"longer than the triangles", two + "trailing data", 0, 2},
        {"one byte short", two.substr(0, two.size() - 1), 1, 0},
        {"header only", two.substr(0, 80), 1, 0},
        {"count of 2^31", std::string(80, ' ') + std::string("\0\0\0\x80", 4) + two.substr(84), 1, 0},
        {"count of 2^32 - 1", std::string(80, ' ') + std::string("\xFF\xFF\xFF\xFF", 4) + two.substr(84), 1, 0},
        {"count larger than the file", std::string(80, ' ') + std::string("\3\0\0\0", 4) + two.substr(84), 1, 0},
        {"empty file", "", 1, 0},
    };
    // Bytes after the last triangle are ignored, but a count that asks for more than the file
    // holds is refused. 2^31 and 2^32 - 1 would turn negative in a signed 32-bit number and could
    // slip past a simple size check.
    for (const Case& c : cases) {
        Result r = readStl(c.content, StlBinary);
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(faceCount(*r.model), c.faces) << c.name;
        }
    }
}

// A text file is read whole or refused with the reason and the line: no facet is read with a
// number its file does not hold.
TEST(StlLoader, TextCases)
{
    constexpr int kEndsInFacet = 663, kNotANumber = 664, kFacetShape = 665;
    // Puts the bad number behind 6000 good facets, so the line count has to hold over a long
    // stretch of the file.
    const std::string manyFacets = asciiStl(std::vector<StlTriangle>(6000, StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    struct Case {
        const char* name;
        std::string content;
        int code;
        std::size_t faces;  // when read
        int refusal;        // the string noted, 0 for none
        const char* lineOf; // the refusal names the line of this text's first place
    } cases[] = {
        {"no vertex", "solid x\nendsolid x\n", 0, 0, 0, ""},
        {"two facets", asciiStl(kTwoTriangles), 0, 2, 0, ""},
        {"numbers as C writes them, CRLF", "solid\r\nvertex 1e3 -2.5 +3\r\nvertex .5 0 0\r\nvertex 0 1 0\r\nendloop\r\n", 0, 1, 0, ""},
        {"cut inside a vertex", "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0", 1, 0, kEndsInFacet, "vertex 0"},
        {"cut after the last coordinate", "solid\n  vertex 0 0 0 vertex 1 0 0 vertex 0 1 0", 1, 0, kEndsInFacet, "vertex"},
        {"four vertices", "solid\nouter loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n vertex 5 5 5\n endloop\n", 1, 0,
         kFacetShape, "vertex 0 0 0"},
        {"two vertices", "solid\nouter loop\n vertex 0 0 0\n vertex 1 0 0\n endloop\n", 1, 0, kFacetShape, "vertex 0 0 0"},
        {"a vertex of two numbers", "vertex 0 0 0\nvertex 1 0\nvertex 0 1 0\nendloop\n", 1, 0, kFacetShape, "vertex 0 0 0"},
        {"a word for a coordinate", "solid\nvertex 0 0 0\nvertex 1 blah 0\nvertex 0 1 0\nendloop\n", 1, 0, kNotANumber, "blah"},
        {"a decimal comma", "vertex 1,5 2 3\nvertex 0 0 0\nvertex 0 1 0\nendloop", 1, 0, kNotANumber, "1,5"},
        {"a number beyond a double", "vertex 1e999 0 0\nvertex 0 0 0\nvertex 0 1 0\nendloop", 1, 0, kNotANumber, "1e999"},
        {"far into a large file", manyFacets + "solid b\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 1 bad\nendloop\n", 1, 0, kNotANumber,
         "bad"},
        {"empty", "", 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is kept outside the model, so one left by the case before would be taken for
        // this one's.
        clearLoadRefusal();
        Result r = readStl(c.content, StlAscii);
        EXPECT_EQ(r.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(faceCount(*r.model), c.faces);
        }
        const std::optional<LoadRefusal> refusal = takeLoadRefusal();
        // Covers the files that were read and also the empty one, which fails with 1 but notes no
        // reason.
        if (c.refusal == 0) {
            EXPECT_FALSE(refusal);
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->stringId, c.refusal);
        // For a bad number this is the word itself; for a facet that is cut off or has the wrong
        // shape it is the facet's first vertex.
        const std::size_t at = c.content.find(c.lineOf);
        ASSERT_NE(at, std::string::npos);
        const int line = 1 + static_cast<int>(std::count(c.content.begin(), c.content.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        EXPECT_EQ(refusal->text, formatString(c.refusal, {line}));
    }
    // Line breaks carry no meaning here, and neither "solid" nor "facet" is needed: three vertices
    // and "endloop" on one line make a triangle.
    Result exact = readStl("vertex 1e3 -2.5 +3 vertex .5 0 0 vertex 0 1 0 endloop", StlAscii);
    ASSERT_EQ(exact.code, 0);
    EXPECT_DOUBLE_EQ(exact.model->objects[0]->vertices[0]->x, 1000.0);
    EXPECT_DOUBLE_EQ(exact.model->objects[0]->vertices[0]->y, -2.5);
    EXPECT_DOUBLE_EQ(exact.model->objects[0]->vertices[1]->x, 0.5);
}

TEST(StlLoader, CancelGivesTwoForTextAndOneForBinary)
{
    // Enough triangles for either form to pump the progress five times before it is done.
    std::vector<StlTriangle> many(2000, StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0});
    RecordingCoreUi ui;
    ui.cancelProgressAfterPumps = 5;
    EXPECT_EQ(readStl(asciiStl(many), StlAscii).code, 2);
    EXPECT_EQ(readStl(binaryStl(many), StlBinary).code, 1);
    // One recorder serves both reads, so log 0 is the text's and log 1 the binary's.
    ASSERT_EQ(ui.progressLogs.size(), 2u);
    // The progress has to be closed on the cancelled path as well.
    EXPECT_TRUE(ui.progressLogs[1].destroyed);
    EXPECT_EQ(ui.progressLogs[1].title, "Loading");
}

TEST(StlLoader, CancelWhileRecordsAreMadeLeavesNoRecords)
{
    // Records are made on other threads while the memory of later ones is still taken; a
    // cancel then takes apart what was made (the sanitizer build reports anything left).
    std::vector<StlTriangle> many(3000, StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::filesystem::path file = writeTestFile(makeTempFolder(), "m.stl", binaryStl(many));
    for (unsigned threads : {1u, 3u}) {
        // Cancels at the first pump, soon after it and much later, to meet the reader at different
        // stages of its work.
        for (int pumps : {1, 5, 60}) {
            for (bool merge : {false, true}) {
                // A recorder for each read, since the cancel is set on it.
                RecordingCoreUi ui;
                ui.cancelProgressAfterPumps = pumps;
                CModel model;
                LoaderSTLBin loader(file, &model);
                loader.readThreads = threads;
                // 3000 triangles in sevens make 429 tasks, the last with four triangles, so many
                // are still open when the cancel comes.
                loader.trianglesPerTask = 7;
                loader.mergeCopies = merge;
                EXPECT_EQ(loader.read(), 1) << threads << " threads, cancel after " << pumps;
                // The object stays in the model after a cancel, but it must be empty: no half-made
                // face or vertex may be reached through it.
                ASSERT_EQ(model.objects.size(), 1u);
                EXPECT_TRUE(model.objects[0]->faces.empty());
                EXPECT_TRUE(model.objects[0]->vertices.empty());
            }
        }
    }
}

TEST(StlLoader, ThreadsGiveTheSameModel)
{
    std::vector<StlTriangle> triangles;
    for (int i = 0; i < 50; ++i) {
        const float f = static_cast<float>(i);
        // The numbers depend on i, so a triangle that lands in the wrong place, or is read twice,
        // changes the list of positions.
        triangles.push_back(StlTriangle{f, f * 0.5f, -f, f + 1, 0.25f, f, f, f + 2, 1.0f / (f + 1)});
    }
    const std::filesystem::path file = writeTestFile(makeTempFolder(), "m.stl", binaryStl(triangles));
    CModel whole;
    // Read with the loader's own settings, as the reference for the others.
    ASSERT_EQ(LoaderSTLBin(file, &whole).read(), 0);
    for (unsigned threads : {1u, 3u, 8u}) {
        // The 50 triangles make 50 tasks, then eight with a single triangle in the last, then one
        // task that is not full.
        for (std::size_t perTask : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
            CModel split;
            LoaderSTLBin loader(file, &split);
            loader.readThreads = threads;
            loader.trianglesPerTask = perTask;
            ASSERT_EQ(loader.read(), 0);
            EXPECT_EQ(vertexPositions(split), vertexPositions(whole));
            ASSERT_EQ(split.objects.size(), 1u);
            const CModelObject& object = *split.objects[0];
            ASSERT_EQ(object.faces.size(), triangles.size());
            for (std::size_t i = 0; i < object.faces.size(); ++i) {
                const CFace& face = *object.faces[i];
                // The links back to the object and the face are set while the records are made on
                // several threads, so they are checked for every face.
                EXPECT_EQ(face.object, &object);
                EXPECT_EQ(face.materialIndex, -1);
                ASSERT_EQ(face.corners.size(), 3u);
                for (std::size_t k = 0; k < 3; ++k) {
                    // Holds for any split: the vertices stand in file order, so face 49 ends with
                    // vertex 3 * 49 + 2 = 149.
                    EXPECT_EQ(face.corners[k]->vertex, object.vertices[3 * i + k]);
                    EXPECT_EQ(face.corners[k]->face, &face);
                }
            }
        }
    }
}
