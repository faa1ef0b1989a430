#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "importers/files/ImpObject.h"
#include "importers/names/NameEncoding.h"

class CModel;
class CModelObject;
class CMaterial;
class CFace;
class GFdoc;
class ImportTextures;
class LoadProgress;

// Reads a 3D Studio file (chunks of a u16 id and a u32 length that counts the 6 header bytes,
// all numbers little-endian) into a model: named triangle meshes with texture coordinates and
// face materials (the faces of a mesh whose matrix mirrors it turned round, so that they face
// outward where the mirrored vertices stand), and materials with a colour and a texture file. Every chunk's content ends at
// its own end or its parent's, whichever comes first; unknown chunks are skipped.
class Loader3DS : public ImpObject {
public:
    Loader3DS(std::filesystem::path path, CModel* model);
    ~Loader3DS() override;

    // 0 read; 1 the file cannot be opened, does not start with a main chunk, holds a chunk
    // shorter than its header or running past the end of the file, or ends inside a record;
    // 2 cancelled in the progress window. What was read before a failure stays in the model.
    int load();

    // A chunk: its id and where its content ends (already clamped to its parent).
    struct Chunk {
        int id = 0;
        std::uint64_t end = 0;
    };

    // Reads one header at the current position; false when fewer than 6 bytes remain before
    // `limit`. Throws import_exception 1 for a length below 6 or an end past the file's.
    bool readChunkHeader(std::uint64_t limit, Chunk& chunk);
    // The header of ImpObject's flat walk: the data length of the chunk at the current position.
    std::uint64_t readChunkHeader() override;

private:
    void readEditor(std::uint64_t end);
    void readNamedObject(std::uint64_t end);
    void readTriMesh(std::uint64_t end, const std::string& name);
    // Whether the mesh chunk ending at `end` (read from here) holds a matrix that mirrors; the
    // position is left where it was.
    bool isMirrored(std::uint64_t end);
    // A record count, refused when its records (recordBytes each) do not fit before `end`.
    int readCount(std::uint64_t end, std::uint64_t recordBytes);
    void readVertices(std::uint64_t end);
    void readFaces(std::uint64_t end);
    void readFaceMaterials(std::uint64_t end, const std::vector<CFace*>& faces);
    void readTexcoords(std::uint64_t end);
    void readMaterial(std::uint64_t end);
    bool readColor(std::uint64_t end, float rgb[3]);
    std::string readTextureMap(std::uint64_t end);
    // Bytes up to a NUL, `limit` or the end of the file; at most 255 are kept, as they are (the
    // names are decoded together by decodeNames); a name of `fieldBytes` filled its field
    // (NameEncoding::add).
    std::string readString(std::uint64_t limit, std::size_t fieldBytes = 0);
    // The names of the objects and materials read, and their texture paths, in UTF-8 (their
    // texture paths in the file's own bytes go to `textures` when given).
    void decodeNames(ImportTextures* textures);
    // Shows the share of the file read; throws import_exception 2 when the user cancelled.
    void updateProgress();
    // Gives every corner the texture coordinates listed for its vertex.
    void applyTexcoords();

    std::filesystem::path path_;
    CModel* model_ = nullptr;
    CModelObject* object_ = nullptr;
    bool mirrored_ = false; // the current mesh's faces are turned the other way round
    std::unique_ptr<LoadProgress> progress_;
    // The objects and materials of this file start here in the model's lists.
    std::size_t firstObject_ = 0;
    std::size_t firstMaterial_ = 0;
    NameEncoding nameEncoding_;
};

// The import entry of ".3ds".
int load3DS(const std::filesystem::path& path, GFdoc* document);
