#include "importers/names/PersonLanguage.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Strings.h"

int codePageOfLocale(std::string_view name)
{
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    const std::string_view region = name.size() > language.size() ? name.substr(language.size() + 1, 2) : "";
    static const std::pair<std::string_view, int> kLanguages[] = {
        {"ja", 932}, {"ko", 949}, {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251},
        {"el", 1253}, {"cs", 1250}, {"pl", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"tr", 1254}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}, {"th", 874},
        {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"de", 1252}, {"fr", 1252}, {"es", 1252}, {"pt", 1252},
        {"it", 1252}, {"nl", 1252}, {"da", 1252}, {"sv", 1252}, {"nb", 1252}, {"nn", 1252}, {"fi", 1252},
        {"is", 1252}, {"ca", 1252},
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
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return codePageOfLocale(value);
    return 0;
}

CodePagePriors::CodePagePriors(int leaning)
{
    switch (uiLanguage()) {
    case LangJapanese: favour(932, kOwnLanguage); break;
    case LangChinese:
        favour(936, kOwnLanguage);
        favour(950, kOwnLanguage / 2);
        break;
    case LangSpanish:
    case LangGerman:
    case LangFrench:
    case LangPortuguese: favour(1252, kOwnLanguage); break;
    default: break;
    }
    favour(localeCodePage(), kOwnLanguage);
    if (favoured_.empty())
        favour(leaning, kWriterLeaning);
}

double CodePagePriors::cost(int codePage) const
{
    double base = 4;
    switch (codePage) {
    case 1252: base = 0; break;
    case 932: case 936: base = 1; break;
    case 950: base = 1.5; break;
    case 949: base = 2.5; break;
    case 1250: case 1251: base = 2; break;
    case 1254: case 1257: base = 3; break;
    case 1253: base = 3; break;
    default: break;
    }
    for (const auto& [page, bonus] : favoured_)
        if (page == codePage)
            base -= bonus;
    return base;
}

void CodePagePriors::favour(int codePage, double bonus)
{
    if (codePage == 0)
        return;
    for (auto& [page, given] : favoured_)
        if (page == codePage) {
            given = std::max(given, bonus);
            return;
        }
    favoured_.emplace_back(codePage, bonus);
}
