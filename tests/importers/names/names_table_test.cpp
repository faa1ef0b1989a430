// The table of part names in legacy code pages: the names of twenty languages (tests/data/names),
// each alone and in files of 2, 3 and 5 names, in every reader that takes names as bytes (OBJ with
// its material library, Metasequoia, LightWave, 3DS, DXF), under every interface language with a
// neutral locale and under each name's own locale, counting the names read right in every cell
// (language x reader x file size x setting). Every cell of the table's names must reach its floor
// (tests/data/names/floors.tsv, the counts of earlier versions of the program), and under a
// name's own interface or locale every name must be read right in files of two or more, and 98 in
// a hundred alone. The held-out names are counted and written with the rest, never held to a
// floor here: they show how names nobody tuned the judgement on fare.
//
// The test runs the settings PLIVOTA_NAMES_SETTINGS names ("en,ja", "all" for every one; the
// English, Japanese and German interfaces and each name's own locale when it names none): CTest
// runs every setting, each as a test of its own, in the release tree, and under the sanitizers
// each name's own locale alone, which holds every language's floors and the own-language rule.
// scripts/names-table runs every setting, each in a process of its own, writes the counts
// (PLIVOTA_NAMES_TABLE_OUT) and prints them beside those of earlier versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ImportTestFiles.h"
#include "NamedModelFiles.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"

namespace {

struct Language {
    const char* code; // of the names' file, tests/data/names/<code>.txt
    int codePage;
    int ownInterface; // -1 none
    const char* ownLocale;
};

const Language kLanguages[] = {
    {"zh_CN", 936, LangChinese, "zh_CN.UTF-8"},    {"zh_TW", 950, -1, "zh_TW.UTF-8"},
    {"ja", 932, LangJapanese, "ja_JP.UTF-8"},      {"ko", 949, -1, "ko_KR.UTF-8"},
    {"cs", 1250, -1, "cs_CZ.UTF-8"},               {"pl", 1250, -1, "pl_PL.UTF-8"},
    {"hu", 1250, -1, "hu_HU.UTF-8"},               {"ru", 1251, -1, "ru_RU.UTF-8"},
    {"el", 1253, -1, "el_GR.UTF-8"},               {"tr", 1254, -1, "tr_TR.UTF-8"},
    {"lt", 1257, -1, "lt_LT.UTF-8"},               {"de", 1252, LangGerman, "de_DE.UTF-8"},
    {"fr", 1252, LangFrench, "fr_FR.UTF-8"},       {"es", 1252, LangSpanish, "es_ES.UTF-8"},
    {"pt", 1252, LangPortuguese, "pt_PT.UTF-8"},   {"sv", 1252, -1, "sv_SE.UTF-8"},
    {"fi", 1252, -1, "fi_FI.UTF-8"},               {"mk", 1251, -1, "mk_MK.UTF-8"},
    {"ur", 1256, -1, "ur_PK.UTF-8"},               {"ku", 1254, -1, "ku_TR.UTF-8"},
};

// A person's setting: an interface language with a neutral locale, or the English interface with
// the name's own locale.
struct Setting {
    const char* key;
    int interface;
    bool ownLocale;
};

const Setting kSettings[] = {
    {"en", LangEnglish, false}, {"ja", LangJapanese, false}, {"zh", LangChinese, false}, {"es", LangSpanish, false},
    {"de", LangGerman, false},  {"fr", LangFrench, false},   {"pt", LangPortuguese, false}, {"locale", LangEnglish, true},
};
// The settings the test runs unless told otherwise.
const char* const kUsualSettings = "en,ja,de,locale";

const char* const kNeutralLocale = "C.UTF-8";

const int kFileSizes[] = {1, 2, 3, 5};

struct Names {
    std::vector<Name> table, heldOut;
};

// The names of a language's file: blank-separated, "#" notes, the held-out ones after "## held out".
Names namesOf(const Language& language)
{
    std::ifstream in(testDataFolder() / "names" / (std::string(language.code) + ".txt"));
    EXPECT_TRUE(in) << "no names of " << language.code;
    Names names;
    bool heldOut = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("## held out", 0) == 0)
            heldOut = true;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            (heldOut ? names.heldOut : names.table).push_back(nameIn(word, language.codePage));
    }
    return names;
}

// The names in an order that mixes their kinds (the files list them by kind), the same every run.
std::vector<Name> mixed(std::vector<Name> names)
{
    std::uint32_t state = 12345;
    for (std::size_t i = names.size(); i > 1; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(names[i - 1], names[(state >> 8) % i]);
    }
    return names;
}

// The names of one file as read, in the order written. An OBJ file uses a material of each name
// from its library (m.mtl), and a name whose material is missing from the materials read is read
// as "(material)".
std::vector<std::string> readNames(const NamedReader& reader, const std::vector<Name>& names,
                                   const std::filesystem::path& folder)
{
    const std::string name = std::string("m") + reader.extension;
    if (reader.reader != kObj)
        return objectNamesRead(loadWithEntry(reader.entry, reader.file(names), folder, name));
    writeAll(folder / "m.mtl", mtlNamed(names));
    const LoadedDocument l = loadWithEntry(reader.entry, objNamed(names, "m.mtl"), folder, name);
    std::set<std::string> materials;
    for (const CMaterial* material : l.model().materials)
        materials.insert(material->name);
    std::vector<std::string> read = objectNamesRead(l);
    for (std::string& objectName : read)
        if (materials.count(objectName) == 0)
            objectName += " (material)";
    return read;
}

struct Cell {
    int right = 0, total = 0;
    std::vector<std::string> misread; // the first few
};

// Key of a cell: language, reader, file size, setting, part ("table" or "held").
using CellKey = std::string;
CellKey cellKey(const char* language, const char* reader, int size, const char* setting, const char* part)
{
    return std::string(language) + "\t" + reader + "\t" + std::to_string(size) + "\t" + setting + "\t" + part;
}

// Counts one cell: the names alone or in files of `size`, every name in at least one file (the last
// file takes names from the start again).
Cell countCell(const NamedReader& reader, const std::vector<Name>& names, int size, const std::filesystem::path& folder)
{
    Cell cell;
    const std::size_t n = names.size();
    const std::size_t k = static_cast<std::size_t>(size);
    for (std::size_t at = 0; at < n; at += k) {
        std::vector<Name> file;
        for (std::size_t i = 0; i < k; ++i)
            file.push_back(names[(at + i) % n]);
        const std::vector<std::string> read = readNames(reader, file, folder);
        for (std::size_t i = 0; i < file.size(); ++i) {
            ++cell.total;
            if (i < read.size() && read[i] == file[i].text) {
                ++cell.right;
            } else if (cell.misread.size() < 8) {
                cell.misread.push_back(file[i].text + " as " + (i < read.size() ? read[i] : std::string("nothing")));
            }
        }
    }
    return cell;
}

std::vector<std::string> listOf(const std::string& text)
{
    std::vector<std::string> items;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// The floors of the cells: of "language reader size setting part count count" lines, the larger
// of the two earlier versions' counts.
std::map<CellKey, int> floors()
{
    std::map<CellKey, int> found;
    std::ifstream in(testDataFolder() / "names" / "floors.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t last = line.rfind('\t');
        const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : line.rfind('\t', last - 1);
        if (before != std::string::npos)
            found[line.substr(0, before)] = std::max(std::atoi(line.c_str() + before + 1), std::atoi(line.c_str() + last + 1));
    }
    return found;
}

} // namespace

TEST(NamesTable, EveryCellReachesItsFloorAndOwnNamesReadRight)
{
    const char* settingsAsked = std::getenv("PLIVOTA_NAMES_SETTINGS");
    std::vector<std::string> settings = listOf(settingsAsked ? settingsAsked : kUsualSettings);
    if (settings == std::vector<std::string>{"all"}) {
        settings.clear();
        for (const Setting& s : kSettings)
            settings.push_back(s.key);
    }
    const char* out = std::getenv("PLIVOTA_NAMES_TABLE_OUT");
    std::ofstream counts;
    if (out)
        counts.open(out);
    const std::map<CellKey, int> floorOf = floors();
    const std::filesystem::path folder = makeTempFolder("names");
    for (const Language& language : kLanguages) {
        const Names names = namesOf(language);
        ASSERT_GE(names.table.size(), 100u) << language.code;
        const std::vector<Name> table = mixed(names.table), heldOut = mixed(names.heldOut);
        for (const Setting& setting : kSettings) {
            if (std::find(settings.begin(), settings.end(), setting.key) == settings.end())
                continue;
            InterfaceLanguage interface(setting.interface, folder);
            ASSERT_TRUE(setting.interface == LangEnglish || interface.ok());
            LocaleEnvironment locale(setting.ownLocale ? language.ownLocale : kNeutralLocale);
            const bool own = setting.ownLocale || setting.interface == language.ownInterface;
            for (const NamedReader& reader : kNamedReaders)
                for (const int size : kFileSizes)
                    for (const char* part : {"table", "held"}) {
                        const std::vector<Name>& list = part[0] == 't' ? table : heldOut;
                        const Cell cell = countCell(reader, list, size, folder);
                        const CellKey key = cellKey(language.code, reader.key, size, setting.key, part);
                        if (counts.is_open())
                            counts << key << "\t" << cell.right << "\t" << cell.total << "\n";
                        SCOPED_TRACE(key);
                        const auto floor = floorOf.find(key);
                        if (part[0] == 't' && floor != floorOf.end()) {
                            EXPECT_GE(cell.right, floor->second) << "misread: " << joined(cell.misread);
                        }
                        if (own && part[0] == 't') {
                            if (size > 1) {
                                EXPECT_EQ(cell.right, cell.total)
                                    << "misread: " << joined(cell.misread);
                            } else {
                                EXPECT_GE(cell.right * 50, cell.total * 49) << "misread: " << joined(cell.misread);
                            }
                        }
                    }
        }
    }
}
