#include "importers/finish/SliverJoins.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "importers/finish/VertexWeld.h"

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
