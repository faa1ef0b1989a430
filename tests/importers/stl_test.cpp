/*
 * Small STL files are built in memory, written to disk and loaded, and the resulting model is
 * checked against the triangles that went in. Most tests go through readStl, which returns the
 * loader's code together with the model; two drive LoaderSTLBin directly so that they can set the
 * thread count and the task size. Code 0 stands for success, 1 for a failed read or a cancelled
 * binary load, and 2 for a cancelled text load. Vertices and faces are expected in the order of
 * the file.
 */
#include <gtest/gtest.h>

#include "core/Model.h"
#include "importers/LoaderSTL.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "ImportTestFiles.h"

namespace {

// The fractions 1.5, -2.25 and 9.125 are exact in binary floating point, so positions read from
// text and from binary can be compared without a tolerance.
const std::vector<StlTriangle> kTwoTriangles = {
    StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0},
    StlTriangle{1.5f, -2.25f, 3, 4, 5, 6, 7, 8, 9.125f},
};

// The code starts at -1, which no test expects from a loader. The model is owned here, so it
// outlives the load and moves out with the result.
struct Result {
    int code = -1;
    std::unique_ptr<CModel> model = std::make_unique<CModel>();
};

Result readStl(std::string_view content, int choice)
{
    Result r;
    r.code = loadSTLModel(writeTestFile(makeTempFolder(), "m.stl", content), r.model.get(), choice);
    return r;
}

} // namespace

TEST(StlLoader, BinaryAndTextGiveTheSameTriangleSoup)
{
    // The first pass names the format for both files (StlBinary, then StlAscii); the second leaves
    // both to auto detection.
    for (int choice : {int(StlBinary), int(StlAutoDetect)}) {
        Result bin = readStl(binaryStl(kTwoTriangles), choice);
        ASSERT_EQ(bin.code, 0);
        Result text = readStl(asciiStl(kTwoTriangles), choice == StlBinary ? StlAscii : StlAutoDetect);
        ASSERT_EQ(text.code, 0);
        EXPECT_EQ(vertexPositions(*bin.model), vertexPositions(*text.model));
        ASSERT_EQ(bin.model->objects.size(), 1u);
        const CModelObject& object = *bin.model->objects[0];
        EXPECT_EQ(object.vertices.size(), 6u) << "every triangle has its own vertices";
        ASSERT_EQ(object.faces.size(), 2u);
        // Face 1 takes vertices 3 to 5, so its corner 2 is vertex 3 * 1 + 2 = 5. Pointers are
        // compared, not positions.
        EXPECT_EQ(object.faces[1]->corners[2]->vertex, object.vertices[5]);
        EXPECT_EQ(object.faces[1]->materialIndex, -1);
        EXPECT_DOUBLE_EQ(object.vertices[3]->y, -2.25);
        EXPECT_EQ(object.name, "");
    }
}

TEST(StlLoader, AutomaticDetection)
{
    std::filesystem::path folder = makeTempFolder();
    // A byte below 9 makes a file binary: NUL and 8 do, while tab (9), CR and bytes from 0x7F up
    // do not. One such byte at the very end is enough.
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
    for (const Case& c : cases)
        EXPECT_EQ(stlFileLooksBinary(writeTestFile(folder, "x.stl", c.content)), c.binary) << c.name;
    EXPECT_FALSE(stlFileLooksBinary(folder / "missing.stl"));

    // A binary file without any byte below 9 reads as text and then yields nothing.
    std::string body(134, 'A'); // header, count 0x41414141 and one triangle of such bytes
    // 134 bytes are 80 of header, 4 of count and 50 for one triangle. The text reader finds no
    // vertex in them, which is a success with zero faces, as in the "no vertex" case of TextCases.
    Result r = readStl(body, StlAutoDetect);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(faceCount(*r.model), 0u);
}

TEST(StlLoader, BinaryCountsAndSizes)
{
    // Two triangles take 80 + 4 + 2 * 50 = 184 bytes. The cases below keep the 100 bytes after
    // offset 84 and swap the little-endian count: a count of 3 would need 234 bytes and fails. The
    // explicit length 4 keeps the NUL bytes of the count, which a plain C string would drop.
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
    for (const Case& c : cases) {
        Result r = readStl(c.content, StlBinary);
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(faceCount(*r.model), c.faces) << c.name;
        }
    }
}

TEST(StlLoader, TextCases)
{
    // Text needs neither "solid" nor "facet" to give a triangle, but input that ends right after
    // the last coordinate fails, while the same vertices followed by "endloop" load.
    struct Case {
        const char* name;
        std::string content;
        int code;
        std::size_t faces;
    } cases[] = {
        {"no vertex", "solid x\nendsolid x\n", 0, 0},
        {"cut inside a vertex", "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0", 1, 0},
        {"cut after the last coordinate", "vertex 0 0 0 vertex 1 0 0 vertex 0 1 0", 1, 0},
        {"four vertices give the first three", "vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 vertex 5 5 5 endloop", 0, 1},
        {"empty", "", 1, 0},
    };
    for (const Case& c : cases) {
        Result r = readStl(c.content, StlAscii);
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(faceCount(*r.model), c.faces) << c.name;
        }
    }
    // The number ends at the comma, so "1,5" gives x = 1.0 and the load still succeeds.
    Result comma = readStl("vertex 1,5 2 3 vertex 0 0 0 vertex 0 1 0 endloop", StlAscii);
    ASSERT_EQ(comma.code, 0);
    EXPECT_DOUBLE_EQ(comma.model->objects[0]->vertices[0]->x, 1.0);
}

TEST(StlLoader, CancelGivesTwoForTextAndOneForBinary)
{
    std::vector<StlTriangle> many(2000, StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0});
    RecordingCoreUi ui;
    // This one setting cancels both loads below. Their logs are kept in order, so entry 1 belongs
    // to the binary load.
    ui.cancelProgressAfterPumps = 5;
    EXPECT_EQ(readStl(asciiStl(many), StlAscii).code, 2);
    EXPECT_EQ(readStl(binaryStl(many), StlBinary).code, 1);
    ASSERT_EQ(ui.progressLogs.size(), 2u);
    EXPECT_TRUE(ui.progressLogs[1].destroyed);
    EXPECT_EQ(ui.progressLogs[1].title, "Loading");
}

TEST(StlLoader, CancelWhileRecordsAreMadeLeavesNoRecords)
{
    // Records are made on other threads while the memory of later ones is still taken; a
    // cancel then takes apart what was made (the sanitizer build reports anything left).
    std::vector<StlTriangle> many(3000, StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::filesystem::path file = writeTestFile(makeTempFolder(), "m.stl", binaryStl(many));
    // Cancelling after 1, 5 and 60 pumps stops the load at different stages, with one reading
    // thread and with several.
    for (unsigned threads : {1u, 3u}) {
        for (int pumps : {1, 5, 60}) {
            RecordingCoreUi ui;
            ui.cancelProgressAfterPumps = pumps;
            CModel model;
            LoaderSTLBin loader(file, &model);
            loader.readThreads = threads;
            // Small tasks make many hand-overs between threads: 3000 triangles give 429 tasks, the
            // last with 4 triangles.
            loader.trianglesPerTask = 7;
            EXPECT_EQ(loader.read(), 1) << threads << " threads, cancel after " << pumps;
            // The object itself stays in the model after a cancel; its faces and vertices must be
            // gone.
            ASSERT_EQ(model.objects.size(), 1u);
            EXPECT_TRUE(model.objects[0]->faces.empty());
            EXPECT_TRUE(model.objects[0]->vertices.empty());
        }
    }
}

TEST(StlLoader, ThreadsGiveTheSameModel)
{
    std::vector<StlTriangle> triangles;
    for (int i = 0; i < 50; ++i) {
        // The coordinates depend on i, so a triangle stored in the wrong place changes the result.
        const float f = static_cast<float>(i);
        triangles.push_back(StlTriangle{f, f * 0.5f, -f, f + 1, 0.25f, f, f, f + 2, 1.0f / (f + 1)});
    }
    const std::filesystem::path file = writeTestFile(makeTempFolder(), "m.stl", binaryStl(triangles));
    CModel whole;
    ASSERT_EQ(LoaderSTLBin(file, &whole).read(), 0);
    for (unsigned threads : {1u, 3u, 8u}) {
        // The 50 triangles become 50 tasks, then 8 tasks with a single triangle in the last, then
        // one task that is not full.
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
            // Each record must be linked as if read in one go: face 49, for example, uses vertices
            // 147 to 149, and its corners point back to it.
            for (std::size_t i = 0; i < object.faces.size(); ++i) {
                const CFace& face = *object.faces[i];
                EXPECT_EQ(face.object, &object);
                EXPECT_EQ(face.materialIndex, -1);
                ASSERT_EQ(face.corners.size(), 3u);
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_EQ(face.corners[k]->vertex, object.vertices[3 * i + k]);
                    EXPECT_EQ(face.corners[k]->face, &face);
                }
            }
        }
    }
}
