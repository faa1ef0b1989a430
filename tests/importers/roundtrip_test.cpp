#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/Unfolder.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/ZdkWriter.h"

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

namespace {

// A prism over the polygon (x, y) from z = 0 to z = depth as OBJ text: the two caps are faces
// of all the polygon's corners, the sides quads.
std::string prismObj(const std::vector<std::array<double, 2>>& polygon, double depth)
{
    std::ostringstream out;
    out.precision(17);
    const std::size_t n = polygon.size();
    for (double z : {0.0, depth})
        for (const auto& p : polygon)
            out << "v " << p[0] << ' ' << p[1] << ' ' << z << '\n';
    out << 'f';
    for (std::size_t i = n; i-- > 0;)
        out << ' ' << i + 1;
    out << "\nf";
    for (std::size_t i = 0; i < n; ++i)
        out << ' ' << n + i + 1;
    out << '\n';
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        out << "f " << i + 1 << ' ' << j + 1 << ' ' << n + j + 1 << ' ' << n + i + 1 << '\n';
    }
    return out.str();
}

// Corners round a ring whose radius shrinks from corner to corner: of any four corners in a
// row the diagonal from the first is the longer one, whichever corner comes first.
std::vector<std::array<double, 2>> shrinkingRing(int corners)
{
    std::vector<std::array<double, 2>> ring;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2.0 * M_PI * i / corners;
        const double radius = 5.0 - 2.4 * i / corners;
        ring.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return ring;
}

// An extruded letter C: an arc of many short sides and straight ends split into short pieces,
// so that runs of flaps along straight outlines merge, some into triangles.
std::vector<std::array<double, 2>> letterC()
{
    std::vector<std::array<double, 2>> outline;
    auto at = [](double radius, double angle) { return std::array<double, 2>{radius * std::cos(angle), radius * std::sin(angle)}; };
    const double first = M_PI / 4, last = M_PI / 4 + 1.5 * M_PI;
    for (int i = 0; i <= 24; ++i)
        outline.push_back(at(4.0, first + (last - first) * i / 24));
    for (int i = 1; i < 6; ++i) // the stroke's end, cut straight across in short pieces
        outline.push_back(at(4.0 - 0.25 * i, last));
    for (int i = 24; i >= 0; --i)
        outline.push_back(at(2.5, first + (last - first) * i / 24));
    for (int i = 1; i < 6; ++i)
        outline.push_back(at(2.5 + 0.25 * i, first));
    return outline;
}

// A flat L-shaped frame with walls, all in triangles, like a floor-plan wall exported from a
// modeller: an outer and an inner L, joined above, below and by the two walls.
std::string lFrameObj()
{
    const double outer[6][2] = {{5, 0}, {345, 0}, {345, 360}, {805, 360}, {805, 860}, {5, 860}};
    const double inner[6][2] = {{20, 15}, {330, 15}, {330, 375}, {790, 375}, {790, 845}, {20, 845}};
    std::ostringstream out;
    for (double z : {8.0, 28.0}) {
        for (const auto& p : outer)
            out << "v " << p[0] << ' ' << p[1] << ' ' << z << '\n';
        for (const auto& p : inner)
            out << "v " << p[0] << ' ' << p[1] << ' ' << z << '\n';
    }
    // Vertex numbers: outer o(i) = i + 1, inner n(i) = i + 7 at z 8; +12 at z 28.
    auto quad = [&](int a, int b, int c, int d) {
        out << "f " << a << ' ' << b << ' ' << c << "\nf " << a << ' ' << c << ' ' << d << '\n';
    };
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        quad(1 + j, 1 + i, 7 + i, 7 + j);              // bottom ring
        quad(13 + i, 13 + j, 19 + j, 19 + i);          // top ring
        quad(1 + i, 1 + j, 13 + j, 13 + i);            // outer wall
        quad(7 + j, 7 + i, 19 + i, 19 + j);            // inner wall
    }
    return out.str();
}

struct PartBox {
    double x, y, width, height;
};

std::vector<PartBox> partBoxes(const GFdoc& doc)
{
    std::vector<PartBox> boxes;
    for (const TKpart* part : doc.pattern->parts)
        boxes.push_back({part->x, part->y, part->width, part->height});
    return boxes;
}

} // namespace

// Models shaped like the files whose saves changed on reload (faces of five and eighteen
// corners, lettering whose straight outlines carry merged flaps, a triangulated wall frame):
// unfolded by both methods as the Unfold command does it, saved, opened and saved again, they
// give the same bytes, and every part keeps its box.
TEST(ImportRoundTrip, UnfoldedModelsSaveOpenAndSaveToTheSameBytes)
{
    RecordingCoreUi ui;
    resetOptionsToDefaults();
    const std::filesystem::path folder = makeTempFolder("roundtrip-unfolded");
    struct Case {
        const char* name;
        std::string obj;
        double scale;
    };
    const Case cases[] = {
        {"pentagon.obj", prismObj(shrinkingRing(5), 2.0), 20.0},
        {"eighteen.obj", prismObj(shrinkingRing(18), 1.0), 20.0},
        {"letter.obj", prismObj(letterC(), 1.5), 20.0},
        {"letter-large.obj", prismObj(letterC(), 1.5), 60.0},
        {"frame.obj", lFrameObj(), 0.1},
        {"frame-large.obj", lFrameObj(), 500.0},
    };
    for (const Case& c : cases) {
        for (int method : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (method == 1 ? " fast" : " standard"));
            iUnfoldMethod = method;
            GFdoc* previous = g_pGFdoc;
            auto doc = std::make_unique<GFdoc>();
            g_pGFdoc = doc.get();
            ASSERT_EQ(importModelFile(writeTestFile(folder, c.name, c.obj), doc.get(), false), 0);
            doc->modelScale = c.scale;
            doc->model->computeBoundingBox();
            doc->model->linkMirrorEdges();
            CUnfolder unfolder;
            doc->pattern = unfolder.unfold(doc->model);
            ASSERT_NE(doc->pattern, nullptr);
            // What the Unfold command does with the new pattern.
            doc->modelScale = doc->pattern->patternScale;
            ASSERT_TRUE(g_autoMergeFlaps);
            refreshAllFlapMerges(doc->pattern);

            const std::filesystem::path saved = folder / (std::string(c.name) + ".zdk");
            ASSERT_EQ(ZdkWriter(*doc, saved).write(), 0);
            auto read = std::make_unique<GFdoc>();
            g_pGFdoc = read.get();
            ASSERT_EQ(loadWorkFileV4(saved, read.get(), 0), 0);
            const std::filesystem::path again = folder / (std::string(c.name) + ".again.zdk");
            ASSERT_EQ(ZdkWriter(*read, again).write(), 0);
            EXPECT_TRUE(fileBytes(again) == fileBytes(saved));

            const std::vector<PartBox> before = partBoxes(*doc), after = partBoxes(*read);
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t i = 0; i < before.size(); ++i) {
                EXPECT_NEAR(after[i].x, before[i].x, 1e-9) << "part " << i;
                EXPECT_NEAR(after[i].y, before[i].y, 1e-9) << "part " << i;
                EXPECT_NEAR(after[i].width, before[i].width, 1e-9) << "part " << i;
                EXPECT_NEAR(after[i].height, before[i].height, 1e-9) << "part " << i;
            }
            g_pGFdoc = previous;
        }
    }
    iUnfoldMethod = 0;
}
