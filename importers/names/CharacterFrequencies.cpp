#include "importers/names/CharacterFrequencies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/TextEncoding.h"

namespace {

using charfreq::RankTable;

// A character's share of running text at rank r follows from the table's coverage points: within
// the ranks between two points (and before the first) it falls as 1/(r + 1), the points' share
// between them spread so. Names are words of things, which spread over more characters than
// running text does (whose commonest characters are particles): their likelihood is the text
// share raised to kFlattening, scaled to sum to one over the language's ranks. A share of a name's
// characters, kAnyCharacterShare, is taken as drawn from all the ranked ones alike: the tables
// rank the characters their texts never held one after another (KS X 1001's Hangul past its
// commonest thousand), which names of things still hold (body, flower, lid in Korean).
constexpr double kFlattening = 0.75;
constexpr double kAnyCharacterShare = 0.1;
// A character of the language that its table does not rank (Chinese characters outside GB2312's
// first level, GBK's additions) is much rarer than the rarest ranked one.
constexpr double kUnrankedCost = 6;
// A sign (not a letter) in a name, beyond the rarity of the characters it stands among.
constexpr double kDoubleByteSignCost = 4;
// Half-width katakana, the rarer form of katakana: a word of them costs a little more than in
// full-width letters.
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

// A letter its code page's languages never write before the one after it: of code page 1250,
// the s, z and n with an acute accent, which Polish alone writes, stand before no i (Polish
// marks those softened by the i itself: "się", "zima", "nie").
constexpr double kUnwrittenPairCost = 8;

// The rank of `c` in `table`; -1 when it has none.
int rankOf(const RankTable& table, char32_t c)
{
    const charfreq::CharRank* end = table.ranks + table.count;
    const charfreq::CharRank* found =
        std::lower_bound(table.ranks, end, c, [](const charfreq::CharRank& r, char32_t x) { return r.character < x; });
    return found != end && found->character == c ? found->rank : -1;
}

// The cost of ranks of one table: -log of the flattened likelihood.
class RankCosts {
public:
    explicit RankCosts(const RankTable& table) : costs_(static_cast<std::size_t>(table.inventory))
    {
        // First the flattened text share of each rank, (share / (r + 1))^kFlattening.
        std::size_t from = 0;
        double covered = 0, sum = 0;
        const auto band = [&](std::size_t to, double share) {
            to = std::min(to, costs_.size());
            if (to <= from)
                return;
            double harmonic = 0;
            for (std::size_t r = from; r < to; ++r)
                harmonic += 1.0 / static_cast<double>(r + 1);
            const double scale = std::pow(std::max(share - covered, kLeastBandShare) / harmonic, kFlattening);
            for (std::size_t r = from; r < to; ++r) {
                costs_[r] = scale * std::pow(static_cast<double>(r + 1), -kFlattening);
                sum += costs_[r];
            }
            from = to;
            covered = share;
        };
        for (std::size_t i = 0; i < table.coverageCount; ++i)
            band(static_cast<std::size_t>(table.coverage[i].count), table.coverage[i].share);
        band(costs_.size(), 1);
        const double uniform = kAnyCharacterShare / static_cast<double>(costs_.size());
        for (double& cost : costs_)
            cost = -std::log((1 - kAnyCharacterShare) * cost / sum + uniform);
        unranked_ = costs_.back() + kUnrankedCost;
    }
    double of(int rank) const
    {
        return costs_[static_cast<std::size_t>(std::min(rank, static_cast<int>(costs_.size()) - 1))];
    }
    double unranked() const { return unranked_; }

private:
    // The least share of text the ranks past a coverage point are given (a table's notes may
    // round the commonest ranks' share up to all of it).
    static constexpr double kLeastBandShare = 1e-5;
    std::vector<double> costs_;
    double unranked_ = 0;
};

} // namespace

const RankTable* rankTableOfCodePage(int codePage)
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

namespace {

// Each table's costs are made when a reading in its code page is first weighed.
const RankCosts& costsOf(const RankTable& table)
{
    if (&table == &charfreq::kJapanese) {
        static const RankCosts japanese(charfreq::kJapanese);
        return japanese;
    }
    if (&table == &charfreq::kSimplifiedChinese) {
        static const RankCosts simplified(charfreq::kSimplifiedChinese);
        return simplified;
    }
    if (&table == &charfreq::kKorean) {
        static const RankCosts korean(charfreq::kKorean);
        return korean;
    }
    static const RankCosts traditional(charfreq::kTraditionalChinese);
    return traditional;
}

// How rare katakana are among the characters of Japanese text (-log of their share).
double katakanaShareCost()
{
    static const double cost = [] {
        const RankCosts& costs = costsOf(charfreq::kJapanese);
        double share = 0;
        for (char32_t k = 0x30A1; k <= 0x30FC; ++k)
            if (k <= 0x30F6 || k == 0x30FC) {
                const int rank = rankOf(charfreq::kJapanese, k);
                share += std::exp(-(rank < 0 ? costs.unranked() : costs.of(rank)));
            }
        return -std::log(share);
    }();
    return cost;
}

bool isSmallAsciiLetter(char32_t c) { return c >= 'a' && c <= 'z'; }
bool isAsciiLetter(char32_t c) { return isSmallAsciiLetter(c) || (c >= 'A' && c <= 'Z'); }

} // namespace

// Letters of the alphabets the single-byte code pages hold (the function sign U+0192 of code
// page 1252 is none: it is the lead byte of Shift-JIS katakana read as 1252).
bool isSingleByteLetter(char32_t c)
{
    return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7 && c != 0x192) ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x386 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF) ||
           (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) || (c >= 0xE01 && c <= 0xE5B) ||
           (c >= 0x1E00 && c <= 0x1EFF);
}

namespace {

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

} // namespace

// Characters no name holds: control codes, private and user-defined characters.
bool isNeverInNames(char32_t c)
{
    return (c >= 0x80 && c < 0xA0) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD;
}

namespace {

double mixedScriptCost(char32_t before, char32_t after, bool anyLatin)
{
    const auto counts = [anyLatin](char32_t c) { return anyLatin ? isAsciiLetter(c) : isSmallAsciiLetter(c); };
    return kMixedScriptCost * (counts(before) + counts(after));
}

bool isHalfWidthKana(char32_t c) { return c >= 0xFF66 && c <= 0xFF9D; }

// Whether a half-width katakana or sound mark stands where a katakana word holds it: the small
// vowels after the syllables they bend (ｳｨ, ﾌｧ, ﾃｨ, ｼｪ), the small ya, yu, yo after those of
// the i row, the small tsu between a syllable and the consonant it doubles, the syllabic n and
// the prolonged sound mark after a syllable, the voiced sound marks after the syllables they
// voice; the old object particle ｦ holds no name.
bool isKatakanaShape(char32_t before, char32_t c, char32_t after)
{
    const auto in = [](char32_t x, std::u32string_view set) { return set.find(x) != std::u32string_view::npos; };
    const auto voiceable = [](char32_t x) {
        return x == 0xFF73 || (x >= 0xFF76 && x <= 0xFF84) || (x >= 0xFF8A && x <= 0xFF8E);
    };
    switch (c) {
    case 0xFF66: return false;
    case 0xFF67: case 0xFF68: case 0xFF69: case 0xFF6B: return in(before, U"ｳｸｼﾁﾂﾃﾄﾌﾞ");
    case 0xFF6A: return in(before, U"ｲｳｷｸｼﾁﾂﾃﾄﾆﾋﾌﾐﾘﾞ");
    case 0xFF6C: case 0xFF6D: case 0xFF6E: return in(before, U"ｷｼﾁﾃﾆﾋﾌﾐﾘﾞﾟ");
    case 0xFF6F: return (isHalfWidthKana(before) || before == 0xFF9E || before == 0xFF9F) &&
                        ((after >= 0xFF76 && after <= 0xFF84) || (after >= 0xFF8A && after <= 0xFF8E));
    case 0xFF70: case 0xFF9D: return isHalfWidthKana(before) || before == 0xFF9E || before == 0xFF9F;
    case 0xFF9E: return voiceable(before);
    case 0xFF9F: return before >= 0xFF8A && before <= 0xFF8E;
    default: return isHalfWidthKana(c);
    }
}

} // namespace

double doubleByteCharacterCost(const RankTable& table, char32_t before, char32_t c, char32_t after)
{
    const RankCosts& costs = costsOf(table);
    if (c >= 0xFF61 && c <= 0xFF9F) { // half-width katakana and their signs
        if (!isKatakanaShape(before, c, after))
            return costs.unranked() + kDoubleByteSignCost;
        // A half-width katakana right beside a full-width letter is as rare as a kana beside a
        // small Latin letter.
        const double mixed = kMixedScriptCost * (isDoubleByteLetter(before) + isDoubleByteLetter(after));
        // The first of a word's half-width katakana is as rare as its full-width letter in all
        // text, and a little rarer for the form; the ones after it are as rare among katakana.
        const bool inWord = isHalfWidthKana(before) || before == 0xFF9E || before == 0xFF9F;
        const double form = inWord ? -katakanaShareCost() : kHalfWidthCost;
        if (isHalfWidthKana(c) && c != 0xFF70) {
            const int rank = rankOf(table, charfreq::kHalfWidthKatakana[c - 0xFF66]);
            const double full = rank < 0 ? costs.unranked() : costs.of(rank);
            return full + form + mixedScriptCost(before, after, false) + mixed;
        }
        return costs.of(100) + form + mixed;
    }
    const int rank = rankOf(table, c);
    double cost = rank >= 0 ? costs.of(rank) : costs.unranked() + (isDoubleByteLetter(c) ? 0 : kDoubleByteSignCost);
    return cost + mixedScriptCost(before, after, false);
}


// The cost of a character of a single-byte code page; `ranked` is set for a letter its
// language's table ranks.
double singleByteCharacterCost(int codePage, const RankTable* table, char32_t before, char32_t c, char32_t after, bool& ranked)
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
    if (codePage == 1250 && (after == 'i' || after == 'I') &&
        (c == U'ś' || c == U'Ś' || c == U'ź' || c == U'Ź' || c == U'ń' || c == U'Ń'))
        cost += kUnwrittenPairCost;
    return cost;
}

