/*
 * Runs DXF text through LoaderDXF and checks the model it leaves: corners, welded vertices,
 * layers, materials, polyface meshes, progress and failures. The text is built in steps: number
 * formats a coordinate, face writes an entity from such numbers, and dxf wraps the entities in a
 * section. load then writes the text to a temporary folder, runs the loader and returns a Loaded
 * with the model, the result and the recorded user interface. A result of 0 is a finished load, 1
 * a file that could not be read and 2 a cancelled one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Document.h"
#include "core/Material.h"
#include "core/Model.h"
#include "importers/LoaderDXF.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "FlatFaces.h"
#include "ImportTestFiles.h"

namespace fs = std::filesystem;

namespace {

using Point = std::array<double, 3>;

// Twelve significant digits keep the small offsets the tests depend on: 1 + 1e-9 is written as
// 1.000000001, where std::to_string would give 1.000000.
std::string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", v);
    return text;
}

// A 3DFACE entity; a layer or colour of "" / -1 leaves its group out.
std::string face(const std::vector<Point>& corners, const std::string& layer = "", int colour = -1,
                 const char* name = "3DFACE")
{
    std::string out = std::string("  0\n") + name + "\n";
    if (!layer.empty())
        out += "  8\n" + layer + "\n";
    // The group code is made of the axis and the corner: the z of the fourth corner is 10 * 3 + 3
    // = 33. With three corners, the groups 13, 23 and 33 are left out altogether.
    for (std::size_t i = 0; i < corners.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            out += " " + std::to_string(10 * (axis + 1) + int(i)) + "\n" + number(corners[i][std::size_t(axis)]) + "\n";
    if (colour != -1)
        out += " 62\n" + std::to_string(colour) + "\n";
    return out;
}

// The entities must end in a line break, since the ENDSEC group follows them directly. There is no
// header section.
std::string dxf(const std::string& entities)
{
    return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

// What one load leaves behind. The members are built in this order and destroyed in reverse, so
// the user interface outlives the model. The result starts at -1, which is none of the codes the
// tests expect from a load.
struct Loaded {
    RecordingCoreUi ui;
    std::unique_ptr<CModel> model = std::make_unique<CModel>();
    int result = -1;

    // Gives the first object of that name, or null when there is none. The object belongs to the
    // model and lives only as long as this Loaded, so the caller must hold on to that.
    const CModelObject* object(const std::string& name) const
    {
        for (const CModelObject* o : model->objects)
            if (o->name == name)
                return o;
        return nullptr;
    }
};

std::unique_ptr<Loaded> load(const std::string& text, int cancelAfterPumps = -1)
{
    auto out = std::make_unique<Loaded>();
    // This has to be set before load() runs, because the cancel happens during the load.
    out->ui.cancelProgressAfterPumps = cancelAfterPumps;
    LoaderDXF loader(writeTestFile(makeTempFolder("dxf"), "model.dxf", text), out->model.get());
    out->result = loader.load();
    return out;
}

// The corners of the unit square in order round it: all four make a convex quad, and any three a
// triangle.
const Point a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};

} // namespace

// A 3DFACE has room for four corners, so a triangle repeats one of them. Only an exact repeat, of
// the third or of the first corner, drops the fourth; a corner 1e-9 away is still counted, even
// though it welds to the same vertex.
TEST(DxfLoader, FourthCornerOnTheThirdGivesATriangle)
{
    auto l = load(dxf(face({a, b, c, c}, "L") + face({a, b, c, {1, 1 + 1e-9, 0}}, "L") + face({a, b, c, a}, "M") +
                      face({a, b, c, d}, "M")));
    ASSERT_EQ(l->result, 0);
    const CModelObject* onL = l->object("L");
    ASSERT_NE(onL, nullptr);
    ASSERT_EQ(onL->faces.size(), 2u);
    EXPECT_EQ(onL->faces[0]->corners.size(), 3u);
    // 1e-9 away: a quadrilateral whose last two corners weld into one vertex.
    ASSERT_EQ(onL->faces[1]->corners.size(), 4u);
    EXPECT_EQ(onL->faces[1]->corners[2]->vertex, onL->faces[1]->corners[3]->vertex);
    const CModelObject* onM = l->object("M");
    ASSERT_NE(onM, nullptr);
    EXPECT_EQ(onM->faces[0]->corners.size(), 3u); // fourth on the first
    EXPECT_EQ(onM->faces[1]->corners.size(), 4u);
    // The start object stays, empty.
    EXPECT_EQ(l->model->objects.front()->name, "");
    EXPECT_TRUE(l->model->objects.front()->faces.empty());
}

TEST(DxfLoader, CornersWeldOnOneLayerOnly)
{
    // The two points lie on either side of the weld distance as seen from b: 5e-5 away must weld,
    // 2e-4 away must not.
    const Point near{1 + 5e-5, 0, 0}, far{1 + 2e-4, 0, 0};
    // The face with b comes first, so that the near point finds a vertex to weld to. The same face
    // on "Other" must get vertices of its own.
    auto l = load(dxf(face({a, b, c}, "L") + face({near, d, a}, "L") + face({near, d, a}, "Other") + face({far, c, d}, "L")));
    ASSERT_EQ(l->result, 0);
    const CModelObject* onL = l->object("L");
    ASSERT_EQ(onL->faces.size(), 3u);
    EXPECT_EQ(onL->faces[1]->corners[0]->vertex, onL->faces[0]->corners[1]->vertex);
    EXPECT_EQ(onL->faces[1]->corners[2]->vertex, onL->faces[0]->corners[0]->vertex);
    EXPECT_NE(onL->faces[2]->corners[0]->vertex, onL->faces[0]->corners[1]->vertex);
    // Nine corners share these five vertices; the near point adds none because it became b.
    EXPECT_EQ(onL->vertices.size(), 5u); // a, b, c, d and far
    EXPECT_EQ(l->object("Other")->vertices.size(), 3u);
}

// Materials are made in the order in which colours first appear. The colours 1, 1, none, 256 and 7
// give Color001, Color256 and Color007 at indices 0, 1 and 2; the repeated 1 reuses index 0, and
// the face without a colour keeps -1.
TEST(DxfLoader, ColoursBecomeSharedMaterials)
{
    auto l = load(dxf(face({a, b, c}, "L", 1) + face({a, c, d}, "L", 1) + face({a, b, d}, "L") + face({b, c, d}, "L", 256) +
                      face({b, c, d}, "L", 7)));
    ASSERT_EQ(l->result, 0);
    const CModelObject* o = l->object("L");
    ASSERT_EQ(l->model->materials.size(), 3u);
    const CMaterial& red = *l->model->materials[0];
    EXPECT_EQ(red.name, "Color001");
    for (const float* colour : {red.ambient, red.diffuse, red.displayColour}) {
        EXPECT_FLOAT_EQ(colour[0], 1.0f);
        EXPECT_FLOAT_EQ(colour[1], 0.0f);
        EXPECT_FLOAT_EQ(colour[2], 0.0f);
    }
    EXPECT_EQ(o->faces[0]->materialIndex, 0);
    EXPECT_EQ(o->faces[1]->materialIndex, 0);
    EXPECT_EQ(o->faces[2]->materialIndex, -1);
    // A number outside the palette names its material and keeps the default colours.
    const CMaterial& byLayer = *l->model->materials[1];
    EXPECT_EQ(byLayer.name, "Color256");
    // Comparing with a newly made material keeps the check right when the default colours change.
    const CMaterial fresh;
    EXPECT_FLOAT_EQ(byLayer.diffuse[0], fresh.diffuse[0]);
    EXPECT_EQ(l->model->materials[2]->name, "Color007");
}

// The comparison allows only a few units in the last place of a double, so the palette has to hold
// the very decimals listed here: 0.4063 in row 23 would not match 0.40625.
TEST(DxfLoader, PaletteRows)
{
    const struct {
        int number;
        std::array<double, 3> colour;
    } rows[] = {
        {1, {1, 0, 0}},           {7, {0, 0, 0}},          {10, {1, 0, 0}},           {11, {1, 0.5, 0.5}},
        {12, {0.65, 0, 0}},       {13, {0.65, 0.325, 0.325}}, {23, {0.65, 0.4063, 0.325}}, {30, {1, 0.5, 0}},
        {140, {0, 0.75, 1}},      {249, {0.15, 0.075, 0.0938}}, {250, {0.33, 0.33, 0.33}}, {255, {1, 1, 1}},
    };
    for (const auto& row : rows)
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(aciColour(row.number)[i], row.colour[i]) << row.number << " " << i;
}

TEST(DxfLoader, LayersEntityNamesAndPolyfaces)
{
    // No group 8: the layer last named by an earlier entity (none yet: the start object).
    auto l = load(dxf(face({a, b, c}) + face({a, b, c}, "Walls") + face({a, c, d}) + face({a, b, c}, "", -1, "3dface") +
                      face({a, b, c}, "", -1, "3DFace") + "  0\nLINE\n 10\n5\n"));
    ASSERT_EQ(l->result, 0);
    // Only the first face lands here, as no layer had been named before it.
    EXPECT_EQ(l->model->objects.front()->faces.size(), 1u);
    // The three are the face that names the layer, the one after it and the "3dface" one; the last
    // two inherit the layer.
    EXPECT_EQ(l->object("Walls")->faces.size(), 3u); // "3DFace" is not read

    // A layer line is read whole, blanks and all.
    auto named = load(dxf(face({a, b, c}, "Layer with blanks ")));
    EXPECT_NE(named->object("Layer with blanks "), nullptr);

    // Flags of 192 (128 + 64) mark a vertex that gives a position; 128 alone marks a face record.
    auto vertex = [](const Point& p, int flags) {
        return "  0\nVERTEX\n  8\nP\n 10\n" + number(p[0]) + "\n 20\n" + number(p[1]) + "\n 30\n" + number(p[2]) + "\n 70\n" +
               std::to_string(flags) + "\n";
    };
    // The groups 71 to 74 take up to four vertex numbers, counted from 1. The record's own
    // position is a row of zeros and must not become a vertex.
    auto record = [](std::vector<int> indices) {
        std::string out = "  0\nVERTEX\n  8\nP\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
        for (std::size_t i = 0; i < indices.size(); ++i)
            out += " " + std::to_string(71 + i) + "\n" + std::to_string(indices[i]) + "\n";
        return out;
    };
    // There is no POLYLINE before these vertices, so the flags alone have to tell positions from
    // records.
    auto poly = load(dxf(vertex(a, 192) + vertex(b, 192) + vertex(c, 192) + vertex(d, 192) + record({1, -2, 3}) +
                         record({1, 2, 0, 9})));
    ASSERT_EQ(poly->result, 0);
    const CModelObject* p = poly->object("P");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->faces.size(), 2u);
    ASSERT_EQ(p->faces[0]->corners.size(), 3u);
    // The -2 in the record means the second vertex with a hidden edge, so the sign must be dropped
    // before looking it up.
    EXPECT_EQ(p->faces[0]->corners[1]->vertex, p->vertices[1]);
    EXPECT_EQ(p->faces[0]->materialIndex, -1);
    // Index 0 and an index beyond the list leave their corners out.
    EXPECT_EQ(p->faces[1]->corners.size(), 2u);
}

// Several polyface meshes on one layer, written as a CAD program writes them (POLYLINE, its
// VERTEX entities, SEQEND): the face records of each mesh number that mesh's own vertices.
TEST(DxfLoader, EachPolyfaceMeshNumbersItsOwnVertices)
{
    struct Mesh {
        std::vector<Point> vertices;
        std::vector<std::vector<int>> faces; // 1-based, negative marks an invisible edge
    };
    // The bits of k choose the side on each axis: k = 5 (binary 101) is the corner at full width
    // and full depth but at the lower y. The -3 in the fifth face brings a hidden edge into every
    // box.
    auto box = [](const Point& o, double w, double h, double dz) {
        std::vector<Point> v;
        for (int k = 0; k < 8; ++k)
            v.push_back({o[0] + ((k & 1) ? w : 0), o[1] + ((k & 2) ? h : 0), o[2] + ((k & 4) ? dz : 0)});
        return Mesh{v, {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, -3}, {2, 4, 8, 6}}};
    };
    // The meshes have no point in common, so a record that looked up another mesh's vertices would
    // give corners that fail the comparison below. The third has four vertices where the others
    // have eight, so a fixed step from mesh to mesh would not work either.
    const std::vector<Mesh> meshes = {box({-362.985, -59.5, 115}, 10, 5, 1), box({44.535, -50, 87.428}, 3, 4, 5),
                                      Mesh{{{0, 0, 300}, {7, 0, 300}, {0, 7, 300}, {7, 7, 301}}, {{1, 2, 3}, {2, 4, 3}}},
                                      box({1000, 2000, 3000}, 0.5, 0.5, 0.5)};
    // Every entity gets the same handle, owner, line type and colour groups, which the loader has
    // to pass over on its way to the coordinates. The layer is "0" throughout, so all the meshes
    // end up in one object.
    auto entityHead = [](const char* name, const char* subclass) {
        return std::string("  0\n") + name + "\n  5\n48\n330\n1F\n100\nAcDbEntity\n  8\n0\n  6\nDurchgehend\n 62\n     7\n100\n" +
               subclass + "\n";
    };
    std::string text;
    for (const Mesh& mesh : meshes) {
        text += entityHead("POLYLINE", "AcDbPolyFaceMesh") + " 66\n     1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n    64\n 71\n" +
                std::to_string(mesh.vertices.size()) + "\n 72\n" + std::to_string(mesh.faces.size()) + "\n";
        for (const Point& p : mesh.vertices)
            text += entityHead("VERTEX", "AcDbVertex") + "100\nAcDbPolyFaceMeshVertex\n 10\n" + number(p[0]) + "\n 20\n" +
                    number(p[1]) + "\n 30\n" + number(p[2]) + "\n 70\n   192\n";
        for (const std::vector<int>& f : mesh.faces) {
            text += entityHead("VERTEX", "AcDbFaceRecord") + " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n";
            for (std::size_t i = 0; i < f.size(); ++i)
                text += " " + std::to_string(71 + i) + "\n" + std::to_string(f[i]) + "\n";
        }
        text += "  0\nSEQEND\n  5\n57\n330\n48\n100\nAcDbEntity\n  8\n0\n  6\nDurchgehend\n 62\n     7\n";
    }
    auto l = load(dxf(text));
    ASSERT_EQ(l->result, 0);
    const CModelObject* layer = l->object("0");
    ASSERT_NE(layer, nullptr);
    // The expected faces are listed mesh by mesh in the order of the file, and the loader has to
    // keep that order.
    std::vector<std::vector<Point>> expected;
    for (const Mesh& mesh : meshes)
        for (const std::vector<int>& f : mesh.faces) {
            expected.emplace_back();
            for (int index : f)
                expected.back().push_back(mesh.vertices[std::size_t(std::abs(index) - 1)]);
        }
    // The counts are asserted, here and for each face, because the loops below index both lists
    // together.
    ASSERT_EQ(layer->faces.size(), expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) {
        ASSERT_EQ(layer->faces[f]->corners.size(), expected[f].size()) << "face " << f;
        for (std::size_t i = 0; i < expected[f].size(); ++i) {
            const CVertex* v = layer->faces[f]->corners[i]->vertex;
            EXPECT_EQ((Point{v->x, v->y, v->z}), expected[f][i]) << "face " << f << " corner " << i;
        }
    }
}

TEST(DxfLoader, ProgressRisesAndCancelStops)
{
    // About 30 MB of faces, each with a long comment.
    std::string entities;
    // Group 999 is a DXF comment. It adds 405 bytes to each face, so the text reaches its size
    // with far fewer faces than bare entities would need.
    const std::string comment = "999\n" + std::string(400, 'x') + "\n";
    for (int i = 0; entities.size() < (30u << 20); ++i)
        entities += face({{double(i), 0, 0}, {double(i) + 1, 0, 0}, {double(i), 1, 0}}, "L") + comment;
    const std::string text = dxf(entities);
    auto l = load(text);
    ASSERT_EQ(l->result, 0);
    ASSERT_EQ(l->ui.progressLogs.size(), 1u);
    const auto& positions = l->ui.progressLogs[0].positions;
    // The positions must rise strictly, so at least 90 of them up to 100 means a step for nearly
    // every percent.
    ASSERT_GE(positions.size(), 90u);
    for (std::size_t i = 1; i < positions.size(); ++i)
        ASSERT_GT(positions[i], positions[i - 1]);
    EXPECT_EQ(positions.back(), 100);

    // The load is stopped after five pumps. The faces read by then stay in the model, so the layer
    // exists but holds fewer faces than after the full load.
    auto cancelled = load(text, 5);
    EXPECT_EQ(cancelled->result, 2);
    EXPECT_LT(cancelled->object("L")->faces.size(), l->object("L")->faces.size());
}

TEST(DxfLoader, UnreadableFilesGiveOne)
{
    auto model = std::make_unique<CModel>();
    RecordingCoreUi ui;
    const fs::path folder = makeTempFolder("dxfbad");
    EXPECT_EQ(LoaderDXF(folder / "missing.dxf", model.get()).load(), 1);
    // A folder exists as a path but cannot be read as a file, so it has to fail like the missing
    // one.
    EXPECT_EQ(LoaderDXF(folder, model.get()).load(), 1);
    // A failed open leaves the model untouched, without even the empty start object, and the
    // loader reports it through its result alone.
    EXPECT_TRUE(model->objects.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// A quad that turns both ways comes in as the triangles that cover it (with its colour), so that
// it is drawn and unfolded in its own shape; a convex quad stays whole.
TEST(DxfLoader, ConcaveQuadsAreCutInsideTheirOutline)
{
    // The outline a, tip, top, notch turns inwards at the notch and has an area of 1. Cut from tip
    // to notch, it gives two triangles of 0.5 each. A cut from a to top would give triangles of 2
    // and 1, together 3, so the area shows which cut was made.
    const Point tip{2, 1, 0}, notch{1, 1, 0}, top{0, 2, 0};
    // These entities carry no colour, which is why the material check below expects -1 for them
    // and 0 for layer "L".
    auto polyface = [](const std::vector<Point>& corners) {
        std::string out;
        for (const Point& p : corners)
            out += "  0\nVERTEX\n  8\nP\n 10\n" + number(p[0]) + "\n 20\n" + number(p[1]) + "\n 30\n" + number(p[2]) + "\n 70\n192\n";
        out += "  0\nVERTEX\n  8\nP\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
        for (std::size_t i = 0; i < corners.size(); ++i)
            out += " " + std::to_string(71 + i) + "\n" + std::to_string(i + 1) + "\n";
        return out;
    };
    const struct {
        const char* name;
        std::string entities;
        std::size_t faces;
        double area; // of the outline
    } cases[] = {
        {"arrow head 3DFACE", face({a, tip, top, notch}, "L", 1), 2, 1},
        {"arrow head polyface record", polyface({a, tip, top, notch}), 2, 1},
        {"square 3DFACE", face({a, b, c, d}, "L", 1), 1, 1},
    };
    const fs::path folder = makeTempFolder("dxf-concave");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = load(dxf(c.entities));
        ASSERT_EQ(l->result, 0);
        // The layer's object comes after the empty start object, so the last one holds the faces
        // in each case.
        const CModelObject& object = *l->model->objects.back();
        ASSERT_EQ(object.faces.size(), c.faces);
        for (const CFace* f : object.faces)
            EXPECT_EQ(f->materialIndex, object.name == "L" ? 0 : -1);
        EXPECT_TRUE(l->ui.messages.empty());
        EXPECT_NEAR(flatfaces::cover(*l->model).fanArea, c.area, 1e-12) << "each face drawn from its corners";
        RecordingCoreUi ui;
        EXPECT_NEAR(flatfaces::unfoldedArea(writeTestFile(folder, "model.dxf", dxf(c.entities))), c.area, 1e-9)
            << "laid flat in its own shape";
    }
}
