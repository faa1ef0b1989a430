#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class AsciiFileString;
class CMaterial;
class CModel;
class CModelObject;
class GFdoc;
class LoadProgress;

// Reads a Metasequoia text document (".mqo") into a model: the "CodePage", "Material" and
// "Object" chunks with their "vertex", "BVertex" and "face" parts; every other chunk is passed
// over by counting braces. Faces of five or more corners, and concave quads, are cut into
// triangles inside their outline (importers/faces/FaceCut.h); an object saved with a
// mirror ("mirror", "mirror_axis", "mirror_dis") gets its mirror halves. Material textures are
// loaded on worker threads while the progress window shows how many are done.
class LoaderMQO {
public:
    // Reads from `file` (owned: closed by the destructor) into `model`.
    LoaderMQO(std::FILE* file, CModel* model);
    virtual ~LoaderMQO();
    LoaderMQO(const LoaderMQO&) = delete;
    LoaderMQO& operator=(const LoaderMQO&) = delete;

    // 0 loaded; 1 not a Metasequoia text document of format 1.0 to 1.2, or a malformed or
    // truncated chunk; 2 cancelled while parsing. After a failure the model holds what was read.
    int load();

    // The file the model was opened from (an archive's path for a model unpacked from it):
    // relative texture paths are taken from its folder, and a texture found nowhere else is
    // looked for by its bare name beside it.
    std::string sourcePath;
    // When not empty, texture paths are looked for in this folder first (an unpacked archive).
    std::string unpackedModelPath;

    // Worker threads of the last texture phase (0 without textures).
    int textureThreadCount() const { return textureThreads_; }

private:
    struct Parser;

    std::FILE* file_;
    std::unique_ptr<AsciiFileString> lines_;
    CModel* model_;
    int codePage_ = 0;
    int textureThreads_ = 0;
};

// The ".mqo" import entry: 1 when the file cannot be opened, else LoaderMQO::load's result.
int loadMQO(const std::filesystem::path& path, GFdoc* document);

// Texture workers for `jobs` jobs: min(jobs, hardware threads), where a hardware count of 0
// counts as 2.
int textureWorkerCount(std::size_t jobs, unsigned hardwareThreads);
