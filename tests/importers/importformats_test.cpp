#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GltfFiles.h"
#include "ImportTestFiles.h"
#include "MeshFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/paths/PathUtils.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderDXF.h"
#include "importers/readers/LoaderGLTF.h"
#include "importers/readers/LoaderMQO.h"
#include "importers/readers/LoaderOBJ.h"
#include "importers/readers/LoaderSTL.h"
#include "platform/TextEncoding.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// A new document as the open routine prepares it: empty model, the path being opened.
std::unique_ptr<GFdoc> newDocument(const std::filesystem::path& path)
{
    auto doc = std::make_unique<GFdoc>();
    doc->model = new CModel(doc.get());
    doc->documentPath = path.string();
    return doc;
}

// A cube spanning -1..1 as an OBJ file, optionally with the common exporter's header.
std::string cubeObj(bool blenderHeader)
{
    std::string text = blenderHeader ? "# Blender 3.6.0\n# www.blender.org\n" : "";
    text += "o Cube\n"
            "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    return text;
}

} // namespace

TEST(ImportFormats, EveryModelExtensionHasItsRow)
{
    for (const ImportFormatEntry& row : importFormatTable) {
        SCOPED_TRACE(row.extension);
        EXPECT_EQ(findImportFormat(row.extension), &row);
        std::string upper = row.extension;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(findImportFormat(getFileExtension("Model" + upper)), &row);
    }
    EXPECT_EQ(findImportFormat(".6kt")->loader, findImportFormat(".6ks")->loader);
    EXPECT_TRUE(findImportFormat(".6kt")->restoreRokinfoEdges);
    EXPECT_TRUE(findImportFormat(".dae")->joinIsolatedEdges);
    EXPECT_EQ(findImportFormat(".zdk"), nullptr);
    EXPECT_EQ(findImportFormat(""), nullptr);
    EXPECT_EQ(findImportFormat(".ob"), nullptr);
}

namespace {

// The extensions a file dialog filter ("label|*.a;*.b|label|*.c||") lets through.
std::set<std::string> filterExtensions(const std::string& filter)
{
    std::set<std::string> extensions;
    std::vector<std::string> fields;
    std::stringstream in(filter);
    for (std::string field; std::getline(in, field, '|');)
        fields.push_back(field);
    for (size_t n = 1; n < fields.size(); n += 2) {
        std::stringstream patterns(fields[n]);
        for (std::string pattern; std::getline(patterns, pattern, ';');)
            if (pattern.rfind("*.", 0) == 0)
                extensions.insert(pattern.substr(1));
    }
    return extensions;
}

// Each catalog's text of string `id` (the English one and every translation), by file name.
std::map<std::string, std::string> catalogTexts(int id)
{
    std::map<std::string, std::string> texts;
    std::vector<std::filesystem::path> files = {catalogFolder() / ".." / "strings_en.txt"};
    for (const auto& entry : std::filesystem::directory_iterator(catalogFolder()))
        files.push_back(entry.path());
    const std::string key = std::to_string(id) + "\t";
    for (const auto& file : files) {
        std::stringstream in(readAll(file));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0)
                texts[file.filename().string()] = line.substr(key.size());
    }
    return texts;
}

} // namespace

// The formats are written once, in the table: the open dialogs' lists in every catalog, the 3D
// view's reference-model list and the manual page name what the table says, no more and no less.
TEST(ImportFormats, TheListsShownFollowTheTable)
{
    std::set<std::string> listed;
    std::set<std::string> references;
    for (const ImportFormatEntry& row : importFormatTable) {
        if (row.listed)
            listed.insert(row.extension);
        if (row.referenceFigure)
            references.insert(row.extension);
    }
    std::set<std::string> listedWithWorkFiles = listed;
    listedWithWorkFiles.insert(".zdk");
    std::set<std::string> referencesWithAll = references;
    referencesWithAll.insert(".*");
    const struct {
        int id;
        const std::set<std::string>& expected;
    } lists[] = {{116, listedWithWorkFiles}, {317, listed}, {508, referencesWithAll}};
    for (const auto& list : lists) {
        const std::map<std::string, std::string> texts = catalogTexts(list.id);
        EXPECT_EQ(texts.size(), 7u) << list.id;
        for (const auto& [file, text] : texts)
            EXPECT_EQ(filterExtensions(text), list.expected) << file << " string " << list.id;
    }

    // The manual page names the models the program opens at start with their patterns.
    const std::string manual = readAll(testDataFolder() / ".." / ".." / "packaging" / "plivota6.1");
    const size_t start = manual.find("or a 3D model (");
    ASSERT_NE(start, std::string::npos);
    std::set<std::string> named;
    const std::string sentence = manual.substr(start, manual.find(')', start) - start);
    for (size_t at = sentence.find("*."); at != std::string::npos; at = sentence.find("*.", at + 1)) {
        size_t end = at + 2;
        while (end < sentence.size() && std::isalnum(static_cast<unsigned char>(sentence[end])))
            ++end;
        named.insert(sentence.substr(at + 1, end - at - 1));
    }
    EXPECT_EQ(named, listed);
}

TEST(ImportFormats, RowScaleOverridesWhateverTheLoaderDid)
{
    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();

    // STL: 1.0 even when the file fails to load.
    auto stl = newDocument(folder / "missing.stl");
    EXPECT_EQ(runImportLoader(*findImportFormat(".stl"), folder / "missing.stl", stl.get()), 1);
    EXPECT_DOUBLE_EQ(stl->importDefaultScale, 1.0);

    // glTF: 1000 also when the file cannot be read.
    auto glb = newDocument(folder / "X.GLB");
    EXPECT_EQ(runImportLoader(*findImportFormat(".glb"), folder / "X.GLB", glb.get()), kImportFailed);
    EXPECT_DOUBLE_EQ(glb->importDefaultScale, 1000.0);

    // OBJ has no scale of its own: the loader's hint stays.
    std::filesystem::path blender = writeTestFile(folder, "b.obj", cubeObj(true));
    auto obj = newDocument(blender);
    EXPECT_EQ(runImportLoader(*findImportFormat(".obj"), blender, obj.get()), 0);
    EXPECT_DOUBLE_EQ(obj->importDefaultScale, 1000.0);
    EXPECT_TRUE(obj->linkTwinsAfterLoad);
    std::filesystem::path plain = writeTestFile(folder, "p.obj", cubeObj(false));
    auto other = newDocument(plain);
    EXPECT_EQ(runImportLoader(*findImportFormat(".obj"), plain, other.get()), 0);
    EXPECT_DOUBLE_EQ(other->importDefaultScale, 0.0);
    EXPECT_FALSE(other->linkTwinsAfterLoad);
}

TEST(ImportFormats, FileFromTheCommonExporterGetsItsTwinsLinked)
{
    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();
    for (bool blender : {true, false}) {
        std::filesystem::path file = writeTestFile(folder, "cube.obj", cubeObj(blender));
        auto doc = newDocument(file);
        ASSERT_EQ(importModelFile(file, doc.get(), true), 0);
        ASSERT_EQ(doc->model->objects.size(), 1u);
        EXPECT_EQ(doc->model->objects[0]->edges.size(), 12u);
        if (blender) {
            EXPECT_GE(mirroredEdgeCount(*doc->model), 8) << "the edges at x = -1 and x = 1 pair up";
        } else {
            EXPECT_EQ(mirroredEdgeCount(*doc->model), 0);
        }
    }
}

TEST(ImportFormats, FinishNormalisesBeforeItNamesObjects)
{
    RecordingCoreUi ui;
    // The first object stays empty and unnamed; the second one is unnamed too.
    std::filesystem::path file = writeTestFile(makeTempFolder(), "two.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng\ng\nf 1 2 3\n");
    auto doc = newDocument(file);
    ASSERT_EQ(importModelFile(file, doc.get(), false), 0);
    ASSERT_EQ(doc->model->objects.size(), 1u);
    EXPECT_EQ(doc->model->objects[0]->name, "Object-1") << "the empty object went before the naming";
    EXPECT_EQ(ui.count(170), 1);
}

TEST(ImportFormats, RowsThatJoinIsolatedEdgesDoSoDuringTheFinish)
{
    RecordingCoreUi ui;
    const bool savedWeld = bAutoMergeOrphanEdgesWhenOpenModel;
    bAutoMergeOrphanEdgesWhenOpenModel = false;
    // A tetrahedron as a triangle soup: every edge is loaded twice, unjoined.
    std::vector<StlTriangle> tetra = {StlTriangle{0, 0, 0, 0, 1, 0, 1, 0, 0}, StlTriangle{0, 0, 0, 1, 0, 0, 0, 0, 1},
                                      StlTriangle{0, 0, 0, 0, 0, 1, 0, 1, 0}, StlTriangle{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    std::filesystem::path file = writeTestFile(makeTempFolder(), "t.stl", binaryStl(tetra));
    for (const char* ext : {".stl", ".dae"}) {
        auto doc = newDocument(file);
        ASSERT_EQ(loadSTLModel(file, doc->model, StlBinary), 0);
        ui.messages.clear();
        finishImportedModel(doc.get(), *findImportFormat(ext), false);
        bool joins = findImportFormat(ext)->joinIsolatedEdges;
        EXPECT_EQ(ui.count(236), joins ? 1 : 0) << ext;
        EXPECT_EQ(doc->model->objects[0]->edges.size(), joins ? 6u : 12u) << ext;
    }
    bAutoMergeOrphanEdgesWhenOpenModel = savedWeld;
}

TEST(ImportFormats, CancelAndFailureLeaveTheCurrentDocumentAlone)
{
    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -3\n";
    std::filesystem::path file = writeTestFile(folder, "big.obj", text);

    GFdoc current;
    GFdoc* const previous = g_pGFdoc;
    g_pGFdoc = &current;
    ui.cancelProgressAfterPumps = 3;
    auto fresh = newDocument(file);
    EXPECT_EQ(importModelFile(file, fresh.get(), true), kImportCancelled);
    EXPECT_EQ(g_pGFdoc, &current);
    EXPECT_EQ(current.model, nullptr);
    fresh.reset(); // the caller discards the whole new document

    ui.cancelProgressAfterPumps = -1;
    auto unsupported = newDocument(folder / "a.zdk");
    EXPECT_EQ(importModelFile(folder / "a.zdk", unsupported.get(), true), kImportUnsupported);
    auto truncated = newDocument(folder / "cut.obj");
    EXPECT_EQ(importModelFile(writeTestFile(folder, "cut.obj", "v 1 2"), truncated.get(), true), kImportFailed);
    EXPECT_EQ(g_pGFdoc, &current);
    g_pGFdoc = previous;
}

namespace {

// `utf8` as UTF-32 behind its byte-order mark, high byte first when `bigEndian`.
std::string utf32WithByteOrderMark(std::string_view utf8, bool bigEndian)
{
    std::string out;
    for (char32_t c : U"\uFEFF" + utf8ToUtf32(utf8))
        for (int byte = 0; byte < 4; ++byte)
            out += static_cast<char>(c >> (8 * (bigEndian ? 3 - byte : byte)) & 0xFF);
    return out;
}

} // namespace

// A text model file saved as UTF-16 (as Windows Notepad saves "Unicode", behind its byte-order
// mark, or without the mark as .NET programs write it), in either byte order, or as UTF-32 behind
// its mark, reads as its UTF-8 twin: the same faces, corners and names.
TEST(ImportFormats, Utf16TextFilesReadAsTheirUtf8Twins)
{
    const std::vector<StlTriangle> triangle = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    std::string mqo = meshfiles::mqo(fixtures::cube(), {});
    mqo.replace(mqo.find("\"sphere\""), 8, "\"Würfel\"");
    GltfBuilder gltf;
    gltf.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    gltf.indices({0, 1, 2});
    const std::string gltfText =
        gltf.gltf("\"meshes\": [{\"name\": \"Würfel\", \"primitives\": [{\"attributes\": {\"POSITION\": 0}, "
                  "\"indices\": 1}]}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0, \"nodes\": [{\"mesh\": 0}]");
    const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\nWand\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                            "12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n";
    const struct {
        const char* extension;
        ImportLoaderFn entry;
        std::string text;
    } cases[] = {
        {".obj", loadOBJ, "o Würfel\r\n" + cubeObj(false)},
        {".stl", loadSTL, asciiStl(triangle)},
        {".mqo", loadMQO, mqo},
        {".dxf", loadDXF, dxf},
        {".gltf", loadGLTF, gltfText},
    };
    for (const auto& c : cases) {
        for (int form = 0; form < 6; ++form) {
            const bool bigEndian = form % 2 == 1, marked = form < 2 || form >= 4, utf32 = form >= 4;
            SCOPED_TRACE(std::string(c.extension) + (utf32 ? " UTF-32" : " UTF-16") +
                         (bigEndian ? " big-endian" : " little-endian") + (marked ? "" : " without a mark"));
            const std::filesystem::path folder = makeTempFolder("utf16");
            const LoadedDocument utf8 = loadWithEntry(c.entry, c.text, folder, std::string("utf8") + c.extension);
            const std::string utf16 = utf32 ? utf32WithByteOrderMark(c.text, bigEndian)
                                            : utf16WithByteOrderMark(c.text, bigEndian).substr(marked ? 0 : 2);
            const LoadedDocument twin = loadWithEntry(c.entry, utf16, folder, std::string("utf16") + c.extension);
            ASSERT_EQ(utf8.result, 0);
            ASSERT_GT(faceCount(utf8.model()), 0u);
            ASSERT_EQ(twin.result, 0);
            EXPECT_EQ(faceCount(twin.model()), faceCount(utf8.model()));
            EXPECT_EQ(vertexPositions(twin.model()), vertexPositions(utf8.model()));
            ASSERT_EQ(twin.model().objects.size(), utf8.model().objects.size());
            for (std::size_t i = 0; i < utf8.model().objects.size(); ++i)
                EXPECT_EQ(twin.object(i).name, utf8.object(i).name);
        }
    }
}
