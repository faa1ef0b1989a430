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

// How unlikely (a negative log-likelihood in nats, smaller is likelier) it is that `utf8`, the
// names of a file read in `codePage` (one per line), are what a writer of that code page's
// language meant: the sum over their characters above 127 of how rare each is in the language,
// with letters that do not go together (a capital after a small letter, a letter of another
// script or a Chinese character right beside Latin letters, signs between letters) made rarer,
// and a reading in a single-byte code page rarer still when no one of its languages writes all
// its letters above 127 (a file's names are written in one language; the alphabets are
// fontconfig's orthographies). A reading in a double-byte code page is weighed by the words its
// names make, too (nameWordsCost).
// Nothing when the reading holds characters names never do (control codes, private characters),
// or, in a code page whose language ranks its letters (Russian, Greek), none that it ranks; nothing
// too once the cost reaches `limit`.
inline constexpr double kNoCostLimit = 1e300;
std::optional<double> namesCost(std::string_view utf8, int codePage, double limit = kNoCostLimit);
