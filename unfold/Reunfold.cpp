// Re-unfolding a changed model: the faces of a freshly loaded model that lie where faces of the
// old model lay take the old faces' places on the sheets with their folds, flaps, line kinds and
// colours; the other faces are unfolded afresh and laid out below the old layout.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/document/Document.h"
#include "core/model/FaceAreas.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "unfold/Unfolder.h"

qvx::Vec3 faceNewellNormal(std::span<CHalfEdge* const> corners)
{
    qvx::Vec3 n;
    const std::size_t count = corners.size();
    for (std::size_t i = 0; i < count; ++i) {
        const CVertex* a = corners[i]->vertex;
        const CVertex* b = corners[(i + 1) % count]->vertex;
        n.x += (a->y - b->y) * (a->z + b->z);
        n.y += (a->z - b->z) * (a->x + b->x);
        n.z += (a->x - b->x) * (a->y + b->y);
    }
    return n;
}

namespace {

// Cell index of a coordinate; the key keeps only its low 21 bits, so out-of-range values are
// clamped before the conversion (the distance tests reject whatever they then share a cell with).
std::int64_t cellIndex(double c, double q)
{
    const double f = std::floor(c / q);
    if (!std::isfinite(f))
        return 0;
    constexpr double limit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(f, -limit, limit));
}

std::uint64_t cellKey(std::int64_t i, std::int64_t j, std::int64_t k)
{
    constexpr std::uint64_t mask = (1ull << 21) - 1;
    return ((static_cast<std::uint64_t>(i) & mask) << 42) | ((static_cast<std::uint64_t>(j) & mask) << 21) |
           (static_cast<std::uint64_t>(k) & mask);
}

void clearMatchState(CModel* model, bool clearFlag)
{
    for (CModelObject* object : model->objects)
        for (CFace* f : object->faces) {
            f->used = false;
            if (clearFlag)
                f->flag = false;
            for (CHalfEdge* c : f->corners)
                c->workMark = false;
        }
}

// Copies the flap block and line colour of `from` onto `to`.
void takeFlap(CHalfEdge* to, const CHalfEdge* from)
{
    to->flapBlock() = from->flapBlock();
    to->setLineColourIndex(from->lineColourIndex());
}

} // namespace

void ReunfoldMatch::link(CFace* newFace, CFace* oldFace, std::size_t start)
{
    const std::size_t count = newFace->corners.size();
    faces_[newFace] = {oldFace, start};
    faces_[oldFace] = {newFace, count - start};
}

CHalfEdge* ReunfoldMatch::corner(const CHalfEdge* c) const
{
    if (c == nullptr || c->face == nullptr)
        return nullptr;
    const auto it = faces_.find(c->face);
    if (it == faces_.end())
        return nullptr;
    const FaceCornerList& own = c->face->corners;
    const FaceCornerList& other = it->second.other->corners;
    const std::size_t i = static_cast<std::size_t>(std::find(own.begin(), own.end(), c) - own.begin());
    if (i == own.size() || other.size() != own.size())
        return nullptr;
    return other[(i + it->second.shift) % own.size()];
}

bool CUnfolder::matchFaces(CModel* newModel, CModel* oldModel)
{
    const double oldSize = oldModel->size;
    double q = 2e-7 * oldSize;
    if (!(q > 0.0) || !std::isfinite(q))
        q = 1.0;
    const double accept = std::isfinite(oldSize) && oldSize > 0.0 ? 1e-7 * oldSize : 0.0;
    const double acceptSq = accept * accept;

    // Old faces with their centroids by the cell of the centroid, in model order within a cell.
    // Only faces that lie in a part of the old pattern can hand their place over.
    struct OldFace {
        CFace* face;
        qvx::Vec3 centroid;
    };
    std::unordered_map<std::uint64_t, std::vector<OldFace>> cells;
    for (CModelObject* object : oldModel->objects)
        for (CFace* f : object->faces)
            if (f->part && !f->corners.empty()) {
                const qvx::Vec3 c = f->centroidPoint();
                cells[cellKey(cellIndex(c.x, q), cellIndex(c.y, q), cellIndex(c.z, q))].push_back({f, c});
            }

    bool anyMatched = false;
    for (CModelObject* object : newModel->objects) {
        for (CFace* n : object->faces) {
            if (match_.face(n) || n->corners.empty())
                continue;
            const qvx::Vec3 nN = faceNewellNormal(n->corners);
            const qvx::Vec3 nCentroid = n->centroidPoint();
            const std::int64_t ci = cellIndex(nCentroid.x, q), cj = cellIndex(nCentroid.y, q),
                               ck = cellIndex(nCentroid.z, q);
            const qvx::Vec3 first = n->corners.front()->vertex->pos();
            CFace* best = nullptr;
            std::size_t bestStart = 0;
            int bestScore = -1;
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b)
                    for (int c = -1; c <= 1; ++c) {
                        auto it = cells.find(cellKey(ci + a, cj + b, ck + c));
                        if (it == cells.end())
                            continue;
                        for (const OldFace& candidate : it->second) {
                            CFace* o = candidate.face;
                            if (o->corners.size() != n->corners.size() || match_.face(o))
                                continue;
                            if (qvx::squaredDistance(nCentroid, candidate.centroid) > acceptSq)
                                continue;
                            const qvx::Vec3 nO = faceNewellNormal(o->corners);
                            if (nN.squaredLength() > 0.0 && nO.squaredLength() > 0.0 && qvx::dot(nN, nO) < 0.0)
                                continue;
                            std::size_t start = 0;
                            double nearest = qvx::squaredDistance(o->corners[0]->vertex->pos(), first);
                            for (std::size_t i = 1; i < o->corners.size(); ++i) {
                                const double d = qvx::squaredDistance(o->corners[i]->vertex->pos(), first);
                                if (d < nearest) {
                                    nearest = d;
                                    start = i;
                                }
                            }
                            const std::size_t count = n->corners.size();
                            bool corners = true;
                            bool texture = true;
                            for (std::size_t i = 0; i < count && corners; ++i) {
                                const CHalfEdge* nc = n->corners[i];
                                const CHalfEdge* oc = o->corners[(start + i) % count];
                                if (qvx::squaredDistance(nc->vertex->pos(), oc->vertex->pos()) > acceptSq)
                                    corners = false;
                                else if (std::fabs(nc->u - oc->u) > 1e-6 || std::fabs(nc->v - oc->v) > 1e-6)
                                    texture = false;
                            }
                            if (!corners)
                                continue;
                            const int score = (n->object->name == o->object->name ? 4 : 0) +
                                              (n->materialIndex == o->materialIndex ? 2 : 0) + (texture ? 1 : 0);
                            if (score > bestScore) {
                                bestScore = score;
                                best = o;
                                bestStart = start;
                            }
                        }
                    }
            if (!best)
                continue;
            match_.link(n, best, bestStart);
            n->flag = true;
            anyMatched = true;
        }
    }
    return anyMatched;
}

void CUnfolder::unfoldUnmatchedFaces(CModel* newModel, GFdoc* newDoc, GFdoc* oldDoc, std::vector<TKpart*>& newParts)
{
    GFdoc& current = *g_pGFdoc;
    auto isMatched = [this](const CFace* f) { return f != nullptr && match_.face(f) != nullptr; };

    // The border between kept and new faces is cut.
    for (CModelObject* object : newModel->objects)
        for (CEdge* e : object->edges)
            if (e->halfEdgeA && e->halfEdgeB && isMatched(e->halfEdgeA->face) != isMatched(e->halfEdgeB->face))
                e->kind = 1;

    for (CModelObject* object : newModel->objects)
        for (CFace* f : object->faces)
            if (!isMatched(f))
                flattenFace(f);

    std::vector<CEdge*> candidates;
    makeJoinKeys(newModel, candidates);
    for (CEdge* e : candidates) {
        if ((e->halfEdgeA && isMatched(e->halfEdgeA->face)) || (e->halfEdgeB && isMatched(e->halfEdgeB->face)))
            e->joinKey = -1.0;
        e->flag = false;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CEdge* a, const CEdge* b) { return a->joinKey > b->joinKey; });
    // The page tests read the current (old) document's scale, paper and flap height, which is in
    // millimetres here.
    flapHeightInPatternUnits_ = false;
    joinPartsGreedy(candidates, false);

    createPartEdges();
    for (TKpart* part : pattern->parts)
        orientPartUpright(*this, part);

    const double flapHeight = current.settings.defaultFlapHeightMM;
    pattern->scale(oldDoc->pattern->patternScale / pattern->patternScale, false, false);
    current.settings.defaultFlapHeightMM = flapHeight;
    resetPartBoxes();

    // Flaps of the new parts: kept where the old pattern had them along kept faces, else on the
    // smaller face's side.
    FaceAreaCache areas;
    for (TKpart* part : pattern->parts) {
        for (CFace* f : part->faces)
            for (CHalfEdge* e : f->corners) {
                e->flapHeight = current.settings.defaultFlapHeightMM;
                CHalfEdge* p = e->partner;
                if (!p)
                    continue;
                if (isMatched(p->face)) {
                    if (const CHalfEdge* o = match_.corner(p))
                        e->hasFlap = !o->hasFlap;
                } else if (!p->hasFlap) {
                    putFlapOnSmallerFace(e, areas);
                }
            }
        part->updateBounds();
        part->x = 0.0;
        part->y = 0.0;
    }

    // The new parts go into one strip.
    const bool fitOnePage = bUnfoldFitOnePage;
    const bool avoidBorders = bNotCrossPaperBorder;
    bUnfoldFitOnePage = false;
    bNotCrossPaperBorder = false;
    layOutParts(newDoc);
    bUnfoldFitOnePage = fitOnePage;
    bNotCrossPaperBorder = avoidBorders;

    newParts = pattern->parts;
    pattern->joinNearEdges(bMergeNearEdgeOnVuzovudu ? dMergeNearEdgeOnVuzovuduEPSMM : 1e-4);

    if (oldDoc->pattern->mirrored) {
        pattern->mirrored = !pattern->mirrored;
        for (TKpart* part : newParts)
            for (CFace* f : part->faces)
                for (CHalfEdge* c : f->corners)
                    c->pos2D.x = part->width - c->pos2D.x;
    }
    classifyFoldLines(pattern);
    for (TKpart* part : pattern->parts)
        part->workMark = 0;
}

void CUnfolder::rebuildMatchedParts(CModel* newModel, GFdoc* /*oldDoc*/, const std::vector<TKpart*>& newParts)
{
    // Every matched face becomes a one-face part at its old place on the sheet.
    double yMax = 0.0;
    for (CModelObject* object : newModel->objects)
        for (CFace* n : object->faces) {
            if (!match_.face(n))
                continue;
            auto* part = new TKpart(pattern, n->object);
            part->workMark = 1;
            part->faces.push_back(n);
            n->part = part;
            for (CHalfEdge* c : n->corners) {
                const CHalfEdge* o = match_.corner(c);
                const TKpart* oldPart = o->face->part;
                c->pos2D = o->pos2D + qvx::Vec2(oldPart->x, oldPart->y);
                yMax = std::max(yMax, c->pos2D.y);
            }
            pattern->parts.push_back(part);
        }

    // The fresh parts lie below everything that was kept.
    for (TKpart* part : newParts)
        part->y += yMax;

    // Rebuild the old folds between kept faces. Each merge keeps every position (both parts lie
    // at their old places). A merge can only make corners of the receiving part stop qualifying,
    // so the scan goes on from the corner it merged at instead of starting over.
    auto qualifies = [this](CHalfEdge* c, TKpart* part) {
        const CHalfEdge* p = c->partner;
        if (c->joined || !p || p->face->part == part)
            return false;
        const CHalfEdge* o = match_.corner(c);
        if (!o || !o->joined)
            return false;
        const CFace* otherFace = match_.face(p->face);
        return o->face == match_.face(c->face) && otherFace && o->joined->face == otherFace;
    };
    beginJoinPass({});
    for (std::size_t i = 0; i < pattern->parts.size(); ++i) {
        TKpart* part = pattern->parts[i];
        if (!part || part->workMark == 0)
            continue;
        for (std::size_t j = 0; j < part->faces.size(); ++j) {
            CFace* f = part->faces[j];
            for (CHalfEdge* c : f->corners)
                if (qualifies(c, part))
                    mergeParts(c);
        }
    }
    endJoinPass();

    // Close the remaining old folds whose two sides now lie in one part.
    for (TKpart* part : pattern->parts) {
        if (part->workMark == 0)
            continue;
        for (CFace* f : part->faces)
            for (CHalfEdge* c : f->corners) {
                if (c->joined || !c->partner || c->partner->face->part != part)
                    continue;
                const CHalfEdge* o = match_.corner(c);
                if (o && o->joined) {
                    c->joined = c->partner;
                    c->partner->joined = c;
                }
            }
    }

    for (TKpart* part : pattern->parts)
        part->updateBounds();
    createPartEdges();

    // Line kinds, flaps and colours of the rebuilt edges come from their old counterparts.
    FaceAreaCache areas;
    for (TKpart* part : pattern->parts) {
        if (part->workMark == 0)
            continue;
        for (CPartEdge* r : part->edges) {
            CHalfEdge* side = r->thisSide;
            const CHalfEdge* o = match_.corner(side);
            if (!o)
                continue;
            if (const CPartEdge* old = o->partEdge) {
                r->lineKind = old->lineKind;
                r->forcedFlat = old->forcedFlat;
                r->openEdgeStyle = old->openEdgeStyle;
            }
            takeFlap(side, o);
            if (r->joinedSide) {
                if (o->partner)
                    takeFlap(r->joinedSide, o->partner);
            } else if (CHalfEdge* g = o->joined ? match_.corner(o->joined) : nullptr) {
                // An old fold that is a cut now: the flap goes on the smaller face's side.
                const std::int32_t flapKind = r->modelEdge && r->modelEdge->convex ? kLineFlapMountain : kLineFlapValley;
                const double areaThis = areas.area(side->face);
                const double areaOther = areas.area(g->face);
                if (areaThis > areaOther) {
                    g->hasFlap = true;
                    side->hasFlap = false;
                    if (g->partEdge)
                        g->partEdge->lineKind = flapKind;
                    r->lineKind = kLineCut;
                } else {
                    side->hasFlap = true;
                    g->hasFlap = false;
                    r->lineKind = flapKind;
                    if (g->partEdge)
                        g->partEdge->lineKind = kLineCut;
                }
            }
        }
    }

    // The copied flaps were drawn in their old parts' frames: recompute their outlines and the
    // boxes (which hold the drawn flaps) of the rebuilt parts.
    for (TKpart* part : pattern->parts)
        if (part->workMark != 0)
            part->updateBounds();

    classifyFoldLines(pattern);
    std::vector<std::vector<CFace*>> partFaces;
    partFaces.reserve(pattern->parts.size());
    for (TKpart* part : pattern->parts)
        partFaces.push_back(part->faces);
    newModel->updateDisplayPositions(iPartsSeparateIndex, &partFaces);
}

void CUnfolder::copyTextsAndImages(GFdoc* oldDoc)
{
    CPattern* old = oldDoc->pattern;
    for (TKstring* text : old->texts)
        pattern->texts.push_back(new TKstring(text));

    // No OpenGL context is made current here: the copies get their textures when the views handle
    // the update hint 1000 that the reload sends once the new document is current.
    auto copyImages = [&](const std::vector<TKimage*>& from, std::vector<TKimage*>& to) {
        for (TKimage* image : from) {
            auto* copy = new TKimage();
            copy->x = image->x;
            copy->y = image->y;
            copy->width = image->width;
            copy->height = image->height;
            auto* material = new CMaterial();
            pattern->imageMaterials.push_back(material);
            if (image->material)
                material->copyFrom(*image->material);
            copy->material = material;
            copy->twin = image;
            image->twin = copy;
            to.push_back(copy);
        }
    };
    copyImages(old->imagesInFront, pattern->imagesInFront);
    copyImages(old->imagesBehind, pattern->imagesBehind);
}

void CUnfolder::carryGroupsOver(GFdoc* newDoc, GFdoc* oldDoc)
{
    CPattern* target = newDoc->pattern;
    CPattern* old = oldDoc->pattern;

    // Rebuilt parts that stand for one whole old part (the last one wins).
    std::map<TKelement*, TKpart*> oldPartMap;
    for (TKpart* p : target->parts) {
        TKpart* oldPart = nullptr;
        bool single = !p->faces.empty();
        for (CFace* f : p->faces) {
            const CFace* o = match_.face(f);
            if (!o || !o->part) {
                single = false;
                break;
            }
            if (!oldPart)
                oldPart = o->part;
            else if (o->part != oldPart) {
                single = false;
                break;
            }
        }
        if (!single || !oldPart)
            continue;
        oldPartMap[oldPart] = p;
        p->twin = oldPart;
        oldPart->twin = p;
    }

    for (TKgroup* g : old->groups) {
        auto* h = new TKgroup();
        h->x = g->x;
        h->y = g->y;
        h->width = g->width;
        h->height = g->height;
        h->kind = g->kind;
        h->twin = g;
        g->twin = h;
        target->groups.push_back(h);
    }
    for (TKgroup* h : target->groups) {
        auto* g = static_cast<TKgroup*>(h->twin);
        for (TKelement* m : g->members) {
            if (m->kind == kElementPart && !oldPartMap.count(m))
                continue;
            TKelement* copy = m->twin;
            if (!copy)
                continue;
            copy->owner = h;
            h->members.push_back(copy);
        }
    }
    target->dissolveSingleMemberGroups();
}

bool CUnfolder::reloadModelOntoPattern(GFdoc* newDoc, GFdoc* oldDoc)
{
    CModel* newModel = newDoc->model;
    CModel* oldModel = oldDoc->model;

    // The new document owns the pattern from here on.
    if (newDoc->pattern != pattern) {
        delete newDoc->pattern;
        newDoc->pattern = pattern;
    }
    ownsPattern_ = false;
    if (!newModel || !oldModel || !oldDoc->pattern)
        return false;

    match_.clear();
    clearMatchState(newModel, true);
    clearMatchState(oldModel, false);

    if (!matchFaces(newModel, oldModel))
        return false;

    std::vector<TKpart*> newParts;
    unfoldUnmatchedFaces(newModel, newDoc, oldDoc, newParts);
    rebuildMatchedParts(newModel, oldDoc, newParts);
    copyTextsAndImages(oldDoc);
    carryGroupsOver(newDoc, oldDoc);
    newDoc->namePartsAfterObjects();
    return true;
}
