// The name tables' file (plivota6_names.dat) as it may lie on a person's disk: missing, cut,
// emptied, of the right form with other contents, with one section damaged, or written over while
// the program reads it. Every model still opens, the program says once that the file failed, and
// names are judged without what failed (the sections that check stay in use). And where the
// program looks for the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ImportTestFiles.h"
#include "NamedModelFiles.h"
#include "importers/ImportFormats.h"
#include "importers/names/NameTables.h"
#include "platform/Paths.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNameTablesFaultString = 1116;

// The tables the build made, beside this test.
std::string builtTables()
{
    std::ifstream in(programFolder() / kNameTablesFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t u32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The place of a section of the file (its kind, and its language for a letter section), from the
// entries of its head (32 bytes, then 28 for each section: kind, offset, size, ..., language).
struct Place {
    std::size_t offset = 0, bytes = 0;
};
Place sectionOf(const std::string& tables, std::uint32_t kind, const std::string& language = {})
{
    const std::uint32_t sections = u32At(tables, 24);
    for (std::uint32_t s = 0; s < sections; ++s) {
        const std::size_t entry = 32 + 28 * std::size_t{s};
        if (u32At(tables, entry) == kind && tables.compare(entry + 20, language.size(), language) == 0)
            return {u32At(tables, entry + 4), u32At(tables, entry + 8)};
    }
    ADD_FAILURE() << "no section of kind " << kind << " " << language;
    return {};
}

// Model files whose names the tables tell: without them Russian reads as code page 1252, Greek as
// Cyrillic, and Czech and Turkish letters as those of other code pages.
struct ModelOfNames {
    const char* what;
    std::vector<Name> names;
};
const std::vector<ModelOfNames>& modelsOfNames()
{
    static const std::vector<ModelOfNames> models = {
        {"Russian", {nameIn("Стена_кухни", 1251), nameIn("Крыша_дома", 1251)}},
        {"Greek", {nameIn("θόλος", 1253)}},
        {"Czech", {nameIn("dveře", 1250), nameIn("kočka", 1250), nameIn("tető", 1250)}},
        {"Turkish", {nameIn("sandık", 1254), nameIn("kayık", 1254)}},
        {"Korean", {nameIn("뚜껑", 949)}},
    };
    return models;
}

// Opens each model in turn through the import table; the names read for each (none when it failed).
std::vector<std::vector<std::string>> openModels(const fs::path& folder, const std::vector<ModelOfNames>& models)
{
    std::vector<std::vector<std::string>> read;
    for (const ModelOfNames& model : models) {
        const fs::path file = writeTestFile(folder, std::string(model.what) + ".obj", objNamed(model.names));
        LoadedDocument loaded;
        loaded.doc->model = new CModel(loaded.doc.get());
        loaded.result = importModelFile(file, loaded.doc.get(), false);
        EXPECT_EQ(loaded.result, 0) << model.what;
        read.push_back(objectNamesRead(loaded));
    }
    return read;
}

} // namespace

TEST(NameTablesFile, EveryModelOpensAndAFileThatFailsSaysSoOnce)
{
    const std::string built = builtTables();
    ASSERT_GT(built.size(), 4096u) << "the name tables were not found beside the test";
    const Place czech = sectionOf(built, 1, "cs");
    const Place shortWords = sectionOf(built, 3);
    const std::size_t headBytes = czech.offset; // the first section
    const struct {
        const char* what;
        std::function<std::optional<std::string>(std::string)> spoil; // nothing: no file
        bool fails;
        const char* misread; // the model whose names may read wrong, "*" every one
    } cases[] = {
        {"whole", [](std::string bytes) { return bytes; }, false, ""},
        {"missing", [](std::string) { return std::nullopt; }, true, "*"},
        {"cut", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }, true, "*"},
        {"emptied", [](std::string) { return std::string(); }, true, "*"},
        // Its head as the build made it, every section of other bytes: a short words' set with
        // no empty slot among them.
        {"other contents",
         [&](std::string bytes) {
             std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(headBytes), bytes.end(), '\x01');
             return bytes;
         },
         true, "*"},
        {"one bad section",
         [&](std::string bytes) {
             bytes[czech.offset + czech.bytes / 2] ^= 0x40;
             return bytes;
         },
         true, "Czech"},
        {"bad short words",
         [&](std::string bytes) {
             for (std::size_t at = shortWords.offset + 4096; at < shortWords.offset + shortWords.bytes; at += 4096)
                 bytes[at] ^= 0x21;
             return bytes;
         },
         true, "*"},
    };
    const std::vector<ModelOfNames>& models = modelsOfNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = makeTempFolder("tables");
        const fs::path file = folder / kNameTablesFile;
        if (const std::optional<std::string> bytes = c.spoil(built))
            std::ofstream(file, std::ios::binary) << *bytes;
        NameTables::useFile(file);
        RecordingCoreUi ui;
        // Twice over: the second time says nothing more.
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<std::vector<std::string>> read = openModels(folder, models);
            for (std::size_t m = 0; m < models.size(); ++m) {
                if (std::string(c.misread) != "*" && c.misread != std::string(models[m].what)) {
                    EXPECT_EQ(read[m], textsOf(models[m].names)) << models[m].what;
                }
            }
        }
        EXPECT_EQ(ui.count(kNameTablesFaultString), c.fails ? 1 : 0);
        if (c.fails) {
            EXPECT_NE(ui.messages.at(0).text.find(file.string()), std::string::npos) << ui.messages.at(0).text;
        }
    }
}

// A copy written over the file while the program runs (as an update may) is no file the program
// read its first pieces from: the pieces it reads after that fail their check, and say so once.
TEST(NameTablesFile, WrittenOverWhileOpenSaysSoOnce)
{
    const std::string built = builtTables();
    ASSERT_GT(built.size(), 4096u);
    const fs::path folder = makeTempFolder("tables");
    const fs::path file = folder / kNameTablesFile;
    std::ofstream(file, std::ios::binary) << built;
    NameTables::useFile(file);
    RecordingCoreUi ui;
    const std::vector<ModelOfNames>& models = modelsOfNames();
    const std::vector<ModelOfNames> first(models.begin(), models.begin() + 1);
    EXPECT_EQ(openModels(folder, first)[0], textsOf(models[0].names));
    EXPECT_EQ(ui.count(kNameTablesFaultString), 0);
    for (const std::string& over : {built.substr(0, built.size() / 3), std::string(built.size(), '\x01')}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << over;
        openModels(folder, models);
    }
    EXPECT_EQ(ui.count(kNameTablesFaultString), 1);
}

// The program looks for the file in its installed data folder, then beside itself: a prefix whose
// data folder holds none (an empty share/plivota6/) still finds the copy beside the program.
TEST(NameTablesFile, FoundInTheDataFolderThenBesideTheProgram)
{
    const fs::path root = makeTempFolder("prefix");
    for (const char* folder : {"a/bin", "a/share/plivota6", "b/bin", "b/share/plivota6", "c/bin", "d/app"})
        fs::create_directories(root / folder);
    for (const char* file : {"a/share/plivota6", "a/bin", "b/bin", "d/app"})
        std::ofstream(root / file / kNameTablesFile) << "x";
    const struct {
        const char* program;
        const char* found;
    } cases[] = {
        {"a/bin", "a/share/plivota6"}, // both: the data folder's
        {"b/bin", "b/bin"},            // an empty data folder: beside the program
        {"c/bin", "c/bin"},            // none: where it would be
        {"d/app", "d/app"},            // not installed
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameTablesFileFor(root / c.program), root / c.found / kNameTablesFile) << c.program;
}
