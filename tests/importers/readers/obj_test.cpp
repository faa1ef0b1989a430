#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FlatFaces.h"
#include "ImportTestFiles.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/names/NameEncoding.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/LoaderOBJ.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

const char* kTriangleWithTexture =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "vt 0.25 0.75\n"
    "f 1/1 2/1 3/1\n";

struct Loaded {
    int result = -1;
    bool blender = false;
    std::unique_ptr<CModel> model = std::make_unique<CModel>();
};

Loaded loadObjText(const std::string& text, const std::string& name = "m.obj",
                   const std::filesystem::path& folder = makeTempFolder())
{
    Loaded out;
    LoaderOBJ loader(writeTestFile(folder, name, text), out.model.get());
    out.result = loader.load();
    out.blender = loader.writtenByBlender;
    return out;
}

const CFace& onlyFace(const CModel& model)
{
    EXPECT_EQ(faceCount(model), 1u);
    for (const CModelObject* o : model.objects)
        if (!o->faces.empty())
            return *o->faces.front();
    throw std::runtime_error("no face");
}

} // namespace

TEST(ObjLoader, TextureCoordinatesAreFlippedInV)
{
    Loaded l = loadObjText(kTriangleWithTexture);
    ASSERT_EQ(l.result, 0);
    const CFace& face = onlyFace(*l.model);
    ASSERT_EQ(face.corners.size(), 3u);
    EXPECT_DOUBLE_EQ(face.corners[0]->u, 0.25);
    EXPECT_DOUBLE_EQ(face.corners[0]->v, 0.25);
    // Texture coordinates without any library give one default material used by every face.
    ASSERT_EQ(l.model->materials.size(), 1u);
    EXPECT_EQ(face.materialIndex, 0);
}

TEST(ObjLoader, CornerForms)
{
    struct Case {
        const char* token;
        int vertex;
        int texture;
    } cases[] = {{"1", 1, 0}, {"1/1", 1, 1}, {"1/1/1", 1, 1}, {"1//1", 1, 0}, {"1/", 1, 0},
                 {"-2/-1", -2, -1}, {"x/2", 0, 2}, {"3/4/", 3, 4}};
    for (const Case& c : cases) {
        ObjCorner corner = parseObjCorner(c.token);
        EXPECT_EQ(corner.vertex, c.vertex) << c.token;
        EXPECT_EQ(corner.texture, c.texture) << c.token;
    }
    EXPECT_EQ(resolveObjIndex(-1, 3), 3);
    EXPECT_EQ(resolveObjIndex(-3, 3), 1);
    EXPECT_EQ(resolveObjIndex(-4, 3), 0);
    EXPECT_EQ(resolveObjIndex(4, 3), 0);
    EXPECT_EQ(resolveObjIndex(-2147483647 - 1, 3), 0);

    // In a file: all four forms name vertex 1; only 1/1 and 1/1/1 carry texture coordinates.
    Loaded l = loadObjText("v 5 6 7\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nvt 0.25 0.75\n"
                           "f 1/2 2 3\nf 1/2/1 2 3\nf 1//1 2 3\nf 1 2 3\n");
    ASSERT_EQ(l.result, 0);
    const auto& faces = l.model->objects[0]->faces;
    ASSERT_EQ(faces.size(), 4u);
    for (const CFace* f : faces)
        EXPECT_EQ(f->corners[0]->vertex, l.model->objects[0]->vertices[0]);
    EXPECT_DOUBLE_EQ(faces[0]->corners[0]->u, 0.25);
    EXPECT_DOUBLE_EQ(faces[1]->corners[0]->u, 0.25);
    EXPECT_DOUBLE_EQ(faces[2]->corners[0]->u, 0.0);
    EXPECT_DOUBLE_EQ(faces[3]->corners[0]->u, 0.0);
    EXPECT_EQ(l.model->objects[0]->vertices.size(), 3u);
}

TEST(ObjLoader, NegativeIndicesAndDroppedFaces)
{
    Loaded l = loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                           "f -3 -2 -1\n"   // vertices 1 2 3
                           "f 0 1 2\n"      // vertex 0: dropped
                           "f 1 2\n"        // two corners: dropped
                           "f 1 2 4\n"      // out of range: dropped
                           "f 1/9 2/-5 3\n" // texture numbers out of range: no coordinates
                           "v 9 9 9\nf -4 -3 -1\n");
    ASSERT_EQ(l.result, 0);
    const auto& faces = l.model->objects[0]->faces;
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_DOUBLE_EQ(faces[0]->corners[2]->vertex->y, 1.0);
    EXPECT_DOUBLE_EQ(faces[2]->corners[2]->vertex->x, 9.0);
    EXPECT_EQ(l.model->objects[0]->vertices.size(), 4u);
}

TEST(ObjLoader, ConvexPolygonsStayWholeConcaveOnesAreTriangulated)
{
    Loaded l = loadObjText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                           "v 0 0 1\nv 2 0 1\nv 2 1 1\nv 1 1 1\nv 1 2 1\nv 0 2 1\n"
                           "f 1 2 3 4\nf 5 6 7 8 9 10\n");
    ASSERT_EQ(l.result, 0);
    const auto& faces = l.model->objects[0]->faces;
    ASSERT_EQ(faces.size(), 5u);
    EXPECT_EQ(faces[0]->corners.size(), 4u);
    for (std::size_t i = 1; i < faces.size(); ++i)
        EXPECT_EQ(faces[i]->corners.size(), 3u);
}

TEST(ObjLoader, ObjectsAndGroups)
{
    Loaded l = loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                           "f 1 2 3\n"
                           "g first\n"
                           "f 1 2 3\n"
                           "o second one\n"
                           "f 3 2 1\n"
                           "g\n"
                           "f 1 2 3\n");
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model->objects.size(), 3u);
    EXPECT_EQ(l.model->objects[0]->name, "first");
    EXPECT_EQ(l.model->objects[0]->faces.size(), 2u);
    EXPECT_EQ(l.model->objects[1]->name, "second one");
    EXPECT_EQ(l.model->objects[1]->vertices.size(), 3u);
    EXPECT_NE(l.model->objects[1]->vertices[0], l.model->objects[0]->vertices[0]);
    // Vertices come in the order of first use in their object.
    EXPECT_DOUBLE_EQ(l.model->objects[1]->vertices[0]->y, 1.0);
    EXPECT_EQ(l.model->objects[2]->name, "");
    EXPECT_EQ(l.model->objects[2]->faces[0]->object, l.model->objects[2]);
}

TEST(ObjLoader, MaterialsAreMatchedExactly)
{
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "lib with blank.mtl", "newmtl Red\nKd 1 0 0\nnewmtl red \nKd 0 1 0\n");
    Loaded l = loadObjText("mtllib lib with blank.mtl\n"
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                           "g a\nusemtl red \nf 1 2 3\n"
                           "usemtl Red\ng other\nf 1 2 3\n"
                           "usemtl RED\nf 1 2 3\n",
                           "m.obj", folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model->materials.size(), 2u);
    ASSERT_EQ(l.model->objects.size(), 2u);
    ASSERT_EQ(l.model->objects[1]->faces.size(), 2u);
    EXPECT_EQ(l.model->objects[0]->faces[0]->materialIndex, 1);
    EXPECT_EQ(l.model->objects[1]->faces[0]->materialIndex, 0) << "the material stays across groups";
    EXPECT_EQ(l.model->objects[1]->faces[1]->materialIndex, -1);
}

TEST(ObjLoader, DefaultLibraryOfTheModelsName)
{
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "cube.mtl", "newmtl A\nKd 0 0 1\n");
    Loaded l = loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n", "cube.obj", folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model->materials.size(), 1u);
    EXPECT_EQ(l.model->objects[0]->faces[0]->materialIndex, -1) << "the default library comes after the faces";

    // A named library that loads keeps the default one out.
    writeTestFile(folder, "named.mtl", "newmtl B\n");
    Loaded named = loadObjText("mtllib named.mtl\nv 0 0 0\n", "cube.obj", folder);
    ASSERT_EQ(named.model->materials.size(), 1u);
    EXPECT_EQ(named.model->materials[0]->name, "B");

    // A missing named library lets the default one in.
    Loaded missing = loadObjText("mtllib nothing.mtl\n", "cube.obj", folder);
    ASSERT_EQ(missing.model->materials.size(), 1u);
    EXPECT_EQ(missing.model->materials[0]->name, "A");
}

TEST(ObjLoader, LibraryThatFailsPartWayIsNotReadTwice)
{
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "cube.mtl", "newmtl A\nKd 0 0 1\nNs");
    Loaded l = loadObjText("mtllib cube.mtl\nv 0 0 0\n", "cube.obj", folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model->materials.size(), 1u);
}

TEST(ObjLoader, MtlStatements)
{
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::path lib = writeTestFile(folder, "m.mtl",
                                              "# comment\nKd 0 1 0\n"
                                              "newmtl First\n"
                                              "Kd 1 0 0\n"
                                              "Ka 0.1 0.2 0.3 0.4\n"
                                              "ks 0.5 0.5\n"
                                              "Ns 500\n"
                                              "map_Kd -s 1 1 1 tex dir\\my tex.png\n"
                                              "newmtl\n"
                                              "newmtl Second\n"
                                              "ns\n250\n"
                                              "map_Kd /abs/t.png\n");
    CModel model;
    ASSERT_EQ(loadMTL(lib, &model), 0);
    ASSERT_EQ(model.materials.size(), 2u);
    const CMaterial& a = *model.materials[0];
    EXPECT_EQ(a.name, "First");
    EXPECT_FLOAT_EQ(a.diffuse[0], 1);
    EXPECT_FLOAT_EQ(a.diffuse[1], 0);
    EXPECT_FLOAT_EQ(a.diffuse[3], 1);
    EXPECT_FLOAT_EQ(a.displayColour[0], 1);
    EXPECT_FLOAT_EQ(a.displayColour[1], 0);
    EXPECT_FLOAT_EQ(a.displayColour[2], 0);
    EXPECT_FLOAT_EQ(a.ambient[3], 0.4f);
    EXPECT_FLOAT_EQ(a.specular[0], 0) << "two numbers are no colour";
    EXPECT_FLOAT_EQ(a.shininess, 64);
    EXPECT_EQ(a.texturePath, folder.string() + "/tex dir/my tex.png") << "options are not part of the name";
    EXPECT_FLOAT_EQ(model.materials[1]->shininess, 32);
    EXPECT_EQ(model.materials[1]->texturePath, "/abs/t.png");

    EXPECT_EQ(loadMTL(writeTestFile(folder, "cut.mtl", "newmtl X\nNs \n"), &model), 1);
    EXPECT_EQ(loadMTL(folder / "missing.mtl", &model), 1);
}

TEST(ObjLoader, TexturePathsWithBackslashesOrBesideTheModel)
{
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::create_directories(folder / "tex");
    writeTestFile(folder / "tex", "a.png", "x");
    writeTestFile(folder, "b.png", "x");
    const std::string model = (folder / "m.obj").string();
    EXPECT_EQ(findTextureFile("tex\\a.png", model, ""), (folder / "tex/a.png").string());
    EXPECT_EQ(findTextureFile("C:\\Users\\someone\\b.png", model, ""), (folder / "b.png").string());
    EXPECT_EQ(findTextureFile("elsewhere/b.png", model, model), (folder / "b.png").string());
    EXPECT_EQ(findTextureFile("missing.png", model, ""), "");
    EXPECT_EQ(findTextureFile("tex", model, ""), (folder / "tex").string())
        << "a folder is no texture, but it is named when it is all there is (its loading says why)";
}

TEST(ObjLoader, TexturesAreLoadedWhereverTheLibraryPointsOrBesideTheModel)
{
    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::create_directories(folder / "textures");
    writeTestFile(folder / "textures", "red.tga", tgaImage(2, 2, 255, 0, 0));
    writeTestFile(folder, "side.tga", tgaImage(4, 2, 0, 0, 255));
    ASSERT_EQ(::mkfifo((folder / "pipe.tga").c_str(), 0600), 0);
    writeTestFile(folder, "m.mtl",
                  "newmtl A\nmap_Kd textures\\red.tga\n"
                  "newmtl B\nmap_Kd D:\\art\\side.tga\n"
                  "newmtl C\nmap_Kd nowhere.tga\n"
                  "newmtl D\nmap_Kd pipe.tga\n");
    Loaded l = loadObjText("mtllib m.mtl\nv 0 0 0\n", "m.obj", folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model->materials.size(), 4u);
    ASSERT_TRUE(l.model->materials[0]->textureImage);
    EXPECT_EQ(l.model->materials[0]->textureImage->width, 2);
    ASSERT_TRUE(l.model->materials[1]->textureImage);
    EXPECT_EQ(l.model->materials[1]->textureImage->width, 4);
    EXPECT_FALSE(l.model->materials[2]->textureImage);
    EXPECT_FALSE(l.model->materials[3]->textureImage);
    // A pipe is named, unread; so is a texture found nowhere.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Failed to load the image file.\n" + (folder / "pipe.tga").string() +
                                       ": It is not a regular file but a pipe, a device or a socket.\n" +
                                       formatString(880, {(folder / "nowhere.tga").string()}));
}

TEST(ObjLoader, FaceContinuationLines)
{
    Loaded l = loadObjText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 \\ \r\n 3 4\n");
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(faceCount(*l.model), 1u);
    EXPECT_EQ(l.model->objects[0]->faces[0]->corners.size(), 4u);
}

TEST(ObjLoader, HeaderCommentOfTheCommonExporter)
{
    EXPECT_TRUE(loadObjText("# Blender v2.93 OBJ File: ''\n# www.blender.org\nv 0 0 0\n").blender);
    EXPECT_TRUE(loadObjText("#Blender3\nv 0 0 0\n").blender);
    EXPECT_FALSE(loadObjText("v 0 0 0\n# Blender\n").blender);
    EXPECT_FALSE(loadObjText("# blender\nv 0 0 0\n").blender);
}

TEST(ObjLoader, Failures)
{
    std::filesystem::path folder = makeTempFolder();
    CModel model;
    EXPECT_EQ(LoaderOBJ(folder / "missing.obj", &model).load(), 1);
    EXPECT_EQ(LoaderOBJ(writeTestFile(folder, "empty.obj", ""), &model).load(), 1);
    EXPECT_EQ(LoaderOBJ(folder, &model).load(), 1);
    EXPECT_EQ(loadObjText("v 1 2 3\nv 1 2").result, 1);
    EXPECT_EQ(loadObjText("vt 1").result, 1);
    EXPECT_EQ(loadObjText("vn 1 2").result, 1);
    EXPECT_EQ(loadObjText("v 1 2 3 4\nf 1 1 1\n").result, 0) << "a fourth number is skipped with its line";
}

TEST(ObjLoader, LongLinesDoNotEndTheReading)
{
    std::string longComment = "# " + std::string(200000, 'x') + "\n";
    std::string longName = "g " + std::string(10000, 'n') + "\n";
    Loaded l = loadObjText(longComment + "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + longName + "f 1 2 3\n");
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(faceCount(*l.model), 1u);
    EXPECT_EQ(l.model->objects[0]->name.size(), 10000u);
}

TEST(ObjLoader, LongLibraryLinesDoNotEndTheReading)
{
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "m.mtl", "# " + std::string(100000, 'c') + "\nnewmtl " + std::string(1000, 'm') + "\nKd 0 1 0\n");
    Loaded l = loadObjText("v 0 0 0\n", "m.obj", folder);
    ASSERT_EQ(l.model->materials.size(), 1u);
    EXPECT_EQ(l.model->materials[0]->name.size(), 1000u);
    EXPECT_FLOAT_EQ(l.model->materials[0]->diffuse[1], 1);
}

TEST(ObjLoader, NamesOfNonUtf8FilesAreConverted)
{
    Loaded l = loadObjText("g caf\xE9\nv 0 0 0\n");
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.model->objects[0]->name, "caf\xC3\xA9");
}

TEST(ObjLoader, PipesAreNotOpenedAsLibraries)
{
    std::filesystem::path folder = makeTempFolder();
    ASSERT_EQ(::mkfifo((folder / "pipe.mtl").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "m.mtl").c_str(), 0600), 0);
    Loaded l = loadObjText("mtllib pipe.mtl\nv 0 0 0\n", "m.obj", folder);
    EXPECT_EQ(l.result, 0);
    EXPECT_TRUE(l.model->materials.empty());
}

TEST(ObjLoader, ProgressAndCancel)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "v 0 0 0\n";
    {
        RecordingCoreUi ui;
        Loaded l = loadObjText(text);
        EXPECT_EQ(l.result, 0);
        ASSERT_EQ(ui.progressLogs.size(), 1u);
        const auto& log = ui.progressLogs.front();
        EXPECT_EQ(log.title, "Loading");
        EXPECT_EQ(log.upper, 100);
        EXPECT_EQ(log.messages.front(), "Loading...");
        EXPECT_EQ(log.messages.back(), "Loading Model...");
        ASSERT_GE(log.positions.size(), 90u);
        EXPECT_LE(log.positions.size(), 100u);
        for (std::size_t i = 1; i < log.positions.size(); ++i)
            EXPECT_GT(log.positions[i], log.positions[i - 1]) << "touched only when the percentage changes";
        EXPECT_TRUE(log.destroyed);
    }
    {
        RecordingCoreUi ui;
        ui.cancelProgressAfterPumps = 10;
        Loaded l = loadObjText(text);
        EXPECT_EQ(l.result, 2);
        EXPECT_TRUE(ui.progressLogs.front().destroyed);
    }
}

namespace {

// Everything the reader puts into a model, as text: objects, vertices, faces with their
// material, corners by vertex place and texture coordinates, materials.
std::string describeModel(const CModel& model)
{
    std::string out;
    char line[160];
    for (const CModelObject* object : model.objects) {
        out += "object '" + object->name + "'\n";
        std::map<const CVertex*, std::size_t> place;
        for (const CVertex* v : object->vertices) {
            place[v] = place.size();
            std::snprintf(line, sizeof line, " v %.17g %.17g %.17g\n", v->x, v->y, v->z);
            out += line;
        }
        for (const CFace* face : object->faces) {
            std::snprintf(line, sizeof line, " f m%d", face->materialIndex);
            out += line;
            EXPECT_EQ(face->object, object);
            for (const CHalfEdge* corner : face->corners) {
                EXPECT_EQ(corner->face, face);
                std::snprintf(line, sizeof line, " %zu/%.17g/%.17g", place.at(corner->vertex), corner->u, corner->v);
                out += line;
            }
            out += '\n';
        }
    }
    for (const CMaterial* material : model.materials)
        out += "material '" + material->name + "'\n";
    return out;
}

// A file with every kind of statement, statements running over line ends, continued faces,
// negative and out-of-range numbers, concave faces and objects.
std::string mixedObjText()
{
    std::string text = "# Blender 3.6\n# made for the test\n\nmtllib lib.mtl\n";
    for (int i = 0; i < 40; ++i) {
        text += "v " + std::to_string(i * 0.5) + " " + std::to_string(i % 7) + " " + std::to_string(-i * 0.25) + "\n";
        if (i % 5 == 0)
            text += "vt 0." + std::to_string(i) + " 0.75\nvn 0 0 1\n";
    }
    text += "v 1 2\n3\nv 4 5 6 v 7 8 9 w\n\n\t\r\nv 1 2\nv 3 4 5\n";
    text += "g first\nusemtl Red\nf 1 2 3\nf 1/1 2/2/1 3//1\nf -1 -2 -3\nf 4 5 \\\n 6 7\n";
    text += "f 0 1 2\nf 1 2\nf 1 2 99\nfo 8/2 9/3 10/4\nf 1 2 \\\nv 9 9 9\n";
    text += "o second object\nusemtl Blue\n";
    for (int i = 1; i + 2 <= 40; ++i)
        text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + "/" + std::to_string(i % 9 + 1) + " " +
                std::to_string(i + 2) + "\n";
    // A concave hexagon (an L), cut into triangles.
    text += "v 0 0 5\nv 2 0 5\nv 2 1 5\nv 1 1 5\nv 1 2 5\nv 0 2 5\nf -6 -5 -4 -3 -2 -1\n";
    // The U of a box as one face, read as the U by its normals (given over lines, between other
    // statements, counted back), not as the box's ends and the side between.
    text += "o bent\nv 0 0 0\nv 10 0 0\nv 10 0 10\nv 0 0 10\nv 0 30 10\nv 10 30 10\nv 10 30 0\nv 0 30 0\n"
            "vn 0 0\n1\nvn -1 0 0\n# a comment\nvn 0 0 -1\nvn 0 0 -1\nvn 0 0 -1\ns 1\nvn -1 0 0\nvn 0 0 1\nvn 0 0 1\n"
            "f -8//-8 -7//-7 -6//-6 \\\n -5//-5 -4//-4 -3//-3 -2//-2 -1//-1\n";
    text += "g\nunknown statement here\nf 3 2 1 \\\n";
    text += "s off\nvt 0.5\n0.5\nf 1/-1 2/-2 3/-100\n";
    return text;
}

struct SplitCase {
    unsigned threads;
    std::size_t pieceBytes;
    std::size_t facesPerTask;
};

const SplitCase kSplits[] = {{1, 1, 1}, {3, 1, 1}, {3, 2, 2}, {4, 7, 3}, {2, 16, 5}, {3, 64, 1}, {8, 100, 4}};

Loaded loadObjSplit(const std::filesystem::path& file, const SplitCase* split)
{
    Loaded out;
    LoaderOBJ loader(file, out.model.get());
    if (split) {
        loader.readThreads = split->threads;
        loader.pieceBytes = split->pieceBytes;
        loader.facesPerTask = split->facesPerTask;
    }
    out.result = loader.load();
    out.blender = loader.writtenByBlender;
    return out;
}

} // namespace

TEST(ObjLoader, PiecesAndThreadsGiveTheSameModel)
{
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "lib.mtl", "newmtl Red\nKd 1 0 0\nnewmtl Blue\nKd 0 0 1\n");
    const std::string text = mixedObjText();
    struct Case {
        const char* name;
        std::string content;
        int result;
    } cases[] = {
        {"mixed", text, 0},
        {"with a byte-order mark", "\xEF\xBB\xBF" + text, 0},
        {"cut inside a position", text + "v 1 2", 1},
        {"cut inside a texture coordinate", text + "f 1 2 3\nvt\n", 1},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = writeTestFile(folder, "m.obj", c.content);
        Loaded whole = loadObjSplit(file, nullptr);
        ASSERT_EQ(whole.result, c.result) << c.name;
        if (c.result == 0)
            for (const CModelObject* o : whole.model->objects)
                if (o->name == "bent") {
                    double area = 0;
                    for (const CFace* f : o->faces)
                        area += flatfaces::lengthOf(qvx::cross(f->corners[1]->vertex->pos() - f->corners[0]->vertex->pos(),
                                                               f->corners[2]->vertex->pos() - f->corners[0]->vertex->pos())) / 2;
                    EXPECT_NEAR(area, 900, 1e-9) << c.name;
                }
        EXPECT_TRUE(whole.blender) << c.name;
        const std::string expected = describeModel(*whole.model);
        ASSERT_GT(faceCount(*whole.model), 40u) << c.name;
        for (const SplitCase& split : kSplits) {
            Loaded l = loadObjSplit(file, &split);
            EXPECT_EQ(l.result, c.result) << c.name << " threads " << split.threads << " piece " << split.pieceBytes;
            EXPECT_TRUE(l.blender) << c.name;
            EXPECT_EQ(describeModel(*l.model), expected)
                << c.name << " threads " << split.threads << " piece " << split.pieceBytes;
        }
    }
}

// A library named again under another spelling of its path (relative or absolute, "./", "..",
// a link to it) is the same library: its materials come once.
TEST(ObjLoader, ALibraryIsReadOnceWhateverTheSpellingOfItsPath)
{
    const std::filesystem::path folder = makeTempFolder("spellings");
    std::filesystem::create_directories(folder / "x");
    writeTestFile(folder, "m.mtl", "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n");
    std::filesystem::create_symlink(folder / "m.mtl", folder / "x" / "linked.mtl");
    Loaded l = loadObjText("mtllib m.mtl\nmtllib ./m.mtl\nmtllib x/../m.mtl\nmtllib x//..//m.mtl\nmtllib " +
                               (folder / "m.mtl").string() + "\nmtllib x/linked.mtl\nmtllib m.mtl\n"
                               "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl B\nf 1 2 3\n",
                           "m.obj", folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model->materials.size(), 2u);
    EXPECT_EQ(onlyFace(*l.model).materialIndex, 1);
}

// Where two materials share a name, "usemtl" takes the first of them, also when the second comes
// from a library named later.
TEST(ObjLoader, UseMaterialTakesTheFirstMaterialOfItsName)
{
    const std::filesystem::path folder = makeTempFolder("twice");
    writeTestFile(folder, "a.mtl", "newmtl X\nKd 1 0 0\nnewmtl Y\nnewmtl X\nKd 0 1 0\n");
    writeTestFile(folder, "b.mtl", "newmtl Z\nnewmtl Y\n");
    Loaded l = loadObjText("mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl X\nf 1 2 3\nmtllib b.mtl\n"
                           "usemtl Y\nf 1 2 3\nusemtl Z\nf 1 2 3\nusemtl X\nf 1 2 3\nusemtl W\nf 1 2 3\n",
                           "m.obj", folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model->materials.size(), 5u);
    std::vector<int> materials;
    for (const CFace* face : l.model->objects.at(0)->faces)
        materials.push_back(face->materialIndex);
    EXPECT_EQ(materials, (std::vector<int>{0, 1, 3, 0, -1}));
}

// Files that repeat one statement very often: a library named on every line or under many
// spellings of its path, many materials used by name, many empty groups of one name (objects the
// import removes again). Each is imported in time in line with its length and gives the model an
// ordinary file of its content gives.
TEST(ObjLoader, RepeatedLibrariesMaterialsAndGroupsTakeTimeInLineWithTheFile)
{
    const std::filesystem::path folder = makeTempFolder("repeats");
    constexpr int kFolders = 350;
    for (int i = 0; i < kFolders; ++i)
        std::filesystem::create_directories(folder / ("d" + std::to_string(i)));
    writeTestFile(folder, "m.mtl", "newmtl m0\nKd 1 0 0\nnewmtl m1\nnewmtl m2\nnewmtl m3\nKd 0 0 1\n");
    constexpr int kMaterials = 100000;
    std::string many;
    for (int i = 0; i < kMaterials; ++i)
        many += "newmtl n" + std::to_string(i) + "\n";
    writeTestFile(folder, "many.mtl", many);
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::string named = "g G\n" + triangle;

    constexpr int kLines = 500000;
    std::string everyLine;
    for (int i = 0; i < kLines; ++i)
        everyLine += "mtllib m.mtl\n";
    std::string spellings;
    for (int a = 0; a < kFolders; ++a)
        for (int b = 0; b < kFolders; ++b)
            spellings += "mtllib d" + std::to_string(a) + "/../d" + std::to_string(b) + "/../m.mtl\n";
    constexpr int kUses = 300000;
    std::string uses = "mtllib many.mtl\n" + named;
    for (int i = 0; i < kUses; ++i)
        uses += i % 2 == 0 ? "usemtl n99999\n" : "usemtl none\n";
    uses += "f 1 2 3\nusemtl n99999\nf 1 2 3\n";
    constexpr int kGroups = 300000;
    std::string emptyGroups = triangle;
    for (int i = 0; i < kGroups; ++i)
        emptyGroups += "g A\n";
    emptyGroups += "f 1 2 3\n";

    // The materials and objects of the model, the materials of the first and last faces and the
    // names of their objects.
    struct Outcome {
        std::size_t materials = 0;
        std::size_t objects = 0;
        int firstMaterial = -2, lastMaterial = -2;
        std::string firstName, lastName;
        bool operator==(const Outcome&) const = default;
    };
    struct Case {
        const char* what;
        std::string text;
        Outcome expected;
    } const cases[] = {
        {"one library on every line", everyLine + named + "usemtl m3\nf 1 2 3\n", {4, 1, 3, 3, "G", "G"}},
        {"one library under many spellings", spellings + named + "usemtl m3\nf 1 2 3\n", {4, 1, 3, 3, "G", "G"}},
        {"many materials used by the last name or a missing one", uses, {kMaterials, 1, -1, kMaterials - 1, "G", "G"}},
        {"many empty groups of one name", emptyGroups, {0, 1, -1, -1, "A", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = writeTestFile(folder, "r.obj", c.text);
        expectWithinCpuSeconds(30, [&] {
            RecordingCoreUi ui;
            GFdoc doc;
            doc.model = new CModel(&doc);
            doc.documentPath = file.string();
            if (const int result = importModelFile(file, &doc, false); result != 0) {
                std::fprintf(stderr, "the import failed (%d)\n", result);
                return false;
            }
            const CModel& model = *doc.model;
            if (model.objects.empty() || model.objects.front()->faces.empty() || model.objects.back()->faces.empty()) {
                std::fprintf(stderr, "%zu objects, the first or last without faces\n", model.objects.size());
                return false;
            }
            Outcome got;
            got.materials = model.materials.size();
            got.objects = model.objects.size();
            got.firstMaterial = model.objects.front()->faces.front()->materialIndex;
            got.lastMaterial = model.objects.back()->faces.back()->materialIndex;
            got.firstName = model.objects.front()->name;
            got.lastName = model.objects.back()->name;
            if (got == c.expected)
                return true;
            std::fprintf(stderr, "%zu materials, %zu objects, materials %d %d, names '%s' '%s'\n", got.materials,
                         got.objects, got.firstMaterial, got.lastMaterial, got.firstName.c_str(), got.lastName.c_str());
            return false;
        });
    }
}

namespace {

const std::string kTexturedTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";

} // namespace

// Names written in Shift-JIS (as Japanese programs write them) come in as the text they are in
// every interface language, and the picture a library names is found whether its name on disk
// is in UTF-8 or in the library's own bytes (as an archive unpacked without conversion leaves it).
TEST(ObjLoader, ShiftJisNamesAndTheirPictures)
{
    const std::string cube = "\x97\xA7\x95\xFB\x91\xCC", wood = "\x96\xD8\x96\xDA"; // in Shift-JIS
    const std::string cubeUtf8 = "\xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93", woodUtf8 = "\xE6\x9C\xA8\xE7\x9B\xAE";
    // The picture's name ends in a character whose second byte is that of "\".
    const std::string picture = wood + "\x95\x5C.png", pictureUtf8 = woodUtf8 + "\xE8\xA1\xA8.png";
    for (int language : {LangEnglish, LangJapanese}) {
        for (const std::string& pictureName : {pictureUtf8, picture}) {
            SCOPED_TRACE(std::to_string(language) + " " + pictureName);
            const std::filesystem::path folder = makeTempFolder("sjis");
            InterfaceLanguage interface(language, folder);
            ASSERT_TRUE(interface.ok());
            writeTestFile(folder, pictureName, bandedPng(4, 2, false));
            writeTestFile(folder, "cube.mtl", "newmtl " + wood + "\nKd 1 1 1\nmap_Kd " + picture + "\n");
            RecordingCoreUi ui;
            Loaded l = loadObjText("mtllib cube.mtl\no " + cube + "\n" + kTexturedTriangle + "usemtl " + wood +
                                       "\nf 1/1 2/2 3/3\n",
                                   "cube.obj", folder);
            ASSERT_EQ(l.result, 0);
            EXPECT_EQ(l.model->objects[0]->name, cubeUtf8);
            ASSERT_EQ(l.model->materials.size(), 1u);
            const CMaterial& material = *l.model->materials[0];
            EXPECT_EQ(material.name, woodUtf8);
            EXPECT_EQ(onlyFace(*l.model).materialIndex, 0);
            ASSERT_TRUE(material.textureImage);
            EXPECT_EQ(material.textureImage->width, 4);
            EXPECT_EQ(material.texturePath, (folder / pictureUtf8).string()) << "the path kept is text";
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

// A library is read in its model's encoding when the model's names tell it and the library's
// bytes read as text in it, so that a name too short to tell its encoding alone is the name
// "usemtl" gives; otherwise the library's bytes decide.
TEST(ObjLoader, LibraryInTheEncodingOfItsModel)
{
    const std::string cube = "o \x97\xA7\x95\xFB\x91\xCC\n"; // in Shift-JIS
    const struct {
        const char* what;
        std::string objectLine, usemtl, libraryName, materialName;
        int faceMaterial;
    } cases[] = {
        {"a Shift-JIS model", cube, "\xE8\xC8", "\xE8\xC8", "\xE9\x9C\xBE", 0},
        {"a UTF-8 model", "o Box\n", "\xC3\xA8\xC3\x88", "\xE8\xC8", "\xC3\xA8\xC3\x88", 0},
        {"a library that is no Shift-JIS", cube, "", "Caf\xE9", "Caf\xC3\xA9", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = makeTempFolder("mtlenc");
        InterfaceLanguage english(LangEnglish, folder);
        writeTestFile(folder, "m.mtl", "newmtl " + c.libraryName + "\nKd 1 1 1\n");
        const std::string usemtl = c.usemtl.empty() ? "" : "usemtl " + c.usemtl + "\n";
        Loaded l = loadObjText("mtllib m.mtl\n" + c.objectLine + kTexturedTriangle + usemtl + "f 1 2 3\n", "m.obj", folder);
        ASSERT_EQ(l.result, 0);
        ASSERT_EQ(l.model->materials.size(), 1u);
        EXPECT_EQ(l.model->materials[0]->name, c.materialName);
        EXPECT_EQ(onlyFace(*l.model).materialIndex, c.faceMaterial);
    }
}

// The model's one material: its name, its picture, and the face that shows it.
static void expectOnlyTexturedMaterial(const Loaded& l, const std::string& material)
{
    ASSERT_EQ(l.model->materials.size(), 1u);
    EXPECT_EQ(l.model->materials[0]->name, material);
    EXPECT_EQ(onlyFace(*l.model).materialIndex, 0);
    EXPECT_TRUE(l.model->materials[0]->textureImage);
}

// Files in code page 1252 read as they always did.
TEST(ObjLoader, Cp1252NamesReadAsBefore)
{
    const std::filesystem::path folder = makeTempFolder("cp1252");
    writeTestFile(folder, "Caf\xC3\xA9.png", bandedPng(2, 2, false));
    writeTestFile(folder, "w.mtl", "newmtl Caf\xE9\nKd 1 1 1\nmap_Kd Caf\xE9.png\n");
    Loaded l = loadObjText("mtllib w.mtl\no W\xFCrfel\n" + kTexturedTriangle + "usemtl Caf\xE9\nf 1/1 2/2 3/3\n", "w.obj",
                           folder);
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.model->objects[0]->name, "W\xC3\xBCrfel");
    expectOnlyTexturedMaterial(l, "Caf\xC3\xA9");
}

// Names that Windows programs write in the code pages of Central Europe, Greece, Turkey and the
// Baltic, and German names with signs (degree, squared, half, times, micro), come in as the text
// they are, each with the picture its library names (its file named in UTF-8 on disk).
TEST(ObjLoader, EuropeanCodePageNamesAndTheirPictures)
{
    const struct {
        const char* what;
        int codePage;
        std::string object, material; // as UTF-8
    } cases[] = {
        {"Czech", 1250, "Kostka_žlutá", "Dřevěná_deska"},
        // Letters that code page 1252 also holds, but no one language of it all of them (Ø, è,
        // ù, ž, ý): Czech as it was written.
        {"Czech of letters 1252 holds too", 1250, "Řez_Úhel", "Tyč_Líc"},
        {"Czech of letters 1252 holds too, short", 1250, "Růže", "Hůl"},
        {"Hungarian", 1250, "Kocka", "Tölgy_fenyő_bükk"},
        {"Greek", 1253, "Κύβος", "Ξύλο_δρυός"},
        {"Turkish", 1254, "Küp", "Ağaç"},
        {"Lithuanian", 1257, "Kubas", "Medinė_lenta_ąžuolo"},
        {"German with a degree sign", 1252, "Dach_45°_Süd", "Holz"},
        {"German with a squared sign", 1252, "Raum_m²_Boden", "Fliese_m²_grau"},
        {"German with a half, a times and a micro sign", 1252, "Brett_½_Zoll_2×4", "Folie_5µm_grün"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string object = utf8ToCodePage(c.object, c.codePage).value();
        const std::string material = utf8ToCodePage(c.material, c.codePage).value();
        const std::filesystem::path folder = makeTempFolder("european");
        writeTestFile(folder, c.material + ".png", bandedPng(2, 2, false));
        writeTestFile(folder, "m.mtl", "newmtl " + material + "\nKd 1 1 1\nmap_Kd " + material + ".png\n");
        RecordingCoreUi ui;
        Loaded l = loadObjText("mtllib m.mtl\no " + object + "\n" + kTexturedTriangle + "usemtl " + material +
                                   "\nf 1/1 2/2 3/3\n",
                               "m.obj", folder);
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.model->objects[0]->name, c.object);
        ASSERT_NO_FATAL_FAILURE(expectOnlyTexturedMaterial(l, c.material));
        EXPECT_EQ(l.model->materials[0]->texturePath, (folder / (c.material + ".png")).string());
        EXPECT_TRUE(ui.messages.empty());
    }
}

// A UTF-8 file keeps its UTF-8 names when a byte of another code page stands in a comment, or in
// one name: the names of the file and of its UTF-8 library still match.
TEST(ObjLoader, Utf8NamesBesideAStrayByte)
{
    const struct {
        const char* what;
        std::string line;
        std::string otherName; // what the line names, as UTF-8 (empty: nothing)
    } cases[] = {
        {"in a comment", "# exported at 45\xB0\n", ""},
        {"in a group name", "g Dach_45\xB0\n", "Dach_45°"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = makeTempFolder("stray");
        writeTestFile(folder, "Grün.png", bandedPng(2, 2, false));
        writeTestFile(folder, "m.mtl", "newmtl Grün\nKd 1 1 1\nmap_Kd Grün.png\n");
        Loaded l = loadObjText(c.line + "mtllib m.mtl\no Würfel\n" + kTexturedTriangle +
                                   "usemtl Grün\nf 1/1 2/2 3/3\n",
                               "m.obj", folder);
        ASSERT_EQ(l.result, 0);
        ASSERT_GE(l.model->objects.size(), 1u);
        EXPECT_EQ(l.model->objects.back()->name, "Würfel");
        if (!c.otherName.empty()) {
            EXPECT_EQ(l.model->objects[0]->name, c.otherName);
        }
        expectOnlyTexturedMaterial(l, "Grün");
    }
}

// A file whose names are in UTF-8 but for one that an older program wrote in a legacy code page
// keeps its UTF-8 names, reads the other in the code page found for it, and its UTF-8 library's
// material still meets "usemtl"; a legacy file where one short name happens to be valid UTF-8
// too reads that name in the file's code page.
TEST(ObjLoader, NamesInMixedEncodings)
{
    const auto in = [](const char* utf8, int codePage) { return utf8ToCodePage(utf8, codePage).value(); };
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> objects; // the bytes written, the name read
        std::string usemtl, newmtl, material;                     // bytes in the model and library, name read
    } cases[] = {
        {"UTF-8 with one code page 1252 name",
         {{"Würfel", "Würfel"}, {in("Straße", 1252), "Straße"}, {"Kegel", "Kegel"}},
         "Grün", "Grün", "Grün"},
        {"UTF-8 with one Shift-JIS name",
         {{"Würfel", "Würfel"}, {in("立方体", 932), "立方体"}, {"Käfig", "Käfig"}},
         "Grün", "Grün", "Grün"},
        {"GBK with a name that is valid UTF-8 too",
         {{in("立方体", 936), "立方体"}, {in("木", 936), "木"}, {in("纹理", 936), "纹理"}},
         in("木纹", 936), in("木纹", 936), "木纹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = makeTempFolder("mixed");
        InterfaceLanguage english(LangEnglish, folder);
        writeTestFile(folder, "m.mtl", "newmtl " + c.newmtl + "\nKd 1 1 1\n");
        std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (const auto& object : c.objects)
            obj += "o " + object.first + "\nusemtl " + c.usemtl + "\nf 1 2 3\n";
        Loaded l = loadObjText(obj, "m.obj", folder);
        ASSERT_EQ(l.result, 0);
        ASSERT_EQ(l.model->objects.size(), c.objects.size());
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            EXPECT_EQ(l.model->objects[i]->name, c.objects[i].second);
            ASSERT_EQ(l.model->objects[i]->faces.size(), 1u);
            EXPECT_EQ(l.model->objects[i]->faces[0]->materialIndex, 0) << c.objects[i].second;
        }
        ASSERT_EQ(l.model->materials.size(), 1u);
        EXPECT_EQ(l.model->materials[0]->name, c.material);
    }
}

// A model and its library saved as UTF-16 with a byte-order mark, in either byte order, read as
// their UTF-8 twins do.
TEST(ObjLoader, Utf16FilesReadAsText)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::filesystem::path folder = makeTempFolder("utf16");
        writeTestFile(folder, "Grün.png", bandedPng(2, 2, false));
        writeTestFile(folder, "m.mtl",
                      utf16WithByteOrderMark("newmtl Grün\r\nKd 1 1 1\r\nmap_Kd Grün.png\r\n", bigEndian));
        Loaded l = loadObjText(utf16WithByteOrderMark("mtllib m.mtl\r\no Würfel\r\n" + kTexturedTriangle +
                                                          "usemtl Grün\r\nf 1/1 2/2 3/3\r\n",
                                                      bigEndian),
                               "m.obj", folder);
        ASSERT_EQ(l.result, 0);
        ASSERT_EQ(l.model->objects.size(), 1u);
        EXPECT_EQ(l.model->objects[0]->name, "Würfel");
        expectOnlyTexturedMaterial(l, "Grün");
    }
}

// Debian's sample of a model saved as UTF-16 (big-endian, as Windows Notepad saves "Unicode")
// opens as its box.
TEST(ObjLoader, SampleUtf16BoxOpens)
{
    const std::filesystem::path sample = "/usr/share/assimp/models/OBJ/box_UTF16BE.obj";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << sample << " is not installed (assimp-testmodels)";
    CModel model;
    LoaderOBJ loader(sample, &model);
    ASSERT_EQ(loader.load(), 0);
    EXPECT_EQ(faceCount(model), 6u);
    EXPECT_EQ(vertexPositions(model).size(), 8u);
}

// A texture statement with the options of the format, or with a quoted name, names the file
// after the options, without its quotes.
TEST(ObjLoader, TextureStatementOptionsAndQuotedNames)
{
    const struct {
        const char* statement;
        const char* file;
    } cases[] = {
        {"map_Kd -s 1 1 1 -o 0 0 0 -bm 1 tex.png", "tex.png"},
        {"map_Kd -o 0.5 -s 2 2 tex.png", "tex.png"},
        {"map_Kd -blendu on -blendv off -boost 2 -cc off -clamp on -imfchan l -mm 0 1 -t 0.1 0.2 -texres 512 tex.png",
         "tex.png"},
        {"map_Kd \"my tex.png\"", "my tex.png"},
        {"map_Kd -s 2 2 2 \"my tex.png\"  ", "my tex.png"},
        {"map_Kd my tex.png", "my tex.png"},
        {"map_Kd -clamp on my tex.png", "my tex.png"},
        {"map_Kd -tex.png", "-tex.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::filesystem::path folder = makeTempFolder("mapkd");
        writeTestFile(folder, c.file, bandedPng(2, 2, false));
        writeTestFile(folder, "m.mtl", std::string("newmtl t\nKd 1 1 1\n") + c.statement + "\n");
        RecordingCoreUi ui;
        Loaded l = loadObjText("mtllib m.mtl\n" + kTexturedTriangle + "usemtl t\nf 1/1 2/2 3/3\n", "m.obj", folder);
        ASSERT_EQ(l.result, 0);
        ASSERT_EQ(l.model->materials.size(), 1u);
        EXPECT_TRUE(l.model->materials[0]->textureImage);
        EXPECT_EQ(l.model->materials[0]->texturePath, (folder / c.file).string());
    }
}

// A library that names a folder, or is missing, is named with why; the model opens without it.
TEST(ObjLoader, LibraryThatCannotBeReadIsNamed)
{
    const std::filesystem::path folder = makeTempFolder("library");
    std::filesystem::create_directories(folder / "lib.mtl");
    const struct {
        const char* library;
        const char* reason;
    } cases[] = {{"lib.mtl", "It is a folder."}, {"gone.mtl", "No such file or directory"}};
    for (const auto& c : cases) {
        RecordingCoreUi ui;
        Loaded l = loadObjText(std::string("mtllib ") + c.library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "m.obj",
                               folder);
        ASSERT_EQ(l.result, 0) << c.library;
        EXPECT_EQ(faceCount(*l.model), 1u);
        ASSERT_EQ(ui.messages.size(), 1u) << c.library;
        EXPECT_EQ(ui.messages[0].text, "The material library \"" + (folder / c.library).string() +
                                           "\" could not be read.\n" + c.reason + "\nThe model is opened without it.");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    }
}

// The sample the encoding is found from stays within its bound whatever the lines are like: one
// line of megabytes (a file whose lines end in carriage returns alone reads as one) is cut after
// a byte below 128, never inside a character, and a line without such a byte before the bound is
// left out.
TEST(ObjLoader, EncodingSampleKeepsItsBound)
{
    const std::string pair = "\x97\xa7"; // a Shift-JIS character
    std::string longLine;
    while (longLine.size() < kEncodingSampleBytes + 1000)
        longLine += "o " + pair + pair + "\r";
    const std::string sample = linesWithHighBytes(longLine);
    EXPECT_LE(sample.size(), kEncodingSampleBytes);
    ASSERT_GE(sample.size(), 2u);
    EXPECT_EQ(sample.back(), '\n');
    EXPECT_LT(static_cast<unsigned char>(sample[sample.size() - 2]), 0x80);
    EXPECT_EQ(legacyTextEncoding(longLine).codePage, 932);

    std::string highOnly(kEncodingSampleBytes + 10, '\x97');
    const std::string text = "o " + pair + "\n" + highOnly + "\n";
    const std::string kept = linesWithHighBytes(text);
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_TRUE(kept == "o " + pair + "\n");
}

TEST(ObjLoader, FacesJoinedThroughTrianglesOfNoAreaUnfoldAsOnePart)
{
    // Lettering as a modeller's mesh conversion leaves it: a bar over two faces that meet below it
    // at a T-junction, joined to it through a triangle of no area (exact, or a hair off the side);
    // or a slanted bar over three faces joined through two such triangles, one on the other.
    struct Case {
        const char* name;
        const char* text;
        double area;
    };
    const Case cases[] = {
        {"one point", "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\nv 0 -2 0\nv 2 -2 0\nv 2 0 0\nv 4 -2 0\n"
                      "f 1 2 3 4\nf 5 6 7 1\nf 6 8 2 7\nf 1 7 2\n", 16},
        {"off the side", "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\nv 0 -2 0\nv 2 -2 0\nv 2.0000001 0.000000001 0\nv 4 -2 0\n"
                         "f 1 2 3 4\nf 5 6 7 1\nf 6 8 2 7\nf 1 7 2\n", 16},
        {"chain", "v 0 0 0\nv 4 0 0\nv 4 2 1\nv 0 2 1\nv 0 -2 0\nv 1 -2 0\nv 1 0 0\nv 2.5 -2 0\nv 2.5 0 0\nv 4 -2 0\n"
                  "f 1 2 3 4\nf 5 6 7 1\nf 6 8 9 7\nf 8 10 2 9\nf 1 7 2\nf 7 9 2\n", 8 + 4 * std::sqrt(5.0)},
    };
    for (const Case& c : cases) {
        std::size_t parts = 0;
        const double area = flatfaces::unfoldedArea(writeTestFile(makeTempFolder(), "letters.obj", c.text), nullptr, &parts);
        EXPECT_NEAR(area, c.area, 1e-6) << c.name;
        EXPECT_EQ(parts, 1u) << c.name;
    }
}
