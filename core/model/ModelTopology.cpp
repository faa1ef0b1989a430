// Whole-model topology: partner links and edge records, vertex adjacency, joining coincident
// border edges, mirror links, face up directions, flap side angles, display positions and
// edge-loop walks.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/geometry/CellReach.h"
#include "core/geometry/EndPairTree.h"
#include "core/hooks/CoreUi.h"
#include "core/model/CornerPairing.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/model/PrevCorners.h"
#include "core/records/FlatTable.h"
#include "core/records/ParallelRanges.h"
#include "core/records/RecordPool.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Spatial cells: a point p and a cell size c give floor(p / c) per axis, each cut to its low
// 21 bits and packed as (kx << 42) | (ky << 21) | kz.

// floor(v / cell) as a 64-bit integer. Coordinates from files may be huge or not finite: the
// quotient is clamped into a range where the conversion and the neighbour offsets are defined,
// and NaN maps to cell 0.
std::int64_t cellIndex(double v, double cell)
{
    const double q = std::floor(v / cell);
    if (std::isnan(q))
        return 0;
    constexpr double kLimit = 4.0e18; // well inside the int64 range, leaves room for +-1
    if (q > kLimit)
        return static_cast<std::int64_t>(kLimit);
    if (q < -kLimit)
        return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(q);
}

struct CellIndex {
    std::int64_t x, y, z;
};

CellIndex cellOf(const qvx::Vec3& p, double cell)
{
    return {cellIndex(p.x, cell), cellIndex(p.y, cell), cellIndex(p.z, cell)};
}

std::uint64_t packCell(std::int64_t x, std::int64_t y, std::int64_t z)
{
    constexpr std::uint64_t mask = (std::uint64_t{1} << 21) - 1;
    return ((static_cast<std::uint64_t>(x) & mask) << 42) | ((static_cast<std::uint64_t>(y) & mask) << 21) |
           (static_cast<std::uint64_t>(z) & mask);
}


qvx::Vec3 midpoint(const CVertex& a, const CVertex& b)
{
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}

// Start and end vertex of a half-edge pair key.
struct VertexPair {
    const CVertex* start;
    const CVertex* end;
    bool operator==(const VertexPair& o) const { return start == o.start && end == o.end; }
};

struct VertexPairHash {
    std::size_t operator()(const VertexPair& p) const
    {
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.start));
        const auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.end));
        return static_cast<std::size_t>(mix64(a ^ mix64(b)));
    }
};

// The place from p on whose link is itself (n when there is none); a place whose link is not
// itself links to a later place. The places passed over link to where the walk ended from then
// on, so that a run of them is passed at once the next time.
std::uint32_t followLinks(std::uint32_t* links, std::uint32_t n, std::uint32_t p)
{
    std::uint32_t r = p;
    while (r < n && links[r] != r)
        r = links[r];
    while (p < n && links[p] != p) {
        const std::uint32_t next = links[p];
        links[p] = r;
        p = next;
    }
    return r;
}

// The border edges of one object by the cell of their midpoint, for the join's searches. Within
// a cell the edges whose ends lie at exactly the same places (copies of one edge, as repeated
// faces give) form a group, listed in list order; a search tests a group once, on its first
// edge still open, and closed edges are passed over by skip links, so that a search costs the
// same however many copies share a cell. An edge whose end moves (a join replaced its vertex by
// one elsewhere) leaves its group and is tested on its own from then on. A cell of many groups
// (distinct edges through one point, as fans and stars give) keeps them in a tree of the places
// of their ends, so that a search reads only the groups that end near its own ends, and the
// edges that left their groups ordered by their place in the list. Of the edges of a cell that
// match, a search answers the first in list order, as a walk over the cell's edges in turn would.
class BorderCells {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Edges without a first half-edge never match; `cell` is the size of a cell and `reach` the
    // joining distance (crowded cells keep a tree where a cell is twice the distance).
    BorderCells(const std::vector<CEdge*>& edges, double cell, double reach)
        : edges_(edges), keys_(edges.size()), cells_(edges.size())
    {
        // Each edge's cell and a hash of its ends.
        std::vector<std::uint64_t> endsHash(edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const CEdge* e = edges[i];
            const CellIndex k = cellOf(midpoint(*e->vertexA, *e->vertexB), cell);
            keys_[i] = packCell(k.x, k.y, k.z);
            if (e->halfEdgeA != nullptr) {
                endsHash[i] = hashOf(e->vertexA->pos(), e->vertexB->pos());
                ++cells_[keys_[i]].count;
            }
        }
        std::uint32_t offset = 0;
        cells_.forEach([&offset](std::uint64_t, Cell& c) {
            c.begin = offset;
            offset += c.count;
            c.count = 0;
        });
        members_.resize(offset);
        skip_.resize(offset);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (edges[i]->halfEdgeA == nullptr)
                continue;
            Cell& c = *cells_.find(keys_[i]);
            const std::uint32_t p = c.begin + c.count++;
            members_[p] = {edges[i], static_cast<std::uint32_t>(i), p + 1, false};
            skip_[p] = p;
        }
        // Within each cell, the edges by hash of their ends (in list order for one hash): a run
        // of one hash is a group when the ends are the same throughout, else (hashes that
        // collide) each of its edges is a group of its own.
        const bool trees = cell == 2.0 * reach;
        cells_.forEach([&](std::uint64_t, Cell& c) {
            if (c.count < 2)
                return;
            Member* const first = members_.data() + c.begin;
            Member* const last = first + c.count;
            auto hashAt = [&endsHash](const Member* m) { return endsHash[m->index]; };
            bool repeated = false;
            if (c.count <= 4) {
                for (const Member* m = first; m != last && !repeated; ++m)
                    for (const Member* n = m + 1; n != last && !repeated; ++n)
                        repeated = hashAt(m) == hashAt(n);
                if (!repeated)
                    return; // groups of one edge each
            }
            std::sort(first, last, [&hashAt](const Member& m, const Member& n) {
                return hashAt(&m) != hashAt(&n) ? hashAt(&m) < hashAt(&n) : m.index < n.index;
            });
            std::uint32_t groups = 0;
            for (Member* run = first; run != last; ++groups) {
                Member* end = run + 1;
                bool same = true;
                for (; end != last && hashAt(end) == hashAt(run); ++end)
                    same = same && sameEnds(*run->edge, *end->edge);
                const auto begin = static_cast<std::uint32_t>(run - members_.data());
                const auto stop = static_cast<std::uint32_t>(end - members_.data());
                for (std::uint32_t p = begin; p < stop; ++p)
                    members_[p].groupEnd = same ? stop : p + 1;
                groups += same ? 0 : stop - begin - 1;
                run = end;
            }
            if (trees && groups > kCrowdedGroups)
                makeTree(c);
        });
    }

    // The first open edge in list order, other than edge `self`, of the cell `key` whose end B
    // lies within t of `ja` and end A within t of `jb`; kNone when there is none.
    std::uint32_t first(std::uint64_t key, std::uint32_t self, const qvx::Vec3& ja, const qvx::Vec3& jb, double t)
    {
        Cell* c = cells_.find(key);
        if (c == nullptr)
            return kNone;
        if (c->tree != kNone)
            return firstInTree(crowded_[c->tree], self, ja, jb, t);
        std::uint32_t best = kNone;
        for (std::uint32_t group = c->begin, stop = c->begin + c->count; group < stop;) {
            const std::uint32_t end = members_[group].groupEnd;
            const std::uint32_t p = groupAnswer(group, self, ja, jb, t);
            group = end;
            if (p < end)
                best = std::min(best, members_[p].index);
        }
        if (c->loose != kNone) {
            std::vector<std::uint32_t>& list = looseLists_[c->loose];
            for (std::size_t k = 0; k < list.size();) {
                const std::uint32_t i = list[k];
                if (!isOpen(*edges_[i])) { // closed for good: dropped
                    list[k] = list.back();
                    list.pop_back();
                    continue;
                }
                if (i != self && i < best && endsNear(*edges_[i], ja, jb, t))
                    best = i;
                ++k;
            }
        }
        return best;
    }

    // Edge `e` had an end moved to another place: it leaves its group (when it is one of these
    // edges and still open).
    void moved(CEdge* e)
    {
        if (!placeOf_) {
            placeOf_.emplace(members_.size());
            for (std::uint32_t p = 0; p < members_.size(); ++p)
                (*placeOf_)[reinterpret_cast<std::uintptr_t>(members_[p].edge)] = p;
        }
        const std::uint32_t* found = placeOf_->find(reinterpret_cast<std::uintptr_t>(e));
        if (found == nullptr)
            return;
        Member& m = members_[*found];
        if (m.loose || !isOpen(*e))
            return;
        m.loose = true;
        Cell& c = *cells_.find(keys_[m.index]);
        if (c.tree != kNone) {
            crowded_[c.tree].loose.insert(m.index);
            return;
        }
        if (c.loose == kNone) {
            c.loose = static_cast<std::uint32_t>(looseLists_.size());
            looseLists_.emplace_back();
        }
        looseLists_[c.loose].push_back(m.index);
    }

private:
    // A cell with more groups than this keeps them in a tree.
    static constexpr std::uint32_t kCrowdedGroups = 32;

    // An edge at its place in the cells.
    struct Member {
        CEdge* edge;
        std::uint32_t index;    // in the list
        std::uint32_t groupEnd; // the end of its group (read where a group starts)
        bool loose;             // left its group
    };
    struct Cell {
        std::uint32_t begin = 0, count = 0; // its edges: members_[begin .. begin + count)
        std::uint32_t loose = kNone;        // its list of edges on their own, if any
        std::uint32_t tree = kNone;         // its tree, if crowded
    };
    // The groups of a crowded cell in a tree (group g starts at place starts[g], and has the
    // rank of its first edge still open in it), and the edges that left their groups.
    struct CrowdedCell {
        EndPairTree tree;
        std::vector<std::uint32_t> starts;
        std::set<std::uint32_t> loose;
    };

    static bool isOpen(const CEdge& e) { return !e.flag && e.halfEdgeA != nullptr && e.halfEdgeB == nullptr; }

    // End B of l lies within t of ja and end A within t of jb.
    static bool endsNear(const CEdge& l, const qvx::Vec3& ja, const qvx::Vec3& jb, double t)
    {
        return qvx::distance(l.vertexB->pos(), ja) <= t && qvx::distance(l.vertexA->pos(), jb) <= t;
    }

    static std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

    static std::uint64_t hashOf(const qvx::Vec3& a, const qvx::Vec3& b)
    {
        std::uint64_t h = 0;
        for (double v : {a.x, a.y, a.z, b.x, b.y, b.z})
            h = std::rotl((h ^ bitsOf(v)) * 0x9E3779B97F4A7C15ull, 29);
        return h;
    }

    static bool sameBits(const qvx::Vec3& p, const qvx::Vec3& q)
    {
        return bitsOf(p.x) == bitsOf(q.x) && bitsOf(p.y) == bitsOf(q.y) && bitsOf(p.z) == bitsOf(q.z);
    }

    static bool sameEnds(const CEdge& e, const CEdge& f)
    {
        return (e.vertexA == f.vertexA || sameBits(e.vertexA->pos(), f.vertexA->pos())) &&
               (e.vertexB == f.vertexB || sameBits(e.vertexB->pos(), f.vertexB->pos()));
    }

    // The groups of cell c (crowded) into a tree by the places of their ends B and A.
    void makeTree(Cell& c)
    {
        std::vector<EndPairTree::Entry> entries;
        std::vector<std::uint32_t> starts;
        for (std::uint32_t p = c.begin; p < c.begin + c.count; p = members_[p].groupEnd) {
            const CEdge& e = *members_[p].edge;
            entries.push_back({e.vertexB->pos(), e.vertexA->pos(), members_[p].index});
            starts.push_back(p);
        }
        c.tree = static_cast<std::uint32_t>(crowded_.size());
        crowded_.push_back({EndPairTree(entries, false), std::move(starts), {}});
    }

    // The place of the group at `group` that a search from edge `self` answers: its first edge
    // still open (or the next one, where that is `self`) when its ends match; else the group's end.
    std::uint32_t groupAnswer(std::uint32_t group, std::uint32_t self, const qvx::Vec3& ja, const qvx::Vec3& jb, double t)
    {
        const std::uint32_t end = members_[group].groupEnd;
        std::uint32_t p = openFrom(group, end);
        if (p == end || !endsNear(*members_[p].edge, ja, jb, t))
            return end;
        if (members_[p].index == self)
            p = openFrom(p + 1, end);
        return p;
    }

    // first() over a crowded cell: the groups near the ends through the tree (each with the
    // rank of its first open edge, brought up to date as the search meets it), then the edges
    // on their own in list order up to the best found.
    std::uint32_t firstInTree(CrowdedCell& crowded, std::uint32_t self, const qvx::Vec3& ja, const qvx::Vec3& jb, double t)
    {
        std::uint32_t best = kNone;
        crowded.tree.search(
            ja, jb, t,
            [&](std::uint32_t g, std::uint32_t) {
                const std::uint32_t start = crowded.starts[g], end = members_[start].groupEnd;
                const std::uint32_t open = openFrom(start, end);
                if (open != start)
                    crowded.tree.raise(g, open < end ? members_[open].index : EndPairTree::kGone);
                const std::uint32_t p = open < end ? groupAnswer(start, self, ja, jb, t) : end;
                return p < end ? members_[p].index : EndPairTree::kGone;
            },
            [&best](std::uint32_t, std::uint32_t rank) {
                best = rank;
                return true;
            });
        for (auto it = crowded.loose.begin(); it != crowded.loose.end() && *it < best;) {
            if (!isOpen(*edges_[*it])) { // closed for good: dropped
                it = crowded.loose.erase(it);
                continue;
            }
            if (*it != self && endsNear(*edges_[*it], ja, jb, t)) {
                best = *it;
                break;
            }
            ++it;
        }
        return best;
    }

    // The first place from p on (up to `end`) whose edge is open and still in its group.
    std::uint32_t openFrom(std::uint32_t p, std::uint32_t end)
    {
        const auto n = static_cast<std::uint32_t>(skip_.size());
        for (;;) {
            p = followLinks(skip_.data(), n, p);
            if (p >= end)
                return end;
            const Member& m = members_[p];
            if (!m.loose && isOpen(*m.edge))
                return p;
            skip_[p] = p + 1; // closed for good
        }
    }

    const std::vector<CEdge*>& edges_;
    std::vector<std::uint64_t> keys_; // per edge: its cell
    FlatTable<std::uint64_t, Cell, Mix64Hash> cells_;
    std::vector<Member> members_;     // cell after cell, the groups of a cell one after another
    std::vector<std::uint32_t> skip_; // per place: itself while open, else a later place
    std::vector<std::vector<std::uint32_t>> looseLists_;
    std::vector<CrowdedCell> crowded_;
    std::optional<FlatTable<std::uint64_t, std::uint32_t, Mix64Hash>> placeOf_; // edge address -> place
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Partner links

namespace {

// Pairs the corners in face order: a corner meets the first corner running the other way
// between its two vertices, unless that one is paired already. `keyOf` gives the table key of
// a corner's start and end vertex.
template <typename Table, typename KeyOf>
void pairCorners(CModelObject& object, Table& between, KeyOf keyOf)
{
    for (CFace* f : object.faces) {
        for (CHalfEdge* c : f->corners) {
            if (c->next == nullptr)
                continue;
            CVertex* s = c->vertex;
            CVertex* e = c->next->vertex;
            CornersBetween& own = between[keyOf(s, e)];
            meetCorner(c, own, between.find(keyOf(e, s)), object.edges);
        }
    }
}

} // namespace

void meetCorner(CHalfEdge* c, CornersBetween& own, CornersBetween* opposite, std::vector<CEdge*>& edges)
{
    if (own.count++ == 0)
        own.first = c;
    if (opposite == nullptr)
        return;
    CHalfEdge* o = opposite->first;
    // Taken entries are those already paired; only the first corner can be paired.
    if (o->partner != nullptr || o == c)
        return;
    c->partner = o;
    o->partner = c;
    auto* edge = new CEdge(c, o, c->vertex, c->next->vertex);
    c->edge = edge;
    o->edge = edge;
    edges.push_back(edge);
    if (opposite->count > 1)
        std::fputs("Warning: two or more halfedges are assigned to one halfedge\n", stderr);
}

void linkHalfEdgesByVertices(CModelObject& object)
{
    std::size_t cornerCount = 0;
    for (const CFace* f : object.faces)
        cornerCount += f->corners.size();
    object.edges.reserve(object.edges.size() + cornerCount / 2 + 1);

    // Vertices are keyed by their place in the list when every corner's vertex is listed there
    // (as it is on a sound model); otherwise by their address.
    const std::size_t vertexCount = object.vertices.size();
    bool listed = vertexCount < 0xFFFFFFFFu;
    for (std::size_t i = 0; listed && i < vertexCount; ++i)
        object.vertices[i]->number = static_cast<int>(i);
    auto isListed = [&](const CVertex* v) {
        return v != nullptr && v->number >= 0 && static_cast<std::size_t>(v->number) < vertexCount &&
               object.vertices[static_cast<std::size_t>(v->number)] == v;
    };
    for (const CFace* f : object.faces)
        for (const CHalfEdge* c : f->corners)
            if (listed && c->next != nullptr && !isListed(c->vertex))
                listed = false;
    if (listed) {
        FlatTable<std::uint64_t, CornersBetween, Mix64Hash> between(cornerCount);
        pairCorners(object, between, [](const CVertex* s, const CVertex* e) {
            return std::uint64_t{static_cast<std::uint32_t>(s->number)} << 32 | static_cast<std::uint32_t>(e->number);
        });
    } else {
        FlatTable<VertexPair, CornersBetween, VertexPairHash> between(cornerCount);
        pairCorners(object, between, [](const CVertex* s, const CVertex* e) { return VertexPair{s, e}; });
    }
    // Corners left unpaired become border edges.
    addBorderEdges(object, object.edges);
}

void addBorderEdges(CModelObject& object, std::vector<CEdge*>& edges)
{
    for (CFace* f : object.faces) {
        for (CHalfEdge* c : f->corners) {
            if (c->edge != nullptr || c->next == nullptr)
                continue;
            auto* edge = new CEdge(c, nullptr, c->vertex, c->next->vertex);
            c->edge = edge;
            edges.push_back(edge);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Vertex adjacency

void CModelObject::rebuildAdjacency()
{
    for (CVertex* v : vertices)
        v->adjacent.clear();
    for (CFace* f : faces)
        for (CHalfEdge* c : f->corners)
            if (c->vertex != nullptr)
                c->vertex->adjacent.push_back(c);
}

void CModel::rebuildVertexAdjacency()
{
    for (CModelObject* o : objects)
        o->rebuildAdjacency();
}

// ---------------------------------------------------------------------------------------------
// Joining isolated edges

namespace {

// Replaces vertices of the model's corners and edges. The faces at each vertex are listed on
// the first replacement of a pass; a replaced vertex's list is appended to its replacement's
// (as a chain of vertex numbers, so that appending costs nothing).
class VertexReplacer {
public:
    explicit VertexReplacer(CModel& model) : model_(model) {}

    // Edges whose end moved to another place are added to `moved`.
    void replace(CVertex* from, CVertex* to, std::vector<CEdge*>& moved)
    {
        if (!built_)
            build();
        const int m = from->number, n = to->number;
        if (m < 0 || n < 0 || m >= vertexCount_ || n >= vertexCount_ || m == n)
            return;
        from->merged = true;
        const qvx::Vec3 a = from->pos(), b = to->pos();
        const bool samePlace = std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
                               std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
                               std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
        for (int u = m; u >= 0; u = chainNext_[static_cast<std::size_t>(u)]) {
            const auto begin = offsets_[static_cast<std::size_t>(u)], end = offsets_[static_cast<std::size_t>(u) + 1];
            for (std::size_t i = begin; i < end; ++i) {
                for (CHalfEdge* c : faces_[i]->corners) {
                    if (c->vertex == from)
                        c->vertex = to;
                    if (c->edge != nullptr && (c->edge->vertexA == from || c->edge->vertexB == from)) {
                        if (c->edge->vertexA == from)
                            c->edge->vertexA = to;
                        if (c->edge->vertexB == from)
                            c->edge->vertexB = to;
                        if (!samePlace)
                            moved.push_back(c->edge);
                    }
                }
            }
        }
        chainNext_[static_cast<std::size_t>(chainTail_[static_cast<std::size_t>(n)])] = m;
        chainTail_[static_cast<std::size_t>(n)] = chainTail_[static_cast<std::size_t>(m)];
    }

private:
    void build()
    {
        built_ = true;
        int number = 0;
        for (CModelObject* o : model_.objects)
            for (CVertex* v : o->vertices)
                v->number = number++;
        vertexCount_ = number;
        const auto count = static_cast<std::size_t>(number);
        offsets_.assign(count + 1, 0);
        auto indexOf = [&](const CHalfEdge* c) {
            const int k = c->vertex != nullptr ? c->vertex->number : -1;
            return (k >= 0 && k < number) ? static_cast<std::size_t>(k) : count;
        };
        for (CModelObject* o : model_.objects)
            for (CFace* f : o->faces)
                for (CHalfEdge* c : f->corners)
                    if (const std::size_t k = indexOf(c); k < count)
                        ++offsets_[k + 1];
        for (std::size_t i = 0; i < count; ++i)
            offsets_[i + 1] += offsets_[i];
        faces_.assign(offsets_[count], nullptr);
        std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
        for (CModelObject* o : model_.objects)
            for (CFace* f : o->faces)
                for (CHalfEdge* c : f->corners)
                    if (const std::size_t k = indexOf(c); k < count)
                        faces_[fill[k]++] = f;
        chainNext_.assign(count, -1);
        chainTail_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            chainTail_[i] = static_cast<int>(i);
    }

    CModel& model_;
    bool built_ = false;
    int vertexCount_ = 0;
    std::vector<std::size_t> offsets_; // faces at vertex k: faces_[offsets_[k] .. offsets_[k + 1])
    std::vector<CFace*> faces_;
    std::vector<int> chainNext_;       // next vertex whose faces belong to the same list
    std::vector<int> chainTail_;       // last vertex of the chain that starts here
};

} // namespace

int CModel::joinIsolatedEdges(bool showMessageBox)
{
    // Only border edges are looked at and marked; the marks they had are put back when nothing
    // is joined, so that a pass that joins nothing leaves the model exactly as it found it (no
    // new adjacency lists, no second mirror linking).
    std::vector<std::pair<CEdge*, bool>> borderMarks;
    for (CModelObject* o : objects)
        for (CVertex* v : o->vertices)
            v->merged = false;
    const double t = size * 1e-6;
    double cell = 2.0 * t;
    if (!(cell > 0.0) || !std::isfinite(cell))
        cell = 1.0;
    int joined = 0;
    VertexReplacer replacer(*this);

    for (CModelObject* o : objects) {
        std::vector<CEdge*> border;
        for (CEdge* e : o->edges)
            if (e->isBorder() && e->vertexA != nullptr && e->vertexB != nullptr)
                border.push_back(e);
        if (border.size() < 2)
            continue;
        for (CEdge* e : o->edges)
            if (e->isBorder()) {
                borderMarks.emplace_back(e, e->flag);
                e->flag = false;
            }
        BorderCells cells(border, cell, t);
        std::vector<CEdge*> moved;
        bool anyAbsorbed = false;
        // The midpoint of a match lies within t of the edge's own along each axis: while every
        // edge is in the cell of its midpoint (until a join moves an edge's end), the cells
        // around that cannot hold one are passed over (see cellsInReach).
        bool cellsOfMidpoints = cell == 2.0 * t;
        for (std::size_t ji = 0; ji < border.size(); ++ji) {
            CEdge* j = border[ji];
            if (!j->isBorder() || j->flag || j->halfEdgeA == nullptr)
                continue;
            const qvx::Vec3 middle = midpoint(*j->vertexA, *j->vertexB);
            const CellIndex k = cellOf(middle, cell);
            std::int64_t low[3] = {k.x - 1, k.y - 1, k.z - 1}, high[3] = {k.x + 1, k.y + 1, k.z + 1};
            if (cellsOfMidpoints) {
                cellsInReach(middle.x / cell, k.x, low[0], high[0]);
                cellsInReach(middle.y / cell, k.y, low[1], high[1]);
                cellsInReach(middle.z / cell, k.z, low[2], high[2]);
            }
            const qvx::Vec3 ja = j->vertexA->pos(), jb = j->vertexB->pos();
            // The first match in the cells around, in order, and within a cell in list order.
            CEdge* found = nullptr;
            for (std::int64_t x = low[0]; x <= high[0] && found == nullptr; ++x) {
                for (std::int64_t y = low[1]; y <= high[1] && found == nullptr; ++y) {
                    for (std::int64_t z = low[2]; z <= high[2] && found == nullptr; ++z) {
                        const std::uint32_t l = cells.first(packCell(x, y, z), static_cast<std::uint32_t>(ji), ja, jb, t);
                        if (l != BorderCells::kNone)
                            found = border[l];
                    }
                }
            }
            if (found == nullptr)
                continue;
            moved.clear();
            if (found->vertexB != j->vertexA)
                replacer.replace(found->vertexB, j->vertexA, moved);
            if (found->vertexA != j->vertexB)
                replacer.replace(found->vertexA, j->vertexB, moved);
            found->flag = true;
            anyAbsorbed = true;
            j->halfEdgeB = found->halfEdgeA;
            j->halfEdgeB->edge = j;
            j->halfEdgeA->partner = j->halfEdgeB;
            j->halfEdgeB->partner = j->halfEdgeA;
            j->update();
            ++joined;
            for (CEdge* e : moved)
                cells.moved(e);
            if (!moved.empty())
                cellsOfMidpoints = false;
        }
        if (!anyAbsorbed)
            continue;
        std::size_t out = 0;
        for (CEdge* e : o->edges) {
            if (e->flag && e->isBorder()) // absorbed (other edges keep whatever mark they had)
                delete e;
            else
                o->edges[out++] = e;
        }
        o->edges.resize(out);
        out = 0;
        for (CVertex* v : o->vertices) {
            if (v->merged)
                delete v;
            else
                o->vertices[out++] = v;
        }
        o->vertices.resize(out);
    }

    if (joined == 0) {
        for (const auto& [e, mark] : borderMarks)
            e->flag = mark;
        if (showMessageBox)
            showMessage(236, MsgButtons::Ok, MsgIcon::Information, {joined});
        return 0;
    }
    for (CModelObject* o : objects)
        o->rebuildAdjacency();
    linkMirrorEdges();
    if (showMessageBox || joined > 0) // "1 edge was merged." in the singular
        showMessage(joined == 1 ? 640 : 236, MsgButtons::Ok, MsgIcon::Information, {joined});
    return joined;
}

// ---------------------------------------------------------------------------------------------
// Mirror links

namespace {

// The ends of an edge as its first half-edge runs (start vertex, next corner's vertex).
bool edgeEnds(const CEdge& e, const CVertex*& a, const CVertex*& b)
{
    if (e.halfEdgeA != nullptr && e.halfEdgeA->next != nullptr) {
        a = e.halfEdgeA->vertex;
        b = e.halfEdgeA->next->vertex;
    } else {
        a = e.vertexA;
        b = e.vertexB;
    }
    return a != nullptr && b != nullptr;
}

} // namespace

namespace {

// The midpoint of an edge with x replaced by its absolute value (edgeEnds must hold).
qvx::Vec3 mirrorMidpoint(const CEdge& e)
{
    const CVertex* a = nullptr;
    const CVertex* b = nullptr;
    edgeEnds(e, a, b);
    const qvx::Vec3 m = midpoint(*a, *b);
    return m.x < 0.0 ? qvx::Vec3{-m.x, m.y, m.z} : m;
}

} // namespace

namespace {

// Working lists of the mirror links, in the memory of the large working tables (which an import
// keeps filled in from the passes before).
template <typename T>
using MirrorList = std::vector<T, LargeTableAllocator<T>>;
// The same for a table of a known size that a pass fills whole before anything reads it: left
// uncleared, so that the threads filling it take its fresh pages; given back by reset(). Held
// by pointer: through std::optional, GCC at -O2 takes the table reset() destroyed for unset.
template <typename T>
class MirrorTable {
public:
    MirrorTable(std::in_place_t, std::size_t count) : table_(std::make_unique<RawTable<T>>(count)) {}
    RawTable<T>* operator->() const { return table_.get(); }
    void reset() { table_.reset(); }

private:
    std::unique_ptr<RawTable<T>> table_;
};

// The first matches of one positive edge among the mirrored negative ones, in search order: up
// to kMirrorCandidates places in the cell list, and how many (when all the places are used, the
// search stopped there and there may be more).
constexpr std::uint32_t kMirrorCandidates = 6;
// A cell with more distinct edges than this is crowded: once searches have read it this many
// times, it is read through trees of the places of its edges' ends.
constexpr std::uint32_t kMirrorCrowdedCell = 32;
constexpr std::uint32_t kMirrorReadsBeforeTrees = 32;
struct MirrorCandidates {
    std::uint32_t place[kMirrorCandidates];
    std::uint32_t count;
};

// A crowded cell: its places in the cell list and, made by the search that first needs it, a
// tree of its edges by the places of their two ends (entry p - begin for the edge at place p,
// ranked by its place in the cell).
struct CrowdedMirrorCell {
    std::uint32_t begin = 0, count = 0;
    std::atomic<std::uint32_t> reads{0};
    std::atomic<bool> ready{false};
    std::once_flag made;
    std::unique_ptr<EndPairTree> edges;
};

} // namespace

void CModel::linkMirrorEdges()
{
    // Each edge's side, found on several threads: 0 no ends, 1 midpoint at x >= 0, 2 at x < 0.
    std::size_t edgeCount = 0;
    for (const CModelObject* o : objects)
        edgeCount += o->edges.size();
    MirrorTable<std::uint8_t> sideMemory(std::in_place, edgeCount);
    const std::uint8_t* const side = sideMemory->data();
    std::size_t first = 0;
    for (CModelObject* o : objects) {
        const std::vector<CEdge*>& edges = o->edges;
        std::uint8_t* const sideOf = sideMemory->data() + first;
        parallelRanges(edges.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                CEdge* e = edges[i];
                e->mirror = nullptr;
                const CVertex* a = nullptr;
                const CVertex* b = nullptr;
                if (!edgeEnds(*e, a, b)) {
                    e->flag = false;
                    sideOf[i] = 0;
                    continue;
                }
                const qvx::Vec3 m = midpoint(*a, *b);
                e->flag = m.x < 0.0;
                sideOf[i] = e->flag ? 2 : 1;
            }
        });
        first += edges.size();
    }
    std::size_t positiveCount = 0, negativeCount = 0;
    for (std::size_t i = 0; i < edgeCount; ++i) {
        positiveCount += side[i] == 1;
        negativeCount += side[i] == 2;
    }
    if (positiveCount == 0 || negativeCount == 0)
        return;
    const double t = size * 0.005;
    if (!(t > 0.0) || !std::isfinite(t))
        return;
    const double t2 = t * t;
    MirrorList<CEdge*> positive, negative;
    positive.reserve(positiveCount);
    negative.reserve(negativeCount);
    first = 0;
    for (const CModelObject* o : objects) {
        for (CEdge* e : o->edges) {
            if (side[first] == 1)
                positive.push_back(e);
            else if (side[first] == 2)
                negative.push_back(e);
            ++first;
        }
    }
    sideMemory.reset();

    // The negative edges by column (x and y of the cell of their mirrored midpoint), within a
    // column by z and within a cell in list order, each with its ends mirrored across x = 0: a
    // search looks up nine columns instead of 27 cells and reads a run of memory in each.
    struct MirroredEdge {
        CEdge* edge;
        qvx::Vec3 a, b; // the ends as edgeEnds gives them, x negated
    };
    constexpr std::uint64_t kCellMask = (std::uint64_t{1} << 21) - 1;
    MirrorTable<std::uint64_t> columnMemory(std::in_place, negativeCount);
    MirrorTable<std::uint32_t> zMemory(std::in_place, negativeCount);
    std::uint64_t* const columnOf = columnMemory->data();
    const std::uint32_t* const zOf = zMemory->data();
    parallelRanges(negativeCount, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const CellIndex k = cellOf(mirrorMidpoint(*negative[i]), t);
            const std::uint64_t key = packCell(k.x, k.y, k.z);
            columnOf[i] = key & ~kCellMask;
            zMemory->data()[i] = static_cast<std::uint32_t>(key & kCellMask);
        }
    });
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t count = 0;
    };
    // Far fewer columns than edges as a rule: the table starts small and grows.
    FlatTable<std::uint64_t, Range, Mix64Hash> columns(std::min<std::size_t>(negativeCount, 4096));
    for (std::size_t i = 0; i < negativeCount; ++i)
        ++columns[columnOf[i]].count;
    std::uint32_t offset = 0;
    MirrorList<Range> columnList;
    columns.forEach([&offset, &columnList](std::uint64_t, Range& r) {
        r.begin = offset;
        offset += r.count;
        r.count = 0;
        columnList.push_back({r.begin, 0});
    });
    // The negative edges in column order, then by z within each column (in list order within a
    // cell).
    MirrorTable<std::uint32_t> orderMemory(std::in_place, negativeCount);
    std::uint32_t* const order = orderMemory->data();
    for (std::size_t i = 0; i < negativeCount; ++i) {
        Range& r = *columns.find(columnOf[i]);
        order[r.begin + r.count++] = static_cast<std::uint32_t>(i);
    }
    columnMemory.reset();
    for (std::size_t c = 0; c < columnList.size(); ++c)
        columnList[c].count = (c + 1 < columnList.size() ? columnList[c + 1].begin : offset) - columnList[c].begin;
    parallelRanges(columnList.size(), 64, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            std::uint32_t* first = order + columnList[c].begin;
            std::sort(first, first + columnList[c].count, [zOf](std::uint32_t i, std::uint32_t j) {
                return zOf[i] != zOf[j] ? zOf[i] < zOf[j] : i < j;
            });
        }
    });
    // The cells that many distinct edges share: a search that reads one often reads it through
    // trees of the places of its edges' ends instead of every edge of the cell. (Copies of a few
    // edges on one spot are read in turn: those that match all match, and taken ones are passed
    // over.)
    MirrorList<Range> crowdedCells;
    auto distinctMany = [&](std::uint32_t begin, std::uint32_t end) {
        std::unordered_set<std::uint64_t> seen;
        for (std::uint32_t p = begin; p < end && seen.size() <= kMirrorCrowdedCell; ++p) {
            const CVertex* a = nullptr;
            const CVertex* b = nullptr;
            edgeEnds(*negative[order[p]], a, b);
            std::uint64_t h = 0;
            for (double v : {a->x, a->y, a->z, b->x, b->y, b->z})
                h = mix64(h ^ std::bit_cast<std::uint64_t>(v));
            seen.insert(h);
        }
        return seen.size() > kMirrorCrowdedCell;
    };
    for (const Range& column : columnList)
        for (std::uint32_t p = column.begin, end = column.begin + column.count; p < end;) {
            std::uint32_t q = p + 1;
            while (q < end && zOf[order[q]] == zOf[order[p]])
                ++q;
            if (q - p > kMirrorCrowdedCell && distinctMany(p, q))
                crowdedCells.push_back({p, q - p});
            p = q;
        }
    MirrorList<Range>().swap(columnList);
    // order[p] = i becomes placeOf[i] = p, so that the edges are read in list order.
    MirrorTable<std::uint32_t> placeMemory(std::in_place, negativeCount);
    std::uint32_t* const placeOf = placeMemory->data();
    parallelRanges(negativeCount, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p)
            placeOf[order[p]] = static_cast<std::uint32_t>(p);
    });
    orderMemory.reset();
    MirrorTable<MirroredEdge> cellMemory(std::in_place, negativeCount);
    MirrorTable<std::uint32_t> cellZMemory(std::in_place, negativeCount);
    MirroredEdge* const cells = cellMemory->data();
    std::uint32_t* const cellZ = cellZMemory->data();
    parallelRanges(negativeCount, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const CVertex* a = nullptr;
            const CVertex* b = nullptr;
            edgeEnds(*negative[i], a, b);
            cells[placeOf[i]] = {negative[i], {-a->x, a->y, a->z}, {-b->x, b->y, b->z}};
            cellZ[placeOf[i]] = zOf[i];
        }
    });
    zMemory.reset();
    MirrorList<CEdge*>().swap(negative);
    // Per place, the crowded cell it lies in (kNone for none).
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::unique_ptr<std::uint32_t[]> crowdedAt;
    std::unique_ptr<CrowdedMirrorCell[]> crowded;
    const auto crowdedCount = static_cast<std::uint32_t>(crowdedCells.size());
    if (!crowdedCells.empty()) {
        crowdedAt = std::make_unique<std::uint32_t[]>(negativeCount);
        std::fill(crowdedAt.get(), crowdedAt.get() + negativeCount, kNone);
        crowded = std::make_unique<CrowdedMirrorCell[]>(crowdedCells.size());
        for (std::uint32_t k = 0; k < crowdedCells.size(); ++k) {
            std::fill(crowdedAt.get() + crowdedCells[k].begin, crowdedAt.get() + crowdedCells[k].begin + crowdedCells[k].count, k);
            crowded[k].begin = crowdedCells[k].begin;
            crowded[k].count = crowdedCells[k].count;
        }
        MirrorList<Range>().swap(crowdedCells);
    }
    // Once the edges take their mirrors in turn, the places still free (freeAt[p] == p): the trees
    // made from then on leave the others out.
    const std::uint32_t* freeLinks = nullptr;
    // Every end of the crowded cells' edges (an edge's end a, then its end b, ranked by its
    // place), for a search to see first whether each end of its edge has one within reach at all
    // before it reads a crowded cell's tree. Made with the first of those trees.
    std::once_flag endsMade;
    std::unique_ptr<EndPointTree> crowdedEnds;
    auto makeEnds = [&] {
        std::uint64_t ends = 0;
        for (std::uint32_t k = 0; k < crowdedCount; ++k)
            ends += 2 * crowded[k].count;
        std::uint32_t k = 0, p = crowded[0].begin;
        crowdedEnds = std::make_unique<EndPointTree>(
            static_cast<std::uint32_t>(ends),
            [&](std::uint32_t e) { // called for each entry in turn: the places of cell after cell
                if (p == crowded[k].begin + crowded[k].count)
                    p = crowded[++k].begin;
                const MirroredEdge& m = cells[p];
                const EndPointTree::Entry entry{e % 2 == 0 ? m.a : m.b, {}, p};
                p += e % 2;
                return entry;
            },
            false);
    };
    // The tree of crowded cell c, of its edges still free.
    auto makeTree = [&](CrowdedMirrorCell& c) {
        std::call_once(endsMade, makeEnds);
        c.edges = std::make_unique<EndPairTree>(
            c.count,
            [&](std::uint32_t e) {
                const std::uint32_t p = c.begin + e;
                const bool free = freeLinks == nullptr || freeLinks[p] == p;
                return EndPairTree::Entry{cells[p].a, cells[p].b, free ? e : EndPairTree::kGone};
            },
            true);
        c.ready.store(true, std::memory_order_release);
    };

    // Calls found(place) for each edge in `cells` mirroring p, in search order (p's own cell,
    // then its neighbours dx, dy, dz from -1 to 1), until found returns true. Only the places
    // that `from(place)` gives are looked at: from(j) is the first place at or after j to look at.
    auto search = [&](const CEdge& p, auto found, auto from) {
        const CVertex* pa = nullptr;
        const CVertex* pb = nullptr;
        edgeEnds(p, pa, pb);
        const qvx::Vec3 a = pa->pos(), b = pb->pos();
        const CellIndex k = cellOf(mirrorMidpoint(p), t);
        auto mirrors = [&](const MirroredEdge& m) {
            return (qvx::squaredDistance(a, m.a) < t2 && qvx::squaredDistance(b, m.b) < t2) ||
                   (qvx::squaredDistance(a, m.b) < t2 && qvx::squaredDistance(b, m.a) < t2);
        };
        // Whether an edge of a crowded cell has an end within reach of v.
        auto endNear = [&](const qvx::Vec3& v) {
            bool near = false;
            crowdedEnds->search(
                v, v, t,
                [&](std::uint32_t end, std::uint32_t place) {
                    const MirroredEdge& m = cells[place];
                    return qvx::squaredDistance(v, end % 2 == 0 ? m.a : m.b) < t2 ? place : kNone;
                },
                [&near](std::uint32_t, std::uint32_t) { return near = true; });
            return near;
        };
        // An edge of a crowded cell mirrors p only where both ends of p have an end of those
        // edges near: else no crowded cell's tree is read (asked once, when the first would be).
        int endsNear = -1;
        // The edges of crowded cell c through its tree, in list order; true when found took one.
        auto visitCrowded = [&](const CrowdedMirrorCell& c) {
            if (endsNear < 0)
                endsNear = endNear(a) && endNear(b) ? 1 : 0;
            if (endsNear == 0)
                return false;
            bool taken = false;
            c.edges->search(
                a, b, t, [&](std::uint32_t entry, std::uint32_t rank) { return mirrors(cells[c.begin + entry]) ? rank : kNone; },
                [&](std::uint32_t entry, std::uint32_t) { return taken = found(c.begin + entry); });
            return taken;
        };
        // Whether crowded cell c is read through its trees (made here when this read is the
        // first past kMirrorReadsBeforeTrees): the first reads of a cell read it edge by edge.
        auto throughTrees = [&](CrowdedMirrorCell& c) {
            if (c.ready.load(std::memory_order_acquire))
                return true;
            if (c.reads.fetch_add(1, std::memory_order_relaxed) < kMirrorReadsBeforeTrees)
                return false;
            std::call_once(c.made, makeTree, c);
            return true;
        };
        // The edges of the column from the first at z `fromZ` on, up to z `to`, but those at
        // z `skip`; true when found took one.
        auto visit = [&](const Range& column, std::uint32_t fromZ, std::uint32_t to, std::uint32_t skip) {
            const std::uint32_t* const zs = cellZ;
            std::uint32_t j = static_cast<std::uint32_t>(std::lower_bound(zs + column.begin, zs + column.begin + column.count, fromZ) - zs);
            for (const std::uint32_t end = column.begin + column.count; (j = from(j)) < end && zs[j] <= to; ++j) {
                if (crowdedAt && crowdedAt[j] != kNone) {
                    CrowdedMirrorCell& c = crowded[crowdedAt[j]];
                    const std::uint32_t last = c.begin + c.count;
                    if (zs[j] != skip) {
                        if (throughTrees(c)) {
                            if (visitCrowded(c))
                                return true;
                        } else {
                            for (; j < last; j = from(j + 1))
                                if (mirrors(cells[j]) && found(j))
                                    return true;
                        }
                    }
                    j = last - 1; // past the cell
                    continue;
                }
                if (zs[j] != skip && mirrors(cells[j]) && found(j))
                    return true;
            }
            return false;
        };
        constexpr std::uint32_t kNoZ = UINT32_MAX;
        const auto z = static_cast<std::uint32_t>(packCell(0, 0, k.z));
        const Range* own = columns.find(packCell(k.x, k.y, 0));
        if (own != nullptr && visit(*own, z, z, kNoZ))
            return;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const Range* column = dx == 0 && dy == 0 ? own : columns.find(packCell(k.x + dx, k.y + dy, 0));
                if (column == nullptr)
                    continue;
                const std::uint32_t skip = dx == 0 && dy == 0 ? z : kNoZ;
                if (z > 0 && z < kCellMask) {
                    // z - 1, z and z + 1 follow one another in the column.
                    if (visit(*column, z - 1, z + 1, skip))
                        return;
                    continue;
                }
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto n = static_cast<std::uint32_t>(packCell(0, 0, k.z + dz));
                    if (n != skip && visit(*column, n, n, kNoZ))
                        return;
                }
            }
    };
    // Each positive edge's first few matches regardless of links, on several threads; then, in
    // edge order, an edge takes the first of them still free, or when all are taken and there
    // may be more, searches again among the free ones (which is what searching in order among
    // the free ones gives in every case).
    MirrorTable<MirrorCandidates> candidateMemory(std::in_place, positive.size());
    MirrorCandidates* const candidates = candidateMemory->data();
    parallelRanges(positive.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            MirrorCandidates& c = candidates[i];
            c.count = 0;
            search(
                *positive[i],
                [&c](std::uint32_t j) {
                    c.place[c.count++] = j;
                    return c.count == kMirrorCandidates;
                },
                [](std::uint32_t j) { return j; });
        }
    });
    // The memory of placeOf, filled in already, holds the places still free: freeAt[j] is j while
    // place j is free, else a later place from which the next free one is found (a taken place
    // links to the next, and a lookup links the places it passed to where it ended). So a search
    // among the free ones passes over every taken place at once, however many are taken.
    std::uint32_t* const freeAt = placeOf;
    const auto places = static_cast<std::uint32_t>(negativeCount);
    for (std::uint32_t j = 0; j < places; ++j)
        freeAt[j] = j;
    auto nextFree = [freeAt, places](std::uint32_t j) { return followLinks(freeAt, places, j); };
    freeLinks = freeAt;
    for (std::size_t i = 0; i < positive.size(); ++i) {
        MirrorCandidates& c = candidates[i];
        std::uint32_t j = kNone;
        for (std::uint32_t k = 0; k < c.count; ++k)
            if (freeAt[c.place[k]] == c.place[k]) {
                j = c.place[k];
                break;
            }
        if (j == kNone && c.count == kMirrorCandidates)
            search(
                *positive[i],
                [&j](std::uint32_t candidate) {
                    j = candidate;
                    return true;
                },
                nextFree);
        c.place[0] = j; // the edge's match from here on
        if (j == kNone)
            continue;
        freeAt[j] = j + 1;
        if (crowdedAt && crowdedAt[j] != kNone) {
            CrowdedMirrorCell& c = crowded[crowdedAt[j]];
            if (c.ready.load(std::memory_order_relaxed))
                c.edges->raise(j - c.begin, EndPairTree::kGone);
        }
    }
    parallelRanges(positive.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t j = candidates[i].place[0];
            if (j == kNone)
                continue;
            CEdge* n = cells[j].edge;
            positive[i]->mirror = n;
            n->mirror = positive[i];
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Face up coordinates

qvx::Vec2 CFace::upCoordinates() const
{
    if (corners.size() < 3)
        return {0.0, 0.0};
    const qvx::Vec3 p0 = corners[0]->vertex->pos();
    qvx::Vec3 e = corners[1]->vertex->pos() - p0;
    qvx::Vec3 w = corners[2]->vertex->pos() - p0;
    e.normalize();
    w.normalize();
    const qvx::Vec3 n = normal;
    const double nLen = n.length();
    if (!(nLen > 0.0))
        return {0.0, 0.0};
    // The up direction less its part along the normal, measured from the plane through p0.
    const double k = (qvx::dot(n, p0 + qvx::Vec3(0, 1, 0)) + planeOffset) / nLen;
    qvx::Vec3 g = qvx::Vec3(0, 1, 0) - (n / nLen) * k;
    if (g.length() < 0.01)
        g = k < 0.0 ? qvx::Vec3(0, 0, 1) : qvx::Vec3(0, 0, -1);
    else
        g.normalize();
    const double cz = w.x * e.y - w.y * e.x;
    const double cy = w.x * e.z - w.z * e.x;
    const double cx = w.y * e.z - w.z * e.y;
    // Solve g = a·e + b·w in the two coordinates u, v of the chosen plane.
    auto solve = [](double eu, double ev, double wu, double wv, double gu, double gv) {
        const double det = eu * wv - ev * wu;
        return qvx::Vec2{(gu * wv - gv * wu) / det, (eu * gv - ev * gu) / det};
    };
    if (std::fabs(cz) >= std::fabs(cy) && std::fabs(cz) >= std::fabs(cx) && std::fabs(cz) > 1e-10)
        return solve(e.x, e.y, w.x, w.y, g.x, g.y);
    if (std::fabs(cy) >= std::fabs(cx) && std::fabs(cy) > 1e-10)
        return solve(e.x, e.z, w.x, w.z, g.x, g.z);
    if (std::fabs(cx) > 1e-10)
        return solve(e.y, e.z, w.y, w.z, g.y, g.z);
    return {0.0, 0.0};
}

// ---------------------------------------------------------------------------------------------
// Corner angles and flap side angles

CHalfEdge* PrevCorners::ofLargeFace(const CHalfEdge* c)
{
    const CFace* face = c->face;
    auto [entry, added] = faces_.try_emplace(face, false);
    if (added) {
        // The ring from the first corner must pass each corner of the list once and come back;
        // then the corner before each is the one met just before it.
        const FaceCornerList& corners = face->corners;
        const std::size_t n = corners.size();
        const std::size_t firstEntry = before_.size();
        CHalfEdge* at = corners[0];
        bool whole = true;
        for (std::size_t i = 0; i < n && whole; ++i) {
            CHalfEdge* after = at->next;
            whole = after != nullptr && after->face == face && before_.try_emplace(after, at).second;
            at = after;
        }
        whole = whole && at == corners[0] && before_.size() == firstEntry + n;
        if (!whole)
            for (CHalfEdge* k : corners)
                if (auto it = before_.find(k); it != before_.end() && it->second->face == face)
                    before_.erase(it);
        entry->second = whole;
    }
    if (!entry->second)
        return c->prev();
    const auto it = before_.find(c);
    return it != before_.end() ? it->second : c->prev();
}

double CHalfEdge::cornerAngle(bool atStart) const
{
    const CHalfEdge* c = atStart ? this : next;
    const CHalfEdge* before = c != nullptr ? c->prev() : nullptr;
    return cornerAngleBetween(before, c);
}

double cornerAngleBetween(const CHalfEdge* before, const CHalfEdge* c)
{
    if (before == nullptr || c == nullptr || c->next == nullptr)
        return std::nan("");
    const qvx::Vec3 v = c->vertex->pos();
    const qvx::Vec3 p = before->vertex->pos();
    const qvx::Vec3 n = c->next->vertex->pos();
    const double a = qvx::distance(p, v);
    const double b = qvx::distance(v, n);
    if (!(a > 0.0) || !(b > 0.0))
        return std::nan(""); // degenerate corner: no angle
    const double cosine = (a * a + b * b - qvx::squaredDistance(p, n)) / (2.0 * a * b);
    return std::acos(cosine);
}

double getFlapBaseAngle(const CHalfEdge& corner, bool atEnd, double maxAngleDegrees)
{
    const double maxAngle = maxAngleDegrees / 180.0 * kPi;
    const CHalfEdge* p = corner.partner;
    if (p == nullptr)
        return maxAngle;
    auto step = [atEnd](const CHalfEdge* q) -> const CHalfEdge* {
        const CHalfEdge* n = atEnd ? q->prev() : q->next;
        return n != nullptr ? n->partner : nullptr;
    };
    double sum = p->cornerAngle(atEnd);
    const CHalfEdge* q = step(p);
    // A fan is far shorter than this; the bound only protects against broken links. Angles only
    // add up (or turn the sum into NaN), so once the sum reaches the largest angle the answer is
    // that angle: the walk stops there instead of going round a vertex of many flat faces.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        if (q == nullptr || q == p || sum > 2.0 * kPi || !(sum < maxAngle) || q->edge == nullptr || q->edge->foldAngle < 178.0)
            break;
        sum += q->cornerAngle(atEnd);
        q = step(q);
    }
    if (std::isnan(sum))
        return maxAngle;
    return sum < maxAngle ? sum : maxAngle;
}

namespace {

// The walks of getFlapBaseAngle for every corner at once. A walk goes from corner to corner
// round a vertex by one step function, which never leads two corners to the same one, so the
// corners fall into chains and rings. Each chain and ring is laid out once with its corner angles
// and whether the walk may enter each corner; every walk then runs along those arrays instead of
// recomputing the same angles, adding them in the same order (so with the same result). False
// when the links leave the model's corners, so that the caller walks corner by corner.
bool flapBaseAnglesByRings(const std::vector<CHalfEdge*>& corners, bool atEnd, double maxAngle, std::vector<double>& result)
{
    PrevCorners prevs;
    auto step = [atEnd, &prevs](const CHalfEdge* q) -> const CHalfEdge* {
        const CHalfEdge* n = atEnd ? prevs.of(q) : q->next;
        return n != nullptr ? n->partner : nullptr;
    };
    // q->cornerAngle(atEnd).
    auto cornerAngleOf = [atEnd, &prevs](const CHalfEdge* q) {
        const CHalfEdge* c = atEnd ? q : q->next;
        return cornerAngleBetween(c != nullptr ? prevs.of(c) : nullptr, c);
    };
    std::unordered_map<const CHalfEdge*, std::size_t> index;
    index.reserve(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (!index.emplace(corners[i], i).second)
            return false;
    std::vector<std::size_t> next(corners.size(), SIZE_MAX);
    std::vector<char> entered(corners.size(), 0);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const CHalfEdge* q = step(corners[i]);
        if (q == nullptr)
            continue;
        auto it = index.find(q);
        if (it == index.end() || entered[it->second])
            return false;
        next[i] = it->second;
        entered[it->second] = 1;
    }
    // Every chain from its first corner, then every ring.
    std::vector<std::size_t> run;      // corner indices of one chain or ring in walk order
    std::vector<std::size_t> runOf(corners.size(), SIZE_MAX), placeIn(corners.size(), 0);
    std::vector<std::vector<std::size_t>> runs;
    std::vector<char> isRing;
    auto layOut = [&](std::size_t first, bool ring) {
        run.clear();
        for (std::size_t i = first; i != SIZE_MAX && runOf[i] == SIZE_MAX; i = next[i]) {
            runOf[i] = runs.size();
            placeIn[i] = run.size();
            run.push_back(i);
        }
        runs.push_back(run);
        isRing.push_back(ring);
    };
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (!entered[i])
            layOut(i, false);
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (runOf[i] == SIZE_MAX)
            layOut(i, true);

    std::vector<std::vector<double>> angles(runs.size());
    std::vector<std::vector<char>> enterable(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (std::size_t i : runs[r]) {
            const CHalfEdge* q = corners[i];
            angles[r].push_back(cornerAngleOf(q));
            enterable[r].push_back(q->edge != nullptr && !(q->edge->foldAngle < 178.0));
        }

    result.assign(corners.size(), maxAngle);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const CHalfEdge* p = corners[i]->partner;
        if (p == nullptr)
            continue;
        auto it = index.find(p);
        if (it == index.end())
            return false;
        const std::size_t r = runOf[it->second], start = placeIn[it->second];
        const std::vector<double>& a = angles[r];
        const std::vector<char>& ok = enterable[r];
        const std::size_t n = a.size();
        double sum = a[start];
        std::size_t k = start + 1;
        for (int guard = 0; guard < 1 << 20; ++guard) {
            if (k == n) {
                if (!isRing[r])
                    break; // the chain ends: no next corner
                k = 0;
            }
            if (k == start || sum > 2.0 * kPi || !(sum < maxAngle) || !ok[k])
                break;
            sum += a[k];
            ++k;
        }
        result[i] = std::isnan(sum) ? maxAngle : (sum < maxAngle ? sum : maxAngle);
    }
    return true;
}

} // namespace

void initFlapAngles(CModel& model, double maxAngleDegrees)
{
    std::vector<CHalfEdge*> corners;
    for (CModelObject* o : model.objects)
        for (CFace* f : o->faces)
            corners.insert(corners.end(), f->corners.begin(), f->corners.end());
    const double maxAngle = maxAngleDegrees / 180.0 * kPi;
    std::vector<double> ends, starts;
    if (flapBaseAnglesByRings(corners, true, maxAngle, ends) && flapBaseAnglesByRings(corners, false, maxAngle, starts)) {
        for (std::size_t i = 0; i < corners.size(); ++i) {
            corners[i]->flapAngleEnd = ends[i];
            corners[i]->flapAngleStart = starts[i];
        }
        return;
    }
    for (CHalfEdge* c : corners) {
        c->flapAngleEnd = getFlapBaseAngle(*c, true, maxAngleDegrees);
        c->flapAngleStart = getFlapBaseAngle(*c, false, maxAngleDegrees);
    }
}

void updateAllEdges(CModel& model)
{
    for (CModelObject* o : model.objects)
        for (CEdge* e : o->edges)
            e->update();
}

// ---------------------------------------------------------------------------------------------
// Display positions

void CModel::updateDisplayPositions(int separateIndex, const std::vector<std::vector<CFace*>>* partFaces)
{
    movedCorners_.release();
    shrunkFaces_.release();
    std::vector<qvx::Vec3>().swap(shrinkCentres_);
    shrinkFactor_ = 1.0;
    // Without a gap every corner is drawn at its vertex.
    if (separateIndex == 0)
        return;

    double lengthSum = 0.0;
    std::size_t edgeCount = 0;
    for (CModelObject* o : objects) {
        for (CEdge* e : o->edges)
            lengthSum += e->length;
        edgeCount += o->edges.size();
    }
    const double meanLength = edgeCount > 0 ? lengthSum / static_cast<double>(edgeCount) : 0.0;
    const double gap = (separateIndex < 4 ? separateIndex : 4) * meanLength * 0.025;

    // Each fan of corners around a vertex that a cut line reaches moves into its faces; corners
    // inside a part stay at their vertex. The fans' shifts are gathered first (a fan is its first
    // corner and its shift) so that the table is made once, for the corners that
    // move, and nothing a corner is kept beside it.
    struct FanShift {
        CHalfEdge* first;
        qvx::Vec3 shift;
    };
    std::vector<FanShift> fans;
    std::size_t moving = 0;
    // The corners of the fan that begins at m, at most limit + 1 of them, each handed to `visit`;
    // returns how many.
    auto walkFan = [](CHalfEdge* m, auto&& visit) {
        // Bounded walk: a fan around one vertex never holds more corners than the vertex has.
        const std::size_t limit = m->vertex->adjacent.size() + 64;
        std::size_t count = 0;
        CHalfEdge* cur = m;
        while (cur != nullptr && cur->next != nullptr && count <= limit) {
            ++count;
            visit(cur);
            if (cur->joined == nullptr)
                break;
            cur = cur->joined->next;
        }
        return count;
    };
    for (CModelObject* o : objects) {
        for (CFace* f : o->faces) {
            for (CHalfEdge* m : f->corners) {
                const CHalfEdge* before = m->prev();
                if (before == nullptr || before->joined != nullptr || m->next == nullptr)
                    continue;
                const qvx::Vec3 v = m->vertex->pos();
                qvx::Vec3 sum = before->vertex->pos() - v;
                const std::size_t count = walkFan(m, [&](const CHalfEdge* c) { sum += c->next->vertex->pos() - v; });
                const double len = sum.length();
                if (len >= 1e-5) {
                    fans.push_back({m, sum * (gap / len)});
                    moving += count;
                }
            }
        }
    }
    if (moving > 0) {
        movedCorners_.reset(moving);
        for (const FanShift& fan : fans) {
            // The same walk gives the same corners: nothing changed since.
            walkFan(fan.first, [&](CHalfEdge* c) {
                if (qvx::Vec3* p = movedCorners_.find(c))
                    *p += fan.shift;
                else
                    movedCorners_.set(c, c->vertex->pos() + fan.shift);
            });
        }
    }

    if (separateIndex < 5 || partFaces == nullptr)
        return;
    // Each part shrinks towards the mean of its faces' centroids; displayPosition applies it.
    std::size_t faceCount = 0;
    for (const std::vector<CFace*>& faces : *partFaces)
        faceCount += faces.size();
    if (faceCount == 0)
        return;
    shrinkFactor_ = 1.0 - (separateIndex - 4) * 0.08;
    shrunkFaces_.reset(faceCount);
    for (const std::vector<CFace*>& faces : *partFaces) {
        if (faces.empty())
            continue;
        qvx::Vec3 centre;
        for (CFace* f : faces)
            centre += f->centroidPoint();
        centre /= static_cast<double>(faces.size());
        const auto part = static_cast<std::uint32_t>(shrinkCentres_.size());
        shrinkCentres_.push_back(centre);
        for (CFace* f : faces)
            shrunkFaces_.set(f, part);
    }
}

qvx::Vec3 CModel::displayPositionApart(const CHalfEdge* corner) const
{
    const qvx::Vec3* moved = movedCorners_.find(corner);
    const qvx::Vec3 p = moved != nullptr ? *moved : corner->vertex->pos();
    const std::uint32_t* part = shrunkFaces_.find(corner->face);
    if (part == nullptr)
        return p;
    const qvx::Vec3& centre = shrinkCentres_[*part];
    return centre + (p - centre) * shrinkFactor_;
}

void CModel::setSeparatedPositions(const std::vector<std::pair<const CHalfEdge*, qvx::Vec3>>& places)
{
    updateDisplayPositions(0, nullptr);
    if (places.empty())
        return;
    movedCorners_.reset(places.size());
    for (const auto& [corner, place] : places)
        movedCorners_.set(corner, place);
}

// ---------------------------------------------------------------------------------------------
// Edge loops

void walkEdgeLoop(CHalfEdge* start, int mode)
{
    if (start == nullptr || start->edge == nullptr)
        return;
    const CEdge* source = start->edge;
    CHalfEdge* q = start;
    while (q != nullptr && q->next != nullptr) {
        qvx::Vec3 d = q->next->vertex->pos() - q->vertex->pos();
        d.normalize();
        const CVertex* v = q->next->vertex;
        const CFace* partnerFace = q->partner != nullptr ? q->partner->face : nullptr;
        CHalfEdge* best = nullptr;
        double bestScore = 0.0;
        for (CHalfEdge* r : v->adjacent) {
            if (r->partner == nullptr || r->face == q->face || r == q->partner || r->next == nullptr)
                continue;
            if (partnerFace != nullptr && r->partner->face == partnerFace)
                continue;
            qvx::Vec3 d2 = r->next->vertex->pos() - r->vertex->pos();
            d2.normalize();
            const double score = (-d - d2).length();
            if (best == nullptr ? score > 1.4142 : score > bestScore) {
                best = r;
                bestScore = score;
            }
        }
        if (best == nullptr || best->edge == nullptr || best->edge->flag)
            return;
        best->edge->flag = true;
        if (mode == 1)
            best->edge->kind = source->kind;
        else if (mode == 3)
            best->edge->subdivMark = source->subdivMark;
        q = best;
    }
}

void walkEdgeLoop(CHalfEdge* start)
{
    walkEdgeLoop(start, g_modelEditMode);
}
