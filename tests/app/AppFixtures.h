#pragma once

#include <filesystem>
#include <string>

// Files for the shell's tests, written into a fresh folder.
// A unit cube (side 1) as OBJ.
std::filesystem::path writeUnitCubeObj(const std::filesystem::path& folder, const char* name = "cube.obj");
// An OBJ whose every face is degenerate.
std::filesystem::path writeDegenerateObj(const std::filesystem::path& folder);
// A work file whose header names the given format number (nothing after it).
std::filesystem::path writeZdkHeader(const std::filesystem::path& folder, const char* name, int format);

// Puts the shell's globals back to their start values (document, tools, options, profile).
void resetShellState();
