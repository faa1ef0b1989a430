#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

class CModel;
class GFdoc;

// Reads a text STL file into one new object of the model: three new vertices, one face and
// three corners per facet; facet normals are not used.
class LoaderSTL_ascii {
public:
    LoaderSTL_ascii(std::filesystem::path path, CModel* model);
    virtual ~LoaderSTL_ascii();
    // 0 loaded; 1 missing, empty or unreadable file, or a facet cut off by the end of the
    // file; 2 cancelled in the progress window.
    int read();

    std::filesystem::path path;
    CModel* model = nullptr;
};

// Reads a binary STL file (80-byte header, triangle count, 50 bytes per triangle, all
// little-endian) into one new object of the model, as the text reader does.
class LoaderSTLBin {
public:
    LoaderSTLBin(std::filesystem::path path, CModel* model);
    virtual ~LoaderSTLBin();
    // 0 loaded; 1 missing, empty, unreadable or cut-short file, a triangle count that the
    // file cannot hold or of 2^31 or more, or cancelled in the progress window. The triangles
    // are read in one go; the records of a large file are made on several threads.
    int read();

    std::filesystem::path path;
    CModel* model = nullptr;
    // Threads and triangles per task of making the records (0 = chosen from the file and the
    // machine); the result does not depend on them.
    unsigned readThreads = 0;
    std::size_t trianglesPerTask = 0;
    // Corners whose vertex is an exact copy of an earlier one (the same coordinates, all finite)
    // share that vertex instead of getting their own; the object's `mergedCopies` counts the
    // vertices left out. For an import that welds the vertices afterwards, which merges the
    // copies anyway.
    bool mergeCopies = false;
};

// The STL file kinds the user chooses from (the format dialog's selection).
enum StlFormatChoice : int { StlBinary = 0, StlAscii = 1, StlAutoDetect = 2 };

// Asks the user for the STL kind: returns true for OK with `choice` set, false otherwise.
// `choice` comes in as StlAutoDetect.
using StlFormatAsker = std::function<bool(int& choice)>;
// Installs the question (the program installs its dialog); an empty function restores the
// default, which answers OK with automatic detection. Returns the previous one.
StlFormatAsker setStlFormatAsker(StlFormatAsker asker);

// Runs the installed question (or the default); `choice` starts at StlAutoDetect.
bool askStlFormat(int& choice);

// Automatic detection: binary when any byte of the file (of its text, for one in UTF-16) is below
// 9; text otherwise, also when the file cannot be opened.
bool stlFileLooksBinary(const std::filesystem::path& path);

// The import entry of ".stl": asks for the kind, reads the file. 0 loaded; 1 not loaded (also
// when the question was not answered with OK); 2 text reading cancelled.
int loadSTL(const std::filesystem::path& path, GFdoc* document);
// The same on a model, with the kind already chosen; `mergeCopies` as LoaderSTLBin's.
int loadSTLModel(const std::filesystem::path& path, CModel* model, int choice, bool mergeCopies = false);
