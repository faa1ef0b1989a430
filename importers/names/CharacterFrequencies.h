#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// How likely text read in a legacy code page is to be written in that code page's language,
// judged by how common its characters are there. The frequency ranks are generated at build time
// from the tables of Debian's python3-chardet (scripts/name-frequencies).

namespace charfreq {

struct CharRank {
    char32_t character;
    std::uint16_t rank; // 0 the commonest
};

// The share of running text that a language's `count` commonest characters make up.
struct Coverage {
    int count;
    double share;
};

// A language's ranked characters, sorted by character; `inventory` is one past the largest rank.
// The coverage points (rising) are given for the tables of double-byte code pages.
struct RankTable {
    const CharRank* ranks;
    std::size_t count;
    int inventory;
    const Coverage* coverage;
    std::size_t coverageCount;
};

extern const RankTable kSimplifiedChinese;  // GB2312's characters
extern const RankTable kTraditionalChinese; // Big5's
extern const RankTable kJapanese;           // JIS X 0208's (kanji, kana, signs)
extern const RankTable kKorean;             // KS X 1001's Hangul syllables
extern const RankTable kRussian;            // letters above 127 of code page 1251
extern const RankTable kGreek;              // and of code page 1253

// The full-width katakana of the half-width ones U+FF66 to U+FF9D.
inline constexpr std::size_t kHalfWidthKatakanaCount = 0xFF9E - 0xFF66;
extern const char32_t kHalfWidthKatakana[kHalfWidthKatakanaCount];

} // namespace charfreq

// The rank table of a code page's language; null for one without (the Latin code pages).
const charfreq::RankTable* rankTableOfCodePage(int codePage);

// How rare the character `c` is in a name read in a double-byte code page whose language ranks
// its characters in `table` (in nats), beside the characters before and after it.
double doubleByteCharacterCost(const charfreq::RankTable& table, char32_t before, char32_t c, char32_t after);
// The same for a character of a single-byte code page (`table` null where its language ranks no
// letters); `ranked` is set for a letter the table ranks.
double singleByteCharacterCost(int codePage, const charfreq::RankTable* table, char32_t before, char32_t c, char32_t after,
                               bool& ranked);
// Letters of the alphabets the single-byte code pages hold.
bool isSingleByteLetter(char32_t c);
// Characters no name holds: control codes, private and user-defined characters.
bool isNeverInNames(char32_t c);
