#pragma once

// Choosing the user-interface language at start, the two-letter language code and the
// addresses of the product web site.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class SettingsStore;

// The number stored as "iUI_Language": a binary value of one to four bytes (little-endian);
// nothing when the value is missing, of another type or longer than four bytes.
std::optional<int> storedLanguageNumber(const SettingsStore& store);
// The language a locale name asks for: Windows names ("German_Germany.1252", compared over the
// language's prefix) and POSIX names ("de_DE.UTF-8"); 0 for any other name ("C", "POSIX").
int languageFromLocaleName(std::string_view name);
// The stored number when there is one, else the locale's language. The result may lie outside
// 0..6 (the caller then uses English).
int chooseUiLanguage(std::optional<int> stored, std::string_view localeName);

// Start-up: reads the store and the user's locale, switches the interface language (a number
// outside 1..6 or a missing catalog gives English) and sets iUI_Language to the language in
// use. Numbers stay locale-free. Returns the language in use.
int startUiLanguage(const std::filesystem::path& catalogFolder = {});

// Qt's own dialogs (file, colour, print, standard buttons) in the interface language: loads
// Qt's translations of the language in use (Debian's qt6-translations-l10n) into the
// application. Returns false when the language is English or Qt has no translation for it.
bool installQtTranslations();

// The two-letter code of iUI_Language: "ja", "cn", "es", "de", "fr", "pt", else "en".
std::string uiLanguageCode();
// The address of a page of the product web site in the current language.
std::string productPageUrl(std::string_view page);
// The host of the product web site.
extern const char* const kProductSiteHost;
