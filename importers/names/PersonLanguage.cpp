/*
 * Turns the interface language and the locale's environment variables into leans toward code
 * pages, which lower what a reading in those pages costs before any name is weighed. The
 * constructor gathers the leans once into `leans_`; later queries only read them, so a change of
 * locale afterwards has no effect on an existing object. Leans for the same page do not add up:
 * the largest matching one counts.
 */
#include "importers/names/PersonLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "importers/names/NameTables.h"
#include "platform/Strings.h"

namespace {

// The language part of a locale name ("ko" of "ko_KR.UTF-8").
std::string_view languageOfLocale(std::string_view name) { return name.substr(0, name.find_first_of("_.@")); }

// The name of the locale the program runs in, as the C library takes it from the environment;
// empty when none is set.
std::string_view localeName()
{
    // The first variable that is set and not empty wins, so LC_ALL overrides the other two. The
    // returned view points into the environment and must not outlive a change to it.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    return {};
}

} // namespace

int codePageOfLocale(std::string_view name)
{
    const std::string_view language = languageOfLocale(name);
    // The size test keeps substr from throwing on a bare "zh", where the position past the
    // separator would lie beyond the end. "zh_TW.UTF-8" gives "TW".
    const std::string_view region = name.size() > language.size() ? name.substr(language.size() + 1, 2) : "";
    static const std::pair<std::string_view, int> kLanguages[] = {
        {"ja", 932}, {"ko", 949}, {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251},
        {"el", 1253}, {"cs", 1250}, {"pl", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"tr", 1254}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}, {"th", 874},
        {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"de", 1252}, {"fr", 1252}, {"es", 1252}, {"pt", 1252},
        {"it", 1252}, {"nl", 1252}, {"da", 1252}, {"sv", 1252}, {"nb", 1252}, {"nn", 1252}, {"fi", 1252},
        {"is", 1252}, {"ca", 1252}, {"fo", 1252}, {"eu", 1252}, {"ga", 1252}, {"gd", 1252}, {"br", 1252},
        {"oc", 1252}, {"af", 1252}, {"gl", 1252}, {"bs", 1250}, {"sq", 1250}, {"ku", 1254},
    };
    if (language == "zh")
        return region == "TW" || region == "HK" || region == "MO" ? 950 : 936;
    for (const auto& [code, codePage] : kLanguages)
        if (language == code)
            return codePage;
    return 0;
}

int localeCodePage()
{
    const std::string_view name = localeName();
    return name.empty() ? 0 : codePageOfLocale(name);
}

std::string localeLanguage()
{
    const std::string language(languageOfLocale(localeName()));
    return language == "no" || language == "nn" ? "nb" : language;
}

CodePagePriors::CodePagePriors(int leaning)
{
    switch (uiLanguage()) {
    case LangJapanese: addLean(932, {}, kOwnLanguage); break;
    case LangChinese:
        addLean(936, {}, kOwnLanguage);
        addLean(950, {}, kOwnLanguage / 2);
        break;
    case LangSpanish: addLean(1252, "es", kOwnLanguage); break;
    case LangGerman: addLean(1252, "de", kOwnLanguage); break;
    case LangFrench: addLean(1252, "fr", kOwnLanguage); break;
    case LangPortuguese: addLean(1252, "pt", kOwnLanguage); break;
    default: break;
    }
    // The locale's language, where the tables hold its letters; else its whole code page. Under
    // the English interface, which people of every language run and whose names are ASCII, the
    // locale is all that tells the person's language, and leans further.
    const bool interfaceLeans = !leans_.empty();
    const int localePage = localeCodePage();
    const std::string language = localeLanguage();
    // Double-byte pages keep an empty language because their costs are asked for without one,
    // which a lean tagged "ja" would not match.
    const bool tabled = localePage != 932 && localePage != 936 && localePage != 949 && localePage != 950 &&
                        NameTables::get().language(language);
    addLean(localePage, tabled ? language : std::string(), interfaceLeans ? kOwnLanguage : kLocaleAlone);
    // The writer's leaning counts only when neither interface nor locale gave a lean.
    if (leans_.empty())
        addLean(leaning, {}, kWriterLeaning);
}

double CodePagePriors::codePageCost(int codePage)
{
    switch (codePage) {
    case 1252: return 0;
    case 932: case 936: return 1;
    case 950: return 1.5;
    case 949: return 1;
    case 1250: case 1251: return 2;
    case 1254: return 2.5;
    case 1253: return 3;
    case 1257: return 3.5;
    default: return 4;
    }
}

// An untagged lean matches every language of its page, but a lean tagged "de" does not match an
// empty `language`. A Korean locale under the English interface leans 7 to page 949, so its cost
// becomes 1 - 7 = -6.
double CodePagePriors::lean(int codePage, std::string_view language) const
{
    double bonus = 0;
    for (const Lean& l : leans_)
        if (l.codePage == codePage && (l.language.empty() || l.language == language))
            bonus = std::max(bonus, l.bonus);
    return bonus;
}

void CodePagePriors::addLean(int codePage, std::string language, double bonus)
{
    // Dropping page 0 keeps `leans_` empty for an unknown locale, which the constructor's fallback
    // relies on.
    if (codePage != 0)
        leans_.push_back({codePage, std::move(language), bonus});
}
