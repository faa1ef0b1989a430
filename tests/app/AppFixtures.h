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

// A folder beside the program that stands for its shipped templates (so the program takes the
// files in it for its own), removed again with this object; and the user's documents folder
// under the test's home, made if missing.
struct ShippedFolder {
    explicit ShippedFolder(const char* name);
    ~ShippedFolder();
    ShippedFolder(const ShippedFolder&) = delete;
    ShippedFolder& operator=(const ShippedFolder&) = delete;
    std::filesystem::path path;
    std::filesystem::path documents;
};
