// The LightWave and 3D Studio rows through the whole import, as the open routine runs it.
#include <gtest/gtest.h>

#include "BinaryModelFiles.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// Corners 0 to 3 lie at z = -1 and corner i + 4 stands straight above corner i. The cube is
// symmetric about all three axis planes, so its edges do have mirror twins that a linking pass
// could find.
const std::vector<Point3f> kCube = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Each quad winds counter-clockwise seen from outside: 0, 3, 2 turns towards -z, out of the
// bottom.
const std::vector<std::vector<int>> kCubeQuads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                  {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

std::string cubeLwo()
{
    return lwoForm("LWO2", lwo2Layer(0, "Cube") + lwoPoints(kCube) + lwo2Polygons(kCubeQuads));
}

std::string cube3ds()
{
    std::vector<std::array<int, 3>> triangles;
    // Cuts each quad along its q[0]-q[2] diagonal and keeps the winding: {0, 3, 2, 1} gives 0 3 2
    // and 0 2 1, twelve triangles in all.
    for (const auto& q : kCubeQuads) {
        triangles.push_back({q[0], q[1], q[2]});
        triangles.push_back({q[0], q[2], q[3]});
    }
    return tdsFile(tdsObject("Cube", tdsMesh(tdsVertices(kCube) + tdsFaces(triangles))));
}

} // namespace

TEST(BinaryImportRows, NoScaleHintAndNoTwinLinks)
{
    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();
    const std::pair<const char*, std::string> files[] = {{"cube.lwo", cubeLwo()}, {"cube.3ds", cube3ds()}};
    for (const auto& [name, bytes] : files) {
        std::filesystem::path file = writeTestFile(folder, name, bytes);
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        ASSERT_EQ(importModelFile(file, &doc, false), 0) << name;
        EXPECT_DOUBLE_EQ(doc.importDefaultScale, 0.0) << name;
        EXPECT_FALSE(doc.linkTwinsAfterLoad) << name;
        // Fatal, because the lines below index objects[0].
        ASSERT_EQ(doc.model->objects.size(), 1u) << name;
        EXPECT_EQ(doc.model->objects[0]->name, "Cube") << name;
        // A lower bound serves both files: a cube has 12 edges, and cutting its six sides into
        // triangles can add up to six diagonals.
        EXPECT_GE(doc.model->objects[0]->edges.size(), 12u) << name;
        EXPECT_EQ(mirroredEdgeCount(*doc.model), 0) << name << ": the symmetric cube's edges are not linked";
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(BinaryImportRows, FailureLeavesTheOpenDocumentAlone)
{
    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();
    GFdoc current;
    GFdoc* const previous = g_pGFdoc;
    // The global points at a local from here on, so the loop uses only EXPECT checks: a failed
    // ASSERT would return before the pointer is restored.
    g_pGFdoc = &current;
    // Sixty bytes end inside the geometry, as eight corners of three 4-byte floats alone take 96.
    const std::pair<const char*, std::string> files[] = {{"cut.lwo", cubeLwo().substr(0, 60)},
                                                         {"cut.3ds", cube3ds().substr(0, 60)}};
    for (const auto& [name, bytes] : files) {
        std::filesystem::path file = writeTestFile(folder, name, bytes);
        auto fresh = std::make_unique<GFdoc>();
        fresh->model = new CModel(fresh.get());
        EXPECT_EQ(importModelFile(file, fresh.get(), false), kImportFailed) << name;
        EXPECT_EQ(g_pGFdoc, &current);
        // Stays null unless the import writes to the open document instead of the one passed in.
        EXPECT_EQ(current.model, nullptr);
    }
    g_pGFdoc = previous;
    EXPECT_TRUE(ui.messages.empty()) << "the caller reports the failure";
}
