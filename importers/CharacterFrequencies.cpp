#include "importers/CharacterFrequencies.h"

#include <algorithm>
#include <cmath>

#include "platform/TextEncoding.h"

namespace {

using charfreq::RankTable;

// Characters are taken as drawn from a Zipf distribution over their ranks, flattened (names are
// words of things, which spread over more characters than running text, whose commonest
// characters are particles): the likelihood of rank r is (r + kRankOffset)^-kFlattening, scaled
// to sum to one over the language's ranks.
constexpr double kRankOffset = 32;
constexpr double kFlattening = 0.75;
// A character of the language that its table does not rank is rarer than the rarest ranked one.
constexpr double kUnrankedCost = 2;
// A sign (not a letter) in a name, beyond the rarity of the characters it stands among.
constexpr double kDoubleByteSignCost = 4;
// Half-width katakana take one byte where a double-byte character takes two: each costs a share
// of its full-width letter, and a little for being the rarer form.
constexpr double kHalfWidthShare = 0.6;
constexpr double kHalfWidthCost = 0.5;
// A Chinese character or kana right beside a small Latin letter, a letter of another script
// right beside any Latin letter.
constexpr double kMixedScriptCost = 7;
// The letters of a single-byte code page: ranked as their language model ranks them (over its
// commonest 64, rank 200 for one it does not rank, as for every letter above 127 of a Latin
// code page: accented letters are the rarer ones there).
constexpr double kLetterRankOffset = 8;
constexpr int kLetterInventory = 64;
constexpr int kUnrankedLetter = 200;
// A capital right after a small letter (of Greek and Cyrillic; a Latin one after an ASCII one).
constexpr double kCapitalAfterSmallCost = 3;
// Signs of single-byte code pages: those names carry (degree, squared, times, ...) and others,
// more for one right after another character above 127 or a small letter.
constexpr double kNameSignCost = 9;
constexpr double kOtherSignCost = 12;
constexpr double kSignBesideLetterCost = 3;

// The rank of `c` in `table`; -1 when it has none.
int rankOf(const RankTable& table, char32_t c)
{
    const charfreq::CharRank* end = table.ranks + table.count;
    const charfreq::CharRank* found =
        std::lower_bound(table.ranks, end, c, [](const charfreq::CharRank& r, char32_t x) { return r.character < x; });
    return found != end && found->character == c ? found->rank : -1;
}

// The cost of ranks of one table: -log of the flattened Zipf likelihood.
class RankCosts {
public:
    explicit RankCosts(int inventory)
    {
        double sum = 0;
        for (int r = 0; r < inventory; ++r)
            sum += std::pow(r + kRankOffset, -kFlattening);
        logScale_ = std::log(sum);
        unranked_ = of(inventory) + kUnrankedCost;
    }
    double of(int rank) const { return kFlattening * std::log(rank + kRankOffset) + logScale_; }
    double unranked() const { return unranked_; }

private:
    double logScale_ = 0;
    double unranked_ = 0;
};

const RankTable* tableOfCodePage(int codePage)
{
    switch (codePage) {
    case 932: return &charfreq::kJapanese;
    case 936: return &charfreq::kSimplifiedChinese;
    case 949: return &charfreq::kKorean;
    case 950: return &charfreq::kTraditionalChinese;
    case 1251: return &charfreq::kRussian;
    case 1253: return &charfreq::kGreek;
    default: return nullptr;
    }
}

const RankCosts& costsOf(const RankTable& table)
{
    static const RankCosts japanese(charfreq::kJapanese.inventory), simplified(charfreq::kSimplifiedChinese.inventory),
        korean(charfreq::kKorean.inventory), traditional(charfreq::kTraditionalChinese.inventory);
    if (&table == &charfreq::kJapanese) return japanese;
    if (&table == &charfreq::kSimplifiedChinese) return simplified;
    if (&table == &charfreq::kKorean) return korean;
    return traditional;
}

bool isSmallAsciiLetter(char32_t c) { return c >= 'a' && c <= 'z'; }
bool isAsciiLetter(char32_t c) { return isSmallAsciiLetter(c) || (c >= 'A' && c <= 'Z'); }

// Letters of the alphabets the single-byte code pages hold (the function sign U+0192 of code
// page 1252 is none: it is the lead byte of Shift-JIS katakana read as 1252).
bool isSingleByteLetter(char32_t c)
{
    return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7 && c != 0x192) ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x386 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF) ||
           (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) || (c >= 0xE01 && c <= 0xE5B) ||
           (c >= 0x1E00 && c <= 0x1EFF);
}

// Capital and small letters of the single-byte code pages (Latin, Greek, Cyrillic).
bool isCapitalLetter(char32_t c)
{
    // Latin Extended-A: pairs of a capital and its small letter.
    if (c >= 0x100 && c <= 0x137)
        return c % 2 == 0;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1;
    if (c >= 0x14A && c <= 0x178)
        return c % 2 == 0 || c == 0x178;
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x386 ||
           (c >= 0x388 && c <= 0x3AB) || (c >= 0x400 && c <= 0x42F);
}

bool isSmallLetter(char32_t c)
{
    if (c >= 0x100 && c <= 0x17F)
        return !isCapitalLetter(c);
    return (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
           (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

// Signs that names in single-byte code pages carry: degree, squared and cubed, times, fractions,
// micro, middle dot, section, copyright, registered, trade mark, euro.
bool isNameSign(char32_t c)
{
    return c == 0xB0 || c == 0xB2 || c == 0xB3 || c == 0xD7 || (c >= 0xBC && c <= 0xBE) || c == 0xB7 || c == 0xA7 ||
           c == 0xA9 || c == 0xAE || c == 0x2122 || c == 0x20AC;
}

// Letters of the double-byte code pages' languages: Chinese characters, kana, Hangul and the
// full-width forms of Latin letters and digits.
bool isDoubleByteLetter(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x3400 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF10 && c <= 0xFF5A) ||
           c >= 0x20000;
}

// Characters no name holds: control codes, private and user-defined characters.
bool isNeverInNames(char32_t c)
{
    return (c >= 0x80 && c < 0xA0) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD;
}

double mixedScriptCost(char32_t before, char32_t after, bool anyLatin)
{
    const auto counts = [anyLatin](char32_t c) { return anyLatin ? isAsciiLetter(c) : isSmallAsciiLetter(c); };
    return kMixedScriptCost * (counts(before) + counts(after));
}

double doubleByteCost(const RankTable& table, char32_t before, char32_t c, char32_t after)
{
    const RankCosts& costs = costsOf(table);
    if (c >= 0xFF61 && c <= 0xFF9F) { // half-width katakana and their signs
        const bool afterKatakana = before >= 0xFF66 && before <= 0xFF9D;
        // The prolonged sound mark follows a katakana too.
        if (c >= 0xFF66 && c <= 0xFF9D && (c != 0xFF70 || afterKatakana)) {
            const int rank = rankOf(table, charfreq::kHalfWidthKatakana[c - 0xFF66]);
            const double full = rank < 0 ? costs.unranked() : costs.of(rank);
            return kHalfWidthShare * full + kHalfWidthCost + mixedScriptCost(before, after, false);
        }
        // The voiced sound marks follow a katakana; the rest are punctuation.
        if (c >= 0xFF9E && afterKatakana)
            return kHalfWidthShare * costs.of(100) + kHalfWidthCost;
        return costs.unranked() + kDoubleByteSignCost;
    }
    const int rank = rankOf(table, c);
    double cost = rank >= 0 ? costs.of(rank) : costs.unranked() + (isDoubleByteLetter(c) ? 0 : kDoubleByteSignCost);
    return cost + mixedScriptCost(before, after, false);
}

// The cost of a character of a single-byte code page; `ranked` is set for a letter its
// language's table ranks.
double singleByteCost(const RankTable* table, char32_t before, char32_t c, char32_t after, bool& ranked)
{
    if (!isSingleByteLetter(c))
        return (isNameSign(c) ? kNameSignCost : kOtherSignCost) +
               (before >= 0x80 || isSmallLetter(before) ? kSignBesideLetterCost : 0);
    int rank = table ? rankOf(*table, c) : -1;
    ranked = ranked || rank >= 0;
    rank = rank < 0 ? kUnrankedLetter : std::min(rank, kUnrankedLetter);
    static const double logScale = std::log(std::log((kLetterInventory + kLetterRankOffset) / kLetterRankOffset));
    double cost = std::log(rank + kLetterRankOffset) + logScale;
    if (c > 0x24F) { // not a Latin letter
        if (isCapitalLetter(c) && isSmallLetter(before))
            cost += kCapitalAfterSmallCost;
        cost += mixedScriptCost(before, after, true);
    } else if (isCapitalLetter(c) && isSmallAsciiLetter(before)) {
        cost += kCapitalAfterSmallCost; // Latin names mix cases, but seldom so
    }
    return cost;
}

} // namespace

std::optional<double> namesCost(std::string_view utf8, int codePage)
{
    const std::u32string text = utf8ToUtf32(utf8);
    const RankTable* table = tableOfCodePage(codePage);
    const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    double cost = 0;
    bool ranked = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0x80)
            continue;
        if (isNeverInNames(c))
            return std::nullopt;
        const char32_t before = i > 0 ? text[i - 1] : U'\n';
        const char32_t after = i + 1 < text.size() ? text[i + 1] : U'\n';
        cost += doubleByte ? doubleByteCost(*table, before, c, after) : singleByteCost(table, before, c, after, ranked);
    }
    // A reading in a code page with a ranked alphabet that gives none of its ranked letters (only
    // the rare letters of its other languages) is no reading in its language.
    if (table && !doubleByte && !ranked)
        return std::nullopt;
    return cost;
}
