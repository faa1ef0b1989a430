#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

// The alphabets of the languages each single-byte code page writes (fontconfig's orthographies,
// which the library holds built in): the names of one file are written in one language, whose
// alphabet holds all their letters.

// The languages a single-byte code page writes, with their alphabets: for each letter from U+0080
// to U+04FF, which of them write it.
class CodePageLanguages {
public:
    CodePageLanguages(std::initializer_list<const char*> languages);
    // The languages (a bit each) that write the letter `c`.
    std::uint16_t writersOf(char32_t c) const
    {
        return c >= kFirst && c < kFirst + kLetters ? writers_[c - kFirst] : 0;
    }

private:
    void add(char32_t c, std::uint16_t language);
    static constexpr char32_t kFirst = 0x80;
    static constexpr std::size_t kLetters = 0x500 - kFirst;
    std::array<std::uint16_t, kLetters> writers_ {};
};

// The languages of a single-byte code page (made when a reading in it is first weighed); null for
// a code page we hold none for.
const CodePageLanguages* languagesOf(int codePage);
