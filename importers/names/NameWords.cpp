#include "importers/names/NameWords.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unicode/utf16.h>

#include "importers/names/CharacterFrequencies.h"
#include "importers/names/IcuWordTrie.h"
#include "importers/names/NameTables.h"
#include "platform/TextEncoding.h"

namespace {

// A run of two or more characters that is a word (or words) of the dictionary, one that is not:
// of the names people give parts in their own language nearly all are (9 in 10 or more), of two
// common characters or syllables read in the wrong code page one in two hundred.
constexpr double kWordFound = kMostWordsTell;
constexpr double kNoWord = 2.5;
// A single Hangul syllable that is a word, one that is not: nearly every one-syllable name is a
// noun, and so are a third of the syllables common Chinese characters read as.
constexpr double kSyllableWordFound = 1;
constexpr double kNoSyllableWord = 2.4;
// A word of two katakana the dictionary holds: so are a quarter of the pairs of half-width
// katakana a Chinese character's two bytes read as (none of the longer ones).
constexpr double kKanaPairFound = 1.2;
// A run of katakana the dictionary does not hold: many katakana names are of products and
// characters it does not know (a quarter of them), but no more than one in four of the pairs a
// Chinese character reads as, and next to none of the longer runs, is a word.
constexpr double kKanaNoWord = 1.2;

bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }
bool isHan(char32_t c)
{
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// ICU's dictionary of Chinese and Japanese words (a character trie of the words, each with its
// cost, which the word break iterator segments by), read in place from ICU's data library.
class ChineseJapaneseWords {
public:
    static const ChineseJapaneseWords& get()
    {
        static const ChineseJapaneseWords words;
        return words;
    }
    ChineseJapaneseWords(const ChineseJapaneseWords&) = delete;
    ChineseJapaneseWords& operator=(const ChineseJapaneseWords&) = delete;

    // Whether the run of Chinese characters `run` is made of words of the dictionary of two or
    // more characters each; nothing when ICU has no dictionary.
    std::optional<bool> madeOfWords(const std::u16string& run) const
    {
        if (!trie_)
            return std::nullopt;
        const auto units = run.size();
        // Which beginnings of the run are made of such words.
        std::vector<bool> made(units + 1, false);
        made[0] = true;
        for (std::size_t from = 0; from < units; ++from) {
            if (!made[from])
                continue;
            WordTrieWalk trie(trie_);
            int characters = 0;
            for (std::size_t to = from; to < units; ++to) {
                const char16_t unit = run[to];
                const UStringTrieResult result = trie.next(unit);
                if (!U16_IS_LEAD(unit))
                    ++characters;
                if (USTRINGTRIE_HAS_VALUE(result) && characters >= 2)
                    made[to + 1] = true;
                if (!USTRINGTRIE_HAS_NEXT(result))
                    break;
            }
        }
        return made[units];
    }
    // Whether `word` is a word of the dictionary; nothing when ICU has none.
    std::optional<bool> holds(const std::u16string& word) const
    {
        if (!trie_)
            return std::nullopt;
        WordTrieWalk trie(trie_);
        return USTRINGTRIE_HAS_VALUE(trie.next(word.data(), word.size()));
    }

private:
    ChineseJapaneseWords() : trie_(icuChineseJapaneseWordTrie()) {}
    const char16_t* trie_ = nullptr;
};

// Katakana, full-width and half-width, with the prolonged sound mark and the voiced sound marks.
bool isKatakana(char32_t c) { return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC || (c >= 0xFF66 && c <= 0xFF9F); }

// Characters as the trie's UTF-16 units (one that is no character as U+FFFD).
std::u16string utf16(std::u32string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const char32_t c : text) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += c < 0x10000 && (c < 0xD800 || c > 0xDFFF) ? static_cast<char16_t>(c) : u'\uFFFD';
        }
    }
    return units;
}

// A word of katakana in full-width letters: half-width ones as their full-width letters, joined
// with the voiced sound marks after them (ｶﾞ as ガ, ﾊﾟ as パ, ｳﾞ as ヴ), as compatibility
// normalisation joins them.
std::u32string fullWidth(std::u32string_view run)
{
    std::u32string word;
    for (const char32_t c : run) {
        if (isHalfWidthKana(c)) {
            word += charfreq::kHalfWidthKatakana[c - 0xFF66];
            continue;
        }
        if ((c == 0xFF9E || c == 0xFF9F) && !word.empty()) {
            char32_t& last = word.back();
            const bool kaToChi = last >= 0x30AB && last <= 0x30C1 && (last - 0x30AB) % 2 == 0;
            const bool tsuTeTo = last == 0x30C4 || last == 0x30C6 || last == 0x30C8;
            const bool haRow = last >= 0x30CF && last <= 0x30DD && (last - 0x30CF) % 3 == 0;
            if (c == 0xFF9E && (kaToChi || tsuTeTo)) {
                ++last;
                continue;
            }
            if (haRow) {
                last += c == 0xFF9E ? 1 : 2;
                continue;
            }
            if (c == 0xFF9E && last == 0x30A6) {
                last = 0x30F4;
                continue;
            }
        }
        word += c == 0xFF70 ? 0x30FC : c == 0xFF9E ? 0x309B : c == 0xFF9F ? 0x309C : c;
    }
    return word;
}

} // namespace

double nameWordsCost(std::u32string_view text, int codePage)
{
    const bool korean = codePage == 949;
    if (!korean && codePage != 932 && codePage != 936 && codePage != 950)
        return 0;
    enum class Run { None, Hangul, Han, Katakana };
    const auto kindOf = [&](char32_t c) {
        if (korean)
            return isHangulSyllable(c) ? Run::Hangul : Run::None;
        if (isHan(c))
            return Run::Han;
        return codePage == 932 && isKatakana(c) ? Run::Katakana : Run::None;
    };
    double against = 0, found = 0;
    for (std::size_t at = 0; at < text.size();) {
        // The next run of Hangul syllables, of Chinese characters or of katakana.
        const std::size_t start = at;
        const Run kind = kindOf(text[at]);
        if (kind == Run::None) {
            ++at;
            continue;
        }
        while (at < text.size() && kindOf(text[at]) == kind)
            ++at;
        const std::u32string_view run = text.substr(start, at - start);
        switch (kind) {
        case Run::Hangul:
            if (const std::optional<bool> word = NameTables::get().holdsKoreanWord(run)) {
                if (!*word)
                    against += run.size() > 1 ? kNoWord : kNoSyllableWord;
                else
                    found = std::max(found, run.size() > 1 ? kWordFound : kSyllableWordFound);
            }
            break;
        case Run::Han:
            if (run.size() < 2)
                break; // every character is a word of one
            if (const std::optional<bool> words = ChineseJapaneseWords::get().madeOfWords(utf16(run))) {
                if (!*words)
                    against += kNoWord;
                else
                    found = std::max(found, kWordFound);
            }
            break;
        case Run::Katakana: {
            const std::u32string word = fullWidth(run);
            if (word.size() < 2)
                break;
            if (const std::optional<bool> held = ChineseJapaneseWords::get().holds(utf16(word))) {
                if (!*held)
                    against += kKanaNoWord;
                else
                    found = std::max(found, word.size() > 2 ? kWordFound : kKanaPairFound);
            }
            break;
        }
        case Run::None: break;
        }
    }
    return against > 0 ? against : -found;
}
