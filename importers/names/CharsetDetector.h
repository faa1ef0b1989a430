#pragma once

#include <string_view>

// What a character set detector (uchardet) makes of text whose encoding is not known: a guess
// drawn from byte statistics of many encodings, one kind of evidence among those the names are
// judged by.

// The Windows code page of the character set the detector finds in the text; 0 when it names
// none we read.
int detectedCodePage(std::string_view text);
