/*
 * Decides which side of a cut carries the flap, joins the flaps of edges that run on in a straight
 * line, and gives part edges their line kinds and numbers. initFlapSides sets sides and merges
 * from scratch, refreshEdgeFlapMerge re-evaluates the merges around one edge, and
 * classifyFoldLines reads the sides, so it has to run after they are settled. A merge is a pair of
 * flags, mergedAtEnd on one edge and mergedAtStart on the next outline edge, with both angles
 * there at a right angle; code that changes one half must change the other.
 */
#include "core/pattern/Flaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/hooks/ProgressStep.h"
#include "core/model/FaceAreas.h"
#include "core/model/PrevCorners.h"
#include "core/pattern/CornerWalk.h"
#include "core/pattern/CurrentDocument.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DocumentSettings.h"
#include "core/settings/Options.h"

bool g_autoMergeFlaps = true;

namespace {

// Merges store exactly this value, and restoreFlapMerges recognises them by comparing with ==
// against it, so both must keep using the same constant.
constexpr double kRightAngle = 1.5707963267948966;

// Does the half-edge have a partner, i.e. is it a cut rather than an open edge?
bool hasPartner(const CHalfEdge* h)
{
    return h->partner != nullptr;
}

double foldAngleOf(const CHalfEdge* h)
{
    return h->edge != nullptr ? h->edge->foldAngle : 0.0;
}

// Steps 3 to 6 of the merge test of `first` followed by `second` along the outline; `current`
// is the edge whose partner rule applies against `other`.
bool mergeableRun(const CHalfEdge* current, const CHalfEdge* other, const CHalfEdge* first, const CHalfEdge* second)
{
    // Either both edges are open, or both are cuts whose fold angles differ by less than 0.01:
    // 90.000 and 90.005 may merge, 90.00 and 90.02 may not.
    if (!hasPartner(current)) {
        if (hasPartner(other))
            return false;
    } else {
        if (!hasPartner(other) || std::fabs(foldAngleOf(current) - foldAngleOf(other)) >= 0.01)
            return false;
    }
    if (current->face == nullptr || other->face == nullptr || !isSameNormal(current->face->normal, other->face->normal))
        return false;
    if (second->next == nullptr)
        return false;
    // The run must be straight both in the model and on the page. second->next supplies the end
    // point of the second edge, which is why a missing link was refused above.
    if (!isCollinear3D(first->vertex->pos(), second->vertex->pos(), second->next->vertex->pos()))
        return false;
    return isCollinear2D(first->pos2D, second->pos2D, second->next->pos2D);
}

bool nextEdgeMergeable(CHalfEdge* h, CHalfEdge* n)
{
    return mergeableRun(h, n, h, n);
}

double currentDefaultFlapHeight()
{
    const DocumentSettings* settings = currentDocumentSettings();
    return settings != nullptr ? settings->defaultFlapHeightMM : kFallbackFlapHeight;
}

// The default side angle of a flap at its end or start ("iMaxFlapBaseAngle" at most).
double defaultSideAngle(const CHalfEdge* h, bool atEnd)
{
    return getFlapBaseAngle(*h, atEnd, static_cast<double>(iMaxFlapBaseAngle));
}

void setFlapSide(CHalfEdge* c, bool onThisSide)
{
    // A cut carries its flap on one side, so the partner gets the opposite value. An open edge has
    // no partner to update.
    c->hasFlap = onThisSide;
    if (c->partner != nullptr)
        c->partner->hasFlap = !onThisSide;
}

// putFlapOnSmallerFace, inline in the flap pass, which asks at nearly every cut.
void flapOnSmallerFace(CHalfEdge* c, FaceAreaCache& areas)
{
    // The partner is read without a test, so c must be a cut. The strict comparison leaves the
    // flap on c's side when the areas are equal.
    CHalfEdge* p = c->partner;
    if (areas.area(c->face) > areas.area(p->face)) {
        p->hasFlap = true;
        c->hasFlap = false;
    } else {
        p->hasFlap = false;
        c->hasFlap = true;
    }
}

} // namespace

void putFlapOnSmallerFace(CHalfEdge* c, FaceAreaCache& areas)
{
    flapOnSmallerFace(c, areas);
}

CHalfEdge* prevOutlineEdge(CHalfEdge* h, PrevCorners& prevs)
{
    // The corner before h ends at h's start vertex. If it is a fold, its joined twin starts at
    // that same vertex, so the corner before the twin ends there too, and the walk turns around
    // the vertex until it meets an edge that is not joined. With two folds at the vertex it takes
    // two steps.
    CHalfEdge* p = prevs.of(h);
    for (int steps = 0; p != nullptr && p->joined != nullptr; ++steps) {
        if (steps >= kMaxOutlineWalk)
            return nullptr;
        p = prevs.of(p->joined);
    }
    return p;
}

CHalfEdge* prevOutlineEdge(CHalfEdge* h)
{
    PrevCorners prevs;
    return prevOutlineEdge(h, prevs);
}

CHalfEdge* nextOutlineEdge(CHalfEdge* h)
{
    // The mirror of prevOutlineEdge: a fold's twin ends at h's end vertex, so the twin's next
    // corner starts there. No PrevCorners is needed, because next is stored on the corner.
    CHalfEdge* n = h->next;
    for (int steps = 0; n != nullptr && n->joined != nullptr; ++steps) {
        if (steps >= kMaxOutlineWalk)
            return nullptr;
        n = n->joined->next;
    }
    return n;
}

bool isCollinear3D(const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& c)
{
    const qvx::Vec3 u = b - a;
    const qvx::Vec3 v = c - b;
    const double lu = u.length();
    const double lv = v.length();
    // A near-zero side has no usable direction and would make the division below meaningless.
    if (lu < 1e-9 || lv < 1e-9)
        return false;
    // A cosine of 0.999 allows a bend of about 2.5 degrees. The sign counts: a line that doubles
    // back has a cosine near -1 and fails.
    return qvx::dot(u, v) / (lu * lv) > 0.999;
}

bool isCollinear2D(const qvx::Vec2& a, const qvx::Vec2& b, const qvx::Vec2& c)
{
    const qvx::Vec2 u = b - a;
    const qvx::Vec2 v = c - b;
    const double lu = u.length();
    const double lv = v.length();
    if (lu < 1e-9 || lv < 1e-9)
        return false;
    return qvx::dot(u, v) / (lu * lv) > 0.999;
}

bool isSameNormal(const qvx::Vec3& a, const qvx::Vec3& b)
{
    const double la = a.length();
    const double lb = b.length();
    // Written as a negated comparison so that a length that is not a number is refused as well.
    if (!(la > 0.0) || !(lb > 0.0))
        return false;
    return qvx::dot(a, b) / (la * lb) > 0.999;
}

bool canMergeFlapWithPrevEdge(CHalfEdge* h)
{
    PrevCorners prevs;
    return canMergeFlapWithPrevEdge(h, prevs);
}

bool canMergeFlapWithPrevEdge(CHalfEdge* h, PrevCorners& prevs)
{
    if (!g_autoMergeFlaps)
        return false;
    CHalfEdge* p = prevOutlineEdge(h, prevs);
    if (p == nullptr)
        return false;
    // The partner rule is asked from h's side, but the points go in outline order, p before h,
    // since the straightness test needs the run start to end.
    return mergeableRun(h, p, p, h);
}

bool canMergeFlapWithNextEdge(CHalfEdge* h)
{
    if (!g_autoMergeFlaps)
        return false;
    CHalfEdge* n = nextOutlineEdge(h);
    if (n == nullptr)
        return false;
    return nextEdgeMergeable(h, n);
}

void restoreFlapMerges(TKpart* part)
{
    if (part == nullptr)
        return;
    for (CFace* face : part->faces)
        for (CHalfEdge* h : face->corners) {
            // Folds, edges without a flap and edges whose end angle is not the merge's right angle
            // cannot be the first half of a merge. Each pair is found from its first edge, so
            // looking at the end side alone is enough.
            if (h->joined != nullptr || h->next == nullptr || !h->hasFlap || h->flapAngleEnd != kRightAngle)
                continue;
            CHalfEdge* n = nextOutlineEdge(h);
            // An outline of one edge leads back to h and cannot merge with itself. The geometry is
            // tested again because two square sides that meet at a bend are no merge.
            // g_autoMergeFlaps is not asked here.
            if (n == nullptr || n == h || !n->hasFlap || n->flapAngleStart != kRightAngle || n->face == nullptr ||
                n->face->part != part || !nextEdgeMergeable(h, n))
                continue;
            h->mergedAtEnd = true;
            n->mergedAtStart = true;
        }
}

void refreshEdgeFlapMerge(CHalfEdge* h)
{
    PrevCorners prevs;
    refreshEdgeFlapMerge(h, prevs);
}

void refreshEdgeFlapMerge(CHalfEdge* h, PrevCorners& prevs)
{
    if (h == nullptr || h->joined != nullptr || h->next == nullptr)
        return;
    // Both neighbours are found before anything changes; if either walk fails, h and its
    // neighbours keep their state.
    CHalfEdge* n = nextOutlineEdge(h);
    CHalfEdge* p = prevOutlineEdge(h, prevs);
    if (n == nullptr || p == nullptr)
        return;

    // An edge without a flap cannot stay merged. Each flagged end is released, and a neighbour
    // that still has its flap and its half of the merge gets its default angle and a new outline,
    // or it would keep a square side against nothing.
    if (!h->hasFlap) {
        if (h->mergedAtEnd) {
            h->mergedAtEnd = false;
            if (n->hasFlap && n->mergedAtStart) {
                n->mergedAtStart = false;
                n->flapAngleStart = defaultSideAngle(n, false);
                computeFlapOutline(*n);
            }
            h->flapAngleEnd = defaultSideAngle(h, true);
        }
        if (h->mergedAtStart) {
            h->mergedAtStart = false;
            if (p->hasFlap && p->mergedAtEnd) {
                p->mergedAtEnd = false;
                p->flapAngleEnd = defaultSideAngle(p, true);
                computeFlapOutline(*p);
            }
            h->flapAngleStart = defaultSideAngle(h, false);
        }
        return;
    }

    // nextEdgeMergeable does not look at the switch, so it is tested here;
    // canMergeFlapWithPrevEdge below does so itself. Both sides at the shared corner become square
    // to the edge, so that the two flaps meet without a gap or an overlap.
    if (n->hasFlap && g_autoMergeFlaps && nextEdgeMergeable(h, n)) {
        h->mergedAtEnd = true;
        h->flapAngleEnd = kRightAngle;
        n->mergedAtStart = true;
        n->flapAngleStart = kRightAngle;
        computeFlapOutline(*n);
    } else if (h->mergedAtEnd) {
        // The merge no longer holds, because the neighbour lost its flap, the switch went off or
        // the geometry changed. Both halves are undone together.
        h->mergedAtEnd = false;
        h->flapAngleEnd = defaultSideAngle(h, true);
        n->mergedAtStart = false;
        n->flapAngleStart = defaultSideAngle(n, false);
        computeFlapOutline(*n);
    }

    if (p->hasFlap && canMergeFlapWithPrevEdge(h, prevs)) {
        h->mergedAtStart = true;
        h->flapAngleStart = kRightAngle;
        p->mergedAtEnd = true;
        p->flapAngleEnd = kRightAngle;
        computeFlapOutline(*p);
    } else if (h->mergedAtStart) {
        h->mergedAtStart = false;
        h->flapAngleStart = defaultSideAngle(h, false);
        p->mergedAtEnd = false;
        p->flapAngleEnd = defaultSideAngle(p, true);
        computeFlapOutline(*p);
    }

    // Done once, after both ends have their final angles.
    computeFlapOutline(*h);

    if (!h->mergedAtStart && !h->mergedAtEnd)
        return;
    // Collects the whole merged run, first backwards through mergedAtStart, then forwards through
    // mergedAtEnd, so a height change reaches members that are not direct neighbours of h.
    std::vector<CHalfEdge*> chain{h};
    CHalfEdge* current = h;
    for (int steps = 0; current->mergedAtStart && steps < kMaxOutlineWalk; ++steps) {
        CHalfEdge* before = prevOutlineEdge(current, prevs);
        // Coming back to h means the run closes on itself. That can happen: a flat ring of 150
        // equal edges turns 2.4 degrees at each corner, cosine 0.9991, which passes as straight.
        // Members then enter the chain twice, which changes neither the minimum nor the result.
        if (before == nullptr || before == h || !before->hasFlap)
            break;
        chain.push_back(before);
        current = before;
    }
    current = h;
    for (int steps = 0; current->mergedAtEnd && steps < kMaxOutlineWalk; ++steps) {
        CHalfEdge* after = nextOutlineEdge(current);
        if (after == nullptr || after == h || !after->hasFlap)
            break;
        chain.push_back(after);
        current = after;
    }
    // Heights 5, 3 and 4 all become 3, and just the two changed members get a new outline. The
    // smallest is one of the heights, so the exact comparison below is sound.
    double smallest = chain.front()->flapHeight;
    for (const CHalfEdge* member : chain)
        smallest = std::min(smallest, member->flapHeight);
    for (CHalfEdge* member : chain) {
        if (member->flapHeight != smallest) {
            member->flapHeight = smallest;
            computeFlapOutline(*member);
        }
    }
}

void refreshPartFlapMerges(TKpart* part)
{
    if (part == nullptr)
        return;
    // One cache serves all records of the part; the refresh changes flags, angles and heights but
    // no corner links, so its entries stay valid.
    PrevCorners prevs;
    for (CPartEdge* record : part->edges)
        refreshEdgeFlapMerge(record->thisSide, prevs);
}

void refreshAllFlapMerges(CPattern* pattern)
{
    if (pattern == nullptr)
        return;
    // A merge or its end changes flap outlines, so every part measures its box again (its
    // page position stays).
    for (TKpart* part : pattern->parts) {
        refreshPartFlapMerges(part);
        part->updateBounds();
    }
}

FlapOutline& getEdgeFlapOutline(FlapOutline& out, const CHalfEdge* h, const qvx::Vec2& offset)
{
    out = FlapOutline{};
    // currentFlapOutline gives the far corner above the end first and the one above the start
    // second, so they are swapped here to let p0 to p3 run along the flap. Without a next corner
    // the end falls back to the start point.
    const FlapCorners corners = currentFlapOutline(*h);
    out.p0 = h->pos2D + offset;
    out.p1 = corners[1] + offset;
    out.p2 = corners[0] + offset;
    out.p3 = (h->next != nullptr ? h->next->pos2D : h->pos2D) + offset;
    out.openAtStart = !h->mergedAtStart;
    // Far corners within 0.001 of each other make the flap a triangle, which has no far side to
    // draw.
    out.hasFarSide = qvx::squaredDistance(out.p1, out.p2) > 1e-6;
    out.openAtEnd = !h->mergedAtEnd;
    return out;
}

bool initFlapSides(CPattern* pattern, ProgressStep* step)
{
    if (pattern == nullptr)
        return true;
    const double height = currentDefaultFlapHeight();
    FaceAreaCache areas;
    PrevCorners prevs;
    for (TKpart* part : pattern->parts) {
        // The work marks are cleared in the same walk: flapOnSmallerFace reads no marks.
        forEachCorner(part->faces, [&](CHalfEdge* c) {
            c->flapHeight = height;
            c->mergedAtStart = false;
            c->mergedAtEnd = false;
            if (c->partner == nullptr)
                c->hasFlap = false;
            else if (!c->partner->hasFlap)
                flapOnSmallerFace(c, areas);
            c->workMark = false;
        });

        bool cancelled = false;
        // Each outline loop is walked once, from the first start in record order that does not
        // continue its previous edge's flap, all the way round: every edge it passes is marked,
        // and the walk ends at its start or at a marked edge, so that no edge is walked twice
        // however long the outline is. (On a sound part the outline edges form loops, and a walk
        // meets a marked edge only when the links lead it into a loop walked before.)
        forEachRecord(part->edges, [&](CPartEdge* record) {
            // forEachRecord cannot stop early, so once the user cancels, the remaining records
            // fall through here.
            if (cancelled || (step != nullptr && (cancelled = step->tick())))
                return;
            CHalfEdge* h = record->thisSide;
            // An edge that could continue its previous edge's flap is no start: it must take its
            // side from the edge before it, which the walk reaches first when it begins elsewhere.
            if (h == nullptr || h->joined != nullptr || h->workMark || canMergeFlapWithPrevEdge(h, prevs))
                return;
            h->workMark = true;
            if (h->partner != nullptr)
                setFlapSide(h, true);
            bool alternate = true;
            CHalfEdge* b = h;
            for (;;) {
                CHalfEdge* n = nextOutlineEdge(b);
                if (n == nullptr || n->workMark)
                    break;
                n->workMark = true;
                if (n->partner != nullptr) {
                    if (canMergeFlapWithPrevEdge(n, prevs)) {
                        // A run shares one side, taken from the edge before. The alternation does
                        // not advance here, so a merged run counts as a single edge in it.
                        setFlapSide(n, b->hasFlap);
                        b->flapAngleEnd = kRightAngle;
                        n->flapAngleStart = kRightAngle;
                        b->mergedAtEnd = true;
                        n->mergedAtStart = true;
                    } else if (bFlapAlternate) {
                        // The start has the flap and alternate is true, so the following unmerged
                        // cuts get false, true, false and so on.
                        setFlapSide(n, !alternate);
                        alternate = !alternate;
                    } else {
                        flapOnSmallerFace(n, areas);
                    }
                }
                b = n;
            }
        });
        if (cancelled)
            return false;
        // Measured after the sides are settled, because drawn flaps widen the box. The position is
        // cleared afterwards, since updateBounds adds its shift to x and y.
        part->updateBounds();
        part->x = 0.0;
        part->y = 0.0;
    }
    return true;
}

void classifyFoldLines(CPattern* pattern)
{
    // Numbers live on the model edge, which both sides of a cut share, so all are set to -1 first;
    // -1 means not yet numbered, and a leftover number would keep its edge from getting a new one.
    if (pattern == nullptr)
        return;
    if (CModel* model = currentDocumentModel())
        for (CModelObject* object : model->objects)
            for (CEdge* edge : object->edges)
                edge->edgeId = -1;
    // The pattern's own edges too, in case it belongs to a document that is not current yet.
    for (TKpart* part : pattern->parts)
        for (CPartEdge* record : part->edges)
            if (record->thisSide != nullptr && record->thisSide->edge != nullptr)
                record->thisSide->edge->edgeId = -1;

    const DocumentSettings* settings = currentDocumentSettings();
    const bool omitFlat = settings != nullptr ? settings->omitFlatEdges : true;
    const double flatAngle = settings != nullptr ? settings->flatEdgeAngle : 175;
    const bool drawFlaps = settings != nullptr ? settings->drawFlaps : true;
    int id = 1;
    for (TKpart* part : pattern->parts) {
        for (CPartEdge* record : part->edges) {
            CHalfEdge* h = record->thisSide;
            if (h == nullptr)
                continue;
            // The record's own model edge goes before the half-edge's, and an edge with neither
            // counts as convex.
            const CEdge* modelEdge = record->modelEdge != nullptr ? record->modelEdge : h->edge;
            const bool convex = modelEdge != nullptr ? modelEdge->convex : true;
            if (h->partner != nullptr && h->joined != nullptr) {
                // With a limit of 175, a fold angle of 178 is flat and one of exactly 175 is not.
                // forcedFlat holds even when flat edges are not omitted.
                const bool flat = record->forcedFlat ||
                                  (omitFlat && modelEdge != nullptr && modelEdge->foldAngle > flatAngle);
                record->lineKind = flat ? kLineFlat : (convex ? kLineMountain : kLineValley);
            } else if (h->partner != nullptr) {
                // The side with the flap gives the cut its number. If the other side comes first
                // it becomes a plain cut line and leaves the edge at -1; if it comes later, the
                // test on hasFlap below makes it a plain cut as well.
                if (h->edge != nullptr && h->edge->edgeId == -1) {
                    if (!h->hasFlap) {
                        record->lineKind = kLineCut;
                        continue;
                    }
                    h->edge->edgeId = id++;
                }
                // With flaps not drawn, the edge keeps its number but its line is a cut.
                record->lineKind = (h->hasFlap && drawFlaps) ? (convex ? kLineFlapMountain : kLineFlapValley) : kLineCut;
            } else {
                // An open edge has no partner to compare with, so the record's own style picks the
                // kind; an unlisted value gives a cut.
                switch (record->openEdgeStyle) {
                case 1:
                    record->lineKind = kLineFlapMountain;
                    break;
                case 2:
                    record->lineKind = kLineFlapValley;
                    break;
                case 3:
                    record->lineKind = kLineFlapOnly;
                    break;
                default:
                    record->lineKind = kLineCut;
                    break;
                }
            }
        }
    }
}
