/*
 * Loads 6ks files made in memory and checks the model, the global list rokinfoEdges and the
 * messages that come of them. A test fills a SixksMesh, SixksWriter turns it into bytes for one
 * file version, sceneFile wraps it in a root group, and load6ksBytes writes the file and runs
 * load6KS on it. The results expected are 0 for a file that was read, 1 for a damaged or absent
 * one, 2 for a cancelled load and 3 for a refused version. rokinfoEdges has to be checked before
 * the next load, since it then holds that load's records.
 */
#include <gtest/gtest.h>

#include "ImportTestFiles.h"
#include "SixksFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/readers/Loader6KS.h"
#include "importers/readers/RokinfoEdges.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

using Loaded = LoadedDocument;

// Passes load6KS itself to loadWithEntry, so the tests meet this reader without the choice of a
// format by file name.
Loaded load6ksBytes(const std::string& bytes, const std::string& name = "m.6ks")
{
    return loadWithEntry(load6KS, bytes, makeTempFolder(), name);
}

SixksMesh triangleMesh()
{
    SixksMesh m;
    // The first vertex has three different coordinates and none is zero, so a swapped axis or a
    // wrong sign shows in its position.
    m.vertices = {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}};
    SixksTriangle t;
    t.i0 = 0, t.i1 = 1, t.i2 = 2;
    t.textured = true;
    // The v of the first corner; it is read as 1 - 0.25 = 0.75.
    t.uv[0][1] = 0.25;
    m.triangles = {t};
    // One cut line from vertex 0 to vertex 1, which gives one record for each object made from the
    // mesh.
    m.edges = {{0, 1, 2u << 16}};
    SixksMaterial red;
    red.ambient[0] = 0.5;
    red.diffuse[0] = 1.0;
    m.materials = {red};
    return m;
}

// A file whose root group holds the given children.
std::string sceneFile(const SixksWriter& w, const std::vector<std::pair<int, std::string>>& children, int mirrorMode,
                      const std::vector<std::string>& names = {})
{
    // A child is a type and its bytes: the tests use 2 for a group, 4 for a mesh and 6 for an
    // ignored mesh.
    return w.file(w.group(0, sixksIdentity(), children), mirrorMode, names);
}

} // namespace

TEST(SixksLoader, VersionsAndTheirLayouts)
{
    RecordingCoreUi ui;
    // The refused versions -4 and -6 lie between accepted ones, so the check cannot be a plain
    // range.
    for (int version : {0, -1, -2, -3, -5, -7}) {
        SixksWriter w(version);
        Loaded l = load6ksBytes(sceneFile(w, {{4, w.mesh(triangleMesh())}}, 1));
        ASSERT_EQ(l.result, 0) << version;
        ASSERT_EQ(l.model().objects.size(), 2u) << version;
        // The file's (1, 2, 3) has x and z negated in the first object and z alone in the second,
        // which makes the two mirror images in x.
        EXPECT_EQ(l.object(0).vertices[0]->pos(), qvx::Vec3(-1, 2, -3)) << version;
        EXPECT_EQ(l.object(1).vertices[0]->pos(), qvx::Vec3(1, 2, -3)) << version;
        // Both copies use the one material; it is not doubled with the mesh.
        EXPECT_EQ(l.model().materials.size(), 1u) << version;
        EXPECT_EQ(rokinfoEdges.size(), 2u) << version;
    }
    EXPECT_TRUE(ui.messages.empty());

    const std::pair<int, int> refused[] = {{-4, 292}, {-6, 292}, {-100, 295}, {-1000, 295}};
    for (auto [version, message] : refused) {
        // A recorder for each version, so that the count of 1 is for this load alone.
        RecordingCoreUi refusedUi;
        SixksWriter w(version);
        EXPECT_EQ(load6ksBytes(sceneFile(w, {{4, w.mesh(triangleMesh())}}, 1)).result, 3) << version;
        EXPECT_EQ(refusedUi.count(message), 1) << version;
    }
}

TEST(SixksLoader, MeshAndMirrorCopy)
{
    SixksWriter w(-2);
    for (int mirrorMode : {0, 1}) {
        Loaded l = load6ksBytes(sceneFile(w, {{4, w.mesh(triangleMesh())}}, mirrorMode));
        ASSERT_EQ(l.result, 0);
        ASSERT_EQ(l.model().objects.size(), mirrorMode == 1 ? 2u : 1u);
        const CModelObject& object = l.object(0);
        const CFace& face = *object.faces[0];
        EXPECT_EQ(face.corners[0]->vertex, object.vertices[0]);
        EXPECT_EQ(face.corners[1]->vertex, object.vertices[1]);
        EXPECT_DOUBLE_EQ(face.corners[0]->v, 0.75) << "v = 0.25 is stored as 0.75";
        EXPECT_EQ(face.materialIndex, 0);
        const CMaterial& red = *l.model().materials[0];
        EXPECT_FLOAT_EQ(red.ambient[0], 0.5f);
        EXPECT_FLOAT_EQ(red.diffuse[0], 1.0f);
        // Follows the diffuse value 1.0, not the ambient 0.5.
        EXPECT_FLOAT_EQ(red.displayColour[0], 1.0f);
        EXPECT_FLOAT_EQ(red.specular[3], 1.0f);
        if (mirrorMode == 1) {
            const CModelObject& mirror = l.object(1);
            const CFace& back = *mirror.faces[0];
            EXPECT_EQ(back.corners[0]->vertex, mirror.vertices[2]) << "the mirror face runs the other way";
            EXPECT_EQ(back.corners[2]->vertex, mirror.vertices[0]);
            // Texture coordinates move with their vertex: the 0.75 of vertex 0 is now on the last
            // corner.
            EXPECT_DOUBLE_EQ(back.corners[2]->v, 0.75);
            EXPECT_EQ(rokinfoEdges.size(), 2u);
        } else {
            ASSERT_EQ(rokinfoEdges.size(), 1u) << "the records of removed mirror copies go with them";
            EXPECT_EQ(rokinfoEdges[0]->object, &object);
        }
    }
}

TEST(SixksLoader, NestedTransforms)
{
    SixksWriter w(-1);
    SixksMesh mesh = triangleMesh();
    // At the origin, the loaded position shows nothing but the sum of the translations.
    mesh.vertices[0] = {0, 0, 0};
    mesh.local = sixksTranslation(100, 0, 0);
    // The mesh sits at (100, 0, 0) in a group at (0, 10, 0) in a group at (0, 0, 1): together
    // (100, 10, 1), which is loaded as (-100, 10, -1).
    const std::string inner = w.group(3, sixksTranslation(0, 10, 0), {{4, w.mesh(mesh)}});
    const std::string outer = w.group(4, sixksTranslation(0, 0, 1), {{2, inner}, {4, w.mesh(triangleMesh())}});
    Loaded l = load6ksBytes(w.file(outer, 1));
    ASSERT_EQ(l.result, 0);
    // Two meshes with a mirror copy each; objects 0 and 1 come from the inner group, 2 and 3 from
    // the sibling mesh.
    ASSERT_EQ(l.model().objects.size(), 4u);
    EXPECT_EQ(l.object(0).vertices[0]->pos(), qvx::Vec3(-100, 10, -1)) << "t1 + t2 + t3, then flipped";
    EXPECT_EQ(l.object(2).vertices[0]->pos(), qvx::Vec3(-1, 2, -4)) << "the sibling is under t1 only";
}

TEST(SixksLoader, NamesFromTheTable)
{
    SixksWriter w(-2);
    std::vector<std::pair<int, std::string>> children;
    // Ids 0, 1 and 2 all lead to the first name and are numbered as three parts of it; id 7 leads
    // to place 7 - 2 = 5.
    for (int id : {0, 1, 2, 7}) {
        SixksMesh m = triangleMesh();
        m.id = id;
        children.push_back({4, w.mesh(m)});
    }
    const std::vector<std::string> names = {"Arm", "B", "C", "D", "E", "Leg"};
    Loaded l = load6ksBytes(sceneFile(w, children, 0, names));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 4u);
    EXPECT_EQ(l.object(0).name, "Arm (1/3)");
    EXPECT_EQ(l.object(2).name, "Arm (3/3)");
    EXPECT_EQ(l.object(3).name, "Leg") << "id 7 gives name 5";

    Loaded pair = load6ksBytes(sceneFile(w, {{4, w.mesh(triangleMesh())}}, 1, {"Body"}));
    ASSERT_EQ(pair.result, 0);
    // The mirror copy counts as a part of the same name, so even a single mesh is numbered here.
    EXPECT_EQ(pair.object(0).name, "Body (1/2)");
    EXPECT_EQ(pair.object(1).name, "Body (2/2)");

    // Names in Shift-JIS are decoded together, in the encoding all of them are written in.
    Loaded japanese = load6ksBytes(sceneFile(w, {{4, w.mesh(triangleMesh())}}, 1, {"\x97\xA7\x95\xFB\x91\xCC"}));
    ASSERT_EQ(japanese.result, 0);
    EXPECT_EQ(japanese.object(0).name, "\xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93 (1/2)");

    std::string longName(130, 'x');
    // 128 characters is the shortest length that reads as 0, so this tests the limit itself.
    Loaded odd = load6ksBytes(sceneFile(w, {{4, w.mesh(triangleMesh())}}, 0, {longName.substr(0, 128)}));
    ASSERT_EQ(odd.result, 0);
    EXPECT_EQ(odd.object(0).name, "") << "a length of 128 or more reads as 0";
}

TEST(SixksLoader, IgnoredMeshAddsMaterialsOnly)
{
    SixksWriter w(-2);
    Loaded l = load6ksBytes(sceneFile(w, {{6, w.ignoredMesh(triangleMesh())}, {4, w.mesh(triangleMesh())}}, 1));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.model().objects.size(), 2u);
    EXPECT_EQ(l.model().materials.size(), 2u);
    // The mesh names its own material 0; one material of the ignored mesh comes before it, so the
    // index is 0 + 1.
    EXPECT_EQ(l.object(0).faces[0]->materialIndex, 1) << "the material base counts the ignored mesh's";
    ASSERT_EQ(rokinfoEdges.size(), 4u);
    // Records of the ignored mesh stay in the list with a null object, so code that walks the list
    // has to allow for null.
    EXPECT_EQ(rokinfoEdges[0]->object, nullptr);
    EXPECT_EQ(rokinfoEdges[1]->object, nullptr);
}

TEST(SixksLoader, EmbeddedTextureSizes)
{
    struct Case {
        int w, h, maxSide, expectW, expectH;
    };
    // 100x100 grows to 128x128, and 300x70 becomes a square of 512, or of 256 under that limit.
    // 64x100 keeps its size, though 100 is no power of two, until a limit of 64 makes it 64x64.
    const Case cases[] = {{64, 100, 1024, 64, 100}, {100, 100, 1024, 128, 128}, {300, 70, 1024, 512, 512},
                          {300, 70, 256, 256, 256}, {64, 64, 1024, 64, 64},     {64, 100, 64, 64, 64}};
    SixksWriter w(-1);
    for (const Case& c : cases) {
        SixksMesh m = triangleMesh();
        m.materials[0].textured = true;
        m.materials[0].width = c.w;
        m.materials[0].height = c.h;
        m.materials[0].rgb.assign(static_cast<std::size_t>(c.w * c.h * 3), 0);
        m.materials[0].rgb[0] = 200; // the top-left pixel
        // The limit is a global option. It is put back straight after the load, before an ASSERT
        // can leave the test early.
        const int saved = maxTextureSize;
        maxTextureSize = c.maxSide;
        Loaded l = load6ksBytes(sceneFile(w, {{4, w.mesh(m)}}, 0));
        maxTextureSize = saved;
        ASSERT_EQ(l.result, 0);
        const CMaterial& material = *l.model().materials[0];
        ASSERT_TRUE(material.textureImage) << c.w << "x" << c.h;
        EXPECT_EQ(material.textureImage->width, c.expectW) << c.w << "x" << c.h << " max " << c.maxSide;
        EXPECT_EQ(material.textureImage->height, c.expectH) << c.w << "x" << c.h << " max " << c.maxSide;
        // The marked byte is still first after any resizing, so rows and colour channels have kept
        // their order.
        EXPECT_EQ(material.textureImage->pixels[0], 200);
        EXPECT_EQ(material.texturePath, "");
    }
    SixksMesh none = triangleMesh();
    // A textured material of size zero must not fail the load; it just has no image.
    none.materials[0].textured = true; // 0 x 0
    Loaded l = load6ksBytes(sceneFile(w, {{4, w.mesh(none)}}, 0));
    ASSERT_EQ(l.result, 0);
    EXPECT_FALSE(l.model().materials[0]->textureImage);
}

TEST(SixksLoader, DamagedFiles)
{
    SixksWriter w(-2);
    const std::string good = sceneFile(w, {{4, w.mesh(triangleMesh())}}, 1);
    EXPECT_EQ(load6ksBytes(good).result, 0);
    // Cuts at the very start, in the middle and one byte before the end all have to give 1.
    for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{40}, good.size() / 2, good.size() - 1})
        EXPECT_EQ(load6ksBytes(good.substr(0, n)).result, 1) << n;

    // A vertex count far beyond what the file holds.
    std::string huge = good;
    // The count 3 with the twelve bytes that follow it in the file; searching for the whole run
    // finds the count and not some other 3. The replacement then changes the first four bytes
    // alone.
    const std::string vertexCount = SixksWriter::i32(3) + SixksWriter::i32(0) + SixksWriter::f64(1);
    huge.replace(huge.find(vertexCount), 4, SixksWriter::i32(0x7FFFFFFF));
    EXPECT_EQ(load6ksBytes(huge).result, 1);

    // Groups nested deeper than 256.
    std::string nested = w.mesh(triangleMesh());
    // The innermost group holds a mesh, type 4; the groups around it hold a group, type 2.
    int type = 4;
    for (int i = 0; i < 300; ++i) {
        nested = w.group(0, sixksIdentity(), {{type, nested}});
        type = 2;
    }
    EXPECT_EQ(load6ksBytes(w.file(nested, 1)).result, 1);

    // Triangles and edges naming a vertex beyond the mesh are skipped.
    SixksMesh bad = triangleMesh();
    SixksTriangle beyond;
    // The mesh has vertices 0 to 2, so 3 is the first index beyond it.
    beyond.i0 = 0, beyond.i1 = 1, beyond.i2 = 3;
    bad.triangles.push_back(beyond);
    bad.edges.push_back({0, 5, 2u << 16});
    Loaded l = load6ksBytes(sceneFile(w, {{4, w.mesh(bad)}}, 1));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.object(0).faces.size(), 1u);
    // One good edge for the mesh and one for its mirror copy; the edge to vertex 5 left no record
    // in either.
    EXPECT_EQ(rokinfoEdges.size(), 2u);

    GFdoc doc;
    doc.model = new CModel(&doc);
    EXPECT_EQ(load6KS(makeTempFolder() / "missing.6ks", &doc), 1);
}

TEST(SixksLoader, ProgressAndCancel)
{
    SixksWriter w(-1);
    SixksMesh big = triangleMesh();
    // No triangle uses these vertices; they make the load long enough for the progress to be
    // pumped more than five times.
    for (int i = 0; i < 3000; ++i)
        big.vertices.push_back({double(i), 0, 0});
    const std::string file = sceneFile(w, {{4, w.mesh(big)}}, 1);
    {
        RecordingCoreUi ui;
        EXPECT_EQ(load6ksBytes(file).result, 0);
        ASSERT_EQ(ui.progressLogs.size(), 1u);
        EXPECT_EQ(ui.progressLogs[0].messages, (std::vector<std::string>{"Loading...", "Loading Model..."}));
    }
    RecordingCoreUi ui;
    // A cancel gives 2, apart from the 1 of a damaged file.
    ui.cancelProgressAfterPumps = 5;
    EXPECT_EQ(load6ksBytes(file).result, 2);
}
