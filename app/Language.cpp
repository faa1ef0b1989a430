/*
 * Decides the interface language at start and answers later questions about it. A number in the
 * settings store wins over the language read from the user's locale; startUiLanguage then switches
 * the language and keeps the one really in use in iUI_Language. installQtTranslations has an
 * effect only after that, and only once the application object exists. The language code and the
 * page addresses are worked out from iUI_Language at each call.
 */
#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>
#include <cstring>

#include "core/settings/Options.h"
#include "platform/Format.h"
#include "platform/SettingsStore.h"
#include "platform/Strings.h"

const char* const kProductSiteHost = "www.quenbysoft.com";

std::optional<int> storedLanguageNumber(const SettingsStore& store)
{
    const std::optional<RegValue> value = store.readValue(CRegistryPaths::optionsKey(), "iUI_Language");
    if (!value || value->type != RegType::Binary || value->data.empty() || value->data.size() > 4)
        return std::nullopt;
    std::uint32_t bits = 0;
    // The lowest byte comes first: the bytes 02 01 give 0x0102, which is 258.
    for (size_t i = 0; i < value->data.size(); ++i) bits |= std::uint32_t(value->data[i]) << (8 * i);
    // Four bytes of FF give -1, while a single FF stays 255, as shorter values are not
    // sign-extended.
    return static_cast<std::int32_t>(bits);
}

int languageFromLocaleName(std::string_view name)
{
    // Windows names by their language prefix, in language order.
    static const char* const kWindowsNames[] = {"Japanese", "Chinese", "Spanish", "German", "French", "Portuguese"};
    // The position in the list gives the number: "German_Germany.1252" matches entry 3 and returns
    // 4.
    for (int i = 0; i < 6; ++i) {
        const std::string_view prefix = kWindowsNames[i];
        if (name.substr(0, prefix.size()) == prefix) return i + 1;
    }
    // POSIX names: a two-letter language code followed by the territory, codeset or nothing.
    static const char* const kCodes[] = {"ja", "zh", "es", "de", "fr", "pt"};
    // The third character is tested so that a longer word that merely begins with a code does not
    // match: "de_DE.UTF-8" gives 4, "des" gives 0.
    if (name.size() >= 2 && (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@')) {
        for (int i = 0; i < 6; ++i)
            if (name.substr(0, 2) == kCodes[i]) return i + 1;
    }
    return 0;
}

int chooseUiLanguage(std::optional<int> stored, std::string_view localeName)
{
    return stored ? *stored : languageFromLocaleName(localeName);
}

namespace {

// The name of the user's locale for messages. A locale whose categories differ reports itself
// as "LC_CTYPE=...;LC_NUMERIC=...;..."; the messages category decides then.
std::string userLocaleName()
{
    // A program starts in the "C" locale, so the user's own has to be set before it can be asked
    // for.
    std::setlocale(LC_ALL, "");
    const char* all = std::setlocale(LC_ALL, nullptr);
    std::string name = all ? all : "C";
    if (name.find(';') != std::string::npos) {
        const char* messages = std::setlocale(LC_MESSAGES, nullptr);
        name = messages ? messages : "C";
    }
    // LC_ALL also brought in the user's decimal sign; number formatting goes back to the point.
    std::setlocale(LC_NUMERIC, "C");
    return name;
}

} // namespace

int startUiLanguage(const std::filesystem::path& catalogFolder)
{
    const int wanted = chooseUiLanguage(storedLanguageNumber(SettingsStore::user()), userLocaleName());
    const int inUse = wanted >= 1 && wanted <= 6 ? setUiLanguage(wanted, catalogFolder) : setUiLanguage(LangEnglish);
    iUI_Language = inUse;
    return inUse;
}

bool installQtTranslations()
{
    // Qt's own names of the six languages' translation files.
    static const char* const kQtLocales[] = {"", "ja", "zh_CN", "es", "de", "fr", "pt_BR"};
    const int language = uiLanguage();
    if (language <= LangEnglish || language >= LangCount || !QCoreApplication::instance()) return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The language number is the index into the list, so 2 loads "qtbase_zh_CN".
    if (!translator->load(QStringLiteral("qtbase_%1").arg(QLatin1String(kQtLocales[language])),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

std::string uiLanguageCode()
{
    switch (iUI_Language) {
    case 1: return "ja";
    case 2: return "cn";
    case 3: return "es";
    case 4: return "de";
    case 5: return "fr";
    case 6: return "pt";
    default: return "en";
    }
}

std::string productPageUrl(std::string_view page)
{
    const std::string code = uiLanguageCode();
    // English pages have no suffix; German ones get "_de".
    const std::string suffix = code == "en" ? std::string() : formatMessage("_%s", {code});
    return std::string("https://") + kProductSiteHost + "/" +
           formatMessage("plivota_doderore%s/%s", {suffix, std::string(page)});
}
