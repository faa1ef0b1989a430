#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "FlatFaces.h"
#include "ImportTestFiles.h"
#include "MeshFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderMQO.h"
#include "importers/readers/LoaderOBJ.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

// Faces of thousands of corners (traced logos, letters, map outlines) come in cut into
// triangles that cover exactly their outline, however many of them a file holds.

namespace fs = std::filesystem;
using meshfiles::PolygonShape;

namespace {

// Twice the area of an outline in z = 0 (positive counter-clockwise), and its length.
double twiceArea(const std::vector<qvx::Vec3>& outline)
{
    double sum = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const qvx::Vec3& a = outline[i];
        const qvx::Vec3& b = outline[(i + 1) % outline.size()];
        sum += a.x * b.y - a.y * b.x;
    }
    return sum;
}

double length(const std::vector<qvx::Vec3>& outline)
{
    double sum = 0;
    for (std::size_t i = 0; i < outline.size(); ++i)
        sum += std::hypot(outline[(i + 1) % outline.size()].x - outline[i].x, outline[(i + 1) % outline.size()].y - outline[i].y);
    return sum;
}

// What the faces of a model add up to: their area, and the z part of their area vectors (the
// area of their shadows on z = 0, counter-clockwise ones counted positive).
struct Cover {
    double area = 0, shadow = 0;
    qvx::Vec3 twiceVector {0, 0, 0}; // twice the sum of their area vectors
    std::size_t faces = 0;
};

Cover cover(const CModel& model)
{
    Cover out;
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces) {
            double nx = 0, ny = 0, nz = 0;
            for (std::size_t i = 0; i < f->corners.size(); ++i) {
                const CVertex& a = *f->corners[i]->vertex;
                const CVertex& b = *f->corners[(i + 1) % f->corners.size()]->vertex;
                nx += a.y * b.z - a.z * b.y;
                ny += a.z * b.x - a.x * b.z;
                nz += a.x * b.y - a.y * b.x;
            }
            out.area += std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
            out.shadow += nz / 2;
            out.twiceVector = out.twiceVector + qvx::Vec3(nx, ny, nz);
            ++out.faces;
        }
    return out;
}

// The area the faces cover in the texture (the corners' u and v).
double textureArea(const CModel& model)
{
    double sum = 0;
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces) {
            double twice = 0;
            for (std::size_t i = 0; i < f->corners.size(); ++i) {
                const CHalfEdge& a = *f->corners[i];
                const CHalfEdge& b = *f->corners[(i + 1) % f->corners.size()];
                twice += a.u * b.v - a.v * b.u;
            }
            sum += std::fabs(twice) / 2;
        }
    return sum;
}

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

void appendVertices(std::string& obj, const std::vector<qvx::Vec3>& outline, double z)
{
    for (const qvx::Vec3& p : outline) {
        char line[96];
        std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", p.x, p.y, z);
        obj += line;
    }
}

// A face on the `count` vertices from number `first` on, forwards or backwards.
void appendFace(std::string& obj, std::size_t first, std::size_t count, bool backwards)
{
    obj += "f";
    for (std::size_t i = 0; i < count; ++i)
        obj += " " + std::to_string(first + (backwards ? count - 1 - i : i));
    obj += "\n";
}

struct Model {
    std::string text;
    double area = 0;   // of all the faces
    double shadow = 0; // the z part of their area vectors
};

// Gears seen from both sides: each outline once each way round, on the same vertices.
Model twoSidedGears(std::size_t gears, std::size_t corners)
{
    Model m;
    const std::vector<qvx::Vec3> outline = meshfiles::polygonOutline(PolygonShape::Gear, corners);
    for (std::size_t g = 0; g < gears; ++g) {
        m.text += "o gear" + std::to_string(g) + "\n";
        appendVertices(m.text, outline, static_cast<double>(g));
        appendFace(m.text, g * outline.size() + 1, outline.size(), false);
        appendFace(m.text, g * outline.size() + 1, outline.size(), true);
        m.area += std::fabs(twiceArea(outline));
    }
    return m;
}

// A map: outlines raised into blocks of height 1, a cap on each end and a quad on each side.
Model extrudedOutlines(std::size_t count, std::size_t corners)
{
    Model m;
    std::size_t next = 1;
    for (std::size_t k = 0; k < count; ++k) {
        const std::vector<qvx::Vec3> outline =
            meshfiles::polygonOutline(PolygonShape::Coast, corners, static_cast<std::uint32_t>(k + 1));
        const std::size_t n = outline.size();
        m.text += "o region" + std::to_string(k) + "\n";
        appendVertices(m.text, outline, 0);
        appendVertices(m.text, outline, 1);
        appendFace(m.text, next, n, true);     // the bottom, facing down
        appendFace(m.text, next + n, n, false); // the top, facing up
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t a = next + i, b = next + (i + 1) % n;
            m.text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + n) + " " +
                      std::to_string(a + n) + "\n";
        }
        next += 2 * n;
        m.area += std::fabs(twiceArea(outline)) + length(outline);
    }
    return m;
}

} // namespace

TEST(LargePolygons, GearsAndMapsCoverExactlyTheirOutlines)
{
    // The gears hold more concave corners than a file could once cut ear by ear before the rest
    // of each polygon was cut as a fan reaching outside its outline.
    const struct {
        const char* name;
        Model model;
    } cases[] = {
        {"one gear of 20,000 corners", twoSidedGears(1, 20'000)},
        {"60 gears of 2,000 corners", twoSidedGears(60, 2'000)},
        {"a map of 26 outlines of 3,000 corners", extrudedOutlines(26, 3'000)},
    };
    const fs::path folder = makeTempFolder("large-polygons");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = writeTestFile(folder, "model.obj", c.model.text);
        expectWithinCpuSeconds(120, [&] {
            RecordingCoreUi ui;
            CModel model;
            const int result = LoaderOBJ(file, &model).load();
            const Cover got = cover(model);
            std::fprintf(stderr, "%s: %zu faces, area %.9g of %.9g, shadow %.9g\n", c.name, got.faces, got.area,
                         c.model.area, got.shadow);
            return result == 0 && ui.messages.empty() && std::fabs(got.area - c.model.area) <= 1e-3 * c.model.area &&
                   std::fabs(got.shadow - c.model.shadow) <= 1e-3 * c.model.area;
        });
    }

    // The same gear through the Metasequoia reader.
    const std::vector<qvx::Vec3> gear = meshfiles::polygonOutline(PolygonShape::Gear, 20'000);
    const fs::path file = writeTestFile(folder, "gear.mqo", meshfiles::mqoPolygon(gear));
    expectWithinCpuSeconds(120, [&] {
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        if (loadMQO(file, &doc) != 0)
            return false;
        const Cover got = cover(*doc.model);
        const double expected = std::fabs(twiceArea(gear)) / 2;
        std::fprintf(stderr, "gear.mqo: %zu faces, area %.9g of %.9g\n", got.faces, got.area, expected);
        return got.faces == gear.size() - 2 && std::fabs(got.area - expected) <= 1e-3 * expected &&
               std::fabs(-got.shadow - expected) <= 1e-3 * expected;
    });
}

TEST(LargePolygons, OutlinesThatCrossThemselvesAreNamedWithTheirObject)
{
    // An outline that turns both ways and crosses itself, so that no corner is an ear.
    const std::vector<qvx::Vec3> star = {{3, 3, 0}, {0, 1, 0}, {4, 3, 0}, {1, 2, 0}, {0, 0, 0}, {0, 4, 0}};
    const fs::path folder = makeTempFolder("crossing-outlines");

    std::string obj = "o Tidy\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6\no Knot\n";
    appendVertices(obj, star, 0);
    appendFace(obj, 7, star.size(), false);
    appendFace(obj, 7, star.size(), true);

    const struct {
        const char* name;
        std::string file, bytes;
        int (*entry)(const fs::path&, GFdoc*);
        std::string object;
        int faces;
    } cases[] = {
        {"OBJ", "knot.obj", obj, loadOBJ, "Knot", 2},
        {"MQO", "knot.mqo", meshfiles::mqoPolygon(star), loadMQO, "polygon", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        ASSERT_EQ(c.entry(writeTestFile(folder, c.file, c.bytes), &doc), 0);
        // Laid flat whole: each face covers what its outline goes round (5.2487, counted on a fine
        // grid), once.
        double area = 0;
        for (const CModelObject* o : doc.model->objects)
            if (o->name == c.object)
                for (const CFace* f : o->faces) {
                    const qvx::Vec3 a = f->corners[0]->vertex->pos(), b = f->corners[1]->vertex->pos(), d = f->corners[2]->vertex->pos();
                    area += qvx::cross(b - a, d - a).length() / 2;
                }
        EXPECT_NEAR(area, c.faces * 5.2487, 0.002 * c.faces);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, 680);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
        const std::string named = c.faces == 1 ? "1 face of the object \"" + c.object + "\" crosses itself"
                                               : std::to_string(c.faces) + " faces of the object \"" + c.object + "\" cross themselves";
        EXPECT_NE(ui.messages[0].text.find(named), std::string::npos)
            << ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].text.find("Tidy"), std::string::npos);
    }
}

namespace {

// One face on the outline, in files as the readers that read polygons take them; those marked
// textured give each corner the texture coordinates of its x and y.

std::string objFace(const std::vector<qvx::Vec3>& outline, bool backwards, bool textured = false)
{
    std::string text = "o Star\n";
    for (const qvx::Vec3& p : outline) {
        char line[96];
        std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
        text += line;
    }
    if (!textured) {
        appendFace(text, 1, outline.size(), backwards);
        return text;
    }
    for (const qvx::Vec3& p : outline)
        text += "vt " + number(p.x) + " " + number(p.y) + "\n";
    text += "f";
    for (std::size_t i = 1; i <= outline.size(); ++i)
        text += " " + std::to_string(i) + "/" + std::to_string(i);
    return text + "\n";
}

// COLLADA: a textured polylist or a `polygons` face.
std::string daeFace(const std::vector<qvx::Vec3>& outline, bool polylist)
{
    std::string positions, texcoords, p;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        positions += number(outline[i].x) + " " + number(outline[i].y) + " " + number(outline[i].z) + " ";
        texcoords += number(outline[i].x) + " " + number(outline[i].y) + " ";
        p += std::to_string(i) + (polylist ? " " + std::to_string(i) + " " : " ");
    }
    const std::string primitive =
        polylist ? "<polylist material=\"m\" count=\"1\"><input semantic=\"VERTEX\" source=\"#Star-vtx\" offset=\"0\"/>"
                   "<input semantic=\"TEXCOORD\" source=\"#Star-uv\" offset=\"1\"/><vcount>" +
                       std::to_string(outline.size()) + "</vcount><p>" + p + "</p></polylist>"
                 : daePrimitive("polygons", "Star", 1, "<p>" + p + "</p>");
    return collada(daeGeometries(daeGeometry("Star", positions, primitive, polylist ? texcoords : "")) + daeScene(daeNode("Star")));
}

// LightWave: one layer, its points a tenth of the outline's (the reader scales them by ten); in
// LWO2, texture coordinates from x and y through a surface's texture block.
std::string lwoFace(const std::vector<qvx::Vec3>& outline, std::string_view form = "LWO2")
{
    std::vector<Point3f> points;
    std::vector<std::pair<int, Uv2f>> uvs;
    std::vector<int> polygon;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        points.push_back({static_cast<float>(outline[i].x / 10), static_cast<float>(outline[i].y / 10),
                          static_cast<float>(outline[i].z / 10)});
        uvs.push_back({static_cast<int>(i), {static_cast<float>(outline[i].x), static_cast<float>(outline[i].y)}});
        polygon.push_back(static_cast<int>(i));
    }
    if (form == "LWOB")
        return lwoForm(form, lwoChunk("SRFS", lwoString("Star")) + lwoPoints(points) + lwobPolygons({{polygon, 1}}));
    const std::string geometry = lwo2Tags({"Skin"}) + lwo2Layer(0, "Star") + lwoPoints(points);
    if (form == "LWO3")
        return lwoForm(form, geometry + lwo2Polygons({polygon}) + lwo2PolygonTags({{0, 0}}));
    const std::string surface =
        lwoString("Skin") + lwoString("") +
        lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80")) + lwoSubChunk("VMAP", lwoString("uv")));
    return lwoForm(form, geometry + lwo2UvMap("uv", uvs) + lwo2Polygons({polygon}) + lwo2PolygonTags({{0, 0}}) +
                             lwoChunk("SURF", surface));
}

// DXF: a 3DFACE on layer "Star", or a polyface mesh of one face record.
std::string dxfFace(const std::vector<qvx::Vec3>& outline, bool polyface = false)
{
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    if (polyface) {
        text += "  0\nPOLYLINE\n  8\nStar\n 66\n1\n 70\n64\n 71\n" + std::to_string(outline.size()) + "\n 72\n1\n";
        for (const qvx::Vec3& p : outline)
            text += "  0\nVERTEX\n  8\nStar\n 10\n" + number(p.x) + "\n 20\n" + number(p.y) + "\n 30\n0\n 70\n192\n";
        text += "  0\nVERTEX\n  8\nStar\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
        for (std::size_t i = 0; i < outline.size(); ++i)
            text += " " + std::to_string(71 + i) + "\n" + std::to_string(i + 1) + "\n";
        text += "  0\nSEQEND\n  8\nStar\n";
    } else {
        text += "  0\n3DFACE\n  8\nStar\n";
        for (std::size_t i = 0; i < outline.size(); ++i)
            text += " 1" + std::to_string(i) + "\n" + number(outline[i].x) + "\n 2" + std::to_string(i) + "\n" +
                    number(outline[i].y) + "\n 3" + std::to_string(i) + "\n0\n";
    }
    return text + "  0\nENDSEC\n  0\nEOF\n";
}

} // namespace

// A face of few corners whose outline crosses itself (a five-pointed star drawn in one stroke,
// a quad twisted into a bow tie) is named as crossing itself and comes in as the triangles that
// cover what its outline goes round, each once and all facing its way, with corners added where
// the outline crosses itself: it is drawn filled and unfolds into its own shape, at its area.
TEST(LargePolygons, FacesOfFewCornersThatCrossThemselvesAreLaidFlatWhole)
{
    const double pi = std::acos(-1.0);
    std::vector<qvx::Vec3> star;
    for (int k = 0; k < 5; ++k)
        star.push_back({std::cos(pi / 2 + 4 * pi / 5 * k), std::sin(pi / 2 + 4 * pi / 5 * k), 0});
    // Ten triangles from the middle to a point and the crossing beside it.
    const double starArea = 10 * 0.5 * std::cos(2 * pi / 5) / std::cos(pi / 5) * std::sin(pi / 5);
    // Crossing itself at (1.2, 1.2), between triangles of areas 1.2 and 2.7.
    const std::vector<qvx::Vec3> bowTie = {{0, 0, 0}, {3, 3, 0}, {3, 0, 0}, {0, 2, 0}};
    const fs::path folder = makeTempFolder("crossing-few");
    const struct {
        const char* name;
        fs::path file;
        const char* object;
        double area;
        bool textured = false; // with texture coordinates from x and y
    } cases[] = {
        {"OBJ star", writeTestFile(folder, "star.obj", objFace(star, false)), "Star", starArea},
        {"OBJ star, clockwise", writeTestFile(folder, "star-cw.obj", objFace(star, true)), "Star", starArea},
        {"OBJ bow tie", writeTestFile(folder, "bowtie.obj", objFace(bowTie, false)), "Star", 3.9},
        {"MQO star", writeTestFile(folder, "star.mqo", meshfiles::mqoPolygon(star)), "polygon", starArea},
        {"MQO bow tie", writeTestFile(folder, "bowtie.mqo", meshfiles::mqoPolygon(bowTie)), "polygon", 3.9},
        {"COLLADA polylist star", writeTestFile(folder, "star.dae", daeFace(star, true)), "Star", starArea, true},
        {"COLLADA polygons bow tie", writeTestFile(folder, "bowtie.dae", daeFace(bowTie, false)), "Star", 3.9},
        {"LWO star", writeTestFile(folder, "star.lwo", lwoFace(star)), "Star", starArea, true},
        {"LWO bow tie", writeTestFile(folder, "bowtie.lwo", lwoFace(bowTie)), "Star", 3.9, true},
        {"DXF bow tie 3DFACE", writeTestFile(folder, "bowtie.dxf", dxfFace(bowTie)), "Star", 3.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        flatfaces::Cover inSpace;
        const double unfolded = flatfaces::unfoldedArea(c.file, &inSpace);
        // (A Metasequoia file holds its numbers in single precision.)
        EXPECT_NEAR(inSpace.area, c.area, 1e-6);
        EXPECT_NEAR(inSpace.fanArea, c.area, 1e-6) << "each face covers its own outline";
        EXPECT_NEAR(unfolded, c.area, 1e-6);
        GFdoc doc;
        doc.model = new CModel(&doc);
        ASSERT_EQ(importModelFile(c.file, &doc, false), 0);
        const Cover got = cover(*doc.model);
        // (in whatever plane the reader lays them)
        EXPECT_NEAR(flatfaces::lengthOf(got.twiceVector) / 2, got.area, 1e-9) << "no triangle turned over";
        if (c.textured) {
            EXPECT_NEAR(textureArea(*doc.model), c.area, 1e-6) << "the corners added where it crosses itself "
                                                                  "take the texture of their place";
        }
        if (ui.messages.empty()) {
            ADD_FAILURE() << "no word of the crossing outline";
            continue;
        }
        EXPECT_EQ(ui.messages[0].stringId, 680);
        EXPECT_NE(ui.messages[0].text.find(std::string("1 face of the object \"") + c.object + "\" crosses itself"),
                  std::string::npos)
            << ui.messages[0].text;
    }
}

// Reads the face as the OBJ text `obj` and as a Metasequoia file of the outline, each with the
// messages it gives recorded, and checks each model.
void readAsObjAndMqo(const char* folderName, const std::string& obj, const std::vector<qvx::Vec3>& outline,
                     const std::function<void(GFdoc&, const RecordingCoreUi&)>& check)
{
    const fs::path folder = makeTempFolder(folderName);
    const struct {
        const char* name;
        fs::path file;
        int (*entry)(const fs::path&, GFdoc*);
    } cases[] = {
        {"OBJ", writeTestFile(folder, "face.obj", obj), loadOBJ},
        {"MQO", writeTestFile(folder, "face.mqo", meshfiles::mqoPolygon(outline)), loadMQO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        ASSERT_EQ(c.entry(c.file, &doc), 0);
        check(doc, ui);
    }
}

// Outlines traced from drawings repeat a corner where two segments meet: such a face comes in
// covering its outline, in OBJ and Metasequoia files, with no word of crossing outlines.
TEST(LargePolygons, OutlinesRepeatingCornersInPlaceAreNotNamedAsCrossing)
{
    // A U of 8 corners with two of its corners given twice (area 7).
    const std::vector<qvx::Vec3> u = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 3, 0},
                                      {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 3, 0}};
    std::string obj = "o U\n";
    appendVertices(obj, u, 0);
    appendFace(obj, 1, u.size(), false);
    readAsObjAndMqo("repeated-corners", obj, u, [&](GFdoc& doc, const RecordingCoreUi& ui) {
        const Cover got = cover(*doc.model);
        EXPECT_NEAR(got.area, std::fabs(twiceArea(u)) / 2, 1e-12);
        EXPECT_NEAR(std::fabs(got.shadow), got.area, 1e-12) << "no triangle turned over";
        EXPECT_TRUE(ui.messages.empty());
    });
}

// A polygon bent over an edge at a right angle, its larger part in the plane x = 0 and thirteen
// corners in the plane z = 0 (seen from the larger part, edge on along the fold): it comes in as
// sixteen triangles over all its eighteen corners, nothing left to normalization.
TEST(LargePolygons, PolygonsBentOverAnEdgeKeepEveryCorner)
{
    std::vector<qvx::Vec3> bent;
    for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{0, 0}, {-1, -0.5}, {-2, -1}, {-3, -0.5}, {-4, 0},
                                                                         {-4.5, 1}, {-4, 2}, {-4.5, 3}, {-4, 4}, {-3, 4.5},
                                                                         {-2, 5}, {-1, 4.5}, {0, 4}})
        bent.push_back({x, y, 0});
    for (auto [y, z] : std::initializer_list<std::pair<double, double>>{{5, 8}, {3.5, 12}, {2.5, 13}, {1.5, 12}, {0.5, 8}})
        bent.push_back({0, y, z});
    std::string obj = "o Bent\n";
    for (const qvx::Vec3& p : bent)
        obj += "v " + number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
    appendFace(obj, 1, bent.size(), false);
    readAsObjAndMqo("bent-polygon", obj, bent, [&](GFdoc& doc, const RecordingCoreUi& ui) {
        ASSERT_EQ(doc.model->objects.size(), 1u);
        EXPECT_EQ(doc.model->objects[0]->faces.size(), 16u);
        EXPECT_EQ(doc.model->objects[0]->vertices.size(), 18u);
        for (const auto& message : ui.messages)
            ADD_FAILURE() << message.text;
    });
}

// Every reader that reads polygons takes a face that crosses itself (bow ties of parallel or uneven
// sides, lobes that cancel, stars from any corner, rounded or of many corners) as the triangles
// covering what it goes round, each once, laid flat and unfolded at that area, in as many parts
// as it has lobes (a star is one), with the texture following; a spike of no width or an outline
// touching itself at a corner covers its own outline, without a word of crossing.
TEST(LargePolygons, FacesThatCrossThemselvesComeInRightInEveryReader)
{
    const struct {
        const char* name;
        std::vector<qvx::Vec3> outline;
        double area;
        bool crosses;
        std::size_t parts;
    } outlines[] = {
        {"bow tie of parallel sides", {{0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {4, 1, 0}}, 2, true, 2},
        {"bow tie of uneven sides", {{0, 0, 0}, {3, 3, 0}, {3, 0, 0}, {0, 2, 0}}, 3.9, true, 2},
        {"three bow ties whose lobes cancel",
         {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {6, 1, 0}, {6, 0, 0}, {4, 1, 0}, {2, 0, 0}, {0, 1, 0}}, 3, true, 4},
        {"star {5/2}", meshfiles::starOutline(5, 2), meshfiles::starCover(5, 2), true, 1},
        {"star {7/3} from corner 1 clockwise", meshfiles::starOutline(7, 3, 1, true), meshfiles::starCover(7, 3), true, 1},
        {"star {5/2} rounded", meshfiles::starOutline(5, 2, 0, false, true), meshfiles::starCover(5, 2), true, 1},
        {"star of 33 corners", meshfiles::starOutline(33, 16), meshfiles::starCover(33, 16), true, 1},
        // Stars whose sides carry corners (as a modeller's subdivision leaves them), and of many corners.
        {"star {5/2} with sides split in two, rounded", meshfiles::starOutline(5, 2, 0, false, true, 2), meshfiles::starCover(5, 2), true, 1},
        {"star {7/3} with sides split in two", meshfiles::starOutline(7, 3, 0, false, false, 2), meshfiles::starCover(7, 3), true, 1},
        {"star {7/3} with sides split in three", meshfiles::starOutline(7, 3, 0, false, false, 3), meshfiles::starCover(7, 3), true, 1},
        {"star {8/3} of 64 corners", meshfiles::starOutline(8, 3, 0, false, false, 8), meshfiles::starCover(8, 3), true, 1},
        {"star {13/5} of 65 corners", meshfiles::starOutline(13, 5, 0, false, false, 5), meshfiles::starCover(13, 5), true, 1},
        {"star {9/4} of 72 corners", meshfiles::starOutline(9, 4, 0, false, false, 8), meshfiles::starCover(9, 4), true, 1},
        {"star {200/9}", meshfiles::starOutline(200, 9), meshfiles::starCover(200, 9), true, 1},
        {"spike of no width", {{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {2, 0.5, 0}, {1, 0.5, 0}, {1, 1, 0}, {0, 1, 0}}, 1, false, 1},
        {"squares touching at a corner",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {1, 1, 0}, {0, 1, 0}}, 2, false, 2},
    };
    const struct {
        const char* name;
        const char* extension;
        std::string (*write)(const std::vector<qvx::Vec3>&);
        bool textured;
        bool quadsOnly;
    } readers[] = {
        {"OBJ", "obj", [](const std::vector<qvx::Vec3>& o) { return objFace(o, false, true); }, true, false},
        {"Metasequoia", "mqo", [](const std::vector<qvx::Vec3>& o) { return meshfiles::mqoPolygon(o); }, false, false},
        {"LWOB", "lwo", [](const std::vector<qvx::Vec3>& o) { return lwoFace(o, "LWOB"); }, false, false},
        {"LWO2", "lwo", [](const std::vector<qvx::Vec3>& o) { return lwoFace(o); }, true, false},
        {"LWO3", "lwo", [](const std::vector<qvx::Vec3>& o) { return lwoFace(o, "LWO3"); }, false, false},
        {"COLLADA polylist", "dae", [](const std::vector<qvx::Vec3>& o) { return daeFace(o, true); }, true, false},
        {"COLLADA polygons", "dae", [](const std::vector<qvx::Vec3>& o) { return daeFace(o, false); }, false, false},
        {"DXF 3DFACE", "dxf", [](const std::vector<qvx::Vec3>& o) { return dxfFace(o); }, false, true},
        {"DXF polyface", "dxf", [](const std::vector<qvx::Vec3>& o) { return dxfFace(o, true); }, false, true},
    };
    const fs::path folder = makeTempFolder("crossing-readers");
    for (const auto& reader : readers)
        for (const auto& outline : outlines) {
            if (reader.quadsOnly && outline.outline.size() != 4)
                continue;
            SCOPED_TRACE(std::string(reader.name) + ": " + outline.name);
            // (Metasequoia and LightWave files hold their numbers in single precision.)
            const double tolerance = 2e-6;
            const fs::path file = writeTestFile(folder, std::string("face.") + reader.extension, reader.write(outline.outline));
            RecordingCoreUi ui;
            flatfaces::Cover inSpace;
            std::size_t parts = 0;
            const double unfolded = flatfaces::unfoldedArea(file, &inSpace, &parts);
            EXPECT_NEAR(inSpace.area, outline.area, tolerance) << "in space";
            EXPECT_NEAR(inSpace.fanArea, outline.area, tolerance) << "laid flat, each face from its corners";
            EXPECT_NEAR(unfolded, outline.area, tolerance) << "unfolded";
            EXPECT_EQ(parts, outline.parts);
            const bool named = !ui.messages.empty() && ui.messages[0].stringId == 680;
            EXPECT_EQ(named, outline.crosses) << (ui.messages.empty() ? "" : ui.messages[0].text);
            for (const auto& message : ui.messages) {
                EXPECT_FALSE(message.stringId == 170 && message.text.find(" 0 face(s)") == std::string::npos)
                    << "no face the cut made is left out: " << message.text;
            }
            if (reader.textured) {
                GFdoc doc;
                doc.model = new CModel(&doc);
                ASSERT_EQ(importModelFile(file, &doc, false), 0);
                EXPECT_NEAR(textureArea(*doc.model), outline.area, tolerance) << "texture";
            }
        }
}

namespace {

using Outline2 = std::vector<std::pair<double, double>>;

// The flat outline (x, y in z = 0) folded along the line through its corners `from` and `to`
// (from < to): the corners between them turned up about that line by `degrees`.
std::vector<qvx::Vec3> foldedOutline(const Outline2& flat, std::size_t from, std::size_t to, double degrees)
{
    const auto [ax, ay] = flat[from];
    const double dx = flat[to].first - ax, dy = flat[to].second - ay, length = std::hypot(dx, dy);
    const double ux = dx / length, uy = dy / length, angle = degrees * std::acos(-1.0) / 180;
    std::vector<qvx::Vec3> out;
    for (std::size_t k = 0; k < flat.size(); ++k) {
        const double rx = flat[k].first - ax, ry = flat[k].second - ay;
        const double along = rx * ux + ry * uy, across = ry * ux - rx * uy;
        if (k > from && k < to)
            out.push_back({ax + along * ux - across * std::cos(angle) * uy, ay + along * uy + across * std::cos(angle) * ux,
                           across * std::sin(angle)});
        else
            out.push_back({flat[k].first, flat[k].second, 0});
    }
    return out;
}

double areaOf(const Outline2& flat)
{
    double twice = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const auto& [ax, ay] = flat[i];
        const auto& [bx, by] = flat[(i + 1) % flat.size()];
        twice += ax * by - bx * ay;
    }
    return std::fabs(twice) / 2;
}

Outline2 regularOutline(std::size_t corners, double radius)
{
    Outline2 out;
    for (std::size_t k = 0; k < corners; ++k) {
        const double angle = 2 * std::acos(-1.0) * static_cast<double>(k) / static_cast<double>(corners);
        out.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return out;
}

// A strip 5 wide whose length of 30 is bent into a U of three sides 10 long (each side split
// into `parts`), at right angles.
std::vector<qvx::Vec3> uStrip(int parts)
{
    const double turns[4][2] = {{0, 10}, {0, 0}, {10, 0}, {10, 10}};
    std::vector<std::pair<double, double>> profile{{0, 10}};
    for (int side = 0; side < 3; ++side)
        for (int k = 1; k <= parts; ++k) {
            const double t = static_cast<double>(k) / parts;
            profile.push_back({turns[side][0] + (turns[side + 1][0] - turns[side][0]) * t,
                               turns[side][1] + (turns[side + 1][1] - turns[side][1]) * t});
        }
    std::vector<qvx::Vec3> out;
    for (const auto& [x, z] : profile)
        out.push_back({x, 0, z});
    for (auto it = profile.rbegin(); it != profile.rend(); ++it)
        out.push_back({it->first, 5, it->second});
    return out;
}

} // namespace

// A face bent over an edge (as a modeller's Dissolve Faces leaves two faces of a box, or a flap
// turned up) comes in, from every reader that reads polygons, as triangles that follow its
// surface: its area in space and on paper is its own, and it unfolds as one part with its bends
// as fold lines, nothing left to normalization.
TEST(LargePolygons, BentFacesComeInFollowingTheirSurfaceInEveryReader)
{
    const Outline2 twoSquares{{-1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    const Outline2 flap{{0, 0}, {40, 0}, {40, 20}, {35, 20}, {20, 40}, {5, 20}, {0, 20}};
    const Outline2 tenCorners{{0, 0}, {4, -1}, {8, 0}, {10, 3}, {9, 6}, {10, 9}, {6, 11}, {3, 10}, {0, 11}, {-1, 5}};
    const struct {
        std::string name;
        std::vector<qvx::Vec3> outline;
        double area;
    } outlines[] = {
        {"20 x 10 rectangle bent 90 degrees over its middle line",
         {{-10, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 10, 10}, {0, 10, 0}, {-10, 10, 0}}, 200},
        {"two unit squares at 90 degrees", foldedOutline(twoSquares, 1, 4, 90), 2},
        {"two unit squares at 135 degrees", foldedOutline(twoSquares, 1, 4, 45), 2},
        {"two unit squares, one leaning back at 45 degrees", foldedOutline(twoSquares, 1, 4, 135), 2},
        {"rectangle with a flap turned up", foldedOutline(flap, 3, 5, 90), 1100},
        {"rectangle with a flap folded 135 degrees", foldedOutline(flap, 3, 5, 135), 1100},
        {"rectangle with a flap folded 170 degrees", foldedOutline(flap, 3, 5, 170), 1100},
        {"10 corners folded 72 degrees", foldedOutline(tenCorners, 2, 7, 72), areaOf(tenCorners)},
        {"64 corners bent 90 degrees", foldedOutline(regularOutline(64, 10), 3, 37, 90), areaOf(regularOutline(64, 10))},
        {"70 corners bent 90 degrees", foldedOutline(regularOutline(70, 10), 3, 40, 90), areaOf(regularOutline(70, 10))},
        {"120 corners bent 90 degrees", foldedOutline(regularOutline(120, 10), 3, 65, 90), areaOf(regularOutline(120, 10))},
        {"strip folded into a U", uStrip(1), 150},
        // Convex as seen along z, but bent along its diagonal from the first corner: cut along the
        // other, which makes the smaller surface ((1 + sqrt 3) / 2 for sqrt 2).
        {"quad bent along a diagonal", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, (1 + std::sqrt(3.0)) / 2},
        {"strip folded into a U, its sides split in four", uStrip(4), 150},
    };
    const struct {
        const char* name;
        const char* extension;
        std::string (*write)(const std::vector<qvx::Vec3>&);
    } readers[] = {
        {"OBJ", "obj", [](const std::vector<qvx::Vec3>& o) { return objFace(o, false); }},
        {"Metasequoia", "mqo", [](const std::vector<qvx::Vec3>& o) { return meshfiles::mqoPolygon(o); }},
        {"LWO2", "lwo", [](const std::vector<qvx::Vec3>& o) { return lwoFace(o); }},
        {"COLLADA polylist", "dae", [](const std::vector<qvx::Vec3>& o) { return daeFace(o, true); }},
        {"COLLADA polygons", "dae", [](const std::vector<qvx::Vec3>& o) { return daeFace(o, false); }},
    };
    const fs::path folder = makeTempFolder("bent-readers");
    for (const auto& reader : readers)
        for (const auto& outline : outlines) {
            SCOPED_TRACE(std::string(reader.name) + ": " + outline.name);
            // (Metasequoia and LightWave files hold their numbers in single precision.)
            const double tolerance = 1e-5 * outline.area;
            const fs::path file = writeTestFile(folder, std::string("face.") + reader.extension, reader.write(outline.outline));
            RecordingCoreUi ui;
            flatfaces::Cover inSpace;
            std::size_t parts = 0;
            const double unfolded = flatfaces::unfoldedArea(file, &inSpace, &parts);
            EXPECT_EQ(inSpace.faces, outline.outline.size() - 2);
            EXPECT_NEAR(inSpace.area, outline.area, tolerance) << "in space";
            EXPECT_NEAR(unfolded, outline.area, tolerance) << "unfolded";
            EXPECT_EQ(parts, 1u);
            for (const auto& message : ui.messages)
                ADD_FAILURE() << message.text;
        }
}

namespace {

// A Metasequoia file of one object with the points and faces given (each face's corners in the
// order an OBJ file gives them).
std::string mqoFaces(const std::vector<qvx::Vec3>& points, const std::vector<std::vector<std::size_t>>& faces)
{
    std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"mesh\" {\r\n\tvertex " +
                      std::to_string(points.size()) + " {\r\n";
    for (const qvx::Vec3& p : points) {
        char line[96];
        std::snprintf(line, sizeof line, "\t\t%.17g %.17g %.17g\r\n", p.x, p.y, p.z);
        out += line;
    }
    out += "\t}\r\n\tface " + std::to_string(faces.size()) + " {\r\n";
    for (const auto& face : faces) {
        out += "\t\t" + std::to_string(face.size()) + " V(";
        for (auto it = face.rbegin(); it != face.rend(); ++it) // (the reader reverses them)
            out += std::to_string(*it) + (std::next(it) != face.rend() ? " " : ")\r\n");
    }
    return out + "\t}\r\n}\r\nEof\r\n";
}

std::string objFaces(const std::vector<qvx::Vec3>& points, const std::vector<std::vector<std::size_t>>& faces)
{
    std::string out = "o mesh\n";
    for (const qvx::Vec3& p : points) {
        char line[96];
        std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
        out += line;
    }
    for (const auto& face : faces) {
        out += "f";
        for (std::size_t v : face)
            out += " " + std::to_string(v + 1);
        out += "\n";
    }
    return out;
}

} // namespace

// A corner that a modeller's Subdivide wrote in the middle of a side, which rounding leaves a hair
// off straight, and a notch whose tip touches the opposite side, stay corners of the triangles on
// both sides: the face comes in without a word of normalization, and the faces beside it stay
// joined to it (its border is the ring's outer edge only), in OBJ and Metasequoia files alike.
TEST(LargePolygons, CornersOnASideStayCornersOfTheTrianglesOnBothSides)
{
    // A face and, where asked, a ring of quads round it (each from a side out to 1.2 times as far
    // from the middle of its corners).
    struct Case {
        std::string name;
        std::vector<qvx::Vec3> outline;
        bool ring;
    };
    std::vector<Case> cases = {
        {"pentagon with a corner in the middle of a side",
         {{1.85, 5.71, 0}, {-0.62, 7.61, 0}, {-3.09, 9.51, 0}, {-4.85, 3.53, 0}, {-7.43, 1.76, 0}}, true},
        {"V notch whose tip touches the opposite side",
         {{0, 0, 0}, {60, 0, 0}, {60, 40, 0}, {40, 40, 0}, {30, 0, 0}, {20, 40, 0}, {0, 40, 0}}, false},
    };
    for (std::size_t m : {48, 49, 60, 160}) {
        // A regular polygon of m corners, each side split at its middle, as written in decimals.
        std::vector<qvx::Vec3> outline;
        const Outline2 corners = regularOutline(m, 10);
        for (std::size_t k = 0; k < m; ++k) {
            const auto& [ax, ay] = corners[k];
            const auto& [bx, by] = corners[(k + 1) % m];
            outline.push_back({ax, ay, 0});
            outline.push_back({std::stod(number((ax + bx) / 2)), std::stod(number((ay + by) / 2)), 0});
        }
        cases.push_back({std::to_string(2 * m) + " corners, every side split", outline, true});
    }
    const fs::path folder = makeTempFolder("corners-on-sides");
    for (const Case& c : cases) {
        std::vector<qvx::Vec3> points = c.outline;
        std::vector<std::vector<std::size_t>> faces(1);
        const std::size_t n = c.outline.size();
        for (std::size_t i = 0; i < n; ++i)
            faces[0].push_back(i);
        if (c.ring) {
            qvx::Vec3 middle{0, 0, 0};
            for (const qvx::Vec3& p : c.outline)
                middle = middle + p * (1.0 / static_cast<double>(n));
            for (const qvx::Vec3& p : c.outline)
                points.push_back(middle + (p - middle) * 1.2);
            for (std::size_t i = 0; i < n; ++i)
                faces.push_back({(i + 1) % n, i, n + i, n + (i + 1) % n});
        }
        double area = 0; // of the faces, each on its own
        for (const auto& face : faces) {
            Outline2 flat;
            for (std::size_t v : face)
                flat.push_back({points[v].x, points[v].y});
            area += areaOf(flat);
        }
        const struct {
            const char* name;
            fs::path file;
        } files[] = {
            {"OBJ", writeTestFile(folder, "face.obj", objFaces(points, faces))},
            {"Metasequoia", writeTestFile(folder, "face.mqo", mqoFaces(points, faces))},
        };
        for (const auto& file : files) {
            SCOPED_TRACE(std::string(file.name) + ": " + c.name);
            RecordingCoreUi ui;
            GFdoc doc;
            doc.model = new CModel(&doc);
            ASSERT_EQ(importModelFile(file.file, &doc, false), 0);
            for (const auto& message : ui.messages)
                ADD_FAILURE() << message.text;
            ASSERT_EQ(doc.model->objects.size(), 1u);
            const CModelObject& object = *doc.model->objects[0];
            EXPECT_EQ(object.vertices.size(), points.size());
            EXPECT_NEAR(cover(*doc.model).area, area, 1e-7 * area); // (Metasequoia keeps single precision)
            std::size_t border = 0;
            for (const CEdge* e : object.edges)
                border += e->isBorder();
            // (The notch's tip splits the side it touches in two.)
            EXPECT_EQ(border, c.ring ? n : n + 1) << "edges with a face on one side only";
        }
    }
}

// An OBJ face that runs back along itself only (as broken exports write "f 1 2 1 3", or a square
// there and back) goes round nothing: it is left out and counted as normalization counts what it
// leaves out, with no faces back to back.
TEST(LargePolygons, FacesThatGoRoundNothingAreLeftOut)
{
    const fs::path folder = makeTempFolder("round-nothing");
    const struct {
        const char* name;
        const char* face;
    } cases[] = {
        {"there and back to two corners", "f 1 2 1 3\n"},
        {"square there and back", "f 1 2 3 4 1 4 3 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = writeTestFile(folder, "nothing.obj",
                                            "o Nothing\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\n" + std::string(c.face));
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        ASSERT_EQ(importModelFile(file, &doc, false), 0);
        ASSERT_EQ(doc.model->objects.size(), 1u);
        EXPECT_EQ(doc.model->objects[0]->faces.size(), 1u) << "the triangle only";
        bool counted = false;
        for (const auto& message : ui.messages) {
            EXPECT_NE(message.stringId, 680) << message.text;
            counted = counted || (message.stringId == 170 && message.text.find(" 1 face(s)") != std::string::npos);
        }
        EXPECT_TRUE(counted) << "the face left out is counted";
    }
}

// A file without an object or group line: the warning names the object as the object list does.
TEST(LargePolygons, CrossingWarningNamesAnUnnamedObjectAsListed)
{
    const fs::path folder = makeTempFolder("unnamed-crossing");
    std::string obj;
    appendVertices(obj, meshfiles::starOutline(5, 2), 0);
    appendFace(obj, 1, 5, false);
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    ASSERT_EQ(importModelFile(writeTestFile(folder, "star.obj", obj), &doc, false), 0);
    ASSERT_EQ(doc.model->objects.size(), 1u);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].stringId, 680);
    const std::string listed = "\"" + doc.model->objects[0]->name + "\"";
    EXPECT_EQ(listed, "\"Object-1\"");
    EXPECT_NE(ui.messages[0].text.find(listed), std::string::npos) << ui.messages[0].text;
}
