#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "GltfFiles.h"
#include "ImportTestFiles.h"
#include "core/model/Material.h"
#include "core/pictures/RGBImage.h"
#include "importers/pictures/ModelTextures.h"
#include "platform/Strings.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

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
    EXPECT_EQ(findTextureFile("DIR.PNG", model, ""), "") << "a folder is no texture";
    EXPECT_EQ(findTextureFile("", model, ""), "");
}

// A picture path is found however the model writes it: every part of it without regard to case
// (written on systems that ignore case, letters beyond ASCII too), from the model's folder or by its name beside the model,
// and a volume's path ("Textures:wood.png", a name before a colon) by its path after the colon.
TEST(ModelTextures, PicturePathsAreFoundHoweverTheyAreWritten)
{
    const std::filesystem::path folder = makeTempFolder("paths");
    std::filesystem::create_directories(folder / "maps/Sub");
    std::filesystem::create_directories(folder / "Maps");
    writeTestFile(folder / "maps/Sub", "wood.png", "x");
    writeTestFile(folder / "Maps", "stone.png", "x");
    writeTestFile(folder, "leaf.png", "x");
    std::filesystem::create_directories(folder / "texturen");
    writeTestFile(folder / "texturen", "übersicht_f1.png", "x");
    writeTestFile(folder, "кора.png", "x");
    writeTestFile(folder, "Straße.png", "x");
    const std::string model = (folder / "m.obj").string();
    const struct {
        std::string written;
        std::string found; // "" for nowhere
    } cases[] = {
        {"maps/Sub/wood.png", (folder / "maps/Sub/wood.png").string()},
        {"Maps/sub/wood.png", (folder / "maps/Sub/wood.png").string()}, // the folder of another case
        {"MAPS\\SUB\\WOOD.PNG", (folder / "maps/Sub/wood.png").string()},
        {"./Maps/../MAPS/sub/Wood.png", (folder / "./Maps/../maps/Sub/wood.png").string()},
        {"maps/stone.png", (folder / "Maps/stone.png").string()}, // the other of two folders alike but for case
        {"Maps/stone.png", (folder / "Maps/stone.png").string()},
        {(folder / "MAPS/SUB/wood.png").string(), (folder / "maps/Sub/wood.png").string()},
        {"Textures:maps/sub/wood.png", (folder / "maps/Sub/wood.png").string()},
        {"Textures:leaf.png", (folder / "leaf.png").string()},
        {"Work:\\Maps\\Sub\\wood.png", (folder / "maps/Sub/wood.png").string()},
        {"C:\\Art\\LEAF.png", (folder / "leaf.png").string()},
        // Letters beyond ASCII in another case, as the file systems models come from match them.
        {"Texturen/ÜBERSICHT_F1.PNG", (folder / "texturen/übersicht_f1.png").string()},
        {"TEXTUREN\\Übersicht_F1.png", (folder / "texturen/übersicht_f1.png").string()},
        {"C:\\Bilder\\КОРА.PNG", (folder / "кора.png").string()},
        // Full case folding: a letter whose other case is two letters.
        {"STRASSE.png", (folder / "Straße.png").string()},
        {"strasse.PNG", (folder / "Straße.png").string()},
        {"Maps/Sub/gone.png", ""},
        {"gone/sub/wood.png", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findTextureFile(c.written, model, ""), c.found) << c.written;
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
// before (a picture in another case, shared by the materials that name it); the others are
// named.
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
        // The pictures found nowhere are named in one message, the first ten by name.
        constexpr int kMissing = kMaterials - kMaterials / 1000;
        return textured == kMaterials / 1000 && ui.messages.size() == 1 &&
               ui.messages[0].text.ends_with(formatString(881, {kMissing - 10}));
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

// A texture or a material library that is there but is no file the program can read (a pipe, a
// device, a folder, a loop of links) is named with why in the message of the import that an
// unreadable picture gets, in every reader that names textures; a missing picture or library is
// named as well. Nothing is opened in a way that
// could wait on a pipe or read a device forever.
TEST(ModelTextures, FilesThatAreThereButNoFileToReadAreNamed)
{
    const std::filesystem::path folder = makeTempFolder("unreadable");
    const std::filesystem::path pipe = folder / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path pipeLibrary = folder / "pipe.mtl";
    ASSERT_EQ(::mkfifo(pipeLibrary.c_str(), 0600), 0);
    const std::filesystem::path zero = folder / "zero.bmp";
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::filesystem::path noise = folder / "noise.tga";
    std::filesystem::create_symlink("/dev/urandom", noise);
    const std::filesystem::path picturesFolder = folder / "pictures.png";
    std::filesystem::create_directories(picturesFolder);
    const std::filesystem::path loop = folder / "loop.png";
    std::filesystem::create_symlink(folder / "loop2.png", loop);
    std::filesystem::create_symlink(loop, folder / "loop2.png");

    const std::string notRegular = "It is not a regular file but a pipe, a device or a socket.";
    const std::string isFolder = "It is a folder.";
    const std::string linkLoop = "Too many levels of symbolic links";
    const std::string picture = "Failed to load the image file.";
    const std::string library = "The model is opened without it.";
    struct Target {
        std::filesystem::path path;
        const std::string& reason;
    } const textures[] = {
        {pipe, notRegular},     {"/dev/zero", notRegular}, {zero, notRegular}, {noise, notRegular},
        {picturesFolder, isFolder}, {loop, linkLoop},
    };
    const Target libraries[] = {
        {pipeLibrary, notRegular}, {"/dev/zero", notRegular}, {folder, isFolder}, {loop, linkLoop},
    };
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n";
    // The model file of each reader naming `target` as a texture (or, for "mtllib", as its library).
    const auto objTexture = [&](const std::string& target) {
        writeTestFile(folder, "t.mtl", "newmtl t\nKd 1 1 1\nmap_Kd " + target + "\n");
        return writeTestFile(folder, "t.obj", "mtllib t.mtl\n" + triangle + "usemtl t\nf 1/1 2/1 3/1\n");
    };
    const auto objLibrary = [&](const std::string& target) {
        return writeTestFile(folder, "l.obj", "mtllib " + target + "\n" + triangle + "f 1 2 3\n");
    };
    const auto mqoTexture = [&](const std::string& target) {
        return writeTestFile(folder, "t.mqo",
                             "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nMaterial 1 {\r\n"
                             "\t\"t\" col(1 1 1 1) tex(\"" + target + "\")\r\n}\r\nEof\r\n");
    };
    const auto daeTexture = [&](const std::string& target) {
        return writeTestFile(
            folder, "t.dae",
            collada("<library_images><image id=\"t-image\"><init_from>" + target +
                    "</init_from></image></library_images>"
                    "<library_materials><material id=\"t\" name=\"t\"><instance_effect url=\"#fx\"/></material>"
                    "</library_materials><library_effects><effect id=\"fx\"><profile_COMMON><technique><lambert>"
                    "<diffuse><texture texture=\"x\"/></diffuse></lambert></technique></profile_COMMON></effect>"
                    "</library_effects>" +
                    daeGeometries(daeGeometry("tri", "0 0 0 1 0 0 0 1 0", daeTriangles("tri", "t", 1, "0 1 2"))) +
                    daeScene(daeNode("tri"))));
    };
    // What the message of each kind of file says of one that cannot be read.
    const auto pictureText = [&](const std::string& path, const std::string& reason) {
        return picture + "\n" + path + ": " + reason;
    };
    const auto libraryText = [](const std::string& path, const std::string& reason) {
        return "The material library \"" + path + "\" could not be read.\n" + reason + "\nThe model is opened without it.";
    };
    struct Reader {
        const char* name;
        std::function<std::filesystem::path(const std::string&)> write;
        std::function<std::string(const std::string&, const std::string&)> text;
        const Target* targets;
        std::size_t count;
        std::string missingText; // what the message says of a missing file, "" when it is passed over
    };
    const std::string missing = (folder / "missing.png").string();
    const Reader readers[] = {
        {"OBJ texture", objTexture, pictureText, textures, std::size(textures), formatString(880, {missing}) + "\n"},
        {"MQO texture", mqoTexture, pictureText, textures, std::size(textures), formatString(880, {missing}) + "\n"},
        {"COLLADA texture", daeTexture, pictureText, textures, std::size(textures), formatString(880, {missing}) + "\n"},
        {"OBJ library", objLibrary, libraryText, libraries, std::size(libraries), libraryText(missing, "No such file or directory") + "\n"},
    };
    // Imports `file` as the program does; the messages it gave.
    const auto import = [](const std::filesystem::path& file) {
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        auto run = std::async(std::launch::async, [&] { return importModelFile(file, &doc, false); });
        if (run.wait_for(std::chrono::milliseconds(kEventWaitMs)) != std::future_status::ready) {
            ADD_FAILURE() << "the import waits on a pipe";
            // A writer that opens and closes the pipes lets a blocked reader go.
            for (const char* name : {"pipe.jpg", "pipe.mtl"})
                if (const int fd = ::open((file.parent_path() / name).c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
        }
        EXPECT_EQ(run.get(), 0);
        std::string texts;
        for (const auto& message : ui.messages)
            if (message.stringId == 0)
                texts += message.text + "\n";
        return texts;
    };
    for (const Reader& reader : readers) {
        for (std::size_t i = 0; i < reader.count; ++i) {
            const Target& target = reader.targets[i];
            SCOPED_TRACE(std::string(reader.name) + " " + target.path.string());
            const std::string texts = import(reader.write(target.path.string()));
            EXPECT_NE(texts.find(reader.text(target.path.string(), target.reason)), std::string::npos) << texts;
        }
        SCOPED_TRACE(std::string(reader.name) + " missing");
        EXPECT_EQ(import(reader.write(missing)), reader.missingText);
    }

    // A library named under several spellings of its path is named once.
    std::filesystem::create_directories(folder / "sub");
    const std::string texts = import(writeTestFile(
        folder, "s.obj", "mtllib loop.png\nmtllib ./loop.png\nmtllib sub/../loop.png\nmtllib pipe.mtl\nmtllib ./pipe.mtl\n" + triangle));
    const auto count = [&texts](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = texts.find(text); at != std::string::npos; at = texts.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(library), 2u) << texts;
    EXPECT_EQ(count(linkLoop), 1u) << texts;
    EXPECT_EQ(count(notRegular), 1u) << texts;
}

// The messages of an import that name a file it could not read say why in the interface
// language, whole: the material library that is a folder or is missing, a picture that is a pipe.
TEST(ModelTextures, UnreadableFilesAreNamedInTheInterfaceLanguage)
{
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();
    const std::filesystem::path folder = makeTempFolder("language");
    std::filesystem::create_directories(folder / "library.mtl");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    writeTestFile(folder, "t.mtl", "newmtl t\nKd 1 1 1\nmap_Kd pipe.png\n");
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n";
    const auto folderLibrary = writeTestFile(folder, "folder.obj", "mtllib library.mtl\n" + triangle + "f 1 2 3\n");
    const auto missingLibrary = writeTestFile(folder, "missing.obj", "mtllib gone.mtl\n" + triangle + "f 1 2 3\n");
    const auto pipeTexture = writeTestFile(folder, "pipe.obj", "mtllib t.mtl\n" + triangle + "usemtl t\nf 1/1 2/1 3/1\n");
    // The texts of the messages of importing `file`.
    const auto import = [](const std::filesystem::path& file) {
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        EXPECT_EQ(importModelFile(file, &doc, false), 0);
        std::string texts;
        for (const auto& message : ui.messages)
            texts += message.text + "\n";
        return texts;
    };
    const std::string library = (folder / "library.mtl").string();
    const std::string gone = (folder / "gone.mtl").string();
    const std::string pipe = (folder / "pipe.png").string();
    struct Case {
        int language;
        std::string folderLibrary, missingLibrary, pipeTexture;
    } const cases[] = {
        {LangGerman,
         "Die Materialbibliothek „" + library + "“ konnte nicht gelesen werden.\nEs ist ein Ordner.\n"
         "Das Modell wird ohne sie geöffnet.\n",
         "Die Materialbibliothek „" + gone + "“ konnte nicht gelesen werden.\nDatei oder Ordner nicht gefunden\n"
         "Das Modell wird ohne sie geöffnet.\n",
         "Die Bilddatei konnte nicht geladen werden.\n" + pipe +
             ": Es ist keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket.\n"},
        {LangJapanese,
         "マテリアルライブラリ「" + library + "」を読み込めませんでした。\nフォルダーです。\n"
         "モデルはこのライブラリなしで開かれます。\n",
         "マテリアルライブラリ「" + gone + "」を読み込めませんでした。\nファイルまたはフォルダーが見つかりません\n"
         "モデルはこのライブラリなしで開かれます。\n",
         "画像ファイルを読み込めませんでした。\n" + pipe + ": 通常のファイルではなく、パイプ、デバイスまたはソケットです。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        EXPECT_EQ(import(folderLibrary), c.folderLibrary);
        EXPECT_EQ(import(missingLibrary), c.missingLibrary);
        EXPECT_EQ(import(pipeTexture), c.pipeTexture);
    }
}

// Every reader names the pictures its model names that are found nowhere, in the one message of
// the import, in one form: the full path where the model names it (a relative name from the
// model's folder, its separators "/"); the faces come in without them.
TEST(ModelTextures, EveryReaderNamesThePicturesItFindsNowhere)
{
    const std::filesystem::path folder = makeTempFolder("nowhere");
    const std::vector<Point3f> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    GltfBuilder gltf;
    gltf.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    gltf.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    gltf.indices({0, 1, 2});
    const std::string gltfMembers =
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 1}, \"indices\": 2, \"material\": 0}]}],"
        " \"scenes\": [{\"nodes\": [0]}], \"scene\": 0, \"nodes\": [{\"mesh\": 0}],"
        " \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}}],"
        " \"textures\": [{\"source\": 0}], \"images\": [{\"uri\": \"gone/wood%20grain.png\"}]";
    const struct {
        const char* file;
        std::string content;
    } cases[] = {
        {"m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl t\nf 1/1 2/1 3/1\n"},
        {"m.3ds",
         tdsFile(tdsMaterial("Wood", {255, 255, 255}, "gone\\wood grain.png") +
                 tdsObject("N", tdsMesh(tdsVertices(triangle) + tdsFaces({{0, 1, 2}}, tdsFaceMaterial("Wood", {0})))))},
        {"m.lwo",
         lwoForm("LWO2", lwo2Tags({"Wood"}) + lwo2Layer(0, "L") + lwoPoints(triangle) + lwo2Polygons({{0, 1, 2}}) +
                             lwo2PolygonTags({{0, 0}}) +
                             lwoChunk("CLIP", Bytes(true).u32(1).raw(lwoSubChunk("STIL", lwoString("gone/wood grain.png"))).str()) +
                             lwoChunk("SURF", lwoString("Wood") + lwoString("") + lwoSubChunk("BLOK", lwoSubChunk("IMAG", lwoIndex(1)))))},
        {"m.mqo",
         "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nMaterial 1 {\r\n\t\"t\" col(1 1 1 1) tex(\"gone/wood grain.png\")\r\n}\r\n"
         "Object \"o\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2) M(0)\r\n\t}\r\n}\r\nEof\r\n"},
        {"m.gltf", gltf.gltf(gltfMembers)},
        {"m.dae", texturedTriangleDae("gone/wood%20grain.png")},
    };
    writeTestFile(folder, "m.mtl", "newmtl t\nKd 1 1 1\nmap_Kd gone/wood grain.png\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        const std::filesystem::path file = writeTestFile(folder, c.file, c.content);
        doc.documentPath = file.string();
        ASSERT_EQ(importModelFile(file, &doc, false), 0);
        ASSERT_FALSE(doc.model->materials.empty());
        EXPECT_FALSE(doc.model->materials[0]->textureImage);
        std::vector<std::string> texts;
        for (const auto& message : ui.messages)
            texts.push_back(message.text);
        EXPECT_EQ(texts, std::vector<std::string>{formatString(880, {(folder / "gone/wood grain.png").string()})});
    }
}
