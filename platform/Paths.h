#pragma once

#include <filesystem>

// The folder that holds the running program.
std::filesystem::path programFolder();
// The folder of the program's catalogs and templates: <prefix>/share/plivota6 when the program
// runs installed as <prefix>/bin/plivota6 and that folder exists, else the program's own folder
// (the build tree keeps them beside the executable).
std::filesystem::path programDataFolder();
// programDataFolder() for a program that lies in `programDir`.
std::filesystem::path programDataFolderFor(const std::filesystem::path& programDir);
// The per-user configuration folder: $XDG_CONFIG_HOME/quenbysoft (or ~/.config/quenbysoft).
std::filesystem::path userConfigFolder();

// `path` from the root: a relative one joined to `workingFolder`, without the "." steps and the
// empty ones of doubled or trailing separators. ".." steps stay: a folder reached through a link
// goes up from where the link points, which only the file system knows. An empty path stays
// empty, and so does a relative one where `workingFolder` is empty.
std::filesystem::path absoluteFilePath(const std::filesystem::path& path, const std::filesystem::path& workingFolder);
// The same from the current folder; a relative path stays as it is when the current folder
// cannot be read (it was removed).
std::filesystem::path absoluteFilePath(const std::filesystem::path& path);
