#include "ImportTestFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <zip.h>

#include "core/model/Model.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"

std::filesystem::path writeTestFile(const std::filesystem::path& folder, const std::string& name, std::string_view content)
{
    std::filesystem::path file = folder / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write test file");
    return file;
}

namespace {
void appendLE32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void appendFloat(std::string& out, float value)
{
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    appendLE32(out, bits);
}
} // namespace

std::string binaryStl(const std::vector<StlTriangle>& triangles, char headerByte)
{
    std::string out(80, headerByte);
    appendLE32(out, static_cast<std::uint32_t>(triangles.size()));
    for (const StlTriangle& t : triangles) {
        for (int i = 0; i < 3; ++i)
            appendFloat(out, 0.0f);
        for (float value : t)
            appendFloat(out, value);
        out += std::string(2, '\0');
    }
    return out;
}

std::string asciiStl(const std::vector<StlTriangle>& triangles)
{
    std::string out = "solid test\n";
    char line[200];
    for (const StlTriangle& t : triangles) {
        out += "  facet normal 0 0 1\n    outer loop\n";
        for (int k = 0; k < 3; ++k) {
            std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g\n", static_cast<double>(t[3 * k]),
                          static_cast<double>(t[3 * k + 1]), static_cast<double>(t[3 * k + 2]));
            out += line;
        }
        out += "    endloop\n  endfacet\n";
    }
    out += "endsolid test\n";
    return out;
}

std::string tgaImage(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    std::string out(18, '\0');
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<char>(w & 0xFF);
    out[13] = static_cast<char>(w >> 8);
    out[14] = static_cast<char>(h & 0xFF);
    out[15] = static_cast<char>(h >> 8);
    out[16] = 24;
    out[17] = 0x20; // rows top-down
    for (int i = 0; i < w * h; ++i) {
        out += static_cast<char>(b);
        out += static_cast<char>(g);
        out += static_cast<char>(r);
    }
    return out;
}

std::vector<std::array<double, 3>> vertexPositions(const CModel& model)
{
    std::vector<std::array<double, 3>> out;
    for (const CModelObject* object : model.objects)
        for (const CVertex* v : object->vertices)
            out.push_back({v->x, v->y, v->z});
    return out;
}

std::size_t faceCount(const CModel& model)
{
    std::size_t count = 0;
    for (const CModelObject* object : model.objects)
        count += object->faces.size();
    return count;
}

int mirroredEdgeCount(const CModel& model)
{
    int count = 0;
    for (const CModelObject* object : model.objects)
        for (const CEdge* edge : object->edges)
            count += edge->mirror != nullptr;
    return count;
}

void writeZipArchive(const std::filesystem::path& file, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        throw std::runtime_error("cannot create test archive");
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info {};
        info.external_fa = static_cast<uLong>(entry.unixMode) << 16;
        const int method = entry.stored ? 0 : Z_DEFLATED;
        if (zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
            throw std::runtime_error("cannot write test archive entry");
    }
    if (zipClose(zip, nullptr) != ZIP_OK)
        throw std::runtime_error("cannot close test archive");
}

std::string utf16WithByteOrderMark(std::string_view utf8, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const std::vector<std::uint8_t> units = utf8ToUtf16le(utf8);
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        out += static_cast<char>(units[i + (bigEndian ? 1 : 0)]);
        out += static_cast<char>(units[i + (bigEndian ? 0 : 1)]);
    }
    return out;
}

LoadedDocument loadWithEntry(ImportLoaderFn entry, const std::string& bytes, const std::filesystem::path& folder,
                             const std::string& name)
{
    LoadedDocument out;
    out.doc->model = new CModel(out.doc.get());
    std::filesystem::path file = writeTestFile(folder, name, bytes);
    out.doc->documentPath = file.string();
    out.result = entry(file, out.doc.get());
    return out;
}

InterfaceLanguage::InterfaceLanguage(int language, const std::filesystem::path& folder)
{
    if (language != LangEnglish)
        ok_ = setUiCatalog(language, writeTestFile(folder, "ui.lang", "113\tx\n"));
}

InterfaceLanguage::~InterfaceLanguage()
{
    setUiLanguage(LangEnglish);
}

LocaleEnvironment::LocaleEnvironment(const char* locale)
{
    if (const char* was = std::getenv("LC_ALL"))
        was_ = was;
    setenv("LC_ALL", locale, 1);
}

LocaleEnvironment::~LocaleEnvironment()
{
    if (was_)
        setenv("LC_ALL", was_->c_str(), 1);
    else
        unsetenv("LC_ALL");
}
