/*
 * Looks up user-interface text by numeric key and formats it, along with numbers, for the language
 * in use. A catalog keeps its text in one block and indexes the lines in a hash table of offsets;
 * escapes are resolved only when a line is looked up. One process-wide state, guarded by a mutex,
 * holds the English catalog, an optional translated one and the language number. Lookups try the
 * translation first and may then fall back to English. Setting a language replaces the translation
 * and the number together, and a failed load returns both to English.
 */
#include "platform/Strings.h"
#include "platform/MessageNumbers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/EnglishStringTable.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

namespace {

// 4,194,304 bytes. load() compares the file size with this before it allocates the buffer.
constexpr std::uintmax_t kMaxCatalogBytes = 4u << 20;

// Returns false only when a lone backslash ends the text; "\q" is no known escape and stays as the
// two characters.
bool unescape(std::string_view in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += in[i]; break; // keep unknown escapes as written
        }
    }
    return true;
}

// Accepts 1 to 24 characters, all digits except for one dot that may stand inside: "113" and
// "338.1020" pass, ".5", "5." and "1.2.3" do not. The length limit lets a slot hold the size in
// one byte, and refusing the empty key keeps size 0 free to mark an unused slot.
bool validKey(std::string_view key)
{
    if (key.empty() || key.size() > 24) return false;
    bool dotSeen = false;
    for (size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c == '.') {
            if (dotSeen || i == 0 || i + 1 == key.size()) return false;
            dotSeen = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The mutex guards the other three fields. An empty current means that only English is in use, and
// language is then LangEnglish.
struct LanguageState {
    std::mutex mutex;
    std::optional<StringCatalog> english;
    std::optional<StringCatalog> current;
    int language = LangEnglish;
};

LanguageState& state()
{
    static LanguageState s;
    return s;
}

// The caller must already hold s.mutex: the first call fills s.english, and locking here again
// would deadlock because the mutex is not recursive.
const StringCatalog& englishCatalog(LanguageState& s)
{
    if (!s.english) {
        s.english = StringCatalog::parseStatic(englishStringTable());
        if (!s.english) s.english = StringCatalog::parse(""); // never fails for empty text
    }
    return *s.english;
}

// The text of `key` in the current language, else (when `englishFallback`) in English.
std::optional<std::string> lookup(std::string_view key, bool englishFallback)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.current) {
        if (std::optional<std::string> t = s.current->find(key)) return t;
    }
    if (englishFallback) return englishCatalog(s).find(key);
    return std::nullopt;
}

} // namespace

namespace {

// FNV-1a over the key's bytes, with unsigned wrap-around as part of the method. It only chooses
// where a slot's search starts, so nothing stored outside the process depends on it.
std::uint32_t keyHash(std::string_view key)
{
    std::uint32_t hash = 2166136261u;
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Whether every backslash of a text starts an escape (one is not left alone at its end).
bool escapesComplete(std::string_view text)
{
    // Stepping by two skips the escaped character, so a text ending in two backslashes is complete
    // and one ending in three is not.
    for (size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 2))
        if (at + 1 >= text.size()) return false;
    return true;
}

} // namespace

std::optional<StringCatalog> StringCatalog::parse(std::string_view text)
{
    StringCatalog cat;
    cat.owned_.assign(text);
    // Slots hold offsets, not pointers, so they stay valid when the catalog is moved, even if a
    // short string's characters move with it.
    return indexed(std::move(cat));
}

std::optional<StringCatalog> StringCatalog::parseStatic(std::string_view text)
{
    StringCatalog cat;
    cat.borrowed_ = text;
    cat.borrows_ = true;
    return indexed(std::move(cat));
}

std::optional<StringCatalog> StringCatalog::indexed(StringCatalog cat)
{
    const std::string_view text = cat.source();
    // Slots store positions and sizes in 32 bits.
    if (text.size() > UINT32_MAX) return std::nullopt;
    size_t pos = 0;
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB
        && static_cast<unsigned char>(text[2]) == 0xBF)
        pos = 3;
    // Catalog lines run to some 60 bytes: room for a line in 32 bytes seldom needs to grow.
    size_t capacity = 64;
    while (capacity < text.size() / 32) capacity *= 2;
    // For a text of 10,000 bytes the bound is 312, so the capacity goes 64, 128, 256, 512. It must
    // be a power of two because the probing masks the hash with size minus one.
    cat.slots_.assign(capacity, Slot{});
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        const size_t lineAt = pos;
        // For a last line without a newline this passes the end of the text, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const size_t tab = line.find('\t');
        // One bad line rejects the whole catalog, so a half-read translation is never used.
        if (tab == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, tab);
        const std::string_view value = line.substr(tab + 1);
        const bool escaped = value.find('\\') != std::string_view::npos;
        if (!validKey(key) || (escaped && !escapesComplete(value))) return std::nullopt;
        const Slot slot{static_cast<std::uint32_t>(lineAt), static_cast<std::uint32_t>(lineAt + tab + 1),
                        static_cast<std::uint32_t>(value.size()), static_cast<std::uint8_t>(key.size()), escaped};
        if (cat.insert(slot, key)) ++cat.count_;
        // Keeps at least half of the slots free, so the probe loops in insert() and find() always
        // reach a free slot and end. With 64 slots, the 33rd key causes the table to double.
        if (2 * cat.count_ > cat.slots_.size()) cat.grow();
    }
    return cat;
}

// Linear probing: starts at the key's hash and steps on, wrapping at the end, until it meets a
// free slot or the same key. The caller adjusts count_ from the result.
bool StringCatalog::insert(const Slot& slot, std::string_view key)
{
    const size_t mask = slots_.size() - 1;
    for (size_t i = keyHash(key) & mask;; i = (i + 1) & mask) {
        Slot& at = slots_[i];
        if (at.keySize == 0) {
            at = slot;
            return true;
        }
        if (keyOf(at) == key) { // a later line of a key replaces the earlier one
            at = slot;
            return false;
        }
    }
}

void StringCatalog::grow()
{
    std::vector<Slot> old(slots_.size() * 2);
    // After the swap slots_ is the empty double-sized table and old holds the lines. Each is
    // inserted anew because the wider mask can change its place; count_ stays the same.
    old.swap(slots_);
    for (const Slot& slot : old)
        if (slot.keySize != 0) insert(slot, keyOf(slot));
}

std::optional<StringCatalog> StringCatalog::load(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxCatalogBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    StringCatalog cat;
    cat.owned_.assign(static_cast<size_t>(size), '\0');
    // A file that shrank after its size was taken gives a short read, which fails here.
    if (!in.read(cat.owned_.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return indexed(std::move(cat));
}

std::optional<std::string> StringCatalog::find(std::string_view key) const
{
    // A catalog without slots would make the mask below wrap around, and a key outside these
    // lengths cannot have been indexed.
    if (slots_.empty() || key.empty() || key.size() > 24) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t i = keyHash(key) & mask;; i = (i + 1) & mask) {
        const Slot& at = slots_[i];
        if (at.keySize == 0) return std::nullopt;
        // Different keys can share a probe sequence, so the whole key is compared, not its hash.
        if (keyOf(at) != key) continue;
        const std::string_view text = source().substr(at.textAt, at.textSize);
        if (!at.escaped) return std::string(text);
        std::string out;
        // The result can be ignored: indexed() has already refused texts with an unfinished
        // escape.
        unescape(text, out);
        return out;
    }
}

std::string languageCatalogName(int language)
{
    // Indexed by UiLanguage, so the order must follow that enum.
    static const char* const names[] = {"", "Japanese", "Chinese", "Spanish", "German", "French", "Portuguese"};
    if (language <= LangEnglish || language >= LangCount) return {};
    return std::string("plivota6_") + names[language] + ".lang";
}

bool setUiCatalog(int language, const std::filesystem::path& catalogFile)
{
    // Loaded before the lock is taken, so lookups in other threads do not wait for the disk.
    auto cat = StringCatalog::load(catalogFile);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!cat || language <= LangEnglish || language >= LangCount) {
        s.current.reset();
        s.language = LangEnglish;
        return false;
    }
    s.current = std::move(cat);
    s.language = language;
    return true;
}

int setUiLanguage(int language, const std::filesystem::path& folder)
{
    std::string name = languageCatalogName(language);
    // The name is empty for English and also for numbers outside the enum, so both select English
    // without touching a file.
    if (name.empty()) {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.current.reset();
        s.language = LangEnglish;
        return LangEnglish;
    }
    std::filesystem::path dir = folder.empty() ? programDataFolder() : folder;
    // The result is not needed: after a failure the state is back to English, and uiLanguage()
    // reports that.
    setUiCatalog(language, dir / name);
    return uiLanguage();
}

int uiLanguage()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.language;
}

std::string loadString(int id)
{
    return lookup(std::to_string(id), true).value_or(std::string());
}

std::string controlTextKey(int dialogId, int controlId, std::string_view english)
{
    std::uint32_t number = static_cast<std::uint32_t>(controlId);
    // The number depends on the English wording, so changing that text changes its key and an
    // existing catalog line no longer matches.
    if (controlId < 0 || controlId == 65535) {
        std::uint32_t hash = 2166136261u;
        for (char c : english) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
        number = 1000000u + hash % 9000000u;
    }
    return std::to_string(dialogId) + "." + std::to_string(number);
}

std::string loadControlText(int dialogId, int controlId, const std::string& fallback)
{
    // The built-in English table is not consulted here; the caller's fallback is the English text.
    return lookup(controlTextKey(dialogId, controlId, fallback), false).value_or(fallback);
}

NumberStyle messageNumberStyle(int language)
{
    switch (language) {
    case LangGerman:
    case LangSpanish:
    case LangPortuguese:
        return {".", ","};
    case LangFrench:
        return {"\xC2\xA0", ","}; // U+00A0 in UTF-8
    default:
        return {};
    }
}

std::optional<double> parseUiNumber(std::string_view text)
{
    return parseTypedNumber(text, messageNumberStyle(uiLanguage()).decimalSign);
}

std::string formatUiNumber(double value, int maxDecimals)
{
    return formatTypedNumber(value, maxDecimals, messageNumberStyle(uiLanguage()).decimalSign);
}

std::string formatUiFixed(double value, int decimals)
{
    std::string text = formatFixed(value, decimals);
    const std::string_view sign = messageNumberStyle(uiLanguage()).decimalSign;
    // With German in use, "3.50" becomes "3,50".
    if (const size_t point = text.find('.'); point != std::string::npos && sign != ".") text.replace(point, 1, sign);
    return text;
}

std::string formatString(int id, std::initializer_list<FormatArg> args)
{
    const std::string key = std::to_string(id);
    std::string english;
    std::optional<std::string> translated;
    int language = LangEnglish;
    {
        // Language, English text and translation are read under one lock, so a language switch in
        // another thread cannot pair one language's text with another's number style.
        auto& s = state();
        std::lock_guard lock(s.mutex);
        language = s.language;
        english = englishCatalog(s).find(key).value_or(std::string());
        if (s.current) translated = s.current->find(key);
    }
    // A catalog line is outside text: it may only use the conversions the program passes for.
    const std::string& text =
        translated && formatConversions(*translated) == formatConversions(english) ? *translated : english;
    // Languages that write numbers as the "C" locale does take formatMessage's own.
    const NumberStyle numbers = messageNumberStyle(language);
    if (numbers.groupSeparator.empty() && numbers.decimalSign == ".")
        return formatMessage(text, args);
    return formatMessage(text, args, numbers);
}
