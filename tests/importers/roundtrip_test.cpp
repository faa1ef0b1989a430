#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/Document.h"
#include "core/Model.h"
#include "core/Options.h"
#include "core/Pattern.h"
#include "importers/ImportFormats.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/Unfolder.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/ZdkWriter.h"
#include "ImportTestFiles.h"

namespace {

// A face that runs round one square many times: 936 corners over four vertices.
std::string faceRoundOneSquareManyTimes()
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf";
    for (int lap = 0; lap < 234; ++lap)
        text += " 1 2 3 4";
    return text + "\n";
}

// A closed surface with one face that passes a vertex twice (a bow tie of two triangles
// sharing their tip), closed by two triangles below.
const char* kBowTie = "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 2 -1 0\nv -2 -1 0\nv -2 1 0\nv 0 0 -1\n"
                      "f 1 3 4 1 5 6\nf 1 4 3\nf 1 6 5\n";

struct ModelFile {
    const char* name;
    std::string content;
};

std::vector<ModelFile> modelFiles()
{
    std::vector<StlTriangle> tetra = {StlTriangle{0, 0, 0, 0, 1, 0, 1, 0, 0}, StlTriangle{0, 0, 0, 1, 0, 0, 0, 0, 1},
                                      StlTriangle{0, 0, 0, 0, 0, 1, 0, 1, 0}, StlTriangle{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    // A triangle whose first two corners weld into one vertex.
    std::vector<StlTriangle> withSliver = tetra;
    withSliver.push_back(StlTriangle{0, 0, 0, 0, 0, 0, 5, 5, 5});
    const std::string cube = "o Cube\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\n"
                             "v -1 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    return {
        {"cube.obj", cube},
        {"blender.obj", "# Blender 3.6.0\n# www.blender.org\n" + cube},
        {"texture.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nf 1/1 2/1 3/1\n"},
        {"corners.obj", "v 5 6 7\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nvt 0.25 0.75\nf 1/2 2 3\nf 1/2/1 2 3\nf 1//1 2 3\nf 1 2 3\n"},
        {"dropped.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nf 0 1 2\nf 1 2\nf 1 2 4\nf 1/9 2/-5 3\nv 9 9 9\nf -4 -3 -1\n"},
        {"polygons.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 2 0 1\nv 2 1 1\nv 1 1 1\nv 1 2 1\nv 0 2 1\n"
                         "f 1 2 3 4\nf 5 6 7 8 9 10\n"},
        {"groups.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng first\nf 1 2 3\no second one\nf 3 2 1\ng\nf 1 2 3\n"},
        {"continued.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 \\\n2 \\\n3\n"},
        {"laps.obj", faceRoundOneSquareManyTimes()},
        {"bowtie.obj", kBowTie},
        {"tetra.stl", binaryStl(tetra)},
        {"tetra-text.stl", asciiStl(tetra)},
        {"sliver.stl", binaryStl(withSliver)},
    };
}

std::vector<char> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Shape {
    std::vector<std::size_t> faces, corners, edges;
    std::vector<std::array<double, 3>> positions;
    std::size_t parts = 0;
    bool operator==(const Shape&) const = default;
};

Shape shapeOf(const GFdoc& doc)
{
    Shape s;
    for (const CModelObject* o : doc.model->objects) {
        s.faces.push_back(o->faces.size());
        s.edges.push_back(o->edges.size());
        std::size_t corners = 0;
        for (const CFace* f : o->faces)
            corners += f->corners.size();
        s.corners.push_back(corners);
    }
    s.positions = vertexPositions(*doc.model);
    s.parts = doc.pattern ? doc.pattern->parts.size() : 0;
    return s;
}

} // namespace

// Whatever the importers load, unfolded or not, saves to a work file that opens again with the
// same model and saves again to the same bytes.
TEST(ImportRoundTrip, EveryImportedModelSavesAndOpensAgain)
{
    RecordingCoreUi ui;
    resetOptionsToDefaults();
    const std::filesystem::path folder = makeTempFolder("roundtrip");
    for (const ModelFile& file : modelFiles()) {
        for (bool unfolded : {false, true}) {
            SCOPED_TRACE(std::string(file.name) + (unfolded ? " unfolded" : ""));
            const std::filesystem::path path = writeTestFile(folder, file.name, file.content);
            GFdoc* previous = g_pGFdoc;
            auto doc = std::make_unique<GFdoc>();
            g_pGFdoc = doc.get();
            ASSERT_EQ(importModelFile(path, doc.get(), false), 0);
            if (unfolded) {
                doc->modelScale = 10.0;
                doc->model->computeBoundingBox();
                doc->model->linkMirrorEdges();
                CUnfolder unfolder;
                doc->pattern = unfolder.unfold(doc->model);
                ASSERT_NE(doc->pattern, nullptr);
            }
            const std::filesystem::path saved = folder / (std::string(file.name) + ".zdk");
            ASSERT_EQ(ZdkWriter(*doc, saved).write(), 0);

            auto read = std::make_unique<GFdoc>();
            g_pGFdoc = read.get();
            ASSERT_EQ(loadWorkFileV4(saved, read.get(), 0), 0);
            EXPECT_TRUE(shapeOf(*read) == shapeOf(*doc));
            const std::filesystem::path again = folder / (std::string(file.name) + ".again.zdk");
            ASSERT_EQ(ZdkWriter(*read, again).write(), 0);
            EXPECT_EQ(fileBytes(again), fileBytes(saved));
            g_pGFdoc = previous;
        }
    }
}
