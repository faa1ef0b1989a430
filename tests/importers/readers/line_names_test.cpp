// Names taken from text lines: the blanks (spaces, tabs) that end a line are no part of the name,
// in every reader and statement that takes one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/readers/LoaderDXF.h"
#include "importers/readers/LoaderOBJ.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestEnv.h"

namespace {

// Points and texture coordinates without a face. The cases append their name lines and an `f`
// line, because a name takes effect on the faces that follow it.
const std::string kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";

// The blocks go before the entities that place them. In DXF a group code and its value stand on
// separate lines, so blanks at the end of a name sit right before the newline.
std::string dxfEntities(const std::string& blocks, const std::string& entities)
{
    return "  0\nSECTION\n  2\nBLOCKS\n" + blocks + "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" + entities +
           "  0\nENDSEC\n  0\nEOF\n";
}

std::string dxfFace(const std::string& layer)
{
    // Group 8 carries the layer, which names the object. The fourth corner (13, 23, 33) repeats
    // the third, which is how a 3DFACE describes a triangle.
    return "  0\n3DFACE\n  8\n" + layer + "\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n0\n 22\n1\n 32\n0\n 13\n0\n 23\n1\n 33\n0\n";
}

std::string dxfBlock(const std::string& name, const std::string& entities)
{
    return "  0\nBLOCK\n  8\n0\n  2\n" + name + "\n 70\n0\n 10\n0\n 20\n0\n 30\n0\n" + entities + "  0\nENDBLK\n  8\n0\n";
}

std::string dxfInsert(const std::string& name, const std::string& layer)
{
    return "  0\nINSERT\n  8\n" + layer + "\n  2\n" + name + "\n 10\n5\n 20\n0\n 30\n0\n";
}

// One model text with the files it needs and the names expected from it. An empty `material` ends
// the checks after the object's name.
struct Case {
    const char* what;
    ImportLoaderFn entry;
    const char* file;
    std::string text;
    std::vector<std::pair<std::string, std::string>> beside; // files written beside the model
    std::string object;   // the name of the object with faces
    std::string material; // the name of its face's material ("" when not looked at)
    std::string picture;  // the file of that material's picture, found beside the model ("" for none)
};

} // namespace

TEST(LineNames, BlanksEndingALineAreNoPartOfTheName)
{
    const std::string library = "newmtl Fabric\nKd 1 1 1\nmap_Kd Plain001.png\t\t\n";
    const std::string picture = bandedPng(2, 2, false);
    // In the block case the definition says `Leg` with blanks and the insert says it without, so
    // they meet only if the blanks are cut on reading. The block's face lies on layer 0 and takes
    // the layer of the insert, hence an object named `Couch`.
    const Case cases[] = {
        {"OBJ object", loadOBJ, "m.obj", kTriangleObj + "o Couch \t\nf 1 2 3\n", {}, "Couch", "", ""},
        {"OBJ group, CRLF", loadOBJ, "m.obj", kTriangleObj + "g Couch\t \r\nf 1 2 3\r\n", {}, "Couch", "", ""},
        {"MTL picture after two tabs", loadOBJ, "m.obj", "mtllib m.mtl\n" + kTriangleObj + "o C\nusemtl Fabric\nf 1/1 2/2 3/3\n",
         {{"m.mtl", library}, {"Plain001.png", picture}}, "C", "Fabric", "Plain001.png"},
        {"library, material and use with blanks", loadOBJ, "m.obj",
         "mtllib m.mtl \t\n" + kTriangleObj + "o C\nusemtl Fabric  \nf 1/1 2/2 3/3\n",
         {{"m.mtl", "newmtl Fabric \t\nKd 1 1 1\nmap_Kd -s 1 1 1 Plain001.png \n"}, {"Plain001.png", picture}}, "C",
         "Fabric", "Plain001.png"},
        {"DXF layer", loadDXF, "m.dxf", dxfEntities("", dxfFace("Couch \t")), {}, "Couch", "", ""},
        {"DXF block placed by its name", loadDXF, "m.dxf", dxfEntities(dxfBlock("Leg \t", dxfFace("0")), dxfInsert("Leg", "Couch  ")),
         {}, "Couch", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = makeTempFolder("linenames");
        for (const auto& [name, bytes] : c.beside)
            writeTestFile(folder, name, bytes);
        const LoadedDocument loaded = loadWithEntry(c.entry, c.text, folder, c.file);
        ASSERT_EQ(loaded.result, 0);
        const CModelObject* named = nullptr;
        // Objects without faces are passed over, so a reader may keep an empty one beside the
        // named one.
        for (const CModelObject* object : loaded.model().objects)
            if (!object->faces.empty())
                named = object;
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->name, c.object);
        if (c.material.empty())
            continue;
        const int index = named->faces.front()->materialIndex;
        // A face without a material has a negative index, so the range is checked before the index
        // is used.
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<std::size_t>(index), loaded.model().materials.size());
        const CMaterial& material = *loaded.model().materials[static_cast<std::size_t>(index)];
        EXPECT_EQ(material.name, c.material);
        // The full path is compared: a blank left on the picture's name would show here and would
        // also keep the file from being found.
        EXPECT_EQ(material.texturePath, (folder / c.picture).string());
        EXPECT_TRUE(material.textureImage) << "the picture beside the model is found";
    }
}
