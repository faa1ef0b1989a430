#include "importers/names/NameTables.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

#include "core/hooks/CoreUi.h"
#include "platform/FileAccess.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// The file is one of ours: its tables are a few megabytes.
constexpr std::size_t kMostFileBytes = std::size_t{64} << 20;
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeadBytes = 32;    // before the sections' entries
constexpr std::size_t kEntryBytes = 28;   // of each section
constexpr std::uint32_t kMostSections = 256;
// A section is checked in pieces of 2^10 to 2^20 bytes.
constexpr unsigned kLeastPieceShift = 10;
constexpr unsigned kMostPieceShift = 20;
constexpr std::uint32_t kLetterSection = 1;
constexpr std::uint32_t kKoreanSection = 2;
constexpr std::uint32_t kShortWordSection = 3;
// The short words' set holds a few hundred thousand words, each found within a few dozen slots of
// its first one.
constexpr std::uint32_t kMostShortWordBits = 26;
constexpr std::uint32_t kMostShortWordLanguages = 256;
constexpr std::uint32_t kMostProbes = 4096;
constexpr std::uint32_t kLongestKoreanWord = 1024;

constexpr int kNameTablesFaultString = 1116; // "%s" the file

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

std::uint64_t u64At(const unsigned char* at)
{
    std::uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

// Reads `count` bytes at `offset` of the file whole.
bool readAt(int fd, unsigned char* into, std::size_t count, std::uint64_t offset)
{
    while (count > 0) {
        const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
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

// The tables judged with, and every one opened in the run (a reference handed out stays valid).
std::recursive_mutex g_openMutex;
std::atomic<const NameTables*> g_tables{nullptr};
std::vector<std::unique_ptr<NameTables>>& openedTables()
{
    static std::vector<std::unique_ptr<NameTables>> opened;
    return opened;
}

} // namespace

std::uint64_t nameTablesChecksum(const unsigned char* bytes, std::size_t count)
{
    // Four lanes of 64 bits, two to a vector register: each word is added to its lane's a, and
    // after each block of 64 bytes each a to its b; the last block filled with zeros.
    using Lanes = std::uint64_t __attribute__((vector_size(16)));
    Lanes a0 = {count, 0}, a1 = {0, 0}, b0 = {0, 0}, b1 = {0, 0};
    const auto block = [&](const unsigned char* at) {
        Lanes w0, w1, w2, w3;
        std::memcpy(&w0, at, 16);
        std::memcpy(&w1, at + 16, 16);
        std::memcpy(&w2, at + 32, 16);
        std::memcpy(&w3, at + 48, 16);
        a0 += w0 + w2;
        a1 += w1 + w3;
        b0 += a0;
        b1 += a1;
    };
    std::size_t i = 0;
    for (; i + 128 <= count; i += 128) {
        block(bytes + i);
        block(bytes + i + 64);
    }
    for (; i < count; i += 64) {
        if (i + 64 <= count) {
            block(bytes + i);
        } else {
            unsigned char last[64] = {};
            std::memcpy(last, bytes + i, count - i);
            block(last);
        }
    }
    const std::uint64_t a[4] = {a0[0], a0[1], a1[0], a1[1]}, b[4] = {b0[0], b0[1], b1[0], b1[1]};
    std::uint64_t sum = 0;
    for (int lane = 0; lane < 4; ++lane)
        sum ^= std::rotl(a[lane], 8 * lane) ^ std::rotl(b[lane], 32 + 8 * lane);
    return sum;
}

std::filesystem::path nameTablesFileFor(const std::filesystem::path& programDir)
{
    const std::filesystem::path dataFolder = programDataFolderFor(programDir);
    if (dataFolder.native() == programDir.native())
        return programDir / kNameTablesFile;
    const std::filesystem::path data = dataFolder / kNameTablesFile;
    const std::filesystem::path beside = programDir / kNameTablesFile;
    std::error_code error;
    return !std::filesystem::is_regular_file(data, error) && std::filesystem::is_regular_file(beside, error) ? beside : data;
}

bool ShortWords::holds(std::string_view language, std::u32string_view smallLetters) const
{
    if (!usable())
        return false;
    const NameTables::Section& section = tables_->sections_[section_];
    // A word's first slot is its hash's high bits, and the slot holds its low 32 bits; the slots
    // from it on are read until the word or an empty slot turns up, at most as many as the
    // longest search the file's script made.
    const std::uint64_t h = shortWordHash(language, smallLetters);
    const std::uint32_t key = static_cast<std::uint32_t>(h) != 0 ? static_cast<std::uint32_t>(h) : 1;
    const std::uint64_t last = (std::uint64_t{1} << bits_) - 1;
    std::uint64_t slot = h >> (64 - bits_);
    for (unsigned probe = 0; probe < probes_; ++probe, slot = (slot + 1) & last) {
        const std::uint64_t offset = firstSlot_ + 4 * slot;
        if (!tables_->loaded(section, offset, 4))
            return false;
        const std::uint32_t held = u32At(tables_->at(offset));
        if (held == key)
            return true;
        if (held == 0)
            return false;
    }
    return false;
}

bool ShortWords::usable() const
{
    return tables_ && tables_->sections_[section_].state.load(std::memory_order_acquire) == NameTables::State::Good;
}

int LetterPairs::letterOf(char32_t c) const
{
    const std::uint32_t* end = letters_ + count_;
    const std::uint32_t* found = std::lower_bound(letters_, end, static_cast<std::uint32_t>(c));
    return found != end && *found == static_cast<std::uint32_t>(c) ? static_cast<int>(found - letters_) + 1 : 0;
}

const NameTables& NameTables::get()
{
    if (const NameTables* tables = g_tables.load(std::memory_order_acquire))
        return *tables;
    const std::lock_guard lock(g_openMutex);
    if (!g_tables.load(std::memory_order_relaxed)) {
        openedTables().push_back(std::make_unique<NameTables>(nameTablesFileFor(programFolder())));
        g_tables.store(openedTables().back().get(), std::memory_order_release);
    }
    return *g_tables.load(std::memory_order_relaxed);
}

void NameTables::useFile(const std::filesystem::path& file)
{
    const std::lock_guard lock(g_openMutex);
    openedTables().push_back(std::make_unique<NameTables>(file));
    g_tables.store(openedTables().back().get(), std::memory_order_release);
}

void reportNameTablesFault()
{
    const NameTables* tables = g_tables.load(std::memory_order_acquire);
    if (tables && tables->takeFault())
        coreUi().message(kNameTablesFaultString, formatString(kNameTablesFaultString, {tables->file().string()}),
                         MsgButtons::Ok, MsgIcon::Warning);
}

NameTables::NameTables(const std::filesystem::path& file) : file_(file)
{
    std::uint64_t size = 0;
    fd_ = std::endian::native == std::endian::little ? openRegularFileDescriptor(file, kMostFileBytes, &size) : -1;
    if (fd_ < 0 || !readHead(fd_, size)) {
        noteFault();
        sectionCount_ = 0;
        letterSections_.clear();
        korean_ = shortWords_ = SIZE_MAX;
    }
}

NameTables::~NameTables()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Reads and checks the head: the sections' places and the checksums of their pieces. A file of
// another size than its head gives has lost or gained bytes: it is faulty, and its sections are
// still each checked as read.
bool NameTables::readHead(int fd, std::uint64_t size)
{
    unsigned char start[kHeadBytes];
    if (size < kHeadBytes || !readAt(fd, start, kHeadBytes, 0) || std::memcmp(start, "PLVNAMES", 8) != 0 ||
        u32At(start + 16) != kVersion)
        return false;
    fileBytes_ = u32At(start + 20);
    const std::uint32_t sections = u32At(start + 24), pieces = u32At(start + 28);
    if (fileBytes_ > kMostFileBytes || sections > kMostSections || pieces > (kMostFileBytes >> kLeastPieceShift) + sections)
        return false;
    const std::size_t entriesEnd = kHeadBytes + kEntryBytes * sections;
    sumsAt_ = entriesEnd;
    const std::size_t headBytes = entriesEnd + 8 * std::size_t{pieces};
    if (headBytes > fileBytes_ || headBytes > size)
        return false;
    // The file's bytes, the head read now and each piece as first needed (the rest is left
    // untouched). The head's checksum covers its entries; the pieces' checksums are each checked
    // with their piece.
    data_ = std::make_unique_for_overwrite<unsigned char[]>(fileBytes_);
    if (!readAt(fd, data_.get(), headBytes, 0) || nameTablesChecksum(at(16), entriesEnd - 16) != u64At(start + 8))
        return false;
    if (size != fileBytes_)
        noteFault();
    sections_.reset(new Section[sections]);
    std::uint32_t nextPiece = 0;
    for (std::uint32_t s = 0; s < sections; ++s) {
        const unsigned char* entry = at(kHeadBytes + kEntryBytes * s);
        Section& section = sections_[s];
        section.kind = u32At(entry);
        section.offset = u32At(entry + 4);
        section.bytes = u32At(entry + 8);
        section.firstPiece = u32At(entry + 12);
        section.codePage = u16At(entry + 16);
        section.pieceShift = u16At(entry + 18);
        section.key = u64At(entry + 20);
        section.language = std::string_view(reinterpret_cast<const char*>(entry + 20), strnlen(reinterpret_cast<const char*>(entry + 20), 8));
        // Each section lies within the file after the head, at a multiple of 8 bytes, and its
        // pieces follow the section before's.
        if (section.offset < headBytes || section.offset % 8 != 0 || section.bytes == 0 || section.offset > fileBytes_ ||
            section.bytes > fileBytes_ - section.offset || section.firstPiece != nextPiece ||
            section.pieceShift < kLeastPieceShift || section.pieceShift > kMostPieceShift ||
            ((section.bytes - 1) >> section.pieceShift) + 1 > pieces - nextPiece)
            return false;
        nextPiece += static_cast<std::uint32_t>(((section.bytes - 1) >> section.pieceShift) + 1);
        if (section.kind == kLetterSection)
            letterSections_.push_back({section.codePage, section.key, s});
        else if (section.kind == kKoreanSection && korean_ == SIZE_MAX)
            korean_ = s;
        else if (section.kind == kShortWordSection && shortWords_ == SIZE_MAX)
            shortWords_ = s;
    }
    sectionCount_ = sections;
    pieces_ = std::make_unique<std::atomic<std::uint64_t>[]>(pieces / 32 + 1);
    return true;
}

bool NameTables::loadPieces(const Section& section, std::uint64_t first, std::uint64_t last) const
{
    const std::lock_guard lock(g_openMutex);
    for (std::uint64_t piece = first; piece <= last; ++piece)
        if (!loadPiece(section, static_cast<std::uint32_t>(piece)))
            return false;
    return true;
}

bool NameTables::read(const Section& section, std::uint64_t offset, std::uint64_t count) const
{
    const std::uint64_t last = (offset + count - 1 - section.offset) >> section.pieceShift;
    for (std::uint64_t piece = (offset - section.offset) >> section.pieceShift; piece <= last; ++piece)
        if (!loadPiece(section, static_cast<std::uint32_t>(piece)))
            return false;
    return true;
}

bool NameTables::loadPiece(const Section& section, std::uint32_t piece) const
{
    const std::size_t index = section.firstPiece + std::size_t{piece};
    if (const State state = pieceState(index); state != State::Unread)
        return state == State::Good;
    const std::uint64_t offset = section.offset + (std::uint64_t{piece} << section.pieceShift);
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << section.pieceShift, section.offset + section.bytes - offset));
    unsigned char* into = data_.get() + offset;
    const bool good = readAt(fd_, into, count, offset) && nameTablesChecksum(into, count) == u64At(at(sumsAt_ + 8 * index));
    if (!good) {
        // The section is left out from now on (a copy of the file written over it, or damage).
        noteFault();
        sections_[static_cast<std::size_t>(&section - sections_.get())].state.store(State::Bad, std::memory_order_release);
    }
    pieces_[index / 32].fetch_or(static_cast<std::uint64_t>(good ? State::Good : State::Bad) << (2 * (index % 32)),
                                 std::memory_order_release);
    return good;
}

bool NameTables::take(std::size_t index) const
{
    Section& section = sections_[index];
    if (section.state.load(std::memory_order_acquire) == State::Bad)
        return false;
    const std::lock_guard lock(g_openMutex);
    if (section.state.load(std::memory_order_relaxed) == State::Unread) {
        const bool good = take(section);
        if (!good)
            noteFault();
        // (A piece that failed has marked the section already.)
        if (section.state.load(std::memory_order_relaxed) == State::Unread)
            section.state.store(good ? State::Good : State::Bad, std::memory_order_release);
    }
    return section.state.load(std::memory_order_relaxed) == State::Good;
}

// Takes the tables of a section, read whole (the short words' and Korean words' heads alone),
// each part checked to lie within it.
bool NameTables::take(Section& section) const
{
    const std::uint64_t offset = section.offset;
    const std::uint32_t bytes = section.bytes;
    if (section.kind == kLetterSection) {
        if (bytes < 12 || !read(section, offset, bytes))
            return false;
        const unsigned char* data = at(offset);
        const std::size_t letters = u16At(data + 10);
        const std::size_t cells = (letters + 1) * (letters + 1);
        if (bytes != 12 + 4 * letters + cells + letters + 1)
            return false;
        // (The letters are sorted as the script wrote them: the checksums tell.)
        const auto* codes = reinterpret_cast<const std::uint32_t*>(data + 12);
        // (The costs of each letter alone that follow the pairs are not weighed.)
        section.letters.emplace(section.language, section.codePage, codes, static_cast<int>(letters), data + 12 + 4 * letters);
        if (ready(shortWords_)) {
            // (Sorted by language as the short words' section was taken; where one is listed twice
            // its last cost holds.)
            const auto after = std::upper_bound(listedCosts_.begin(), listedCosts_.end(), section.key,
                                                [](std::uint64_t key, const auto& listed) { return key < listed.first; });
            if (after != listedCosts_.begin() && std::prev(after)->first == section.key)
                section.letters->setListedWords(&words_, std::prev(after)->second);
        }
        return true;
    }
    if (section.kind == kKoreanSection) {
        if (bytes < 4 || !read(section, offset, 4))
            return false;
        const std::uint32_t longest = u32At(at(offset));
        if (longest > kLongestKoreanWord || longest > (bytes - 4) / 8 || !read(section, offset, 4 + 8 * longest))
            return false;
        std::vector<WordsOfLength> words(longest);
        for (std::uint32_t length = 1; length <= longest; ++length) {
            const std::uint32_t count = u32At(at(offset + 4 + 8 * (length - 1)));
            const std::uint32_t start = u32At(at(offset + 8 + 8 * (length - 1)));
            if (start % 2 != 0 || start > bytes || count > (bytes - start) / (2 * length))
                return false;
            words[length - 1] = {count, offset + start};
        }
        koreanWords_ = std::move(words);
        return true;
    }
    if (section.kind == kShortWordSection) {
        if (bytes < 12 || !read(section, offset, 12))
            return false;
        const std::uint32_t count = u32At(at(offset)), bits = u32At(at(offset + 4)), probes = u32At(at(offset + 8));
        if (bits == 0 || bits > kMostShortWordBits || count > kMostShortWordLanguages || probes == 0 ||
            probes > kMostProbes || probes > (std::uint64_t{1} << bits) ||
            bytes != 12 + 12 * std::uint64_t{count} + 4 * (std::uint64_t{1} << bits) ||
            (count > 0 && !read(section, offset + 12, 12 * std::uint64_t{count})))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* language = at(offset + 12 + 12 * i);
            float cost;
            std::memcpy(&cost, language + 8, 4);
            if (std::isfinite(cost) && cost > 0)
                listedCosts_.emplace_back(u64At(language), cost);
        }
        std::stable_sort(listedCosts_.begin(), listedCosts_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        words_ = ShortWords(this, static_cast<std::size_t>(&section - sections_.get()), offset + 12 + 12 * std::uint64_t{count}, bits,
                            probes);
        return true;
    }
    return true; // a kind this program does not read
}

std::vector<const LetterPairs*> NameTables::languages() const
{
    std::vector<const LetterPairs*> found;
    for (const LetterSection& letters : letterSections_)
        if (ready(letters.section))
            found.push_back(&*sections_[letters.section].letters);
    return found;
}

std::vector<const LetterPairs*> NameTables::languagesOf(int codePage) const
{
    std::vector<const LetterPairs*> found;
    for (const LetterSection& letters : letterSections_)
        if (letters.codePage == codePage && ready(letters.section))
            found.push_back(&*sections_[letters.section].letters);
    return found;
}

const LetterPairs* NameTables::language(std::string_view code) const
{
    std::uint64_t key = 0;
    if (code.size() > sizeof key)
        return nullptr;
    std::memcpy(&key, code.data(), code.size());
    for (const LetterSection& letters : letterSections_)
        if (letters.key == key)
            return ready(letters.section) ? &*sections_[letters.section].letters : nullptr;
    return nullptr;
}

std::optional<bool> NameTables::holdsKoreanWord(std::u32string_view syllables) const
{
    if (!ready(korean_))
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
    // Each word's piece of the file is read as the search first reaches it.
    const WordsOfLength& words = koreanWords_[length - 1];
    const Section& section = sections_[korean_];
    const auto word = [&](std::size_t i) -> const std::uint16_t* {
        const std::uint64_t offset = words.offset + 2 * i * length;
        return loaded(section, offset, 2 * length) ? reinterpret_cast<const std::uint16_t*>(at(offset)) : nullptr;
    };
    std::size_t low = 0, high = words.count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint16_t* middleWord = word(middle);
        if (!middleWord)
            return std::nullopt;
        if (std::lexicographical_compare(middleWord, middleWord + length, key, key + length))
            low = middle + 1;
        else
            high = middle;
    }
    if (low == words.count)
        return false;
    const std::uint16_t* found = word(low);
    if (!found)
        return std::nullopt;
    return std::equal(key, key + length, found);
}
