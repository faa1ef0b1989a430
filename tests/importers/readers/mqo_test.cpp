#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "FlatFaces.h"
#include "ImportTestFiles.h"
#include "MeshFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pictures/RGBImage.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderMQO.h"
#include "importers/readers/LoaderMQOZ.h"
#include "platform/Strings.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const std::string kHeader = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";

// A document with an empty model whose file is `path`.
struct Imported {
    RecordingCoreUi ui;
    GFdoc doc;
    int result = -1;

    CModel& model() { return *doc.model; }
    const CModelObject& object(std::size_t i = 0) { return *doc.model->objects.at(i); }
};

std::unique_ptr<Imported> importFile(const fs::path& file, int (*loader)(const fs::path&, GFdoc*) = loadMQO,
                                     int cancelAfterPumps = -1)
{
    auto out = std::make_unique<Imported>();
    out->ui.cancelProgressAfterPumps = cancelAfterPumps;
    out->doc.model = new CModel(&out->doc);
    out->doc.documentPath = "/documents/untitled.zdk";
    out->result = loader(file, &out->doc);
    return out;
}

std::unique_ptr<Imported> importText(const std::string& text, const fs::path& folder = makeTempFolder("mqo"),
                                     int cancelAfterPumps = -1)
{
    return importFile(writeTestFile(folder, "model.mqo", text), loadMQO, cancelAfterPumps);
}

// The vertex numbers of a face's corners within its object.
std::vector<int> cornerVertices(const CFace& face)
{
    std::vector<int> out;
    const auto& vertices = face.object->vertices;
    for (const CHalfEdge* c : face.corners)
        out.push_back(int(std::find(vertices.begin(), vertices.end(), c->vertex) - vertices.begin()));
    return out;
}

// Twice the signed area of a triangle's projection onto z = 0.
double twiceArea(const CFace& f)
{
    const CVertex &a = *f.corners[0]->vertex, &b = *f.corners[1]->vertex, &c = *f.corners[2]->vertex;
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

const std::string kFiveVertices = "Object \"obj\" {\r\n"
                                  "\tvertex 5 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t1 1 0\r\n\t\t0.5 1.5 0\r\n\t\t0 1 0\r\n\t}\r\n";

const std::string kThreeMaterials = "Material 3 {\r\n"
                                    "\t\"red\" col(1.000 0.000 0.000 1.000) dif(0.800)\r\n"
                                    "\t\"green\" col(0.000 1.000 0.000 1.000)\r\n"
                                    "\t\"blue\" col(0.000 0.000 1.000 1.000)\r\n}\r\n";

std::string faceFile(const std::string& faces)
{
    return kHeader + kThreeMaterials + kFiveVertices + "\tface 1 {\r\n" + faces + "\t}\r\n}\r\nEof\r\n";
}

} // namespace

TEST(MqoLoader, HeaderVersions)
{
    const struct {
        const char* secondLine;
        int result;
    } cases[] = {
        {"Format Text Ver 1.0", 0}, {"Format Text Ver 1.1", 0}, {"Format Text Ver 1.2", 0},
        {"Format Text Ver 1.3", 1}, {"Format Binary Ver 1.0", 1}, {"Format Text Ver", 1},
        {"format text ver 1.1", 0}, // keywords ignore case
    };
    for (const auto& c : cases) {
        auto l = importText(std::string("Metasequoia Document\n") + c.secondLine + "\nEof\n");
        EXPECT_EQ(l->result, c.result) << c.secondLine;
    }
    EXPECT_EQ(importText("Metasequoia Model\nFormat Text Ver 1.0\n")->result, 1);
    EXPECT_EQ(importText("")->result, 1);
}

TEST(MqoLoader, FacesKeepTheirCornersInReverseOrder)
{
    auto l = importText(faceFile("\t\t4 V(0 1 2 4)\r\n"
                                 "\t\t5 V(0 1 2 3 4) M(2) UV(0 0 1 0 1 1 0.5 1.5 0 1)\r\n"
                                 "\t\t2 V(0 1)\r\n"
                                 "\t\t3 V(0 1 2) M(5)\r\n"
                                 "\t\t3 V(0 1 2) M(1) UV(0.1 0.2 0.3 0.4 0.5 0.6)\r\n"));
    ASSERT_EQ(l->result, 0);
    const CModelObject& o = l->object();
    EXPECT_EQ(o.name, "obj");
    // The quad, the pentagon's three triangles, the line and the two triangles, in file order.
    ASSERT_EQ(o.faces.size(), 7u);
    EXPECT_EQ(cornerVertices(*o.faces[0]), (std::vector<int>{4, 2, 1, 0}));
    EXPECT_EQ(cornerVertices(*o.faces[4]), (std::vector<int>{1, 0}));
    EXPECT_EQ(cornerVertices(*o.faces[5]), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(o.faces[5]->materialIndex, -1); // M(5) with three materials
    const CFace& uv = *o.faces[6];
    EXPECT_EQ(uv.materialIndex, 1);
    // The file's first corner is the face's last; values are taken as they stand.
    EXPECT_DOUBLE_EQ(uv.corners[2]->u, double(0.1f));
    EXPECT_DOUBLE_EQ(uv.corners[2]->v, double(0.2f));
    EXPECT_DOUBLE_EQ(uv.corners[0]->u, double(0.5f));
    EXPECT_DOUBLE_EQ(uv.corners[0]->v, double(0.6f));
    // The pentagon: three triangles with its material and the texture coordinates of its corners.
    int cornersSeen = 0;
    std::size_t triangles = 0;
    for (const CFace* f : o.faces) {
        if (f->materialIndex != 2)
            continue;
        ++triangles;
        ASSERT_EQ(f->corners.size(), 3u);
        for (const CHalfEdge* c : f->corners) {
            const int v = int(std::find(o.vertices.begin(), o.vertices.end(), c->vertex) - o.vertices.begin());
            // File corner v has the texture coordinates (u_v, v_v) given in the file.
            const double expected[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0.5, 1.5}, {0, 1}};
            EXPECT_DOUBLE_EQ(c->u, expected[v][0]) << v;
            EXPECT_DOUBLE_EQ(c->v, expected[v][1]) << v;
            ++cornersSeen;
        }
    }
    EXPECT_EQ(triangles, 3u);
    EXPECT_EQ(cornersSeen, 9);
    // Its triangles turn as the face (clockwise seen from +z, against the file's corners) and
    // cover its area of 1.25 once.
    double area = 0;
    for (const CFace* f : o.faces) {
        if (f->materialIndex != 2)
            continue;
        EXPECT_LT(twiceArea(*f), 0);
        area -= twiceArea(*f) / 2;
    }
    EXPECT_DOUBLE_EQ(area, 1.25);
}

TEST(MqoLoader, PolygonsOfManyCornersAreCutIntoAllTheirTriangles)
{
    using meshfiles::PolygonShape;
    // Every polygon gives its corners less two triangles, whose areas (with their signs) add up
    // to the outline's, whatever its shape. A polygon that does not cross itself is cut ear by
    // ear whatever its size, so that its triangles also cover it only once.
    const struct {
        const char* name;
        PolygonShape shape;
        std::size_t corners;
        bool earsOnly;
    } cases[] = {
        {"star", PolygonShape::Star, 1'001, true},
        {"comb", PolygonShape::Comb, 2'002, true},
        {"crossing-star", PolygonShape::CrossingStar, 1'001, false},
        {"scatter", PolygonShape::Scatter, 2'000, false},
        {"scatter", PolygonShape::Scatter, 10'000, false},
        {"crossing-star", PolygonShape::CrossingStar, 5'001, false},
        {"scatter", PolygonShape::Scatter, 200'000, false},
        {"star", PolygonShape::Star, 200'000, true},
    };
    const fs::path folder = makeTempFolder("mqo-polygons");
    for (const auto& c : cases) {
        const std::string name = std::string(c.name) + "-" + std::to_string(c.corners);
        SCOPED_TRACE(name);
        const std::vector<qvx::Vec3> outline = meshfiles::polygonOutline(c.shape, c.corners);
        const fs::path file = writeTestFile(folder, name + ".mqo", meshfiles::mqoPolygon(outline));
        expectWithinCpuSeconds(60, [&] {
            auto l = importFile(file);
            if (l->result != 0 || l->model().objects.size() != 1)
                return false;
            const CModelObject& o = l->object();
            // The outline as read, its vertices in the file's order.
            double expected = 0;
            for (std::size_t i = 0; i < o.vertices.size(); ++i) {
                const CVertex& a = *o.vertices[i];
                const CVertex& b = *o.vertices[(i + 1) % o.vertices.size()];
                expected += (a.x * b.y - a.y * b.x) / 2;
            }
            // The face's corners run against the file's, and so do its triangles.
            double area = 0, unsignedArea = 0;
            for (const CFace* f : o.faces) {
                if (f->corners.size() != 3)
                    return false;
                area -= twiceArea(*f) / 2;
                unsignedArea += std::fabs(twiceArea(*f)) / 2;
            }
            std::fprintf(stderr, "%zu of %zu triangles, area %.9g (%.9g unsigned) of %.9g\n", o.faces.size(),
                         outline.size() - 2, area, unsignedArea, expected);
            return o.faces.size() == outline.size() - 2 && std::fabs(area - expected) <= 1e-9 * unsignedArea &&
                   (!c.earsOnly || std::fabs(unsignedArea - std::fabs(expected)) <= 1e-9 * unsignedArea);
        });
    }
}

TEST(MqoLoader, PolygonsWhoseCornersLieOnOneLineAreNamed)
{
    // Vertices 0 to 4 lie on one line; 0, 1, 5, 6 and 7 make a pentagon.
    const std::string vertices = "Object \"edge\" {\r\n\tvertex 8 {\r\n\t\t0 0 0\r\n\t\t1 1 1\r\n\t\t2 2 2\r\n"
                                 "\t\t3 3 3\r\n\t\t4 4 4\r\n\t\t4 0 0\r\n\t\t4 4 0\r\n\t\t0 4 0\r\n\t}\r\n";
    const std::string line = "\t\t5 V(0 1 2 3 4)\r\n";
    const std::string point = "\t\t6 V(3 3 3 3 3 3) M(0)\r\n";
    const std::string pentagon = "\t\t5 V(0 5 6 7 1)\r\n";
    auto file = [&](const std::string& faces) {
        return kHeader + kThreeMaterials + vertices + "\tface 1 {\r\n" + faces + "\t}\r\n}\r\nEof\r\n";
    };
    auto named = [](int corners, int line) {
        return "The face of " + std::to_string(corners) + " corners on line " + std::to_string(line) +
               " (object \"edge\") was left out: its corners lie on one line, so it cannot be cut into triangles.";
    };
    // Lines 1 to 8 hold the header and the materials, 9 to 19 the object's start and vertices, 20
    // opens the faces.
    std::string eleven, named12;
    for (int i = 0; i < 11; ++i)
        eleven += line;
    const std::string twelve = eleven + line;
    for (int i = 0; i < 10; ++i)
        named12 += (i ? "\n" : "") + named(5, 21 + i);
    const struct {
        std::string faces;
        std::size_t triangles;
        std::string message;
    } cases[] = {
        {line + pentagon + point, 3, named(5, 21) + "\n" + named(6, 23)},
        {twelve + pentagon, 3, named12 + "\n2 more faces whose corners lie on one line were left out."},
        {eleven + pentagon, 3, named12 + "\n1 more face whose corners lie on one line was left out."},
        {pentagon, 3, ""},
    };
    for (const auto& c : cases) {
        auto l = importText(file(c.faces));
        ASSERT_EQ(l->result, 0);
        EXPECT_EQ(l->object().faces.size(), c.triangles);
        ASSERT_EQ(l->ui.count(670), c.message.empty() ? 0 : 1);
        if (!c.message.empty()) {
            EXPECT_EQ(l->ui.messages.back().text, c.message);
        }
    }
}

TEST(MqoLoader, BrokenFaceLinesAreIgnoredOrDropped)
{
    const char* lines[] = {
        "\t\t3 V[0 1 2)\r\n",                  // wrong "(" after V: line ignored
        "\t\t3 V(0 1 2) M[1)\r\n",             // wrong "(" after M: face dropped
        "\t\t3 V(0 1 2) UID[1)\r\n",           // after UID
        "\t\t3 V(0 1 2) UV[0 0 1 0 1 1)\r\n",  // after UV
        "\t\t0 V(0 1 2 3)\r\n",                // no corners
        "\t\t-2 V(0 1 2 3)\r\n",               // a negative corner count
        "\t\t3 V(0 1 9)\r\n",                  // a vertex the object does not have
        "\t\t3 V(0 -1 2)\r\n",
    };
    for (const char* line : lines) {
        auto l = importText(faceFile(std::string(line) + "\t\t3 V(0 1 2)\r\n"));
        ASSERT_EQ(l->result, 0) << line;
        EXPECT_EQ(l->object().faces.size(), 1u) << line;
    }
    // A face line without "V", or shorter than its corner count: the file is refused.
    for (const char* line : {"\t\t3 X(0 1 2)\r\n", "\t\t4 V(0 1 2)\r\n", "\t\t9999999 V(0 1 2)\r\n"})
        EXPECT_EQ(importText(faceFile(line))->result, 1) << line;
}

TEST(MqoLoader, MaterialsAttributesAndCodePages)
{
    auto l = importText(kHeader +
                        "Material 3 {\r\n"
                        "\t\"first\" shader(3) dif(0.8) col(0.5 0.25 0.125 1.0) vcol(1) tex(\"paint.png\")\r\n"
                        "\t\"second\" dif(1.0)\r\n"
                        "\t\"third\" col[0.1 0.2 0.3 0.4) tex(\"never.png\")\r\n"
                        "}\r\nEof\r\n");
    ASSERT_EQ(l->result, 0);
    ASSERT_EQ(l->model().materials.size(), 3u);
    const CMaterial& first = *l->model().materials[0];
    EXPECT_EQ(first.name, "first");
    EXPECT_FLOAT_EQ(first.diffuse[1], 0.25f);
    EXPECT_FLOAT_EQ(first.ambient[2], 0.125f);
    EXPECT_FLOAT_EQ(first.displayColour[0], 0.5f);
    EXPECT_FLOAT_EQ(first.emission[3], 1.0f);
    EXPECT_EQ(first.texturePath, "paint.png");
    // A line without "col" takes the colour of the line before it.
    EXPECT_FLOAT_EQ(l->model().materials[1]->diffuse[1], 0.25f);
    // A wrong "(" ends the attributes of the line: no texture after it.
    EXPECT_EQ(l->model().materials[2]->texturePath, "");

    const struct {
        const char* codePage;
        std::string name;
    } pages[] = {{"CodePage utf8\r\n", "\xE3\x81\x82"}, {"CodePage 932\r\n", "\x82\xA0"}};
    for (const auto& page : pages) {
        auto named = importText(kHeader + page.codePage + "Material 1 {\r\n\t\"" + page.name +
                                "\" col(1 1 1 1)\r\n}\r\nObject \"" + page.name + "\" {\r\n}\r\nEof\r\n");
        ASSERT_EQ(named->result, 0) << page.codePage;
        EXPECT_EQ(named->model().materials[0]->name, "\xE3\x81\x82") << page.codePage;
        EXPECT_EQ(named->object().name, "\xE3\x81\x82") << page.codePage;
    }
}

namespace {

// The records of a "Vector" line: three little-endian floats each.
std::string binaryVertices(std::initializer_list<float> coordinates)
{
    std::string binary;
    for (float f : coordinates) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            binary += char((bits >> (8 * i)) & 0xFF); // little-endian on every machine
    }
    return binary;
}

} // namespace

TEST(MqoLoader, HiddenObjectsAndBinaryVertices)
{
    const std::string binary = binaryVertices({1.5f, -2.0f, 3.25f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f});
    auto l = importText(kHeader + "Object \"hidden\" {\r\n\tvisible 0\r\n\tBVertex 3 {\r\n\t\tVector 3 [36]\r\n" + binary +
                        "\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\n"
                        // Binary data skipped by its byte count (the number before "["), braces and all.
                        "Thumbnail 4 4 24 rgb raw 48 {\r\n\tdata 48 [48]\r\n" + std::string(24, '}') +
                        std::string(24, '\n') + "\r\n}\r\nEof\r\n");
    ASSERT_EQ(l->result, 0);
    const CModelObject& o = l->object();
    EXPECT_TRUE(o.visible);
    ASSERT_EQ(o.vertices.size(), 3u);
    EXPECT_DOUBLE_EQ(o.vertices[0]->x, 1.5);
    EXPECT_DOUBLE_EQ(o.vertices[0]->y, -2.0);
    EXPECT_DOUBLE_EQ(o.vertices[0]->z, 3.25);
    EXPECT_EQ(o.faces.size(), 1u);

    // Counts that promise more than the file holds, or a negative skip, refuse the file.
    for (const std::string& bad : {std::string("\tBVertex 3 {\r\n\t\tVector 1000 [12000]\r\n") + binary + "\t}\r\n",
                                   std::string("\tBVertex 3 {\r\n\t\tVector -1 [0]\r\n\t}\r\n"),
                                   std::string("\tblock {\r\n\t\tdata -5 [0]\r\n\t}\r\n"),
                                   std::string("\tblock {\r\n\t\tdata 99999 [0]\r\n\t}\r\n")})
        EXPECT_EQ(importText(kHeader + "Object \"o\" {\r\n" + bad + "}\r\nEof\r\n")->result, 1) << bad;
    // The end of the file inside a chunk.
    EXPECT_EQ(importText(kHeader + "Object \"o\" {\r\n\tvertex 1 {\r\n\t\t0 0 0\r\n")->result, 1);
}

TEST(MqoLoader, TexturesAreFoundBesideTheSourceAndLoadedByWorkers)
{
    const struct {
        std::size_t jobs;
        unsigned hardware;
        int workers;
    } counts[] = {{0, 8, 0}, {1, 8, 1}, {5, 8, 5}, {20, 8, 8}, {3, 0, 2}, {1, 0, 1}};
    for (const auto& c : counts)
        EXPECT_EQ(textureWorkerCount(c.jobs, c.hardware), c.workers) << c.jobs << " " << c.hardware;

    const fs::path folder = makeTempFolder("mqotex");
    writeTestFile(folder, "red.tga", tgaImage(4, 2, 255, 0, 0));
    writeTestFile(folder, "broken1.png", "not a picture");
    writeTestFile(folder, "broken2.png", "not a picture either");
    auto l = importText(kHeader +
                            "Material 4 {\r\n"
                            "\t\"abs\" col(1 1 1 1) tex(\"/no/such/folder/red.tga\")\r\n"
                            "\t\"bad1\" col(1 1 1 1) tex(\"broken1.png\")\r\n"
                            "\t\"bad2\" col(1 1 1 1) tex(\"broken2.png\")\r\n"
                            "\t\"none\" col(1 1 1 1) tex(\"missing.png\")\r\n"
                            "}\r\nEof\r\n",
                        folder);
    ASSERT_EQ(l->result, 0);
    const CMaterial& red = *l->model().materials[0];
    ASSERT_TRUE(red.textureImage);
    EXPECT_EQ(red.textureImage->width, 4);
    EXPECT_FALSE(l->model().materials[3]->textureImage);
    // The errors of both broken pictures in one message, one per line.
    ASSERT_EQ(l->ui.messages.size(), 1u);
    const std::string& text = l->ui.messages[0].text;
    const std::size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << text;
    EXPECT_FALSE(text.substr(0, newline).empty());
    EXPECT_FALSE(text.substr(newline + 1).empty());
}

TEST(MqoLoader, CancelStopsParsingButNotTheTextures)
{
    const fs::path folder = makeTempFolder("mqocancel");
    writeTestFile(folder, "red.tga", tgaImage(2, 2, 255, 0, 0));
    std::string text = kHeader + "Material 1 {\r\n\t\"m\" col(1 1 1 1) tex(\"red.tga\")\r\n}\r\nObject \"o\" {\r\n\tvertex 300 {\r\n";
    for (int i = 0; i < 300; ++i)
        text += "\t\t" + std::to_string(i) + " 0 0\r\n";
    text += "\t}\r\n}\r\nEof\r\n";
    auto full = importText(text, folder);
    ASSERT_EQ(full->result, 0);
    ASSERT_EQ(full->ui.progressLogs.size(), 1u);
    // The pumps while parsing: one per new percentage, up to the last line.
    int parsingPumps = 0;
    for (int position : full->ui.progressLogs[0].positions)
        parsingPumps += position > 0 ? 1 : 0;
    parsingPumps = std::min(parsingPumps, full->ui.progressLogs[0].pumps);
    ASSERT_GT(parsingPumps, 10);

    EXPECT_EQ(importText(text, folder, 0)->result, 2);
    EXPECT_EQ(importText(text, folder, parsingPumps / 2)->result, 2);
    // A Cancel that comes only after parsing changes nothing: the textures still load.
    auto late = importText(text, folder, parsingPumps + 1);
    EXPECT_EQ(late->result, 0);
    EXPECT_TRUE(late->model().materials[0]->textureImage);
}

TEST(MqozLoader, ModelFileIsTheArchivesNamesakeOrTheFirstFound)
{
    const fs::path folder = makeTempFolder("mqoz");
    auto model = [](const char* name) {
        return kHeader + "Material 1 {\r\n\t\"m\" col(1 1 1 1) tex(\"packed.tga\")\r\n}\r\nObject \"" + name +
               "\" {\r\n}\r\nEof\r\n";
    };
    const std::string texture = tgaImage(2, 2, 0, 255, 0);
    const struct {
        const char* archive;
        std::vector<ZipEntry> entries;
        int result;
        const char* object;
    } cases[] = {
        {"ship.mqoz", {{"a.mqo", model("a")}, {"ship.mqo", model("ship")}, {"packed.tga", texture}}, 0, "ship"},
        {"ship2.mqoz", {{"models/hull.mqo", model("hull")}, {"textures/packed.tga", texture}}, 0, "hull"},
        {"empty.mqoz", {{"readme.txt", "nothing"}}, 3, nullptr},
    };
    for (const auto& c : cases) {
        const fs::path archive = folder / c.archive;
        writeZipArchive(archive, c.entries);
        auto l = importFile(archive, loadMQOZ);
        ASSERT_EQ(l->result, c.result) << c.archive;
        EXPECT_EQ(l->doc.documentPath, "/documents/untitled.zdk");
        if (c.result != 0) {
            ASSERT_EQ(l->ui.messages.size(), 1u);
            EXPECT_EQ(l->ui.messages[0].text, "Error: Cannot find MQO file in the MQOZ.");
            continue;
        }
        ASSERT_EQ(l->model().objects.size(), 1u) << c.archive;
        EXPECT_EQ(l->object().name, c.object);
        // The texture packed beside the model loads from the unpacked files.
        EXPECT_TRUE(l->model().materials[0]->textureImage) << c.archive;
    }

    const fs::path notZip = writeTestFile(folder, "plain.mqoz", "no archive here");
    for (const fs::path& bad : {notZip, folder / "missing.mqoz"}) {
        auto l = importFile(bad, loadMQOZ);
        EXPECT_EQ(l->result, 3);
        ASSERT_EQ(l->ui.messages.size(), 1u);
        EXPECT_EQ(l->ui.messages[0].text, "Error: Failed to unzip");
    }
}

// A file that names no code page is read in the encoding of its bytes, whatever the interface
// language: Shift-JIS names come in as the text they are, and a texture is found whether its name
// on disk is in UTF-8 or in the file's own bytes (as an archive unpacked without conversion
// leaves it).
TEST(MqoLoader, EncodingFoundFromTheFilesBytes)
{
    const std::string cubeUtf8 = "\xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93\xE3\x83\xBC"; // with a long-vowel mark
    const std::string woodUtf8 = "\xE6\x9C\xA8\xE7\x9B\xAE";
    const struct {
        const char* what;
        std::string cube, wood, woodText, pictureOnDisk;
    } files[] = {
        {"Shift-JIS, picture named in UTF-8", "\x97\xA7\x95\xFB\x91\xCC\x81\x5B", "\x96\xD8\x96\xDA", woodUtf8, woodUtf8},
        {"Shift-JIS, picture named in Shift-JIS", "\x97\xA7\x95\xFB\x91\xCC\x81\x5B", "\x96\xD8\x96\xDA", woodUtf8,
         "\x96\xD8\x96\xDA"},
        // A name whose character has the second byte of "\" (0x5C).
        {"Shift-JIS with 0x5C, picture named in Shift-JIS", "\x97\xA7\x95\xFB\x91\xCC\x81\x5B", "\x96\xD8\x95\x5C",
         "\xE6\x9C\xA8\xE8\xA1\xA8", "\x96\xD8\x95\x5C"},
        {"UTF-8 without a byte-order mark", cubeUtf8, woodUtf8, woodUtf8, woodUtf8},
    };
    for (int language : {LangEnglish, LangJapanese}) {
        for (const auto& file : files) {
            SCOPED_TRACE(std::string(file.what) + (language == LangJapanese ? " (Japanese)" : " (English)"));
            const fs::path folder = makeTempFolder("mqoenc");
            InterfaceLanguage interface(language, folder);
            ASSERT_TRUE(interface.ok());
            writeTestFile(folder, file.pictureOnDisk + ".tga", tgaImage(4, 2, 0, 0, 255));
            // Binary vertices (whose bytes are no text) after the first name.
            auto l = importText(kHeader + "Material 1 {\r\n\t\"" + file.wood + "\" col(1 1 1 1) tex(\"" + file.wood +
                                    ".tga\")\r\n}\r\nObject \"" + file.cube + "\" {\r\n\tBVertex 3 {\r\n\t\tVector 3 [36]\r\n" +
                                    binaryVertices({0, 0, 0, -1.5f, 0, 0, 0, 1, 0}) +
                                    "\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2) M(0)\r\n\t}\r\n}\r\nEof\r\n",
                                folder);
            ASSERT_EQ(l->result, 0);
            EXPECT_EQ(l->object().name, cubeUtf8);
            ASSERT_EQ(l->model().materials.size(), 1u);
            EXPECT_EQ(l->model().materials[0]->name, file.woodText);
            ASSERT_TRUE(l->model().materials[0]->textureImage);
            EXPECT_EQ(l->model().materials[0]->textureImage->width, 4);
            EXPECT_TRUE(l->ui.messages.empty());
        }
    }
}

namespace {

// A Metasequoia object of the box from `low` to `high` (with UVs and material 0), without its
// sides that lie in a plane through the origin (the open sides of a modelled half), after the
// object attributes given.
std::string boxObject(const qvx::Vec3& low, const qvx::Vec3& high, const std::string& attributes)
{
    std::string text = kHeader + "Material 1 {\r\n\t\"skin\" col(1 1 1 1)\r\n}\r\nObject \"box\" {\r\n" + attributes + "\tvertex 8 {\r\n";
    char line[128];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(line, sizeof line, "\t\t%g %g %g\r\n", i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
        text += line;
    }
    // Each side: its axis, which end, and its corners going round it (seen from outside,
    // counter-clockwise in the file, as the other tests' files).
    const struct {
        int axis;
        bool high;
        int corners[4];
    } sides[] = {{0, false, {0, 4, 6, 2}}, {0, true, {1, 3, 7, 5}}, {1, false, {0, 1, 5, 4}},
                 {1, true, {2, 6, 7, 3}},  {2, false, {0, 2, 3, 1}}, {2, true, {4, 5, 7, 6}}};
    std::string faces;
    int count = 0;
    for (const auto& side : sides) {
        const qvx::Vec3& at = side.high ? high : low;
        if ((side.axis == 0 ? at.x : side.axis == 1 ? at.y : at.z) == 0)
            continue;
        std::snprintf(line, sizeof line, "\t\t4 V(%d %d %d %d) M(0) UV(0 0 1 0 1 1 0 1)\r\n", side.corners[0], side.corners[1],
                      side.corners[2], side.corners[3]);
        faces += line;
        ++count;
    }
    return text + "\t}\r\n\tface " + std::to_string(count) + " {\r\n" + faces + "\t}\r\n}\r\nEof\r\n";
}

} // namespace

// An object saved with a mirror holds only its modelled half: the mirror image is made across
// each plane that "mirror_axis" names, through the object's origin, facing outward, with the
// half's materials and texture coordinates; "mirror 2" joins the halves at the corners that lie
// on the plane (within "mirror_dis"), so that the whole is one closed surface.
TEST(MqoLoader, MirroredObjectsComeInWhole)
{
    const fs::path folder = makeTempFolder("mqo-mirror");
    RecordingCoreUi ui;
    auto open = [&](const std::string& name, const std::string& text) {
        auto doc = std::make_unique<GFdoc>();
        doc->model = new CModel(doc.get());
        EXPECT_EQ(importModelFile(writeTestFile(folder, name, text), doc.get(), false), 0);
        return doc;
    };
    const auto whole = open("whole.mqo", boxObject({-1, -1, -1}, {1, 1, 1}, ""));
    const double wholeVolume = flatfaces::cover(*whole->model).volume;
    ASSERT_NEAR(std::fabs(wholeVolume), 8, 1e-9);

    const struct {
        const char* name;
        qvx::Vec3 low;
        std::string attributes;
        // As read: the images of the corners the faces use (the unused corner of the eighth at the
        // origin counts), or the corners on the planes shared (the import finish then welds the
        // corners at one place).
        std::size_t faces, vertices;
    } cases[] = {
        {"half, mirror 1 across x = 0", {0, -1, -1}, "\tmirror 1\r\n\tmirror_axis 1\r\n", 10, 16},
        {"half, mirror 2 across x = 0", {0, -1, -1}, "\tmirror 2\r\n\tmirror_axis 1\r\n\tmirror_dis 0.000\r\n", 10, 12},
        {"half, mirror 2 across y = 0", {-1, 0, -1}, "\tmirror 2\r\n\tmirror_axis 2\r\n", 10, 12},
        {"quarter, mirror 2 across y = 0 and z = 0", {-1, 0, 0}, "\tmirror 2\r\n\tmirror_axis 6\r\n", 16, 18},
        {"eighth, mirror 2 across all three planes", {0, 0, 0}, "\tmirror 2\r\n\tmirror_axis 7\r\n", 24, 27},
        {"eighth, mirror 1 across all three planes", {0, 0, 0}, "\tmirror 1\r\n\tmirror_axis 7\r\n", 24, 57},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = boxObject(c.low, {1, 1, 1}, c.attributes);
        auto read = importText(text, folder);
        ASSERT_EQ(read->result, 0);
        EXPECT_EQ(read->object().faces.size(), c.faces);
        EXPECT_EQ(read->object().vertices.size(), c.vertices);

        const auto doc = open("half.mqo", text);
        const CModelObject& object = *doc->model->objects.at(0);
        EXPECT_EQ(object.faces.size(), c.faces);
        const flatfaces::Cover got = flatfaces::cover(*doc->model);
        EXPECT_NEAR(got.area, 24, 1e-9);
        EXPECT_NEAR(got.volume, wholeVolume, 1e-9) << "the whole box, every face facing outward";
        std::size_t open = 0;
        for (const CFace* face : object.faces) {
            EXPECT_EQ(face->materialIndex, 0);
            for (const CHalfEdge* corner : face->corners)
                open += corner->partner == nullptr;
            // The corners keep their texture coordinates: (0, 0) stays at the corner of the
            // side where the file put it, whichever half the face lies in.
            std::vector<std::pair<double, double>> uvs;
            for (const CHalfEdge* corner : face->corners)
                uvs.emplace_back(corner->u, corner->v);
            std::sort(uvs.begin(), uvs.end());
            EXPECT_EQ(uvs, (std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
        }
        EXPECT_EQ(open, 0u) << "the halves are one closed surface";
    }
    for (const auto& message : ui.messages)
        ADD_FAILURE() << message.text;
}

// A concave quad is cut into triangles inside its outline (drawn and unfolded from its corners, a
// whole one would cover more than its outline); a convex quad stays whole.
TEST(MqoLoader, ConcaveQuadsAreCutInsideTheirOutline)
{
    const std::string text = kHeader + "Object \"arrow\" {\r\n\tvertex 8 {\r\n\t\t0 0 0\r\n\t\t2 1 0\r\n\t\t0 2 0\r\n\t\t1 1 0\r\n"
                                       "\t\t5 0 0\r\n\t\t6 0 0\r\n\t\t6 1 0\r\n\t\t5 1 0\r\n\t}\r\n"
                                       "\tface 2 {\r\n\t\t4 V(0 1 2 3) UV(0 0 1 0.5 0 1 0.5 0.5)\r\n\t\t4 V(4 5 6 7)\r\n\t}\r\n}\r\nEof\r\n";
    auto read = importText(text);
    ASSERT_EQ(read->result, 0);
    const CModelObject& object = read->object();
    ASSERT_EQ(object.faces.size(), 3u);
    EXPECT_EQ(object.faces[0]->corners.size(), 3u);
    EXPECT_EQ(object.faces[1]->corners.size(), 3u);
    EXPECT_EQ(cornerVertices(*object.faces[2]), (std::vector<int>{7, 6, 5, 4}));
    const flatfaces::Cover got = flatfaces::cover(read->model());
    EXPECT_NEAR(got.area, 2, 1e-12);
    EXPECT_NEAR(got.fanArea, 2, 1e-12);
    for (const CFace* face : object.faces)
        for (const CHalfEdge* corner : face->corners)
            if (corner->vertex == object.vertices[1]) {
                EXPECT_DOUBLE_EQ(corner->u, 1);
                EXPECT_DOUBLE_EQ(corner->v, 0.5);
            }
}

// A lathe object holds a profile of lines that is turned round an axis (lathe_axis: 0 x, 1 y,
// 2 z) through the object's origin in lathe_seg steps: each line gives a quad a step, or a
// triangle where one of its ends lies on the axis. The body is the turned solid with a regular
// polygon of lathe_seg corners for its circle, closed where the profile is, every face facing
// outward, whichever way the file runs the lines.
TEST(MqoLoader, LatheObjectsComeInAsTheirTurnedBody)
{
    // The polygon of n corners of radius 1 for the circle: its area and its side.
    static const auto polygonArea = [](double n) { return n / 2 * std::sin(2 * std::acos(-1.0) / n); };
    static const auto side = [](double n) { return 2 * std::sin(std::acos(-1.0) / n); };
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> corners; // along the axis, away from it
        std::vector<std::pair<int, int>> lines;
        // Of the solid turned with the polygon of n corners for its circle.
        double (*volume)(double n);
        double (*area)(double n);
    } profiles[] = {
        // A rectangle from the axis out to 1, 2 high (lid, wall, lid): a prism.
        {"prism",
         {{0, 0}, {0, 1}, {2, 1}, {2, 0}},
         {{0, 1}, {1, 2}, {2, 3}},
         [](double n) { return 2 * polygonArea(n); },
         [](double n) { return 2 * polygonArea(n) + n * side(n) * 2; }},
        // The same with its lines run the other way and its side on the axis drawn too.
        {"prism drawn backwards",
         {{0, 0}, {0, 1}, {2, 1}, {2, 0}},
         {{3, 2}, {2, 1}, {1, 0}, {0, 3}},
         [](double n) { return 2 * polygonArea(n); },
         [](double n) { return 2 * polygonArea(n) + n * side(n) * 2; }},
        // A base out to 1 and a side up to the axis at 3: a pyramid.
        {"cone",
         {{0, 0}, {0, 1}, {3, 0}},
         {{1, 0}, {2, 1}},
         [](double n) { return polygonArea(n) * 3 / 3; },
         [](double n) {
             const double apothem = std::cos(std::acos(-1.0) / n);
             return polygonArea(n) + n * side(n) * std::sqrt(9 + apothem * apothem) / 2;
         }},
        // A square from 1 out to 2, 1 high, its lines run either way: a ring.
        {"ring",
         {{0, 1}, {0, 2}, {1, 2}, {1, 1}},
         {{0, 1}, {2, 1}, {2, 3}, {0, 3}},
         [](double n) { return polygonArea(n) * (4 - 1); },
         [](double n) { return 2 * polygonArea(n) * (4 - 1) + n * side(n) * (2 + 1); }},
    };
    const fs::path folder = makeTempFolder("mqo-lathe");
    for (const auto& profile : profiles)
        for (int axis = 0; axis < 3; ++axis)
            for (int segments : {5, 24}) {
                SCOPED_TRACE(std::string(profile.name) + ", axis " + std::to_string(axis) + ", " + std::to_string(segments) +
                             " steps");
                std::string text = kHeader + "Object \"vase\" {\r\n\tlathe 3\r\n\tlathe_axis " + std::to_string(axis) +
                                   "\r\n\tlathe_seg " + std::to_string(segments) + "\r\n\tvertex " +
                                   std::to_string(profile.corners.size()) + " {\r\n";
                for (const auto& [along, away] : profile.corners) {
                    double p[3] = {0, 0, 0};
                    p[axis] = along;
                    p[(axis + 1) % 3] = away; // the profile lies in a plane through the axis
                    text += "\t\t" + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\r\n";
                }
                text += "\t}\r\n\tface " + std::to_string(profile.lines.size()) + " {\r\n";
                for (const auto& [a, b] : profile.lines)
                    text += "\t\t2 V(" + std::to_string(a) + " " + std::to_string(b) + ")\r\n";
                text += "\t}\r\n}\r\nEof\r\n";

                RecordingCoreUi ui;
                auto doc = std::make_unique<GFdoc>();
                doc->model = new CModel(doc.get());
                ASSERT_EQ(importModelFile(writeTestFile(folder, "lathe.mqo", text), doc.get(), false), 0);
                ASSERT_EQ(doc->model->objects.size(), 1u);
                const flatfaces::Cover got = flatfaces::cover(*doc->model);
                const double n = segments;
                EXPECT_NEAR(got.volume, profile.volume(n), 1e-5) << "outward faces enclose the turned solid";
                EXPECT_NEAR(got.area, profile.area(n), 1e-5);
                std::size_t open = 0;
                for (const CFace* face : doc->model->objects[0]->faces)
                    for (const CHalfEdge* corner : face->corners)
                        open += corner->partner == nullptr;
                EXPECT_EQ(open, 0u) << "one closed surface";
                for (const auto& message : ui.messages)
                    ADD_FAILURE() << message.text;
            }
}
