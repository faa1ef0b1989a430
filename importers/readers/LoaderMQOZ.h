#pragma once

#include <filesystem>

class CModel;
class GFdoc;

// Reads a ".mqoz" archive: its files are unpacked without their folders into a private
// temporary folder (removed again on every path), and the Metasequoia model in it is read with
// LoaderMQO. The model file is the one named after the archive, else the first ".mqo" file of
// the archive. Relative texture paths are looked for among the unpacked files first, then
// beside the archive.
class LoaderMQOZ {
public:
    LoaderMQOZ(std::filesystem::path path, CModel* model);
    virtual ~LoaderMQOZ();

    // The model reader's result (0 loaded; 1 the unpacked model cannot be opened or is damaged;
    // 2 cancelled), or 3 after its own message when the archive cannot be unpacked or holds no
    // ".mqo" file.
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;
};

// The ".mqoz" import entry.
int loadMQOZ(const std::filesystem::path& path, GFdoc* document);
