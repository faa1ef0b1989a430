#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "importers/files/LineFields.h"

// The readings of bytes in the legacy Windows code pages a file's names may be written in: each
// byte, or pair of bytes, as the character it stands for there.

// Code page 1252 as UTF-8 (the bytes it leaves undefined become U+FFFD).
std::string codePage1252ToUtf8(std::string_view text);
// The double-byte code pages of the text readers: those where 0x81 opens a character of two bytes.
inline bool isDoubleByteCodePage(int codePage)
{
    return isDoubleByteLead(codePage, 0x81);
}
// The characters of the bytes 0x80 to 0xFF of the single-byte code pages names may be written in
// (U+FFFD for a byte a code page leaves undefined), generated at build time (scripts/name-frequencies).
struct SingleByteCodePage {
    int codePage;
    char32_t characters[128];
};
extern const SingleByteCodePage kSingleByteCodePages[];
extern const std::size_t kSingleByteCodePageCount;
// The letters that a letter and a combining mark of those code pages compose to (the tone marks
// code page 1258 writes after their letters), sorted by letter and mark; generated at build time
// from Unicode's compositions (scripts/name-frequencies).
struct MarkComposition {
    char32_t letter, mark, composed;
};
extern const MarkComposition kMarkCompositions[];
extern const std::size_t kMarkCompositionCount;

// The characters of a single-byte code page whose bytes each stand for one character; null for
// other code pages (1252, whose reading is codePage1252ToUtf8, and 1255 and 1258, whose converter
// joins letters with the marks after them).
const char32_t* singleByteTable(int codePage);
// Text of a single-byte code page as UTF-8 by its table, a combining mark joined with the letter
// before it where they compose (kMarkCompositions).
std::string singleByteToUtf8(std::string_view text, const char32_t* table);
// Whether every byte of `text` is part of a character in the code page.
bool definedIn(std::string_view text, int codePage);
// Text in a legacy code page as UTF-8, as its names are judged; nothing when a byte stands for no
// character in it. The single-byte code pages go through their tables (1255 and 1258 too, a
// character a byte), composed: a mark that Unicode composes with the letter before it joins it
// (the NFC of names of one mark a letter), as the words of the language are written.
std::optional<std::string> legacyReading(std::string_view text, int codePage);
// The same as the characters of the reading, read straight from the bytes where a table reads them.
std::optional<std::u32string> legacyCharacters(std::string_view text, int codePage);
