#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

// The settings file: the application options as "key=value" lines behind the line "version=1"
// (extension ".settings"). Written with LF line ends; CR LF is accepted when reading.

// Key/value pairs of the last import (exact, case-sensitive keys). Emptied at every import.
extern std::map<std::string, std::string> g_settingsFileMap;

// Writes the options to `path`. Returns 0, or 1 after reporting a file that cannot be created
// or written (the previous file, if any, is left as it was).
int exportSettingsFile(const std::filesystem::path& path);

// Reads `path` and applies it to the options. Returns 0, or 1 after reporting an unreadable
// file or a wrong version (then no option changes). When the toolbar size or the language
// changed, shows string 2 and calls the restart handler.
int importSettingsFile(const std::filesystem::path& path);

// Tells which settings were left out and kept their values (string 1113), given as
// "\n<name>=<value> (<low> - <high>)" lines (leftOutLine); nothing when `lines` is empty.
void reportSettingsLeftOut(const std::string& lines);

// The main window's restart routine (save question, new instance, options saved, close).
void setSettingsRestartHandler(std::function<void()> handler);
