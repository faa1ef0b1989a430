#include "importers/names/ReadingCost.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "importers/names/Alphabets.h"
#include "importers/names/CharacterFrequencies.h"
#include "importers/names/NameWords.h"
#include "platform/TextEncoding.h"

namespace {

using charfreq::RankTable;

// A reading of a single-byte code page whose letters above 127 no one of the code page's
// languages writes all of (an Ø of Danish beside an è of French) is that much less likely: a
// file's names are written in one language.
constexpr double kSeveralLanguagesCost = 8;

} // namespace

std::optional<double> namesCost(std::string_view utf8, int codePage, double limit)
{
    const RankTable* table = rankTableOfCodePage(codePage);
    const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    const CodePageLanguages* languages = doubleByte ? nullptr : languagesOf(codePage);
    std::uint16_t writers = 0xFFFF; // the code page's languages that write every letter so far
    double cost = 0;
    bool ranked = false;
    // The words of the names of a double-byte reading may yet tell for it, each name by at most
    // kMostWordsTell: the reading is given up only once its characters cost that much more.
    const double wordsMayTell =
        doubleByte ? kMostWordsTell * static_cast<double>(1 + std::count(utf8.begin(), utf8.end(), '\n')) : 0;
    std::u32string name; // of a double-byte reading, the characters of the name so far
    // The characters are read one ahead of the one weighed.
    std::size_t at = 0;
    char32_t before = U'\n';
    char32_t c = at < utf8.size() ? nextUtf8CodePoint(utf8, at) : U'\n';
    char32_t after = U'\n';
    for (bool more = !utf8.empty(); more; before = c, c = after) {
        more = at < utf8.size();
        after = more ? nextUtf8CodePoint(utf8, at) : U'\n';
        if (doubleByte) {
            if (c != U'\n')
                name += c;
            if (c == U'\n' || !more) {
                cost += nameWordsCost(name, codePage);
                name.clear();
            }
        }
        if (c < 0x80)
            continue;
        if (isNeverInNames(c))
            return std::nullopt;
        if (cost >= limit + wordsMayTell) // every character adds to the cost
            return std::nullopt;
        if (doubleByte) {
            cost += doubleByteCharacterCost(*table, before, c, after);
            continue;
        }
        cost += singleByteCharacterCost(codePage, table, before, c, after, ranked);
        // The ordinal signs and the micro sign stand among letters but belong to no alphabet.
        if (languages && isSingleByteLetter(c) && c != 0xAA && c != 0xBA && c != 0xB5)
            writers &= languages->writersOf(c);
    }
    // A reading in a code page with a ranked alphabet that gives none of its ranked letters (only
    // the rare letters of its other languages) is no reading in its language.
    if (table && !doubleByte && !ranked)
        return std::nullopt;
    cost += writers == 0 ? kSeveralLanguagesCost : 0;
    if (cost >= limit)
        return std::nullopt;
    return cost;
}
