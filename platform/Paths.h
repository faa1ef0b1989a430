#pragma once

#include <filesystem>

// The folder that holds the running program (its catalogs and templates lie beside it).
std::filesystem::path programFolder();
// The per-user configuration folder: $XDG_CONFIG_HOME/quenbysoft (or ~/.config/quenbysoft).
std::filesystem::path userConfigFolder();
