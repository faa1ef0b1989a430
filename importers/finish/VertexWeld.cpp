#include "importers/finish/VertexWeld.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/records/FlatTable.h"
#include "core/records/ParallelRanges.h"
#include "core/records/RecordPool.h"

namespace {

// Grid index of a coordinate; NaN counts as 0 so that the conversion to an integer is always
// defined. Beyond 2^62 cells the spacing of doubles is far wider than a cell, so two coordinates
// there are close only when they are equal: each value gets a cell of its own (by a hash of its
// bits, beyond the ordinary cells and on their side of zero), so that huge coordinates do not all
// share one cell.
std::int64_t cellIndex(double v, double cell)
{
    const double f = std::floor(v / cell);
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (!(f == f))
        return 0;
    if (f > kLimit || f < -kLimit) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits ^= bits >> 30;
        bits *= 0xBF58476D1CE4E5B9ull;
        bits ^= bits >> 27;
        bits *= 0x94D049BB133111EBull;
        bits ^= bits >> 31;
        const std::int64_t key = static_cast<std::int64_t>(kLimit) + 4 + static_cast<std::int64_t>(bits >> 4);
        return f > 0 ? key : -key;
    }
    return static_cast<std::int64_t>(f);
}

// A cell of the welding grid.
struct WeldCell {
    std::int64_t x, y, z;
    bool operator==(const WeldCell&) const = default;
};

struct WeldCellHash {
    std::size_t operator()(const WeldCell& c) const
    {
        return static_cast<std::size_t>(mix64(static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^
                                              mix64(static_cast<std::uint64_t>(c.y) ^ mix64(static_cast<std::uint64_t>(c.z)))));
    }
};

// The occupied cells of the welding grid (or of one part of it) with a value each, for a known most number
// of cells: a slot array of entry numbers sized for that number (so it never grows, and a slot
// costs four bytes) and the entries themselves in the order their cells were first met.
// Pointers to values stay valid as long as no cell is added.
template <typename Value>
class CellIndex {
public:
    struct Entry {
        WeldCell cell;
        Value value;
    };

    // The bytes of memory a table of at most `mostCells` cells takes (a multiple of eight).
    static std::size_t bytesFor(std::size_t mostCells)
    {
        return (mostCells * sizeof(Entry) + capacityFor(mostCells) * sizeof(std::uint32_t) + 7) & ~std::size_t{7};
    }

    // A table in memory of its own, or in `memory` of bytesFor(mostCells) bytes, which must
    // outlive it.
    explicit CellIndex(std::size_t mostCells, void* memory = nullptr)
    {
        if (memory == nullptr) {
            own_ = std::make_unique<RawTable<std::uint64_t>>(bytesFor(mostCells) / sizeof(std::uint64_t));
            memory = own_->data();
        }
        const std::size_t capacity = capacityFor(mostCells);
        // Only the room of the entries taken is ever touched.
        entries_ = static_cast<Entry*>(memory);
        slots_ = reinterpret_cast<std::uint32_t*>(entries_ + mostCells);
        std::fill(slots_, slots_ + capacity, 0);
        mask_ = capacity - 1;
    }

    Value* find(const WeldCell& cell)
    {
        for (std::size_t i = WeldCellHash{}(cell) & mask_;; i = (i + 1) & mask_) {
            const std::uint32_t slot = slots_[i];
            if (slot == 0)
                return nullptr;
            Entry& entry = entries_[slot - 1];
            if (entry.cell == cell)
                return &entry.value;
        }
    }

    // The value of the cell, value-initialised when the cell is new.
    Value& operator[](const WeldCell& cell)
    {
        for (std::size_t i = WeldCellHash{}(cell) & mask_;; i = (i + 1) & mask_) {
            std::uint32_t& slot = slots_[i];
            if (slot == 0) {
                Entry* entry = ::new (static_cast<void*>(entries_ + size_)) Entry{cell, Value{}};
                slot = static_cast<std::uint32_t>(++size_);
                return entry->value;
            }
            Entry& entry = entries_[slot - 1];
            if (entry.cell == cell)
                return entry.value;
        }
    }

private:
    static_assert(std::is_trivially_destructible_v<Entry> && alignof(Entry) <= alignof(std::uint64_t));

    static std::size_t capacityFor(std::size_t mostCells)
    {
        std::size_t capacity = 16;
        while (capacity < mostCells * 2)
            capacity <<= 1;
        return capacity;
    }

    std::unique_ptr<RawTable<std::uint64_t>> own_;
    Entry* entries_ = nullptr;
    std::uint32_t* slots_ = nullptr; // entry number + 1, 0 free
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
};

// The representatives of each occupied cell, in the order they were added: cells in a flat
// table, their vertices chained by index. One bit per cell tells most empty cells apart without
// touching the table; the bits of 8 x 8 x 8 neighbouring cells share one 64-byte tile, placed by
// a hash of the tile's position, so that the 27 cells around a vertex most often lie in one or
// two tiles.
class WeldGrid {
public:
    explicit WeldGrid(std::size_t vertexCount) : cells_(vertexCount), next_(vertexCount, -1)
    {
        std::size_t tiles = 64;
        while (tiles * 8 < vertexCount)
            tiles <<= 1;
        occupied_.assign(tiles * 8, 0);
        tileMask_ = tiles - 1;
    }

    // Readies the lookups of the 27 cells around `own`, the only cells `first` takes.
    void lookAround(const WeldCell& own)
    {
        low_ = {(own.x - 1) >> 3, (own.y - 1) >> 3, (own.z - 1) >> 3};
        for (std::size_t& tile : nearTiles_)
            tile = kNoTile;
    }

    // First vertex of the cell's chain, -1 when the cell is empty.
    int first(const WeldCell& c)
    {
        const std::size_t near = static_cast<std::size_t>(((c.x >> 3) - low_.x) << 2 | ((c.y >> 3) - low_.y) << 1 | ((c.z >> 3) - low_.z));
        std::size_t& tile = nearTiles_[near];
        if (tile == kNoTile)
            tile = tileOf(c);
        if (!isSet(tile, c))
            return -1;
        const Chain* chain = cells_.find(c);
        return chain != nullptr ? chain->head : -1;
    }
    int next(int vertex) const { return next_[static_cast<std::size_t>(vertex)]; }

    // Appends the vertex to the cell's chain.
    void add(const WeldCell& c, int vertex)
    {
        Chain& chain = cells_[c];
        if (chain.head < 0)
            chain.head = vertex;
        else
            next_[static_cast<std::size_t>(chain.tail)] = vertex;
        chain.tail = vertex;
        occupied_[tileOf(c) * 8 + static_cast<std::size_t>(c.x & 7)] |= std::uint64_t{1} << ((c.y & 7) << 3 | (c.z & 7));
    }

private:
    struct Chain {
        int head = -1; // every vertex of the cell, in list order
        int tail = -1;
        int firstRepresentative = -1; // the representatives found so far, when a search stopped
        int lastRepresentative = -1;
    };
    static constexpr std::size_t kNoTile = ~std::size_t{0};

    std::size_t tileOf(const WeldCell& c) const
    {
        const std::uint64_t key = static_cast<std::uint64_t>(c.x >> 3) * 0x9E3779B97F4A7C15ull ^
                                  static_cast<std::uint64_t>(c.y >> 3) * 0xC2B2AE3D27D4EB4Full ^
                                  static_cast<std::uint64_t>(c.z >> 3);
        return static_cast<std::size_t>(mix64(key)) & tileMask_;
    }
    bool isSet(std::size_t tile, const WeldCell& c) const
    {
        return (occupied_[tile * 8 + static_cast<std::size_t>(c.x & 7)] >> ((c.y & 7) << 3 | (c.z & 7)) & 1) != 0;
    }

    CellIndex<Chain> cells_;
    std::vector<int, LargeTableAllocator<int>> next_;
    std::vector<std::uint64_t, LargeTableAllocator<std::uint64_t>> occupied_;
    std::size_t tileMask_ = 0;
    WeldCell low_{};
    std::size_t nearTiles_[8] = {};
};

// Lists with fewer vertices than this are welded on the calling thread alone.
constexpr std::size_t kMinSpreadWeldVertices = 16384;

// findRepresentatives on several threads, with the same result.
//
// Which representative the one-by-one search gives a vertex depends only on the vertices in the
// 27 cells around it: the first of the earlier vertices there within eps (in the order of the
// search: cell by cell, then in list order) that is itself a representative; none makes the
// vertex its own. So all vertices are first sorted into their cells, and each vertex's first
// such earlier neighbour (its candidate) is found on several threads, noting whether there are
// more. The representatives are then settled in list order: a vertex whose candidate is a
// representative takes it; one with more candidates searches the representatives chained so far
// in each cell, as the one-by-one search does.
void findRepresentativesSpread(const std::vector<CVertex*>& vertices, double eps, double cell,
                               std::vector<int, LargeTableAllocator<int>>& representative)
{
    struct Chain {
        int head = -1;                // every vertex of the cell, in list order
        int tail = -1;
        int firstRepresentative = -1; // the representatives settled so far, in list order
        int lastRepresentative = -1;
    };
    using CellTable = CellIndex<Chain>;
    const std::size_t count = vertices.size();
    const std::size_t parts = passThreadLimit();
    auto partOfCell = [parts](const WeldCell& c) { return static_cast<std::size_t>((WeldCellHash{}(c) >> 32) % parts); };

    // Occupied cells, one bit each in tiles of 8 x 8 x 8 cells as in WeldGrid.
    std::size_t tiles = 64;
    while (tiles * 8 < count)
        tiles <<= 1;
    const std::size_t tileMask = tiles - 1;
    std::vector<std::uint64_t, LargeTableAllocator<std::uint64_t>> occupied(tiles * 8, 0);
    auto tileOf = [tileMask](const WeldCell& c) {
        const std::uint64_t key = static_cast<std::uint64_t>(c.x >> 3) * 0x9E3779B97F4A7C15ull ^
                                  static_cast<std::uint64_t>(c.y >> 3) * 0xC2B2AE3D27D4EB4Full ^ static_cast<std::uint64_t>(c.z >> 3);
        return static_cast<std::size_t>(mix64(key)) & tileMask;
    };
    auto bitOf = [](const WeldCell& c) { return std::uint64_t{1} << ((c.y & 7) << 3 | (c.z & 7)); };

    // The list in `parts` ranges; each range sorts its vertices by the table that takes their
    // cells, keeping list order.
    const std::size_t step = (count + parts - 1) / parts;
    // The working tables of the whole search: the two largest on their own, the others taken
    // at once.
    RawTable<WeldCell> cells(count);
    RawTable<qvx::Vec3> positions(count);
    RawTables tablesMemory(3 * RawTables::room<int>(count) + 2 * RawTables::room<std::uint8_t>(count) + RawTables::room<void*>(count));
    int* const next = tablesMemory.take<int>(count);
    // The table of each vertex's cell, and how many vertices of each range go to each table.
    std::uint8_t* const tableOf = tablesMemory.take<std::uint8_t>(count);
    std::vector<std::size_t> counts(parts * parts, 0); // [range * parts + table]
    parallelRanges(parts, 1, [&](std::size_t firstRange, std::size_t endRange) {
        for (std::size_t r = firstRange; r < endRange; ++r) {
            const std::size_t begin = std::min(count, r * step);
            const std::size_t end = std::min(count, begin + step);
            // Counted apart first: the ranges' counts lie side by side.
            std::vector<std::size_t> rangeCounts(parts, 0);
            for (std::size_t i = begin; i < end; ++i) {
                CVertex* v = vertices[i];
                std::atomic_ref<int>(v->number).store(static_cast<int>(i), std::memory_order_relaxed);
                const WeldCell c{cellIndex(v->x, cell), cellIndex(v->y, cell), cellIndex(v->z, cell)};
                cells[i] = c;
                positions[i] = v->pos();
                next[i] = -1;
                const std::size_t p = partOfCell(c);
                tableOf[i] = static_cast<std::uint8_t>(p);
                ++rangeCounts[p];
                std::atomic_ref<std::uint64_t>(occupied[tileOf(c) * 8 + static_cast<std::size_t>(c.x & 7)])
                    .fetch_or(bitOf(c), std::memory_order_relaxed);
            }
            std::copy(rangeCounts.begin(), rangeCounts.end(), counts.begin() + static_cast<std::ptrdiff_t>(r * parts));
        }
    });
    // A vertex listed twice, in two ranges, keeps its last place, as numbering in order gives.
    std::atomic<bool> listedTwice{false};
    parallelRanges(count, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (static_cast<std::size_t>(vertices[i]->number) < i) {
                listedTwice = true;
                break;
            }
    });
    if (listedTwice)
        for (std::size_t i = 0; i < count; ++i)
            vertices[i]->number = static_cast<int>(i);
    // The vertices sorted by table, each table's in list order: table p takes the slice from
    // firstOf[p], range after range.
    std::vector<std::size_t> places; // [range * parts + table]: next free place
    const std::vector<std::size_t> firstOf = placesByTable(counts, parts, places);
    int* const byTable = tablesMemory.take<int>(count);
    scatterByTable(count, parts, tableOf, places, byTable);

    // The vertices of each cell chained in list order; the cells are split over `parts` tables
    // by a hash, each filled by one thread.
    // The tables share one piece of memory, a table never holding more cells than vertices.
    std::vector<std::size_t> tableBytes(parts + 1, 0);
    for (std::size_t p = 0; p < parts; ++p)
        tableBytes[p + 1] = tableBytes[p] + CellTable::bytesFor(firstOf[p + 1] - firstOf[p]);
    RawTable<std::uint64_t> tableMemory(tableBytes[parts] / sizeof(std::uint64_t));
    std::vector<std::unique_ptr<CellTable>> tables(parts);
    std::atomic<bool> failed{false};
    parallelRanges(parts, 1, [&](std::size_t begin, std::size_t end) {
        try {
            for (std::size_t p = begin; p < end; ++p) {
                tables[p] = std::make_unique<CellTable>(firstOf[p + 1] - firstOf[p], tableMemory.data() + tableBytes[p] / sizeof(std::uint64_t));
                CellTable& table = *tables[p];
                for (std::size_t k = firstOf[p]; k < firstOf[p + 1]; ++k) {
                    const int i = byTable[k];
                    Chain& chain = table[cells[static_cast<std::size_t>(i)]];
                    if (chain.head < 0)
                        chain.head = i;
                    else
                        next[static_cast<std::size_t>(chain.tail)] = i;
                    chain.tail = i;
                }
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        throw std::bad_alloc();

    // Calls visit(chain, own) for each occupied cell around `own` in the order of the search,
    // until it returns false.
    auto eachCellAround = [&](const WeldCell& own, auto&& visit) {
        std::size_t nearTiles[8];
        for (std::size_t& tile : nearTiles)
            tile = ~std::size_t{0};
        const std::int64_t lowX = (own.x - 1) >> 3, lowY = (own.y - 1) >> 3, lowZ = (own.z - 1) >> 3;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const WeldCell c{own.x + dx, own.y + dy, own.z + dz};
                    const std::size_t near =
                        static_cast<std::size_t>(((c.x >> 3) - lowX) << 2 | ((c.y >> 3) - lowY) << 1 | ((c.z >> 3) - lowZ));
                    std::size_t& tile = nearTiles[near];
                    if (tile == ~std::size_t{0})
                        tile = tileOf(c);
                    if ((occupied[tile * 8 + static_cast<std::size_t>(c.x & 7)] & bitOf(c)) == 0)
                        continue;
                    Chain* chain = tables[partOfCell(c)]->find(c);
                    if (chain != nullptr && !visit(*chain, dx == 0 && dy == 0 && dz == 0))
                        return;
                }
            }
        }
    };

    // Each vertex's candidate (-1 none), whether more earlier vertices may lie within eps (also
    // when the search met too many vertices to go on), and its own cell when the search got there.
    constexpr int kMaxVisits = 32;
    int* const candidate = tablesMemory.take<int>(count);
    std::uint8_t* const more = tablesMemory.take<std::uint8_t>(count);
    Chain** const ownCell = tablesMemory.take<Chain*>(count);
    parallelRanges(count, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const qvx::Vec3 p = positions[i];
            int first = -1;
            bool others = false;
            Chain* own = nullptr;
            int visits = 0;
            eachCellAround(cells[i], [&](Chain& chain, bool isOwn) {
                if (isOwn)
                    own = &chain;
                for (int j = chain.head; j >= 0 && static_cast<std::size_t>(j) < i; j = next[static_cast<std::size_t>(j)]) {
                    if (++visits > kMaxVisits || (first >= 0 && qvx::distance(p, positions[static_cast<std::size_t>(j)]) < eps)) {
                        others = true;
                        return false;
                    }
                    if (first < 0 && qvx::distance(p, positions[static_cast<std::size_t>(j)]) < eps)
                        first = j;
                }
                return true;
            });
            candidate[i] = first;
            more[i] = others ? 1 : 0;
            ownCell[i] = own;
        }
    });

    // The representatives in list order.
    for (std::size_t i = 0; i < count; ++i) {
        const int first = candidate[i];
        int chosen = -1;
        if (first >= 0 && representative[static_cast<std::size_t>(first)] == first) {
            chosen = first;
        } else if (more[i] != 0) {
            const qvx::Vec3 p = positions[i];
            eachCellAround(cells[i], [&](Chain& chain, bool) {
                for (int j = chain.firstRepresentative; j >= 0; j = next[static_cast<std::size_t>(j)]) {
                    if (qvx::distance(p, positions[static_cast<std::size_t>(j)]) < eps) {
                        chosen = j;
                        return false;
                    }
                }
                return true;
            });
        }
        if (chosen < 0) {
            // A representative: chained in its cell. `next` serves these chains now, as the
            // chains of all vertices are read no more.
            chosen = static_cast<int>(i);
            Chain* own = ownCell[i] != nullptr ? ownCell[i] : tables[partOfCell(cells[i])]->find(cells[i]);
            if (own->firstRepresentative < 0)
                own->firstRepresentative = chosen;
            else
                next[static_cast<std::size_t>(own->lastRepresentative)] = chosen;
            own->lastRepresentative = chosen;
            next[i] = -1;
        }
        representative[i] = chosen;
    }
}

// Each vertex's representative by list place: the first earlier representative within eps,
// searched cell by cell (dx, dy, dz, then in the order they were found); a vertex without one is
// its own. Sets the vertices' `number` to their place (the last one for a vertex listed twice).
std::vector<int, LargeTableAllocator<int>> findRepresentatives(const std::vector<CVertex*>& vertices, double eps, double cell)
{
    if (!(cell > 0.0))
        cell = 1.0;
    const std::size_t count = vertices.size();
    std::vector<int, LargeTableAllocator<int>> representative(count);
    if (count >= kMinSpreadWeldVertices) {
        findRepresentativesSpread(vertices, eps, cell, representative);
        return representative;
    }
    for (std::size_t i = 0; i < count; ++i)
        vertices[i]->number = static_cast<int>(i);
    WeldGrid grid(count);
    for (std::size_t i = 0; i < count; ++i) {
        const CVertex* v = vertices[i];
        const WeldCell own{cellIndex(v->x, cell), cellIndex(v->y, cell), cellIndex(v->z, cell)};
        grid.lookAround(own);
        int found = -1;
        for (int dx = -1; dx <= 1 && found < 0; ++dx) {
            for (int dy = -1; dy <= 1 && found < 0; ++dy) {
                for (int dz = -1; dz <= 1 && found < 0; ++dz) {
                    for (int r = grid.first({own.x + dx, own.y + dy, own.z + dz}); r >= 0; r = grid.next(r)) {
                        if (vertexDistance(v, vertices[static_cast<std::size_t>(r)]) < eps) {
                            found = r;
                            break;
                        }
                    }
                }
            }
        }
        if (found < 0) {
            grid.add(own, static_cast<int>(i));
            found = static_cast<int>(i);
        }
        representative[i] = found;
    }
    return representative;
}

// The list place of a vertex from its `number`, or -1 when the vertex is not at that place.
std::ptrdiff_t listPlace(const std::vector<CVertex*>& vertices, const CVertex* v)
{
    if (v == nullptr || v->number < 0 || static_cast<std::size_t>(v->number) >= vertices.size() ||
        vertices[static_cast<std::size_t>(v->number)] != v)
        return -1;
    return v->number;
}

// Gives the vertices a reader merged as exact copies (object.mergedCopies) their own records
// back, one for each corner after the first at each vertex, in corner order: the list the reader
// makes without merging. Every listed vertex must be met first at its place in the list, as a
// reader makes them.
void restoreMergedCopies(CModelObject& object)
{
    std::vector<CVertex*> copies;
    copies.reserve(static_cast<std::size_t>(object.mergedCopies));
    try {
        for (int i = 0; i < object.mergedCopies; ++i)
            copies.push_back(new CVertex(0.0, 0.0, 0.0));
    } catch (const std::bad_alloc&) {
        for (CVertex* v : copies)
            delete v;
        throw;
    }
    std::vector<CVertex*> all;
    all.reserve(object.vertices.size() + copies.size());
    for (CVertex* v : object.vertices)
        v->number = 0; // not met yet
    std::size_t used = 0;
    for (CFace* face : object.faces) {
        for (CHalfEdge* c : face->corners) {
            CVertex* v = c->vertex;
            if (v->number == 0) {
                v->number = 1;
                all.push_back(v);
            } else if (used < copies.size()) {
                CVertex* copy = copies[used++];
                copy->setPos(v->pos());
                c->vertex = copy;
                all.push_back(copy);
            }
        }
    }
    // Nothing is lost should the list not be as a reader makes it.
    for (CVertex* v : object.vertices)
        if (v->number == 0)
            all.push_back(v);
    for (std::size_t i = used; i < copies.size(); ++i)
        delete copies[i];
    object.vertices = std::move(all);
    object.mergedCopies = 0;
}

// Whether every vertex a reader merged copies into is its own representative. Each copy would
// then have had it as representative as well: an earlier representative near a copy is near the
// vertex too, and a later one would have had the vertex as its own. The weld then comes out as
// with the copies listed.
bool copiesKeepRepresentatives(const CModelObject& object, const std::vector<int, LargeTableAllocator<int>>& representative)
{
    bool allRepresent = true;
    for (std::size_t i = 0; i < representative.size() && allRepresent; ++i)
        allRepresent = representative[i] == static_cast<int>(i);
    if (allRepresent)
        return true;
    // A vertex with more than one corner had copies merged into it.
    const std::vector<CVertex*>& vertices = object.vertices;
    const std::vector<CFace*>& faces = object.faces;
    std::vector<std::uint8_t> met(vertices.size(), 0);
    std::atomic<bool> copied{false};
    parallelRanges(faces.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !copied.load(std::memory_order_relaxed); ++i) {
            for (const CHalfEdge* c : faces[i]->corners) {
                const std::ptrdiff_t at = listPlace(vertices, c->vertex);
                if (at >= 0 && representative[static_cast<std::size_t>(at)] != at &&
                    std::atomic_ref<std::uint8_t>(met[static_cast<std::size_t>(at)]).exchange(1, std::memory_order_relaxed) != 0)
                    copied = true;
            }
        }
    });
    return !copied;
}

// findRepresentatives for the weld of an object. The copies a reader merged are listed again
// first when the weld could come out otherwise with them listed; `merged` tells how many copies
// stay merged, which the weld counts as deleted.
std::vector<int, LargeTableAllocator<int>> representativesForWeld(CModelObject& object, double eps, double cell, int& merged)
{
    std::vector<int, LargeTableAllocator<int>> representative = findRepresentatives(object.vertices, eps, cell);
    if (object.mergedCopies > 0 && !copiesKeepRepresentatives(object, representative)) {
        restoreMergedCopies(object);
        representative = findRepresentatives(object.vertices, eps, cell);
    }
    merged = std::exchange(object.mergedCopies, 0);
    return representative;
}

} // namespace

// Merges coincident vertices as weldVertices does when `weld` is set, and makes each remaining
// vertex's corner list empty, with room for all the corners that start at it when `makeRoom` is
// set (one pass over the corners serves both). Returns the number of vertices deleted;
// `unlisted` tells whether a corner starts at a vertex missing from the object's list.
int weldAndClearCornerLists(CModelObject& object, bool weld, double eps, double cell, bool makeRoom, bool& unlisted)
{
    if (!weld && object.mergedCopies > 0)
        restoreMergedCopies(object);
    int deleted = 0;
    std::vector<int, LargeTableAllocator<int>> representative;
    if (weld)
        representative = representativesForWeld(object, eps, cell, deleted);
    std::vector<CVertex*>& vertices = object.vertices;
    const std::size_t count = vertices.size();
    if (!weld) {
        for (std::size_t i = 0; i < count; ++i)
            vertices[i]->number = static_cast<int>(i);
    }
    // A vertex listed twice counts by its last place, as a later entry overrides an earlier one.
    auto representativeOf = [&](const CVertex* v) -> CVertex* {
        const std::ptrdiff_t at = listPlace(vertices, v);
        if (at < 0)
            return nullptr;
        return weld ? vertices[static_cast<std::size_t>(representative[static_cast<std::size_t>(at)])] : vertices[static_cast<std::size_t>(at)];
    };
    std::vector<int, LargeTableAllocator<int>> corners(count, 0);
    // Corners move to their vertices' representatives and are counted there, on several
    // threads; a corner whose vertex is missing from the list adds to that vertex's number
    // afterwards (which the list lookups of the others never depend on).
    const std::vector<CFace*>& faces = object.faces;
    std::atomic<bool> anyUnlisted{false};
    parallelRanges(faces.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        bool missing = false;
        for (std::size_t i = begin; i < end; ++i) {
            for (CHalfEdge* c : faces[i]->corners) {
                if (CVertex* r = representativeOf(c->vertex)) {
                    c->vertex = r;
                    std::atomic_ref<int>(corners[static_cast<std::size_t>(r->number)]).fetch_add(1, std::memory_order_relaxed);
                } else {
                    missing = true;
                }
            }
        }
        if (missing)
            anyUnlisted = true;
    });
    unlisted = anyUnlisted;
    if (unlisted) {
        for (CFace* face : faces)
            for (CHalfEdge* c : face->corners)
                if (c->vertex != nullptr && listPlace(vertices, c->vertex) < 0)
                    ++c->vertex->number;
    }
    // The vertices that stay move up in the list, in order; which ones is settled first, as
    // representativeOf reads the list.
    std::vector<std::uint8_t, LargeTableAllocator<std::uint8_t>> stays(count);
    parallelRanges(count, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            stays[i] = representativeOf(vertices[i]) == vertices[i] ? 1 : 0;
    });
    std::size_t remaining = 0;
    for (std::size_t i = 0; i < count; ++i) {
        CVertex* v = vertices[i];
        if (stays[i] != 0) {
            vertices[remaining++] = v;
        } else {
            delete v;
            ++deleted;
        }
    }
    vertices.resize(remaining);
    for (CVertex* v : vertices) {
        const int n = corners[static_cast<std::size_t>(v->number)];
        v->adjacent.clear();
        if (makeRoom)
            v->adjacent.reserve(static_cast<std::size_t>(n));
        v->number = n;
    }
    return deleted;
}
