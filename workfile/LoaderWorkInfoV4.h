#pragma once

// Reader of work files of format 6 (see ZdkWriter.h for the layout).
//
// Results: 0 read; 1 the file cannot be opened or is damaged (the caller shows string 113);
// 3 refused after its own message, or the lock dialog was cancelled. On a non-zero result the
// caller discards the partly filled document.
//
// Everything read from the file is checked before use: counts and sizes against the bytes that
// are left, indices against the records they refer to, textures against what their compressed
// data can hold. A damaged file gives result 1, never a read beyond the data.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "workfile/BinaryStream.h"
#include "workfile/ModelRecordReader.h"

class CMaterial;
class CModel;
class GFdoc;
class TKelement;
struct CRGBImage;

// A material texture waiting to be inflated by the decode pool.
struct TextureDecodeJob {
    CMaterial* material = nullptr;
    int width = 0;
    int height = 0;
    const std::uint8_t* compressed = nullptr; // held by the reader until the read ends
    size_t compressedSize = 0;
    size_t rawSize = 0; // width x height x 3
};

class CLoaderWorkInfoV4 {
public:
    CLoaderWorkInfoV4(GFdoc* doc, std::filesystem::path path, int mergeFlag);
    virtual ~CLoaderWorkInfoV4();

    // Reads the file given at construction.
    int read();
    // Reads a file already in memory (`data` must stay valid during the call).
    int readFromMemory(const std::uint8_t* data, size_t size);

    // Bytes of the file held at a time by read() (the default suits every file).
    void setReadWindow(size_t bytes) { readWindow_ = bytes; }

    // Number of threads the texture decode pool started in the last read (0 without textures).
    int decodeThreadCount() const { return decodeThreads_; }

private:
    int readFrom(BinaryReader& in);
    int readAll(BinaryReader& in);
    std::string readString(BinaryReader& in);
    std::function<std::string(BinaryReader&)> stringReader();
    int readLockRecord(BinaryReader& in);
    bool readObjects(BinaryReader& in, StoredObjects& stored);
    bool readMaterials(BinaryReader& in, std::vector<TextureDecodeJob>& jobs);
    bool decodeTextures(const std::vector<TextureDecodeJob>& jobs);
    bool readPattern(BinaryReader& in, const StoredObjects& stored);
    bool readParts(BinaryReader& in, const StoredObjects& stored);
    // The groups read so far as trees: each group links towards the outermost group that
    // holds it (not necessarily through its direct owner).
    struct GroupForest {
        explicit GroupForest(size_t count) : link(count) { std::iota(link.begin(), link.end(), size_t(0)); }
        size_t root(size_t group);
        std::vector<size_t> link;
    };
    bool readGroups(BinaryReader& in);
    void readGroupMembers(BinaryReader& in, size_t groupIndex, size_t firstGroup, GroupForest& forest);
    bool readSettings(BinaryReader& in);

    GFdoc* doc_;
    CModel* model_;
    std::filesystem::path path_;
    int major_ = 0;
    int minor_ = 0;
    int build_ = 0;
    int shift_ = 0;
    int codePage_ = 0;
    std::vector<TKelement*> elements_;
    TextureBudget textureBudget_;
    int mergeFlag_;
    int decodeThreads_ = 0;
    size_t readWindow_ = size_t(1) << 18;
};

// Reads the work file at `path` into `doc` (a new document whose model exists).
int loadWorkFileV4(const std::filesystem::path& path, GFdoc* doc, int mergeFlag);

// Threads of the texture decode pool for `jobs` textures: min(jobs, hardware threads), where a
// hardware count of 0 counts as 2, further capped by setTextureDecodeThreadLimit (0 = no cap).
int textureDecodeThreadCount(size_t jobs, unsigned hardwareThreads);
void setTextureDecodeThreadLimit(int limit);

// Inflates a texture block; null when the stream is damaged or does not give exactly
// width x height x 3 bytes.
std::unique_ptr<CRGBImage> inflateTexture(int width, int height, const std::uint8_t* data, size_t size);
