#pragma once

// The list of the ten most recently opened files, kept in the profile (section
// "Recent File List", entries "File1" .. "File10", newest first).

#include <string>
#include <vector>

constexpr int kRecentFileCount = 10;

// Puts the path first (removing an older entry of the same path) and writes the list.
void addToRecentFileList(const std::string& path);
// Removes the path from the list and writes it.
void removeFromRecentFileList(const std::string& path);
std::vector<std::string> recentFileList();
