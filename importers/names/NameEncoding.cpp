#include "importers/names/NameEncoding.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "importers/files/LineFields.h"
#include "importers/files/ModelPaths.h"
#include "importers/names/CodePageReadings.h"
#include "importers/names/NameTables.h"
#include "importers/names/PersonLanguage.h"
#include "importers/names/ReadingCost.h"
#include "importers/names/Utf8Names.h"
#include "platform/TextEncoding.h"

std::string linesWithHighBytes(std::string_view text)
{
    std::string lines;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size() && lines.size() < kEncodingSampleBytes) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t lineStart = text.rfind('\n', i);
        const std::size_t begin = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        std::size_t end = text.find('\n', i);
        end = end == std::string_view::npos ? text.size() : end + 1;
        appendEncodingSampleLine(lines, text.substr(begin, end - begin));
        i = end;
    }
    return lines;
}

void appendEncodingSampleLine(std::string& sample, std::string_view line)
{
    if (sample.size() >= kEncodingSampleBytes)
        return;
    const std::size_t room = kEncodingSampleBytes - sample.size() - 1; // and its line feed
    if (line.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && static_cast<unsigned char>(line[cut - 1]) >= 0x80)
            --cut;
        line = line.substr(0, cut);
    }
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (line.empty())
        return;
    sample.append(line);
    sample += '\n';
}

namespace {

// How much likelier a file's names are in UTF-8 than in a legacy code page whose reading of their
// bytes is as likely (in nats): most files are written in UTF-8 today.
constexpr double kUtf8Lean = 5;
// Readings whose costs differ by less are as likely (the costs count eighths of a nat).
constexpr double kAsLikely = 1e-9;

struct Judged {
    ModelTextEncoding encoding;
    double cost = kNoCostLimit; // of the reading taken, with its code page's and language's lean
};

// Lines of names that filled their field (cutLines), each without its last character where that
// is incomplete in `codePage`.
std::string cutLinesIn(std::string_view cutLines, int codePage)
{
    std::string lines;
    for (std::size_t at = 0; at < cutLines.size();) {
        const std::size_t end = cutLines.find('\n', at);
        lines.append(withoutCutCharacter(cutLines.substr(at, end - at), codePage));
        lines += '\n';
        at = end + 1;
    }
    return lines;
}

// legacyTextEncoding, with the cost of the reading taken. The lines of `cutLines` (a sample of
// names that filled a field of fixed length) are weighed with the text's, each in each code page
// without its last character where it is incomplete there: that character decides nothing.
Judged judgeLegacy(std::string_view text, int leaning, std::string_view cutLines = {})
{
    const std::string sample = linesWithHighBytes(text);
    const int interfaceCodePage = legacyTextCodePage();
    if (sample.empty() && cutLines.empty())
        return {{interfaceCodePage}};
    // The readings are weighed over the first kJudgedSampleBytes of the sample (whole lines), as
    // many names as tell a code page apart; the one taken must read the rest of the sample too.
    std::size_t judgedBytes = sample.size();
    if (judgedBytes > kJudgedSampleBytes) {
        const std::size_t lineEnd = sample.rfind('\n', kJudgedSampleBytes - 1);
        judgedBytes = lineEnd == std::string::npos ? kJudgedSampleBytes : lineEnd + 1;
    }
    const std::string_view judged = std::string_view(sample).substr(0, judgedBytes);
    const std::string_view rest = std::string_view(sample).substr(judgedBytes);
    // Every Windows code page the names are valid in is weighed, each with every language it
    // writes: how likely its reading is in that language, and how likely the person's languages
    // make it. The likeliest is taken, of two alike the one first in kLegacyCodePages. A reading
    // is given up once it costs more than the likeliest so far: the double-byte code pages are
    // weighed first, so that in a file of their names the many languages of the single-byte ones
    // give up after a name or two.
    const CodePagePriors priors(leaning);
    std::array<int, std::size(kLegacyCodePages)> candidates;
    std::copy(std::begin(kLegacyCodePages), std::end(kLegacyCodePages), candidates.begin());
    std::array<std::size_t, std::size(kLegacyCodePages)> order; // indices into candidates
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_partition(order.begin(), order.end(), [](std::size_t i) { return isDoubleByteCodePage(kLegacyCodePages[i]); });
    int best = 0;
    double bestCost = 0;
    for (;;) {
        best = 0;
        bestCost = 0;
        std::size_t bestAt = 0; // its place in kLegacyCodePages
        const auto weigh = [&](std::size_t at, std::u32string_view reading, std::string_view language, const LetterPairs* letters) {
            const int codePage = kLegacyCodePages[at];
            // The person's language leans only to a reading of its own letters.
            const double lean = priors.lean(codePage, language);
            const double before = CodePagePriors::codePageCost(codePage) -
                                  (lean > 0 && letters && !writesLetters(reading, *letters) ? 0 : lean);
            double limit = best == 0 ? kNoCostLimit : bestCost - before;
            if (best != 0 && at < bestAt)
                limit += kAsLikely; // as likely is enough
            const std::optional<double> names = namesCost(reading, codePage, limit, letters);
            if (names && (best == 0 || *names + before < bestCost || (at < bestAt && *names + before < bestCost + kAsLikely))) {
                best = codePage;
                bestCost = *names + before;
                bestAt = at;
            }
        };
        for (const std::size_t at : order) {
            const int codePage = candidates[at];
            if (codePage == 0)
                continue;
            const std::optional<std::u32string> reading =
                cutLines.empty() ? legacyCharacters(judged, codePage) // once for every language
                                 : legacyCharacters(std::string(judged) + cutLinesIn(cutLines, codePage), codePage);
            if (!reading)
                continue;
            if (isDoubleByteCodePage(codePage)) {
                weigh(at, *reading, {}, nullptr);
                continue;
            }
            const std::vector<const LetterPairs*> languages = NameTables::get().languagesOf(codePage);
            if (languages.empty())
                weigh(at, *reading, {}, nullptr);
            for (const LetterPairs* language : languages)
                weigh(at, *reading, language->language(), language);
        }
        if (best == 0 || rest.empty() || definedIn(rest, best))
            break;
        std::replace(candidates.begin(), candidates.end(), best, 0);
    }
    // A reading whose characters above 127 are no letter of any language of its code page (a
    // lone byte 0x83, the sign ƒ of code page 1252 and the Macedonian ѓ of 1251) tells nothing:
    // the bytes did not say which code page they are, and the interface's is taken, as where none
    // reads them. (A single-byte code page reads every line whole, cut or not.)
    const auto readingOf = [cutLines](std::string_view text, int codePage) {
        return cutLines.empty() ? legacyReading(text, codePage) : legacyReading(std::string(text).append(cutLines), codePage);
    };
    if (best == 0 || (!isDoubleByteCodePage(best) && !readingTells(readingOf(judged, best).value_or(""), best)))
        return {{interfaceCodePage}};
    // Where code page 1252 reads the very same text (a name of letters that several single-byte
    // code pages share), it is the one taken, as it always was; the bytes did not tell which of
    // them it is.
    if (best != 1252 && !isDoubleByteCodePage(best) && readingOf(sample, 1252) == readingOf(sample, best))
        return {{1252, false}, bestCost};
    return {{best, true}, bestCost};
}

// The encoding of a few short names that are all valid UTF-8: UTF-8, unless the reading of their
// bytes in a legacy code page is likelier than their UTF-8 letters as words of any language.
ModelTextEncoding utf8OrLegacy(std::string_view names, int leaning)
{
    const std::vector<const LetterPairs*> languages = NameTables::get().languages();
    if (languages.empty())
        return {};
    const Judged legacy = judgeLegacy(names, leaning);
    if (!legacy.encoding.toldByBytes)
        return {};
    // The UTF-8 reading is taken where some language's words read it at most kUtf8Lean less likely.
    double utf8Cost = legacy.cost + kUtf8Lean;
    const std::u32string letters = utf8ToUtf32(names); // once for every language
    for (const LetterPairs* language : languages)
        if (const std::optional<double> cost = namesCost(letters, language->codePage(), utf8Cost, language))
            utf8Cost = std::min(utf8Cost, *cost);
    return utf8Cost < legacy.cost + kUtf8Lean ? ModelTextEncoding{} : legacy.encoding;
}

// Whether a UTF-8 name is short and of two-byte characters alone (a few accented or Greek or
// Cyrillic letters), as the bytes of a few characters of a double-byte code page may be.
bool isShortTwoByteUtf8(std::string_view name)
{
    int characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80)
            continue;
        if (b < 0xC2 || b > 0xDF || ++characters > kMostShortUtf8Characters)
            return false;
        ++i; // its second byte
    }
    return true;
}

} // namespace

ModelTextEncoding legacyTextEncoding(std::string_view text, int leaning)
{
    return judgeLegacy(text, leaning).encoding;
}

void NameEncoding::add(std::string_view name, std::size_t fieldBytes)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == 0)
            return; // a name ends at a NUL: this one is ASCII
        if (c >= 0x80) {
            name = name.substr(0, name.find('\0', i));
            // A name that fills its field may be cut inside its last character.
            const bool mayBeCut = fieldBytes != 0 && name.size() == fieldBytes;
            if (!noted_.emplace(name).second)
                return;
            if (const std::string_view utf8 = mayBeCut ? withoutCutCharacter(name, kUtf8CodePage) : name; isUtf8Name(utf8)) {
                ++utf8Names_;
                shortUtf8_ = shortUtf8_ && utf8Names_ <= kFewShortUtf8Names && isShortTwoByteUtf8(utf8);
                if (shortUtf8_)
                    appendEncodingSampleLine(shortUtf8Names_, utf8);
                return;
            }
            ++otherNames_;
            if (!name.empty() && name.back() == '\n')
                name.remove_suffix(1);
            std::string& sample = mayBeCut ? cutNames_ : names_;
            const std::size_t before = sample.size();
            appendEncodingSampleLine(sample, name);
            full_ = full_ || sample.size() - before < name.size() + 1;
            return;
        }
    }
}

std::string_view withoutCutCharacter(std::string_view name, int codePage)
{
    // Only a name of the encoding's characters beyond ASCII (one whole before the cut one) is
    // taken as cut: a name of one byte a letter whose last byte reads as a lead is not.
    const auto byte = [&name](std::size_t i) { return static_cast<unsigned char>(name[i]); };
    if (codePage == kUtf8CodePage) {
        // The last lead byte among the last three, and whether its character's bytes all follow.
        for (std::size_t back = 1; back <= std::min<std::size_t>(3, name.size()); ++back) {
            const unsigned char b = byte(name.size() - back);
            if (b < 0x80)
                return name;
            if (b >= 0xC0) {
                const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                const std::string_view kept = name.substr(0, name.size() - back);
                return back < length && hasHighBytes(kept) ? kept : name;
            }
        }
        return name;
    }
    if (!isDoubleByteCodePage(codePage))
        return name;
    const bool* leads = doubleByteLeads(codePage);
    bool whole = false; // a whole character of two bytes before
    for (std::size_t i = 0; i < name.size(); i += leads[byte(i)] ? 2 : 1) {
        if (!leads[byte(i)])
            continue;
        if (i + 1 == name.size())
            return whole ? name.substr(0, i) : name;
        whole = true;
    }
    return name;
}

ModelTextEncoding NameEncoding::encoding(int leaning) const
{
    if (allUtf8())
        return mayBeLegacy() ? utf8OrLegacy(shortUtf8Names_, leaning) : ModelTextEncoding{};
    ModelTextEncoding found = judgeLegacy(names_, leaning, cutNames_).encoding;
    found.mostlyUtf8 = utf8Names_ > otherNames_;
    return found;
}

ModelTextEncoding NameEncoding::encodingBeside(int modelCodePage) const
{
    if ((allUtf8() && !mayBeLegacy()) || modelCodePage == 0 || modelCodePage == kUtf8CodePage)
        return encoding();
    const std::optional<std::string> utf8 = legacyReading(allUtf8() ? shortUtf8Names_ : names_, modelCodePage);
    if (!utf8 || !namesCost(*utf8, modelCodePage))
        return encoding();
    ModelTextEncoding found{modelCodePage, true};
    found.mostlyUtf8 = utf8Names_ > otherNames_ && !allUtf8();
    return found;
}

ModelTextEncoding textEncoding(std::string_view text)
{
    return textIsUtf8(text) ? ModelTextEncoding{} : legacyTextEncoding(text);
}

std::string forwardSlashesInEncoding(std::string_view path, ModelTextEncoding encoding)
{
    if (!isDoubleByteCodePage(encoding.codePage))
        return forwardSlashes(path);
    std::string out(path);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (isDoubleByteLead(encoding.codePage, static_cast<unsigned char>(out[i])))
            ++i; // its second byte is part of the character
        else if (out[i] == '\\')
            out[i] = '/';
    }
    return out;
}

namespace {


// Text of a file in a legacy code page as UTF-8 (see modelTextToUtf8); kept out of line, so
// that the UTF-8 case costs no more than a copy.
[[gnu::noinline]] std::string legacyModelTextToUtf8(std::string_view text, ModelTextEncoding encoding)
{
    const int codePage = encoding.codePage;
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (std::none_of(text.begin(), text.end(), high))
        return std::string(text);
    if (isUtf8Name(text)) {
        if (encoding.mostlyUtf8 || !isDoubleByteCodePage(codePage))
            return std::string(text);
        // A name that is valid in the double-byte code page too (pasted in UTF-8 among names of
        // that code page, or one of them valid in UTF-8 by chance) is the reading whose characters
        // are likelier in the code page's language.
        std::optional<std::string> legacy = codePageToUtf8(text, codePage);
        if (!legacy)
            return std::string(text);
        const std::optional<double> asUtf8 = namesCost(text, codePage);
        const std::optional<double> asLegacy = namesCost(*legacy, codePage);
        return asUtf8 && (!asLegacy || *asUtf8 < *asLegacy) ? std::string(text) : std::move(*legacy);
    }
    if (codePage == 1252)
        return codePage1252ToUtf8(text);
    if (const char32_t* table = singleByteTable(codePage))
        return singleByteToUtf8(text, table);
    return codePageToUtf8(text, codePage, true).value_or(std::string());
}

} // namespace

std::string modelTextToUtf8(std::string_view text, ModelTextEncoding encoding)
{
    if (encoding.isUtf8())
        return std::string(text);
    return legacyModelTextToUtf8(text, encoding);
}

std::string modelTextToUtf8(std::string_view text, bool utf8)
{
    return utf8 ? std::string(text) : codePage1252ToUtf8(text);
}
