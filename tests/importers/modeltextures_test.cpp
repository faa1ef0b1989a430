#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

#include "core/Material.h"
#include "core/RGBImage.h"
#include "importers/ModelTextures.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "ImportTestFiles.h"

TEST(ModelTextures, NamesDifferingOnlyInCaseAreFoundInTheirFolder)
{
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::create_directories(folder / "maps");
    writeTestFile(folder / "maps", "test.png", "x");
    writeTestFile(folder, "side.png", "x");
    writeTestFile(folder, "Both.png", "x");
    writeTestFile(folder, "both.png", "x");
    std::filesystem::create_directories(folder / "dir.png");
    const std::string model = (folder / "m.3ds").string();

    EXPECT_EQ(findTextureFile("maps/TEST.PNG", model, model), (folder / "maps/test.png").string());
    EXPECT_EQ(findTextureFile("C:\\art\\SIDE.png", model, model), (folder / "side.png").string())
        << "beside the model, ignoring case";
    EXPECT_EQ(findTextureFile("BOTH.PNG", model, model), (folder / "Both.png").string())
        << "several matches: the first in byte order";
    EXPECT_EQ(findTextureFile("both.png", model, model), (folder / "both.png").string()) << "an exact name wins";
    EXPECT_EQ(findTextureFile("MAPS/test.png", model, ""), "") << "folders keep their case";
    EXPECT_EQ(findTextureFile("DIR.PNG", model, ""), "") << "a folder is no texture";
    EXPECT_EQ(findTextureFile("", model, ""), "");
}

namespace {

// Imports folder/m.obj into a new document; the document keeps the model.
bool importObj(const std::filesystem::path& folder, GFdoc& doc)
{
    doc.model = new CModel(&doc);
    doc.documentPath = (folder / "m.obj").string();
    return importModelFile(folder / "m.obj", &doc, false) == 0;
}

// An OBJ document in `folder` of one triangle per entry of `pictures`, each with a material of
// its own naming that picture.
void writeObjOfMaterials(const std::filesystem::path& folder, const std::vector<std::string>& pictures)
{
    std::string mtl, obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        mtl += "newmtl m" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd " + pictures[i] + "\n";
        obj += "usemtl m" + std::to_string(i) + "\nf 1/1 2/2 3/3\n";
    }
    writeTestFile(folder, "m.mtl", mtl);
    writeTestFile(folder, "m.obj", obj);
}

} // namespace

// A model downloaded into a full folder: each missing picture's search for a name in another
// letter case lists the folder once per import, not once per material, and finds what it found
// before (a picture in another case, shared by the materials that name it).
TEST(ModelTextures, MissingPicturesInAFullFolderListItOnce)
{
    constexpr int kFiles = 5000;
    constexpr int kMaterials = 20000;
    const std::filesystem::path folder = makeTempFolder("full");
    for (int i = 0; i < kFiles; ++i)
        writeTestFile(folder, "download" + std::to_string(i) + ".txt", "x");
    QImage picture(4, 2, QImage::Format_RGB888);
    picture.fill(QColor(1, 2, 3));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "Skin.png").string())));
    std::vector<std::string> pictures;
    for (int i = 0; i < kMaterials; ++i)
        pictures.push_back(i % 1000 == 0 ? "SKIN.PNG" : "missing" + std::to_string(i) + ".png");
    writeObjOfMaterials(folder, pictures);

    expectWithinCpuSeconds(60, [&] {
        RecordingCoreUi ui;
        GFdoc doc;
        if (!importObj(folder, doc) || doc.model->materials.size() != std::size_t(kMaterials))
            return false;
        int textured = 0;
        const CRGBImage* shared = nullptr;
        for (const CMaterial* material : doc.model->materials) {
            if (!material->textureImage)
                continue;
            ++textured;
            if (shared == nullptr)
                shared = material->textureImage.get();
            if (material->textureImage.get() != shared || material->texturePath != (folder / "Skin.png").string())
                return false;
        }
        return textured == kMaterials / 1000 && ui.messages.empty();
    });
}

// One picture named under several spellings of its path is decoded once and shown on every
// material naming it; nothing is said about it.
TEST(ModelTextures, OnePictureUnderSeveralSpellingsIsDecodedOnce)
{
    const std::filesystem::path folder = makeTempFolder("spellings");
    std::filesystem::create_directories(folder / "maps");
    std::filesystem::create_directories(folder / "other");
    QImage picture(6, 3, QImage::Format_RGB888);
    picture.fill(QColor(9, 8, 7));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "maps/wood.png").string())));
    std::filesystem::create_symlink(folder / "maps/wood.png", folder / "other/linked.png");
    const std::vector<std::string> spellings = {
        "maps/wood.png", "./maps/wood.png", "maps//wood.png", "other/../maps/wood.png",
        (folder / "maps/wood.png").string(), "maps\\WOOD.PNG", "other/linked.png",
    };
    writeObjOfMaterials(folder, spellings);
    RecordingCoreUi ui;
    GFdoc doc;
    ASSERT_TRUE(importObj(folder, doc));

    ASSERT_EQ(doc.model->materials.size(), spellings.size());
    const CMaterial& first = *doc.model->materials[0];
    ASSERT_TRUE(first.textureImage);
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        SCOPED_TRACE(spellings[i]);
        EXPECT_EQ(doc.model->materials[i]->textureImage, first.textureImage);
        EXPECT_EQ(doc.model->materials[i]->texturePath, first.texturePath);
    }
    EXPECT_TRUE(ui.messages.empty());
}
