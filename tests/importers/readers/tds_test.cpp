/*
 * Checks load3DS by building small 3DS files in memory from nested chunks, loading them and
 * reading the resulting document. The tds... helpers return byte strings that nest inside one
 * another: vertices, faces and matrices go into a mesh, the mesh into a named object, and objects
 * and materials into the file. load3dsBytes hands those bytes to the loader and returns the result
 * code with the model. The codes expected here are 0 for a loaded file, 1 for one that cannot be
 * read and 2 for a cancelled load. Tests that look at messages or progress create a
 * RecordingCoreUi before they load.
 */
#include <gtest/gtest.h>

#include "BinaryModelFiles.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/readers/Loader3DS.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

using Loaded = LoadedDocument;

// The default folder is made anew on each call, so loads do not see one another's files. Texture
// tests pass their own folder, because the pictures must already lie beside the model.
Loaded load3dsBytes(const std::string& bytes, const std::filesystem::path& folder = makeTempFolder(),
                    const std::string& name = "m.3ds")
{
    return loadWithEntry(load3DS, bytes, folder, name);
}

const std::vector<Point3f> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

} // namespace

TEST(TdsLoader, VerticesTexcoordsAndFaces)
{
    // Two vertex lists in one mesh: texture coordinates pair with the running vertex number.
    const std::string mesh = tdsVertices({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}) + tdsVertices({{0, 0, 1}}) +
                             tdsTexcoords({{0.25f, 0.25f}, {0.5f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.5f}}) +
                             tdsFaces({{1, 2, 3}, {0, 1, 4}, {0, 1, 2}});
    Loaded l = load3dsBytes(tdsFile(tdsObject("Box", tdsMesh(mesh))));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 1u);
    const CModelObject& object = *l.model().objects[0];
    EXPECT_EQ(object.name, "Box");
    ASSERT_EQ(object.vertices.size(), 4u);
    // The file's z axis points up and the model's y axis does, so (x, y, z) is stored as (x, z,
    // -y): (1, 2, 3) becomes (1, 3, -2).
    EXPECT_EQ(object.vertices[0]->pos(), qvx::Vec3(1, 3, -2));
    EXPECT_EQ(object.vertices[3]->pos(), qvx::Vec3(0, 1, 0));
    ASSERT_EQ(object.faces.size(), 2u) << "the face naming vertex 4 of 4 is dropped";
    const CFace& first = *object.faces[0];
    ASSERT_EQ(first.corners.size(), 3u);
    // Corners are compared by pointer: a face refers to the object's own vertices and holds no
    // copies.
    EXPECT_EQ(first.corners[0]->vertex, object.vertices[1]);
    EXPECT_EQ(first.corners[2]->vertex, object.vertices[3]);
    EXPECT_DOUBLE_EQ(first.corners[2]->u, 1.0) << "vertex 4 takes pair 4";
    EXPECT_DOUBLE_EQ(first.corners[2]->v, 0.5);
    const CFace& second = *object.faces[1];
    EXPECT_DOUBLE_EQ(second.corners[0]->u, 0.25);
    // The v coordinate is flipped to 1 - v, so 0.25 in the file reads as 0.75.
    EXPECT_DOUBLE_EQ(second.corners[0]->v, 0.75);
    // -1 marks a face that no material group names.
    EXPECT_EQ(second.materialIndex, -1);
}

TEST(TdsLoader, TexcoordsMissingForAVertexLeaveItsCornersAtZero)
{
    const std::string mesh = tdsVertices(kTriangle) + tdsTexcoords({{0.5f, 0.5f}}) + tdsFaces({{0, 1, 2}});
    Loaded l = load3dsBytes(tdsFile(tdsObject("T", tdsMesh(mesh))));
    ASSERT_EQ(l.result, 0);
    const CFace& face = *l.model().objects[0]->faces[0];
    EXPECT_DOUBLE_EQ(face.corners[0]->v, 0.5);
    EXPECT_DOUBLE_EQ(face.corners[1]->u, 0.0);
    // The flip applies only to pairs that exist: a corner without one stays at 0 and does not
    // become 1 - 0 = 1.
    EXPECT_DOUBLE_EQ(face.corners[1]->v, 0.0);
}

TEST(TdsLoader, MaterialColoursAndFaceGroups)
{
    // 0xA020 and 0xA030 (diffuse and specular) are not read.
    const std::string otherColours = tdsChunk(0xA020, tdsChunk(0x0011, std::string("\x10\x20\x30", 3))) +
                                     tdsChunk(0xA030, tdsChunk(0x0010, Bytes(false).f32(0.5f).f32(0.5f).f32(0.5f).str()));
    // This colour is stored as three floats in chunk 0x0013, to cover the float form of the
    // ambient colour chunk 0xA010.
    const std::string floatColour =
        tdsChunk(0xAFFF, tdsChunk(0xA000, tdsName("Blue")) +
                             tdsChunk(0xA010, tdsChunk(0x0013, Bytes(false).f32(0).f32(0).f32(1).str())));
    // Groups name faces by their number in the file, counted before any are dropped. Face 1 names
    // vertex 4 of 4 and goes, so Orange's entry 1 has no face to act on and its 7 is past the end
    // of the list. Blue's 2 must land on the face now at index 1. Late names face 0 after Orange
    // has, but must not take it over.
    const std::string mesh = tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) +
                             tdsFaces({{0, 1, 2}, {1, 3, 4}, {1, 3, 2}},
                                      tdsFaceMaterial("Orange", {0, 1, 7}) + tdsFaceMaterial("Blue", {2}) +
                                          tdsFaceMaterial("Late", {0}));
    // The order matters: Orange and Blue stand before the mesh and can be assigned, while Late
    // comes after it and still has to appear in the material list.
    const std::string file =
        tdsFile(tdsMaterial("Orange", {255, 128, 0}, {}, otherColours) + floatColour +
                tdsObject("Mesh", tdsMesh(mesh)) + tdsMaterial("Late", {0, 255, 0}));
    Loaded l = load3dsBytes(file);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 3u);
    const CMaterial& orange = *l.model().materials[0];
    EXPECT_EQ(orange.name, "Orange");
    // Byte colours are divided by 255. The one ambient colour is expected in ambient, diffuse and
    // displayColour alike, while emission and specular stay black.
    const float rgb[3] = {1.0f, 128.0f / 255.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(orange.ambient[k], rgb[k]);
        EXPECT_FLOAT_EQ(orange.diffuse[k], rgb[k]);
        EXPECT_FLOAT_EQ(orange.displayColour[k], rgb[k]);
        EXPECT_FLOAT_EQ(orange.emission[k], 0.0f);
        EXPECT_FLOAT_EQ(orange.specular[k], 0.0f);
    }
    EXPECT_NEAR(orange.diffuse[1], 0.50196, 1e-5);
    EXPECT_FLOAT_EQ(orange.ambient[3], 1.0f);
    EXPECT_FLOAT_EQ(orange.diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(orange.emission[3], 1.0f);
    EXPECT_FLOAT_EQ(orange.specular[3], 1.0f);
    EXPECT_FLOAT_EQ(orange.shininess, 0.0f);
    EXPECT_FLOAT_EQ(l.model().materials[1]->displayColour[2], 1.0f);

    const CModelObject& object = *l.model().objects[0];
    ASSERT_EQ(object.faces.size(), 2u) << "the face naming vertex 4 of 4 is dropped";
    EXPECT_EQ(object.faces[0]->materialIndex, 0) << "a material defined after the mesh is not assigned";
    EXPECT_EQ(object.faces[1]->materialIndex, 1) << "face number 2 is the second face kept";
}

TEST(TdsLoader, MaterialWithoutColourKeepsItsDefaults)
{
    Loaded l = load3dsBytes(tdsFile(tdsChunk(0xAFFF, tdsChunk(0xA000, tdsName("Plain")))));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 1u);
    // Comparing with a freshly constructed material keeps the test valid if the defaults
    // themselves change.
    CMaterial defaults;
    EXPECT_FLOAT_EQ(l.model().materials[0]->diffuse[3], defaults.diffuse[3]);
    EXPECT_FLOAT_EQ(l.model().materials[0]->ambient[0], defaults.ambient[0]);
}

TEST(TdsLoader, EveryMeshIsAnObjectOfItsNamedObject)
{
    const std::string mesh = tdsMesh(tdsVertices(kTriangle) + tdsFaces({{0, 1, 2}}));
    // The second mesh of Twin is empty and still becomes an object, so Other stands at index 2.
    Loaded l = load3dsBytes(tdsFile(tdsObject("Twin", mesh + tdsMesh({})) + tdsObject("Other", mesh)));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 3u);
    EXPECT_EQ(l.model().objects[0]->name, "Twin");
    EXPECT_EQ(l.model().objects[1]->name, "Twin");
    EXPECT_TRUE(l.model().objects[1]->faces.empty());
    EXPECT_EQ(l.model().objects[2]->name, "Other");
}

TEST(TdsLoader, ChunkRunningPastItsParentIsClamped)
{
    // The vertex list claims 1000 bytes more than its mesh holds; the next object must still
    // be read from where the mesh really ends.
    std::string vertices = tdsVertices(kTriangle);
    // A chunk's length counts its own 6-byte header. The list takes 6 + 2 + 3 * 12 = 44 bytes, so
    // it now claims 1044.
    const std::uint32_t longer = static_cast<std::uint32_t>(vertices.size() + 1000);
    // The length is the four bytes after the two-byte chunk id, hence offset 2.
    vertices.replace(2, 4, Bytes(false).u32(longer).str());
    const std::string first = tdsObject("First", tdsMesh(vertices + tdsFaces({{0, 1, 2}})));
    const std::string second = tdsObject("Second", tdsMesh(tdsVertices(kTriangle) + tdsFaces({{0, 1, 2}})));
    Loaded l = load3dsBytes(tdsFile(first + second));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 2u);
    EXPECT_EQ(l.model().objects[0]->faces.size(), 0u) << "the faces were inside the clamped chunk";
    EXPECT_EQ(l.model().objects[1]->name, "Second");
    EXPECT_EQ(l.model().objects[1]->faces.size(), 1u);
}

TEST(TdsLoader, FacesAtPositionsThatAreNotNumbersAreLeftOut)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Vertex 3 is infinite, so face 0 is left out and face 1 of the file ends up at index 0. The
    // group entry 1 must follow it there.
    const std::string mesh = tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {inf, 0, 0}}) +
                             tdsFaces({{0, 1, 3}, {0, 1, 2}}, tdsFaceMaterial("M", {1}));
    Loaded l = load3dsBytes(tdsFile(tdsMaterial("M", {1, 2, 3}) + tdsObject("N", tdsMesh(mesh))));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects[0]->faces.size(), 1u);
    EXPECT_EQ(l.model().objects[0]->faces[0]->materialIndex, 0);
}

TEST(TdsLoader, Failures)
{
    const std::string good = tdsFile(tdsObject("A", tdsMesh(tdsVertices(kTriangle) + tdsFaces({{0, 1, 2}}))));
    std::string shortChunk = good;
    // The first 6 bytes are the main chunk's header and the next 2 the editor chunk's id. A length
    // of 5 is less than the header it has to include.
    shortChunk.replace(6 + 2, 4, Bytes(false).u32(5).str()); // the editor chunk's length
    std::string longMain = good;
    // Unlike an inner chunk, which is clamped to its parent, a main chunk claiming one byte more
    // than the file holds fails the load.
    longMain.replace(2, 4, Bytes(false).u32(static_cast<std::uint32_t>(good.size() + 1)).str());
    // Keeps the list's header (6), its count (2), one whole vertex (12) and 5 bytes of the second,
    // while the count still says three. The case below wraps this in a new main chunk of the right
    // length, so that the failure comes from the vertex list and not from the outer length.
    const std::string cutInVertices = good.substr(0, good.find(tdsVertices(kTriangle)) + 6 + 2 + 12 + 5);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"five bytes", good.substr(0, 5)},
        {"not a main chunk", tdsChunk(0x3D3D, "")},
        {"length below 6", shortChunk},
        {"main chunk past the end", longMain},
        {"ends inside a vertex list", tdsChunk(0x4D4D, cutInVertices.substr(6))},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(load3dsBytes(bytes).result, 1) << what;
    // The unaltered file must load, which shows that the failures above come from the changes made
    // to it.
    EXPECT_EQ(load3dsBytes(good).result, 0);

    // The loader is called directly here, since the path has to name a file that does not exist.
    GFdoc doc;
    doc.model = new CModel(&doc);
    EXPECT_EQ(load3DS(makeTempFolder() / "missing.3ds", &doc), 1);
}

TEST(TdsLoader, TextureNamedWithAMissingFolderIsFoundBesideTheModel)
{
    std::filesystem::path folder = makeTempFolder();
    // The two pictures differ in width, 2 and 4, so the checks below can tell which one each
    // material received.
    writeTestFile(folder, "wood.tga", tgaImage(2, 2, 200, 100, 0));
    writeTestFile(folder, "stone.tga", tgaImage(4, 2, 90, 90, 90));
    const std::string file = tdsFile(tdsMaterial("Wood", {1, 1, 1}, "maps\\old\\wood.tga") +
                                     tdsMaterial("Stone", {1, 1, 1}, "STONE.TGA") +
                                     tdsMaterial("None", {1, 1, 1}, "nowhere.tga"));
    RecordingCoreUi ui;
    Loaded l = load3dsBytes(file, folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 3u);
    ASSERT_TRUE(l.model().materials[0]->textureImage);
    EXPECT_EQ(l.model().materials[0]->textureImage->width, 2);
    ASSERT_TRUE(l.model().materials[1]->textureImage) << "names differing in case are matched";
    EXPECT_EQ(l.model().materials[1]->textureImage->width, 4);
    EXPECT_FALSE(l.model().materials[2]->textureImage);
    // A missing picture does not fail the load: the result is still 0, and the two textures that
    // were found cause no message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, formatString(880, {(folder / "nowhere.tga").string()}))
        << "a picture found nowhere is named by its path";
}

TEST(TdsLoader, ProgressAndCancel)
{
    // 2000 vertices make a list of about 24000 bytes, long enough for the loader to report its
    // position many times and to be cancelled midway.
    std::vector<Point3f> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back({static_cast<float>(i), 0, 0});
    const std::string file = tdsFile(tdsObject("Big", tdsMesh(tdsVertices(points))));
    {
        RecordingCoreUi ui;
        EXPECT_EQ(load3dsBytes(file).result, 0);
        ASSERT_EQ(ui.progressLogs.size(), 1u);
        const auto& log = ui.progressLogs[0];
        EXPECT_EQ(log.title, "Loading");
        EXPECT_EQ(log.upper, 100);
        EXPECT_EQ(log.messages, (std::vector<std::string>{"Loading...", "Loading Model..."}));
        EXPECT_GT(log.positions.size(), 50u);
        EXPECT_TRUE(log.destroyed);
    }
    // The first recorder has gone out of scope with its block, so this one starts without its
    // logs.
    RecordingCoreUi ui;
    ui.cancelProgressAfterPumps = 3;
    EXPECT_EQ(load3dsBytes(file).result, 2);
}

// The names of a file are decoded together in the encoding they are written in: Shift-JIS names
// come in as their text, and the texture is found also under its name in the file's own bytes.
TEST(TdsLoader, NamesInTheEncodingOfTheFile)
{
    // The same name twice: as the bytes written into the file, and as the UTF-8 text the model
    // must hold.
    const std::string wood = "\x96\xD8\x96\xDA", woodUtf8 = "\xE6\x9C\xA8\xE7\x9B\xAE";
    std::filesystem::path folder = makeTempFolder();
    // The picture is stored under the undecoded bytes, so looking only for the decoded name would
    // miss it.
    writeTestFile(folder, wood + ".tga", tgaImage(2, 2, 200, 100, 0));
    const std::string mesh = tdsVertices(kTriangle) + tdsFaces({{0, 1, 2}}, tdsFaceMaterial(wood, {0}));
    const std::string file = tdsFile(tdsMaterial(wood, {1, 1, 1}, wood + ".tga") +
                                     tdsObject("\x97\xA7\x95\xFB\x91\xCC", tdsMesh(mesh)) + tdsObject("Box", tdsMesh(mesh)));
    RecordingCoreUi ui;
    Loaded l = load3dsBytes(file, folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 2u);
    EXPECT_EQ(l.model().objects[0]->name, "\xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93");
    EXPECT_EQ(l.model().objects[1]->name, "Box");
    ASSERT_EQ(l.model().materials.size(), 1u);
    EXPECT_EQ(l.model().materials[0]->name, woodUtf8);
    // The face group and the material spell the name in the same bytes, and they must still match
    // once names are decoded.
    EXPECT_EQ(l.model().objects[0]->faces[0]->materialIndex, 0);
    EXPECT_TRUE(l.model().materials[0]->textureImage);
    EXPECT_TRUE(ui.messages.empty());
}

// The vertices of a mesh are stored where they stand in the scene and its faces as they were
// modelled, so the faces of an object mirrored in the modeller (its matrix turns the other way)
// come in turned round: every mesh faces outward, wherever its matrix chunk stands.
TEST(TdsLoader, MirroredMeshesFaceOutward)
{
    // A tetrahedron whose faces turn counter-clockwise seen from outside, as modelled.
    const std::vector<Point3f> modelled = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<std::array<int, 3>> faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    // A matrix chunk holds three axes of three floats and then the origin. The origin (5, 0, 0)
    // matches the shift that scaled() gives the points.
    auto matrix = [](std::array<float, 9> axes) {
        Bytes bytes(false);
        for (float value : axes)
            bytes.f32(value);
        return tdsChunk(0x4160, bytes.f32(5).f32(0).f32(0).str());
    };
    // Gives the points as they stand in the scene. A negative sx mirrors them, which reverses the
    // turn of the faces unless the loader turns them back.
    auto scaled = [&](float sx) {
        std::vector<Point3f> points;
        for (const Point3f& p : modelled)
            points.push_back({sx * p[0] + 5, p[1], p[2]});
        return points;
    };
    // What decides is the sign of the matrix's determinant: 1 for the quarter turn, -1 and -2 for
    // the mirrored ones. The quarter turn has zeros and a negative entry off the diagonal and yet
    // mirrors nothing, so looking at single entries would not do. With the matrix last, the faces
    // have been read before the mirroring is known.
    const struct {
        const char* name;
        std::string mesh;
    } cases[] = {
        {"no matrix", tdsVertices(scaled(1)) + tdsFaces(faces)},
        {"turned a quarter about z", tdsVertices(scaled(1)) + matrix({0, 1, 0, -1, 0, 0, 0, 0, 1}) + tdsFaces(faces)},
        {"mirrored across x", tdsVertices(scaled(-1)) + matrix({-1, 0, 0, 0, 1, 0, 0, 0, 1}) + tdsFaces(faces)},
        {"mirrored, the matrix after the faces", tdsVertices(scaled(-2)) + tdsFaces(faces) + matrix({-2, 0, 0, 0, 1, 0, 0, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l = load3dsBytes(tdsFile(tdsObject("T", tdsMesh(c.mesh))));
        ASSERT_EQ(l.result, 0);
        const CModelObject& object = *l.model().objects.at(0);
        ASSERT_EQ(object.faces.size(), 4u);
        // Sums the signed volumes of the tetrahedra from the origin to each face. For a closed
        // mesh the sum does not depend on where it stands, so the shift by 5 has no effect, and
        // neither does the change of axes, which is a rotation. Outward faces give 1/6 here, or
        // 1/3 when x is scaled by -2; faces left turned inward would give the same amount below
        // zero.
        double volume = 0;
        for (const CFace* face : object.faces)
            volume += qvx::dot(face->corners[0]->vertex->pos(),
                               qvx::cross(face->corners[1]->vertex->pos(), face->corners[2]->vertex->pos())) / 6;
        EXPECT_GT(volume, 0) << "outward";
    }
}
