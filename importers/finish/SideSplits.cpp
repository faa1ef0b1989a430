#include "importers/finish/SideSplits.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/CornerPairing.h"

namespace {

// The border corners of an object, one for each pair of ends (the first in edge order: copies
// of a face running the same way add nothing), grouped by the vertex they start at.
struct BorderSides {
    std::vector<CHalfEdge*> corners;                         // grouped by start, then by end
    std::unordered_map<const CVertex*, std::pair<std::size_t, std::size_t>> from; // start -> range
};

BorderSides borderSides(const std::vector<CHalfEdge*>& border)
{
    struct Entry {
        const CVertex* start;
        const CVertex* end;
        std::size_t order;
        CHalfEdge* corner;
    };
    std::vector<Entry> entries;
    entries.reserve(border.size());
    for (std::size_t i = 0; i < border.size(); ++i)
        entries.push_back({border[i]->vertex, border[i]->next->vertex, i, border[i]});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const auto as = reinterpret_cast<std::uintptr_t>(a.start), bs = reinterpret_cast<std::uintptr_t>(b.start);
        const auto ae = reinterpret_cast<std::uintptr_t>(a.end), be = reinterpret_cast<std::uintptr_t>(b.end);
        return as != bs ? as < bs : ae != be ? ae < be : a.order < b.order;
    });
    BorderSides sides;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].start == entries[i - 1].start && entries[i].end == entries[i - 1].end)
            continue;
        auto [it, added] = sides.from.try_emplace(entries[i].start, sides.corners.size(), sides.corners.size());
        (void)added;
        it->second.second = sides.corners.size() + 1;
        sides.corners.push_back(entries[i].corner);
    }
    return sides;
}

// The corners along the side from `from` to `to` that the border sides starting at `to` reach
// one after another, each nearer `from` than the one before, ending at `from`: the far ends of
// those sides from `to` onwards, without `from`. Empty where no such run exists.
std::vector<CVertex*> cornersAlong(const CVertex* from, CVertex* to, double eps, const BorderSides& sides,
                                   const std::unordered_set<const CHalfEdge*>& used, std::vector<CHalfEdge*>& run)
{
    const qvx::Vec3 way = to->pos() - from->pos();
    const double length2 = qvx::dot(way, way);
    std::vector<CVertex*> between;
    run.clear();
    if (!(length2 > eps * eps))
        return between;
    const CVertex* at = to;
    double last = 1.0;
    // Each step moves nearer `from`, so the run ends.
    for (;;) {
        CHalfEdge* step = nullptr;
        CVertex* next = nullptr;
        double t = 0;
        const auto range = sides.from.find(at);
        if (range != sides.from.end())
            for (std::size_t k = range->second.first; k < range->second.second; ++k) {
                CHalfEdge* c = sides.corners[k];
                if (used.count(c) != 0)
                    continue;
                CVertex* e = c->next->vertex;
                if (e == from) {
                    step = c;
                    next = e;
                    break;
                }
                const qvx::Vec3 d = e->pos() - from->pos();
                const double te = qvx::dot(d, way) / length2;
                if (!(te > 0.0 && te < last))
                    continue;
                const qvx::Vec3 off = d - way * te;
                if (qvx::dot(off, off) < eps * eps && (step == nullptr || te > t)) {
                    step = c;
                    next = e;
                    t = te;
                }
            }
        if (step == nullptr) {
            between.clear();
            run.clear();
            return between;
        }
        run.push_back(step);
        if (next == from)
            return between;
        between.push_back(next);
        at = next;
        last = t;
    }
}

// Whether the border side `d`, leaving the end of the border side `c`, runs back along `c` to a
// corner strictly between its ends: the first step of every run `cornersAlong` finds.
bool runsBackAlong(const CHalfEdge* c, const CHalfEdge* d, double eps)
{
    const CVertex* const from = c->vertex;
    const CVertex* const end = d->next->vertex;
    if (end == from)
        return false;
    const qvx::Vec3 way = c->next->vertex->pos() - from->pos();
    const double length2 = qvx::dot(way, way);
    const qvx::Vec3 offset = end->pos() - from->pos();
    const double along = qvx::dot(offset, way);
    if (!(length2 > eps * eps && along > 0.0 && along < length2))
        return false;
    const qvx::Vec3 off = offset - way * (along / length2);
    return qvx::dot(off, off) < eps * eps;
}

// Whether two faces may meet at a T along the border sides: some border side has one at its end
// running back along it. Each vertex keeps the one border side leaving it, by the place in the
// object's list that the linkers leave in its `number`, so that each side costs one look. A
// vertex that several border sides leave (faces repeated, borders touching at a corner) or that
// is not at its place answers "may" and leaves the question to the whole search.
bool mayMeetAtAT(const CModelObject& object, const std::vector<CHalfEdge*>& border, double eps)
{
    const std::vector<CVertex*>& vertices = object.vertices;
    const std::size_t count = vertices.size();
    auto placeOf = [&](const CVertex* v) {
        const auto k = static_cast<std::size_t>(v->number);
        return v->number >= 0 && k < count && vertices[k] == v ? k : count;
    };
    // 0 none; k + 1 the border side border[k]; kSeveral more than one.
    constexpr std::uint32_t kSeveral = 0xFFFFFFFFu;
    if (border.size() >= kSeveral)
        return true;
    std::vector<std::uint32_t> leaving(count, 0);
    for (std::size_t k = 0; k < border.size(); ++k) {
        const std::size_t at = placeOf(border[k]->vertex);
        if (at == count)
            return true;
        leaving[at] = leaving[at] == 0 ? static_cast<std::uint32_t>(k + 1) : kSeveral;
    }
    for (const CHalfEdge* c : border) {
        const std::size_t at = placeOf(c->next->vertex);
        if (at == count || leaving[at] == kSeveral)
            return true;
        if (leaving[at] != 0 && runsBackAlong(c, border[leaving[at] - 1], eps))
            return true;
    }
    return false;
}

} // namespace

bool splitSidesAtJunctions(CModelObject& object, double eps)
{
    // The linkers make the border edges after the pairs: they are the tail of the edge list, so a
    // closed model costs one look.
    std::vector<CHalfEdge*> border;
    const std::vector<CEdge*>& edges = object.edges;
    for (auto it = edges.rbegin(); it != edges.rend() && (*it)->halfEdgeB == nullptr; ++it)
        if ((*it)->halfEdgeA != nullptr && (*it)->halfEdgeA->next != nullptr)
            border.push_back((*it)->halfEdgeA);
    std::reverse(border.begin(), border.end());
    if (border.size() < 3
        || !mayMeetAtAT(object, border, eps))
        return false;
    const BorderSides sides = borderSides(border);
    // The sides are taken in edge order, so that the result does not depend on where the
    // records lie in memory.
    const std::unordered_set<const CHalfEdge*> once(sides.corners.begin(), sides.corners.end());

    std::unordered_set<const CHalfEdge*> used;
    std::vector<CHalfEdge*> run;
    bool added = false;
    for (CHalfEdge* c : border) {
        if (once.count(c) == 0 || used.count(c) != 0)
            continue;
        CVertex* const from = c->vertex;
        CVertex* const to = c->next->vertex;
        std::vector<CVertex*> between = cornersAlong(from, to, eps, sides, used, run);
        if (between.empty())
            continue;
        used.insert(c);
        used.insert(run.begin(), run.end());
        // The corners go in from `from` on: the run found them from `to` on.
        CFace* const face = c->face;
        FaceCornerList& corners = face->corners;
        std::size_t k = 0;
        while (corners[k] != c)
            ++k;
        const CHalfEdge* const end = corners[(k + 1) % corners.size()];
        const qvx::Vec3 way = to->pos() - from->pos();
        const double length2 = qvx::dot(way, way);
        std::vector<CHalfEdge*> inserted;
        for (auto it = between.rbegin(); it != between.rend(); ++it) {
            const double t = qvx::dot((*it)->pos() - from->pos(), way) / length2;
            auto* corner = new CHalfEdge(*it, face);
            corner->u = c->u + (end->u - c->u) * t;
            corner->v = c->v + (end->v - c->v) * t;
            inserted.push_back(corner);
            (*it)->adjacent.push_back(corner);
        }
        corners.insert(corners.begin() + static_cast<std::ptrdiff_t>(k) + 1, inserted.begin(), inserted.end());
        face->linkCorners();
        added = true;
    }
    return added;
}

bool relinkSplitSides(CModelObject& object)
{
    // The corners to link again: those without an edge (the corners added) and those of border
    // edges. A paired corner keeps its edge.
    auto relinked = [](const CHalfEdge* c) { return c->edge == nullptr || c->edge->halfEdgeB == nullptr; };
    // The pairs of vertices whose corners changed: those between which a corner was added, and
    // the ends of each side split, before and after (a border edge keeps the ends its corner had).
    // Between any other two vertices the corners are those of the linking before, which left the
    // border corners among them unpaired; a new linking leaves them so.
    using Ends = std::pair<const CVertex*, const CVertex*>;
    struct EndsHash {
        std::size_t operator()(const Ends& k) const { return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second); }
    };
    auto unordered = [](const CVertex* a, const CVertex* b) { return a < b ? Ends{a, b} : Ends{b, a}; };
    std::unordered_set<Ends, EndsHash> changed;
    std::size_t paired = 0;
    for (const CFace* f : object.faces)
        for (const CHalfEdge* c : f->corners) {
            if (c->next == nullptr)
                continue;
            if (!relinked(c)) {
                paired += c->edge->halfEdgeA == c;
                continue;
            }
            if (c->edge == nullptr) {
                changed.insert(unordered(c->vertex, c->next->vertex));
            } else if (c->edge->vertexA != c->vertex || c->edge->vertexB != c->next->vertex) {
                changed.insert(unordered(c->vertex, c->next->vertex));
                changed.insert(unordered(c->edge->vertexA, c->edge->vertexB));
            }
        }
    // The corners paired between the vertices whose corners changed are paired again with the
    // others there (a side split along edges other faces share).
    std::unordered_set<CEdge*> unpaired;
    for (const Ends& ends : changed)
        for (const CVertex* at : {ends.first, ends.second})
            for (const CHalfEdge* y : at->adjacent)
                if (y->next != nullptr && unordered(y->vertex, y->next->vertex) == ends && !relinked(y))
                    unpaired.insert(y->edge);
    // Every paired edge is found at the later corner of its pair.
    std::size_t pairedEdges = 0;
    std::vector<CEdge*> border;
    for (CEdge* e : object.edges) {
        if (e->halfEdgeB != nullptr)
            ++pairedEdges;
        else
            border.push_back(e);
    }
    if (pairedEdges != paired)
        return false;

    for (CEdge* e : unpaired) {
        for (CHalfEdge* c : {e->halfEdgeA, e->halfEdgeB}) {
            c->edge = nullptr;
            c->partner = nullptr;
        }
        delete e;
    }
    for (CEdge* e : border) {
        if (e->halfEdgeA != nullptr && e->halfEdgeA->edge == e) {
            e->halfEdgeA->edge = nullptr;
            e->halfEdgeA->partner = nullptr;
        }
        delete e;
    }
    // The corners between the changed vertices paired as linkHalfEdgesByVertices pairs them.
    std::unordered_map<Ends, CornersBetween, EndsHash> between;
    std::vector<CEdge*> edges;
    edges.reserve(object.edges.size() + 8);
    for (CFace* f : object.faces)
        for (CHalfEdge* c : f->corners) {
            c->joined = nullptr;
            if (c->next == nullptr)
                continue;
            if (c->edge != nullptr) { // paired and kept: its edge comes at its later corner, as new
                if (c->edge->halfEdgeA == c) {
                    CEdge* e = c->edge;
                    *e = CEdge(e->halfEdgeA, e->halfEdgeB, e->vertexA, e->vertexB);
                    edges.push_back(e);
                }
                continue;
            }
            const CVertex* s = c->vertex;
            const CVertex* e = c->next->vertex;
            if (changed.count(unordered(s, e)) == 0)
                continue;
            CornersBetween& own = between[{s, e}];
            const auto opposite = between.find({e, s});
            meetCorner(c, own, opposite == between.end() ? nullptr : &opposite->second, edges);
        }
    // Corners left unpaired become border edges.
    addBorderEdges(object, edges);
    object.edges = std::move(edges);
    return true;
}
