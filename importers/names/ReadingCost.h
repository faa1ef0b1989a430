#pragma once

#include <optional>
#include <string_view>

class LetterPairs;

// How unlikely (a negative log-likelihood in nats, smaller is likelier) it is that `utf8`, the
// names of a file read in `codePage` (one per line), are what a writer of that code page meant.
// A reading in a double-byte code page is weighed by how common its characters are in the code
// page's language, by the words its names make (nameWordsCost), and by the Latin letters that
// stand in one word with its characters (how the letters of names follow each other). A reading in
// a single-byte code page is weighed as words of `language`, one of the code page's languages: how
// its letters follow each other in that language's words, letters of no word of it, whether its
// short words are words of the language's dictionary, and signs among letters; without a language
// (the tables are missing), by its letters and signs alone.
// Parts of names between ASCII separators that are ASCII letters alone read alike in every code
// page and cost nothing.
// Nothing when the reading holds characters names never do (control codes, private characters);
// nothing too once the cost reaches `limit`.
inline constexpr double kNoCostLimit = 1e300;
std::optional<double> namesCost(std::string_view utf8, int codePage, double limit = kNoCostLimit,
                                const LetterPairs* language = nullptr);
// The same of the names' characters, decoded once for the readings of every language.
std::optional<double> namesCost(std::u32string_view names, int codePage, double limit = kNoCostLimit,
                                const LetterPairs* language = nullptr);

// Whether a single-byte reading tells anything of its code page: some character above 127 of it
// is a letter that one of the code page's languages writes, or a sign names carry (a letter of
// none of their alphabets is no evidence).
bool readingTells(std::string_view utf8, int codePage);

// Whether every letter above 127 of a single-byte reading is one that `language` writes.
bool writesLetters(std::u32string_view reading, const LetterPairs& language);
