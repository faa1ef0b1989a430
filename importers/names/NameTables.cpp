#include "importers/names/NameTables.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/FileAccess.h"
#include "platform/Paths.h"

namespace {

// The file is one of ours: its tables are a few megabytes.
constexpr std::size_t kMostFileBytes = std::size_t{64} << 20;
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kLetterSection = 1;
constexpr std::uint32_t kKoreanSection = 2;
constexpr std::uint32_t kShortWordSection = 3;
// The short words' set holds a few hundred thousand words.
constexpr std::uint32_t kMostShortWordBits = 26;
constexpr std::uint32_t kMostShortWordLanguages = 256;

std::uint32_t u32At(const unsigned char* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

std::uint16_t u16At(const unsigned char* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

// The hash of a short word as scripts/name-letters makes it: FNV-1a (64 bits) of the language's
// code, a zero byte and each letter's code point in three little-endian bytes (a final sigma as a
// sigma), mixed by MurmurHash3's finaliser.
std::uint64_t shortWordHash(std::string_view language, std::u32string_view letters)
{
    std::uint64_t h = 14695981039346656037u;
    const auto add = [&h](unsigned byte) { h = (h ^ byte) * 1099511628211u; };
    for (const char c : language)
        add(static_cast<unsigned char>(c));
    add(0);
    for (char32_t c : letters) {
        if (c == 0x3C2)
            c = 0x3C3;
        add(c & 0xFF);
        add((c >> 8) & 0xFF);
        add((c >> 16) & 0xFF);
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 33);
}

} // namespace

bool ShortWords::holds(std::string_view language, std::u32string_view smallLetters) const
{
    if (fd_ < 0)
        return false;
    // A word's first slot is its hash's high bits, and the slot holds its low 32 bits; the slots
    // from it on are read a few at a time until the word or an empty slot turns up.
    const std::uint64_t h = shortWordHash(language, smallLetters);
    const std::uint32_t key = static_cast<std::uint32_t>(h) != 0 ? static_cast<std::uint32_t>(h) : 1;
    const std::uint64_t slots = std::uint64_t{1} << bits_;
    std::uint64_t at = h >> (64 - bits_);
    constexpr std::uint64_t kSlotsRead = 16;
    std::uint32_t read[kSlotsRead];
    for (std::uint64_t looked = 0; looked < slots;) {
        const std::uint64_t count = std::min({kSlotsRead, slots - at, slots - looked});
        const auto bytes = static_cast<ssize_t>(4 * count);
        if (::pread(fd_, read, static_cast<std::size_t>(bytes), static_cast<off_t>(firstSlot_ + 4 * at)) != bytes)
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (read[i] == key)
                return true;
            if (read[i] == 0)
                return false;
        }
        looked += count;
        at = (at + count) & (slots - 1);
    }
    return false; // a full set (not one the tables' script writes)
}

int LetterPairs::letterOf(char32_t c) const
{
    const std::uint32_t* end = letters_ + count_;
    const std::uint32_t* found = std::lower_bound(letters_, end, static_cast<std::uint32_t>(c));
    return found != end && *found == static_cast<std::uint32_t>(c) ? static_cast<int>(found - letters_) + 1 : 0;
}

const NameTables& NameTables::get()
{
    static const NameTables tables((programDataFolder() / kNameTablesFile).c_str());
    return tables;
}

NameTables::NameTables(const char* path)
{
    if constexpr (std::endian::native != std::endian::little)
        return; // the file is written little-endian
    std::uint64_t size = 0;
    const int fd = openRegularFileDescriptor(path, kMostFileBytes, &size);
    if (fd < 0)
        return;
    if (size > 0) {
        void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            map_ = map;
            mapped_ = static_cast<std::size_t>(size);
        }
    }
    fd_ = fd;
    if (map_ && !read(static_cast<const unsigned char*>(map_), mapped_)) {
        languages_.clear();
        koreanWords_.clear();
        shortWords_ = {};
    }
    if (!map_ || shortWords_.empty()) {
        ::close(fd_);
        fd_ = -1;
        shortWords_ = {};
    }
}

NameTables::~NameTables()
{
    if (map_)
        ::munmap(map_, mapped_);
    if (fd_ >= 0)
        ::close(fd_);
}

// Takes the sections of the file, each checked to lie within it.
bool NameTables::read(const unsigned char* data, std::size_t size)
{
    if (size < 16 || std::memcmp(data, "PLVNAMES", 8) != 0 || u32At(data + 8) != kVersion)
        return false;
    const std::uint32_t sections = u32At(data + 12);
    std::vector<unsigned char> shortWordHeads; // of the short words' section
    if (sections > (size - 16) / 12)
        return false;
    for (std::uint32_t s = 0; s < sections; ++s) {
        const unsigned char* entry = data + 16 + 12 * s;
        const std::uint32_t kind = u32At(entry), offset = u32At(entry + 4), bytes = u32At(entry + 8);
        if (offset % 4 != 0 || offset > size || bytes > size - offset)
            return false;
        const unsigned char* section = data + offset;
        if (kind == kLetterSection) {
            if (bytes < 12)
                return false;
            const std::size_t letters = u16At(section + 10);
            const std::size_t cells = (letters + 1) * (letters + 1);
            if (bytes != 12 + 4 * letters + cells + letters + 1)
                return false;
            const auto* codes = reinterpret_cast<const std::uint32_t*>(section + 12);
            if (!std::is_sorted(codes, codes + letters))
                return false;
            const auto* name = reinterpret_cast<const char*>(section);
            // (The costs of each letter alone that follow the pairs are not weighed.)
            languages_.emplace_back(std::string_view(name, strnlen(name, 8)), u16At(section + 8), codes,
                                    static_cast<int>(letters), section + 12 + 4 * letters);
        } else if (kind == kKoreanSection) {
            if (bytes < 4)
                return false;
            const std::uint32_t longest = u32At(section);
            if (longest > (bytes - 4) / 8)
                return false;
            koreanWords_.assign(longest, {});
            for (std::uint32_t length = 1; length <= longest; ++length) {
                const std::uint32_t count = u32At(section + 4 + 8 * (length - 1));
                const std::uint32_t at = u32At(section + 8 + 8 * (length - 1));
                if (at % 2 != 0 || at > bytes || count > (bytes - at) / (2 * length))
                    return false;
                koreanWords_[length - 1] = {count, reinterpret_cast<const std::uint16_t*>(section + at)};
            }
        } else if (kind == kShortWordSection) {
            // Read from the file, as the slots are: what the set's head shares a page with stays
            // out of the program's memory.
            unsigned char head[8];
            if (bytes < 8 || ::pread(fd_, head, 8, offset) != 8)
                return false;
            const std::uint32_t count = u32At(head), bits = u32At(head + 4);
            if (bits == 0 || bits > kMostShortWordBits || count > kMostShortWordLanguages ||
                count > (bytes - 8) / 12 || (std::size_t{1} << bits) != (bytes - 8 - 12 * std::size_t{count}) / 4)
                return false;
            shortWordHeads.resize(12 * std::size_t{count});
            const auto headBytes = static_cast<ssize_t>(shortWordHeads.size());
            if (::pread(fd_, shortWordHeads.data(), shortWordHeads.size(), static_cast<off_t>(offset) + 8) != headBytes)
                return false;
            shortWords_ = ShortWords(fd_, offset + 8 + 12 * std::uint64_t{count}, bits);
        }
    }
    // Each language's short words, once every section is read. The heads follow the languages'
    // order: each is looked for from the language after the last one found.
    std::size_t next = 0;
    for (std::size_t at = 0; at + 12 <= shortWordHeads.size(); at += 12) {
        const auto* name = reinterpret_cast<const char*>(shortWordHeads.data() + at);
        const std::string_view language(name, strnlen(name, 8));
        float cost;
        std::memcpy(&cost, name + 8, 4);
        for (std::size_t k = 0; k < languages_.size(); ++k) {
            LetterPairs& letters = languages_[(next + k) % languages_.size()];
            if (language != letters.language())
                continue;
            if (std::isfinite(cost) && cost > 0)
                letters.setListedWords(&shortWords_, cost);
            next = (next + k + 1) % languages_.size();
            break;
        }
    }
    return true;
}

std::vector<const LetterPairs*> NameTables::languagesOf(int codePage) const
{
    std::vector<const LetterPairs*> found;
    for (const LetterPairs& letters : languages_)
        if (letters.codePage() == codePage)
            found.push_back(&letters);
    return found;
}

const LetterPairs* NameTables::language(std::string_view code) const
{
    for (const LetterPairs& letters : languages_)
        if (letters.language() == code)
            return &letters;
    return nullptr;
}

std::optional<bool> NameTables::holdsKoreanWord(std::u32string_view syllables) const
{
    if (koreanWords_.empty())
        return std::nullopt;
    const std::size_t length = syllables.size();
    if (length == 0 || length > koreanWords_.size())
        return false;
    std::uint16_t key[64];
    if (length > std::size(key))
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (syllables[i] < 0xAC00 || syllables[i] > 0xD7A3)
            return false;
        key[i] = static_cast<std::uint16_t>(syllables[i] - 0xAC00);
    }
    // The words of this length are sorted: a binary search over them, `length` syllables each.
    const WordsOfLength& words = koreanWords_[length - 1];
    std::size_t low = 0, high = words.count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint16_t* word = words.syllables + middle * length;
        const bool less = std::lexicographical_compare(word, word + length, key, key + length);
        if (less)
            low = middle + 1;
        else
            high = middle;
    }
    return low < words.count && std::equal(key, key + length, words.syllables + low * length);
}
