#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"

class CModel;

// Writes `content` to folder/name and returns the path.
std::filesystem::path writeTestFile(const std::filesystem::path& folder, const std::string& name, std::string_view content);

using StlTriangle = std::array<float, 9>;
// A binary STL file body: 80-byte header (filled with `headerByte`), the count, the triangles.
std::string binaryStl(const std::vector<StlTriangle>& triangles, char headerByte = ' ');
// The same triangles as a text STL file.
std::string asciiStl(const std::vector<StlTriangle>& triangles);

// `utf8` as UTF-16 behind its byte-order mark (as Windows Notepad saves "Unicode"), high byte
// first when `bigEndian`.
std::string utf16WithByteOrderMark(std::string_view utf8, bool bigEndian);

// An uncompressed 24-bit TGA image of w x h pixels of one colour.
std::string tgaImage(int w, int h, unsigned char r, unsigned char g, unsigned char b);

// One entry of a test zip archive.
struct ZipEntry {
    std::string name;
    std::string content;
    bool stored = false;       // written without compression
    unsigned unixMode = 0;     // Unix mode bits recorded for the entry (0 none), e.g. 0120777 for a link
};
// Writes a zip archive of the entries with minizip's writer.
void writeZipArchive(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// All vertex positions of all objects, in order.
std::vector<std::array<double, 3>> vertexPositions(const CModel& model);
// Total face count over all objects.
std::size_t faceCount(const CModel& model);
// How many edges of all objects have a mirror (a twin) linked.
int mirroredEdgeCount(const CModel& model);

// A new document as the open routine prepares it (empty model, the file's path) and the result
// of a loader entry run on it.
struct LoadedDocument {
    int result = -1;
    std::unique_ptr<GFdoc> doc = std::make_unique<GFdoc>();
    CModel& model() const { return *doc->model; }
    const CModelObject& object(std::size_t i) const { return *doc->model->objects.at(i); }
};
// Writes `bytes` to folder/name and runs the loader entry on it in a new document.
LoadedDocument loadWithEntry(ImportLoaderFn entry, const std::string& bytes, const std::filesystem::path& folder,
                             const std::string& name);

// The interface language (from a catalog of one line written into `folder`) while it lives;
// English again afterwards.
class InterfaceLanguage {
public:
    InterfaceLanguage(int language, const std::filesystem::path& folder);
    ~InterfaceLanguage();
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
    // False when the language could not be switched on.
    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

// The locale the C library would take from the environment (LC_ALL), while it lives.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const char* locale);
    ~LocaleEnvironment();
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    std::optional<std::string> was_;
};
