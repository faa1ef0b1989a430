#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <unicode/ucharstrie.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>

#include "importers/names/IcuWordTrie.h"

namespace {

// The dictionary's trie as ICU's own data loading opens it.
struct OpenedByIcu {
    OpenedByIcu()
    {
        UErrorCode status = U_ZERO_ERROR;
        data = udata_open(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "brkitr", "dict", "cjdict", &status);
        if (U_FAILURE(status) || !data)
            return;
        const auto* indexes = static_cast<const std::int32_t*>(udata_getMemory(data));
        trie = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(indexes) + indexes[0]);
    }
    ~OpenedByIcu()
    {
        if (data)
            udata_close(data);
    }
    UDataMemory* data = nullptr;
    const char16_t* trie = nullptr;
};

// Walks `units` with both readers, failing at the first result they differ in.
void walkBoth(const char16_t* trie, const std::u16string& units, int& differences)
{
    icu::UCharsTrie icu(trie);
    WordTrieWalk walk(trie);
    for (std::size_t k = 0; k < units.size(); ++k) {
        const UStringTrieResult expected = icu.next(units[k]);
        const UStringTrieResult got = walk.next(units[k]);
        if (expected != got) {
            if (++differences <= 5)
                ADD_FAILURE() << "word of " << units.size() << " units, unit " << k << ": " << got << " for "
                              << expected;
            return;
        }
    }
}

} // namespace

// The dictionary found in the data library's table of contents is the one ICU's data loading
// opens; walking it gives what ICU's own reader gives, for every word of it, for every word with
// its last unit changed (to a unit before it, after it, and one no word holds) and for every
// word cut short.
TEST(IcuWordTrie, IsTheDictionaryIcuOpensAndReadsAsIcuDoes)
{
    const OpenedByIcu icu;
    ASSERT_NE(icu.trie, nullptr);
    const char16_t* trie = icuChineseJapaneseWordTrie();
    ASSERT_EQ(trie, icu.trie);

    UErrorCode status = U_ZERO_ERROR;
    icu::UCharsTrie::Iterator words(trie, 0, status);
    ASSERT_TRUE(U_SUCCESS(status));
    int count = 0, differences = 0;
    while (words.next(status)) {
        const icu::UnicodeString& word = words.getString();
        const std::u16string units(word.getBuffer(), static_cast<std::size_t>(word.length()));
        ++count;
        walkBoth(trie, units, differences);
        std::u16string changed = units;
        for (const char16_t last : {static_cast<char16_t>(units.back() - 1), static_cast<char16_t>(units.back() + 1), u'\u0001'}) {
            changed.back() = last;
            walkBoth(trie, changed, differences);
        }
        walkBoth(trie, units.substr(0, units.size() / 2), differences);
    }
    EXPECT_GT(count, 100'000);
    EXPECT_EQ(differences, 0);

    // 部品 (part) is a word; 品部 is none.
    WordTrieWalk part(trie);
    EXPECT_TRUE(USTRINGTRIE_HAS_VALUE(part.next(u"\u90E8\u54C1", 2)));
    WordTrieWalk none(trie);
    EXPECT_FALSE(USTRINGTRIE_HAS_VALUE(none.next(u"\u54C1\u90E8", 2)));
}
