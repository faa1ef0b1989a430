// The COLLADA loader on documents written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DaeTestFiles.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderDAE.h"
#include "importers/readers/XmlFile.h"
#include "platform/Strings.h"
#include "tests/importers/NodePlacements.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/Unfolder.h"

namespace fs = std::filesystem;

namespace {

const char* kTranslate123 = "1 0 0 1  0 1 0 2  0 0 1 3  0 0 0 1";

class Dae : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTempFolder("dae"); }

    // Loads `text` with LoaderDAE into `model`.
    int load(const std::string& text, CModel& model, double* unitScale = nullptr)
    {
        fs::path file = writeTestFile(folder, "m.dae", text);
        LoaderDAE loader(file, &model);
        int result = loader.load();
        if (unitScale)
            *unitScale = loader.unitScale;
        return result;
    }
    static std::vector<int> faceSizes(const CModel& model)
    {
        std::vector<int> out;
        for (const CModelObject* o : model.objects)
            for (const CFace* f : o->faces)
                out.push_back(static_cast<int>(f->corners.size()));
        return out;
    }

    // Loads `document` from m.dae: the width of its first material's picture (0 for none) and the
    // texts of the messages the load gave.
    std::pair<int, std::vector<std::string>> loadPicture(const std::string& document)
    {
        ui.messages.clear();
        CModel model;
        {
            LoaderDAE loader(writeTestFile(folder, "m.dae", document), &model);
            EXPECT_EQ(loader.load(), 0);
        }
        std::vector<std::string> texts;
        for (const auto& message : ui.messages)
            texts.push_back(message.text);
        const CMaterial* material = model.materials.empty() ? nullptr : model.materials[0];
        return {material && material->textureImage ? material->textureImage->width : 0, texts};
    }

    fs::path folder;
    RecordingCoreUi ui;
};

TEST_F(Dae, UnitBecomesTheScaleHintOnlyWhenOpenedDirectly)
{
    struct Case {
        const char* asset;
        double hint;
    };
    const Case cases[] = {
        {"<asset><unit name=\"inch\" meter=\"0.0254\"/></asset>", 25.4},
        {"<asset><unit meter=\"0\"/></asset>", 7.0},
        {"<asset><unit meter=\"-2\"/></asset>", 7.0},
        {"<asset><unit meter=\"metre\"/></asset>", 7.0},
        {"<asset><unit/></asset>", 7.0},
        {"<asset></asset>", 7.0},
    };
    for (const Case& c : cases) {
        fs::path file = writeTestFile(folder, "u.dae", oneTriangleDae(c.asset));
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.importDefaultScale = 7.0;
        ASSERT_EQ(loadDAE(file, &doc), 0) << c.asset;
        EXPECT_DOUBLE_EQ(doc.importDefaultScale, c.hint) << c.asset;
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Dae, ReversedTrianglesAreDroppedRepeatedOnesKept)
{
    struct Case {
        const char* p;
        std::size_t faces;
    };
    const Case cases[] = {
        {"0 1 2  2 1 0", 1}, // the same triangle facing the other way
        {"0 1 2  1 0 2", 1}, // facing the other way, starting elsewhere
        {"0 1 2  0 1 2", 2}, // the same winding twice
        {"0 1 2  1 2 0", 2}, // the same winding, rotated
        {"0 1 2  2 1 3", 2}, // another triangle
        {"0 1 9  9 1 0", 2}, // a face missing a corner matches nothing
    };
    for (const Case& c : cases) {
        CModel model;
        std::string text = collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0 1 1 0",
                                                             daeTriangles("g", "m", 2, c.p))) +
                                   daeScene(daeNode("g")));
        ASSERT_EQ(load(text, model), 0) << c.p;
        EXPECT_EQ(model.objects[0]->faces.size(), c.faces) << c.p;
    }
    // Across two triangles primitives of one geometry, and not across geometries.
    CModel model;
    std::string text = collada(
        daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "a", 1, "0 1 2") + daeTriangles("g", "b", 1, "2 1 0")) +
                      daeGeometry("h", "0 0 0 1 0 0 0 1 0", daeTriangles("h", "a", 1, "2 1 0"))) +
        daeScene(daeNode("g") + daeNode("h")));
    ASSERT_EQ(load(text, model), 0);
    EXPECT_EQ(faceSizes(model), (std::vector<int> {3, 3}));
}

TEST_F(Dae, BackColorTrianglesAndPrimitiveMaterialNames)
{
    const std::string positions = "0 0 0 1 0 0 0 1 0";
    CModel model;
    std::string text = collada(
        "<library_materials><material id=\"w\" name=\"Wood\"/></library_materials>" +
        daeGeometries(daeGeometry("g", positions,
                                  daeTriangles("g", "bAcKcOlOr", 1, "0 1 2") + daeTriangles("g", "Wood", 1, "0 1 2") +
                                      daeTriangles("g", "wood", 1, "0 2 1") + daeTriangles("g", "", 1, "1 2 0") +
                                      daePolylist("g", "BackColor", 1, "3", "0 1 2"))) +
        daeScene(daeNode("g")));
    ASSERT_EQ(load(text, model), 0);
    ASSERT_EQ(model.materials.size(), 4u);
    EXPECT_EQ(model.materials[0]->name, "Wood");
    EXPECT_EQ(model.materials[1]->name, "wood");
    EXPECT_EQ(model.materials[2]->name, "");
    EXPECT_EQ(model.materials[3]->name, "BackColor");
    std::vector<int> materials;
    for (const CFace* f : model.objects[0]->faces)
        materials.push_back(f->materialIndex);
    // "wood" faces the other way of "Wood" and is dropped; the polylist has no such test.
    EXPECT_EQ(materials, (std::vector<int> {0, 2, 3}));
}

TEST_F(Dae, EffectsGiveColoursAndTexturesToTheLastMaterialNamingThem)
{
    writeTestFile(folder, "wood.tga", tgaImage(2, 2, 200, 100, 50));
    const std::string effect =
        "<effect id=\"fx\"><profile_COMMON><technique sid=\"c\"><phong>"
        "<emission><color>0.1 0.2 0.3 1</color></emission><ambient><color>0.4 0.5 0.6 1</color></ambient>"
        "<diffuse><color>0.7 0.8 0.9 0.5</color><texture texture=\"ignored\" texcoord=\"uv\"/></diffuse>"
        "<specular><color>1 1 1 1</color></specular><shininess><float>12.5</float></shininess>"
        "</phong></technique></profile_COMMON></effect>";
    CModel model;
    std::string text = collada(
        "<library_images><image id=\"wood-image\"><init_from>wood.tga</init_from></image>"
        "<image id=\"other-image\"><init_from>missing.tga</init_from></image></library_images>"
        "<library_materials><material id=\"a\" name=\"first\"><instance_effect url=\"#fx\"/></material>"
        "<material id=\"b\" name=\"wood\"><instance_effect url=\"#fx\"/></material>"
        "<material id=\"c\" name=\"plain\"><instance_effect url=\"#fx2\"/></material></library_materials>"
        "<library_effects>" + effect +
        "<effect id=\"fx2\"><profile_COMMON><technique><lambert><diffuse><color>0.25 0.5 0.75 1</color>"
        "<texture texture=\"x\"/></diffuse></lambert></technique></profile_COMMON></effect></library_effects>" +
        daeGeometries(daeGeometry("tri", "0 0 0 1 0 0 0 1 0", daeTriangles("tri", "wood", 1, "0 1 2"))) +
        daeScene(daeNode("tri")));
    ASSERT_EQ(load(text, model), 0);
    ASSERT_EQ(model.materials.size(), 3u);
    const CMaterial& first = *model.materials[0];
    const CMaterial fresh;
    EXPECT_FLOAT_EQ(first.diffuse[0], fresh.diffuse[0]);
    EXPECT_FLOAT_EQ(first.emission[2], fresh.emission[2]);
    EXPECT_FALSE(first.textureImage);

    const CMaterial& wood = *model.materials[1];
    EXPECT_FLOAT_EQ(wood.emission[1], 0.2f);
    EXPECT_FLOAT_EQ(wood.ambient[2], 0.6f);
    EXPECT_FLOAT_EQ(wood.diffuse[3], 0.5f);
    EXPECT_FLOAT_EQ(wood.specular[0], fresh.specular[0]);
    EXPECT_FLOAT_EQ(wood.shininess, 12.5f);
    EXPECT_FLOAT_EQ(wood.displayColour[0], 0.7f);
    EXPECT_FLOAT_EQ(wood.displayColour[2], 0.9f);
    ASSERT_TRUE(wood.textureImage);
    EXPECT_EQ(wood.textureImage->width, 2);

    const CMaterial& plain = *model.materials[2];
    EXPECT_FLOAT_EQ(plain.displayColour[1], 0.5f);
    EXPECT_FALSE(plain.textureImage) << "no image with the id plain-image";
    EXPECT_EQ(model.objects[0]->faces[0]->materialIndex, 1);
}

// An image's `init_from` is a URI, often written on another machine: its picture is looked for
// where it names it (its scheme, percent escapes and either separator read), then by its name
// beside the model, in each place without regard to letter case.
TEST_F(Dae, PicturesNamedByUrisOfOtherMachinesAreFound)
{
    // The model in models/; pictures beside it, in a folder of its own, and in pictures/.
    const fs::path models = folder / "models";
    fs::create_directories(models / "Haus Modell");
    fs::create_directories(folder / "pictures");
    writeTestFile(models, "wood.tga", tgaImage(2, 1, 200, 100, 50));
    writeTestFile(models / "Haus Modell", "Dach Ziegel.tga", tgaImage(3, 1, 200, 0, 0));
    writeTestFile(folder / "pictures", "earth.tga", tgaImage(4, 1, 0, 0, 200));
    struct Case {
        std::string initFrom;
        int width; // of the picture found
    };
    const Case cases[] = {
        {"wood.tga", 2},
        {"file:///C:/Users/anna/Textures/wood.tga", 2}, // another machine's path: the picture beside the model
        {"file://C:\\Users\\anna\\Textures\\wood.tga", 2},
        {"file://localhost/D:/Textures/wood.tga", 2},
        {"D:\\Textures\\wood.tga", 2},
        {"/home/anna/textures/wood.tga", 2},
        {"file://" + (models / "wood.tga").string(), 2}, // this machine's path
        {"  WOOD.TGA\n", 2},                              // another case
        {"file://..\\pictures\\earth.tga", 4},           // relative, with backslashes
        {"file:../pictures/earth.tga", 4},
        {"\\..\\pictures\\Earth.TGA", 4},                // from the root but going up: from the model's folder
        {"..%2Fpictures%2Fearth.tga", 4},
        {"Haus%20Modell/Dach%20Ziegel.tga", 3},
        {"file:///C:/Users/anna/Haus%20Modell/Dach%20Ziegel.tga", 0}, // the picture in a folder beside the model: not found
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        CModel model;
        {
            LoaderDAE loader(writeTestFile(models, "m.dae", texturedTriangleDae(c.initFrom)), &model);
            ASSERT_EQ(loader.load(), 0) << c.initFrom;
        }
        ASSERT_EQ(model.materials.size(), 1u);
        const CMaterial& wood = *model.materials[0];
        // A picture found nowhere is named (PicturesFoundNowhereAreNamed).
        EXPECT_EQ(ui.messages.size(), c.width == 0 ? 1u : 0u) << c.initFrom;
        ASSERT_EQ(static_cast<bool>(wood.textureImage), c.width != 0) << c.initFrom;
        if (c.width != 0) {
            EXPECT_EQ(wood.textureImage->width, c.width) << c.initFrom;
        }
    }
}

// A picture found nowhere is named once in the picture message after the load, which opens the
// model untextured; past ten, the others are counted.
TEST_F(Dae, PicturesFoundNowhereAreNamed)
{
    // Materials m0, m1, ... each with an effect whose texture is the image of its own name, which
    // names C:/gone/missing-<k>.tga; "again" names the first picture once more.
    auto document = [](int pictures) {
        std::string images, materials, effects;
        for (int k = 0; k <= pictures; ++k) {
            const std::string name = k < pictures ? "m" + std::to_string(k) : "again";
            images += "<image id=\"" + name + "-image\"><init_from>file:///C:/gone/missing-" +
                      std::to_string(k < pictures ? k : 0) + ".tga</init_from></image>";
            materials += "<material name=\"" + name + "\"><instance_effect url=\"#fx-" + name + "\"/></material>";
            effects += "<effect id=\"fx-" + name + "\"><profile_COMMON><technique><lambert><diffuse>"
                       "<texture texture=\"t\"/></diffuse></lambert></technique></profile_COMMON></effect>";
        }
        return collada("<library_images>" + images + "</library_images><library_materials>" + materials +
                       "</library_materials><library_effects>" + effects + "</library_effects>" +
                       daeGeometries(daeGeometry("tri", "0 0 0 1 0 0 0 1 0", daeTriangles("tri", "m0", 1, "0 1 2"))) +
                       daeScene(daeNode("tri")));
    };
    auto named = [](int count) {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += (k ? "\n" : "") + formatString(880, {"C:/gone/missing-" + std::to_string(k) + ".tga"});
        return text;
    };
    const std::pair<int, std::string> cases[] = {
        {1, named(1)},
        {10, named(10)},
        {11, named(10) + "\n" + formatString(882, {1})},
        {13, named(10) + "\n" + formatString(881, {3})},
    };
    for (const auto& [pictures, text] : cases) {
        ui.messages.clear();
        CModel model;
        {
            LoaderDAE loader(writeTestFile(folder, "m.dae", document(pictures)), &model);
            ASSERT_EQ(loader.load(), 0) << pictures;
        }
        EXPECT_FALSE(model.materials.at(0)->textureImage);
        ASSERT_EQ(ui.messages.size(), 1u) << pictures;
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(ui.messages[0].text, text) << pictures;
    }
    EXPECT_EQ(formatString(880, {"C:/gone/x.tga"}),
              "The picture C:/gone/x.tga was found neither where the model names it nor beside the model: the faces that "
              "show it are left without it.");
}

namespace {

// A document of one triangle of material m, whose effect's diffuse texture is `texture`:
// `libraries` stand before the materials, `inEffect` and `inProfile` open the effect and its
// common profile.
std::string texturedDocument(const std::string& libraries, const std::string& inEffect, const std::string& inProfile,
                             const std::string& texture)
{
    return collada(libraries +
                   "<library_materials><material id=\"m\" name=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>"
                   "<library_effects><effect id=\"fx\">" + inEffect + "<profile_COMMON>" + inProfile +
                   "<technique sid=\"t\"><lambert><diffuse><texture texture=\"" + texture + "\" texcoord=\"uv\"/></diffuse>"
                   "</lambert></technique></profile_COMMON></effect></library_effects>" +
                   daeGeometries(daeGeometry("tri", "0 0 0 1 0 0 0 1 0", daeTriangles("tri", "m", 1, "0 1 2"))) +
                   daeScene(daeNode("tri")));
}

std::string imageLibrary(const std::string& images)
{
    return "<library_images>" + images + "</library_images>";
}

// The parameters of sampler "s" in COLLADA 1.4: a surface whose `init_from` is `image`.
std::string sampler14(const std::string& image)
{
    return "<newparam sid=\"surface\"><surface type=\"2D\"><init_from>" + image + "</init_from></surface></newparam>"
           "<newparam sid=\"s\"><sampler2D><source>surface</source></sampler2D></newparam>";
}

// The same in COLLADA 1.5: the sampler names its image by `url`.
std::string sampler15(const std::string& url)
{
    return "<newparam sid=\"s\"><sampler2D><instance_image url=\"" + url + "\"/></sampler2D></newparam>";
}

} // namespace

// COLLADA 1.5 writes an image's file in `init_from`'s `ref`, and a sampler names its image by
// `instance_image`; each form, alone or with the other, leads to the picture, and a picture found
// nowhere is named.
TEST_F(Dae, Collada15PicturesAreFound)
{
    writeTestFile(folder, "wood.tga", tgaImage(2, 1, 200, 100, 50));
    const std::string image14 = imageLibrary("<image id=\"img\"><init_from>wood.tga</init_from></image>");
    const std::string image15 = imageLibrary("<image id=\"img\"><init_from><ref>\n  wood.tga </ref></init_from></image>");
    const struct {
        const char* name;
        std::string document;
        int width;         // of the picture found, 0 for none
        std::string named; // the picture named as found nowhere
    } cases[] = {
        {"1.4 image, 1.5 sampler", texturedDocument(image14, "", sampler15("#img"), "s"), 2, ""},
        {"1.5 image, 1.4 sampler", texturedDocument(image15, "", sampler14("img"), "s"), 2, ""},
        {"1.5 image, 1.5 sampler", texturedDocument(image15, "", sampler15("#img"), "s"), 2, ""},
        {"1.5 image named by the texture", texturedDocument(image15, "", "", "img"), 2, ""},
        {"1.5 image as a URI found nowhere",
         texturedDocument(imageLibrary("<image id=\"img\"><init_from><ref>file:///C:/gone/Holz%20alt.tga</ref></init_from></image>"),
                          "", sampler15("#img"), "s"),
         0, "C:/gone/Holz alt.tga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [width, texts] = loadPicture(c.document);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(texts, c.named.empty() ? std::vector<std::string>{} : std::vector<std::string>{formatString(880, {c.named})});
    }
}

// An image may stand in any of the document's `library_images` (files merged by scripts have
// several), in an effect or in its common profile (COLLADA 1.4.1): each is read. A texture that
// leads to an image id the document does not define is named in the picture message by that id.
TEST_F(Dae, PicturesAreReadWhereverTheyStand)
{
    writeTestFile(folder, "wood.tga", tgaImage(2, 1, 200, 100, 50));
    const std::string image = "<image id=\"img\"><init_from>wood.tga</init_from></image>";
    const std::string other = "<image id=\"other\"><init_from>other.tga</init_from></image>";
    const struct {
        const char* name;
        std::string document;
        int width;             // of the picture found, 0 for none
        std::string undefined; // the image id named as defined nowhere
    } cases[] = {
        {"the first library", texturedDocument(imageLibrary(image) + imageLibrary(other), "", sampler14("img"), "s"), 2, ""},
        {"the second library", texturedDocument(imageLibrary(other) + imageLibrary(image), "", sampler14("img"), "s"), 2, ""},
        {"the third library, by the texture",
         texturedDocument(imageLibrary(other) + imageLibrary("") + imageLibrary(image), "", "", "img"), 2, ""},
        {"in the common profile", texturedDocument("", "", image + sampler14("img"), "s"), 2, ""},
        {"in the effect", texturedDocument("", image, sampler15("#img"), "s"), 2, ""},
        {"in the effect, by the texture", texturedDocument(imageLibrary(other), image, "", "img"), 2, ""},
        {"an instance_image naming no image", texturedDocument(imageLibrary(image), "", sampler15("#nothere"), "s"), 0, "nothere"},
        {"a surface naming no image", texturedDocument(imageLibrary(other), "", sampler14("pic_png"), "s"), 0, "pic_png"},
        {"a texture naming no image", texturedDocument("", "", "", "gone"), 0, "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [width, texts] = loadPicture(c.document);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(texts, c.undefined.empty() ? std::vector<std::string>{} : std::vector<std::string>{formatString(1130, {c.undefined})});
    }
    EXPECT_EQ(formatString(1130, {"pic_png"}),
              "The model names the picture pic_png but does not say which file it is: the faces that show it are left "
              "without it.");
}

TEST_F(Dae, ShadingElementsThatAreRead)
{
    struct Case {
        const char* technique;
        int result;
        float emissionRed;
        float diffuseRed;
    };
    const Case cases[] = {
        {"<phong><diffuse><color>0.5 0 0 1</color></diffuse></phong>", 0, 0.0f, 0.5f},
        {"<lambert><diffuse><color>0.5 0 0 1</color></diffuse></lambert>", 0, 0.0f, 0.5f},
        {"<blinn><diffuse><color>0.5 0 0 1</color></diffuse></blinn>", 0, 0.0f, 0.5f},
        {"<constant><emission><color>0.3 0 0 1</color></emission></constant>", 0, 0.3f, 1.0f},
        {"<toon><diffuse><color>0.5 0 0 1</color></diffuse></toon>", 1, 0, 0},
        {"", 1, 0, 0},
    };
    for (const Case& c : cases) {
        CModel model;
        std::string text = collada(
            "<library_materials><material name=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>"
            "<library_effects><effect id=\"fx\"><profile_COMMON><technique>" +
            std::string(c.technique) + "</technique></profile_COMMON></effect></library_effects>" +
            daeGeometries(daeGeometry("tri", "0 0 0 1 0 0 0 1 0", daeTriangles("tri", "m", 1, "0 1 2"))) +
            daeScene(daeNode("tri")));
        ASSERT_EQ(load(text, model), c.result) << c.technique;
        ASSERT_EQ(model.materials.size(), 1u) << "the material stays after a failure";
        if (c.result == 0) {
            EXPECT_FLOAT_EQ(model.materials[0]->emission[0], c.emissionRed) << c.technique;
            EXPECT_FLOAT_EQ(model.materials[0]->diffuse[0], c.diffuseRed) << c.technique;
        }
    }
    // An effect that no material names is not looked at.
    CModel model;
    std::string text = collada("<library_effects><effect id=\"unused\"/></library_effects>" +
                               daeGeometries(daeGeometry("tri", "0 0 0 1 0 0 0 1 0", daeTriangles("tri", "m", 1, "0 1 2"))) +
                               daeScene(daeNode("tri")));
    EXPECT_EQ(load(text, model), 0);
}

TEST_F(Dae, NodeMatricesPlaceCopiesInTheModelFrame)
{
    const std::string geometry = daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2")));
    auto firstVertex = [](const CModelObject* o) { return std::array<double, 3> {o->vertices[0]->x, o->vertices[0]->y, o->vertices[0]->z}; };
    {
        CModel model;
        ASSERT_EQ(load(collada(geometry + daeScene(daeNode("g", kTranslate123))), model), 0);
        ASSERT_EQ(model.objects.size(), 1u);
        EXPECT_EQ(firstVertex(model.objects[0]), (std::array<double, 3> {2, 3, 1}));
        // (1, 0, 0) of the file: x of the file becomes z of the model.
        EXPECT_EQ(model.objects[0]->vertices[1]->z, 2.0);
    }
    {
        // A child without a matrix moves by its parent's translation once; a node with child
        // nodes and an instance_node places both, the children first.
        CModel model;
        std::string text = collada(
            geometry + "<library_nodes>" + daeNode("g", "1 0 0 100 0 1 0 0 0 0 1 0 0 0 0 1", "", "lib") + "</library_nodes>" +
            daeScene(daeNode("", kTranslate123, daeNode("g") + "<instance_node url=\"#lib\"/>")));
        ASSERT_EQ(load(text, model), 0);
        ASSERT_EQ(model.objects.size(), 2u);
        EXPECT_EQ(firstVertex(model.objects[0]), (std::array<double, 3> {2, 3, 1}));
        EXPECT_EQ(firstVertex(model.objects[1]), (std::array<double, 3> {2, 3, 101}));
    }
    {
        // A childless node placing a library node: the matrices accumulate, parent last.
        CModel model;
        std::string text = collada(
            geometry + "<library_nodes>" + daeNode("g", "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1", "", "lib") + "</library_nodes>" +
            daeScene(daeNode("", kTranslate123, "<instance_node url=\"#lib\"/>") + daeNode("g")));
        ASSERT_EQ(load(text, model), 0);
        ASSERT_EQ(model.objects.size(), 2u) << "one geometry instanced twice gives two objects";
        EXPECT_EQ(model.objects[0]->name, "g");
        EXPECT_EQ(model.objects[1]->name, "g");
        EXPECT_EQ(model.objects[0]->vertices[2]->x, 2.0 + 2.0); // file (0, 1, 0) scaled by 2, moved by 2 in y
        EXPECT_EQ(model.objects[1]->vertices[2]->x, 1.0);
    }
}

// The document's up axis becomes the model's y; a Z-up document and one without an up axis
// keep the cyclic exchange (file x, y, z to model z, x, y).
TEST_F(Dae, UpAxisBecomesTheModelsY)
{
    struct Case {
        const char* asset;
        std::array<double, 3> second; // the model position of the file's (1, 2, 3)
    };
    const Case cases[] = {
        {"", {2, 3, 1}},
        {"<asset><unit meter=\"0.01\"/></asset>", {2, 3, 1}},
        {"<asset><up_axis>Z_UP</up_axis></asset>", {2, 3, 1}},
        {"<asset><up_axis>Y_UP</up_axis></asset>", {1, 2, 3}},
        {"<asset><up_axis>\n  Y_UP\n</up_axis></asset>", {1, 2, 3}},
        {"<asset><up_axis>X_UP</up_axis></asset>", {3, 1, 2}},
        {"<asset><up_axis>y_up</up_axis></asset>", {2, 3, 1}},
    };
    for (const Case& c : cases) {
        CModel model;
        ASSERT_EQ(load(collada(std::string(c.asset) +
                               daeGeometries(daeGeometry("g", "0 0 0 1 2 3 0 1 0", daeTriangles("g", "m", 1, "0 1 2"))) +
                               daeScene(daeNode("g", kTranslate123))),
                       model),
                  0)
            << c.asset;
        const CVertex* v = model.objects[0]->vertices[1];
        // The node's translation (1, 2, 3) is exchanged with the axes.
        const std::array<double, 3> moved {v->x - model.objects[0]->vertices[0]->x, v->y - model.objects[0]->vertices[0]->y,
                                           v->z - model.objects[0]->vertices[0]->z};
        EXPECT_EQ(moved, c.second) << c.asset;
        EXPECT_EQ((std::array<double, 3> {model.objects[0]->vertices[0]->x, model.objects[0]->vertices[0]->y,
                                          model.objects[0]->vertices[0]->z}),
                  c.second)
            << c.asset;
    }
}

// A document shaped like the common duck sample: Y up, a blinn effect whose diffuse texture goes
// through a sampler and a surface parameter to its image, and a polylist whose material symbol
// an instance binds to the material. It stands upright and is textured.
TEST_F(Dae, YUpModelWithTextureThroughSamplerAndBinding)
{
    writeTestFile(folder, "duckCM.tga", tgaImage(4, 2, 250, 200, 0));
    auto document = [](const std::string& upAxis, const std::string& symbol, const std::string& textureRef) {
        const std::string asset = "<asset><unit meter=\"0.01\" name=\"centimeter\"/>" +
                                  (upAxis.empty() ? std::string() : "<up_axis>" + upAxis + "</up_axis>") + "</asset>";
        const std::string effects =
            "<library_images><image id=\"file2\" name=\"file2\" depth=\"1\"><init_from>./duckCM.tga</init_from></image>"
            "</library_images>"
            "<library_materials><material id=\"blinn3\" name=\"blinn3\"><instance_effect url=\"#blinn3-fx\"/></material>"
            "</library_materials>"
            "<library_effects><effect id=\"blinn3-fx\"><profile_COMMON>"
            "<newparam sid=\"file2-surface\"><surface type=\"2D\"><init_from>file2</init_from><format>A8R8G8B8</format>"
            "</surface></newparam>"
            "<newparam sid=\"file2-sampler\"><sampler2D><source>file2-surface</source><minfilter>LINEAR_MIPMAP_LINEAR"
            "</minfilter></sampler2D></newparam>"
            "<technique sid=\"common\"><blinn><emission><color>0 0 0 1</color></emission>"
            "<diffuse><texture texture=\"" + textureRef + "\" texcoord=\"TEX0\"/></diffuse>"
            "<shininess><float>0.3</float></shininess></blinn></technique></profile_COMMON></effect></library_effects>";
        // A body 1 wide, 3 high (file y) and 2 deep, as a closed box of six quads.
        const std::string box =
            daeGeometry("body", "0 0 0 1 0 0 1 3 0 0 3 0 0 0 2 1 0 2 1 3 2 0 3 2",
                        "<polylist material=\"blinn3SG\" count=\"6\"><input semantic=\"VERTEX\" source=\"#body-vtx\" "
                        "offset=\"0\"/><input semantic=\"TEXCOORD\" source=\"#body-uv\" offset=\"1\" set=\"0\"/>"
                        "<vcount>4 4 4 4 4 4</vcount><p>0 0 3 1 2 2 1 3  4 0 5 1 6 2 7 3  0 0 1 1 5 2 4 3  "
                        "1 0 2 1 6 2 5 3  2 0 3 1 7 2 6 3  3 0 0 1 4 2 7 3</p></polylist>",
                        "0 0 1 0 1 1 0 1");
        const std::string node =
            "<node id=\"LOD3sp\" name=\"LOD3sp\"><rotate sid=\"rotateZ\">0 0 1 0</rotate>"
            "<instance_geometry url=\"#body\"><bind_material><technique_common>"
            "<instance_material symbol=\"" + symbol + "\" target=\"#blinn3\"><bind_vertex_input semantic=\"TEX0\" "
            "input_semantic=\"TEXCOORD\" input_set=\"0\"/></instance_material></technique_common></bind_material>"
            "</instance_geometry></node>";
        return collada(asset + effects + daeGeometries(box) + daeScene(node));
    };

    CModel duck;
    double unit = 0;
    ASSERT_EQ(load(document("Y_UP", "blinn3SG", "file2-sampler"), duck, &unit), 0);
    EXPECT_EQ(unit, 10.0);
    ASSERT_EQ(duck.objects.size(), 1u);
    double low = 1e9, high = -1e9, deepest = 0;
    for (const CVertex* v : duck.objects[0]->vertices) {
        low = std::min(low, v->y);
        high = std::max(high, v->y);
        deepest = std::max(deepest, v->z);
    }
    EXPECT_EQ(high - low, 3.0) << "the height stays along the model's y";
    EXPECT_EQ(deepest, 2.0);
    ASSERT_EQ(duck.materials.size(), 1u) << "the bound symbol adds no material of its own";
    EXPECT_EQ(duck.materials[0]->name, "blinn3");
    ASSERT_TRUE(duck.materials[0]->textureImage);
    EXPECT_EQ(duck.materials[0]->textureImage->width, 4);
    for (const CFace* f : duck.objects[0]->faces)
        EXPECT_EQ(f->materialIndex, 0);

    // A texture that names its image directly also finds it.
    CModel direct;
    ASSERT_EQ(load(document("Y_UP", "blinn3SG", "file2"), direct), 0);
    EXPECT_TRUE(direct.materials[0]->textureImage);

    // Without the binding the primitive's symbol is a material of its own, untextured, as
    // before; the Z-up reading of the same document lies on its side.
    CModel unbound;
    ASSERT_EQ(load(document("", "other", "file2-sampler"), unbound), 0);
    ASSERT_EQ(unbound.materials.size(), 2u);
    EXPECT_EQ(unbound.materials[1]->name, "blinn3SG");
    EXPECT_FALSE(unbound.materials[1]->textureImage);
    EXPECT_EQ(unbound.objects[0]->faces[0]->materialIndex, 1);
    double zHigh = -1e9;
    for (const CVertex* v : unbound.objects[0]->vertices)
        zHigh = std::max(zHigh, v->x);
    EXPECT_EQ(zHigh, 3.0) << "Z up: the file's y becomes the model's x";
}

TEST_F(Dae, EveryPlacementIsAModelObjectLikeACopy)
{
    // A quad whose diagonal 0-2 is the longer one, placed three times: each object's corners are
    // linked, own their flaps and start at the same vertex.
    CModel model;
    std::string text = collada(daeGeometries(daeGeometry("q", "0 0 0 2 -1 0 4 0 0 2 1 0",
                                                         daePolylist("q", "m", 1, "4", "0 1 2 3"))) +
                               daeScene(daeNode("q") + daeNode("q", kTranslate123) + daeNode("q")));
    ASSERT_EQ(load(text, model), 0);
    ASSERT_EQ(model.objects.size(), 3u);
    std::vector<std::size_t> starts;
    for (const CModelObject* object : model.objects) {
        EXPECT_EQ(object->model, &model);
        ASSERT_EQ(object->faces.size(), 1u);
        const CFace& face = *object->faces[0];
        ASSERT_EQ(face.corners.size(), 4u);
        EXPECT_EQ(face.object, object);
        for (const CHalfEdge* corner : face.corners) {
            EXPECT_EQ(corner->face, &face);
            ASSERT_NE(corner->next, nullptr);
            EXPECT_EQ(corner->next->prev(), corner);
        }
        ASSERT_EQ(object->vertices.size(), 4u);
        const CVertex* start = face.corners[0]->vertex;
        starts.push_back(static_cast<std::size_t>(
            std::find(object->vertices.begin(), object->vertices.end(), start) - object->vertices.begin()));
        EXPECT_EQ(start->z - object->vertices[0]->z, 2.0) << "turned by one place, to the shorter diagonal";
    }
    EXPECT_EQ(starts[0], starts[1]);
    EXPECT_EQ(starts[1], starts[2]);
}

TEST_F(Dae, PositionsAreSinglePrecisionAndTextureCoordinatesFlipV)
{
    CModel model;
    std::string text = collada(daeGeometries(daeGeometry("g", "0.1 0.2 0.3 1 0 0 0 1 0",
                                                         daeTriangles("g", "m", 1, "0 0 1 1 2 9", true),
                                                         "0.25 0.75 0.5 0.5")) +
                               daeScene(daeNode("g")));
    ASSERT_EQ(load(text, model), 0);
    const CModelObject& object = *model.objects[0];
    EXPECT_EQ(object.vertices[0]->z, static_cast<double>(0.1f));
    EXPECT_EQ(object.vertices[0]->x, static_cast<double>(0.2f));
    const CFace& face = *object.faces[0];
    ASSERT_EQ(face.corners.size(), 3u);
    EXPECT_EQ(face.corners[0]->u, 0.25);
    EXPECT_EQ(face.corners[0]->v, 0.25);
    EXPECT_EQ(face.corners[1]->u, 0.5);
    EXPECT_EQ(face.corners[2]->u, 0.0) << "a texture index out of range leaves 0";
}

TEST_F(Dae, PolylistsAndDamagedIndexLists)
{
    struct Case {
        std::string primitive;
        std::vector<int> faces; // corner counts
    };
    const Case cases[] = {
        {daePolylist("g", "m", 2, "4 3", "0 1 2 3 0 2 4"), {4, 3}},
        {daePolylist("g", "m", 2, "4 3", "0 1 2 3"), {4, 0}},      // p shorter than the counts
        {daePolylist("g", "m", 2, "4 -3 3", "0 1 2 3 4 0 1"), {4, 0}}, // a negative count
        {daePolylist("g", "m", 1, "3", "0 -1 2"), {2}},           // a negative index
        {daeTriangles("g", "m", 2000000000, "0 1 2 2 3"), {3, 2}}, // a huge count and a short p
        {daeTriangles("g", "m", 1, "0 1 99999999999"), {2}},      // an index beyond int
        {daeTriangles("g", "m", 1, "0 1 x 2"), {2}},              // the list ends at text
        {daeTriangles("g", "m", 1, "+0 001 00000000000000000002"), {3}},          // signs and zeros in front
        {daeTriangles("g", "m", 2, "99999999999999999999 1 2 -2147483648 1 2"), {2, 2}}, // beyond int, the least int
        {daeTriangles("g", "m", 1, "2x 3y 4"), {3}},              // a token is read up to its first letter
        {daeTriangles("g", "m", 1, "+-1 0 1"), {2}},              // a negative index after a plus
        {daeTriangles("g", "m", 1, "-+1 0 1 2"), {}},             // no number: the list ends there
        {"<triangles material=\"m\" count=\"x\"><input semantic=\"VERTEX\" source=\"#g-vtx\"/><p>0 1 2</p></triangles>", {}},
        {"<triangles material=\"m\" count=\"1\"><input semantic=\"NORMAL\" source=\"#g-vtx\"/><p>0 1 2</p></triangles>", {}},
        {"<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\"/></triangles>", {}},
        {"<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#nothing\"/><p>0 1 2</p></triangles>", {0}},
    };
    for (const Case& c : cases) {
        CModel model;
        std::string text = collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 1 1 0 0 1 0 2 2 0", c.primitive)) +
                                   daeScene(daeNode("g")));
        // A document that places no face is not opened.
        ASSERT_EQ(load(text, model), c.faces.empty() ? 1 : 0) << c.primitive;
        EXPECT_EQ(faceSizes(model), c.faces) << c.primitive;
    }
}

TEST_F(Dae, LongNumberListsReadAsOneAfterAnother)
{
    // Lists long enough to be read in pieces on several threads, damaged at places all over
    // them: reading stops at the first token that is not a number wherever it stands, the
    // triangles' count cuts the index list, an index beyond int is a corner left out, and a
    // triangle facing the other way after its twin is dropped (every 997th here).
    const int vertexCount = 60000, triangleCount = 60000;
    std::vector<std::string> positions, indices;
    std::vector<std::array<int, 3>> triangles;
    for (int i = 0; i < vertexCount; ++i)
        for (const std::string& number : {std::to_string(i), std::to_string(i) + ".25", "-" + std::to_string(i)})
            positions.push_back(number);
    for (int j = 0; j < triangleCount; ++j) {
        std::array<int, 3> t {j % vertexCount, (j * 7 + 1) % vertexCount, (j * 13 + 2) % vertexCount};
        if (j % 997 == 1)
            t = {triangles.back()[2], triangles.back()[1], triangles.back()[0]};
        triangles.push_back(t);
        for (int v : t)
            indices.push_back(std::to_string(v));
    }
    auto join = [](const std::vector<std::string>& tokens, const char* blank) {
        std::string out;
        for (const std::string& token : tokens)
            out += token + blank;
        return out;
    };
    struct Case {
        const char* what;
        std::size_t badPosition; // token replaced, SIZE_MAX none
        const char* positionToken;
        std::size_t badIndex;
        const char* indexToken;
        int count;
    };
    const std::size_t none = SIZE_MAX;
    const Case cases[] = {
        {"whole", none, "", none, "", triangleCount},
        {"text early in the positions", 3 * 17 + 1, "x", none, "", triangleCount},
        {"text mid-way in the positions", 3 * 29999 + 2, ".x", none, "", triangleCount},
        {"no finite number late in the positions", 3 * 51234, "1e999", none, "", triangleCount},
        {"text in the last position", 3 * vertexCount - 1, "-", none, "", triangleCount},
        {"text mid-way in the indices", none, "", 3 * 31000 + 1, "x", triangleCount},
        {"text late in the indices", none, "", 3 * 59001 + 2, "+", triangleCount},
        {"an index beyond int", none, "", 3 * 40000, "99999999999", triangleCount},
        {"a count short of the list", none, "", none, "", triangleCount / 2 + 1},
        {"a count short of the list and text after it", none, "", 3 * 50000, "x", 20000},
    };
    for (const Case& c : cases) {
        std::vector<std::string> p = positions, q = indices;
        if (c.badPosition != none)
            p[c.badPosition] = c.positionToken;
        if (c.badIndex != none)
            q[c.badIndex] = c.indexToken;
        CModel model;
        const std::string text = collada(daeGeometries(daeGeometry("g", join(p, c.badPosition % 2 ? " \n" : "\t"),
                                                                   daeTriangles("g", "m", c.count, join(q, " ")))) +
                                         daeScene(daeNode("g")));
        ASSERT_EQ(load(text, model), 0) << c.what;
        // The same, one number after another.
        const std::size_t numbers = std::min<std::size_t>(c.badPosition, p.size());
        const int vertices = static_cast<int>(numbers / 3);
        std::vector<int> expected;
        std::set<std::array<int, 3>> kept; // rotation-free
        auto rotationFree = [](int a, int b, int c) {
            return std::min({std::array<int, 3> {a, b, c}, std::array<int, 3> {b, c, a}, std::array<int, 3> {c, a, b}});
        };
        const bool endsList = c.badIndex != none && std::string(c.indexToken) != "99999999999";
        const std::size_t listed = endsList ? c.badIndex : q.size();
        for (std::size_t j = 0; j < static_cast<std::size_t>(c.count) && 3 * j < listed; ++j) {
            std::array<int, 3> t {};
            int corners = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                t[k] = 3 * j + k >= listed || 3 * j + k == c.badIndex ? -1 : triangles[j][k];
                corners += t[k] >= 0 && t[k] < vertices ? 1 : 0;
            }
            if (kept.count(rotationFree(t[2], t[1], t[0])))
                continue;
            if (corners == 3)
                kept.insert(rotationFree(t[0], t[1], t[2]));
            expected.push_back(corners);
        }
        ASSERT_EQ(model.objects.size(), 1u) << c.what;
        const CModelObject& object = *model.objects[0];
        ASSERT_EQ(object.vertices.size(), static_cast<std::size_t>(vertices)) << c.what;
        for (int v : {0, vertices / 2, vertices - 1}) {
            EXPECT_EQ(object.vertices[v]->z, v) << c.what;
            EXPECT_EQ(object.vertices[v]->x, v + 0.25) << c.what;
            EXPECT_EQ(object.vertices[v]->y, -v) << c.what;
        }
        EXPECT_EQ(faceSizes(model), expected) << c.what;
    }
}

TEST_F(Dae, ModelIsTheSameWithLongTextsInTheTreeOrBesideIt)
{
    // A document of long lists (positions, texture coordinates, triangles in two primitives, a
    // polylist, irregular blanks, a reversed and a repeated triangle, a damaged index) read as it
    // is, with its long texts left out of the parser's tree, and once more with a byte that allows
    // no stand-ins in a comment, so read whole: the models are the same.
    const int side = 120;
    std::string positions, texcoords, first, second, vcount, polygons;
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) {
            positions += std::to_string(i * 0.125) + (i % 7 ? " " : "\n\t") + std::to_string(j) + "  " +
                         std::to_string((i * j) % 17 * 0.01) + "\n";
            texcoords += std::to_string(i / double(side)) + " " + std::to_string(j / double(side)) + (i % 5 ? " " : "\v");
        }
    int triangles = 0, polygonCount = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const int a = j * (side + 1) + i, b = a + 1, c = a + side + 2, d = a + side + 1;
            std::string& list = j < side / 2 ? first : second;
            auto corner = [](int v) { return std::to_string(v) + " " + std::to_string(v) + " "; };
            if (i % 3 == 2) {
                vcount += "4 ";
                polygons += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + " ";
                ++polygonCount;
                continue;
            }
            list += corner(a) + corner(b) + corner(c) + (j % 2 ? "\n" : "\f");
            list += corner(a) + corner(c) + corner(d);
            triangles += 2;
            if (i == 7) {
                list += corner(c) + corner(b) + corner(a) + corner(a) + corner(b) + corner(c); // reversed, repeated
                triangles += 2;
            }
        }
    second += "5 99999999999 6 7 8 9";
    auto primitive = [](const std::string& material, int count, const std::string& p) {
        return "<triangles material=\"" + material + "\" count=\"" + std::to_string(count) +
               "\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
               "<input semantic=\"TEXCOORD\" source=\"#g-uv\" offset=\"1\" set=\"0\"/><p>" + p + "</p></triangles>\n";
    };
    const std::string body = daeGeometries(daeGeometry("g", positions,
                                                       primitive("m", triangles, first) + primitive("n", triangles, second) +
                                                           daePolylist("g", "m", polygonCount, vcount, polygons),
                                                       texcoords)) +
                             daeScene(daeNode("g", "2 0 0 1  0 1 0 0  0 0 1 0  0 0 0 1"));
    auto summary = [](const CModel& model) {
        std::vector<double> out;
        for (const CModelObject* object : model.objects) {
            for (const CVertex* v : object->vertices)
                out.insert(out.end(), {v->x, v->y, v->z});
            for (const CFace* face : object->faces) {
                out.push_back(face->materialIndex);
                for (const CHalfEdge* corner : face->corners)
                    out.insert(out.end(), {corner->vertex->x, corner->vertex->y, corner->vertex->z, corner->u, corner->v});
            }
        }
        return out;
    };
    CModel beside, whole;
    ASSERT_EQ(load(collada(body), beside), 0);
    ASSERT_EQ(load(collada("<!-- \x01 -->" + body), whole), 0);
    const std::vector<double> a = summary(beside), b = summary(whole);
    EXPECT_GT(a.size(), 300000u);
    EXPECT_TRUE(a == b);
}

TEST_F(Dae, AuthoringToolWarningIsShownOnceAndTheLoadGoesOn)
{
    struct Case {
        const char* tool;
        int warnings;
    };
    const Case cases[] = {
        {"Google SketchUp 7.1.6860", 1}, {"google sketchup 7.1", 1}, {"Google SketchUp 7.0.10247", 0},
        {"Google SketchUp 7", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        CModel model;
        std::string asset = "<asset><contributor><authoring_tool>" + std::string(c.tool) +
                            "</authoring_tool></contributor><contributor><authoring_tool>Google SketchUp 7.1"
                            "</authoring_tool></contributor></asset>";
        EXPECT_EQ(load(oneTriangleDae(asset), model), 0) << c.tool;
        ASSERT_EQ(ui.messages.size(), static_cast<std::size_t>(c.warnings)) << c.tool;
        if (c.warnings) {
            EXPECT_EQ(ui.messages[0].text.rfind("This file is generated by Google SketchUp 7.1.\n", 0), 0u);
        }
    }
}

TEST_F(Dae, UnreadableDocumentsGiveOneWithoutAMessage)
{
    const std::string geometry = daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2")));
    const std::string badEffect =
        "<library_materials><material name=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>"
        "<library_effects><effect id=\"fx\"><profile_COMMON><technique/></profile_COMMON></effect></library_effects>";
    const std::pair<const char*, std::string> cases[] = {
        {"not well-formed", collada(geometry + daeScene(daeNode("g"))).substr(0, 200)},
        {"no COLLADA root", "<?xml version=\"1.0\"?><collada>" + geometry + daeScene(daeNode("g")) + "</collada>"},
        {"no profile_COMMON", collada(badEffect.substr(0, badEffect.find("<profile")) + "</effect></library_effects>" + geometry + daeScene(daeNode("g")))},
        {"no shading element", collada(badEffect + geometry + daeScene(daeNode("g")))},
        {"nothing placed", collada(geometry + daeScene(daeNode("other")))},
        {"empty file", ""},
    };
    for (const auto& [what, text] : cases) {
        CModel model;
        EXPECT_EQ(load(text, model), 1) << what;
    }
    CModel model;
    EXPECT_EQ(LoaderDAE(folder / "missing.dae", &model).load(), 1);
    EXPECT_EQ(LoaderDAE(folder, &model).load(), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Dae, DeepAndCyclicDocumentsEndCleanly)
{
    // Element nesting beyond the limit is refused before parsing, even far beyond it.
    for (int depth : {kMaxXmlDepth + 1, 100000}) {
        std::string text = "<?xml version=\"1.0\"?>";
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        CModel model;
        EXPECT_EQ(load(text, model), 1) << depth;
    }
    // Comments, CDATA and quoted '>' do not hide nesting; self-closed elements do not count.
    EXPECT_TRUE(xmlNestingWithin("<a><b/><c x='>'><!-- <d> --><![CDATA[<e>]]></c></a>", 2));
    EXPECT_FALSE(xmlNestingWithin("<a><!-- x ---><b><c></c></b></a>", 2));
    EXPECT_FALSE(xmlNestingWithin("<a><![CDATA[]]]]><b><c/></b></a>", 1));
    // Declarations end at their first '>', as the parser reads them: it stops at the "'>]>" left
    // over at the top level (and never reaches the elements), but reads on inside an element.
    EXPECT_TRUE(xmlNestingWithin("<!DOCTYPE a [<!ENTITY e '>'>]><a><b></b></a>", 1));
    EXPECT_FALSE(xmlNestingWithin("<a><!DOCTYPE a [<!ENTITY e '>'>]><b></b></a>", 1));
    EXPECT_FALSE(xmlNestingWithin("<a><?x><b></b></a>", 1));
    EXPECT_FALSE(xmlNestingWithin("<a><![x><b></b></a>", 1));

    const std::string geometry = daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2")));
    // A node tree 600 deep: placed whole.
    std::string nested;
    for (int i = 0; i < 600; ++i)
        nested = daeNode("g", "", nested);
    CModel deep;
    ASSERT_EQ(load(collada(geometry + daeScene(nested)), deep), 0);
    EXPECT_EQ(deep.objects.size(), 600u);

    // Library nodes that instance each other in a ring are placed once each along the path.
    CModel ring;
    std::string text = collada(geometry + "<library_nodes>" +
                               daeNode("g", "", "<instance_node url=\"#b\"/>", "a") +
                               daeNode("g", "", "<instance_node url=\"#a\"/>", "b") + "</library_nodes>" +
                               daeScene(daeNode("", "", "<instance_node url=\"#a\"/>")));
    ASSERT_EQ(load(text, ring), 0);
    EXPECT_EQ(ring.objects.size(), 2u);
}

// The triangles of `input` the set keeps, given to it in runs of `run` triangles.
std::vector<std::array<int, 3>> keptBySet(const std::vector<std::array<int, 3>>& input, std::size_t run,
                                          std::size_t vertexCount)
{
    LoaderDAE::TriangleSet set;
    std::vector<std::array<int, 3>> kept;
    for (std::size_t start = 0; start < input.size(); start += run) {
        const std::vector<std::array<int, 3>> part(input.begin() + static_cast<std::ptrdiff_t>(start),
                                                   input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), start + run)));
        const std::vector<std::size_t> dropped = set.filter(part.data(), part.size(), vertexCount);
        EXPECT_TRUE(std::is_sorted(dropped.begin(), dropped.end()));
        for (std::size_t i = 0; i < part.size(); ++i)
            if (!std::binary_search(dropped.begin(), dropped.end(), i))
                kept.push_back(part[i]);
    }
    return kept;
}

TEST(DaeTriangleSet, MatchesThePairwiseScan)
{
    // The pairwise scan: (a, b, c) is dropped when a kept triangle with all its corners on the
    // mesh's vertices reads (c, b, a) from one of its corners on. Both run over every ordered
    // triple of four indices (-1 and 3 being no vertex of a mesh of three), twice, the set in
    // one call and in runs of several lengths.
    const std::size_t vertexCount = 3;
    std::vector<std::array<int, 3>> input;
    for (int round = 0; round < 2; ++round)
        for (int a = -1; a < 4; ++a)
            for (int b = -1; b < 4; ++b)
                for (int c = -1; c < 4; ++c)
                    input.push_back({a, b, c});
    auto onMesh = [&](const std::array<int, 3>& t) {
        return std::all_of(t.begin(), t.end(), [&](int v) { return v >= 0 && v < static_cast<int>(vertexCount); });
    };
    std::vector<std::array<int, 3>> keptByScan;
    for (const auto& t : input) {
        bool dropped = false;
        for (const auto& k : keptByScan)
            for (int r = 0; r < 3 && onMesh(k); ++r)
                dropped = dropped || (k[r] == t[2] && k[(r + 1) % 3] == t[1] && k[(r + 2) % 3] == t[0]);
        if (!dropped)
            keptByScan.push_back(t);
    }
    for (std::size_t run : {input.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}})
        EXPECT_EQ(keptBySet(input, run, vertexCount), keptByScan) << run;
}

TEST(DaeTriangleSet, ManyTrianglesMatchTheOneByOneTest)
{
    // Enough triangles to be tested on several threads, drawn from a few vertices so that many
    // meet their reverse, against the test of one triangle after another with a set of the kept
    // triangles in rotation-free form.
    std::mt19937 rng(5);
    const int vertexCount = 24;
    std::vector<std::array<int, 3>> input(100000);
    for (auto& t : input)
        for (int& v : t) {
            // One draw after another: the vertex, then whether it is put out of range.
            const int drawn = static_cast<int>(rng() % (vertexCount + 1));
            const bool outOfRange = rng() % 64 == 0;
            v = drawn - (outOfRange ? vertexCount + 1 : 0);
        }
    auto rotationFree = [](int a, int b, int c) {
        return std::min({std::array<int, 3> {a, b, c}, std::array<int, 3> {b, c, a}, std::array<int, 3> {c, a, b}});
    };
    std::set<std::array<int, 3>> seen;
    std::vector<std::array<int, 3>> keptOneByOne;
    for (const auto& t : input) {
        if (seen.count(rotationFree(t[2], t[1], t[0])))
            continue;
        keptOneByOne.push_back(t);
        if (std::all_of(t.begin(), t.end(), [&](int v) { return v >= 0 && v < vertexCount; }))
            seen.insert(rotationFree(t[0], t[1], t[2]));
    }
    ASSERT_LT(keptOneByOne.size(), input.size() * 3 / 4);
    for (std::size_t run : {input.size(), std::size_t{30000}})
        EXPECT_EQ(keptBySet(input, run, vertexCount), keptOneByOne) << run;
}

} // namespace

// The geometries as read and the copies placed hold at most the reader's number of records
// (lowered here): a longer list is refused, with the reason, before its records are made.
TEST_F(Dae, RecordsBeyondTheLimitAreRefusedWithTheReason)
{
    auto repeat = [](const std::string& piece, std::size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    constexpr std::size_t kLimit = 1'000'000;
    const std::string triangle = "0 0 0 1 0 0 0 1 0";
    // Library nodes that place the next level twice, `levels` deep: 2^levels copies of one
    // triangle of eight records (three vertices, a face, three corners and the object).
    auto copies = [&](int levels) {
        std::string nodes;
        for (int k = 0; k < levels; ++k) {
            const std::string next = "<node><instance_node url=\"#L" + std::to_string(k + 1) + "\"/></node>";
            nodes += "<node id=\"L" + std::to_string(k) + "\">" + next + next + "</node>";
        }
        nodes += "<node id=\"L" + std::to_string(levels) + "\"><instance_geometry url=\"#g\"/></node>";
        return collada(daeGeometries(daeGeometry("g", triangle, daeTriangles("g", "m", 1, "0 1 2"))) + "<library_nodes>" + nodes +
                       "</library_nodes>" + daeScene(daeNode("", "", "<instance_node url=\"#L0\"/>")));
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"points", collada(daeGeometries(daeGeometry("g", repeat("0 ", 3 * kLimit + 3), daeTriangles("g", "m", 1, "0 1 2"))) +
                           daeScene(daeNode("g")))},
        {"triangles", collada(daeGeometries(daeGeometry("g", triangle, daeTriangles("g", "m", kLimit / 4, repeat("0 1 2 ", kLimit / 4)))) +
                              daeScene(daeNode("g")))},
        {"polygons", collada(daeGeometries(daeGeometry("g", triangle, daePolylist("g", "m", kLimit, repeat("3 ", kLimit), "0 1 2"))) +
                             daeScene(daeNode("g")))},
        {"corners", collada(daeGeometries(daeGeometry("g", triangle, daePolylist("g", "m", 20, repeat("50000 ", 20), repeat("0 1 2 ", kLimit / 3 + 1)))) +
                            daeScene(daeNode("g")))},
        {"copies", copies(17)},
    };
    for (const auto& c : cases) {
        CModel model;
        LoaderDAE loader(writeTestFile(folder, "m.dae", c.text), &model);
        loader.maxRecords = kLimit;
        clearLoadRefusal();
        EXPECT_EQ(loader.load(), 1) << c.what;
        EXPECT_TRUE(model.objects.empty()) << c.what;
        const std::optional<LoadRefusal> refusal = takeLoadRefusal();
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(refusal->stringId, refusal::kTooManyRecords) << c.what;
        EXPECT_EQ(refusal->text, "Failed to open the file.\nThe model would have more than 1 million vertices and corners.") << c.what;
    }
    // Half as many copies fit.
    CModel model;
    LoaderDAE loader(writeTestFile(folder, "m.dae", copies(16)), &model);
    loader.maxRecords = kLimit;
    EXPECT_EQ(loader.load(), 0);
    EXPECT_EQ(model.objects.size(), 1u << 16);
}


namespace {

// The eight corners of the unit box and its twelve triangles, facing out.
const char* kBoxPositions = "0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1";
const char* kBoxTriangles = "0 2 1 0 3 2 4 5 6 4 6 7 0 1 5 0 5 4 1 2 6 1 6 5 2 3 7 2 7 6 3 0 4 3 4 7";

// A geometry "box" whose primitive lists its VERTEX and NORMAL inputs at the given offsets:
// one index list for both when they share one, else each corner's normal index after its vertex.
std::string boxGeometry(const char* primitive, int normalOffset)
{
    std::string p;
    std::size_t corner = 0;
    for (std::size_t at = 0; kBoxTriangles[at];) {
        const std::size_t end = std::string_view(kBoxTriangles).find(' ', at);
        const std::string index(kBoxTriangles + at, end == std::string_view::npos ? std::strlen(kBoxTriangles) - at : end - at);
        p += index + " ";
        if (normalOffset > 0)
            p += std::to_string(corner++ / 6) + " "; // the normal of the box side
        at = end == std::string_view::npos ? std::strlen(kBoxTriangles) : end + 1;
    }
    std::string vcount;
    for (int i = 0; i < 12; ++i)
        vcount += "3 ";
    const std::string inputs = "<input semantic=\"VERTEX\" source=\"#box-vtx\" offset=\"0\"/>"
                               "<input semantic=\"NORMAL\" source=\"#box-n\" offset=\"" + std::to_string(normalOffset) + "\"/>";
    const std::string body = std::string("<") + primitive + " material=\"m\" count=\"12\">" + inputs +
                             (std::string(primitive) == "polylist" ? "<vcount>" + vcount + "</vcount>" : "") + "<p>" + p +
                             "</p></" + primitive + ">";
    return daeGeometry("box", kBoxPositions,
                       "<source id=\"box-n\"><float_array count=\"18\">0 0 -1 0 0 1 0 -1 0 1 0 0 0 1 0 -1 0 0</float_array></source>" + body);
}

double faceArea(const CFace& face)
{
    // Twice the area of a triangle from its corners' positions.
    if (face.corners.size() != 3)
        return 0;
    const CVertex& a = *face.corners[0]->vertex;
    const CVertex& b = *face.corners[1]->vertex;
    const CVertex& c = *face.corners[2]->vertex;
    const double u[3] {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] {c.x - a.x, c.y - a.y, c.z - a.z};
    const double n[3] {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

} // namespace

// The inputs of a primitive take the index list in steps of the highest offset + 1: inputs that
// share an offset share their index.
TEST_F(Dae, InputsSharingAnOffsetShareTheirIndex)
{
    for (const char* primitive : {"triangles", "polylist"}) {
        for (int normalOffset : {0, 1}) {
            CModel model;
            ASSERT_EQ(load(collada(daeGeometries(boxGeometry(primitive, normalOffset)) + daeScene(daeNode("box"))), model), 0)
                << primitive << normalOffset;
            ASSERT_EQ(model.objects.size(), 1u);
            const CModelObject& box = *model.objects[0];
            ASSERT_EQ(box.faces.size(), 12u) << primitive << " normal offset " << normalOffset;
            for (const CFace* face : box.faces)
                EXPECT_DOUBLE_EQ(faceArea(*face), 0.5) << primitive << " normal offset " << normalOffset;
        }
    }
}

// A document whose scene places no face is not opened, and the reason is named.
TEST_F(Dae, ADocumentPlacingNoFaceSaysSo)
{
    const std::string geometry = daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2")));
    const std::string noFaces = "<triangles material=\"m\" count=\"x\"><input semantic=\"VERTEX\" source=\"#g-vtx\"/><p>0 1 2</p></triangles>";
    const std::pair<const char*, std::string> cases[] = {
        {"primitives without faces", collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", noFaces)) + daeScene(daeNode("g")))},
        {"a geometry without a mesh", collada(daeGeometries("<geometry id=\"g\"/>") + daeScene(daeNode("g")))},
        {"nodes placing no geometry", collada(daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2"))) +
                                              daeScene(daeNode("other")))},
        {"cameras only", collada("<library_cameras><camera id=\"c\"><optics/></camera></library_cameras>" +
                                 daeScene("<node><instance_camera url=\"#c\"/></node><node><instance_light url=\"#l\"/></node>"))},
        {"no library_geometries", collada(daeScene(daeNode("g")))},
        {"no library_visual_scenes", collada(geometry)},
        {"no visual_scene", collada(geometry + "<library_visual_scenes/>")},
        {"no node", collada(geometry + daeScene(""))},
    };
    for (const auto& [what, text] : cases) {
        CModel model;
        clearLoadRefusal();
        EXPECT_EQ(load(text, model), 1) << what;
        const std::optional<LoadRefusal> refusal = takeLoadRefusal();
        ASSERT_TRUE(refusal) << what;
        EXPECT_EQ(refusal->text, "Failed to open the file.\nThe scene of the file places no face.") << what;
    }
    EXPECT_TRUE(ui.messages.empty());
}

// translate, rotate and scale place a node as the matrix of their product does, composed in
// document order (the first applies last); lookat and skew are left out and named.
TEST_F(Dae, TransformElementsPlaceNodesAsTheirMatrixDoes)
{
    const std::string geometry = daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0 1 2 3", daeTriangles("g", "m", 2, "0 1 2 1 3 2")));
    struct Case {
        const char* transforms;
        const char* matrix;
    };
    const Case cases[] = {
        {"<translate>5 0 0</translate>", "1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1"},
        {"<translate>5 0 0</translate><rotate>0 0 1 90</rotate>", "0 -1 0 5 1 0 0 0 0 0 1 0 0 0 0 1"},
        {"<rotate>0 0 1 90</rotate><translate>5 0 0</translate>", "0 -1 0 0 1 0 0 5 0 0 1 0 0 0 0 1"},
        {"<rotate>1 0 0 -180</rotate><scale>2 3 4</scale><translate>1 1 1</translate>", "2 0 0 2 0 -3 0 -3 0 0 -4 -4 0 0 0 1"},
        {"<matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix><scale>2 2 2</scale>", "2 0 0 5 0 2 0 0 0 0 2 0 0 0 0 1"},
        {"<rotate>0 0 2 270</rotate>", "0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1"},
    };
    auto vertices = [](const CModelObject& o) {
        std::vector<std::array<double, 3>> out;
        for (const CVertex* v : o.vertices)
            out.push_back({v->x, v->y, v->z});
        return out;
    };
    for (const Case& c : cases) {
        // The node with the transforms as a child of a translated node, and its twin with the matrix.
        const std::string byTransforms = "<node><instance_geometry url=\"#g\"/>" + std::string(c.transforms) + "</node>";
        CModel model;
        ASSERT_EQ(load(collada(geometry + daeScene(daeNode("", kTranslate123, byTransforms) +
                                                   daeNode("", kTranslate123, daeNode("g", c.matrix)))),
                       model),
                  0)
            << c.transforms;
        ASSERT_EQ(model.objects.size(), 2u);
        const auto placed = vertices(*model.objects[0]), expected = vertices(*model.objects[1]);
        ASSERT_EQ(placed.size(), expected.size());
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(placed[i][static_cast<std::size_t>(k)], expected[i][static_cast<std::size_t>(k)], 1e-6)
                    << c.transforms << " vertex " << i;
    }
    EXPECT_TRUE(ui.messages.empty());

    // Two boxes 5 apart.
    CModel boxes;
    ASSERT_EQ(load(collada(daeGeometries(boxGeometry("triangles", 1)) +
                           daeScene(daeNode("box") + "<node><translate>0 5 0</translate><instance_geometry url=\"#box\"/></node>")),
                   boxes),
              0);
    ASSERT_EQ(boxes.objects.size(), 2u);
    EXPECT_EQ(boxes.objects[1]->vertices[0]->x - boxes.objects[0]->vertices[0]->x, 5.0) << "file y is model x";

    // lookat and skew are passed over: the node is placed by its other transforms, and the
    // message names what was left out.
    CModel model;
    ASSERT_EQ(load(collada(geometry + daeScene("<node><lookat>0 0 5 0 0 0 0 1 0</lookat><translate>1 2 3</translate>"
                                               "<instance_geometry url=\"#g\"/><node><skew>45 0 1 0 1 0 0</skew>"
                                               "<instance_geometry url=\"#g\"/></node></node>")),
                   model),
              0);
    ASSERT_EQ(model.objects.size(), 2u);
    EXPECT_EQ(model.objects[0]->vertices[0]->x, 2.0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The nodes of the file hold transforms that are not read (lookat, skew; 2 in all): "
                                   "the parts they place may stand elsewhere than the file means.");
}

// Node trees are placed to any depth the document's nesting allows; a document nested deeper is
// refused, naming how deep a document may be.
TEST_F(Dae, DeepNodeTreesArePlacedWhole)
{
    const std::string geometry = daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2")));
    auto chain = [](int levels, const std::string& transform) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<node>" + transform + "<instance_geometry url=\"#g\"/>";
            close += "</node>";
        }
        return open + close;
    };
    CModel model;
    ASSERT_EQ(load(collada(geometry + daeScene(chain(1000, "<translate>0 0 1</translate>"))), model), 0);
    ASSERT_EQ(model.objects.size(), 1000u);
    EXPECT_EQ(model.objects[999]->vertices[0]->y, 1000.0) << "every level moved it once";

    // Library nodes instancing one another in a chain of 1,000.
    std::string library;
    for (int i = 0; i < 1000; ++i)
        library += "<node id=\"n" + std::to_string(i) + "\"><instance_geometry url=\"#g\"/>" +
                   (i + 1 < 1000 ? "<instance_node url=\"#n" + std::to_string(i + 1) + "\"/>" : std::string()) + "</node>";
    CModel linked;
    ASSERT_EQ(load(collada(geometry + "<library_nodes>" + library + "</library_nodes>" +
                           daeScene("<node><instance_node url=\"#n0\"/></node>")),
                   linked),
              0);
    EXPECT_EQ(linked.objects.size(), 1000u);

    // Beyond the nesting a document may have.
    CModel deep;
    clearLoadRefusal();
    EXPECT_EQ(load(collada(geometry + daeScene(chain(kMaxXmlDepth, ""))), deep), 1);
    const std::optional<LoadRefusal> refusal = takeLoadRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text, "Failed to open the file.\nIts elements are nested more than " + std::to_string(kMaxXmlDepth) +
                                 " levels deep.");
}

// Library nodes that instance the next level twice make a tree of 2^levels paths: the walk
// stops at the reader's number of records, and the message says what was left out.
TEST_F(Dae, NodesPlacedBeyondTheLimitAreRefusedWithTheReason)
{
    const std::string geometry = daeGeometries(daeGeometry("g", "0 0 0 1 0 0 0 1 0", daeTriangles("g", "m", 1, "0 1 2")));
    std::string nodes;
    const int levels = 40;
    for (int k = 0; k < levels; ++k) {
        const std::string next = "<node><instance_node url=\"#L" + std::to_string(k + 1) + "\"/></node>";
        nodes += "<node id=\"L" + std::to_string(k) + "\">" + next + next + "</node>";
    }
    nodes += "<node id=\"L" + std::to_string(levels) + "\"/>";
    const fs::path file = writeTestFile(folder, "m.dae", collada(geometry + "<library_nodes>" + nodes + "</library_nodes>" +
                                                                  daeScene(daeNode("g") + daeNode("", "", "<instance_node url=\"#L0\"/>"))));
    expectNodePlacementsRefused<LoaderDAE>(file);
}

namespace {

// Twice the area of a face's outline along its normal (Newell's sum).
qvx::Vec3 outlineNormal(const CFace& face)
{
    qvx::Vec3 sum;
    for (std::size_t i = 0; i < face.corners.size(); ++i)
        sum = sum + qvx::cross(face.corners[i]->vertex->pos(), face.corners[(i + 1) % face.corners.size()]->vertex->pos());
    return sum;
}

double outlineArea(const CFace& face)
{
    return outlineNormal(face).length() / 2;
}

// The volume the object's faces enclose: positive when they turn outwards.
double enclosedVolume(const CModelObject& object)
{
    double volume = 0;
    for (const CFace* face : object.faces)
        for (std::size_t i = 1; i + 1 < face->corners.size(); ++i)
            volume += qvx::dot(face->corners[0]->vertex->pos(),
                               qvx::cross(face->corners[i]->vertex->pos(), face->corners[i + 1]->vertex->pos())) / 6;
    return volume;
}

double modelAreaOf(const CModelObject& object)
{
    double area = 0;
    for (const CFace* face : object.faces)
        area += outlineArea(*face);
    return area;
}

// The smallest and largest model coordinates of the object's vertices.
std::pair<qvx::Vec3, qvx::Vec3> box(const CModelObject& object)
{
    qvx::Vec3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
    for (const CVertex* v : object.vertices) {
        low = {std::min(low.x, v->x), std::min(low.y, v->y), std::min(low.z, v->z)};
        high = {std::max(high.x, v->x), std::max(high.y, v->y), std::max(high.z, v->z)};
    }
    return {low, high};
}

// A document opened as File > Open opens it (the model normalized, its edges built).
struct OpenedModel {
    explicit OpenedModel(const fs::path& file)
    {
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        result = importModelFile(file, &doc, false);
    }
    GFdoc doc;
    int result = -1;
};

} // namespace

TEST_F(Dae, MirroringPlacementsKeepEveryFaceOutward)
{
    // One cube placed as it is and by transforms that mirror it (or mirror it twice, which
    // turns it), as `triangles` and as a `polylist` of quads.
    const std::string skin = "<library_controllers><controller id=\"skin\"><skin source=\"#cube\">"
                             "<bind_shape_matrix>1 0 0 0  0 1 0 0  0 0 -1 0  0 0 0 1</bind_shape_matrix>"
                             "</skin></controller></library_controllers>";
    const std::string placements[] = {
        "",
        "<translate>3 0 0</translate><scale>-1 1 1</scale>",
        "<matrix>1 0 0 0  0 -1 0 6  0 0 1 0  0 0 0 1</matrix>",
        "<translate>0 0 9</translate><scale>-1 -1 1</scale>",
        "<matrix>0 1 0 12  1 0 0 0  0 0 1 0  0 0 0 1</matrix>",
    };
    for (const char* kind : {"triangles", "polylist"}) {
        std::string nodes;
        for (const std::string& transforms : placements)
            nodes += "<node>" + transforms + "<instance_geometry url=\"#cube\"/></node>";
        // A mirrored child of a mirrored parent is not mirrored; a skin may mirror its mesh.
        nodes += "<node><scale>1 1 -1</scale><node><scale>-1 1 1</scale><instance_geometry url=\"#cube\"/></node></node>";
        nodes += "<node><translate>20 0 0</translate><instance_controller url=\"#skin\"/></node>";
        const fs::path file = writeTestFile(folder, std::string(kind) + ".dae",
                                            collada(skin + daeGeometries(daeUnitCube("cube", kind)) + daeScene(nodes)));
        OpenedModel opened(file);
        ASSERT_EQ(opened.result, 0) << kind;
        EXPECT_EQ(opened.doc.model->objects.size(), std::size(placements) + 2) << kind;
        for (std::size_t i = 0; i < opened.doc.model->objects.size(); ++i) {
            const CModelObject& cube = *opened.doc.model->objects[i];
            EXPECT_NEAR(enclosedVolume(cube), 1.0, 1e-9) << kind << " placement " << i;
            ASSERT_EQ(cube.edges.size(), std::string(kind) == "triangles" ? 18u : 12u) << kind << " placement " << i;
            for (const CEdge* edge : cube.edges)
                EXPECT_TRUE(edge->convex) << kind << " placement " << i << ": every fold of a cube is a mountain";
        }
    }
}

namespace {

// Flat polygons in the plane z = 0 as the positions of a geometry and their corner lists.
struct FlatPolygons {
    std::string positions;
    int vertexCount = 0;
    std::vector<std::vector<int>> corners;

    void add(std::initializer_list<std::array<double, 2>> outline)
    {
        std::vector<int> polygon;
        for (const auto& [x, y] : outline) {
            polygon.push_back(vertexCount++);
            positions += std::to_string(x) + " " + std::to_string(y) + " 0 ";
        }
        corners.push_back(polygon);
    }
    // The polygons as a primitive of geometry `id`: "polylist" or "polygons".
    std::string primitive(const std::string& id, const std::string& kind) const
    {
        std::string vcount, p, lists;
        for (const auto& polygon : corners) {
            vcount += std::to_string(polygon.size()) + " ";
            std::string list;
            for (int c : polygon)
                list += std::to_string(c) + " ";
            p += list;
            lists += "<p>" + list + "</p>";
        }
        return kind == "polylist" ? daePolylist(id, "m", static_cast<int>(corners.size()), vcount, p)
                                  : daePrimitive(kind, id, static_cast<int>(corners.size()), lists);
    }
};

// A U of 8 corners (area 7), a convex pentagon (area 3) and a triangle (area 0.5), each
// counter-clockwise seen from +z.
FlatPolygons uPentagonAndTriangle()
{
    FlatPolygons polygons;
    polygons.add({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
    polygons.add({{10, 0}, {12, 0}, {12, 1}, {11, 2}, {10, 1}});
    polygons.add({{20, 0}, {21, 0}, {20, 1}});
    return polygons;
}

} // namespace

TEST_F(Dae, ConcavePolygonsAreCutIntoTrianglesOfTheirOutline)
{
    const FlatPolygons polygons = uPentagonAndTriangle();
    for (const char* kind : {"polylist", "polygons"}) {
        CModel model;
        ASSERT_EQ(load(collada(daeGeometries(daeGeometry("g", polygons.positions, polygons.primitive("g", kind))) +
                               daeScene(daeNode("g"))),
                       model),
                  0)
            << kind;
        // The U in six triangles, the pentagon and the triangle whole.
        ASSERT_EQ(faceSizes(model), (std::vector<int> {3, 3, 3, 3, 3, 3, 5, 3})) << kind;
        const auto& faces = model.objects[0]->faces;
        // The file's z is the model's y: every face looks up, none is folded over.
        double uArea = 0;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const qvx::Vec3 normal = outlineNormal(*faces[f]);
            EXPECT_GT(normal.y, 0) << kind << " face " << f;
            EXPECT_NEAR(normal.x, 0, 1e-12);
            EXPECT_NEAR(normal.z, 0, 1e-12);
            if (f < 6)
                uArea += normal.y / 2;
        }
        EXPECT_NEAR(uArea, 7.0, 1e-9) << kind;
        EXPECT_NEAR(outlineArea(*faces[6]), 3.0, 1e-9) << kind;
        EXPECT_NEAR(outlineArea(*faces[7]), 0.5, 1e-9) << kind;
        EXPECT_TRUE(ui.messages.empty()) << kind;
    }
    // An outline that crosses itself is laid flat whole (what it goes round, 5.2487, counted on a
    // fine grid), and named.
    FlatPolygons crossing;
    crossing.add({{3, 3}, {0, 1}, {4, 3}, {1, 2}, {0, 0}, {0, 4}});
    CModel model;
    ASSERT_EQ(load(collada(daeGeometries(daeGeometry("knot", crossing.positions, crossing.primitive("knot", "polylist"))) +
                           daeScene(daeNode("knot"))),
                   model),
              0);
    double knotArea = 0;
    for (const CFace* face : model.objects[0]->faces)
        knotArea += outlineArea(*face);
    EXPECT_NEAR(knotArea, 5.2487, 0.01);
    ASSERT_EQ(ui.count(680), 1);
    EXPECT_NE(ui.messages.back().text.find("\"knot\""), std::string::npos) << ui.messages.back().text;
}

namespace {

// The area of the parts of the opened model unfolded at scale 1, as they are laid out and
// painted (every face a fan around its first corner): summed with its sign, and without.
std::pair<double, double> unfoldedArea(OpenedModel& opened)
{
    RecordingCoreUi quiet;
    resetOptionsToDefaults();
    GFdoc* previous = g_pGFdoc;
    g_pGFdoc = &opened.doc;
    opened.doc.modelScale = 1.0;
    opened.doc.model->computeBoundingBox();
    opened.doc.model->linkMirrorEdges();
    CUnfolder unfolder;
    opened.doc.pattern = unfolder.unfold(opened.doc.model);
    g_pGFdoc = previous;
    double area = 0, unsignedArea = 0;
    for (const TKpart* part : opened.doc.pattern ? opened.doc.pattern->parts : std::vector<TKpart*> {})
        for (const CFace* face : part->faces)
            for (std::size_t i = 1; i + 1 < face->corners.size(); ++i) {
                const qvx::Vec2 a = face->corners[0]->pos2D, b = face->corners[i]->pos2D, c = face->corners[i + 1]->pos2D;
                const double twice = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                area += twice / 2;
                unsignedArea += std::fabs(twice) / 2;
            }
    return {std::fabs(area), unsignedArea};
}

} // namespace

TEST_F(Dae, AConcaveFaceUnfoldsIntoAPartOfItsOwnArea)
{
    FlatPolygons u;
    u.add({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
    OpenedModel opened(writeTestFile(folder, "u.dae", collada(daeGeometries(daeGeometry("u", u.positions, u.primitive("u", "polylist"))) +
                                                                daeScene(daeNode("u")))));
    ASSERT_EQ(opened.result, 0);
    const auto [area, unsignedArea] = unfoldedArea(opened);
    ASSERT_NE(opened.doc.pattern, nullptr);
    EXPECT_NEAR(area, 7.0, 1e-3);
    EXPECT_NEAR(unsignedArea, 7.0, 1e-3) << "no triangle of the part is folded over";
}

TEST_F(Dae, PolygonsStripsFansSkinsAndInstancesOfAnyNodeArePlaced)
{
    const std::string cube = daeGeometries(daeUnitCube("cube", "polylist"));
    const std::string mixed = daeGeometries(daeGeometry(
        "cube", kUnitCubePositions,
        daeTriangles("cube", "m", 6, "0 3 2 0 2 1  4 5 6 4 6 7  0 1 5 0 5 4") +
            daePrimitive("polygons", "cube", 3, "<p>3 7 6 2</p><p>0 4 7 3</p><p>1 2 6 5</p>")));
    const std::string skins = "<library_controllers><controller id=\"rig\"><skin source=\"#cube\">"
                              "<bind_shape_matrix>1 0 0 5  0 1 0 0  0 0 1 0  0 0 0 1</bind_shape_matrix></skin></controller>"
                              "<controller id=\"unbound\"><skin source=\"#cube\"/></controller>"
                              "<controller id=\"nothing\"><skin source=\"#missing\"/></controller></library_controllers>";
    const std::string placedHere = "<node id=\"here\"><instance_geometry url=\"#cube\"/></node>";
    // A character with face shapes as OpenCOLLADA writes it: a skin whose source is a morph.
    const std::string morphs = "<library_controllers><controller id=\"shapes\"><morph source=\"#cube\" method=\"NORMALIZED\">"
                               "<targets><input semantic=\"MORPH_TARGET\" source=\"#targets\"/></targets></morph></controller>"
                               "<controller id=\"body\"><skin source=\"#shapes\">"
                               "<bind_shape_matrix>1 0 0 5  0 1 0 0  0 0 1 0  0 0 0 1</bind_shape_matrix></skin></controller>"
                               "</library_controllers>";
    // Two components beside each other and beside a child node.
    const std::string components = "<library_nodes><node id=\"left\"><instance_geometry url=\"#cube\"/></node>"
                                   "<node id=\"right\"><translate>9 0 0</translate><instance_geometry url=\"#cube\"/></node>"
                                   "</library_nodes>";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> faces; // of each object
        double lowestZ;                 // of the last object (the file's x)
    };
    const Case cases[] = {
        {"polygons", collada(daeGeometries(daeUnitCube("cube", "polygons")) + daeScene(daeNode("cube"))), {6}, 0},
        {"one strip", collada(daeGeometries(daeUnitCube("cube", "tristrips")) + daeScene(daeNode("cube"))), {12}, 0},
        {"fans", collada(daeGeometries(daeUnitCube("cube", "trifans")) + daeScene(daeNode("cube"))), {12}, 0},
        {"triangles and polygons", collada(mixed + daeScene(daeNode("cube"))), {9}, 0},
        {"skin in its bind shape", collada(skins + cube + daeScene("<node><instance_controller url=\"#rig\"/></node>")), {6}, 5},
        {"skin without a bind shape matrix", collada(skins + cube + daeScene("<node><instance_controller url=\"#unbound\"/></node>" +
                                                                             daeNode("cube"))),
         {6, 6}, 0},
        {"skin of no mesh", collada(skins + cube + daeScene("<node><instance_controller url=\"#nothing\"/></node>" + daeNode("cube"))),
         {6}, 0},
        {"scene node placed twice", collada(cube + daeScene(placedHere + "<node><translate>7 0 0</translate><instance_node url=\"#here\"/></node>")),
         {6, 6}, 7},
        {"nested scene node", collada(cube + daeScene("<node><node><translate>0 0 1</translate>" + placedHere +
                                                      "</node></node><node><translate>8 0 0</translate><instance_node url=\"#here\"/></node>")),
         {6, 6}, 8},
        {"skin on a morph", collada(morphs + cube + daeScene("<node><instance_controller url=\"#body\"/></node>")), {6}, 5},
        {"morph", collada(morphs + cube + daeScene("<node><instance_controller url=\"#shapes\"/></node>")), {6}, 0},
        {"two instance_nodes beside a child node",
         collada(cube + components + daeScene("<node><instance_node url=\"#left\"/><instance_node url=\"#right\"/>"
                                              "<node><translate>3 0 0</translate><instance_geometry url=\"#cube\"/></node></node>")),
         {6, 6, 6}, 9},
        {"one component twice beside a geometry",
         collada(cube + components + daeScene("<node><instance_geometry url=\"#cube\"/><instance_node url=\"#right\"/>"
                                              "<instance_node url=\"#right\"/></node>")),
         {6, 6, 6}, 9},
        {"scene nodes instancing each other", collada(cube + daeScene(daeNode("cube", "", "<instance_node url=\"#b\"/>", "a") +
                                                                      daeNode("cube", "", "<instance_node url=\"#a\"/>", "b") +
                                                                      daeNode("", "", "<instance_node url=\"#self\"/>", "self"))),
         {6, 6, 6, 6}, 0},
    };
    for (const Case& c : cases) {
        CModel model;
        const int result = load(c.text, model);
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(model.objects.size(), c.faces.size()) << c.name;
        if (result != 0 || model.objects.size() != c.faces.size())
            continue;
        for (std::size_t i = 0; i < model.objects.size(); ++i) {
            EXPECT_EQ(model.objects[i]->faces.size(), c.faces[i]) << c.name;
            EXPECT_NEAR(modelAreaOf(*model.objects[i]), 6.0, 1e-9) << c.name;
            EXPECT_NEAR(enclosedVolume(*model.objects[i]), 1.0, 1e-9) << c.name;
        }
        EXPECT_NEAR(box(*model.objects.back()).first.z, c.lowestZ, 1e-9) << c.name;
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Dae, PolygonHolesAreLeftOutAndNamed)
{
    // A square with a square hole, a plain triangle, and a second square with two holes.
    const std::string positions = "0 0 0  4 0 0  4 4 0  0 4 0  1 1 0  1 3 0  3 3 0  3 1 0  9 0 0  9 1 0";
    const std::string holed = "<ph><p>0 1 2 3</p><h>4 5 6 7</h></ph>";
    const std::string lists = holed + "<p>1 8 9</p>" + "<ph><p>0 1 2 3</p><h>4 5 6</h><h>5 6 7</h></ph>";
    CModel model;
    ASSERT_EQ(load(collada(daeGeometries(daeGeometry("slab", positions, daePrimitive("polygons", "slab", 3, lists))) +
                           daeScene(daeNode("slab"))),
                   model),
              0);
    EXPECT_EQ(faceSizes(model), (std::vector<int> {4, 3, 4}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 730);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(ui.messages[0].text, formatString(730, {3, "slab"}));
    // The count is a count of lists: a hole beyond it is not read.
    ui.messages.clear();
    CModel counted;
    ASSERT_EQ(load(collada(daeGeometries(daeGeometry("slab", positions, daePrimitive("polygons", "slab", 2, lists))) +
                           daeScene(daeNode("slab"))),
                   counted),
              0);
    EXPECT_EQ(faceSizes(counted), (std::vector<int> {4, 3}));
    EXPECT_EQ(ui.messages.at(0).text, formatString(730, {1, "slab"}));
}

TEST_F(Dae, Utf16FilesAreReadAsTheirText)
{
    // The same document, with a name outside ASCII and one outside the first plane of Unicode.
    const std::string name = "W\xC3\xBC" "rfel\xF0\x9F\x8E\xB2";
    const std::string text = collada(daeGeometries(daeGeometry(name, "0 0 0 1 0 0 0 1 0", daeTriangles(name, "m", 1, "0 1 2"))) +
                                     daeScene(daeNode(name)));
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    auto encoded = [&](bool bigEndian, bool mark, const std::string& declaration) {
        std::u16string all = (mark ? std::u16string(1, u'\xFEFF') : std::u16string()) +
                             std::u16string(declaration.begin(), declaration.end()) + units.substr(units.find(u'\n') + 1);
        std::string bytes;
        for (char16_t u : all) {
            const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
            bytes += bigEndian ? std::string {high, low} : std::string {low, high};
        }
        return bytes;
    };
    const std::string utf16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    const std::string none = "<?xml version=\"1.0\"?>\n";
    const std::pair<const char*, std::string> cases[] = {
        {"little-endian", encoded(false, true, utf16)},
        {"big-endian", encoded(true, true, utf16)},
        {"little-endian without a mark", encoded(false, false, utf16)},
        {"big-endian without a mark", encoded(true, false, none)},
    };
    for (const auto& [what, bytes] : cases) {
        CModel model;
        ASSERT_EQ(load(bytes, model), 0) << what;
        ASSERT_EQ(model.objects.size(), 1u) << what;
        EXPECT_EQ(model.objects[0]->name, name) << what;
        EXPECT_EQ(faceSizes(model), (std::vector<int> {3})) << what;
    }
    EXPECT_TRUE(ui.messages.empty());
}

// Debian's COLLADA samples (when installed) read with the shape the reference reader gives them:
// the faces, the area and the volume they enclose, and the extents of their box (sorted: the
// two readers turn the up axis differently), in the files' units.
TEST_F(Dae, SampleFilesHaveTheReferenceShape)
{
    const fs::path samples = "/usr/share/assimp/models/Collada";
    if (!fs::exists(samples / "teapots.DAE"))
        GTEST_SKIP() << "the sample models are not installed";
    struct Case {
        const char* file;
        std::size_t faces;
        double area, volume;
        std::array<double, 3> extents;
        double unitScale;
    };
    const Case cases[] = {
        {"teapots.DAE", 2976, 21534.69, 144137, {49.322, 100.65, 128.53}, 10},
        {"earthCylindrical.DAE", 1920, 16502.61, 177554.8, {69.3864, 75.459, 85.3114}, 10},
        {"box_nested_animation.dae", 12, 24, 8, {2, 2, 2}, 1000},
        {"teapot_instancenodes.DAE", 2048, 48855.61, 505729.4, {68.5684, 89.6516, 260.727}, 25.4},
        {"cube_UTF16LE.dae", 6, 60000, 1e6, {100, 100, 100}, 10},
        {"cube_UTF8BOM.dae", 6, 60000, 1e6, {100, 100, 100}, 10},
    };
    for (const Case& c : cases) {
        CModel model;
        LoaderDAE loader(samples / c.file, &model);
        const int result = loader.load();
        EXPECT_EQ(result, 0) << c.file;
        if (result != 0)
            continue;
        double area = 0, volume = 0;
        qvx::Vec3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
        for (const CModelObject* object : model.objects) {
            area += modelAreaOf(*object);
            volume += enclosedVolume(*object);
            const auto [objectLow, objectHigh] = box(*object);
            low = {std::min(low.x, objectLow.x), std::min(low.y, objectLow.y), std::min(low.z, objectLow.z)};
            high = {std::max(high.x, objectHigh.x), std::max(high.y, objectHigh.y), std::max(high.z, objectHigh.z)};
        }
        std::array<double, 3> extents {high.x - low.x, high.y - low.y, high.z - low.z};
        std::sort(extents.begin(), extents.end());
        EXPECT_EQ(faceSizes(model).size(), c.faces) << c.file;
        EXPECT_NEAR(area, c.area, 1e-6 * c.area) << c.file;
        EXPECT_NEAR(volume, c.volume, 1e-6 * c.volume) << c.file;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(extents[static_cast<std::size_t>(k)], c.extents[static_cast<std::size_t>(k)], 1e-5 * c.extents[2]) << c.file;
        EXPECT_DOUBLE_EQ(loader.unitScale, c.unitScale) << c.file;
    }
    // Their earth pictures, named by another machine's relative path ("file://..\LWO\...") and
    // by a path from the root going up, in another letter case ("\..\LWO\...\EarthCylindric.jpg").
    const std::pair<const char*, const char*> earths[] = {{"teapots.DAE", "earthSpherical.jpg"},
                                                          {"earthCylindrical.DAE", "earthCylindric.jpg"}};
    for (const auto& [file, picture] : earths) {
        ui.messages.clear();
        CModel model;
        {
            LoaderDAE loader(samples / file, &model);
            ASSERT_EQ(loader.load(), 0) << file;
        }
        EXPECT_TRUE(ui.messages.empty()) << file;
        const auto textured = std::find_if(model.materials.begin(), model.materials.end(),
                                           [](const CMaterial* m) { return m->textureImage != nullptr; });
        ASSERT_NE(textured, model.materials.end()) << file;
        EXPECT_EQ((*textured)->textureImage->width, 2048) << file;
        EXPECT_EQ(fs::path((*textured)->texturePath).filename(), picture) << file;
    }

    // Files of cameras or lights only are refused with the reason.
    for (const char* file : {"cameras.dae", "lights.dae"}) {
        CModel model;
        clearLoadRefusal();
        EXPECT_EQ(LoaderDAE(samples / file, &model).load(), 1) << file;
        const std::optional<LoadRefusal> refusal = takeLoadRefusal();
        ASSERT_TRUE(refusal) << file;
        EXPECT_EQ(refusal->stringId, 690) << file;
    }

    // One face of 66 corners, concave: its part has the face's area (0.2454966 square units).
    OpenedModel concave(samples / "ConcavePolygon.dae");
    ASSERT_EQ(concave.result, 0);
    EXPECT_NEAR(modelAreaOf(*concave.doc.model->objects.at(0)), 0.2454966, 1e-6);
    const auto [area, unsignedArea] = unfoldedArea(concave);
    EXPECT_NEAR(area, 0.2454966, 1e-6);
    EXPECT_NEAR(unsignedArea, 0.2454966, 1e-6);
}
