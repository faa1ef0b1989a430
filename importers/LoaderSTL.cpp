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
#include "importers/ParallelWork.h"
#include "importers/RecordSlots.h"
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
// Files with fewer triangles than this get their records on the calling thread.
constexpr std::uint32_t kMinParallelTriangles = 16384;
// Triangles whose records one task makes.
constexpr std::size_t kTrianglesPerTask = 4096;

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
        const std::size_t triangleBytes = std::size_t{count} * kTriangleBytes;
        FileBytes triangles;
        if (!triangles.readRest(file, triangleBytes) || triangles.size() != triangleBytes)
            return 1;

        ObjectRecords records;
        records.vertices.reserve(std::size_t{3} * count);
        records.faces.reserve(count);
        records.corners.reserve(std::size_t{3} * count);

        const std::size_t perTask = trianglesPerTask > 0 ? trianglesPerTask : kTrianglesPerTask;
        // Small files are made on this thread unless the split is given.
        const bool small = trianglesPerTask == 0 && count < kMinParallelTriangles;
        const unsigned threads = small ? 1u : (readThreads > 0 ? readThreads : readerThreads());
        const double flapHeight = defaultFlapHeight();
        const unsigned char* data = reinterpret_cast<const unsigned char*>(triangles.data());
        const std::size_t tasks = (count + perTask - 1) / perTask;

        // The records' memory is taken on this thread, one take for the triangles of each
        // loading percentage with the progress shown, while the other threads make the records
        // of the triangles taken so far.
        TakenCount taken; // triangles
        bool stopped = false;
        const std::function<void()> takeMemory = [&] {
            try {
                for (std::uint32_t i = 0; i < count;) {
                    const std::uint64_t percent = std::uint64_t{i} * 100 / count;
                    if (!progress.update(static_cast<int>(percent))) {
                        stopped = true;
                        break;
                    }
                    // The first triangle of the next percentage.
                    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, ((percent + 1) * count + 99) / 100));
                    records.vertices.take(std::size_t{3} * (end - i));
                    records.faces.take(end - i);
                    records.corners.take(std::size_t{3} * (end - i));
                    taken.reached(end);
                    i = end;
                }
            } catch (const std::bad_alloc&) {
                stopped = true;
            }
            taken.ended();
        };
        // Tasks whose records were made (all of them unless the taking stopped early).
        std::vector<char> made(tasks, 0);
        runTasksBeside(tasks, threads, takeMemory, [&](std::size_t task) {
            const std::size_t begin = task * perTask;
            const std::size_t end = std::min<std::size_t>(count, begin + perTask);
            if (!taken.waitFor(end))
                return;
            for (std::size_t i = begin; i < end; ++i) {
                const unsigned char* t = data + i * kTriangleBytes + 12; // after the normal
                CFace* face = records.faces.make(i, object);
                for (std::size_t k = 0; k < 3; ++k) {
                    const unsigned char* xyz = t + 12 * k;
                    CVertex* vertex = records.vertices.make(3 * i + k, littleEndianFloat(xyz), littleEndianFloat(xyz + 4),
                                                            littleEndianFloat(xyz + 8));
                    records.corners.make(3 * i + k, vertex, face, flapHeight);
                }
            }
            ObjectRecords::prepareCornerLists(end - begin, 3 * (end - begin));
            for (std::size_t i = begin; i < end; ++i)
                records.listCorners(i, 3 * i, 3);
            made[task] = 1;
        });
        if (stopped) {
            // Cancelled or out of memory: the records made are taken apart again and every
            // slot is given back as raw memory.
            for (std::size_t task = 0; task < tasks; ++task) {
                if (!made[task])
                    continue;
                const std::size_t end = std::min<std::size_t>(count, (task + 1) * perTask);
                for (std::size_t i = task * perTask; i < end; ++i) {
                    records.faces.unmake(i);
                    for (std::size_t k = 0; k < 3; ++k) {
                        records.vertices.unmake(3 * i + k);
                        records.corners.unmake(3 * i + k);
                    }
                }
            }
            return 1;
        }
        records.handOver(*object);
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
