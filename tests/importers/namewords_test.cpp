// Names read in a double-byte code page judged by the words they make: ICU's dictionary for
// Chinese and Japanese (katakana words too, in either width), the Korean word list of
// hunspell-ko. Both dictionaries come with the packages the program depends on.
#include <gtest/gtest.h>

#include "importers/names/NameWords.h"
#include "platform/TextEncoding.h"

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
