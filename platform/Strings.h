#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Format.h"

// User-interface languages, numbered as stored in the "iUI_Language" option.
enum UiLanguage : int {
    LangEnglish = 0,
    LangJapanese = 1,
    LangChinese = 2,
    LangSpanish = 3,
    LangGerman = 4,
    LangFrench = 5,
    LangPortuguese = 6,
    LangCount = 7
};

// A table of numbered texts. Keys are string numbers and command ids ("113"), or dialog
// controls written as "<dialog>.<control>" ("338.1020").
class StringCatalog {
public:
    // Parses "id<TAB>text" lines (with \n, \t and \\ escapes; '#' starts a comment line).
    // Returns nothing when the text is malformed. A later line of a key replaces an earlier one.
    // Parsing costs about as much as reading the text: the lines are indexed by a hash of their
    // keys where they stand, and a text's escapes are resolved when it is looked up.
    static std::optional<StringCatalog> parse(std::string_view text);
    // As parse, over a text that outlives the catalog (the compiled-in English table), which is
    // then not copied.
    static std::optional<StringCatalog> parseStatic(std::string_view text);
    // Reads a catalog file (UTF-8, at most 4 MiB). Returns nothing when missing or malformed.
    static std::optional<StringCatalog> load(const std::filesystem::path& file);

    // The text of `key`, its escapes resolved; nothing when the catalog lacks the key.
    std::optional<std::string> find(std::string_view key) const;
    size_t size() const { return count_; }

private:
    struct Slot {
        std::uint32_t keyAt = 0;
        std::uint32_t textAt = 0;
        std::uint32_t textSize = 0;
        std::uint8_t keySize = 0; // 0: a free slot (keys have 1 to 24 characters)
        bool escaped = false;     // the text holds a backslash
    };
    static std::optional<StringCatalog> indexed(StringCatalog cat);
    // Puts a line's slot in its place; false when it replaced an earlier line of its key.
    bool insert(const Slot& slot, std::string_view key);
    // Doubles the slots, keeping each line's.
    void grow();
    std::string_view source() const { return borrows_ ? borrowed_ : std::string_view(owned_); }
    std::string_view keyOf(const Slot& slot) const { return source().substr(slot.keyAt, slot.keySize); }

    std::string owned_;
    std::string_view borrowed_;
    bool borrows_ = false;
    std::vector<Slot> slots_; // open addressing, a power of two at least twice the keys
    size_t count_ = 0;
};

// The catalog file name of a language ("plivota6_Japanese.lang"); empty for English.
std::string languageCatalogName(int language);

// Switches the user-interface language. English is always built in; another language loads
// its catalog from `folder` (the program's folder by default). A missing or malformed catalog
// leaves English and language 0. Returns the language now in use.
int setUiLanguage(int language, const std::filesystem::path& folder = {});
int uiLanguage();

// Loads a catalog by explicit path over the built-in English (used by tests and tools).
bool setUiCatalog(int language, const std::filesystem::path& catalogFile);

// The text of string `id` in the current language, English when the language lacks it, an
// empty string when neither has it.
std::string loadString(int id);
// Text of a dialog control ("Cancel" on button 2 of dialog 338), or `fallback` when untranslated.
// A static text without a control id of its own (-1, 65535 or another negative number) is
// looked up under a number made from its English text (see controlTextKey).
std::string loadControlText(int dialogId, int controlId, const std::string& fallback);
// The catalog key of a dialog control: "<dialog>.<control>", or for a static text without an id
// "<dialog>.<n>" with n from 1000000 to 9999999 made from the English text (FNV-1a, 32 bits,
// over its UTF-8 bytes, modulo 9000000, plus 1000000), so that every such text of a dialog has
// its own line in a catalog.
std::string controlTextKey(int dialogId, int controlId, std::string_view english);

// loadString(id) used as a format with typed arguments (see formatMessage). A translation whose
// conversions differ from the English text's (another kind, count or order) is not used: the
// English text is formatted instead.
std::string formatString(int id, std::initializer_list<FormatArg> args);
