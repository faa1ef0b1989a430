#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "importers/faces/FaceCorners.h"
#include "importers/names/NameEncoding.h"

class CModel;
class CMaterial;
class GFdoc;

// Reads a Wavefront OBJ file into a model: objects and groups, positions, texture coordinates,
// faces (convex polygons stay whole, concave ones are cut into triangles), material libraries
// and material use (a library is read once, however often and under whatever spelling of its
// path the file names it; one that is there but cannot be read is named in the message of the
// import's pictures). It builds no edges, partner links, planes or bounding box. The file is read
// into memory in one go; a large one is read in pieces on several threads and its records are
// made on several threads, with the same result as on one.
class LoaderOBJ {
public:
    LoaderOBJ(std::filesystem::path path, CModel* model);
    virtual ~LoaderOBJ();

    // 0 loaded; 1 missing, unreadable or empty file, or the file ends inside a "v", "vt" or
    // "vn" statement; 2 cancelled in the progress window. After a failure the model may hold part
    // of what the file held before the failure.
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;
    // Set when the comment block at the start of the file names the common exporter.
    bool writtenByBlender = false;

    // How the work is split (0 = chosen from the file and the machine): threads, bytes of a
    // piece of the file read by one thread, faces whose records one task makes. The result
    // does not depend on them.
    unsigned readThreads = 0;
    std::size_t pieceBytes = 0;
    std::size_t facesPerTask = 0;
};

// Reads one material library (.mtl) and appends its materials to a model. Its encoding is found
// from the statements that name materials and pictures, not from its comments.
class LoaderMATLIB {
public:
    LoaderMATLIB(std::filesystem::path path, CModel* model);
    virtual ~LoaderMATLIB();

    // 0 read to the end; 1 the file cannot be opened or ends right after "Ns".
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;
    // Why the file could not be opened (an errno as openRegularFileDescriptor gives it); 0 when
    // it was opened.
    int openError = 0;
    // The texture paths of a library that is not UTF-8 as its own bytes (see ImportTextures).
    std::vector<std::pair<const CMaterial*, std::string>> textureNamesInFileBytes;
    // The code page its model's names were found in from their bytes (0 none), asked when the
    // library is not UTF-8 and tried first, so that a name that is in both files reads alike.
    std::function<int()> modelCodePage;
    // The material names its model uses that are not ASCII, as the model reads them (asked only
    // when the library's names are not ASCII): the names of the library are those names, and
    // the encoding whose reading gives more of them than the one found from the library's names
    // alone is the library's.
    std::function<std::vector<std::string>()> modelMaterialNames;

private:
    // `found`, or the encoding whose reading of the names of the materials from `firstMaterial` on
    // gives the most names the model uses where it gives more.
    ModelTextEncoding encodingOfNamesUsed(ModelTextEncoding found, std::size_t firstMaterial) const;
    void setTexturePath(CMaterial& material, std::string_view name, const std::string& folder,
                        ModelTextEncoding encoding);
};

// The import entry of ".obj": loads the file into the document's model; a file from the common
// exporter gets the scale hint 1000 and has its shared edges linked after loading.
int loadOBJ(const std::filesystem::path& path, GFdoc* document);
// Runs LoaderMATLIB on the model.
int loadMTL(const std::filesystem::path& path, CModel* model);

// The corner token of an "f" statement ("7", "7/3", "7/3/2", "7//2") as vertex and texture
// numbers, unresolved (negative numbers count back, 0 = none).
ObjCorner parseObjCorner(std::string_view token);
// Resolves a negative number against the count of entries read so far; 0 when out of range.
int resolveObjIndex(int number, std::size_t count);

// The texture file of an MTL map statement from the rest of its line: after its options (-o 1 2 3,
// -bm 0.5, -clamp on, ...), without quotes around it; without options or quotes the whole rest
// but its first character (the blank after the keyword) and the blanks ending the line, as one
// name (statementName).
std::string_view mtlTextureName(std::string_view rest);
// Colours of an MTL statement: "r g b a" or "r g b" (alpha 1); false when neither form is there.
bool parseMtlColour(std::string_view text, float rgba[4]);
