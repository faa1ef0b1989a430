#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The tables that tell how the words of each language go from letter to letter and which runs of
// Hangul syllables are Korean words, made at build time from Debian's Hunspell dictionaries
// (scripts/name-letters) into a file of their own (plivota6_names.dat, in the program's data
// folder or beside the program): their licences keep them out of the program itself. The file
// is opened when a name in a legacy code page is first judged. Its head holds its size and a
// checksum of each piece of its sections (a language's letters whole, the big sets of words in
// pieces of 1 KB); a piece is read into the program's memory and
// checked when it is first needed, and a section with a piece that fails is left out (the others
// stay). A file that is missing or fails says so once (reportNameTablesFault), and names are then
// judged without what failed: by their characters alone.

inline constexpr const char* kNameTablesFile = "plivota6_names.dat";

class NameTables;

// The short words of the dictionaries (of kShortestListedWord to kLongestListedWord letters, one of
// them above ASCII), as a hash set of the words' hashes. It is a few megabytes of which a name
// asks for a few slots: they are read from the file as asked.
inline constexpr std::size_t kShortestListedWord = 3;
inline constexpr std::size_t kLongestListedWord = 8;
class ShortWords {
public:
    ShortWords() = default;
    // The set of 2^bits slots at file offset `firstSlot` of `tables`, a word found within
    // `probes` slots from its first one.
    ShortWords(const NameTables* tables, std::size_t section, std::uint64_t firstSlot, unsigned bits, unsigned probes)
        : tables_(tables), section_(section), firstSlot_(firstSlot), bits_(bits), probes_(probes)
    {
    }
    // Whether the set was read and checked whole so far.
    bool usable() const;
    // Whether the set holds the word of `language`, in small letters.
    bool holds(std::string_view language, std::u32string_view smallLetters) const;

private:
    const NameTables* tables_ = nullptr;
    std::size_t section_ = 0;
    std::uint64_t firstSlot_ = 0;
    unsigned bits_ = 0;
    unsigned probes_ = 0;
};

// How the words of one language go from letter to letter.
class LetterPairs {
public:
    LetterPairs(std::string_view language, int codePage, const std::uint32_t* letters, int count, const std::uint8_t* pairs)
        : language_(language), codePage_(codePage), letters_(letters), count_(count), pairs_(pairs),
          turkish_(language == "tr")
    {
    }
    // The language's code ("cs") and the Windows code page it is written in.
    std::string_view language() const { return language_; }
    int codePage() const { return codePage_; }
    // Whether its capital I is the dotless one's (Turkish).
    bool turkish() const { return turkish_; }
    // The number of a small letter in the language's alphabet (from 1), 0 for one it does not write.
    int letterOf(char32_t c) const;
    // The cost of a short word the language's dictionary holds (one of its words, in nats), when
    // the tables list its short words.
    std::optional<double> listedWordCost() const
    {
        return shortWords_ && shortWords_->usable() ? std::optional<double>(listedCost_) : std::nullopt;
    }
    // Whether the dictionary holds the short word, in small letters.
    bool lists(std::u32string_view smallLetters) const { return shortWords_ && shortWords_->holds(language_, smallLetters); }
    void setListedWords(const ShortWords* words, double cost)
    {
        shortWords_ = words;
        listedCost_ = cost;
    }
    // In nats, how unlikely the letter `after` is right after `before` (their numbers; 0 is a
    // word's start before and its end after).
    double pairCost(int before, int after) const
    {
        return pairs_[static_cast<std::size_t>(before) * static_cast<std::size_t>(count_ + 1) + static_cast<std::size_t>(after)] *
               kUnit;
    }

private:
    static constexpr double kUnit = 1.0 / 8; // the file counts eighths of a nat
    std::string_view language_;
    int codePage_;
    const std::uint32_t* letters_;
    int count_;
    const std::uint8_t* pairs_;
    bool turkish_;
    const ShortWords* shortWords_ = nullptr;
    double listedCost_ = 0;
};

// The checksum of a piece of the file, as scripts/name-letters makes it.
std::uint64_t nameTablesChecksum(const unsigned char* bytes, std::size_t count);
// The file of the name tables for a program in `programDir`: in its data folder
// (programDataFolderFor), else beside the program; the first of them when neither holds one.
std::filesystem::path nameTablesFileFor(const std::filesystem::path& programDir);

class NameTables {
public:
    // The program's tables (nameTablesFileFor its folder), opened at the first call.
    static const NameTables& get();
    // The tables of `file` from now on, in place of the program's own (a test's copy); the tables
    // read before stay valid.
    static void useFile(const std::filesystem::path& file);
    // The tables of `file` (empty when it cannot be read or is not such a file).
    explicit NameTables(const std::filesystem::path& file);
    ~NameTables();
    NameTables(const NameTables&) = delete;
    NameTables& operator=(const NameTables&) = delete;

    // The letter pairs of every language the file holds whole.
    std::vector<const LetterPairs*> languages() const;
    // The languages of one code page (none when the file holds none).
    std::vector<const LetterPairs*> languagesOf(int codePage) const;
    // The one of `language` ("en"), null when the file has none.
    const LetterPairs* language(std::string_view code) const;
    // Whether the run of Hangul syllables is a Korean word; nothing without the word list.
    std::optional<bool> holdsKoreanWord(std::u32string_view syllables) const;

    // The file, and whether it was missing or a part of it read so far failed its check.
    const std::filesystem::path& file() const { return file_; }
    bool faulty() const { return fault_.load(std::memory_order_relaxed); }
    // True the first time it is asked after the file was found faulty.
    bool takeFault() const { return faulty() && !reported_.exchange(true); }

private:
    friend class ShortWords;
    enum class State : std::uint8_t { Unread, Good, Bad };
    struct Section {
        std::uint32_t kind = 0;
        std::uint64_t offset = 0;
        std::uint32_t bytes = 0;
        std::uint32_t firstPiece = 0;
        int codePage = 0;
        unsigned pieceShift = 0; // its pieces' bytes, a power of two
        std::string_view language; // in the head
        std::uint64_t key = 0; // the language's eight bytes
        std::atomic<State> state{State::Unread};
        std::optional<LetterPairs> letters; // of a letter section that was read
    };
    bool readHead(int fd, std::uint64_t fileBytes);
    // Whether the section was read and checked (at its first call) and its tables taken.
    bool ready(std::size_t section) const
    {
        return section < sectionCount_ && (sections_[section].state.load(std::memory_order_acquire) == State::Good || take(section));
    }
    // Takes the section at its first call (ready's slow way).
    bool take(std::size_t section) const;
    bool take(Section& section) const;
    // Whether the bytes [offset, offset + count) of a section are in memory and checked, reading
    // their pieces at the first call.
    bool loaded(const Section& section, std::uint64_t offset, std::uint64_t count) const
    {
        const std::uint64_t first = (offset - section.offset) >> section.pieceShift;
        const std::uint64_t last = (offset + count - 1 - section.offset) >> section.pieceShift;
        for (std::uint64_t piece = first; piece <= last; ++piece)
            if (pieceState(section.firstPiece + piece) != State::Good)
                return loadPieces(section, piece, last);
        return true;
    }
    bool loadPieces(const Section& section, std::uint64_t first, std::uint64_t last) const;
    // The same for a section being taken, whose lock is held and whose pieces are read whole.
    bool read(const Section& section, std::uint64_t offset, std::uint64_t count) const;
    // Reads and checks one piece, the lock held.
    bool loadPiece(const Section& section, std::uint32_t piece) const;
    void noteFault() const { fault_.store(true, std::memory_order_relaxed); }
    const unsigned char* at(std::uint64_t offset) const { return data_.get() + offset; }

    std::filesystem::path file_;
    int fd_ = -1;
    std::uint64_t fileBytes_ = 0;
    std::unique_ptr<unsigned char[]> data_; // the file's bytes, a piece read as first needed
    std::size_t sumsAt_ = 0;                // the pieces' checksums in the head
    std::unique_ptr<std::atomic<std::uint64_t>[]> pieces_; // the State of each, in two bits
    State pieceState(std::size_t piece) const
    {
        return static_cast<State>((pieces_[piece / 32].load(std::memory_order_acquire) >> (2 * (piece % 32))) & 3);
    }
    std::unique_ptr<Section[]> sections_;
    std::size_t sectionCount_ = 0;
    std::size_t korean_ = SIZE_MAX, shortWords_ = SIZE_MAX; // their sections
    struct LetterSection {
        int codePage;
        std::uint64_t key; // the language's eight bytes
        std::size_t section;
    };
    std::vector<LetterSection> letterSections_;
    // The Korean words by length (index 0 for one syllable): how many, and the offset of their
    // syllables in the file.
    struct WordsOfLength {
        std::size_t count = 0;
        std::uint64_t offset = 0;
    };
    mutable std::vector<WordsOfLength> koreanWords_;
    mutable ShortWords words_;
    // The languages of the short words' set and the cost of a word of each.
    mutable std::vector<std::pair<std::uint64_t, double>> listedCosts_;
    mutable std::atomic<bool> fault_{false};
    mutable std::atomic<bool> reported_{false};
};

// Tells the person once, where the tables judged with were found missing or damaged, that names
// were judged without them (string 1116).
void reportNameTablesFault();
