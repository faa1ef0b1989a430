#include "importers/readers/LoaderSTL.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/document/Document.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Model.h"
#include "core/records/FlatTable.h"
#include "core/records/ParallelRanges.h"
#include "core/records/RecordPool.h"
#include "core/settings/Options.h"
#include "importers/files/FileBytes.h"
#include "importers/files/TokenReader.h"
#include "importers/readers/LoaderResults.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/RecordSlots.h"
#include "importers/run/LoadProgress.h"
#include "importers/run/ParallelWork.h"

namespace {

// "%d" the line of the facet's first vertex
constexpr int kStlEndsInFacetString = 663;
// "%d" the line
constexpr int kStlNotANumberString = 664;
// "%d" the line of the facet's first vertex
constexpr int kStlFacetShapeString = 665;

// The words of the text format that may follow a vertex's numbers.
bool isStlKeyword(std::string_view word)
{
    return word == "vertex" || word == "endloop" || word == "endfacet" || word == "endsolid" || word == "facet";
}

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

std::uint32_t littleEndianBits(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

float littleEndianFloat(const unsigned char* bytes) { return std::bit_cast<float>(littleEndianBits(bytes)); }

constexpr std::uint64_t kHeaderBytes = 84;
constexpr std::uint64_t kTriangleBytes = 50;
// Files with fewer triangles than this get their records on the calling thread.
constexpr std::uint32_t kMinParallelTriangles = 16384;
// Triangles whose records one task makes.
constexpr std::size_t kTrianglesPerTask = 4096;

// The vertices of the triangles with exact copies merged: for each corner (three per triangle,
// in file order) the first corner whose vertex has the very same 12 bytes, and a number for each
// such first corner in file order, which is the place of its vertex among the distinct ones.
// Coordinates that are not finite are never merged (they are no distance from anything, so a
// weld would not merge them either).
class CornerCopies {
public:
    CornerCopies(const unsigned char* data, std::size_t corners) : data_(data), firstOf_(corners), number_(corners)
    {
        const std::size_t ranges = corners >= 4 * kMinRecordsPerThread ? passThreadLimit() : 1;
        const std::size_t step = (corners + ranges - 1) / ranges;
        // Each corner's table, each range's count per table, then the corners sorted by table
        // (in file order within each) so that every table is filled by one thread in file order.
        RawTable<std::uint8_t> tableOf(corners);
        std::vector<std::size_t> counts(ranges * ranges, 0); // [range * ranges + table]
        parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
            for (std::size_t r = firstRange; r < endRange; ++r) {
                // Counted apart first: the ranges' counts lie side by side.
                std::vector<std::size_t> count(ranges, 0);
                for (std::size_t c = r * step, end = std::min(corners, c + step); c < end; ++c) {
                    const Key key = keyOf(c);
                    // Not finite: never merged, so in no table.
                    const std::size_t table = key.finite() ? hashOf(key) % ranges : kNoTable;
                    tableOf[c] = static_cast<std::uint8_t>(table);
                    if (table != kNoTable)
                        ++count[table];
                    else
                        firstOf_[c] = static_cast<std::uint32_t>(c);
                }
                std::copy(count.begin(), count.end(), counts.begin() + static_cast<std::ptrdiff_t>(r * ranges));
            }
        });
        std::vector<std::size_t> places;
        const std::vector<std::size_t> firstOfTable = placesByTable(counts, ranges, places);
        RawTable<std::uint32_t> byTable(firstOfTable[ranges]);
        scatterByTable(corners, ranges, tableOf.data(), places, byTable.data(), kNoTable);
        std::atomic<bool> failed{false};
        parallelRanges(ranges, 1, [&](std::size_t firstTable, std::size_t endTable) {
            try {
                for (std::size_t t = firstTable; t < endTable; ++t)
                    findFirsts(byTable.data() + firstOfTable[t], firstOfTable[t + 1] - firstOfTable[t]);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        });
        if (failed)
            throw std::bad_alloc();
        // The first corners numbered in file order.
        std::vector<std::uint32_t> firstsBefore(ranges + 1, 0);
        parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
            for (std::size_t r = firstRange; r < endRange; ++r) {
                std::uint32_t firsts = 0;
                for (std::size_t c = r * step, end = std::min(corners, c + step); c < end; ++c)
                    firsts += firstOf_[c] == c ? 1 : 0;
                firstsBefore[r + 1] = firsts;
            }
        });
        for (std::size_t r = 0; r < ranges; ++r)
            firstsBefore[r + 1] += firstsBefore[r];
        distinct_ = firstsBefore[ranges];
        parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
            for (std::size_t r = firstRange; r < endRange; ++r) {
                std::uint32_t number = firstsBefore[r];
                for (std::size_t c = r * step, end = std::min(corners, c + step); c < end; ++c)
                    if (firstOf_[c] == c)
                        number_[c] = number++;
            }
        });
    }

    // How many distinct vertices the corners have.
    std::size_t distinct() const { return distinct_; }
    // Whether corner c is the first with its vertex.
    bool first(std::size_t c) const { return firstOf_[c] == c; }
    // The place of corner c's vertex among the distinct ones.
    std::size_t vertexOf(std::size_t c) const { return number_[firstOf_[c]]; }

private:
    static constexpr std::size_t kNoTable = 0xFF;

    struct Key {
        std::uint32_t x, y, z;
        bool finite() const
        {
            constexpr std::uint32_t exponent = 0x7F800000u;
            return (x & exponent) != exponent && (y & exponent) != exponent && (z & exponent) != exponent;
        }
        bool operator==(const Key&) const = default;
    };
    Key keyOf(std::size_t c) const
    {
        const unsigned char* bytes = data_ + (c / 3) * kTriangleBytes + 12 + 12 * (c % 3);
        return {littleEndianBits(bytes), littleEndianBits(bytes + 4), littleEndianBits(bytes + 8)};
    }
    static std::uint64_t hashOf(const Key& key)
    {
        return mix64((std::uint64_t{key.x} << 32 | key.y) ^ mix64(key.z));
    }

    // Sets firstOf_ of `count` corners given in file order, all of one table.
    void findFirsts(const std::uint32_t* list, std::size_t count)
    {
        // Room for a quarter of the corners as distinct vertices at first (a closed mesh has
        // about a sixth); the table grows when more come.
        std::size_t capacity = 16;
        while (capacity < count / 2)
            capacity <<= 1;
        std::vector<std::uint32_t, LargeTableAllocator<std::uint32_t>> entries(capacity, 0); // corner + 1, 0 free
        std::size_t filled = 0;
        // The slot of `key`: its entry, or the free slot where it goes. The table is a hash's
        // remainder; the slot comes from its upper bits.
        auto slotOf = [&](const Key& key) -> std::uint32_t& {
            const std::size_t mask = entries.size() - 1;
            for (std::size_t i = (hashOf(key) >> 20) & mask;; i = (i + 1) & mask) {
                std::uint32_t& slot = entries[i];
                if (slot == 0 || keyOf(slot - 1) == key)
                    return slot;
            }
        };
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t c = list[k];
            const Key key = keyOf(c);
            std::uint32_t& slot = slotOf(key);
            if (slot != 0) {
                firstOf_[c] = slot - 1;
                continue;
            }
            slot = c + 1;
            firstOf_[c] = c;
            if (++filled * 2 > entries.size()) {
                std::vector<std::uint32_t, LargeTableAllocator<std::uint32_t>> old(entries.size() * 2, 0);
                old.swap(entries);
                for (const std::uint32_t entry : old)
                    if (entry != 0)
                        slotOf(keyOf(entry - 1)) = entry;
            }
        }
    }

    const unsigned char* data_;
    RawTable<std::uint32_t> firstOf_;
    RawTable<std::uint32_t> number_; // of the first corners only
    std::size_t distinct_ = 0;
};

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
    std::FILE* file = openTextFile(path, UINT64_MAX, &size);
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
        TokenReader in;
        if (!in.open(path) || in.size() < 1)
            return 1;
        const std::uint64_t size = in.size();
        LoadProgress progress;
        CModelObject* object = appendObject(*model);
        std::string token;
        double xyz[9];
        // A facet is refused whole, with its line, rather than read with a number it does not hold.
        const auto refuse = [&in](int stringId, std::uint64_t offset) {
            noteLoadRefusal(stringId, {static_cast<unsigned long long>(in.lineAt(offset))});
            return 1;
        };
        while (in.nextToken(token)) {
            if (!progress.updateFraction(in.position(), size))
                return 2;
            if (token != "vertex")
                continue;
            const std::uint64_t facet = in.position() - token.size();
            for (int k = 0; k < 3; ++k) {
                for (int c = 0; c < 3; ++c) {
                    if (!in.nextToken(token))
                        return refuse(kStlEndsInFacetString, facet);
                    double& number = xyz[3 * k + c];
                    std::size_t used = 0;
                    if (!parseDoublePrefix(token, number, used) || used != token.size() || !std::isfinite(number)) {
                        if (isStlKeyword(token))
                            return refuse(kStlFacetShapeString, facet);
                        return refuse(kStlNotANumberString, in.position() - token.size());
                    }
                }
                // The keyword of the next vertex, or "endloop" after the third.
                if (!in.nextToken(token))
                    return refuse(kStlEndsInFacetString, facet);
                if ((k < 2) != (token == "vertex"))
                    return refuse(kStlFacetShapeString, facet);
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

        // Exact copies of an earlier vertex share it when asked for (and the corners can be
        // numbered in 32 bits, which any file that fits in memory allows).
        std::unique_ptr<CornerCopies> copies;
        if (mergeCopies && std::uint64_t{3} * count < UINT32_MAX)
            copies = std::make_unique<CornerCopies>(reinterpret_cast<const unsigned char*>(triangles.data()),
                                                    std::size_t{3} * count);
        const std::size_t vertexCount = copies ? copies->distinct() : std::size_t{3} * count;

        ObjectRecords records;
        records.vertices.reserve(vertexCount);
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
        // of the triangles taken so far. The merged vertices, which any triangle may use, are
        // taken first.
        TakenCount taken; // triangles
        bool stopped = false;
        const std::function<void()> takeMemory = [&] {
            try {
                if (copies)
                    records.vertices.take(vertexCount);
                for (std::uint32_t i = 0; i < count;) {
                    const std::uint64_t percent = std::uint64_t{i} * 100 / count;
                    if (!progress.update(static_cast<int>(percent))) {
                        stopped = true;
                        break;
                    }
                    // The first triangle of the next percentage.
                    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, ((percent + 1) * count + 99) / 100));
                    if (!copies)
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
        // The vertex slot of corner c, and whether the corner makes its vertex.
        auto vertexSlot = [&copies](std::size_t c) { return copies ? copies->vertexOf(c) : c; };
        auto makesVertex = [&copies](std::size_t c) { return !copies || copies->first(c); };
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
                    const std::size_t c = 3 * i + k;
                    const unsigned char* xyz = t + 12 * k;
                    CVertex* vertex = makesVertex(c) ? records.vertices.make(vertexSlot(c), littleEndianFloat(xyz), littleEndianFloat(xyz + 4),
                                                                             littleEndianFloat(xyz + 8))
                                                     : records.vertices[vertexSlot(c)];
                    records.corners.make(c, vertex, face, flapHeight);
                }
            }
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
                        if (makesVertex(3 * i + k))
                            records.vertices.unmake(vertexSlot(3 * i + k));
                        records.corners.unmake(3 * i + k);
                    }
                }
            }
            return 1;
        }
        if (copies)
            object->mergedCopies = static_cast<int>(std::size_t{3} * count - vertexCount);
        records.handOver(*object);
        progress.finishing();
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int loadSTLModel(const std::filesystem::path& path, CModel* model, int choice, bool mergeCopies)
{
    bool binary = choice == StlBinary || (choice == StlAutoDetect && stlFileLooksBinary(path));
    if (binary) {
        LoaderSTLBin loader(path, model);
        loader.mergeCopies = mergeCopies;
        return loader.read();
    }
    LoaderSTL_ascii loader(path, model);
    return loader.read();
}

int loadSTL(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    int choice = StlAutoDetect;
    if (!askStlFormat(choice))
        return kImportCancelled;
    // The import welds the vertices afterwards when the option is on, so exact copies can
    // share their vertex from the start.
    return loadSTLModel(path, document->model, choice, bAutoMergeOrphanEdgesWhenOpenModel);
}
