#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "importers/files/ImpObject.h"

class CModel;
class CModelObject;
class GFdoc;
class LoadProgress;
struct CRGBImage;

// Reads a 6KS or 6KT scene file (big-endian 32-bit integers and doubles): a tree of groups
// and meshes with local matrices; per mesh its vertices, edge records, triangles and
// materials with embedded textures; optionally a table of object names. Every mesh gives two
// objects, the mesh flipped to the program's axes (x and z negated) and its mirror copy across
// x = 0; the file says whether the mirror copies stay. The edge records go to rokinfoEdges.
class Loader6KS : public ImpObject {
public:
    using Matrix = std::array<double, 16>; // row by row; points are row vectors on the left

    Loader6KS(std::filesystem::path path, CModel* model);
    ~Loader6KS() override;

    // 0 loaded; 1 the file cannot be opened or read (also when it ends early or a count does
    // not fit in what is left of it); 2 cancelled in the progress window; 3 refused after a
    // message (a locked file, or a version that is not supported).
    int read();

    // The scene has no chunks: this reader never walks ImpObject's chunks.
    std::uint64_t readChunkHeader() override { return 0; }

    // local x parent: a point is moved by the local matrix first.
    static Matrix composeMatrix(const Matrix& local, const Matrix& parent);

private:
    struct StackEntry {
        Matrix matrix;
        std::int64_t childCount = 0;
        std::int64_t childrenRead = 0;
    };

    void readScene();
    void readGroup(int depth);
    void readNodeHeader();
    void readMesh(bool ignore);
    void readEdge(CModelObject* object, CModelObject* mirror, std::size_t vertexCount);
    void readIgnoredMesh();
    void readExtraRecords();
    void readNameTable();
    void readExtensionBlock();
    void skip(std::uint64_t bytes);
    // A count of items of at least `itemBytes` bytes each (0 for a count of 0 or less); one that
    // the rest of the file cannot hold ends the load.
    std::int64_t readCount(std::uint64_t itemBytes);
    void updateProgress();
    // The texture of a material record, resized to the sizes the 3D view takes.
    std::unique_ptr<CRGBImage> readTexture();
    void removeMirrorObjects();

    std::filesystem::path path_;
    CModel* model_ = nullptr;
    Matrix local_{};
    int version_ = 0;
    int materialBase_ = 0;
    bool namesAnnounced_ = false;
    int nameIndex_ = -1;
    int mirrorMode_ = 0;
    std::vector<StackEntry> stack_;
    // Name index of every object made, and the mirror copies among them.
    std::map<const CModelObject*, int> nameIndexOf_;
    std::set<const CModelObject*> mirrors_;
    std::unique_ptr<LoadProgress> progress_;
};

// The import entry of ".6ks" and ".6kt".
int load6KS(const std::filesystem::path& path, GFdoc* document);

// The size a 6KS texture of w x h is resized to; false when it stays as it is.
bool sixksTextureSize(int w, int h, int maxSide, int& side);
