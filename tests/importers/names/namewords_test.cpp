// Names read in a double-byte code page judged by the words they make: ICU's dictionary for
// Chinese and Japanese (katakana words too, in either width), and for Korean the words of the
// name tables' file (plivota6_names.dat), which the build makes beside the program from the
// Hunspell word lists it depends on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "importers/names/NameTables.h"
#include "importers/names/NameWords.h"
#include "platform/TextEncoding.h"
#include "tests/support/TestEnv.h"

TEST(NameWords, DictionariesTellWordsFromCharactersThatMakeNone)
{
    const struct {
        const char* name;
        int codePage;
        int sign; // -1 for the reading, +1 against it, 0 nothing told
    } cases[] = {
        {"背部", 936, -1},   {"頭髮", 950, -1},    {"ロボット_頭部", 932, -1}, {"スカート", 932, -1},
        {"ｽｶｰﾄ", 932, -1},   {"몸통", 949, -1},    {"땅", 949, -1},             {"弧碍", 936, 1},
        {"儘儃僢僩", 936, 1}, {"ｶﾑｲｱ", 932, 1},     {"교꼬", 949, 1},            {"졌", 949, 1},
        {"头", 936, 0},      {"Würfel", 1252, 0}, {"part_1", 936, 0},
    };
    for (const auto& c : cases) {
        const double cost = nameWordsCost(utf8ToUtf32(c.name), c.codePage);
        EXPECT_EQ((cost > 0) - (cost < 0), c.sign) << c.name << " in " << c.codePage;
        EXPECT_GE(cost, -kMostWordsTell) << c.name;
    }
}

// The short words of the single-byte languages' dictionaries, as the tables beside the program
// hold them: a word in its own language only, in small letters, a final sigma as a sigma.
TEST(NameWords, ShortWordsOfEachDictionary)
{
    const struct {
        const char* language;
        const char* word;
        bool listed;
    } cases[] = {
        {"cs", "zeď", true},   {"cs", "sýr", true},    {"tr", "sır", true},    {"pl", "ćma", true},
        {"el", "ώμος", true},  {"ru", "ёлка", true},   {"de", "tür", true},    {"nl", "zeï", false},
        {"da", "høeb", false}, {"tr", "sýr", false},   {"cs", "sır", false},   {"pl", "æma", false},
        {"he", "גמל", true},   {"et", "võti", true},   {"is", "kýr", true},    {"et", "vőti", false},
    };
    for (const auto& c : cases) {
        const LetterPairs* language = NameTables::get().language(c.language);
        ASSERT_NE(language, nullptr) << c.language;
        ASSERT_TRUE(language->listedWordCost()) << c.language;
        EXPECT_EQ(language->lists(utf8ToUtf32(c.word)), c.listed) << c.word << " in " << c.language;
    }
}

// A full short words' set of the right form (each word's search bounded by the longest one its
// file gives) ends each search.
TEST(NameWords, FullSetOfShortWordsEndsItsSearch)
{
    std::string file = "PLVNAMES";
    std::string rest;
    const auto u32 = [&rest](std::uint32_t v) { rest.append(reinterpret_cast<const char*>(&v), 4); };
    std::string letters = std::string("cs\0\0\0\0\0\0", 8) + std::string("\xE2\x04\0\0", 4) + std::string(2, '\xFF');
    std::string words;
    const auto wordsU32 = [&words](std::uint32_t v) { words.append(reinterpret_cast<const char*>(&v), 4); };
    wordsU32(1); // one language
    wordsU32(1); // two slots
    wordsU32(2); // searched through both
    words += std::string("cs\0\0\0\0\0\0", 8);
    const float cost = 12;
    words.append(reinterpret_cast<const char*>(&cost), 4);
    wordsU32(5);
    wordsU32(7);
    const std::uint32_t headBytes = 32 + 2 * 28 + 2 * 8;
    const std::uint32_t lettersAt = headBytes, wordsAt = lettersAt + 16;
    letters.resize(16, '\0');
    u32(2); // version
    u32(wordsAt + static_cast<std::uint32_t>(words.size()));
    u32(2); // sections
    u32(2); // pieces
    const auto entry = [&](std::uint32_t kind, std::uint32_t at, std::uint32_t bytes, std::uint32_t piece, std::uint32_t codePage,
                           const char* language) {
        u32(kind);
        u32(at);
        u32(bytes);
        u32(piece);
        u32(codePage | 10u << 16); // pieces of 1 KB
        rest += std::string(language).append(8 - std::strlen(language), '\0');
    };
    entry(1, lettersAt, 14, 0, 1250, "cs");
    entry(3, wordsAt, static_cast<std::uint32_t>(words.size()), 1, 0, "");
    const auto sum = [&u32](const std::string& bytes) {
        const std::uint64_t s = nameTablesChecksum(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        u32(static_cast<std::uint32_t>(s));
        u32(static_cast<std::uint32_t>(s >> 32));
    };
    sum(letters.substr(0, 14));
    sum(words);
    const std::uint64_t headSum = nameTablesChecksum(reinterpret_cast<const unsigned char*>(rest.data()), 16 + 2 * 28);
    file.append(reinterpret_cast<const char*>(&headSum), 8);
    file += rest + letters + words;
    const std::filesystem::path path = makeTempFolder("words") / "full.dat";
    std::ofstream(path, std::ios::binary) << file;
    const NameTables tables(path);
    ASSERT_NE(tables.language("cs"), nullptr);
    EXPECT_EQ(tables.language("cs")->listedWordCost(), 12.0);
    EXPECT_FALSE(tables.language("cs")->lists(U"abc"));
    EXPECT_FALSE(tables.faulty());
}
