#pragma once

#include <string_view>

// Whether the names read in a double-byte code page are words of its language. A reading that
// makes words of the bytes is the one meant far more often than one that makes a string of
// characters no one writes together: two common Chinese characters taken at random form a word
// of ICU's dictionary about once in two hundred times, two Hangul syllables a word of the Korean
// dictionary as seldom, while nearly every name people give parts is one.
//
// Chinese and Japanese words (katakana ones too) are those of ICU's dictionary, which its word
// break iterator segments by; Korean words those of the word list of the Korean Hunspell
// dictionary (hunspell-ko), when it is installed.

// How much the words of one name (its characters) tell for (negative) or against its reading in
// `codePage` (932, 936, 949, 950), in nats; 0 for other code pages and for names without a run of
// Chinese characters or Hangul that a dictionary can judge.
double nameWordsCost(std::u32string_view name, int codePage);

// The most a name's words can tell for its reading: nameWordsCost is never below its negative.
inline constexpr double kMostWordsTell = 3;
