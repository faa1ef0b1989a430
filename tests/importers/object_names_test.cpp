// Models whose objects share one name: exporters that call every object "default" or "Mesh" are
// common, and naming them apart must cost the same per object whatever the names are.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Document.h"
#include "core/Material.h"
#include "core/Model.h"
#include "core/RGBImage.h"
#include "importers/ImportFormats.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestEnv.h"
#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "GltfFiles.h"
#include "ImportTestFiles.h"

namespace {

constexpr int kObjects = 20'000;

std::string objOfOneName(int objects)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < objects; ++i)
        text += "o A\nf 1 2 3\n";
    return text;
}

std::string daeOfOneName(int objects)
{
    std::string nodes;
    for (int i = 0; i < objects; ++i)
        nodes += daeNode("A"); // a placed geometry takes the name of the geometry
    return collada(daeGeometries(daeGeometry("A", "0 0 0 1 0 0 0 1 0", daeTriangles("A", "m", 1, "0 1 2"))) +
                   daeScene(nodes));
}

std::string glbOfOneName(int objects)
{
    GltfBuilder b;
    const int positions = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int indices = b.indices({0, 1, 2});
    std::string nodes, roots;
    for (int i = 0; i < objects; ++i) {
        nodes += std::string(i ? "," : "") + "{\"name\": \"A\", \"mesh\": 0}";
        roots += (i ? "," : "") + std::to_string(i);
    }
    return b.glb("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(positions) +
                 "}, \"indices\": " + std::to_string(indices) + "}]}], \"nodes\": [" + nodes +
                 "], \"scenes\": [{\"nodes\": [" + roots + "]}], \"scene\": 0");
}

std::string mqoOfOneName(int objects)
{
    std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n\n";
    for (int i = 0; i < objects; ++i)
        text += "Object \"A\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n";
    return text + "Eof\n";
}

std::string tdsOfOneName(int objects)
{
    const std::string mesh = tdsMesh(tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tdsFaces({{0, 1, 2}}));
    std::string editor;
    for (int i = 0; i < objects; ++i)
        editor += tdsObject("A", mesh);
    return tdsFile(editor);
}

} // namespace

// Every reader gives each object of the shared name a name of its own, "A", "A-2", "A-3", ... in
// the order of the file, within a few seconds for twenty thousand objects (this took minutes when
// each name was looked for in the list of the names given before it).
TEST(ObjectNames, ManyObjectsOfOneNameAreNamedApartInLinearTime)
{
    struct Case {
        const char* file;
        std::string (*content)(int);
    };
    const Case cases[] = {{"one.obj", objOfOneName},
                          {"one.dae", daeOfOneName},
                          {"one.glb", glbOfOneName},
                          {"one.mqo", mqoOfOneName},
                          {"one.3ds", tdsOfOneName}};
    const std::filesystem::path folder = makeTempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = writeTestFile(folder, c.file, c.content(kObjects));
        expectWithinCpuSeconds(30, [&] {
            GFdoc doc;
            doc.model = new CModel(&doc);
            doc.documentPath = file.string();
            if (importModelFile(file, &doc, false) != 0 || doc.model->objects.size() != kObjects)
                return false;
            const std::vector<CModelObject*>& objects = doc.model->objects;
            if (objects[0]->name != "A")
                return false;
            for (int i = 1; i < kObjects; ++i)
                if (objects[static_cast<std::size_t>(i)]->name != "A-" + std::to_string(i + 1))
                    return false;
            return true;
        });
    }
}

namespace {

// A name as a file writes it and as it must come in.
struct Name {
    std::string bytes, text;
};

Name in(const char* utf8, int codePage)
{
    return {utf8ToCodePage(utf8, codePage).value(), utf8};
}

Name same(const char* utf8)
{
    return {utf8, utf8};
}

// One file of each reader with an object (an OBJ object, a Metasequoia object, a LightWave layer,
// a 3DS object, a DXF layer) of each name, each of one triangle.
std::string objNamed(const std::vector<Name>& names)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (const Name& name : names)
        text += "o " + name.bytes + "\nf 1 2 3\n";
    return text;
}

// `material` and `texture` (bytes) make one textured material of the faces.
std::string mqoNamed(const std::vector<Name>& names, const std::string& material = {}, const std::string& texture = {})
{
    std::string text = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
    if (!material.empty())
        text += "Material 1 {\r\n\t\"" + material + "\" col(1 1 1 1) tex(\"" + texture + "\")\r\n}\r\n";
    for (const Name& name : names)
        text += "Object \"" + name.bytes + "\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n\t}\r\n"
                "\tface 1 {\r\n\t\t3 V(0 1 2)" + std::string(material.empty() ? "" : " M(0)") + "\r\n\t}\r\n}\r\n";
    return text + "Eof\r\n";
}

std::string lwoNamed(const std::vector<Name>& names)
{
    std::string chunks;
    for (std::size_t i = 0; i < names.size(); ++i)
        chunks += lwo2Layer(static_cast<int>(i), names[i].bytes) + lwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                  lwo2Polygons({{0, 1, 2}});
    return lwoForm("LWO2", chunks);
}

std::string tdsNamed(const std::vector<Name>& names)
{
    const std::string mesh = tdsMesh(tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tdsFaces({{0, 1, 2}}));
    std::string editor;
    for (const Name& name : names)
        editor += tdsObject(name.bytes, mesh);
    return tdsFile(editor);
}

// A DXF file of the 2000 format whose header names `codePage` (none when empty).
std::string dxfNamed(const std::vector<Name>& names, const std::string& codePage)
{
    std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n";
    if (!codePage.empty())
        text += "  9\n$DWGCODEPAGE\n  3\n" + codePage + "\n";
    text += "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (const Name& name : names)
        text += "  0\n3DFACE\n  8\n" + name.bytes +
                "\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n0\n 22\n1\n 32\n0\n 13\n0\n 23\n1\n 33\n0\n";
    return text + "  0\nENDSEC\n  0\nEOF\n";
}

enum Readers : unsigned { kObj = 1, kMqo = 2, kLwo = 4, kTds = 8, kDxf = 16, kAll = 31 };

} // namespace

// Names come in as their bytes were meant in every reader that reads them: UTF-8 names beside
// one of a legacy code page, and legacy names beside one in UTF-8, each in its own encoding (also
// the material and texture path of a Metasequoia file); short Korean names in code page 949 (on
// which the character set detector guesses Greek or Western, and which read as Chinese too); the
// names of a DXF file in the code page its header names, by any of the names it may give.
TEST(ObjectNames, NamesInTheirEncodingInEveryReader)
{
    const struct {
        const char* what;
        unsigned readers;
        std::vector<Name> names;
        std::string dxfCodePage; // the DXF header's
        std::optional<Name> material, texture; // of the Metasequoia file
    } cases[] = {
        {"UTF-8 with one code page 1252 name", kAll,
         {same("Würfel"), in("Straße", 1252), same("Kegel")}, "", same("Grün"), same("grün_holz.png")},
        {"UTF-8 with one Shift-JIS name", kAll,
         {same("Würfel"), in("立方体", 932), same("Käfig"), same("Kegel")}, "", std::nullopt, std::nullopt},
        {"Shift-JIS with one UTF-8 name", kAll,
         {in("立方体", 932), in("地面", 932), same("屋根"), in("窓枠", 932)}, "", in("木目", 932), in("木目.png", 932)},
        {"two short Korean names", kAll, {in("정육면체", 949), in("지붕", 949)}, "", std::nullopt, std::nullopt},
        {"one Korean name of two syllables", kAll, {in("상자", 949)}, "", std::nullopt, std::nullopt},
        {"two Korean names of one syllable", kAll, {in("벽", 949), in("문", 949)}, "", std::nullopt, std::nullopt},
        {"dos437", kDxf, {in("Wände_Außen", 437)}, "dos437", std::nullopt, std::nullopt},
        {"DOS850", kDxf, {in("Wände_Außen", 850)}, "DOS850", std::nullopt, std::nullopt},
        {"dos852", kDxf, {in("Stěna_hlavní", 852)}, "dos852", std::nullopt, std::nullopt},
        {"dos855", kDxf, {in("Стена", 855)}, "dos855", std::nullopt, std::nullopt},
        {"dos857", kDxf, {in("Duvar_dış", 857)}, "dos857", std::nullopt, std::nullopt},
        {"dos860", kDxf, {in("Paredão", 860)}, "dos860", std::nullopt, std::nullopt},
        {"dos861", kDxf, {in("Veggur_þak", 861)}, "dos861", std::nullopt, std::nullopt},
        {"dos863", kDxf, {in("Mur_extérieur", 863)}, "dos863", std::nullopt, std::nullopt},
        // Code page 864 holds the letters of Arabic in their written forms.
        {"dos864", kDxf, {{"\xC7\xE4\xC7\xD1", "\uFE8D\uFEDF\uFE8D\uFEAD"}}, "dos864", std::nullopt, std::nullopt},
        {"dos865", kDxf, {in("Vægg_ø", 865)}, "dos865", std::nullopt, std::nullopt},
        {"Dos866", kDxf, {in("Стена", 866)}, "Dos866", std::nullopt, std::nullopt},
        {"dos869", kDxf, {in("Τοίχος", 869)}, "dos869", std::nullopt, std::nullopt},
        {"dos932", kDxf, {in("外壁", 932)}, "dos932", std::nullopt, std::nullopt},
        {"Mac-Roman", kDxf, {in("Wände", kMacRomanCodePage)}, "Mac-Roman", std::nullopt, std::nullopt},
        {"big5", kDxf, {in("牆壁", 950)}, "big5", std::nullopt, std::nullopt},
        {"KSC5601", kDxf, {in("벽_일층", 949)}, "KSC5601", std::nullopt, std::nullopt},
        {"johab", kDxf, {in("벽_일층", kJohabCodePage)}, "johab", std::nullopt, std::nullopt},
        {"gb2312", kDxf, {in("墙体", 936)}, "gb2312", std::nullopt, std::nullopt},
        {"a code page the reader does not know", kDxf, {in("Стена_кухни", 1251), in("Крыша_дома", 1251)}, "dos999",
         std::nullopt, std::nullopt},
    };
    const std::filesystem::path folder = makeTempFolder("names");
    InterfaceLanguage english(LangEnglish, folder);
    for (const auto& c : cases) {
        const std::string material = c.material ? c.material->bytes : std::string();
        const std::string texture = c.texture ? c.texture->bytes : std::string();
        const struct {
            Readers reader;
            const char* extension;
            ImportLoaderFn entry;
            std::string file;
        } files[] = {
            {kObj, ".obj", loadOBJ, objNamed(c.names)},
            {kMqo, ".mqo", loadMQO, mqoNamed(c.names, material, texture)},
            {kLwo, ".lwo", loadLWO, lwoNamed(c.names)},
            {kTds, ".3ds", load3DS, tdsNamed(c.names)},
            {kDxf, ".dxf", loadDXF, dxfNamed(c.names, c.dxfCodePage)},
        };
        for (const auto& f : files) {
            if (!(c.readers & f.reader))
                continue;
            SCOPED_TRACE(std::string(c.what) + " in " + f.extension);
            const std::filesystem::path place = makeTempFolder("names");
            if (c.texture)
                writeTestFile(place, c.texture->text, bandedPng(2, 2, false));
            RecordingCoreUi ui;
            const LoadedDocument l = loadWithEntry(f.entry, f.file, place, std::string("m") + f.extension);
            ASSERT_EQ(l.result, 0);
            std::vector<std::string> read;
            for (const CModelObject* object : l.model().objects)
                if (!object->faces.empty())
                    read.push_back(object->name);
            std::vector<std::string> expected;
            for (const Name& name : c.names)
                expected.push_back(name.text);
            EXPECT_EQ(read, expected);
            if (f.reader == kMqo && c.material) {
                ASSERT_EQ(l.model().materials.size(), 1u);
                const CMaterial& m = *l.model().materials[0];
                EXPECT_EQ(m.name, c.material->text);
                EXPECT_EQ(std::filesystem::path(m.texturePath).filename().string(), c.texture->text);
                EXPECT_TRUE(m.textureImage);
            }
        }
    }
}
