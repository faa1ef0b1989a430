#include "importers/LoaderSTL.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/Model.h"
#include "importers/AppendRecord.h"
#include "importers/ImportFiles.h"
#include "importers/LoadProgress.h"
#include "importers/TextReader.h"

namespace {

StlFormatAsker& formatAsker()
{
    static StlFormatAsker asker;
    return asker;
}

CModelObject* appendObject(CModel& model)
{
    return appendNew(model.objects, &model);
}

// One facet: three new vertices, a face without material and its three corners.
void appendTriangle(CModelObject& object, const double xyz[9])
{
    CVertex* v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = appendNew(object.vertices, xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]);
    CFace* face = appendNew(object.faces, &object);
    face->corners.reserve(3);
    for (int k = 0; k < 3; ++k)
        appendNew(face->corners, v[k], face);
}

float littleEndianFloat(const unsigned char* bytes)
{
    std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return std::bit_cast<float>(bits);
}

constexpr std::uint64_t kHeaderBytes = 84;
constexpr std::uint64_t kTriangleBytes = 50;

} // namespace

StlFormatAsker setStlFormatAsker(StlFormatAsker asker)
{
    StlFormatAsker previous = std::move(formatAsker());
    formatAsker() = std::move(asker);
    return previous;
}

bool askStlFormat(int& choice)
{
    choice = StlAutoDetect;
    const StlFormatAsker& asker = formatAsker();
    return asker ? asker(choice) : true;
}

bool stlFileLooksBinary(const std::filesystem::path& path)
{
    std::uint64_t size = 0;
    std::FILE* file = openRegularFile(path, UINT64_MAX, &size);
    if (!file)
        return false;
    std::vector<unsigned char> block(1 << 16);
    bool binary = false;
    std::size_t got;
    while (!binary && (got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
            if (block[i] < 9) {
                binary = true;
                break;
            }
        }
    }
    std::fclose(file);
    return binary;
}

LoaderSTL_ascii::LoaderSTL_ascii(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}
LoaderSTL_ascii::~LoaderSTL_ascii() = default;

int LoaderSTL_ascii::read()
{
    if (!model)
        return 1;
    try {
        TextReader in;
        if (!in.open(path) || in.size() < 1)
            return 1;
        const std::uint64_t size = in.size();
        LoadProgress progress;
        CModelObject* object = appendObject(*model);
        std::string token;
        double xyz[9];
        while (in.nextToken(token)) {
            if (!progress.updateFraction(in.position(), size))
                return 2;
            if (token != "vertex")
                continue;
            for (int k = 0; k < 3; ++k) {
                for (int c = 0; c < 3; ++c) {
                    if (!in.nextToken(token))
                        return 1;
                    xyz[3 * k + c] = leadingDouble(token);
                }
                // The keyword of the next vertex, or "endloop" after the third.
                if (!in.nextToken(token))
                    return 1;
            }
            appendTriangle(*object, xyz);
        }
        progress.finishing();
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

LoaderSTLBin::LoaderSTLBin(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}
LoaderSTLBin::~LoaderSTLBin() = default;

int LoaderSTLBin::read()
{
    if (!model)
        return 1;
    std::uint64_t size = 0;
    std::FILE* file = openRegularFile(path, UINT64_MAX, &size);
    if (!file)
        return 1;
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    if (size == 0)
        return 1;
    try {
        LoadProgress progress;
        CModelObject* object = appendObject(*model);
        unsigned char header[kHeaderBytes];
        if (std::fread(header, 1, kHeaderBytes, file) != kHeaderBytes)
            return 1;
        const std::uint32_t count = static_cast<std::uint32_t>(header[80]) | static_cast<std::uint32_t>(header[81]) << 8 |
                                    static_cast<std::uint32_t>(header[82]) << 16 | static_cast<std::uint32_t>(header[83]) << 24;
        // A count the file cannot hold is refused before anything is read or allocated.
        if (count >= 0x80000000u || kHeaderBytes + kTriangleBytes * count > size)
            return 1;
        object->vertices.reserve(std::size_t{3} * count);
        object->faces.reserve(count);

        constexpr std::uint32_t kBlockTriangles = 4096;
        std::vector<unsigned char> block(kBlockTriangles * kTriangleBytes);
        double xyz[9];
        for (std::uint32_t i = 0; i < count;) {
            const std::uint32_t inBlock = std::min(kBlockTriangles, count - i);
            const std::size_t bytes = std::size_t{inBlock} * kTriangleBytes;
            if (std::fread(block.data(), 1, bytes, file) != bytes)
                return 1;
            for (std::uint32_t k = 0; k < inBlock; ++k, ++i) {
                if (!progress.update(static_cast<int>(std::uint64_t{i} * 100 / count)))
                    return 1;
                const unsigned char* t = block.data() + std::size_t{k} * kTriangleBytes + 12; // after the normal
                for (int c = 0; c < 9; ++c)
                    xyz[c] = littleEndianFloat(t + 4 * c);
                appendTriangle(*object, xyz);
            }
        }
        progress.finishing();
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int loadSTLModel(const std::filesystem::path& path, CModel* model, int choice)
{
    bool binary = choice == StlBinary || (choice == StlAutoDetect && stlFileLooksBinary(path));
    if (binary) {
        LoaderSTLBin loader(path, model);
        return loader.read();
    }
    LoaderSTL_ascii loader(path, model);
    return loader.read();
}
