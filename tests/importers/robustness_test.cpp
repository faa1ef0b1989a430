// Damaged model files: every prefix of small well-formed files, and seeded random changes to
// them, must load or fail cleanly (no crash, no hang, no sanitizer report).
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include <QImage>

#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "GltfFiles.h"
#include "ImportTestFiles.h"
#include "MeshFiles.h"
#include "RefusedModels.h"
#include "SixksFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pictures/RGBImage.h"
#include "core/records/RecordPool.h"
#include "fuzz/FuzzSupport.h"
#include "importers/ImportFormats.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/LoaderDAE.h"
#include "importers/readers/LoaderGLTF.h"
#include "importers/readers/LoaderOBJ.h"
#include "importers/readers/LoaderSTL.h"
#include "importers/readers/XmlFile.h"
#include "importers/run/ImportBudget.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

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

TEST_F(DamagedFiles, ObjCornerNumbersOfManyDigits)
{
    // Found by fuzzing: a corner number of ten or more digits overflowed the quick reading.
    for (const char* face : {"f 1 2 2638755620\n", "f 1/99999999999 2 3\n", "f 1234567890/1 2 3\n", "f 999999999 1 2\n"})
        importObj(std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + face + "f 1 2 3\n", "");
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
    // A damaged document may place no face, and says so.
    for (std::size_t n = 0; n <= dae.size(); n += 5)
        importModel("m.dae", dae.substr(0, n), true);
    std::mt19937 rng(32);
    for (int i = 0; i < 300; ++i)
        importModel("m.dae", mutate(dae, rng), true);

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

#if defined(__SANITIZE_ADDRESS__)
#define PLIVOTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLIVOTA_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef PLIVOTA_ADDRESS_SANITIZER
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {

// The peak of the process's resident memory since the last reset, from the kernel's own count.
// (Under AddressSanitizer freed memory waits in a quarantine before it is handed out again, so
// that what a read adds to the resident memory would hang on what the process freed before it,
// by tens of megabytes: the quarantine is emptied at each reset.)
class PeakMemory {
public:
    PeakMemory() { reset(); }
    void reset()
    {
#ifdef PLIVOTA_ADDRESS_SANITIZER
        __sanitizer_purge_allocator();
#endif
        std::ofstream("/proc/self/clear_refs") << "5";
        base_ = read("VmRSS:");
    }
    // Bytes the peak rose above the resident memory at the reset.
    std::uint64_t rise() const
    {
        const std::uint64_t peak = read("VmHWM:");
        return peak > base_ ? peak - base_ : 0;
    }

private:
    static std::uint64_t read(const char* field)
    {
        std::ifstream in("/proc/self/status");
        std::string key;
        std::uint64_t kb = 0;
        while (in >> key) {
            if (key == field) {
                in >> kb;
                return kb * 1024;
            }
            in.ignore(1 << 20, '\n');
        }
        return 0;
    }
    std::uint64_t base_ = 0;
};

constexpr std::uint64_t kPeakLimit = 1ull << 30;

// The process's resident memory in bytes.
std::int64_t residentBytes()
{
    std::ifstream in("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The processor time the process (all its threads) has taken since `start`, in seconds: unlike
// the time on the clock, it does not grow when other work shares the machine.
double cpuSecondsSince(std::clock_t start)
{
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

class HostileFiles : public DamagedFiles {
protected:
    void SetUp() override
    {
        DamagedFiles::SetUp();
        // Archives unpack below a folder of this test, which must be empty again after each import.
        unpackRoot = folder / "unpack";
        std::filesystem::create_directories(unpackRoot);
        const char* tmp = std::getenv("TMPDIR");
        savedTmp = tmp ? tmp : "";
        hadTmp = tmp != nullptr;
        setenv("TMPDIR", unpackRoot.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // The whole import of a file; its result, with the memory it took measured.
    int importMeasured(const char* name, const std::string& content, std::uint64_t* rise = nullptr)
    {
        std::filesystem::path file = writeTestFile(folder, name, content);
        ui.messages.clear();
        // A refusal shows once the import's unpacked files are gone.
        ui.onMessage = [this, name] {
            EXPECT_TRUE(std::filesystem::is_empty(unpackRoot)) << name << ": a message showed beside an unpacked folder";
        };
        PeakMemory peak;
        int result;
        {
            GFdoc doc;
            doc.model = new CModel(&doc);
            doc.documentPath = file.string();
            result = importModelFile(file, &doc, false);
        }
        if (rise)
            *rise = peak.rise();
        std::filesystem::remove(file);
        ui.onMessage = nullptr;
        EXPECT_TRUE(std::filesystem::is_empty(unpackRoot)) << name << ": an unpacked folder was left behind";
        return result;
    }
    // The one message the last import showed; "" when none, "<n messages>" when several.
    std::string shown() const
    {
        if (ui.messages.size() > 1)
            return "<" + std::to_string(ui.messages.size()) + " messages>";
        return ui.messages.empty() ? std::string() : ui.messages[0].text;
    }

    std::string zipBytes(const std::vector<ZipEntry>& entries)
    {
        const std::filesystem::path file = folder / "archive.zip";
        writeZipArchive(file, entries);
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(file);
        return bytes;
    }

    static std::string kmlLinking(const std::string& href)
    {
        return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Folder><Placemark>"
               "<Model><Link><href>" + href + "</href></Link></Model></Placemark></Folder></kml>";
    }

    std::filesystem::path unpackRoot;
    std::string savedTmp;
    bool hadTmp = false;
};

} // namespace

TEST_F(HostileFiles, NestingHiddenBehindItemsTheParserEndsEarlyIsRefused)
{
    // The parser ends "<?x>", "<![x>" and "<!DOCTYPE x [>" at their first '>' and reads on as
    // elements; 50,000 levels of them would overflow its stack.
    const std::string deep = repeat("<a>", 50000);
    for (const std::string lead : {"<?x>", "<![x>", "<!DOCTYPE x [>", "<a><!DOCTYPE x [<!ENTITY e '>'>"}) {
        EXPECT_FALSE(xmlNestingWithin(lead + deep, kMaxXmlDepth)) << lead;
        const std::string refusal =
            "Failed to open the file.\nIts elements are nested more than " + std::to_string(kMaxXmlDepth) + " levels deep.";
        EXPECT_EQ(importMeasured("deep.dae", lead + deep), 3) << lead;
        EXPECT_EQ(shown(), refusal) << lead;
        EXPECT_EQ(importMeasured("deep.kml", lead + deep), 3) << lead;
        EXPECT_EQ(shown(), refusal) << lead;
        EXPECT_EQ(importMeasured("deep.kmz", zipBytes({{"doc.kml", lead + deep}})), 3) << lead;
        EXPECT_EQ(shown(), refusal) << lead;
    }
}

TEST_F(HostileFiles, XmlMeasureAgreesWithTheParserOnRandomText)
{
    // Pieces the parser reads in ways a plain scan gets wrong: items ended at the first '>',
    // entities that step over markup, multi-byte characters swallowing the next bytes (in UTF-8
    // documents), byte order marks inside names.
    const char* pieces[] = {"<a>", "</a>", "<b x='>'>", "</b>", "<?x>", "<![x>", "<!DOCTYPE x [>", "]>", "?>", "]]>",
                            "<!--", "-->", "<![CDATA[", "<?xml version='1.0' encoding='UTF-8'?>",
                            "<?xml encoding='latin1'?>", "\xF0", "\xE2", "&#x", "&#", "x;", "#;", "<c/>",
                            "<d a=\"1\" b='2'/>", "text", " ", "\r\n", "\xEF\xBB\xBF", "<_>", "</_>", "'", "\"", "=",
                            "/", ">", "<", "&amp;", "</a >", "<a\n>", "<\xC3\xA9>", "</\xC3\xA9>"};
    // Found by fuzzing: an attribute named twice makes the parser fail.
    const char* fixed[] = {"<a x='1' x='2'/>", "<a x='1' y='2' x=3></a>", "<?xml version='1' version='2'?><a/>"};
    std::mt19937 rng(47);
    int parsed = 0;
    for (int i = 0; i < 20000 + static_cast<int>(std::size(fixed)); ++i) {
        std::string text;
        if (i >= 20000)
            text = fixed[i - 20000];
        else
            for (int k = 1 + static_cast<int>(rng() % 30); k > 0; --k)
                text += pieces[rng() % std::size(pieces)];
        const XmlShape shape = measureXml(text.c_str(), {kMaxXmlDepth, UINT64_MAX});
        if (shape.unsafe)
            continue;
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        ASSERT_EQ(xmlTreeDepth(document), shape.depth) << text;
        ASSERT_EQ(!document.Error(), shape.readable) << text;
        parsed += document.Error() ? 0 : 1;
    }
    EXPECT_GT(parsed, 1000);
}

TEST_F(HostileFiles, DeepJsonInGltfIsRefusedBeforeParsing)
{
    const std::string deep = repeat("[", 20000) + repeat("]", 20000);
    const std::string text = "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + deep + "}";
    const std::string refusal = "Failed to open the file.\nIts elements are nested more than 128 levels deep.";
    EXPECT_EQ(importMeasured("deep.gltf", text), 3);
    EXPECT_EQ(shown(), refusal);
    // The same inside a binary container.
    std::string json = text;
    while (json.size() % 4)
        json += ' ';
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const std::string glb = "glTF" + u32(2) + u32(static_cast<std::uint32_t>(20 + json.size())) +
                            u32(static_cast<std::uint32_t>(json.size())) + "JSON" + json;
    EXPECT_EQ(importMeasured("deep.glb", glb), 3);
    EXPECT_EQ(shown(), refusal);
    // Brackets inside strings do not count; ordinary nesting loads.
    EXPECT_TRUE(jsonNestingWithin("{\"a\": \"[[[[[[\\\"[[[[\"}", 1));
    EXPECT_FALSE(jsonNestingWithin("{\"a\": [{}]}", 2));
}

TEST_F(HostileFiles, CountsBeyondTheirChunkAreRefused)
{
    // An 8-byte vertex chunk that declares 65,535 vertices, many times over: each would take
    // its vertices from the bytes after it.
    const std::string tiny = tdsChunk(0x4110, std::string("\xFF\xFF", 2));
    const std::string filler = tdsChunk(0x1234, std::string(786, 'x'));
    std::string meshes;
    for (int i = 0; i < 1000; ++i)
        meshes += tdsObject("o", tdsMesh(tiny + filler));
    const std::string file = tdsFile(meshes);
    ASSERT_LT(file.size(), 10u << 20);
    std::uint64_t rise = 0;
    EXPECT_EQ(importMeasured("counts.3ds", file, &rise), 1);
    EXPECT_LT(rise, kPeakLimit);
    // Face, material and texture-coordinate counts alike.
    const std::vector<Point3f> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const std::string& chunk : {tdsChunk(0x4120, std::string("\x10\x00", 2)), tdsChunk(0x4140, std::string("\x10\x00", 2)),
                                     tdsFaces({{0, 1, 2}}, tdsChunk(0x4130, std::string("red\0\x09\x00", 6)))}) {
        const std::string model = tdsFile(tdsMaterial("red", {255, 0, 0}) +
                                          tdsObject("o", tdsMesh(tdsVertices(points) + chunk + tdsChunk(0x1234, std::string(64, 'x')))));
        EXPECT_EQ(importMeasured("count.3ds", model), 1);
    }
    // Counts that fit still load.
    EXPECT_EQ(importMeasured("fits.3ds", tdsFile(tdsObject("o", tdsMesh(tdsVertices(points) + tdsFaces({{0, 1, 2}}))))), 0);
}

TEST_F(HostileFiles, GltfNodesSharingChildrenAreCapped)
{
    // 60 levels, each node listing the next level twice: 2^60 placements of one triangle.
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    std::string nodes;
    for (int level = 0; level < 60; ++level)
        nodes += "{\"mesh\": 0, \"children\": [" + std::to_string(level + 1) + ", " + std::to_string(level + 1) + "]},";
    nodes += "{\"mesh\": 0}";
    const std::string members = "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}], \"nodes\": [" +
                                nodes + "], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0";
    const std::clock_t start = std::clock();
    std::uint64_t rise = 0;
    EXPECT_EQ(importMeasured("shared.gltf", b.gltf(members), &rise), 3);
    EXPECT_EQ(shown().rfind("Failed to open the file.\nThe model would take more than ", 0), 0u) << shown();
    EXPECT_LT(rise, kPeakLimit);
    EXPECT_LT(cpuSecondsSince(start), 120.0);
}

// glTF lists named by many primitives: what the reader keeps grows with the lists the file
// holds, not with how often they are named; a mesh placed without a scene is placed within the
// same limit as a scene's; a strip is known to fit the import's budget before it is expanded.
TEST_F(HostileFiles, GltfListsSharedOrExpandedStayWithinTheLimits)
{
    auto primitives = [](int count, const std::string& primitive) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i ? ", " : "") + primitive;
        return "\"meshes\": [{\"primitives\": [" + list + "]}]";
    };
    const std::string placed = ", \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0";
    // One triangle in each of 1,000 primitives, all naming one list of 65,536 texture coordinates.
    GltfBuilder sharedUvs;
    sharedUvs.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    sharedUvs.floats(std::vector<float>(2 * 65536, 0.5f), "VEC2");
    const std::string uvFile = sharedUvs.glb(primitives(1000, "{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 1}}") + placed);
    // No scene: 1,000 primitives naming one list of 100,000 positions, 100 million vertices and
    // corners in all.
    GltfBuilder sharedPositions;
    std::vector<float> points(3 * 100000);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = static_cast<float>(i % 1000);
    sharedPositions.floats(points, "VEC3");
    const std::string sceneless = sharedPositions.glb(primitives(1000, "{\"attributes\": {\"POSITION\": 0}}"));
    // The same list named by 300 primitives of one triangle each (within the limit): the vertex
    // table has room for the positions of the list, not for 300 times as many.
    sharedPositions.indices({0, 1, 333});
    const std::string sharedList =
        sharedPositions.glb(primitives(300, "{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}") + placed);
    // A strip of a million one-byte indices: a triangle each, beyond the budget of its 1 MB.
    GltfBuilder strip;
    std::vector<float> grid;
    for (int i = 0; i < 256; ++i)
        grid.insert(grid.end(), {static_cast<float>(i % 16), static_cast<float>(i / 16), static_cast<float>(i % 5)});
    strip.floats(grid, "VEC3");
    std::vector<std::uint32_t> indices(1'000'000);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint32_t>(i * 37 % 256);
    strip.indices(indices, 5121);
    const std::string stripFile = strip.glb("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1, \"mode\": 5}]}]" + placed);
    const std::string budget = "Failed to open the file.\nThe model would take more than " +
                               std::to_string(ImportBudget(stripFile.size()).recordLimit() >> 20) +
                               " MB of memory, more than a file of its size can hold.";
    const struct {
        const char* name;
        const std::string& bytes;
        int result;
        std::string message;
    } cases[] = {
        {"uvs.glb", uvFile, 0, ""},
        {"positions.glb", sharedList, 0, "997 vertex(es), 0 face(s) and 0 object(s) were deleted for data normalization."},
        {"sceneless.glb", sceneless, 3, "Failed to open the file.\nThe model would have more than 40 million vertices and corners."},
        {"strip.glb", stripFile, 3, budget},
    };
    for (const auto& c : cases) {
        ASSERT_LT(c.bytes.size(), 2u << 20) << c.name;
        recordpool::giveBackFreeMemory(); // what an earlier case took and gave back does not hide a rise
        std::uint64_t rise = 0;
        EXPECT_EQ(importMeasured(c.name, c.bytes, &rise), c.result) << c.name;
        EXPECT_EQ(shown(), c.message) << c.name;
        EXPECT_LT(rise, 192u << 20) << c.name;
    }
}

// A polylist polygon declaring more corners than a polygon may have (2^31 - 1, or one more than
// the most, with 100,000 listed) is refused with the reason instead of becoming one face of them.
TEST_F(HostileFiles, ColladaPolygonOfTooManyCornersIsRefused)
{
    std::string points, corners;
    for (int i = 0; i < 1000; ++i)
        points += std::to_string(std::cos(i * 0.00628)) + " " + std::to_string(std::sin(i * 0.00628)) + " 0 ";
    for (int i = 0; i < 100000; ++i)
        corners += std::to_string(i % 1000) + " ";
    for (const std::string count : {"2147483647", "65537"}) {
        const std::string file =
            collada(daeGeometries(daeGeometry("g", points, daePolylist("g", "m", 1, count, corners))) + daeScene(daeNode("g")));
        EXPECT_EQ(importMeasured("polygon.dae", file), 3) << count;
        EXPECT_EQ(shown(), "Failed to open the file.\nA polygon has " + count + " corners, more than the 65536 a polygon may have.");
    }
}

// A count past the largest a COLLADA list may give, and a glTF triangle list too short for one
// triangle, refuse the file with the reason instead of leaving the list out and failing with no
// reason. A short list beside lists that make faces is left out as a list of points is.
TEST_F(HostileFiles, CountsTooLargeAndListsTooShortNameTheirReason)
{
    auto withCount = [](std::string text, const std::string& element, const std::string& count) {
        const std::size_t at = text.find("count=\"", text.find("<" + element)) + 7;
        return text.replace(at, text.find('"', at) - at, count);
    };
    const std::string triangles =
        collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2"))) + daeScene(daeNode("g")));
    const std::string polylist =
        collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daePolylist("g", "m", 1, "3", "0 1 2"))) + daeScene(daeNode("g")));
    auto countTooLarge = [](const std::string& count) {
        return "Failed to open the file.\nA list in the file gives its count as " + count +
               ", more than the 2147483647 a list may hold.";
    };
    GltfBuilder gltf;
    gltf.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3"); // accessor 0
    gltf.indices({0});                               // 1
    gltf.indices({0, 1});                            // 2
    gltf.indices({0, 1, 2});                         // 3
    gltf.floats({0, 0, 0, 1, 0, 0}, "VEC3");         // 4: two positions
    auto primitives = [&](const std::string& list) {
        return gltf.glb("\"meshes\": [{\"primitives\": [" + list +
                        "]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0");
    };
    auto tooFewCorners = [](int corners) {
        return "Failed to open the file.\nA triangle list of the file holds " + std::to_string(corners) +
               " of the 3 corners a triangle needs, and the file has no other faces.";
    };
    const struct {
        const char* name;
        std::string bytes;
        int result;
        std::string message;
    } cases[] = {
        {"triangles.dae", withCount(triangles, "triangles", "2147483648"), 3, countTooLarge("2147483648")},
        {"triangles.dae", withCount(triangles, "triangles", " +004294967296"), 3, countTooLarge("4294967296")},
        {"triangles.dae", withCount(triangles, "triangles", std::string(60, '9')), 3,
         countTooLarge(std::string(40, '9') + "...")},
        {"polylist.dae", withCount(polylist, "polylist", "2147483648"), 3, countTooLarge("2147483648")},
        {"positions.dae", withCount(triangles, "float_array", "3000000000"), 3, countTooLarge("3000000000")},
        {"largest.dae", withCount(triangles, "triangles", "2147483647"), 0, ""},
        {"one.glb", primitives("{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}"), 3, tooFewCorners(1)},
        {"two.glb", primitives("{\"attributes\": {\"POSITION\": 0}, \"indices\": 2}"), 3, tooFewCorners(2)},
        {"strip.glb", primitives("{\"attributes\": {\"POSITION\": 0}, \"indices\": 2, \"mode\": 5}"), 3, tooFewCorners(2)},
        {"unindexed.glb", primitives("{\"attributes\": {\"POSITION\": 4}}"), 3, tooFewCorners(2)},
        {"beside.glb",
         primitives("{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}, {\"attributes\": {\"POSITION\": 0}, \"indices\": 3}"),
         0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importMeasured(c.name, c.bytes), c.result) << c.name << " " << c.message;
        EXPECT_EQ(shown(), c.message) << c.name;
    }
}

// A source of texture coordinates named by many primitives of a mesh is read once: 1,000
// primitives naming a list of 2,000,000 numbers (4 MB) would read 2 billion numbers otherwise.
TEST_F(HostileFiles, ColladaTextureCoordinatesSharedByManyPrimitivesAreReadOnce)
{
    std::string primitives;
    for (int i = 0; i < 1000; ++i)
        primitives += daeTriangles("g", "m", 1, "0 0 1 1 2 2", true);
    const std::string file = collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", primitives, repeat("0 ", 2'000'000))) +
                                     daeScene(daeNode("g")));
    const std::clock_t start = std::clock();
    EXPECT_EQ(importMeasured("uvs.dae", file), 0);
    EXPECT_LT(cpuSecondsSince(start), 30.0);
}

TEST_F(HostileFiles, XmlElementFloodsAreRefusedWithinABudget)
{
    // Under 10 MB of bare elements: a tree of about 2.6 million nodes.
    const std::string flood = "<COLLADA>" + repeat("<a/>", (9u << 20) / 4) + "</COLLADA>";
    const std::string refusal = "Failed to open the file.\nIts structure would take more than 512 MB of memory.";
    for (const char* name : {"flood.dae", "flood.kml"}) {
        std::uint64_t rise = 0;
        EXPECT_EQ(importMeasured(name, flood, &rise), 3) << name;
        EXPECT_EQ(shown(), refusal) << name;
        EXPECT_LT(rise, kPeakLimit) << name;
    }
    // The same packed in an archive of a few hundred kilobytes.
    const std::string kmz = zipBytes({{"doc.kml", kmlLinking("m.dae")}, {"m.dae", flood}});
    ASSERT_LT(kmz.size(), 1u << 20);
    std::uint64_t rise = 0;
    EXPECT_EQ(importMeasured("flood.kmz", kmz, &rise), 3);
    EXPECT_EQ(shown(), refusal);
    EXPECT_LT(rise, kPeakLimit);
    // The budget is on the tree, not the text: long text in few elements stays readable.
    const std::string text = "<a>" + repeat("0 1 2 3 4 5 6 7 ", 1 << 20) + "</a>";
    const XmlShape shape = measureXml(text.c_str(), {});
    EXPECT_TRUE(shape.readable && !shape.overBudget);
}

TEST_F(HostileFiles, PlacemarkLinksStayInsideTheirFolder)
{
    const std::string model = collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2"))) +
                                      daeScene(daeNode("g")));
    const std::filesystem::path outside = writeTestFile(folder, "outside.dae", model);
    std::filesystem::create_directories(folder / "kml" / "models");
    writeTestFile(folder / "kml" / "models", "inside.dae", model);
    std::filesystem::create_symlink(outside, folder / "kml" / "models" / "link.dae");
    const struct {
        const char* href;
        int result;
    } direct[] = {
        {"models/inside.dae", 0}, {"./models/../models/inside.dae", 0}, {"../outside.dae", 3},
        {"models/../../outside.dae", 3}, {"models/link.dae", 3}, {"", 3},
    };
    for (const auto& c : direct) {
        writeTestFile(folder / "kml", "p.kml", kmlLinking(c.href));
        GFdoc doc;
        doc.model = new CModel(&doc);
        EXPECT_EQ(importModelFile(folder / "kml" / "p.kml", &doc, false), c.result) << c.href;
    }
    GFdoc absolute;
    absolute.model = new CModel(&absolute);
    writeTestFile(folder / "kml", "p.kml", kmlLinking(outside.string()));
    EXPECT_EQ(importModelFile(folder / "kml" / "p.kml", &absolute, false), 3);

    // An archive reaches only its own entries: not a file beside it, nor one by an absolute path.
    for (const std::string& href : {std::string("../outside.dae"), std::string("../../outside.dae"), outside.string()})
        EXPECT_EQ(importMeasured("a.kmz", zipBytes({{"doc.kml", kmlLinking(href)}})), 3) << href;
    EXPECT_EQ(importMeasured("a.kmz", zipBytes({{"doc.kml", kmlLinking("m/in.dae")}, {"m/in.dae", model}})), 0);
}

// Every limit that refuses a file names itself in the message, and a refused archive's unpacked
// folder is gone before the message shows (importMeasured checks both).
TEST_F(HostileFiles, EachRefusalNamesItsReason)
{
    const std::string model = collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2"))) +
                                      daeScene(daeNode("g")));
    writeTestFile(folder, "outside.dae", model);
    const std::string deepXml = repeat("<a>", 5000);
    const std::string deepJson = "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + repeat("[", 500) + repeat("]", 500) + "}";
    const std::string noLink = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark>"
                               "<name>no model</name></Placemark></kml>";
    // An archive whose entry says it unpacks to 2 GB: refused before anything is written.
    auto claimingSize = [this](const std::vector<ZipEntry>& entries) {
        std::string bytes = zipBytes(entries);
        for (std::size_t at = bytes.find("PK\1\2"); at != std::string::npos; at = bytes.find("PK\1\2", at + 4))
            bytes.replace(at + 24, 4, std::string("\0\0\0\x80", 4));
        return bytes;
    };
    const std::string nested = "Failed to open the file.\nIts elements are nested more than ";
    const std::string unzip = "Error: Failed to unzip\nThe archive would unpack to more than 256 MB or to more than 65536 files";
    const struct {
        const char* name;
        std::string content;
        std::string message; // the start of the message
    } cases[] = {
        {"deep.dae", deepXml, nested + std::to_string(kMaxXmlDepth) + " levels deep."},
        {"deep.kmz", zipBytes({{"doc.kml", kmlLinking("m.dae")}, {"m.dae", deepXml}}), nested + std::to_string(kMaxXmlDepth) + " levels deep."},
        {"deep.gltf", deepJson, nested + "128 levels deep."},
        {"outside.kml", kmlLinking("../outside.dae"),
         "Failed to open the file.\nThe model link of the placemark leads outside the folder of the file:\n../outside.dae"},
        {"outside.kmz", zipBytes({{"doc.kml", kmlLinking("../outside.dae")}}),
         "Failed to open the file.\nThe model link of the placemark leads outside the folder of the file:\n../outside.dae"},
        {"missing.kml", kmlLinking("models/none.dae"),
         "Failed to open the file.\nThe model file the placemark links to is missing:\nmodels/none.dae"},
        {"missing.kmz", zipBytes({{"doc.kml", kmlLinking("models/none.dae")}}),
         "Failed to open the file.\nThe model file the placemark links to is missing:\nmodels/none.dae"},
        {"nolink.kml", noLink, "Failed to open the file.\nThe placemark file holds no model link."},
        {"emptylink.kml", kmlLinking(""), "Failed to open the file.\nThe placemark file holds no model link."},
        {"big.kmz", claimingSize({{"doc.kml", kmlLinking("m.dae")}, {"m.dae", model}}), unzip},
        {"big.mqoz", claimingSize({{"m.mqo", "Metasequoia Document\r\n"}}), unzip},
        {"plain.kmz", "not an archive", "Error: Failed to unzip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importMeasured(c.name, c.content), 3) << c.name;
        EXPECT_EQ(shown().substr(0, c.message.size()), c.message) << c.name;
    }
}

// Each file a reader refuses at one of its limits is refused with its reason, and the import the
// fuzz targets run takes that refusal as an answer: a target stopping on it fuzzes nothing past
// its seeds.
TEST_F(HostileFiles, RefusedFilesAreAnAnswerToTheFuzzTargets)
{
    for (const RefusedModel& refused : refusedModels()) {
        SCOPED_TRACE(refused.name);
        EXPECT_EQ(importMeasured(refused.name, refused.bytes), 3);
        EXPECT_EQ(ui.messages.size(), 1u) << shown();
        const std::filesystem::path file = writeTestFile(folder, refused.name, refused.bytes);
        EXPECT_EXIT((importFuzzModel(file), _exit(0)), testing::ExitedWithCode(0), "");
    }
}

TEST_F(HostileFiles, PackedModelsAreRefusedWithinTheImportBudget)
{
    // A small MQOZ unpacking to face lines far beyond what the archive's size allows records for.
    const std::size_t faces = 15'000'000;
    const std::string mqo = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"o\" {\r\n\tvertex 3 {\r\n"
                            "\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n\t}\r\n\tface " + std::to_string(faces) + " {\r\n" +
                            repeat("\t\t3 V(0 1 2)\r\n", faces) + "\t}\r\n}\r\nEof\r\n";
    const std::string mqoz = zipBytes({{"m.mqo", mqo}});
    ASSERT_LT(mqoz.size(), 2u << 20);
    ASSERT_LT(mqo.size(), ImportBudget::unpackLimit(mqoz.size()));
    std::uint64_t rise = 0;
    EXPECT_EQ(importMeasured("bomb.mqoz", mqoz, &rise), 3);
    EXPECT_EQ(shown(), "Failed to open the file.\nThe model would take more than " +
                           std::to_string(ImportBudget(mqoz.size()).recordLimit() >> 20) +
                           " MB of memory, more than a file of its size can hold.");
    EXPECT_LT(rise, kPeakLimit);

    // Archives unpack at most 64 times their size (with a floor for small ones), 4 GiB in all.
    EXPECT_EQ(ImportBudget::unpackLimit(1000), 256u << 20);
    EXPECT_EQ(ImportBudget::unpackLimit(10u << 20), 640u << 20);
    EXPECT_EQ(ImportBudget::unpackLimit(1ull << 40), 4ull << 30);
    // The record budget grows with the file read.
    EXPECT_EQ(ImportBudget(0).recordLimit(), ImportBudget::kRecordBytesFloor);
    EXPECT_EQ(ImportBudget(1000).recordLimit(), ImportBudget::kRecordBytesFloor + 160000);
}

TEST_F(HostileFiles, OnePictureOfManyMaterialsIsDecodedOnce)
{
    writeTestFile(folder, "skin.tga", tgaImage(4, 2, 10, 20, 30));
    std::string mtl, obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 16; ++i) {
        mtl += "newmtl m" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd skin.tga\n";
        obj += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
    }
    writeTestFile(folder, "m.mtl", mtl);
    const std::filesystem::path file = writeTestFile(folder, "m.obj", obj);
    GFdoc doc;
    doc.model = new CModel(&doc);
    doc.documentPath = file.string();
    ASSERT_EQ(importModelFile(file, &doc, false), 0);
    ASSERT_EQ(doc.model->materials.size(), 16u);
    for (const CMaterial* material : doc.model->materials) {
        ASSERT_TRUE(material->textureImage);
        EXPECT_EQ(material->textureImage->width, 4);
        EXPECT_EQ(material->textureImage->pixels, doc.model->materials[0]->textureImage->pixels);
        EXPECT_EQ(material->texturePath, doc.model->materials[0]->texturePath);
    }
    // Beyond the texture budget a texture is left out rather than decoded.
    {
        ImportBudget budget(0);
        ASSERT_TRUE(tryChargeImportTexture(budget.textureLimit() - 10));
        EXPECT_FALSE(takeTextureBudget((folder / "skin.tga").string()));
        CMaterial material;
        loadMaterialTexture(material, (folder / "skin.tga").string());
        EXPECT_FALSE(material.textureImage);
        EXPECT_TRUE(tryChargeImportTexture(10));
    }
}

TEST_F(HostileFiles, FailedImportsGiveTheirMemoryBack)
{
    // A 3D Studio file whose last mesh declares more vertices than its chunk holds, after five
    // meshes of 65,535 triangles: it fails once these are made.
    std::vector<Point3f> points(65535);
    std::vector<std::array<int, 3>> triangles(65533);
    for (int i = 0; i < 65535; ++i)
        points[static_cast<std::size_t>(i)] = {float(i % 256), float(i / 256), float(i % 7)};
    for (int i = 0; i < 65533; ++i)
        triangles[static_cast<std::size_t>(i)] = {i, i + 1, i + 2};
    const std::string tds = tdsFile(repeat(tdsObject("o", tdsMesh(tdsVertices(points) + tdsFaces(triangles))), 5) +
                                    tdsObject("o", tdsMesh(tdsChunk(0x4110, std::string("\xFF\xFF", 2)))));
    // The same meshes without the bad one, cancelled by the user near the end, and an OBJ of
    // 300,000 triangles cancelled while its text is taken in (its records are made at the end).
    const std::string tdsWhole = tdsFile(repeat(tdsObject("o", tdsMesh(tdsVertices(points) + tdsFaces(triangles))), 5));
    std::string obj;
    for (int i = 0; i < 100000; ++i)
        obj += "v " + std::to_string(i % 300) + " " + std::to_string(i / 300) + " 0\n";
    for (int i = 0; i < 300000; ++i)
        obj += "f " + std::to_string(i % 99998 + 1) + " " + std::to_string(i % 99998 + 2) + " " + std::to_string(i % 99998 + 3) + "\n";
    const struct {
        const char* name;
        const std::string& bytes;
        int cancelAfterPumps;
        int result;
        std::uint64_t leastRise; // what the import takes at least before it ends
    } cases[] = {{"late.3ds", tds, -1, 1, 150u << 20},
                 {"cancelled.3ds", tdsWhole, 90, 2, 100u << 20},
                 {"cancelled.obj", obj, 95, 2, 30u << 20}};
    importMeasured("first.3ds", sample3ds()); // what any first import sets up
    for (const auto& c : cases) {
        recordpool::giveBackFreeMemory();
        const std::int64_t before = residentBytes();
        ui.cancelProgressAfterPumps = c.cancelAfterPumps;
        std::uint64_t rise = 0;
        EXPECT_EQ(importMeasured(c.name, c.bytes, &rise), c.result) << c.name;
        // The failed document is gone; the program then gives back what its reading took.
        const std::int64_t left = residentBytes() - before;
        recordpool::giveBackFreeMemory();
        const std::int64_t after = residentBytes() - before;
        if (!recordpool::pooling())
            continue; // records come from the heap, which keeps what it frees on its own terms
        EXPECT_GT(rise, c.leastRise) << c.name << ": the import made too little to tell";
        EXPECT_LT(after, std::int64_t{32} << 20)
            << c.name << ": rose by " << (rise >> 20) << " MiB, " << (left >> 20) << " MiB left with the document gone";
    }
}

TEST_F(HostileFiles, OnePictureOfManyMaterialsCostsOnePictureInEveryReader)
{
    // A 2048 x 2048 picture named by sixteen materials, in each format that names texture files.
    QImage picture(2048, 2048, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "skin.png").string())));
    const std::uint64_t pictureBytes = 2048u * 2048u * 3u;

    std::string mtl, obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::string daeMaterials, daeEffects;
    std::vector<std::string> tags;
    std::string lwoSurfaces;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "m" + std::to_string(i);
        mtl += "newmtl " + name + "\nKd 1 1 1\nmap_Kd skin.png\n";
        obj += "usemtl " + name + "\nf 1 2 3\n";
        daeMaterials += "<material id=\"" + name + "\" name=\"" + name + "\"><instance_effect url=\"#e" + name + "\"/></material>";
        daeEffects += "<effect id=\"e" + name + "\"><profile_COMMON><technique sid=\"t\"><phong><diffuse>"
                      "<texture texture=\"skin\" texcoord=\"uv\"/></diffuse></phong></technique></profile_COMMON></effect>";
        tags.push_back(name);
        lwoSurfaces += lwoChunk("SURF", lwoString(name) + lwoString("") +
                                            lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80")) + lwoSubChunk("IMAG", lwoIndex(1))));
    }
    writeTestFile(folder, "m.mtl", mtl);
    const std::string dae = oneTriangleDae("<library_images><image id=\"skin\"><init_from>skin.png</init_from></image>"
                                           "</library_images><library_materials>" + daeMaterials +
                                           "</library_materials><library_effects>" + daeEffects + "</library_effects>");
    const std::string lwo =
        lwoForm("LWO2", lwo2Tags(tags) + lwoChunk("CLIP", Bytes(true).u32(1).raw(lwoSubChunk("STIL", lwoString("skin.png"))).str()) +
                            lwoSurfaces + lwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2Polygons({{0, 1, 2}}));
    const std::pair<const char*, const std::string&> files[] = {{"m.obj", obj}, {"m.dae", dae}, {"m.lwo", lwo}};
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path file = writeTestFile(folder, name, bytes);
        recordpool::giveBackFreeMemory();
        const std::int64_t before = residentBytes();
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        ASSERT_EQ(importModelFile(file, &doc, false), 0) << name;
        recordpool::giveBackFreeMemory();
        const std::int64_t rise = residentBytes() - before;
        // (The COLLADA triangle adds a material of its own after the sixteen.)
        ASSERT_GE(doc.model->materials.size(), 16u) << name;
        const CMaterial& first = *doc.model->materials[0];
        ASSERT_TRUE(first.textureImage) << name;
        EXPECT_EQ(first.textureImage->width, 2048) << name;
        EXPECT_EQ(first.textureImage->pixel(5, 3)[2], 5 ^ 3) << name;
        for (std::size_t i = 0; i < 16; ++i) {
            const CMaterial* material = doc.model->materials[i];
            EXPECT_EQ(material->textureImage, first.textureImage) << name << " " << material->name;
            EXPECT_EQ(material->powerOfTwoImage, first.powerOfTwoImage) << name << " " << material->name;
            EXPECT_EQ(material->texturePath, first.texturePath) << name << " " << material->name;
        }
        // One picture and its smaller copy for OpenGL, with room for what else the import keeps
        // (in sanitizer builds the heap holds the decoder's freed buffers a while): a copy for
        // each material would take sixteen times as much.
        EXPECT_LT(rise, static_cast<std::int64_t>(5 * pictureBytes)) << name;
        ui.messages.clear();
    }
}

// Reading many copies of one triangle in one COLLADA list takes what reading as many faces of an
// ordinary mesh takes: the reverse-face test gives each share of its keys only the room that
// share needs, however unevenly the triangles fall (copies all share one key).
TEST_F(HostileFiles, CopiesOfOneTriangleTakeTheMemoryOfAnOrdinaryMesh)
{
    const fixtures::MeshData sphere = fixtures::icosphere(6);
    fixtures::MeshData copies;
    copies.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    copies.faces.assign(sphere.faces.size(), {0, 1, 2});
    auto readerRise = [&](const char* name, const fixtures::MeshData& mesh) {
        const std::filesystem::path file = writeTestFile(folder, name, meshfiles::dae(mesh));
        recordpool::giveBackFreeMemory();
        PeakMemory peak;
        {
            CModel model;
            LoaderDAE loader(file, &model);
            EXPECT_EQ(loader.load(), 0) << name;
            EXPECT_EQ(model.objects.size(), 1u) << name;
            if (!model.objects.empty()) {
                EXPECT_EQ(model.objects[0]->faces.size(), mesh.faces.size()) << name;
            }
        }
        return peak.rise();
    };
    const std::uint64_t ordinary = readerRise("sphere.dae", sphere);
    const std::uint64_t copied = readerRise("copies.dae", copies);
    EXPECT_LT(copied, ordinary * 3 / 2) << copied / (1 << 20) << " MiB against " << ordinary / (1 << 20) << " MiB";
}
