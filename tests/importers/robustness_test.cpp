// Damaged model files: every prefix of small well-formed files, and seeded random changes to
// them, must load or fail cleanly (no crash, no hang, no sanitizer report).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "core/Document.h"
#include "core/Model.h"
#include "importers/ImportFormats.h"
#include "importers/LoaderOBJ.h"
#include "importers/LoaderSTL.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "GltfFiles.h"
#include "SixksFiles.h"
#include "ImportTestFiles.h"

namespace {

const char* kObj =
    "# Blender v3\nmtllib m.mtl\no Body\n"
    "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nv 0 0 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
    "usemtl red\nf 1/1/1 2/2/1 3/3/1 4 5 6\n"
    "g second\nf -1 -2 -3\nf 1//1 2//1 7//1 \\\n 6\nusemtl missing\nfo 1 2 7\n";
const char* kMtl =
    "newmtl red\nKa 0.1 0.1 0.1\nKd 1 0 0 1\nKs 0.5 0.5 0.5\nNs 96\nmap_Kd tex\\a.png\nnewmtl blue\nkd 0 0 1\n";

std::vector<StlTriangle> tetra()
{
    return {StlTriangle{0, 0, 0, 0, 1, 0, 1, 0, 0}, StlTriangle{0, 0, 0, 1, 0, 0, 0, 0, 1},
            StlTriangle{0, 0, 0, 0, 0, 1, 0, 1, 0}, StlTriangle{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

// A random change: overwrite, insert, delete or repeat a few bytes.
std::string mutate(std::string text, std::mt19937& rng)
{
    const char interesting[] = {'\0', '\n', '\r', ' ', '/', '\\', '-', '#', '.', 'e', '9', '\x80', '\xFF', 'v', 'f', 'g'};
    int changes = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < changes && !text.empty(); ++i) {
        std::size_t at = rng() % text.size();
        char c = (rng() % 2) ? interesting[rng() % sizeof interesting] : static_cast<char>(rng() & 0xFF);
        switch (rng() % 4) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        case 2: text.erase(at, 1 + rng() % 8); break;
        default: text.insert(at, text.substr(at, 1 + rng() % 16)); break;
        }
    }
    return text;
}

class DamagedFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTempFolder(); }

    // The whole import (loader and finish) of an OBJ text next to an MTL text.
    void importObj(const std::string& obj, const std::string& mtl)
    {
        writeTestFile(folder, "m.mtl", mtl);
        std::filesystem::path file = writeTestFile(folder, "m.obj", obj);
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        int result = importModelFile(file, &doc, false);
        EXPECT_TRUE(result == 0 || result == 1) << result;
    }

    void importStl(const std::string& content, int choice)
    {
        std::filesystem::path file = writeTestFile(folder, "m.stl", content);
        GFdoc doc;
        doc.model = new CModel(&doc);
        int result = loadSTLModel(file, doc.model, choice);
        EXPECT_TRUE(result == 0 || result == 1) << result;
        if (result == 0)
            finishImportedModel(&doc, *findImportFormat(".stl"), false);
    }

    // The whole import of a model file under the given name; it loads or fails cleanly (or,
    // when `mayReport` is set, reports its own refusal).
    void importModel(const char* name, const std::string& content, bool mayReport = false)
    {
        std::filesystem::path file = writeTestFile(folder, name, content);
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        int result = importModelFile(file, &doc, false);
        EXPECT_TRUE(result == 0 || result == 1 || (mayReport && result == 3)) << name << " " << result;
    }

    std::filesystem::path folder;
    RecordingCoreUi ui;
};

} // namespace

TEST_F(DamagedFiles, EveryPrefixOfAnObjAndItsLibrary)
{
    const std::string obj = kObj, mtl = kMtl;
    for (std::size_t n = 0; n <= obj.size(); ++n)
        importObj(obj.substr(0, n), mtl);
    for (std::size_t n = 0; n <= mtl.size(); ++n)
        importObj(obj, mtl.substr(0, n));
}

TEST_F(DamagedFiles, RandomChangesToObjAndMtl)
{
    std::mt19937 rng(20261213);
    for (int i = 0; i < 400; ++i)
        importObj(mutate(kObj, rng), mutate(kMtl, rng));
}

TEST_F(DamagedFiles, EveryPrefixAndRandomChangesOfStl)
{
    const std::string text = asciiStl(tetra());
    const std::string binary = binaryStl(tetra());
    for (std::size_t n = 0; n <= text.size(); n += 3)
        importStl(text.substr(0, n), StlAscii);
    for (std::size_t n = 0; n <= binary.size(); ++n)
        importStl(binary.substr(0, n), StlBinary);
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        importStl(mutate(text, rng), StlAutoDetect);
        importStl(mutate(binary, rng), StlAutoDetect);
        importStl(mutate(binary, rng), StlBinary);
    }
}

TEST_F(DamagedFiles, EveryPrefixAndRandomChangesOfLwoAnd3ds)
{
    writeTestFile(folder, "skin.tga", tgaImage(2, 2, 1, 2, 3));
    const std::pair<const char*, std::string> files[] = {
        {"m.lwo", sampleLwob()}, {"m.lwo", sampleLwo2()}, {"m.3ds", sample3ds()}};
    std::mt19937 rng(31);
    for (const auto& [name, bytes] : files) {
        for (std::size_t n = 0; n <= bytes.size(); ++n)
            importModel(name, bytes.substr(0, n));
        for (int i = 0; i < 300; ++i)
            importModel(name, mutate(bytes, rng));
    }
}

TEST_F(DamagedFiles, PrefixesAndRandomChangesOfColladaKmlAndKmz)
{
    writeTestFile(folder, "t.tga", tgaImage(2, 2, 1, 2, 3));
    const std::string dae = collada(
        "<asset><contributor><authoring_tool>x</authoring_tool></contributor><unit meter=\"0.01\"/></asset>"
        "<library_images><image id=\"m-image\"><init_from>t.tga</init_from></image></library_images>"
        "<library_materials><material id=\"m\" name=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>"
        "<library_effects><effect id=\"fx\"><profile_COMMON><technique><phong><diffuse><color>1 0 0 1</color>"
        "<texture texture=\"t\"/></diffuse><shininess><float>3</float></shininess></phong></technique>"
        "</profile_COMMON></effect></library_effects>" +
        daeGeometries(daeGeometry("g", "0 0 0 1 0 0 1 1 0 0 1 0",
                                  daeTriangles("g", "m", 2, "0 0 1 1 2 2 2 2 1 1 3 3", true) +
                                      daePolylist("g", "m", 1, "4", "0 1 2 3"),
                                  "0 0 1 0 1 1 0 1")) +
        "<library_nodes>" + daeNode("g", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "", "lib") + "</library_nodes>" +
        daeScene(daeNode("g", "1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1", daeNode("", "", "<instance_node url=\"#lib\"/>"))));
    for (std::size_t n = 0; n <= dae.size(); n += 5)
        importModel("m.dae", dae.substr(0, n));
    std::mt19937 rng(32);
    for (int i = 0; i < 300; ++i)
        importModel("m.dae", mutate(dae, rng));

    writeTestFile(folder, "m.dae", dae);
    const std::string kml = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Folder><Placemark>"
                            "<Model><Link><href>m.dae</href></Link></Model></Placemark></Folder></kml>";
    for (int i = 0; i < 200; ++i)
        importModel("p.kml", mutate(kml, rng), true);

    const std::filesystem::path kmz = folder / "a.kmz";
    writeZipArchive(kmz, {{"doc.kml", kml}, {"m.dae", dae}, {"t.tga", tgaImage(2, 2, 1, 2, 3), true}});
    std::string archive;
    {
        std::ifstream in(kmz, std::ios::binary);
        archive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (std::size_t n = 0; n <= archive.size(); n += 37)
        importModel("a.kmz", archive.substr(0, n), true);
    for (int i = 0; i < 200; ++i)
        importModel("a.kmz", mutate(archive, rng), true);
}

TEST_F(DamagedFiles, EveryPrefixAndRandomChangesOfGltfAndSixks)
{
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3");
    b.indices({0, 1, 2, 1, 3, 2}, 5123);
    b.accessor(b.view(std::string("\x00\x00\xFF\x00\x00\xFF\xFF\xFF", 8)), 5121, 4, "VEC2");
    const std::string members =
        "\"meshes\": [{\"name\": \"M\", \"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2},"
        " \"indices\": 1, \"material\": 0, \"mode\": 5}]}], \"materials\": [{\"pbrMetallicRoughness\":"
        " {\"baseColorFactor\": [1, 0, 0, 1], \"baseColorTexture\": {\"index\": 0}}}], \"textures\": [{\"source\": 0}],"
        " \"images\": [{\"uri\": \"skin.tga\"}], \"nodes\": [{\"mesh\": 0, \"children\": [1]},"
        " {\"mesh\": 0, \"rotation\": [0, 0, 1, 0], \"scale\": [-1, 1, 1]}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0";
    SixksWriter w(-5);
    SixksMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    SixksTriangle t1, t2;
    t1.i0 = 0, t1.i1 = 1, t1.i2 = 2, t1.textured = true;
    t2.i0 = 0, t2.i1 = 2, t2.i2 = 3;
    mesh.triangles = {t1, t2};
    mesh.edges = {{0, 2, 0x20}, {0, 1, 2u << 16}};
    SixksMaterial m;
    m.textured = true, m.width = 2, m.height = 1, m.rgb = {1, 2, 3, 4, 5, 6};
    mesh.materials = {m};
    const std::string sixks = w.file(w.group(9, sixksIdentity(), {{4, w.mesh(mesh)}, {6, w.ignoredMesh(mesh)}, {1, w.nodeHeader(3, sixksIdentity())}}),
                                     1, {"A", "B"});
    writeTestFile(folder, "skin.tga", tgaImage(2, 2, 1, 2, 3));
    const std::pair<const char*, std::string> files[] = {
        {"m.gltf", b.gltf(members)}, {"m.glb", b.glb(members)}, {"m.6ks", sixks}};
    std::mt19937 rng(34);
    for (const auto& [name, bytes] : files) {
        for (std::size_t n = 0; n <= bytes.size(); n += (bytes.size() > 2000 ? 7 : 1))
            importModel(name, bytes.substr(0, n), true);
        for (int i = 0; i < 300; ++i)
            importModel(name, mutate(bytes, rng), true);
    }
}
