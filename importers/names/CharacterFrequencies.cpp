#include "importers/names/CharacterFrequencies.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

using charfreq::CostTable;

// A sign (not a letter) in a name, beyond the rarity of the characters it stands among.
constexpr double kDoubleByteSignCost = 4;
// A Chinese character or kana right beside a small Latin letter.
constexpr double kMixedScriptCost = 7;

// The cost of `c` in `table`; `ranked` tells whether the frequency table ranks it.
double costOf(const CostTable& table, char32_t c, bool& ranked)
{
    const charfreq::CharCost* end = table.costs + table.count;
    const charfreq::CharCost* found =
        std::lower_bound(table.costs, end, c, [](const charfreq::CharCost& r, char32_t x) { return r.character < x; });
    const double cost = found != end && found->character == c ? found->cost : table.addition;
    ranked = cost < table.unranked;
    return cost;
}

bool isSmallAsciiLetter(char32_t c) { return c >= 'a' && c <= 'z'; }

} // namespace

const CostTable* costTableOfCodePage(int codePage)
{
    switch (codePage) {
    case 932: return &charfreq::kJapanese;
    case 936: return &charfreq::kSimplifiedChinese;
    case 949: return &charfreq::kKorean;
    case 950: return &charfreq::kTraditionalChinese;
    default: return nullptr;
    }
}

bool isAsciiLetter(char32_t c) { return isSmallAsciiLetter(c) || (c >= 'A' && c <= 'Z'); }

// Letters of the alphabets the single-byte code pages hold (the function sign U+0192 of code
// page 1252 is none: it is the lead byte of Shift-JIS katakana read as 1252), the Persian and Urdu
// letters of code page 1256 among them (پ ک گ, ٹ ڈ ڑ ں ے).
bool isSingleByteLetter(char32_t c)
{
    return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7 && c != 0x192) ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x386 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF) ||
           (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) || (c >= 0x671 && c <= 0x6D3) ||
           (c >= 0xE01 && c <= 0xE5B) || (c >= 0x1E00 && c <= 0x1EFF);
}

bool isCapitalLetter(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    // Latin Extended-A: pairs of a capital and its small letter.
    if (c >= 0x100 && c <= 0x137)
        return c % 2 == 0;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1;
    if (c >= 0x14A && c <= 0x178)
        return c % 2 == 0 || c == 0x178;
    return (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x386 || (c >= 0x388 && c <= 0x3AB) || (c >= 0x400 && c <= 0x42F);
}

bool isSmallLetter(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z';
    if (c >= 0x100 && c <= 0x17F)
        return !isCapitalLetter(c);
    return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
           (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

bool isNameSign(char32_t c)
{
    return c == 0xB0 || c == 0xB2 || c == 0xB3 || c == 0xD7 || (c >= 0xBC && c <= 0xBE) || c == 0xB7 || c == 0xA7 ||
           c == 0xA9 || c == 0xAE || c == 0x2122 || c == 0x20AC;
}

namespace {

// Letters of the double-byte code pages' languages: Chinese characters, kana, Hangul and the
// full-width forms of Latin letters and digits.
bool isDoubleByteLetter(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x3400 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF10 && c <= 0xFF5A) ||
           c >= 0x20000;
}

} // namespace

bool isNeverInNames(char32_t c)
{
    if (c < 0x80)
        return false;
    return c < 0xA0 || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD || (c >= 0x200C && c <= 0x200F);
}

namespace {

double mixedScriptCost(char32_t before, char32_t after)
{
    return kMixedScriptCost * (isSmallAsciiLetter(before) + isSmallAsciiLetter(after));
}

// Whether a half-width katakana after `before` goes on a word of them (after a kana or a voiced
// sound mark).
bool continuesHalfWidthWord(char32_t before) { return isHalfWidthKana(before) || before == 0xFF9E || before == 0xFF9F; }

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
    case 0xFF6F: return continuesHalfWidthWord(before) &&
                        ((after >= 0xFF76 && after <= 0xFF84) || (after >= 0xFF8A && after <= 0xFF8E));
    case 0xFF70: case 0xFF9D: return continuesHalfWidthWord(before);
    case 0xFF9E: return voiceable(before);
    case 0xFF9F: return before >= 0xFF8A && before <= 0xFF8E;
    default: return isHalfWidthKana(c);
    }
}

// Whether `c` starts a word of half-width katakana.
bool startsHalfWidthWord(char32_t before, char32_t c, char32_t after)
{
    return !continuesHalfWidthWord(before) && isHalfWidthKana(c) && c != 0xFF70 && isKatakanaShape(before, c, after);
}

} // namespace

int halfWidthKatakanaWords(std::u32string_view name)
{
    int words = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        words += startsHalfWidthWord(i > 0 ? name[i - 1] : U'\n', name[i], i + 1 < name.size() ? name[i + 1] : U'\n');
    return words;
}

double doubleByteCharacterCost(const CostTable& table, char32_t before, char32_t c, char32_t after)
{
    bool ranked = false;
    if (c >= 0xFF61 && c <= 0xFF9F) { // half-width katakana and their signs
        if (!isKatakanaShape(before, c, after))
            return table.addition + kDoubleByteSignCost;
        // A half-width katakana right beside a full-width letter is as rare as a kana beside a
        // small Latin letter.
        const double mixed = kMixedScriptCost * (isDoubleByteLetter(before) + isDoubleByteLetter(after));
        // The first of a word's half-width katakana is as rare as its full-width letter in all
        // text, and a little rarer for the form; the ones after it are as rare among katakana.
        const double form = continuesHalfWidthWord(before) ? -charfreq::kKatakanaShareCost : kHalfWidthFormCost;
        if (isHalfWidthKana(c) && c != 0xFF70)
            return costOf(table, charfreq::kHalfWidthKatakana[c - 0xFF66], ranked) + form + mixedScriptCost(before, after) +
                   mixed;
        return table.hundredth + form + mixed;
    }
    const double cost = costOf(table, c, ranked);
    return cost + (ranked || isDoubleByteLetter(c) ? 0 : kDoubleByteSignCost) + mixedScriptCost(before, after);
}
