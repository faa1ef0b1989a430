#pragma once

#include <string_view>

// Whether the names read in a double-byte code page are words of its language. A reading that
// makes words of the bytes is the one meant far more often than one that makes a string of
// characters no one writes together: two common characters taken at random form a word of
// Chinese once in a hundred times or less, two Hangul syllables a Korean word as seldom.
//
// Chinese and Japanese words are ICU's dictionary words (its word break iterator keeps a word of
// its dictionary whole and splits what it does not know into single characters); Korean words
// are those of the Korean Hunspell dictionary (hunspell-ko), when it is installed.

// How much the words of one name (UTF-8, one line) tell for (negative) or against its reading in
// `codePage` (932, 936, 949, 950), in nats; 0 for other code pages and for names without a run of
// Chinese characters or Hangul that a dictionary can judge.
double nameWordsCost(std::string_view name, int codePage);

// The most a name's words can tell for its reading: nameWordsCost is never below its negative.
inline constexpr double kMostWordsTell = 3;
