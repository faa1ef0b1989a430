#pragma once

#include <string>
#include <string_view>

// How the model readers name files: paths as written inside model files, and what tells one file
// from another.

// What tells one file from another: the file's canonical path, so that several spellings of one
// file's path (relative and absolute, "./", "..", links) give one key; for a file that cannot be
// resolved (missing, a loop of links) its folder's canonical path and its name, and `file` itself
// when the folder cannot be resolved either.
std::string fileKey(const std::string& file);

// The two texts are equal when ASCII letters are compared without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// A path written inside a model file: "\" separators become "/".
std::string forwardSlashes(std::string_view path);
// Every pair of backslashes made a single backslash.
std::string collapseDoubleBackslashes(std::string_view text);
