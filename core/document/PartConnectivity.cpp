/*
 * Cuts parts apart along a fold and joins them along a cut, keeping half-edges, fold records and
 * part lists in step. Two faces of a part hang together where a corner's `joined` is set;
 * markConnectedFaces follows these links and leaves its result in the faces' `used` flags, which
 * callers clear beforehand. After a cut, the faces not reached become a new part. After a join,
 * partner sides that now lie close together are joined as well and the part is rebuilt from the
 * model.
 */
#include "core/document/PartConnectivity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/CornerWalk.h"
#include "core/pattern/PartRebuild.h"
#include "core/pattern/Pattern.h"
#include "core/records/FlatTable.h"
#include "core/settings/Options.h"

namespace {

// Share of the printable width used when splitPartAtEdge gets a negative distance: 200 mm
// printable gives 5 mm.
constexpr double kSplitDistanceShare = 0.025;

double printableWidth()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->settings.paper.getPrintableWidth() : CPaper().getPrintableWidth();
}

double nearEdgeTolerance()
{
    return bMergeNearEdgeOnVuzovudu ? dMergeNearEdgeOnVuzovuduEPSMM : 1e-4;
}

double totalArea(const std::vector<CFace*>& faces)
{
    double sum = 0.0;
    for (const CFace* f : faces)
        sum += polygonArea(f->corners);
    return sum;
}

void addToOwnerGroup(TKpart* part, TKgroup* owner)
{
    part->owner = owner;
    if (owner != nullptr)
        owner->members.push_back(part);
}

// The pair test of the near-edge join: joins, inside the part, partner half-edges whose ends
// lie strictly within t of each other; returns the first sides of the new joins.
std::vector<CHalfEdge*> joinNearPairs(TKpart& part, double t)
{
    std::vector<CHalfEdge*> joinedNow;
    // Partners run in opposite directions, so the start of one is compared with the end of the
    // other. Joining sets both sides at once, so the walk skips the pair when it comes to the
    // second side and lists it only once.
    forEachCorner(part.faces, [&](CHalfEdge* h) {
        CHalfEdge* m = h->partner;
        if (h->joined != nullptr || m == nullptr || m->face == nullptr || m->face->part != &part)
            return;
        if (h->next == nullptr || m->next == nullptr || m->joined != nullptr)
            return;
        if (qvx::distance(h->pos2D, m->next->pos2D) < t && qvx::distance(h->next->pos2D, m->pos2D) < t) {
            h->joined = m;
            m->joined = h;
            joinedNow.push_back(h);
        }
    });
    return joinedNow;
}

// Makes the kept new joins one fold record each; returns how many were kept.
int mergeJoinedRecords(TKpart& part, const std::vector<CHalfEdge*>& joinedNow)
{
    int kept = 0;
    // The replaced records leave the part's list in one sweep at the end, so a large part
    // does not pay a list search for every join; they are looked up by address in a flat table.
    auto keyOf = [](const CPartEdge* e) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e)); };
    FlatTable<std::uint64_t, bool, Mix64Hash> replaced(joinedNow.size());
    std::vector<const CPartEdge*> replacedList;
    for (CHalfEdge* h : joinedNow) {
        CHalfEdge* m = h->joined;
        // The join may have been undone since joinNearPairs listed it; only those still in place
        // count and have their records merged.
        if (m == nullptr)
            continue;
        ++kept;
        CPartEdge* record = h->partEdge;
        CPartEdge* old = m->partEdge;
        if (old != nullptr && old != record) {
            // The flag keeps a record from entering the list twice, so that it is deleted only
            // once.
            bool& listed = replaced[keyOf(old)];
            if (!listed) {
                listed = true;
                replacedList.push_back(old);
            }
        }
        m->partEdge = record;
        if (record != nullptr)
            record->joinedSide = m;
    }
    if (!replacedList.empty()) {
        std::erase_if(part.edges, [&](const CPartEdge* e) { return replaced.find(keyOf(e)) != nullptr; });
        for (const CPartEdge* e : replacedList)
            delete e;
    }
    return kept;
}

} // namespace

// Walks depth first with its own stack instead of recursion, so a long chain of faces cannot
// exhaust the call stack. Faces already marked `used` stop the walk, including the starting one.
// `exclude` is not crossed from its own side.
void markConnectedFaces(CFace* face, const CHalfEdge* exclude)
{
    if (face == nullptr || face->used)
        return;
    // Each frame is a face and the index of the next corner to look at.
    std::vector<std::pair<CFace*, std::size_t>> stack;
    face->used = true;
    stack.emplace_back(face, 0);
    while (!stack.empty()) {
        auto& [current, index] = stack.back();
        if (index >= current->corners.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before a neighbour is pushed, because pushing may reallocate the
        // stack and leave `current` and `index` dangling; neither is touched after that.
        const CHalfEdge* c = current->corners[index++];
        if (c == exclude || c->joined == nullptr)
            continue;
        CFace* neighbour = c->joined->face;
        if (neighbour == nullptr || neighbour->used)
            continue;
        neighbour->used = true;
        stack.emplace_back(neighbour, 0);
    }
}

void splitPartAtEdge(CPattern* pattern, CPartEdge* fold, double distance)
{
    if (pattern == nullptr || fold == nullptr)
        return;
    CHalfEdge* a = fold->thisSide;
    CHalfEdge* b = fold->joinedSide;
    if (a == nullptr || b == nullptr || a->next == nullptr || a->face == nullptr || a->face->part == nullptr)
        return;
    const qvx::Vec2 dir = a->next->pos2D - a->pos2D;
    const double len = dir.length();
    if (!(len > 0.0))
        return; // no direction to move along
    if (distance < 0.0)
        distance = kSplitDistanceShare * printableWidth();
    // A unit vector at right angles to the fold, scaled by the distance: a fold along (10, 0) with
    // distance 5 gives (0, -5). A mirrored pattern turns the sign round.
    qvx::Vec2 offset = qvx::Vec2(dir.y, -dir.x) / len * distance;
    if (pattern->mirrored)
        offset = -offset;

    // The old record stays with side a and side b gets a new one for the same model edge. This
    // holds for a slit too, where the function ends early with both records in the one part.
    a->joined = nullptr;
    b->joined = nullptr;
    TKpart* p = a->face->part;
    auto* other = new CPartEdge;
    other->thisSide = b;
    b->partEdge = other;
    other->joinedSide = nullptr;
    other->modelEdge = fold->modelEdge;
    fold->joinedSide = nullptr;
    p->edges.push_back(other);

    for (CFace* f : p->faces)
        f->used = false;
    markConnectedFaces(a->face, a);
    if (std::all_of(p->faces.begin(), p->faces.end(), [](const CFace* f) { return f->used; }))
        return; // a slit: the part stays whole

    auto* q = new TKpart(pattern, p->sourceObject);
    q->name = p->name;
    addToOwnerGroup(q, p->owner);
    pattern->parts.push_back(q);
    std::vector<CFace*> kept;
    for (CFace* f : p->faces) {
        if (f->used) {
            kept.push_back(f);
        } else {
            f->part = q;
            q->faces.push_back(f);
        }
    }
    p->faces = std::move(kept);
    std::vector<CPartEdge*> keptEdges;
    // The records follow the face of their own side, so this has to come after the faces' `part`
    // has been changed.
    for (CPartEdge* record : p->edges) {
        const CHalfEdge* side = record->thisSide;
        if (side != nullptr && side->face != nullptr && side->face->part == q)
            q->edges.push_back(record);
        else
            keptEdges.push_back(record);
    }
    p->edges = std::move(keptEdges);

    // The faces keep their 2D positions, so the new part starts at the old one's place. Then the
    // part with the smaller area moves by twice the offset, the new one if they are equal; an
    // offset of (0, -5) moves it 10 mm.
    q->x = p->x;
    q->y = p->y;
    q->updateBounds();
    p->updateBounds();
    if (totalArea(q->faces) <= totalArea(p->faces))
        q->move(-2.0 * offset.x, -2.0 * offset.y);
    else
        p->move(2.0 * offset.x, 2.0 * offset.y);
    pattern->updateExtent(true);
}

void joinPartsAtEdge(CPattern* pattern, CPartEdge* cut)
{
    if (pattern == nullptr || cut == nullptr)
        return;
    CHalfEdge* a = cut->thisSide;
    CHalfEdge* b = a != nullptr ? a->partner : nullptr;
    if (b == nullptr || a->next == nullptr || b->next == nullptr || a->face == nullptr || b->face == nullptr)
        return;
    TKpart* pa = a->face->part;
    TKpart* pb = b->face->part;
    if (pa == nullptr || pb == nullptr)
        return;
    const bool samePart = pa == pb;

    if (!samePart) {
        // The part is about to be deleted: it leaves the selection and its group first.
        if (g_pGFdoc != nullptr && pb->selected)
            g_pGFdoc->removeFromSelection(pb);
        if (pb->owner != nullptr) {
            eraseElement(pb->owner->members, static_cast<const TKelement*>(pb));
            pb->owner = nullptr;
        }
        pattern->dissolveSingleMemberGroups();
    }

    // Side b must end up on side a in the opposite direction, its start on the end of a. With a
    // from (0, 0) to (10, 0) and b pointing along (0, 10), the turn is 180 - 90 = 90 degrees.
    const double turn = std::atan2(a->pos2D.y - a->next->pos2D.y, a->pos2D.x - a->next->pos2D.x) -
                        std::atan2(b->next->pos2D.y - b->pos2D.y, b->next->pos2D.x - b->pos2D.x);
    // Pivot and anchor are copies, because the loop below overwrites the corner positions they
    // come from.
    const qvx::Vec2 pivot = b->pos2D;
    const qvx::Vec2 anchor = a->next->pos2D;
    // Within one part only the face of b moves, not everything attached to it.
    std::vector<CFace*> moving = samePart ? std::vector<CFace*>{b->face} : pb->faces;
    for (CFace* f : moving) {
        for (CHalfEdge* c : f->corners)
            c->pos2D = rotateVector(c->pos2D - pivot, turn) + anchor;
        if (f->part != pa) {
            f->part = pa;
            pa->faces.push_back(f);
        }
    }

    if (!samePart) {
        // Side b will share the record of the cut, so its own is deleted and the others pass to
        // pa. The lists of pb are emptied before pb is deleted, as pa now holds their contents.
        for (CPartEdge* record : pb->edges) {
            if (record->thisSide == b)
                delete record;
            else
                pa->edges.push_back(record);
        }
        pb->edges.clear();
        pb->faces.clear();
        eraseElement(pattern->parts, static_cast<const TKpart*>(pb));
        deleteElement(pb);
    } else {
        for (auto it = pa->edges.begin(); it != pa->edges.end(); ++it)
            if ((*it)->thisSide == b) {
                delete *it;
                pa->edges.erase(it);
                break;
            }
        // The moved face leaves its former neighbours, so its other folds are undone. The side
        // that owns the shared record keeps it and the other side gets a new one.
        for (CHalfEdge* r : b->face->corners) {
            CHalfEdge* m = r->joined;
            if (r == b || m == nullptr)
                continue;
            m->joined = nullptr;
            r->joined = nullptr;
            for (CHalfEdge* side : {r, m}) {
                CPartEdge* own = side->partEdge;
                if (own == nullptr || own->thisSide != side) {
                    own = new CPartEdge;
                    own->thisSide = side;
                    own->modelEdge = r->edge;
                    side->partEdge = own;
                    pa->edges.push_back(own);
                }
                own->joinedSide = nullptr;
            }
        }
    }

    // The link is set before splitOffDisconnectedFaces runs, so that its walk can cross from a to
    // b.
    a->joined = b;
    b->joined = a;
    cut->joinedSide = b;
    b->partEdge = cut;

    // Taking the face away from its neighbours may have left the part in several pieces.
    if (samePart)
        splitOffDisconnectedFaces(pattern, pa);

    const double t = nearEdgeTolerance();
    const std::vector<CHalfEdge*> joinedNow = joinNearPairs(*pa, t);
    int kept = 0;
    if (!joinedNow.empty()) {
        rebuildPartFromModel(*pa, &joinedNow, t);
        kept = mergeJoinedRecords(*pa, joinedNow);
    }
    // Reached when no pair was near enough or no new join remained after the rebuild; the part is
    // then rebuilt without any.
    if (kept == 0)
        rebuildPartFromModel(*pa, nullptr, 0.0);
    pattern->updateExtent(true);
}

// Parts without a new join are left as they are, and the pattern's extent is not updated here.
void CPattern::joinNearEdges(double tolerance)
{
    for (TKpart* part : parts) {
        const std::vector<CHalfEdge*> joinedNow = joinNearPairs(*part, tolerance);
        if (joinedNow.empty())
            continue;
        rebuildPartFromModel(*part, &joinedNow, tolerance);
        mergeJoinedRecords(*part, joinedNow);
    }
}

// The piece containing the first face stays in the part, and each further piece becomes a part of
// its own in the same group. Three separate pieces thus give two new parts. The pattern's extent
// is left to the caller.
void splitOffDisconnectedFaces(CPattern* pattern, TKpart* part)
{
    if (pattern == nullptr || part == nullptr || part->faces.empty())
        return;
    for (CFace* f : part->faces)
        f->used = false;
    markConnectedFaces(part->faces.front(), nullptr);
    std::vector<CFace*> loose;
    std::vector<CFace*> kept;
    for (CFace* f : part->faces)
        (f->used ? kept : loose).push_back(f);
    if (loose.empty())
        return;
    part->faces = std::move(kept);
    for (CFace* f : loose)
        for (CHalfEdge* c : f->corners) {
            CPartEdge* record = c->partEdge;
            if (record == nullptr)
                continue;
            // `lineDone` serves here as a temporary mark for a record taken out of the part. A
            // fold is met from both sides, but only the first visit finds it in the list.
            if (eraseElement(part->edges, static_cast<const CPartEdge*>(record)) > 0)
                record->lineDone = true;
        }
    while (!loose.empty()) {
        for (CFace* f : loose)
            f->used = false;
        markConnectedFaces(loose.front(), nullptr);
        auto* piece = new TKpart(pattern, part->sourceObject);
        addToOwnerGroup(piece, part->owner);
        pattern->parts.push_back(piece);
        std::vector<CFace*> rest;
        for (CFace* f : loose) {
            if (!f->used) {
                rest.push_back(f);
                continue;
            }
            f->part = piece;
            piece->faces.push_back(f);
            for (CHalfEdge* c : f->corners) {
                CPartEdge* record = c->partEdge;
                // Clearing the mark once the record is stored keeps the second side of a fold from
                // adding it again.
                if (record != nullptr && record->lineDone) {
                    piece->edges.push_back(record);
                    record->lineDone = false;
                }
            }
        }
        piece->x = part->x;
        piece->y = part->y;
        piece->updateBounds();
        // The first loose face is reached by its own walk, so the list shrinks with every pass and
        // the loop ends.
        loose = std::move(rest);
    }
}
