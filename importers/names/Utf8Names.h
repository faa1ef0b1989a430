#pragma once

#include <filesystem>
#include <string_view>

// The first evidence of how a file's names are written: whether they are UTF-8. A text that is
// valid UTF-8 is read so; names of a double-byte code page may happen to be valid UTF-8 too, so
// that the names test also looks for characters no name is written in.

// Whether the text holds a byte above 127 (any name that is not plain ASCII does).
inline bool hasHighBytes(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Whole-file UTF-8 test: true when the file starts with the UTF-8 byte-order mark or all its
// byte sequences are valid UTF-8 (an empty file counts); false when it cannot be opened.
bool fileIsUtf8(const std::filesystem::path& file);
// The same test on text in memory.
bool textIsUtf8(std::string_view text);
// The same, false also when a character is one names are not written in (isUtf8Name): text whose
// names may be those of a double-byte code page that happen to be valid UTF-8. `highBytes`, where
// given, tells whether the text may hold a byte above 127 (false: it is plain ASCII).
bool textIsUtf8Names(std::string_view text, bool* highBytes = nullptr);

// True when `name` is valid UTF-8 and reads as a name does: none of its characters is one that names
// are not written in but that the byte pairs of a double-byte code page give when read as UTF-8 (C1
// control codes, Latin Extended-B but for the Pinyin and Romanian letters, phonetic letters and
// modifiers, combining marks, archaic Greek and Cyrillic, Hebrew points, Syriac, Thaana, N'Ko),
// nor a Cyrillic letter no word starts with (hard and soft sign, yery) at the start of a word.
bool isUtf8Name(std::string_view name);
