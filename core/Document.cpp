#include "core/Document.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <system_error>

#include "core/CoreUi.h"
#include "core/DisplayColors.h"
#include "core/FacePlane.h"
#include "core/FlatTable.h"
#include "core/Model.h"
#include "core/ObjectDeletion.h"
#include "core/ObjectNames.h"
#include "core/Options.h"
#include "core/ParallelRanges.h"
#include "core/PathUtils.h"
#include "core/Pattern.h"
#include "platform/Format.h"
#include "platform/Strings.h"

GFdoc* g_pGFdoc = nullptr;

namespace {

double currentDocumentFlapHeight()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->settings.defaultFlapHeightMM : kFallbackFlapHeight;
}

template <typename Container>
void deleteAllOf(Container& list)
{
    for (auto* item : list)
        delete item;
    list.clear();
}

// Page count along one axis for an extent ending at `end` on pages of size `page`.
std::int32_t pagesFor(double end, double page)
{
    if (!(page > 0.0))
        return 1;
    const double pages = std::ceil((end - 0.1) / page);
    if (!(pages >= 1.0)) // also NaN
        return 1;
    constexpr double kMaxPages = 1000000.0;
    return static_cast<std::int32_t>(std::min(pages, kMaxPages));
}

} // namespace

GFdoc* createFirstDocument()
{
    if (g_pGFdoc == nullptr)
        g_pGFdoc = new GFdoc;
    return g_pGFdoc;
}

CMaterial* currentModelBuiltInMaterial()
{
    return g_pGFdoc && g_pGFdoc->model ? &g_pGFdoc->model->defaultMaterial : nullptr;
}

void installFaceMaterialLookup() { setFaceMaterialLookup(&currentModelBuiltInMaterial); }

void applyAutomaticUnfoldOptions(GFdoc& doc)
{
    bUnfoldFitOnePage = false;
    bPackPartsTightly = false;
    bNotCrossPaperBorder = true;
    bCalcFlapSizeAuto = true;
    iUnfoldMethod = 0;
    bUnfoldSymmetrically = true;
    bUnfoldSeparateMaterials = true;
    doc.settings.drawFlaps = true;
}

// ---- construction

DocumentSettings::DocumentSettings() = default;
DocumentSettings::~DocumentSettings() = default;

GFdoc::GFdoc()
{
    setDefaultFlapHeightProvider(&currentDocumentFlapHeight);
    settings.paper.copyFrom(g_optionPaper);
    settings.mountainLineStyle = iMountainLineStyle;
    settings.valleyLineStyle = iValleyLineStyle;
    settings.cutLineStyle = iCutLineStyle;
    for (int i = 0; i < 6; ++i) {
        settings.mountainDash[i] = dMountainDot[i];
        settings.valleyDash[i] = dValleyDot[i];
    }
    settings.omitFlatEdges = bOmitFlatEdge;
    settings.flatEdgeAngle = iFlatEdgeAngle;
    settings.drawFlaps = bDrawFlaps;
    settings.defaultFlapHeightMM = dDefaultFlapHeightMM;
    // A new document is its own clean point.
    emptyPatternHistory_ = newHistoryState();
    empty3DHistory_ = newHistoryState();
    markClean();
}

GFdoc::~GFdoc()
{
    selection.clear();
    // The pattern and the snapshots point into the model's faces: free them first.
    delete pattern;
    pattern = nullptr;
    deleteAllOf(undoList);
    deleteAllOf(redoList);
    deleteAllOf(undo3DList);
    deleteAllOf(redo3DList);
    deleteAllOf(keptTexts);
    deleteAllOf(stashedMaterials_);
    delete model;
    model = nullptr;
    delete referenceModel;
    referenceModel = nullptr;
}

// ---- pages

void GFdoc::updatePageCount(bool refreshParts)
{
    if (pattern == nullptr) {
        pagesAcross = 1;
        pagesDown = 1;
        return;
    }
    pattern->updateExtent(refreshParts);
    const PatternExtent& e = pattern->extent;
    pagesAcross = pagesFor(e.x + e.width, settings.paper.getPrintableWidth());
    pagesDown = pagesFor(e.y + e.height, settings.paper.getPrintableHeight());
}

// ---- names

void listObjectNames(std::vector<std::string>& names)
{
    // Names given so far, and for each name that came again the next suffix to try: a suffix
    // once taken stays taken, so no name is tried twice however many objects share one name.
    std::unordered_set<std::string> given;
    std::unordered_map<std::string, int> nextSuffix;
    given.reserve(names.size());
    int n = 1;
    for (std::string& name : names) {
        if (name.empty()) {
            name = loadString(144) + formatMessage("-%d", {n});
            ++n;
        }
        if (given.insert(name).second)
            continue;
        int& k = nextSuffix.try_emplace(name, 2).first->second;
        for (;; ++k) {
            std::string candidate = name + formatMessage("-%d", {k});
            if (given.insert(candidate).second) {
                name = std::move(candidate);
                ++k;
                break;
            }
        }
    }
}

void GFdoc::makeObjectNamesUnique()
{
    if (model == nullptr)
        return;
    model->computeBoundingBox();
    std::vector<std::string> names;
    names.reserve(model->objects.size());
    for (CModelObject* object : model->objects)
        names.push_back(std::move(object->name));
    listObjectNames(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        model->objects[i]->name = std::move(names[i]);
    int m = 1;
    for (CMaterial* material : model->materials) {
        if (material->name.empty()) {
            material->name = loadString(145) + formatMessage("-%d", {m});
            ++m;
        }
    }
    model->computeVertexShading();
}

void GFdoc::namePartsAfterObjects()
{
    if (pattern == nullptr)
        return;
    std::vector<CModelObject*> objects;
    if (model != nullptr)
        objects = model->objects;
    for (TKpart* part : pattern->parts)
        if (part->sourceObject != nullptr)
            objects.push_back(part->sourceObject);
    for (CModelObject* object : objects) {
        object->partCount = 0;
        object->severalParts = false;
    }
    for (TKpart* part : pattern->parts)
        if (part->sourceObject != nullptr)
            ++part->sourceObject->partCount;
    for (CModelObject* object : objects) {
        if (object->partCount > 1)
            object->severalParts = true;
        object->partCount = 0;
    }
    for (TKpart* part : pattern->parts) {
        CModelObject* object = part->sourceObject;
        if (object == nullptr)
            continue;
        if (object->severalParts)
            part->name = formatMessage("%s-%d", {object->name, object->partCount + 1});
        else
            part->name = object->name;
        ++object->partCount;
    }
}

// ---- normalisation of an imported model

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

double vertexDistance(const CVertex* a, const CVertex* b)
{
    return qvx::distance(a->pos(), b->pos());
}

// Drops corners lying closer than eps to the corner kept before them, then trailing corners
// closer than eps to the first one.
void cleanCorners(CFace& face, double eps)
{
    FaceCornerList& corners = face.corners;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        CHalfEdge* c = corners[i];
        if (kept > 0 && vertexDistance(c->vertex, corners[kept - 1]->vertex) < eps)
            delete c;
        else
            corners[kept++] = c;
    }
    while (kept >= 2 && vertexDistance(corners[kept - 1]->vertex, corners[0]->vertex) < eps) {
        delete corners[kept - 1];
        --kept;
    }
    corners.resize(kept);
}

// Objects with fewer faces than this get their pair edges on the calling thread.
constexpr std::size_t kMinSpreadLinkFaces = 16384;

// What the partner search reads of each vertex's corner list, in flat tables: for entry k of the
// list of the vertex with `number` v (entry begin[v] + k), the `number` of the corner's end
// vertex and the place of its face in the object's list.
struct CornerListIndex {
    std::vector<std::uint32_t, LargeTableAllocator<std::uint32_t>> begin; // one more than vertices
    std::vector<std::int32_t, LargeTableAllocator<std::int32_t>> endVertex;
    std::vector<std::int32_t, LargeTableAllocator<std::int32_t>> face;
    bool usable() const { return !begin.empty(); }
};

// The pairing pass of linkPartnersByAdjacency on several threads, when every corner that notes a
// partner (a source) is the only one to note it and that partner notes none: then each source is
// paired with its partner, in face order, and the edge records can be made (and measured, see
// CEdge::update) at once. Returns the number of corners paired, 0 when nothing was done (no pair,
// or a case for the pass in order).
// `sources` holds them in face order, in ranges of faces of equal length (the last may be
// shorter), each range's sources in one list.
using CornerList = std::vector<CHalfEdge*, LargeTableAllocator<CHalfEdge*>>;

std::size_t makePairEdges(CModelObject& object, const std::vector<CornerList>& sources)
{
    const std::size_t ranges = sources.size();
    std::atomic<bool> doubt{false};
    // Only sources note partners, so a partner noting one is a source too.
    parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
        for (std::size_t r = firstRange; r < endRange; ++r)
            for (const CHalfEdge* c : sources[r])
                if (c->partner->partner != nullptr)
                    doubt = true;
    });
    std::vector<std::size_t> first(ranges + 1, 0);
    for (std::size_t r = 0; r < ranges; ++r)
        first[r + 1] = first[r] + sources[r].size();
    const std::size_t total = first[ranges];
    if (doubt || total == 0)
        return 0;

    // Two sources noting the same partner would both run the same way between the same two
    // vertices, and be the first to do so: the corner lists rule that out.
    std::vector<void*, LargeTableAllocator<void*>> memory(total);
    if (const std::size_t got = recordpool::allocateMany(sizeof(CEdge), total, memory.data()); got < total) {
        for (std::size_t k = 0; k < got; ++k)
            recordpool::release(memory[k], sizeof(CEdge));
        throw std::bad_alloc();
    }
    std::vector<CEdge*>& edges = object.edges;
    const std::size_t base = edges.size();
    edges.resize(base + total); // the room was readied by linkPartnersByAdjacency
    parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
        for (std::size_t r = firstRange; r < endRange; ++r) {
            std::size_t k = first[r];
            for (CHalfEdge* c : sources[r]) {
                CHalfEdge* o = c->partner;
                o->partner = c;
                auto* edge = ::new (memory[k]) CEdge(c, o, c->vertex, c->next->vertex);
                c->edge = edge;
                o->edge = edge;
                edge->update(); // while its corners and faces are at hand
                edges[base + k] = edge;
                ++k;
            }
        }
    });
    return 2 * total;
}

// Links partner corners and appends the edge records exactly as linkHalfEdgesByVertices does
// (the same pairs, the same edges in the same order), finding the corners between two vertices
// through the vertices' `adjacent` lists instead of a table. Each list must hold the corners
// starting at its vertex in face order, every corner must have its next corner and no partner,
// and no corner may end at its own start vertex. Sets the faces' `number` to their place in the
// list and the vertices' `number` to theirs. `index`, when given, holds what the search reads of
// the lists, filled with them, and may be emptied once read. Returns whether every edge was made
// and measured (see CEdge::update) on the way, which needs the faces' planes to be set.
//
// linkHalfEdgesByVertices walks the corners in face order and pairs a corner with the first
// corner running the other way between its two vertices when that one came before it and is
// not paired yet. So only the first corner of each direction is ever paired: with the first one
// of the other direction, when the later of the two is reached. The search for these pairs reads
// the model only, and runs on several threads; the edges are then made in face order.
bool linkPartnersByAdjacency(CModelObject& object, CornerListIndex* index = nullptr)
{
    std::vector<CFace*>& faces = object.faces;
    std::atomic<std::size_t> cornerTotal{0};
    parallelRanges(faces.size(), kMinRecordsPerThread, [&faces, &cornerTotal](std::size_t begin, std::size_t end) {
        std::size_t corners = 0;
        for (std::size_t i = begin; i < end; ++i) {
            faces[i]->number = static_cast<int>(i);
            corners += faces[i]->corners.size();
        }
        cornerTotal += corners;
    });
    const std::size_t cornerCount = cornerTotal;
    recordpool::reserveWithLargePages(object.edges, object.edges.size() + cornerCount / 2 + 1);
    // With the index the vertices' numbers are their places already (the index holds them).
    const std::vector<CVertex*>& vertices = object.vertices;
    if (index == nullptr)
        parallelRanges(vertices.size(), kMinRecordsPerThread, [&vertices](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                vertices[i]->number = static_cast<int>(i);
        });

    // What the search reads of entry k of a vertex's corner list: whether the corner ends at
    // vertex `to`, and its face's place in the list. With the index both come from its flat
    // tables (exactly what they hold of each corner), else from the corner itself.
    auto endsAt = [index](const CVertex* v, std::size_t k, const CVertex* to) {
        if (index != nullptr)
            return index->endVertex[index->begin[static_cast<std::size_t>(v->number)] + k] == to->number;
        return v->adjacent[k]->next->vertex == to;
    };
    auto facePlace = [index](const CVertex* v, std::size_t k) {
        if (index != nullptr)
            return static_cast<std::size_t>(index->face[index->begin[static_cast<std::size_t>(v->number)] + k]);
        return static_cast<std::size_t>(v->adjacent[k]->face->number);
    };

    // Long corner lists (the centre of a fan of thousands of faces) are not searched entry by
    // entry for every corner: for each end vertex, the places of the first two entries of the
    // list ending there are looked up instead, which is all the searches below read.
    struct FirstEntries {
        std::size_t first = SIZE_MAX;
        std::size_t second = SIZE_MAX;
    };
    constexpr std::size_t kLongList = 32;
    std::unordered_map<const CVertex*, std::unordered_map<int, FirstEntries>> longLists;
    for (const CVertex* v : vertices) {
        if (v->adjacent.size() <= kLongList || longLists.count(v) != 0)
            continue;
        auto& entries = longLists[v];
        for (std::size_t k = 0; k < v->adjacent.size(); ++k) {
            const int end = index != nullptr ? index->endVertex[index->begin[static_cast<std::size_t>(v->number)] + k]
                                             : v->adjacent[k]->next->vertex->number;
            FirstEntries& at = entries[end];
            if (at.first == SIZE_MAX)
                at.first = k;
            else if (at.second == SIZE_MAX)
                at.second = k;
        }
    }
    // The entries of v's list ending at `to`, in list order: all of them for a short list, the
    // first two for a long one (the searches stop by then).
    auto forEntriesEndingAt = [&](const CVertex* v, const CVertex* to, auto visit) {
        if (const auto list = longLists.find(v); list != longLists.end()) {
            const auto& entries = list->second;
            const auto it = entries.find(to->number);
            if (it == entries.end())
                return;
            if (!visit(it->second.first) || it->second.second == SIZE_MAX)
                return;
            visit(it->second.second);
            return;
        }
        for (std::size_t k = 0; k < v->adjacent.size(); ++k)
            if (endsAt(v, k, to) && !visit(k))
                return;
    };

    // The corners running from e to s that come before corner j of face i: the first of them
    // (null when none) and whether there are more.
    auto reachedOpposite = [&](std::size_t i, std::size_t j, const CVertex* s, const CVertex* e, bool& more) {
        const CFace* f = faces[i];
        CHalfEdge* first = nullptr;
        more = false;
        forEntriesEndingAt(e, s, [&](std::size_t k) {
            CHalfEdge* b = e->adjacent[k];
            const std::size_t place = facePlace(e, k);
            bool before = false;
            if (place != i) {
                before = place < i;
            } else {
                for (std::size_t q = 0; q < j && !before; ++q)
                    before = f->corners[q] == b;
            }
            if (!before)
                return false; // the lists are in face order: the rest come later too
            if (first != nullptr) {
                more = true;
                return false;
            }
            first = b;
            return true;
        });
        return first;
    };

    // Each corner that will be paired when reached notes its partner (its own field only) and
    // is collected, range by range, for makePairEdges (which splits the faces the same way).
    std::atomic<bool> severalBefore{false};
    const std::size_t ranges = faces.size() >= kMinSpreadLinkFaces ? passThreadLimit() : 1;
    const std::size_t step = (faces.size() + ranges - 1) / ranges;
    std::vector<CornerList> sources(ranges);
    std::atomic<bool> failed{false};
    parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
        try {
            bool several = false;
            for (std::size_t r = firstRange; r < endRange; ++r) {
                const std::size_t begin = std::min(faces.size(), r * step);
                const std::size_t end = std::min(faces.size(), begin + step);
                CornerList& found = sources[r];
                found.reserve((end - begin) * 2);
                for (std::size_t i = begin; i < end; ++i) {
                    const FaceCornerList& corners = faces[i]->corners;
                    for (std::size_t j = 0; j < corners.size(); ++j) {
                        CHalfEdge* c = corners[j];
                        const CVertex* s = c->vertex;
                        const CVertex* e = c->next->vertex;
                        // Whether no entry before c in s's list ends at e (c itself does).
                        bool firstOfDirection = true;
                        forEntriesEndingAt(s, e, [&](std::size_t k) {
                            firstOfDirection = s->adjacent[k] == c;
                            return false;
                        });
                        if (!firstOfDirection)
                            continue;
                        bool more = false;
                        c->partner = reachedOpposite(i, j, s, e, more);
                        if (c->partner != nullptr)
                            found.push_back(c);
                        several = several || (more && c->partner != nullptr);
                    }
                }
            }
            if (several)
                severalBefore = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        throw std::bad_alloc();
    // The index is read no more; its memory can serve the edge records.
    if (index != nullptr && !severalBefore)
        *index = CornerListIndex();
    std::size_t paired = 0;
    if (!severalBefore && faces.size() >= kMinSpreadLinkFaces)
        paired = makePairEdges(object, sources);
    const bool pairsMade = paired > 0;
    for (std::size_t i = 0; i < faces.size() && !pairsMade; ++i) {
        const FaceCornerList& corners = faces[i]->corners;
        for (std::size_t j = 0; j < corners.size(); ++j) {
            CHalfEdge* c = corners[j];
            CHalfEdge* o = c->partner;
            if (o == nullptr)
                continue;
            if (o->partner != nullptr) { // cannot happen on such lists; kept as the table pass has it
                c->partner = nullptr;
                continue;
            }
            o->partner = c;
            auto* edge = new CEdge(c, o, c->vertex, c->next->vertex);
            c->edge = edge;
            o->edge = edge;
            object.edges.push_back(edge);
            paired += 2;
            bool more = false;
            if (severalBefore && reachedOpposite(i, j, c->vertex, c->next->vertex, more) != nullptr && more)
                std::fputs("Warning: two or more halfedges are assigned to one halfedge\n", stderr);
        }
    }
    if (paired == cornerCount)
        return pairsMade;
    // Corners left unpaired become border edges.
    for (CFace* f : faces) {
        for (CHalfEdge* c : f->corners) {
            if (c->edge != nullptr)
                continue;
            auto* edge = new CEdge(c, nullptr, c->vertex, c->next->vertex);
            c->edge = edge;
            object.edges.push_back(edge);
        }
    }
    return false;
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

} // namespace

namespace {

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

// Objects with fewer faces than this get their corner lists filled on the calling thread.
constexpr std::size_t kMinSpreadListFaces = 16384;

// Fills the corner lists of the vertices from the kept faces on several threads, exactly as
// appending each kept face's corners in face order does: the corners of each range of faces are
// counted per vertex, the counts give each range its place in every list, and each range then
// writes its corners there. Every corner must start at a vertex of the object's list whose
// corner list is empty with room for all its corners. Returns whether some corner ends at its
// own start vertex. Leaves the vertices' `number` at their place in the list.
bool listCornersSpread(CModelObject& object, CornerListIndex& index)
{
    const std::vector<CFace*>& faces = object.faces;
    const std::vector<CVertex*>& vertices = object.vertices;
    const std::size_t vertexCount = vertices.size();
    const std::size_t ranges = passThreadLimit();
    const std::size_t step = (faces.size() + ranges - 1) / ranges;
    parallelRanges(vertexCount, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            vertices[i]->number = static_cast<int>(i);
    });
    // counts[r * vertexCount + v]: the corners of range r at vertex v, then the place of the
    // first of them in the vertex's list.
    std::vector<std::uint32_t, LargeTableAllocator<std::uint32_t>> counts(ranges * vertexCount, 0);
    std::atomic<bool> toItself{false};
    parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
        bool found = false;
        for (std::size_t r = firstRange; r < endRange; ++r) {
            std::uint32_t* count = counts.data() + r * vertexCount;
            const std::size_t end = std::min(faces.size(), (r + 1) * step);
            for (std::size_t i = std::min(faces.size(), r * step); i < end; ++i) {
                for (const CHalfEdge* c : faces[i]->corners) {
                    ++count[static_cast<std::size_t>(c->vertex->number)];
                    found = found || c->next->vertex == c->vertex;
                }
            }
        }
        if (found)
            toItself = true;
    });
    // Each list gets its room here, on the thread of its range of vertices; index.begin holds
    // the lists' lengths until they are summed below.
    index.begin.assign(vertexCount + 1, 0);
    std::atomic<bool> failed{false};
    parallelRanges(vertexCount, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        try {
            for (std::size_t v = begin; v < end; ++v) {
                std::uint32_t total = 0;
                for (std::size_t r = 0; r < ranges; ++r) {
                    std::uint32_t& count = counts[r * vertexCount + v];
                    const std::uint32_t here = count;
                    count = total;
                    total += here;
                }
                index.begin[v] = total;
            }
            for (std::size_t v = begin; v < end; ++v)
                vertices[v]->adjacent.resize(index.begin[v]);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        throw std::bad_alloc();
    std::uint32_t listed = 0;
    for (std::size_t v = 0; v <= vertexCount; ++v) {
        const std::uint32_t length = index.begin[v];
        index.begin[v] = listed;
        listed += length;
    }
    index.endVertex.resize(listed);
    index.face.resize(listed);
    parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
        for (std::size_t r = firstRange; r < endRange; ++r) {
            std::uint32_t* place = counts.data() + r * vertexCount;
            const std::size_t end = std::min(faces.size(), (r + 1) * step);
            for (std::size_t i = std::min(faces.size(), r * step); i < end; ++i) {
                for (CHalfEdge* c : faces[i]->corners) {
                    CVertex* v = c->vertex;
                    const auto n = static_cast<std::size_t>(v->number);
                    const std::uint32_t k = place[n]++;
                    v->adjacent[k] = c;
                    const std::size_t entry = index.begin[n] + k;
                    index.endVertex[entry] = c->next->vertex->number;
                    index.face[entry] = static_cast<std::int32_t>(i);
                }
            }
        }
    });
    return toItself;
}

} // namespace

int weldVertices(CModelObject& object, double eps, double cell)
{
    int deleted = 0;
    const std::vector<int, LargeTableAllocator<int>> representative = representativesForWeld(object, eps, cell, deleted);
    std::vector<CVertex*>& vertices = object.vertices;
    const std::size_t count = vertices.size();
    // A vertex listed twice counts by its last place, as a later entry overrides an earlier one.
    auto representativeOf = [&](const CVertex* v) -> CVertex* {
        const std::ptrdiff_t at = listPlace(vertices, v);
        return at < 0 ? nullptr : vertices[static_cast<std::size_t>(representative[static_cast<std::size_t>(at)])];
    };
    for (CFace* face : object.faces) {
        for (CHalfEdge* c : face->corners) {
            if (CVertex* r = representativeOf(c->vertex))
                c->vertex = r;
        }
    }
    std::vector<CVertex*> remaining;
    remaining.reserve(count);
    for (CVertex* v : vertices) {
        if (representativeOf(v) == v) {
            remaining.push_back(v);
        } else {
            delete v;
            ++deleted;
        }
    }
    object.vertices = std::move(remaining);
    return deleted;
}

void deleteObjectsWithParts(GFdoc& doc, const std::vector<CModelObject*>& objects)
{
    CModel* model = doc.model;
    CPattern* pattern = doc.pattern;
    if (model == nullptr || objects.empty())
        return;
    if (pattern != nullptr) {
        const std::unordered_set<const CModelObject*> doomed(objects.begin(), objects.end());
        std::unordered_set<const TKelement*> goneParts;
        bool groupChanged = false;
        for (const TKpart* part : pattern->parts) {
            if (doomed.count(part->sourceObject) == 0)
                continue;
            goneParts.insert(part);
            groupChanged = groupChanged || part->owner != nullptr;
        }
        if (!goneParts.empty()) {
            const auto gone = [&goneParts](const TKelement* element) { return goneParts.count(element) != 0; };
            // The parts leave the selection and their groups before they are freed.
            const std::size_t selected = doc.selection.size();
            std::erase_if(doc.selection, gone);
            if (doc.selection.size() != selected && g_editMode == 6)
                coreUi().refresh(RefreshTarget::PartSelection);
            if (groupChanged)
                for (TKgroup* group : pattern->groups)
                    std::erase_if(group->members, gone);
            std::erase_if(pattern->parts, [&gone](TKpart* part) {
                if (!gone(part))
                    return false;
                deleteElement(part);
                return true;
            });
        }
        if (groupChanged) {
            doc.clearSelection(false);
            if (g_editMode == 6)
                coreUi().refresh(RefreshTarget::PartSelection);
            pattern->dissolveSingleMemberGroups();
            pattern->updateExtent(true);
        }
    }
    removeModelObjects(*model, objects);
    // The size frame and the size in the status bar follow the objects that are left.
    model->computeBoundingBox();
    model->computeVertexShading();
}

namespace {

// A face that normalization leaves out for want of area, its corners' vertices in turn.
using Sliver = std::vector<CVertex*>;

// Faces left out for want of area (their corners on one line, as where a modeller's triangle of
// no area joins faces at a T) give the corners along their longest side to the face across that
// side, so that the faces on either side of them share their edges as the file meant. A sliver
// whose longest side lies on another sliver gives its corners to that one first. Having no area, a
// sliver faces no way: the face (or sliver) across is the one holding the side the other way,
// else one holding it the same way. A sliver gives nothing where its other corners do not run
// along that side in turn, or where no face has the side (the first such face gets them). Gives
// the corners added to kept faces. Runs only where faces were left out so, in steps linear in the
// object's corners.
std::vector<CHalfEdge*> joinAcrossSlivers(CModelObject& object, std::vector<Sliver>& slivers)
{
    struct Side {
        const CVertex* from;
        const CVertex* to;
        bool operator==(const Side&) const = default;
    };
    struct SideHash {
        std::size_t operator()(const Side& s) const
        {
            return std::hash<const void*>()(s.from) * 0x9E3779B97F4A7C15ull ^ std::hash<const void*>()(s.to);
        }
    };
    // The longest side of each sliver (from corner `at` to the next), and the side the other way
    // round, which the face across it holds.
    auto longestSide = [](const Sliver& v) {
        std::size_t at = 0;
        double most = -1;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double length = vertexDistance(v[i], v[(i + 1) % v.size()]);
            if (length > most) {
                most = length;
                at = i;
            }
        }
        return at;
    };
    const std::size_t count = slivers.size();
    std::vector<std::size_t> longest(count, 0);
    std::unordered_map<Side, std::size_t, SideHash> across; // the side sought -> the sliver holding it
    for (std::size_t s = 0; s < count; ++s) {
        const Sliver& v = slivers[s];
        const std::size_t i = longest[s] = longestSide(v);
        across.emplace(Side{v[(i + 1) % v.size()], v[i]}, SIZE_MAX);
        across.emplace(Side{v[i], v[(i + 1) % v.size()]}, SIZE_MAX);
    }
    // Who holds each side sought: a kept face's corner, else a sliver (first found of each).
    constexpr std::size_t kNobody = SIZE_MAX;
    std::unordered_map<Side, CHalfEdge*, SideHash> inFace;
    for (CFace* face : object.faces) {
        const std::size_t n = face->corners.size();
        for (std::size_t k = 0; k < n; ++k) {
            CHalfEdge* c = face->corners[k];
            const Side side{c->vertex, face->corners[(k + 1) % n]->vertex};
            if (across.count(side) != 0)
                inFace.try_emplace(side, c);
        }
    }
    for (std::size_t s = 0; s < count; ++s) {
        const Sliver& v = slivers[s];
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto it = across.find(Side{v[i], v[(i + 1) % v.size()]});
            if (it != across.end() && it->second == kNobody && inFace.count(it->first) == 0)
                it->second = s;
        }
    }
    // Where the long side lies: on a face or sliver holding it the other way, else the same way.
    auto holder = [&](std::size_t s, bool otherWay) {
        const Sliver& v = slivers[s];
        const std::size_t i = longest[s];
        return otherWay ? Side{v[(i + 1) % v.size()], v[i]} : Side{v[i], v[(i + 1) % v.size()]};
    };
    std::vector<bool> sameWay(count, false);
    for (std::size_t s = 0; s < count; ++s) {
        auto held = [&](bool otherWay) {
            const std::size_t by = across.at(holder(s, otherWay));
            return inFace.count(holder(s, otherWay)) != 0 || (by != kNobody && by != s);
        };
        sameWay[s] = !held(true) && held(false);
    }
    // A sliver that gives its corners to another goes first.
    std::vector<std::size_t> target(count, kNobody), waiting(count, 0);
    for (std::size_t s = 0; s < count; ++s) {
        const std::size_t to = across.at(holder(s, !sameWay[s]));
        if (to != kNobody && to != s) {
            target[s] = to;
            ++waiting[to];
        }
    }
    std::vector<std::size_t> ready;
    for (std::size_t s = 0; s < count; ++s)
        if (waiting[s] == 0)
            ready.push_back(s);
    std::vector<CHalfEdge*> added;
    for (std::size_t r = 0; r < ready.size(); ++r) {
        const std::size_t s = ready[r];
        const Sliver& v = slivers[s];
        // (Corners given by other slivers lie along its shorter sides.)
        const std::size_t n = v.size(), i = longestSide(v);
        // The side across runs from a to b (from b to a where it is held the same way).
        CVertex* const a = v[(i + 1) % n];
        CVertex* const b = v[i];
        // The corners between, from a to b, each farther along the side than the one before.
        const qvx::Vec3 way = b->pos() - a->pos();
        const double length2 = qvx::dot(way, way);
        std::vector<CVertex*> between;
        std::vector<double> along;
        for (std::size_t k = 2; k < n; ++k) {
            CVertex* m = v[(i + k) % n];
            const double t = qvx::dot(m->pos() - a->pos(), way) / length2;
            if (!(t > (along.empty() ? 0.0 : along.back()) && t < 1.0)) {
                between.clear();
                break;
            }
            between.push_back(m);
            along.push_back(t);
        }
        if (sameWay[s]) {
            std::reverse(between.begin(), between.end());
            for (double& t : along)
                t = 1 - t;
            std::reverse(along.begin(), along.end());
        }
        CVertex* const from = sameWay[s] ? b : a;
        CVertex* const to_ = sameWay[s] ? a : b;
        const std::size_t to = target[s];
        if (to != kNobody) {
            if (!between.empty()) {
                Sliver& w = slivers[to];
                for (std::size_t k = 0; k < w.size(); ++k)
                    if (w[k] == from && w[(k + 1) % w.size()] == to_) {
                        w.insert(w.begin() + static_cast<std::ptrdiff_t>(k) + 1, between.begin(), between.end());
                        break;
                    }
            }
            if (--waiting[to] == 0)
                ready.push_back(to);
            continue;
        }
        const auto found = inFace.find(Side{from, to_});
        if (between.empty() || found == inFace.end())
            continue;
        CHalfEdge* const c = found->second;
        CFace* const face = c->face;
        const std::size_t sides = face->corners.size();
        std::size_t k = 0;
        while (face->corners[k] != c)
            ++k;
        CHalfEdge* const end = face->corners[(k + 1) % sides];
        if (end->vertex != to_)
            continue; // its side was split already (another sliver on it the same way)
        std::vector<CHalfEdge*> inserted;
        for (std::size_t m = 0; m < between.size(); ++m) {
            auto* corner = new CHalfEdge(between[m], face);
            corner->u = c->u + (end->u - c->u) * along[m];
            corner->v = c->v + (end->v - c->v) * along[m];
            inserted.push_back(corner);
        }
        face->corners.insert(face->corners.begin() + static_cast<std::ptrdiff_t>(k) + 1, inserted.begin(), inserted.end());
        face->linkCorners();
        added.insert(added.end(), inserted.begin(), inserted.end());
    }
    return added;
}

} // namespace

void GFdoc::normalizeModel(bool warnLargeModel)
{
    if (model == nullptr)
        return;
    model->computeBoundingBox();
    const double t = 1e-4 * model->size;
    double eps = t;
    if (!(eps >= DBL_MIN)) // also NaN and minus infinity (a model without visible vertices)
        eps = DBL_MIN;
    if (eps > 0.05)
        eps = 0.05;
    double cell = std::min(t, 0.05);
    if (!(cell > 0.0))
        cell = 1.0;
    const double minArea = eps * eps;

    int verticesDeleted = 0, facesDeleted = 0, objectsDeleted = 0;
    std::vector<CModelObject*> emptied;
    // Per face: 0 still to be cleaned, 1 a triangle cleaned and kept, 2 a triangle to delete.
    std::vector<unsigned char> triangleState;
    std::vector<Sliver> slivers; // of the object's faces left out for want of area
    for (CModelObject* object : model->objects) {
        bool unlisted = false;
        // The corner lists of a large object get their room when they are filled (on several
        // threads, see listCornersSpread).
        const bool largeObject = object->faces.size() >= kMinSpreadListFaces;
        verticesDeleted += weldAndClearCornerLists(*object, bAutoMergeOrphanEdgesWhenOpenModel, eps, cell, !largeObject, unlisted);
        // Edge records are rebuilt below from the cleaned faces.
        for (CEdge* edge : object->edges)
            delete edge;
        object->edges.clear();

        // Triangles that keep all three corners are linked and measured on several threads
        // (each touches only its own face and corners); every other face, the deleting and the
        // corner lists follow in face order.
        std::vector<CFace*>& faces = object->faces;
        triangleState.assign(faces.size(), 0);
        parallelRanges(faces.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                CFace* face = faces[i];
                if (face->corners.size() != 3)
                    continue;
                CHalfEdge* const c0 = face->corners[0];
                CHalfEdge* const c1 = face->corners[1];
                CHalfEdge* const c2 = face->corners[2];
                if (vertexDistance(c1->vertex, c0->vertex) < eps || vertexDistance(c2->vertex, c1->vertex) < eps ||
                    vertexDistance(c2->vertex, c0->vertex) < eps)
                    continue;
                for (CHalfEdge* c : face->corners) {
                    c->edge = nullptr;
                    c->partner = nullptr;
                    c->joined = nullptr;
                }
                face->linkCorners();
                triangleState[i] = computeAreaAndPlane(*face, minArea) >= minArea ? 1 : 2;
            }
        });

        // The kept faces move up in the list, in order.
        std::size_t kept = 0;
        bool cornerToItself = false;
        // The corner lists of a large object are filled once the kept faces are known, on
        // several threads; when a corner starts at a vertex missing from the list, in order.
        const bool listLater = !unlisted && largeObject;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            CFace* face = faces[i];
            bool keep = triangleState[i] == 1;
            bool sliver = triangleState[i] == 2;
            if (triangleState[i] == 0) {
                for (CHalfEdge* c : face->corners) {
                    c->edge = nullptr;
                    c->partner = nullptr;
                    c->joined = nullptr;
                }
                cleanCorners(*face, eps);
                if (face->corners.size() >= 3) {
                    face->linkCorners();
                    keep = computeAreaAndPlane(*face, minArea) >= minArea;
                    sliver = !keep;
                }
            }
            if (keep) {
                if (!listLater) {
                    for (CHalfEdge* c : face->corners) {
                        c->vertex->adjacent.push_back(c);
                        cornerToItself = cornerToItself || c->next->vertex == c->vertex;
                    }
                }
                faces[kept++] = face;
            } else {
                if (sliver) {
                    slivers.emplace_back();
                    for (const CHalfEdge* c : face->corners)
                        slivers.back().push_back(c->vertex);
                }
                deleteFace(face);
                ++facesDeleted;
            }
        }
        faces.resize(kept);
        if (!slivers.empty()) {
            for (CHalfEdge* c : joinAcrossSlivers(*object, slivers))
                if (!listLater)
                    c->vertex->adjacent.push_back(c);
            slivers.clear();
        }
        CornerListIndex listIndex;
        if (listLater)
            cornerToItself = listCornersSpread(*object, listIndex);

        // The vertices in use move up in the list, in order.
        std::vector<CVertex*>& vertices = object->vertices;
        std::size_t used = 0;
        for (CVertex* v : vertices) {
            if (v->adjacent.empty()) {
                delete v;
                ++verticesDeleted;
            } else {
                vertices[used++] = v;
            }
        }
        // The index of the corner lists goes by the vertices' places, which holds while none
        // was deleted here.
        if (used != vertices.size())
            listIndex = CornerListIndex();
        vertices.resize(used);

        if (object->faces.empty()) {
            emptied.push_back(object);
        } else {
            // The lists of corners at each vertex were just built in face order.
            bool updated = false;
            if (cornerToItself || unlisted)
                linkHalfEdgesByVertices(*object);
            else
                updated = linkPartnersByAdjacency(*object, listIndex.usable() ? &listIndex : nullptr);
            const std::vector<CEdge*>& edges = object->edges;
            if (!updated)
                parallelRanges(edges.size(), kMinRecordsPerThread, [&edges](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        edges[i]->update();
                });
        }
    }
    removeModelObjects(*model, emptied);
    objectsDeleted += static_cast<int>(emptied.size());

    if (verticesDeleted > 0 || facesDeleted > 0 || objectsDeleted > 0)
        showMessage(170, MsgButtons::Ok, MsgIcon::Information, {verticesDeleted, facesDeleted, objectsDeleted});

    if (warnLargeModel && bDispFirstFaceNumCheckAlartDialog) {
        long long faceCount = 0;
        for (const CModelObject* object : model->objects)
            faceCount += static_cast<long long>(object->faces.size());
        if (faceCount > 500) {
            if (coreUi().messageWithCheckBox(171, formatString(171, {faceCount})))
                bDispFirstFaceNumCheckAlartDialog = false;
        }
    }
}

// ---- source file watch

bool GFdoc::isFileChangedOnDisk() const
{
    if (sourceModelPath.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path path(sourceModelPath);
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    if (path.extension().string() == ".zdk")
        return false;
    return getFileWriteTime(sourceModelPath) > sourceModelWriteTime;
}
