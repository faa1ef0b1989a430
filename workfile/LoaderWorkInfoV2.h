#pragma once

// Reader of the oldest work files: plain text, a stream of whitespace-separated tokens with a few
// whole-line values (names, fonts, text lines) and raw texture bytes. Lengths are centimetres,
// scaled by the two factors of the info block.
//
// Top-level sections: "#..." comment, "version" (the file needs "version 2"), "model" (the
// bounding box), "solids", "materials", "defaultmaterial", "parts", "text", "info" ... "/info" and
// "end". Other top-level tokens are skipped.
//
// The info block carries a "key": the MD5 digest (32 lowercase hexadecimal digits) of the
// fingerprint text
//
//     plivota-v2-key:<lock level>:<faces>:<corners>:<sum>
//
// with the numbers in decimal: the lock level of the block ("iLLevel", 0 when absent), the number
// of faces and of corners of all solids read before the block, and a sum over every corner of
// those faces, in file order, of (vertex number + 1) x (face number + 1), modulo 2^32 (unsigned).
// Vertices and faces are numbered from 0 across all solids in file order. A block without a
// matching key refuses the file.
//
// Results: 0 read; 1 the file cannot be read or is refused (the caller shows string 113). Every
// count, index and line length is checked; besides the damaged files these are refused: a file
// without an info block, texts or part numbers without a pattern, a second pattern or info block,
// solids, parts or texts after the info block, a part whose object is not in use, a face in a part
// of another object, a fold between faces of different parts, a lock level outside 0 to 2, and a 3D
// factor of 0 (or not a number).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CFace;
class CModel;
class CModelObject;
class GFdoc;

class CLoaderWorkInfoV2 {
public:
    CLoaderWorkInfoV2(GFdoc* doc, std::filesystem::path path, bool mergeFlag = false);
    virtual ~CLoaderWorkInfoV2();

    int read();
    int readFromMemory(const std::uint8_t* data, size_t size);

    // One record each; false when the record is damaged.
    bool readSolid();
    bool readMaterial(bool defaultMaterial);
    bool readPart();
    bool readText();
    // Reads the info block up to "/info" and applies it; false when the file is refused.
    bool readInfo();

private:
    int readAll();
    // Tokens and values of the stream. All of them fail at the end of the data.
    bool nextToken(std::string_view& token);
    void pushBack(std::string_view token) { pending_ = token; hasPending_ = true; }
    bool readInt(int& value);
    bool readReal(double& value);
    bool skipToToken(std::string_view wanted);
    bool skipRestOfLine();
    bool readLine(std::string& text, size_t maxLength);
    void skipComment();
    bool attachFacesToParts();
    void applyModelAndPattern(double factor2d, double factor3d, bool reverse);
    void completeTextPartEdges();
    void moveFoldFlapsToSmallerFaces();

    GFdoc* doc_;
    std::filesystem::path path_;
    bool mergeFlag_;
    const std::uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    std::string_view pending_;
    bool hasPending_ = false;
    double boxMin_[3] = {0, 0, 0};
    double boxMax_[3] = {0, 0, 0};
    CModel* model_;

    bool infoRead_ = false;
    int faceDrawMode_ = -1; // "bUseMaterial" of the info block (-1: absent)
    std::unordered_map<const CFace*, int> facePartNumbers_;
    std::vector<CModelObject*> unused_;
    // Fingerprint counters of the solids read so far.
    std::int64_t fingerprintFaces_ = 0;
    std::int64_t fingerprintCorners_ = 0;
    std::int64_t fingerprintVertices_ = 0;
    std::uint32_t fingerprintSum_ = 0;
};

// Reads the text-form work file at `path` into `doc` (a new document). The merge flag changes
// nothing that is read; it only keeps the views' face drawing mode as it is. That mode, a global
// of the views, is set only when the whole file was read.
int loadWorkFileV2(const std::filesystem::path& path, GFdoc* doc, bool mergeFlag);
