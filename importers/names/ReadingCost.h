#pragma once

#include <optional>
#include <string_view>

// How unlikely (a negative log-likelihood in nats, smaller is likelier) it is that `utf8`, the
// names of a file read in `codePage` (one per line), are what a writer of that code page's
// language meant: the sum over their characters above 127 of how rare each is in the language,
// with letters that do not go together (a capital after a small letter, a letter of another
// script or a Chinese character right beside Latin letters, signs between letters) made rarer,
// and a reading in a single-byte code page rarer still when no one of its languages writes all
// its letters above 127 (a file's names are written in one language; the alphabets are
// fontconfig's orthographies). A reading in a double-byte code page is weighed by the words its
// names make, too (nameWordsCost).
// Nothing when the reading holds characters names never do (control codes, private characters),
// or, in a code page whose language ranks its letters (Russian, Greek), none that it ranks; nothing
// too once the cost reaches `limit`.
inline constexpr double kNoCostLimit = 1e300;
std::optional<double> namesCost(std::string_view utf8, int codePage, double limit = kNoCostLimit);
