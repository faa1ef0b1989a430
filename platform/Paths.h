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
