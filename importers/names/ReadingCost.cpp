#include "importers/names/ReadingCost.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "importers/names/CharacterFrequencies.h"
#include "importers/names/NameTables.h"
#include "importers/names/NameWords.h"
#include "platform/TextEncoding.h"

namespace {

// A capital right after a small letter (Latin names mix cases, but seldom so).
constexpr double kCapitalAfterSmallCost = 3;
// Signs of single-byte code pages: those names carry (degree, squared, times, ...) and others,
// more for one right after another character above 127 or a small letter.
constexpr double kNameSignCost = 9;
constexpr double kOtherSignCost = 12;
constexpr double kSignBesideLetterCost = 3;
// A sign between two letters, inside what would be a word.
constexpr double kSignInWordCost = 6;
// A letter that the language does not write (or of another script): as unlikely as a pair of
// letters no word of it holds, and more.
constexpr double kForeignLetter = 12;
// A short word that the language's dictionary does not hold: the names people give parts are
// mostly words in their dictionary form.
constexpr double kUnlistedShortWord = 2.5;
// A word of one letter above 127 (in names, single letters are Latin ones: L, R, A).
constexpr double kOneLetterWord = 3;
// A letter of another script than Latin standing alone between the ASCII separators of a name
// that holds a Latin word: names mix such scripts with Latin letters as whole words, while the
// signs of a code page (a times sign, a fraction, a degree) stand so among Latin ones.
constexpr double kLoneForeignLetter = 4;
// A half-width katakana standing so alone in a name that holds a Latin word: a kana alone is a
// syllable, no word, and half-width katakana name things in runs of them.
constexpr double kLoneHalfWidthKana = 10;
// Without the letter tables, a letter above 127 of a single-byte reading.
constexpr double kLetterWithoutTables = 6;

bool isAsciiSeparator(char32_t c) { return c < 0x80 && !isAsciiLetter(c); }
bool isWordLetter(char32_t c) { return isAsciiLetter(c) || (c >= 0x80 && isSingleByteLetter(c)); }

// The small letter of a capital of the single-byte code pages' alphabets (the Turkish dotted and
// dotless i by `turkish`); the letter itself when it is none.
char32_t smallLetter(char32_t c, bool turkish)
{
    if (c < 0x80) {
        if (turkish && c == 'I')
            return 0x131;
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    }
    if (c == 0x130)
        return turkish ? U'i' : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17E && isCapitalLetter(c))
        return c + 1;
    // Vietnamese: the horned O and U, and the letters of Latin Extended Additional (pairs of a
    // capital and its small letter).
    if (c == 0x1A0 || c == 0x1AF)
        return c + 1;
    if (((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) && c % 2 == 0)
        return c + 1;
    if (c >= 0x391 && c <= 0x3AB)
        return c + 0x20;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x490 && c <= 0x4BF && c % 2 == 0)
        return c + 1;
    return c;
}

// The cost of one word (a run of letters) as a word of `language`: its letters one after another
// from the word's start to its end.
double wordCost(std::u32string_view word, const LetterPairs& language)
{
    const bool turkish = language.turkish();
    double cost = 0;
    int before = 0;
    char32_t last = 0;
    bool foreign = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char32_t c = word[i];
        if (isCapitalLetter(c) && isSmallLetter(last))
            cost += kCapitalAfterSmallCost;
        last = c;
        const int letter = language.letterOf(smallLetter(c, turkish));
        // A capital before a small letter begins a part of the word (the D of McDonald, the
        // Board of PCBoard): the letters before it end one, and it starts the next. So a letter
        // that begins no word of the language (the soft sign Ь of Russian) stands as a capital
        // only among capitals.
        if (before != 0 && letter != 0 && isCapitalLetter(c) && i + 1 < word.size() && isSmallLetter(word[i + 1])) {
            cost += language.pairCost(before, 0);
            before = 0;
        }
        if (letter == 0) {
            cost += kForeignLetter;
            before = 0;
            foreign = true;
            continue;
        }
        cost += language.pairCost(before, letter);
        before = letter;
    }
    if (before != 0)
        cost += language.pairCost(before, 0);
    // A short word the language's dictionary holds is as likely as any word of it, however its
    // letters follow each other; one it does not hold (one of a letter it does not write among
    // them) is less likely than its letters say.
    if (word.size() < kShortestListedWord || word.size() > kLongestListedWord)
        return cost;
    const std::optional<double> listed = language.listedWordCost();
    if (!listed || std::none_of(word.begin(), word.end(), [](char32_t c) { return c >= 0x80; }))
        return cost;
    if (!foreign) {
        char32_t small[kLongestListedWord];
        for (std::size_t i = 0; i < word.size(); ++i)
            small[i] = smallLetter(word[i], turkish);
        if (language.lists(std::u32string_view(small, word.size())))
            return std::min(cost, *listed);
    }
    return cost + kUnlistedShortWord;
}

double signCost(char32_t before, char32_t c, char32_t after)
{
    return (isNameSign(c) ? kNameSignCost : kOtherSignCost) + (before >= 0x80 || isSmallLetter(before) ? kSignBesideLetterCost : 0) +
           (isWordLetter(before) && isWordLetter(after) ? kSignInWordCost : 0);
}

// Whether the name holds a part of two or more ASCII letters alone between its separators.
bool holdsLatinWord(std::u32string_view name)
{
    std::size_t letters = 0;
    bool other = false;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const char32_t c = i < name.size() ? name[i] : U' ';
        if (!isAsciiSeparator(c)) {
            letters += isAsciiLetter(c);
            other = other || !isAsciiLetter(c);
            continue;
        }
        if (!other && letters >= 2)
            return true;
        letters = 0;
        other = false;
    }
    return false;
}

// Calls `part` for each part of the name between ASCII separators that holds a character above 127.
template <typename Part>
void forEachPartAbove127(std::u32string_view name, Part part)
{
    for (std::size_t start = 0; start < name.size();) {
        if (isAsciiSeparator(name[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        bool high = false;
        for (; end < name.size() && !isAsciiSeparator(name[end]); ++end)
            high = high || name[end] >= 0x80;
        if (high)
            part(name.substr(start, end - start));
        start = end;
    }
}

// The cost of a single-byte reading of one name as words of `language` (null: without the tables):
// in each part between ASCII separators that holds a character above 127, its words (runs of
// letters, ASCII ones too) by how their letters follow each other, its signs as signs.
double singleByteNameCost(std::u32string_view name, const LetterPairs* language)
{
    double cost = 0;
    int latinWord = -1; // not looked for yet
    forEachPartAbove127(name, [&](std::u32string_view part) {
        if (part.size() == 1 && part[0] >= 0x370 && isSingleByteLetter(part[0])) {
            if (latinWord < 0)
                latinWord = holdsLatinWord(name);
            cost += latinWord ? kLoneForeignLetter : 0;
        }
        for (std::size_t i = 0; i < part.size();) {
            if (!isWordLetter(part[i])) {
                cost += signCost(i > 0 ? part[i - 1] : U' ', part[i], i + 1 < part.size() ? part[i + 1] : U' ');
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < part.size() && isWordLetter(part[j]))
                ++j;
            const std::u32string_view word = part.substr(i, j - i);
            if (language) {
                cost += wordCost(word, *language);
                if (word.size() == 1 && word[0] >= 0x80)
                    cost += kOneLetterWord;
            } else {
                cost += kLetterWithoutTables * static_cast<double>(std::count_if(word.begin(), word.end(), [](char32_t c) { return c >= 0x80; }));
            }
            i = j;
        }
    });
    return cost;
}

// The cost of a double-byte reading of one name: its characters above 127, and the runs of Latin
// letters that stand in one part with them (a Chinese character's second byte may be one) as
// words of Latin letters (`latin`, the English letter pairs; null without the tables).
double doubleByteNameCost(std::u32string_view name, const charfreq::CostTable& table, const LetterPairs* latin)
{
    double cost = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] >= 0x80)
            cost += doubleByteCharacterCost(table, i > 0 ? name[i - 1] : U'\n', name[i], i + 1 < name.size() ? name[i + 1] : U'\n');
    int latinWord = -1; // not looked for yet
    forEachPartAbove127(name, [&](std::u32string_view part) {
        if (part.size() == 1 && isHalfWidthKana(part[0])) {
            if (latinWord < 0)
                latinWord = holdsLatinWord(name);
            cost += latinWord ? kLoneHalfWidthKana : 0;
        }
        if (latin)
            for (std::size_t k = 0; k < part.size();) {
                if (!isAsciiLetter(part[k])) {
                    ++k;
                    continue;
                }
                std::size_t end = k;
                while (end < part.size() && isAsciiLetter(part[end]))
                    ++end;
                cost += wordCost(part.substr(k, end - k), *latin);
                k = end;
            }
    });
    return cost;
}

} // namespace

std::optional<double> namesCost(std::u32string_view names, int codePage, double limit, const LetterPairs* language)
{
    const charfreq::CostTable* table = costTableOfCodePage(codePage);
    static const LetterPairs* const english = NameTables::get().language("en");
    const LetterPairs* latin = table ? english : nullptr;
    // The words of the names of a double-byte reading may yet tell for it, each name by at most
    // kMostWordsTell: the reading is given up only once its characters cost that much more.
    const double wordsMayTell = table ? kMostWordsTell * static_cast<double>(1 + std::count(names.begin(), names.end(), U'\n')) : 0;
    double cost = 0;
    int halfWidthWords = 0;
    for (std::size_t start = 0; start <= names.size();) {
        const std::size_t end = std::min(names.find(U'\n', start), names.size());
        const std::u32string_view name = names.substr(start, end - start);
        start = end + 1;
        if (std::any_of(name.begin(), name.end(), isNeverInNames))
            return std::nullopt;
        if (table) {
            cost += doubleByteNameCost(name, *table, latin) + nameWordsCost(name, codePage);
            // Each word of half-width katakana paid for the form; all of a file's but one are
            // refunded.
            const int words = halfWidthKatakanaWords(name);
            cost -= kHalfWidthFormCost * (words - (halfWidthWords == 0 && words > 0));
            halfWidthWords += words;
        } else {
            cost += singleByteNameCost(name, language);
        }
        if (cost >= limit + wordsMayTell)
            return std::nullopt;
    }
    if (cost >= limit)
        return std::nullopt;
    return cost;
}

std::optional<double> namesCost(std::string_view utf8, int codePage, double limit, const LetterPairs* language)
{
    return namesCost(utf8ToUtf32(utf8), codePage, limit, language);
}

bool readingTells(std::string_view utf8, int codePage)
{
    const std::vector<const LetterPairs*> languages = NameTables::get().languagesOf(codePage);
    if (languages.empty())
        return true;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = nextUtf8CodePoint(utf8, at);
        if (c < 0x80)
            continue;
        if (isNameSign(c))
            return true;
        for (const LetterPairs* language : languages)
            if (language->letterOf(smallLetter(c, language->turkish())) != 0)
                return true;
    }
    return false;
}

bool writesLetters(std::u32string_view reading, const LetterPairs& language)
{
    return std::all_of(reading.begin(), reading.end(), [&language](char32_t c) {
        return c < 0x80 || !isSingleByteLetter(c) || language.letterOf(smallLetter(c, language.turkish())) != 0;
    });
}
