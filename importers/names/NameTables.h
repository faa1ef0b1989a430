#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tables that tell how the words of each language go from letter to letter and which runs of
// Hangul syllables are Korean words, made at build time from Debian's Hunspell dictionaries
// (scripts/name-letters) into a file beside the program (plivota6_names.dat in its data folder):
// their licences keep them out of the program itself. The file is mapped when a name in a legacy
// code page is first judged and read in place; without it, names are judged by their characters
// alone.

inline constexpr const char* kNameTablesFile = "plivota6_names.dat";

// The short words of the dictionaries (of kShortestListedWord to kLongestListedWord letters, one of
// them above ASCII), as a hash set of the words' hashes. It is a few megabytes of which a name
// asks for a few slots: they are read from the file as asked (the kernel would map a neighbourhood
// of each slot touched in place into the program's memory).
inline constexpr std::size_t kShortestListedWord = 3;
inline constexpr std::size_t kLongestListedWord = 8;
class ShortWords {
public:
    ShortWords() = default;
    // The set of 2^bits slots at `firstSlot` in the open file `fd`.
    ShortWords(int fd, std::uint64_t firstSlot, unsigned bits) : fd_(fd), firstSlot_(firstSlot), bits_(bits) {}
    bool empty() const { return fd_ < 0; }
    // Whether the set holds the word of `language`, in small letters.
    bool holds(std::string_view language, std::u32string_view smallLetters) const;

private:
    int fd_ = -1;
    std::uint64_t firstSlot_ = 0;
    unsigned bits_ = 0;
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
    std::optional<double> listedWordCost() const { return shortWords_ ? std::optional<double>(listedCost_) : std::nullopt; }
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

class NameTables {
public:
    // The tables of the file beside the program, mapped at the first call.
    static const NameTables& get();
    // The tables of the file at `path` (empty when it cannot be read or is not such a file).
    explicit NameTables(const char* path);
    ~NameTables();
    NameTables(const NameTables&) = delete;
    NameTables& operator=(const NameTables&) = delete;

    // The letter pairs of every language the file holds.
    const std::vector<LetterPairs>& languages() const { return languages_; }
    // The languages of one code page (none when the file holds none).
    std::vector<const LetterPairs*> languagesOf(int codePage) const;
    // The one of `language` ("en"), null when the file has none.
    const LetterPairs* language(std::string_view code) const;
    // Whether the run of Hangul syllables is a Korean word; nothing without the word list.
    std::optional<bool> holdsKoreanWord(std::u32string_view syllables) const;

private:
    bool read(const unsigned char* data, std::size_t size);
    void* map_ = nullptr;
    std::size_t mapped_ = 0;
    int fd_ = -1; // kept open for the short words' slots
    std::vector<LetterPairs> languages_;
    // The Korean words by length (index 0 for one syllable): how many, and their syllables.
    struct WordsOfLength {
        std::size_t count = 0;
        const std::uint16_t* syllables = nullptr;
    };
    std::vector<WordsOfLength> koreanWords_;
    ShortWords shortWords_;
};
