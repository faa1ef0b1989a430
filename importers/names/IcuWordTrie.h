#pragma once

#include <cstddef>

#include <unicode/ustringtrie.h>

// ICU's dictionary of Chinese and Japanese words as it lies in ICU's data library, read without
// ICU's code: udata_open sets up caches, search paths and lookups, and the trie's own reader
// pulls in pages of ICU's code, which together cost a process about a megabyte at its first
// legacy name.

// The trie of the dictionary's words (UTF-16 units with a cost for each word), found in place in
// the data library's table of contents. Null where the library holds no such dictionary, or not
// in the form WordTrieWalk reads.
const char16_t* icuChineseJapaneseWordTrie();

// A walk down such a trie from its root, a UTF-16 unit at a time, with the results of
// icu::UCharsTrie::next (the trie's format is ICU's UCharsTrie, written by UCharsTrieBuilder).
class WordTrieWalk {
public:
    explicit WordTrieWalk(const char16_t* trie) : pos_(trie) {}
    // Takes the next unit: whether the units so far are a word (USTRINGTRIE_HAS_VALUE) and whether
    // a longer word starts with them (USTRINGTRIE_HAS_NEXT); once no word starts with them, every
    // further unit gives USTRINGTRIE_NO_MATCH.
    UStringTrieResult next(char16_t unit);
    // The same for the units of `units` in turn, giving the last result.
    UStringTrieResult next(const char16_t* units, std::size_t count);

private:
    UStringTrieResult branchNext(const char16_t* pos, int length, int unit);
    UStringTrieResult stop()
    {
        pos_ = nullptr;
        return USTRINGTRIE_NO_MATCH;
    }
    const char16_t* pos_;
    int remainingMatch_ = -1; // units of a linear-match node still to match, less one
};
