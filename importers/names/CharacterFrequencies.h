#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// How likely text read in a double-byte code page is to be written in that code page's language,
// judged by how common its characters are there. The costs are generated at build time from the
// frequency tables of Debian's python3-chardet (scripts/name-frequencies), in the form they are
// looked up in.

namespace charfreq {

struct CharCost {
    char32_t character;
    float cost; // how rare the character is in names (a negative log-likelihood in nats)
};

// A language's characters (those of its code page's standard set: GB2312, Big5, JIS X 0208,
// KS X 1001) with their costs, sorted by character; the cost of one of the set the frequency
// table does not rank, of one of the code page's additions to the set (GBK's beyond GB2312, the
// vendors' kanji, UHC's syllables), and that of the hundredth commonest.
struct CostTable {
    const CharCost* costs;
    std::size_t count;
    float unranked;
    float addition;
    float hundredth;
};

extern const CostTable kSimplifiedChinese;  // GB2312's characters
extern const CostTable kTraditionalChinese; // Big5's
extern const CostTable kJapanese;           // JIS X 0208's (kanji, kana, signs)
extern const CostTable kKorean;             // KS X 1001's Hangul syllables
// How rare katakana are among the characters of Japanese text (-log of their share).
extern const double kKatakanaShareCost;

// The full-width katakana of the half-width ones U+FF66 to U+FF9D.
inline constexpr std::size_t kHalfWidthKatakanaCount = 0xFF9E - 0xFF66;
extern const char32_t kHalfWidthKatakana[kHalfWidthKatakanaCount];

} // namespace charfreq

// The cost table of a double-byte code page's language (932, 936, 949, 950); null for another.
const charfreq::CostTable* costTableOfCodePage(int codePage);

// How rare the character `c` is in a name read in a double-byte code page whose language's
// characters cost as `table` says (in nats), beside the characters before and after it.
double doubleByteCharacterCost(const charfreq::CostTable& table, char32_t before, char32_t c, char32_t after);
// Half-width katakana (without their voiced sound marks).
inline bool isHalfWidthKana(char32_t c) { return c >= 0xFF66 && c <= 0xFF9D; }
// The number of words of half-width katakana in a name. The first of them in a file pays for the
// form (kHalfWidthFormCost, what a word of them costs more than in full-width letters); the writer
// who took it for one word took it for the others.
int halfWidthKatakanaWords(std::u32string_view name);
inline constexpr double kHalfWidthFormCost = 2;
// Letters of the alphabets the single-byte code pages hold.
bool isSingleByteLetter(char32_t c);
// Capital and small letters of the single-byte code pages (Latin, Greek, Cyrillic).
bool isCapitalLetter(char32_t c);
bool isSmallLetter(char32_t c);
bool isAsciiLetter(char32_t c);
// Signs that names in single-byte code pages carry: degree, squared and cubed, times, fractions,
// micro, middle dot, section, copyright, registered, trade mark, euro.
bool isNameSign(char32_t c);
// Characters no name holds: control codes, private and user-defined characters, the replacement
// character, the zero-width joiners and the marks that set the direction of writing.
bool isNeverInNames(char32_t c);
