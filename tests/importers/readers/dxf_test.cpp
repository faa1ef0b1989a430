#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlatFaces.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderDXF.h"
#include "importers/readers/LoaderResults.h"
#include "importers/run/ImportBudget.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

using Point = std::array<double, 3>;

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
    for (std::size_t i = 0; i < corners.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            out += " " + std::to_string(10 * (axis + 1) + int(i)) + "\n" + number(corners[i][std::size_t(axis)]) + "\n";
    if (colour != -1)
        out += " 62\n" + std::to_string(colour) + "\n";
    return out;
}

std::string dxf(const std::string& entities)
{
    return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

struct Loaded {
    RecordingCoreUi ui;
    std::unique_ptr<CModel> model = std::make_unique<CModel>();
    int result = -1;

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
    out->ui.cancelProgressAfterPumps = cancelAfterPumps;
    LoaderDXF loader(writeTestFile(makeTempFolder("dxf"), "model.dxf", text), out->model.get());
    out->result = loader.load();
    return out;
}

const Point a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};

} // namespace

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
    const Point near{1 + 5e-5, 0, 0}, far{1 + 2e-4, 0, 0};
    auto l = load(dxf(face({a, b, c}, "L") + face({near, d, a}, "L") + face({near, d, a}, "Other") + face({far, c, d}, "L")));
    ASSERT_EQ(l->result, 0);
    const CModelObject* onL = l->object("L");
    ASSERT_EQ(onL->faces.size(), 3u);
    EXPECT_EQ(onL->faces[1]->corners[0]->vertex, onL->faces[0]->corners[1]->vertex);
    EXPECT_EQ(onL->faces[1]->corners[2]->vertex, onL->faces[0]->corners[0]->vertex);
    EXPECT_NE(onL->faces[2]->corners[0]->vertex, onL->faces[0]->corners[1]->vertex);
    EXPECT_EQ(onL->vertices.size(), 5u); // a, b, c, d and far
    EXPECT_EQ(l->object("Other")->vertices.size(), 3u);
}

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
    const CMaterial fresh;
    EXPECT_FLOAT_EQ(byLayer.diffuse[0], fresh.diffuse[0]);
    EXPECT_EQ(l->model->materials[2]->name, "Color007");
}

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
    EXPECT_EQ(l->model->objects.front()->faces.size(), 1u);
    EXPECT_EQ(l->object("Walls")->faces.size(), 3u); // "3DFace" is not read

    // A layer line is read whole, blanks inside and all; the blanks ending it are no part of it.
    auto named = load(dxf(face({a, b, c}, "Layer with blanks \t")));
    EXPECT_NE(named->object("Layer with blanks"), nullptr);

    auto vertex = [](const Point& p, int flags) {
        return "  0\nVERTEX\n  8\nP\n 10\n" + number(p[0]) + "\n 20\n" + number(p[1]) + "\n 30\n" + number(p[2]) + "\n 70\n" +
               std::to_string(flags) + "\n";
    };
    auto record = [](std::vector<int> indices) {
        std::string out = "  0\nVERTEX\n  8\nP\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
        for (std::size_t i = 0; i < indices.size(); ++i)
            out += " " + std::to_string(71 + i) + "\n" + std::to_string(indices[i]) + "\n";
        return out;
    };
    auto poly = load(dxf(vertex(a, 192) + vertex(b, 192) + vertex(c, 192) + vertex(d, 192) + record({1, -2, 3}) +
                         record({1, 2, 0, 9})));
    ASSERT_EQ(poly->result, 0);
    const CModelObject* p = poly->object("P");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->faces.size(), 2u);
    ASSERT_EQ(p->faces[0]->corners.size(), 3u);
    EXPECT_EQ(p->faces[0]->corners[1]->vertex, p->vertices[1]);
    EXPECT_EQ(p->faces[0]->materialIndex, -1);
    // Index 0 and an index beyond the list leave their corners out.
    EXPECT_EQ(p->faces[1]->corners.size(), 2u);
}

// Layer names come in as the text they are: in the code page the header names (as CAD programs
// before the 2007 format write them), as UTF-8 from the 2007 format on, found from their bytes
// when the header names none, with the escapes of letters outside the code page decoded.
TEST(DxfLoader, LayerNamesInTheFilesCodePage)
{
    const auto in = [](const char* utf8, int codePage) { return utf8ToCodePage(utf8, codePage).value(); };
    const auto header = [](const std::string& version, const std::string& codePage) {
        std::string out = "  0\nSECTION\n  2\nHEADER\n";
        if (!version.empty())
            out += "  9\n$ACADVER\n  1\n" + version + "\n";
        if (!codePage.empty())
            out += "  9\n$DWGCODEPAGE\n  3\n" + codePage + "\n";
        return out + "  0\nENDSEC\n";
    };
    const struct {
        const char* what;
        std::string header;
        std::vector<std::pair<std::string, std::string>> layers; // the bytes written, the name read
    } cases[] = {
        {"Czech", header("AC1015", "ANSI_1250"), {{in("Stěna_hlavní", 1250), "Stěna_hlavní"}}},
        {"Russian", header("AC1015", "ANSI_1251"), {{in("Стена", 1251), "Стена"}}},
        {"Greek", header("AC1015", "ANSI_1253"), {{in("Τοίχος", 1253), "Τοίχος"}}},
        {"Western", header("AC1015", "ANSI_1252"), {{in("Wände", 1252), "Wände"}}},
        {"Japanese", header("AC1015", "ANSI_932"), {{in("外壁", 932), "外壁"}, {in("ｶﾍﾞ", 932), "ｶﾍﾞ"}}},
        {"Simplified Chinese", header("AC1015", "ANSI_936"), {{in("墙体", 936), "墙体"}, {in("木", 936), "木"}}},
        {"Korean", header("AC1015", "ANSI_949"), {{in("벽체", 949), "벽체"}}},
        {"Traditional Chinese", header("AC1015", "ANSI_950"), {{in("牆壁", 950), "牆壁"}}},
        {"the 2007 format", header("AC1021", "ANSI_932"), {{"Würfel", "Würfel"}, {"外壁", "外壁"}}},
        {"no code page",
         header("AC1009", ""),
         {{in("Стена_кухни", 1251), "Стена_кухни"}, {in("Перекрытие_этажа", 1251), "Перекрытие_этажа"},
          {in("Крыша_дома", 1251), "Крыша_дома"}}},
        {"escapes", header("AC1015", "ANSI_1252"),
         {{"St\\U+011Bna_hlavn\xED", "Stěna_hlavní"}, {"\\U+5899\\U+4F53", "墙体"}, {"a\\U+12G4\\U+0000\\U+D800", "a\\U+12G4\\U+0000\\U+D800"}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::string entities;
        for (const auto& layer : row.layers)
            entities += face({a, b, c}, layer.first);
        auto l = load(row.header + dxf(entities));
        ASSERT_EQ(l->result, 0);
        for (const auto& layer : row.layers) {
            const CModelObject* object = l->object(layer.second);
            if (!object) {
                ADD_FAILURE() << layer.second << " missing; the last object is " << l->model->objects.back()->name;
                continue;
            }
            EXPECT_EQ(object->faces.size(), 1u);
        }
    }
}

// The names a file's encoding is found from are read a piece of the file at a time: a name whose
// group code or value lies across the end of a piece (with either line end) counts all the same.
TEST(DxfLoader, NameAcrossThePiecesOfTheFileIsRead)
{
    const std::string wall = utf8ToCodePage("Стена", 1251).value();
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        std::string faces;
        while (faces.size() < (kPiece - 4096) / lineEnd.size())
            faces += face({a, b, c, d}, "0");
        for (int shift = -4 - int(wall.size()); shift <= 4; shift += 2) {
            SCOPED_TRACE((lineEnd.size() == 2 ? "CR LF, " : "LF, ") + std::to_string(shift));
            const auto withLineEnds = [&](const std::string& text) {
                std::string out;
                out.reserve(2 * text.size());
                for (char ch : text) {
                    if (ch == '\n' && lineEnd.size() == 2)
                        out.push_back('\r');
                    out.push_back(ch);
                }
                return out;
            };
            // A comment pads the file so that the code line "  8" ends `shift` bytes after the
            // end of the first piece.
            const auto upToName = [&](std::size_t padding) {
                return withLineEnds("  0\nSECTION\n  2\nENTITIES\n" + faces + "999\n" + std::string(padding, 'x') +
                                    "\n  0\n3DFACE\n  8\n");
            };
            const std::string text = upToName(kPiece + std::size_t(shift + 16) - upToName(0).size() - 16) + wall +
                                     withLineEnds("\n" + face({a, b, c, d}).substr(11) + "  0\nENDSEC\n  0\nEOF\n");
            auto l = load(text);
            ASSERT_EQ(l->result, 0);
            EXPECT_NE(l->object("Стена"), nullptr) << "the last object is " << l->model->objects.back()->name;
        }
    }
    // A line longer than two pieces, then the name.
    const std::string text = "  0\nSECTION\n  2\nENTITIES\n999\n" + std::string(2 * kPiece + 100, 'x') + "\n  0\n3DFACE\n  8\n" +
                             wall + "\n" + face({a, b, c, d}).substr(11) + "  0\nENDSEC\n  0\nEOF\n";
    auto l = load(text);
    ASSERT_EQ(l->result, 0);
    EXPECT_NE(l->object("Стена"), nullptr) << "the last object is " << l->model->objects.back()->name;
}

// Several polyface meshes on one layer, written as a CAD program writes them (POLYLINE, its
// VERTEX entities, SEQEND): the face records of each mesh number that mesh's own vertices.
TEST(DxfLoader, EachPolyfaceMeshNumbersItsOwnVertices)
{
    struct Mesh {
        std::vector<Point> vertices;
        std::vector<std::vector<int>> faces; // 1-based, negative marks an invisible edge
    };
    auto box = [](const Point& o, double w, double h, double dz) {
        std::vector<Point> v;
        for (int k = 0; k < 8; ++k)
            v.push_back({o[0] + ((k & 1) ? w : 0), o[1] + ((k & 2) ? h : 0), o[2] + ((k & 4) ? dz : 0)});
        return Mesh{v, {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, -3}, {2, 4, 8, 6}}};
    };
    const std::vector<Mesh> meshes = {box({-362.985, -59.5, 115}, 10, 5, 1), box({44.535, -50, 87.428}, 3, 4, 5),
                                      Mesh{{{0, 0, 300}, {7, 0, 300}, {0, 7, 300}, {7, 7, 301}}, {{1, 2, 3}, {2, 4, 3}}},
                                      box({1000, 2000, 3000}, 0.5, 0.5, 0.5)};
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
    std::vector<std::vector<Point>> expected;
    for (const Mesh& mesh : meshes)
        for (const std::vector<int>& f : mesh.faces) {
            expected.emplace_back();
            for (int index : f)
                expected.back().push_back(mesh.vertices[std::size_t(std::abs(index) - 1)]);
        }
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
    const std::string comment = "999\n" + std::string(400, 'x') + "\n";
    for (int i = 0; entities.size() < (30u << 20); ++i)
        entities += face({{double(i), 0, 0}, {double(i) + 1, 0, 0}, {double(i), 1, 0}}, "L") + comment;
    const std::string text = dxf(entities);
    auto l = load(text);
    ASSERT_EQ(l->result, 0);
    ASSERT_EQ(l->ui.progressLogs.size(), 1u);
    const auto& positions = l->ui.progressLogs[0].positions;
    ASSERT_GE(positions.size(), 90u);
    for (std::size_t i = 1; i < positions.size(); ++i)
        ASSERT_GT(positions[i], positions[i - 1]);
    EXPECT_EQ(positions.back(), 100);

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
    EXPECT_EQ(LoaderDXF(folder, model.get()).load(), 1);
    EXPECT_TRUE(model->objects.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// A quad that turns both ways comes in as the triangles that cover it (with its colour), so that
// it is drawn and unfolded in its own shape, and one bent out of its plane as the two that follow
// its surface (across the diagonal of the smaller surface); a flat convex quad stays whole.
TEST(DxfLoader, ConcaveQuadsAreCutInsideTheirOutline)
{
    const Point tip{2, 1, 0}, notch{1, 1, 0}, top{0, 2, 0}, raised{1, 1, 1};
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
        {"3DFACE bent along a diagonal", face({a, b, raised, d}, "L", 1), 2, (1 + std::sqrt(3.0)) / 2},
    };
    const fs::path folder = makeTempFolder("dxf-concave");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = load(dxf(c.entities));
        ASSERT_EQ(l->result, 0);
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

namespace {

// The six faces of the unit cube [0, 1]^3, each turning counter-clockwise seen from outside.
const std::vector<std::vector<Point>> kCubeFaces = {
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
};

std::string cubeFaces(const std::string& layer = "0")
{
    std::string out;
    for (const auto& corners : kCubeFaces)
        out += face(corners, layer);
    return out;
}

// The unit cube as a polyface mesh (POLYLINE, VERTEX entities, SEQEND) on layer "0".
std::string cubePolyface()
{
    std::string out = "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n64\n 71\n8\n 72\n6\n";
    for (int k = 0; k < 8; ++k)
        out += "  0\nVERTEX\n  8\n0\n 10\n" + std::to_string(k & 1) + "\n 20\n" + std::to_string((k >> 1) & 1) + "\n 30\n" +
               std::to_string((k >> 2) & 1) + "\n 70\n192\n";
    for (const auto& corners : kCubeFaces) {
        out += "  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
        for (std::size_t i = 0; i < corners.size(); ++i)
            out += " " + std::to_string(71 + i) + "\n" +
                   std::to_string(1 + int(corners[i][0]) + 2 * int(corners[i][1]) + 4 * int(corners[i][2])) + "\n";
    }
    return out + "  0\nSEQEND\n  8\n0\n";
}

// A BLOCK definition with its base point and entities (its header as CAD programs write it,
// with an empty description line).
std::string block(const std::string& name, const std::string& entities, const Point& base = {0, 0, 0})
{
    return "  0\nBLOCK\n  5\n20\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockBegin\n  2\n" + name + "\n 70\n     0\n 10\n" +
           number(base[0]) + "\n 20\n" + number(base[1]) + "\n 30\n" + number(base[2]) + "\n  3\n" + name + "\n  1\n\n" +
           entities + "  0\nENDBLK\n  5\n21\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockEnd\n";
}

// An INSERT of `name` on `layer` with the given group codes and values.
std::string insert(const std::string& name, const std::string& layer, const std::vector<std::pair<int, double>>& groups = {})
{
    std::string out = "  0\nINSERT\n  8\n" + layer + "\n  2\n" + name + "\n";
    for (const auto& [code, value] : groups)
        out += " " + std::to_string(code) + "\n" + number(value) + "\n";
    return out;
}

std::string dxfWithBlocks(const std::string& blocks, const std::string& entities)
{
    return "  0\nSECTION\n  2\nBLOCKS\n" + blocks + "  0\nENDSEC\n" + dxf(entities);
}

// Where one placement puts the points of the cube, and whether it mirrors them.
struct CubePlacement {
    std::function<Point(const Point&)> map;
    bool mirrored = false;
};

// The faces of the model, object by object, as lists of corner positions.
std::vector<std::vector<Point>> facesOf(const CModel& model)
{
    std::vector<std::vector<Point>> out;
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces) {
            out.emplace_back();
            for (const CHalfEdge* corner : f->corners)
                out.back().push_back({corner->vertex->x, corner->vertex->y, corner->vertex->z});
        }
    return out;
}

} // namespace

// Each INSERT places the block's faces where it puts them: scaled, turned about the extrusion
// direction, moved, less the block's base point, in arrays and inside other blocks; a mirroring
// placement reverses the corners so that the faces still face out. A block's own entities on
// layer "0" land on the INSERT's layer, and a definition alone draws nothing.
TEST(DxfLoader, BlocksArePlacedByTheirInserts)
{
    const std::string cube = block("CUBE", cubeFaces());
    const struct {
        const char* name;
        std::string blocks, entities;
        std::vector<CubePlacement> placements;
    } cases[] = {
        {"plain", cube, insert("CUBE", "Walls", {{10, 10}, {20, 0}, {30, 0}}),
         {{[](const Point& p) { return Point{p[0] + 10, p[1], p[2]}; }}}},
        {"plain and mirrored", cube, insert("CUBE", "Walls") + insert("CUBE", "Walls", {{10, -3}, {41, -1}}),
         {{[](const Point& p) { return p; }}, {[](const Point& p) { return Point{-3 - p[0], p[1], p[2]}; }, true}}},
        {"mirrored twice keeps its turn", cube, insert("CUBE", "Walls", {{41, -1}, {43, -1}}),
         {{[](const Point& p) { return Point{-p[0], p[1], -p[2]}; }}}},
        {"turned 90 degrees", cube, insert("CUBE", "Walls", {{10, 5}, {50, 90}}),
         {{[](const Point& p) { return Point{5 - p[1], p[0], p[2]}; }}}},
        {"scaled", cube, insert("CUBE", "Walls", {{41, 2}, {42, 3}, {43, 4}}),
         {{[](const Point& p) { return Point{2 * p[0], 3 * p[1], 4 * p[2]}; }}}},
        {"scaled and turned", cube, insert("CUBE", "Walls", {{41, 2}, {50, 90}}),
         {{[](const Point& p) { return Point{-p[1], 2 * p[0], p[2]}; }}}},
        {"base point", block("CUBE", cubeFaces(), {1, 1, 1}), insert("CUBE", "Walls", {{10, 1}}),
         {{[](const Point& p) { return Point{p[0], p[1] - 1, p[2] - 1}; }}}},
        // The object coordinate system of extrusion (1, 0, 0) has its x axis along world y and its
        // y axis along world z: the insertion point (1, 2, 3) lies at (3, 1, 2).
        {"extrusion along x", cube, insert("CUBE", "Walls", {{10, 1}, {20, 2}, {30, 3}, {210, 1}, {220, 0}, {230, 0}}),
         {{[](const Point& p) { return Point{p[2] + 3, p[0] + 1, p[1] + 2}; }}}},
        {"extrusion down", cube, insert("CUBE", "Walls", {{10, 2}, {230, -1}}),
         {{[](const Point& p) { return Point{-p[0] - 2, p[1], -p[2]}; }}}},
        {"nested, mirrored inside mirrored",
         cube + block("PAIR", insert("CUBE", "0") + insert("CUBE", "0", {{10, 3}, {41, -1}})),
         insert("PAIR", "Walls", {{20, 10}, {42, -1}}),
         {{[](const Point& p) { return Point{p[0], 10 - p[1], p[2]}; }, true},
          {[](const Point& p) { return Point{3 - p[0], 10 - p[1], p[2]}; }}}},
        {"nested, turned outside", cube + block("PAIR", insert("CUBE", "0") + insert("CUBE", "0", {{10, 2}})),
         insert("PAIR", "Walls", {{20, 10}, {50, 90}}),
         {{[](const Point& p) { return Point{-p[1], p[0] + 10, p[2]}; }},
          {[](const Point& p) { return Point{-p[1], p[0] + 12, p[2]}; }}}},
        {"array of 2 x 2 turned", cube, insert("CUBE", "Walls", {{70, 2}, {71, 2}, {44, 3}, {45, 4}, {50, 90}}),
         {{[](const Point& p) { return Point{-p[1], p[0], p[2]}; }},
          {[](const Point& p) { return Point{-p[1], p[0] + 3, p[2]}; }},
          {[](const Point& p) { return Point{-p[1] - 4, p[0], p[2]}; }},
          {[](const Point& p) { return Point{-p[1] - 4, p[0] + 3, p[2]}; }}}},
        {"placed before its block", "", insert("LATE", "Walls", {{10, 1}}) + "  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n" +
                                            block("LATE", cubeFaces()),
         {{[](const Point& p) { return Point{p[0] + 1, p[1], p[2]}; }}}},
        {"polyface mesh, mirrored", block("MESH", cubePolyface()), insert("MESH", "Walls", {{10, 1}, {42, -1}}),
         {{[](const Point& p) { return Point{p[0] + 1, -p[1], p[2]}; }, true}}},
        // (Blocks defined and never placed draw nothing: DrawingWithoutFacesIsRefusedAsSuch.)
    };
    for (const auto& c : cases) [&] { // every case is checked, whichever fails
        SCOPED_TRACE(c.name);
        auto l = load(dxfWithBlocks(c.blocks, c.entities));
        ASSERT_EQ(l->result, 0);
        EXPECT_TRUE(l->ui.messages.empty());
        std::vector<std::vector<Point>> expected;
        for (const CubePlacement& placement : c.placements)
            for (const auto& corners : kCubeFaces) {
                expected.emplace_back();
                for (const Point& p : corners)
                    expected.back().push_back(placement.map(p));
                if (placement.mirrored)
                    std::reverse(expected.back().begin() + 1, expected.back().end());
            }
        const auto faces = facesOf(*l->model);
        ASSERT_EQ(faces.size(), expected.size());
        for (std::size_t f = 0; f < faces.size(); ++f) {
            ASSERT_EQ(faces[f].size(), expected[f].size()) << "face " << f;
            for (std::size_t i = 0; i < faces[f].size(); ++i)
                for (std::size_t axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(faces[f][i][axis], expected[f][i][axis], 1e-9) << "face " << f << " corner " << i;
        }
        if (!c.placements.empty()) {
            const CModelObject* walls = l->object("Walls");
            ASSERT_NE(walls, nullptr);
            EXPECT_EQ(walls->faces.size(), faces.size()) << "layer 0 in a block takes the INSERT's layer";
            // Every cube encloses its volume with its faces outward.
            double volume = 0;
            for (const CubePlacement& placement : c.placements) {
                const Point o = placement.map({0, 0, 0}), x = placement.map({1, 0, 0}), y = placement.map({0, 1, 0}),
                            z = placement.map({0, 0, 1});
                const Point ex{x[0] - o[0], x[1] - o[1], x[2] - o[2]}, ey{y[0] - o[0], y[1] - o[1], y[2] - o[2]},
                            ez{z[0] - o[0], z[1] - o[1], z[2] - o[2]};
                volume += std::abs(ex[0] * (ey[1] * ez[2] - ey[2] * ez[1]) - ex[1] * (ey[0] * ez[2] - ey[2] * ez[0]) +
                                   ex[2] * (ey[0] * ez[1] - ey[1] * ez[0]));
            }
            EXPECT_NEAR(flatfaces::cover(*l->model).volume, volume, 1e-9);
        }
    }();
}

// A block that places itself (directly or through another block) is placed without that
// placement, and one the file does not define is left out, each named once; blocks nested too
// deep, or placing more faces than the import's budget holds, refuse the file before any face
// is made, with the reason.
TEST(DxfLoader, BlockPlacementsAreBounded)
{
    const struct {
        const char* name;
        std::string blocks, entities;
        std::size_t faces;
        int warning; // string number of the message, 0 for none
        std::string named;
    } kept[] = {
        {"places itself", block("SELF", cubeFaces() + insert("SELF", "0", {{10, 5}})), insert("SELF", "L"), 6, 905, "SELF"},
        {"places itself through another", block("A", cubeFaces() + insert("B", "0")) + block("B", insert("A", "0", {{10, 2}})),
         insert("A", "L") + insert("B", "L"), 6, 905, "A"},
        {"missing", block("A", cubeFaces() + insert("NOWHERE", "0")), insert("A", "L") + insert("GONE", "L"), 6, 906, "NOWHERE"},
    };
    for (const auto& c : kept) [&] {
        SCOPED_TRACE(c.name);
        auto l = load(dxfWithBlocks(c.blocks, c.entities));
        ASSERT_EQ(l->result, 0);
        EXPECT_EQ(facesOf(*l->model).size(), c.faces);
        ASSERT_EQ(l->ui.messages.size(), 1u);
        EXPECT_EQ(l->ui.messages[0].stringId, c.warning);
        EXPECT_NE(l->ui.messages[0].text.find('"' + c.named + '"'), std::string::npos) << l->ui.messages[0].text;
    }();

    // 65 blocks each placing the next; a thousand by a thousand cubes placed a thousand by a
    // thousand times; cube arrays whose faces alone would fit (their corners, vertices and weld
    // entries do not), also behind comments that raise the import's budget.
    std::string chain;
    for (int i = 0; i < 65; ++i)
        chain += block("B" + std::to_string(i), i == 64 ? cubeFaces() : insert("B" + std::to_string(i + 1), "0"));
    const std::vector<std::pair<int, double>> thousands = {{70, 1000}, {71, 1000}, {44, 2}, {45, 2}};
    const auto cubeArray = [](int side) {
        return insert("CUBE", "L", {{70, side}, {71, side}, {44, 2}, {45, 2}});
    };
    const auto comments = [](std::size_t bytes) {
        std::string out;
        while (out.size() < bytes)
            out += "999\n" + std::string(95, 'c') + "\n";
        return out;
    };
    const fs::path folder = makeTempFolder("dxf-bounded");
    struct Imported {
        int result;
        std::vector<RecordingCoreUi::Message> messages;
        std::size_t faces, vertices;
    };
    const auto import = [&](const std::string& text) {
        RecordingCoreUi ui;
        GFdoc* previous = g_pGFdoc;
        auto doc = std::make_unique<GFdoc>();
        g_pGFdoc = doc.get();
        Imported out{importModelFile(writeTestFile(folder, "model.dxf", text), doc.get(), false), ui.messages, 0, 0};
        g_pGFdoc = previous;
        for (const CModelObject* o : doc->model->objects) {
            out.faces += o->faces.size();
            out.vertices += o->vertices.size();
        }
        return out;
    };
    const std::string cube = block("CUBE", cubeFaces());
    const struct {
        const char* name;
        std::string blocks, entities;
        int refusal;
    } refused[] = {
        {"65 levels", chain, insert("B0", "L"), 907},
        {"a million million cubes", cube + block("FIELD", insert("CUBE", "0", thousands)), insert("FIELD", "L", thousands), 576},
        {"300 x 300 cubes", cube, cubeArray(300), 576},
        {"480 x 480 cubes behind 4 MB of comments", comments(4 << 20) + cube, cubeArray(480), 576},
        // Within a budget raised by the comments, but more than placements may make in any file.
        {"280 x 280 cubes behind 1 MB of comments", comments(1 << 20) + cube, cubeArray(280), 576},
    };
    for (const auto& c : refused) [&] {
        SCOPED_TRACE(c.name);
        const Imported got = import(dxfWithBlocks(c.blocks, c.entities));
        EXPECT_NE(got.result, 0);
        ASSERT_EQ(got.messages.size(), 1u);
        EXPECT_EQ(got.messages[0].stringId, c.refusal);
        EXPECT_EQ(got.messages[0].icon, MsgIcon::Error);
        // Refused before any face or vertex was made.
        EXPECT_EQ(got.faces, 0u);
        EXPECT_EQ(got.vertices, 0u);
    }();
    // Arrays the budget holds are built, whole: a quad's four corners, a cube's eight vertices.
    for (int side : {1, 100}) {
        const Imported got = import(dxfWithBlocks(cube, cubeArray(side)));
        EXPECT_EQ(got.result, 0) << side;
        for (const auto& message : got.messages)
            EXPECT_NE(message.icon, MsgIcon::Error) << side << ": " << message.text;
        EXPECT_EQ(got.faces, std::size_t(6 * side * side)) << side;
        EXPECT_EQ(got.vertices, std::size_t(8 * side * side)) << side;
    }
    // A smaller record floor (as the fuzz targets read with) refuses an array the program's
    // floor holds, before any record is made, and the program's floor is back once it ends.
    const std::string twenty = dxfWithBlocks(cube, cubeArray(20));
    {
        const AssumedRecordFloor floor(1 << 20);
        EXPECT_EQ(ImportBudget(0).recordLimit(), 1u << 20);
        const Imported got = import(twenty);
        EXPECT_NE(got.result, 0);
        ASSERT_EQ(got.messages.size(), 1u);
        EXPECT_EQ(got.messages[0].stringId, 576);
        EXPECT_EQ(got.faces, 0u);
        EXPECT_EQ(import(dxfWithBlocks(cube, cubeArray(4))).faces, 6u * 4 * 4);
    }
    EXPECT_EQ(ImportBudget(0).recordLimit(), ImportBudget::kRecordBytesFloor);
    EXPECT_EQ(import(twenty).faces, 6u * 20 * 20);
    // 64 levels are read.
    auto deep = load(dxfWithBlocks(chain.substr(chain.find("  0\nBLOCK\n", 1)), insert("B1", "L")));
    ASSERT_EQ(deep->result, 0);
    EXPECT_EQ(facesOf(*deep->model).size(), 6u);
}

// A block's entities on layer "0" land on the layer of the INSERT placing them, and those of
// colour 0 (by block) take its colour, through nested blocks too; others keep their own.
TEST(DxfLoader, BlockEntitiesOnLayerZeroTakeTheInsertsLayerAndColour)
{
    const std::string blocks = block("PART", face({a, b, c}, "0", 0) + face({a, c, d}, "Glass", 5) + face({a, b, d}, "0", 3)) +
                               block("HOLDER", insert("PART", "0", {{62, 0}}));
    auto l = load(dxfWithBlocks(blocks, insert("PART", "Walls", {{62, 1}}) + insert("HOLDER", "Roof", {{62, 2}})));
    ASSERT_EQ(l->result, 0);
    const struct {
        const char* object;
        std::vector<std::string> materials; // of its faces in turn
    } rows[] = {{"Walls", {"Color001", "Color003"}}, {"Glass", {"Color005", "Color005"}}, {"Roof", {"Color002", "Color003"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.object);
        const CModelObject* o = l->object(row.object);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->faces.size(), row.materials.size());
        for (std::size_t i = 0; i < row.materials.size(); ++i)
            EXPECT_EQ(l->model->materials[std::size_t(o->faces[i]->materialIndex)]->name, row.materials[i]);
    }
    EXPECT_EQ(l->object("0"), nullptr);
}

// A drawing without 3D faces (lines, arcs, circles; blocks defined and never placed) is refused
// before the model is finished, with the message of a file without faces and nothing else.
TEST(DxfLoader, DrawingWithoutFacesIsRefusedAsSuch)
{
    const std::string flat = "  0\nLINE\n  8\nWalls\n 10\n0\n 20\n0\n 30\n0\n 11\n5\n 21\n0\n 31\n0\n"
                             "  0\nARC\n  8\nWalls\n 10\n0\n 20\n0\n 30\n0\n 40\n2\n 50\n0\n 51\n90\n"
                             "  0\nCIRCLE\n  8\n0\n 10\n1\n 20\n1\n 30\n0\n 40\n0.5\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"lines, arcs and circles", dxf(flat)},
        {"a block never placed", dxfWithBlocks(block("CUBE", cubeFaces()), flat)},
        {"blocks defined and never placed", dxfWithBlocks(block("CUBE", cubeFaces()) + block("MESH", cubePolyface()), "")},
        {"no entities", dxf("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        const fs::path file = writeTestFile(makeTempFolder("dxfflat"), "drawing.dxf", c.text);
        EXPECT_EQ(importModelFile(file, &doc, false), kImportReported);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, refusal::kNoFacePlaced);
        EXPECT_EQ(ui.messages[0].text, loadString(refusal::kNoFacePlaced));
    }
}
