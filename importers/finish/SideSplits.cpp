#include "importers/finish/SideSplits.h"

#include <unordered_set>
#include <vector>

namespace {

// The corners along the side from `from` to `to` that the unpaired corners starting at `to` reach
// one after another, each nearer `from` than the one before, ending at `from`: the far ends of
// those corners from `to` onwards, without `from`. Empty where no such run exists.
std::vector<CVertex*> cornersAlong(const CVertex* from, CVertex* to, double eps,
                                   const std::unordered_set<const CHalfEdge*>& used, std::vector<CHalfEdge*>& run)
{
    const qvx::Vec3 way = to->pos() - from->pos();
    const double length2 = qvx::dot(way, way);
    std::vector<CVertex*> between;
    run.clear();
    if (!(length2 > eps * eps))
        return between;
    CVertex* at = to;
    double last = 1.0;
    // Each step moves nearer `from`, and a vertex is passed once, so the run ends.
    for (;;) {
        CHalfEdge* step = nullptr;
        CVertex* next = nullptr;
        double t = 0;
        for (CHalfEdge* c : at->adjacent) {
            if (c->partner != nullptr || c->next == nullptr || used.count(c) != 0)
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

} // namespace

bool splitSidesAtJunctions(CModelObject& object, double eps)
{
    std::vector<CHalfEdge*> border;
    for (const CEdge* edge : object.edges)
        if (edge->halfEdgeB == nullptr && edge->halfEdgeA != nullptr && edge->halfEdgeA->next != nullptr)
            border.push_back(edge->halfEdgeA);
    if (border.size() < 3)
        return false;

    std::unordered_set<const CHalfEdge*> used;
    std::vector<CHalfEdge*> run;
    bool added = false;
    for (CHalfEdge* c : border) {
        if (used.count(c) != 0)
            continue;
        CVertex* const from = c->vertex;
        CVertex* const to = c->next->vertex;
        std::vector<CVertex*> between = cornersAlong(from, to, eps, used, run);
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
