#include "importers/finish/PartnerLinks.h"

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

namespace {

// Objects with fewer faces than this get their pair edges on the calling thread.
constexpr std::size_t kMinSpreadLinkFaces = 16384;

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

} // namespace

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
bool linkPartnersByAdjacency(CModelObject& object, CornerListIndex* index)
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
