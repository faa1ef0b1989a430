/*
 * Edits a half-edge mesh in place: splits quads, flips, collapses and halves edges, and refines
 * marked lines into smoother curves. A corner stands for the side from its vertex to the next
 * corner's, and shares an edge with the partner running back; each edit must keep corner, edge and
 * partner pointing at each other. The subdivision splits marked quads, then alternates
 * smoothSubdivide, which rebuilds all faces and edges of an object, with flipToSmooth until
 * nothing is split. Marks travel between rounds on the corners, since the edges are replaced.
 * Adjacency lists must be rebuilt after an edit before anything reads them.
 */
#include "core/model/MeshEdit.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Bounds the rounds of subdivideMarkedEdges, which otherwise end when a round splits nothing.
constexpr int kMaxSubdivideIterations = 11;
// Ends the flipping even if passes kept finding edges to flip.
constexpr int kMaxSmoothingPasses = 1001;

struct UV {
    double u = 0.0, v = 0.0;
};

UV uvOf(const CHalfEdge* c)
{
    return {c->u, c->v};
}

UV meanUV(const CHalfEdge* a, const CHalfEdge* b)
{
    return {(a->u + b->u) / 2.0, (a->v + b->v) / 2.0};
}

void setUV(CHalfEdge* c, const UV& uv)
{
    c->u = uv.u;
    c->v = uv.v;
}

// Puts `to` in the edge slot that `from` held.
void replaceHalfEdge(CEdge* edge, const CHalfEdge* from, CHalfEdge* to)
{
    if (edge == nullptr)
        return;
    // At most one slot changes, and an edge that does not hold `from` is left alone.
    if (edge->halfEdgeA == from)
        edge->halfEdgeA = to;
    else if (edge->halfEdgeB == from)
        edge->halfEdgeB = to;
}

// Corner `to` takes over the side that `from` starts: its edge and its partner.
void takeOverSide(CHalfEdge* to, CHalfEdge* from)
{
    // `from` keeps its own pointers, so the caller must free it or link it anew afterwards.
    to->edge = from->edge;
    replaceHalfEdge(from->edge, from, to);
    to->partner = from->partner;
    if (to->partner != nullptr)
        to->partner->partner = to;
}

// Corner k starts at the k-th vertex given. The face is not yet in the object's list and its
// corners get no edges or partners here; the caller does both.
CFace* makeTriangle(CModelObject* object, int materialIndex, CVertex* a, CVertex* b, CVertex* c)
{
    auto* face = new CFace(object);
    face->materialIndex = materialIndex;
    for (CVertex* v : {a, b, c})
        face->corners.push_back(new CHalfEdge(v, face));
    face->linkCorners();
    face->computePlane();
    return face;
}

// A null `b` makes a border edge, always with its corner in slot A. The edge's end vertices are
// not touched.
void linkPartners(CEdge* edge, CHalfEdge* a, CHalfEdge* b)
{
    edge->halfEdgeA = a;
    edge->halfEdgeB = b;
    a->edge = edge;
    a->partner = b;
    if (b != nullptr) {
        b->edge = edge;
        b->partner = a;
    }
}

// Clears the object's mirror links and every link of another object into this object or into
// the freed edges.
void clearMirrorLinks(CModelObject& object, const std::unordered_set<const CEdge*>& freed)
{
    // The freed edges come separately because collapseEdge has already taken them out of the
    // object's list. They are only compared by address, but the object's listed edges are written
    // to, so this must run before those are deleted.
    std::unordered_set<const CEdge*> own(object.edges.begin(), object.edges.end());
    for (CEdge* e : object.edges)
        e->mirror = nullptr;
    if (object.model == nullptr)
        return;
    for (CModelObject* o : object.model->objects) {
        if (o == &object)
            continue;
        for (CEdge* e : o->edges)
            if (e->mirror != nullptr && (freed.count(e->mirror) != 0 || own.count(e->mirror) != 0))
                e->mirror = nullptr;
    }
}

// A vertex counts as fixed when it lies on the border or on an edge of kind 1. The answer comes
// from the adjacency list, which must be up to date.
bool isFixedVertex(const CVertex* v)
{
    for (const CHalfEdge* c : v->adjacent)
        if (c->partner == nullptr || (c->edge != nullptr && c->edge->kind == 1))
            return true;
    return false;
}

// The outer corners across the two sides of a removed triangle that meet at the edge `kept`
// become partners through it; `gone` is the side whose edge is removed.
void closeAcross(CHalfEdge* keptSide, CHalfEdge* goneSide, std::vector<CEdge*>& orphans)
{
    CEdge* kept = keptSide->edge;
    CHalfEdge* outerOfGone = goneSide->partner;
    CHalfEdge* outerOfKept = keptSide->partner;
    if (kept == nullptr)
        return;
    if (outerOfGone != nullptr)
        outerOfGone->edge = kept;
    replaceHalfEdge(kept, keptSide, outerOfGone);
    // Slot A is kept filled. If the removed side was on the border, outerOfGone is null and the
    // corner left in slot B moves over, which makes `kept` a border edge.
    if (kept->halfEdgeA == nullptr) {
        kept->halfEdgeA = kept->halfEdgeB;
        kept->halfEdgeB = nullptr;
    }
    if (outerOfGone != nullptr)
        outerOfGone->partner = outerOfKept;
    if (outerOfKept != nullptr)
        outerOfKept->partner = outerOfGone;
    // With no outer corner on either side nothing uses the edge any more, so it is handed back for
    // removal. Otherwise its ends are read again from slot A, as its direction may have turned.
    if (kept->halfEdgeA == nullptr)
        orphans.push_back(kept);
    else if (kept->halfEdgeA->next != nullptr) {
        kept->vertexA = kept->halfEdgeA->vertex;
        kept->vertexB = kept->halfEdgeA->next->vertex;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Splitting a quad

void splitQuad(CFace* face, bool rebuild)
{
    // Cuts the quad between corners 0 and 2 into (c0, c1, c2) and (c0, c2, c3); other faces are
    // left alone. The old face is freed, so callers must fetch their corners again through the
    // edges.
    if (face == nullptr || face->corners.size() != 4 || face->object == nullptr)
        return;
    CModelObject& object = *face->object;
    CHalfEdge* c[4] = {face->corners[0], face->corners[1], face->corners[2], face->corners[3]};
    CFace* t1 = makeTriangle(&object, face->materialIndex, c[0]->vertex, c[1]->vertex, c[2]->vertex);
    CFace* t2 = makeTriangle(&object, face->materialIndex, c[0]->vertex, c[2]->vertex, c[3]->vertex);

    // The first triangle's last side runs c2 to c0 and the second one's first side runs back, so
    // they become partners over the diagonal.
    auto* diagonal = new CEdge(t1->corners[2], t2->corners[0], c[2]->vertex, c[0]->vertex);
    linkPartners(diagonal, t1->corners[2], t2->corners[0]);
    object.edges.push_back(diagonal);

    const std::pair<CHalfEdge*, CHalfEdge*> sides[4] = {
        {t1->corners[0], c[0]}, {t1->corners[1], c[1]}, {t2->corners[1], c[2]}, {t2->corners[2], c[3]}};
    // The four outer sides pass on their edges, partners and texture coordinates while the old
    // corners still exist.
    for (const auto& [to, from] : sides) {
        takeOverSide(to, from);
        setUV(to, uvOf(from));
    }
    setUV(t1->corners[2], uvOf(c[2]));
    setUV(t2->corners[0], uvOf(c[0]));
    diagonal->update();

    eraseElement(object.faces, static_cast<const CFace*>(face));
    deleteFace(face);
    object.faces.push_back(t1);
    object.faces.push_back(t2);
    // A caller splitting many quads passes false and rebuilds once at the end; until then the
    // adjacency lists must not be read.
    if (rebuild)
        object.rebuildAdjacency();
}

// ---------------------------------------------------------------------------------------------
// Flipping an edge

void flipEdge(CModelObject& object, CEdge* edge)
{
    // Turns the shared side A-B of triangles (A, B, X) and (B, A, Y) into X-Y. The edge, both
    // faces and all six corners are reused, so pointers to them stay valid, but the corners then
    // stand at other vertices. Anything other than two different triangles is left alone.
    if (edge == nullptr || edge->halfEdgeA == nullptr || edge->halfEdgeB == nullptr)
        return;
    CHalfEdge* ha = edge->halfEdgeA;
    CHalfEdge* hb = edge->halfEdgeB;
    CFace* f1 = ha->face;
    CFace* f2 = hb->face;
    if (f1 == nullptr || f2 == nullptr || f1 == f2 || f1->corners.size() != 3 || f2->corners.size() != 3)
        return;
    CHalfEdge* a1 = ha;        // A -> B
    CHalfEdge* b1 = ha->next;  // B -> X
    CHalfEdge* x1 = ha->prev();  // X -> A
    CHalfEdge* b2 = hb;        // B -> A
    CHalfEdge* a2 = hb->next;  // A -> Y
    CHalfEdge* y2 = hb->prev();  // Y -> B
    // The two corners must run in opposite directions along the edge, or the roles noted above
    // would not hold.
    if (b1->vertex != hb->vertex || a2->vertex != ha->vertex)
        return;
    CVertex* A = a1->vertex;
    CVertex* B = b1->vertex;
    CVertex* X = x1->vertex;
    CVertex* Y = y2->vertex;
    // The coordinates are copied first, because the corners overwrite one another's places below.
    // X and Y each have a value on one side only, and both new triangles take it.
    const UV uvA = uvOf(a1), uvB = uvOf(b1), uvX = uvOf(x1), uvY = uvOf(y2);

    // Sides before the flip, with their edges and outer partners.
    struct Side {
        CEdge* edge;
        CHalfEdge* partner;
    };
    const Side sideBX{b1->edge, b1->partner};
    const Side sideXA{x1->edge, x1->partner};
    const Side sideAY{a2->edge, a2->partner};
    const Side sideYB{y2->edge, y2->partner};
    CHalfEdge* oldBX = b1;
    CHalfEdge* oldXA = x1;
    CHalfEdge* oldAY = a2;
    CHalfEdge* oldYB = y2;

    // First triangle (X, Y, B): a1 at X, b1 at Y, x1 at B. Second (Y, X, A): b2 at Y, a2 at X, y2 at A.
    a1->vertex = X;
    b1->vertex = Y;
    x1->vertex = B;
    b2->vertex = Y;
    a2->vertex = X;
    y2->vertex = A;
    setUV(a1, uvX);
    setUV(b1, uvY);
    setUV(x1, uvB);
    setUV(b2, uvY);
    setUV(a2, uvX);
    setUV(y2, uvA);

    // The old holders are among the records being reassigned: note each edge's slot first.
    CEdge* edges[4] = {sideYB.edge, sideBX.edge, sideXA.edge, sideAY.edge};
    // targets[i] is the corner that now starts the same outer side holders[i] started: Y-B passes
    // from y2 to b1, B-X from b1 to x1, X-A from x1 to a2, A-Y from a2 to y2. Corners a1 and b2
    // keep the flipped edge and each other.
    const CHalfEdge* holders[4] = {oldYB, oldBX, oldXA, oldAY};
    CHalfEdge* targets[4] = {b1, x1, a2, y2};
    const Side sides[4] = {sideYB, sideBX, sideXA, sideAY};
    // -1 stands for a side without an edge, 0 for halfEdgeA and 1 for halfEdgeB.
    int slot[4];
    for (int i = 0; i < 4; ++i)
        slot[i] = edges[i] == nullptr ? -1 : edges[i]->halfEdgeA == holders[i] ? 0 : 1;
    for (int i = 0; i < 4; ++i) {
        targets[i]->edge = sides[i].edge;
        targets[i]->partner = sides[i].partner;
        if (sides[i].partner != nullptr)
            sides[i].partner->partner = targets[i];
        if (slot[i] == 0)
            edges[i]->halfEdgeA = targets[i];
        else if (slot[i] == 1)
            edges[i]->halfEdgeB = targets[i];
    }

    edge->vertexA = X;
    edge->vertexB = Y;
    f1->computePlane();
    f2->computePlane();
    for (CFace* f : {f1, f2})
        for (CHalfEdge* c : f->corners)
            if (c->edge != nullptr)
                c->edge->update();

    // Only these four vertices gain or lose corners, so only their lists are refilled; finding the
    // corners still takes a walk over all faces of the object.
    for (CVertex* v : {A, B, X, Y})
        v->adjacent.clear();
    for (CFace* f : object.faces)
        for (CHalfEdge* c : f->corners)
            if (c->vertex == A || c->vertex == B || c->vertex == X || c->vertex == Y)
                c->vertex->adjacent.push_back(c);
}

// ---------------------------------------------------------------------------------------------
// Collapsing an edge

void collapseEdge(CModelObject& object, CEdge* edge)
{
    // Merges vertex B into A and removes the one or two triangles at the edge, with quads there
    // split first. Every check that can refuse the edit stands before the first change, so a
    // refused edge leaves the mesh untouched.
    if (edge == nullptr || edge->halfEdgeA == nullptr || edge->vertexA == nullptr || edge->vertexB == nullptr)
        return;
    CHalfEdge* a = edge->halfEdgeA;
    CHalfEdge* b = edge->halfEdgeB;
    // Only triangles and quads can be reduced to the triangles this edit removes.
    if (a->face == nullptr || a->face->corners.size() > 4 || a->face->corners.size() < 3)
        return;
    if (b != nullptr && (b->face == nullptr || b->face->corners.size() > 4 || b->face->corners.size() < 3 ||
                         b->face == a->face))
        return;
    CVertex* A = edge->vertexA;
    CVertex* B = edge->vertexB;
    if (A == B)
        return;

    // isFixedVertex reads the adjacency lists, and so do the copies taken further down when no
    // quad is split.
    object.rebuildAdjacency();
    const bool fixedA = isFixedVertex(A);
    const bool fixedB = isFixedVertex(B);
    qvx::Vec3 target;
    UV aSide, bSide;
    // When both ends or neither are fixed, they meet halfway; otherwise the free end goes to the
    // fixed one. Ends at x = 0 and x = 2 meet at 1, or at 0 if only A is fixed. The texture
    // coordinates follow the same choice, separately for each side of the edge.
    if (fixedA == fixedB) {
        target = (A->pos() + B->pos()) / 2.0;
        aSide = meanUV(a, a->next);
        if (b != nullptr)
            bSide = meanUV(b, b->next);
    } else if (fixedA) {
        target = A->pos();
        aSide = uvOf(a);
        if (b != nullptr)
            bSide = uvOf(b->next);
    } else {
        target = B->pos();
        aSide = uvOf(a->next);
        if (b != nullptr)
            bSide = uvOf(b);
    }

    splitQuad(a->face, true);
    if (b != nullptr)
        splitQuad(b->face, true);
    // Splitting a quad frees its corners but puts the new ones in the edge's slots, so both are
    // fetched again.
    a = edge->halfEdgeA;
    b = edge->halfEdgeB;
    CFace* fa = a->face;
    CFace* fb = b != nullptr ? b->face : nullptr;

    // Taken before the loops below change the coordinates of `a` itself, as they are the measure
    // for the other corners.
    const UV uvA = uvOf(a);
    std::vector<CHalfEdge*> atA(A->adjacent.begin(), A->adjacent.end());
    std::vector<CHalfEdge*> atB(B->adjacent.begin(), B->adjacent.end());
    // Where the texture has a seam along the edge, a vertex has different coordinates on the two
    // sides. A corner at A that matches `a` gets aSide, another one bSide; at B the match is with
    // `b`. Without a seam both values are equal, so the choice makes no difference.
    auto near = [](const CHalfEdge* c, const UV& uv) { return std::hypot(c->u - uv.u, c->v - uv.v) <= 1e-8; };
    if (b != nullptr) {
        const UV uvB = uvOf(b);
        for (CHalfEdge* c : atA)
            setUV(c, near(c, uvA) ? aSide : bSide);
        for (CHalfEdge* c : atB) {
            setUV(c, near(c, uvB) ? bSide : aSide);
            c->vertex = A;
        }
    } else {
        for (CHalfEdge* c : atA)
            setUV(c, aSide);
        for (CHalfEdge* c : atB) {
            setUV(c, aSide);
            c->vertex = A;
        }
    }

    // Fa = (A, B, X): the side B-X leaves, X-A stays. Fb = (B, A, Y): Y-B leaves, A-Y stays.
    CHalfEdge* aBX = a->next;
    CHalfEdge* aXA = a->prev();
    // The staying edge takes the kind of the leaving one unless that is 0, so a cut line along B-X
    // goes on along X-A.
    if (aBX->edge != nullptr && aXA->edge != nullptr && aBX->edge->kind != 0)
        aXA->edge->kind = aBX->edge->kind;
    CHalfEdge* bAY = b != nullptr ? b->next : nullptr;
    CHalfEdge* bYB = b != nullptr ? b->prev() : nullptr;
    if (b != nullptr && bYB->edge != nullptr && bAY->edge != nullptr && bYB->edge->kind != 0)
        bAY->edge->kind = bYB->edge->kind;

    std::unordered_set<const CEdge*> freed{edge};
    std::vector<CEdge*> removedEdges{edge};
    // The set drops repeats, so an edge reached twice is deleted once.
    auto removeEdge = [&](CEdge* e) {
        if (e != nullptr && freed.insert(e).second)
            removedEdges.push_back(e);
    };
    removeEdge(aBX->edge);
    if (b != nullptr)
        removeEdge(bYB->edge);

    // The faces and B leave the lists now but are freed last: closeAcross still reads the old
    // corners, and the rebuilds below must see only what remains.
    eraseElement(object.faces, static_cast<const CFace*>(fa));
    if (fb != nullptr)
        eraseElement(object.faces, static_cast<const CFace*>(fb));
    eraseElement(object.vertices, static_cast<const CVertex*>(B));
    A->setPos(target);

    std::vector<CEdge*> orphans;
    closeAcross(aXA, aBX, orphans);
    if (b != nullptr)
        closeAcross(bAY, bYB, orphans);
    for (CEdge* e : orphans)
        removeEdge(e);
    // The orphans are known only after both sides are closed, so the edge list is cleaned here in
    // one go.
    for (CEdge* e : removedEdges)
        eraseElement(object.edges, static_cast<const CEdge*>(e));

    object.rebuildAdjacency();
    for (CFace* f : object.faces)
        f->computePlane();
    // Edges that ended at B must name A before they are updated and before B is deleted.
    for (CEdge* e : object.edges) {
        if (e->vertexA == B)
            e->vertexA = A;
        if (e->vertexB == B)
            e->vertexB = A;
        e->update();
    }
    clearMirrorLinks(object, freed);

    for (CEdge* e : removedEdges)
        delete e;
    deleteFace(fa);
    deleteFace(fb);
    delete B;
}

// ---------------------------------------------------------------------------------------------
// Splitting an edge at its midpoint

double splitEdgeAtMidpoint(CEdge* edge)
{
    // Halves the edge at M, the mean of its ends, and cuts the triangle on each side from M to its
    // far corner. The old edge stays as the part A-M, and the result is what its update returns,
    // or 0 when it has no face.
    if (edge == nullptr || edge->halfEdgeA == nullptr || edge->halfEdgeA->face == nullptr)
        return 0.0;
    CModelObject& object = *edge->halfEdgeA->face->object;
    splitQuad(edge->halfEdgeA->face, true);
    if (edge->halfEdgeB != nullptr)
        splitQuad(edge->halfEdgeB->face, true);
    CHalfEdge* ha = edge->halfEdgeA;
    CHalfEdge* hb = edge->halfEdgeB;
    if (ha->face->corners.size() != 3 || (hb != nullptr && hb->face->corners.size() != 3))
        return edge->update(); // only triangles are split

    CVertex* A = edge->vertexA;
    CVertex* B = edge->vertexB;
    // Each side gets its own midpoint coordinates, which keeps a texture seam along the edge. They
    // are read before any corner moves.
    const UV midA = meanUV(ha, ha->next);
    const UV midB = hb != nullptr ? meanUV(hb, hb->next) : UV{};
    auto* M = new CVertex(0, 0, 0);
    M->setPos((A->pos() + B->pos()) / 2.0);
    object.vertices.push_back(M);
    edge->vertexB = M;
    auto* tail = new CEdge(nullptr, nullptr, M, B);
    tail->kind = edge->kind;
    object.edges.push_back(tail);

    // halfEdgeA's side: (A, B, X) keeps (A, M, X); the new (M, B, X) takes the side B-X.
    CHalfEdge* n1 = ha->next; // B -> X, becomes M -> X
    CHalfEdge* n2 = ha->prev(); // X -> A
    CVertex* X = n2->vertex;
    const UV uvBa = uvOf(n1);
    // n1 must hand over the side B-X before it is linked to the inner edge, as that overwrites its
    // edge and partner. The new corners run M to B, B to X and X to M; the last one pairs with n1,
    // now M to X.
    CFace* ta = makeTriangle(&object, ha->face->materialIndex, M, B, X);
    takeOverSide(ta->corners[1], n1);
    setUV(ta->corners[0], midA);
    setUV(ta->corners[1], uvBa);
    setUV(ta->corners[2], uvOf(n2));
    n1->vertex = M;
    setUV(n1, midA);
    auto* innerA = new CEdge(n1, ta->corners[2], M, X);
    linkPartners(innerA, n1, ta->corners[2]);
    innerA->convex = true;
    object.edges.push_back(innerA);
    ha->face->computePlane();
    object.faces.push_back(ta);

    if (hb != nullptr) {
        // halfEdgeB's side: (B, A, Y) keeps (M, A, Y); the new (M, Y, B) takes the side Y-B.
        CHalfEdge* q2 = hb->prev(); // Y -> B, becomes Y -> M
        CVertex* Y = q2->vertex;
        // Read before hb moves from B to M, because the new triangle's corner at B needs the old
        // value.
        const UV uvBb = uvOf(hb);
        CFace* tb = makeTriangle(&object, hb->face->materialIndex, M, Y, B);
        takeOverSide(tb->corners[1], q2);
        setUV(tb->corners[0], midB);
        setUV(tb->corners[1], uvOf(q2));
        setUV(tb->corners[2], uvBb);
        hb->vertex = M;
        setUV(hb, midB);
        auto* innerB = new CEdge(q2, tb->corners[0], Y, M);
        linkPartners(innerB, q2, tb->corners[0]);
        innerB->convex = true;
        object.edges.push_back(innerB);
        hb->face->computePlane();
        object.faces.push_back(tb);
        // The first new triangle runs M to B and the second one B to M, so they share the tail; on
        // a border the tail has only the first.
        linkPartners(tail, ta->corners[0], tb->corners[2]);
    } else {
        linkPartners(tail, ta->corners[0], nullptr);
    }
    object.rebuildAdjacency();
    tail->update();
    return edge->update();
}

// ---------------------------------------------------------------------------------------------
// Subdivision and smoothing of marked edges

namespace {

// `subdiv` and `cut` belong to the side that starts at this corner. They wait on the corner until
// smoothSubdivide has made the new edges and can pass them on.
struct NewCorner {
    CVertex* vertex;
    UV uv;
    bool subdiv;
    bool cut;
};

void appendFace(std::vector<CFace*>& out, CModelObject& object, int materialIndex,
                std::initializer_list<NewCorner> corners)
{
    // The corners are neither linked nor given edges here; smoothSubdivide does that for all new
    // faces together.
    auto* face = new CFace(&object);
    face->materialIndex = materialIndex;
    for (const NewCorner& c : corners) {
        auto* corner = new CHalfEdge(c.vertex, face);
        setUV(corner, c.uv);
        corner->workMark = c.subdiv;
        corner->carriedCutMark = c.cut;
        face->corners.push_back(corner);
    }
    out.push_back(face);
}

// Divides a triangle with split corners; h is its first split corner.
void divideTriangle(std::vector<CFace*>& out, CModelObject& object, const CFace& face, const CHalfEdge* h)
{
    const CHalfEdge* h0 = h;
    const CHalfEdge* h1 = h->next;
    const CHalfEdge* h2 = h->prev();
    CVertex* p0 = h0->vertex;
    CVertex* p1 = h1->vertex;
    CVertex* p2 = h2->vertex;
    // A null midpoint means the side is not split. The side from h0 is split by the caller's
    // choice, which leaves four cases: one split side gives two triangles, two give three, and
    // three give four. Each of the three corners must have an edge.
    CVertex* m01 = h0->edge->midpointLink;
    CVertex* m12 = h1->edge->midpointLink;
    CVertex* m20 = h2->edge->midpointLink;
    const UV u0 = uvOf(h0), u1 = uvOf(h1), u2 = uvOf(h2);
    const UV u01 = meanUV(h0, h1), u12 = meanUV(h1, h2), u20 = meanUV(h2, h0);
    const int mat = face.materialIndex;
    const bool cut01 = h0->carriedCutMark;
    // Only p0-p1 is split: (m01, p1, p2) and (p2, p0, m01). Both halves stay marked and keep the
    // cut, the other sides keep their own marks, and the new side between p2 and m01 has none.
    if (m12 == nullptr && m20 == nullptr) {
        appendFace(out, object, mat, {{m01, u01, true, cut01}, {p1, u1, h1->workMark, h1->carriedCutMark}, {p2, u2, false, false}});
        appendFace(out, object, mat, {{p2, u2, h2->workMark, h2->carriedCutMark}, {p0, u0, true, cut01}, {m01, u01, false, false}});
    } else if (m12 == nullptr) {
        appendFace(out, object, mat, {{m01, u01, true, false}, {p1, u1, false, h1->carriedCutMark}, {p2, u2, false, false}});
        appendFace(out, object, mat, {{p2, u2, true, false}, {m20, u20, false, false}, {m01, u01, false, false}});
        appendFace(out, object, mat, {{m20, u20, true, false}, {p0, u0, true, false}, {m01, u01, false, false}});
    } else if (m20 == nullptr) {
        appendFace(out, object, mat, {{m01, u01, true, false}, {p1, u1, true, false}, {m12, u12, false, false}});
        appendFace(out, object, mat, {{m12, u12, true, false}, {p2, u2, false, false}, {m01, u01, false, false}});
        appendFace(out, object, mat, {{p2, u2, false, h2->carriedCutMark}, {p0, u0, true, false}, {m01, u01, false, false}});
    } else {
        appendFace(out, object, mat, {{m01, u01, true, false}, {p1, u1, true, false}, {m12, u12, false, false}});
        appendFace(out, object, mat, {{m12, u12, true, false}, {p2, u2, true, false}, {m20, u20, false, false}});
        appendFace(out, object, mat, {{m20, u20, true, false}, {p0, u0, true, false}, {m01, u01, false, false}});
        appendFace(out, object, mat, {{m01, u01, false, false}, {m12, u12, false, false}, {m20, u20, false, false}});
    }
}

bool isInnerVertexOfThree(const CVertex* v)
{
    // Flipping an edge at such a vertex would leave it with two triangles on the same three
    // vertices, so flipToSmooth passes it over.
    if (v->adjacent.size() != 3)
        return false;
    return std::all_of(v->adjacent.begin(), v->adjacent.end(), [](const CHalfEdge* c) { return c->partner != nullptr; });
}

qvx::Vec3 unitNormal(const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& c)
{
    // The cross product follows the order of the corners: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
    qvx::Vec3 n = qvx::cross(b - a, c - b);
    n.normalize();
    return n;
}

bool hasMarkedEdge(const CFace* f)
{
    return std::any_of(f->corners.begin(), f->corners.end(),
                       [](const CHalfEdge* c) { return c->edge != nullptr && c->edge->subdivMark; });
}

} // namespace

// Does one round of refinement: works out smoothed positions and midpoints, builds every face
// anew, then replaces the old faces and edges. Pointers to either are invalid afterwards, while
// the vertices live on. Returns whether a side was split, which tells the caller to go on.
bool smoothSubdivide(CModelObject& object)
{
    const double modelSize = object.model != nullptr ? object.model->size : 0.0;
    // The smoothed position of every vertex on a marked edge: the sum of its marked neighbours
    // first, then the position itself moved towards them.
    std::unordered_map<const CVertex*, qvx::Vec3> smoothPos;
    // `number` counts the marked edges at a vertex, so counts from an earlier round must go first.
    for (CVertex* v : object.vertices)
        v->number = 0;
    for (CEdge* e : object.edges) {
        if (!e->subdivMark || e->vertexA == nullptr || e->vertexB == nullptr)
            continue;
        e->vertexA->number++;
        e->vertexB->number++;
        smoothPos[e->vertexA] += e->vertexB->pos();
        smoothPos[e->vertexB] += e->vertexA->pos();
    }
    // With exactly two marked edges a vertex keeps three quarters of its place and takes an eighth
    // of each neighbour's: one at (0, 4) between (-4, 0) and (4, 0) goes to (0, 3). Ends and
    // branching points stay put, which holds the line's shape there.
    for (auto& [v, p] : smoothPos)
        p = v->number == 2 ? 0.75 * v->pos() + 0.125 * p : v->pos();
    // The limit is a percentage of the model's size: 2 percent of a size of 100 is a length of 2.
    // Without a model it is 0.
    const double limit = g_divideLimitPercent * modelSize * 0.01;
    for (CEdge* e : object.edges) {
        e->midpointLink = nullptr;
        if (!e->subdivMark || e->vertexA == nullptr || e->vertexB == nullptr)
            continue;
        // A marked edge is split only if it is long enough and at least one end lies within a
        // line; an edge standing alone has no curve to follow. The midpoint uses the positions
        // before smoothing.
        if (e->length > limit && (e->vertexA->number == 2 || e->vertexB->number == 2)) {
            auto* m = new CVertex(0, 0, 0);
            m->setPos((e->vertexA->pos() + e->vertexB->pos()) / 2.0);
            object.vertices.push_back(m);
            e->midpointLink = m;
        }
    }

    bool anySplit = false;
    std::vector<CFace*> built;
    built.reserve(object.faces.size() * 2);
    for (CFace* f : object.faces) {
        const CHalfEdge* firstSplit = nullptr;
        for (CHalfEdge* c : f->corners) {
            CEdge* e = c->edge;
            c->carriedCutMark = e != nullptr && e->kind == 1;
            // Noted before the mark is cleared from an unsplit edge below. The second corner of
            // that edge then sees it cleared, so the new edge must accept the mark from either
            // corner.
            c->workMark = e != nullptr && e->subdivMark;
            if (e != nullptr && e->subdivMark && e->midpointLink == nullptr)
                e->subdivMark = false;
            if (e != nullptr && e->midpointLink != nullptr) {
                anySplit = true;
                if (firstSplit == nullptr)
                    firstSplit = c;
            }
        }
        // Only triangles are divided; a face of more corners is copied whole, which is why
        // subdivideMarkedEdges splits marked quads beforehand.
        if (firstSplit != nullptr && f->corners.size() == 3) {
            divideTriangle(built, object, *f, firstSplit);
            continue;
        }
        // Untouched faces are copied as well, since the old ones are freed together with all
        // edges.
        auto* copy = new CFace(&object);
        copy->materialIndex = f->materialIndex;
        for (const CHalfEdge* c : f->corners) {
            auto* corner = new CHalfEdge(c->vertex, copy);
            corner->u = c->u;
            corner->v = c->v;
            corner->workMark = c->workMark;
            corner->carriedCutMark = c->carriedCutMark;
            copy->corners.push_back(corner);
        }
        built.push_back(copy);
    }

    // The built faces refer only to vertices, so everything old can go. The mirror links are
    // cleared while the object's edges still exist.
    std::unordered_set<const CEdge*> freed(object.edges.begin(), object.edges.end());
    for (CFace* f : object.faces)
        deleteFace(f);
    object.faces.clear();
    clearMirrorLinks(object, freed);
    for (CEdge* e : object.edges)
        delete e;
    object.edges.clear();

    // The vertices move only now, when all midpoints have been taken from the old positions, and
    // before the planes of the new faces are computed.
    for (CVertex* v : object.vertices)
        if (v->number > 1)
            if (const auto it = smoothPos.find(v); it != smoothPos.end())
                v->setPos(it->second);
    for (CFace* f : built) {
        f->linkCorners();
        f->computePlane();
        object.faces.push_back(f);
    }
    linkHalfEdgesByVertices(object);
    for (CEdge* e : object.edges) {
        e->update();
        const CHalfEdge* a = e->halfEdgeA;
        const CHalfEdge* b = e->halfEdgeB;
        // Here the marks return from the corners to the new edges; one corner carrying a mark is
        // enough.
        e->subdivMark = (a != nullptr && a->workMark) || (b != nullptr && b->workMark);
        if ((a != nullptr && a->carriedCutMark) || (b != nullptr && b->carriedCutMark))
            e->kind = 1;
    }
    object.rebuildAdjacency();
    return anySplit;
}

// Flips edges beside the marked lines where the two triangles would then lie flatter. It works on
// the marks and adjacency lists smoothSubdivide leaves behind.
void flipToSmooth(CModelObject& object)
{
    for (CEdge* e : object.edges) {
        const CHalfEdge* a = e->halfEdgeA;
        const CHalfEdge* b = e->halfEdgeB;
        const bool candidate = a != nullptr && b != nullptr && !e->subdivMark && a->face != nullptr &&
                               b->face != nullptr && a->face->materialIndex == b->face->materialIndex &&
                               a->face->corners.size() == 3 && b->face->corners.size() == 3 &&
                               hasMarkedEdge(a->face) && hasMarkedEdge(b->face);
        // A set flag bars the edge in all passes. Only unmarked edges between two triangles of one
        // material qualify, so neither a marked line nor a border between materials is moved.
        e->flag = !candidate;
    }
    for (int pass = 0; pass < kMaxSmoothingPasses; ++pass) {
        int flipped = 0;
        for (std::size_t i = 0; i < object.edges.size(); ++i) {
            CEdge* e = object.edges[i];
            if (e->flag || e->foldAngle < g_smoothLimitDegrees)
                continue;
            if (isInnerVertexOfThree(e->vertexA) || isInnerVertexOfThree(e->vertexB))
                continue;
            // p and q are the corners opposite the edge; after a flip the triangles would be (p,
            // q, B) and (q, p, A). The angle is 180 when they lie flat, so normals 30 degrees
            // apart give 150.
            const qvx::Vec3 p = e->halfEdgeA->prev()->vertex->pos();
            const qvx::Vec3 q = e->halfEdgeB->prev()->vertex->pos();
            const qvx::Vec3 nP = unitNormal(p, q, e->vertexB->pos());
            const qvx::Vec3 nQ = unitNormal(q, p, e->vertexA->pos());
            const qvx::Vec3 k = qvx::cross(nP, nQ);
            const double after =
                k == qvx::Vec3() ? 180.0 : 180.0 - std::atan2(k.length(), qvx::dot(nP, nQ)) * 180.0 / kPi;
            // A flip needs a strict gain, so an edge already as flat as its alternative stays.
            if (e->foldAngle < after) {
                flipEdge(object, e);
                ++flipped;
            }
        }
        if (flipped == 0)
            break;
    }
}

void subdivideMarkedEdges(CModel& model)
{
    for (CModelObject* object : model.objects) {
        if (!object->visible)
            continue;
        // splitQuad changes the object's face list, so the loop runs over a copy; each call frees
        // only the face it is given.
        const std::vector<CFace*> faces = object->faces;
        for (CFace* f : faces)
            if (f->corners.size() == 4 && hasMarkedEdge(f))
                splitQuad(f, false);
        object->rebuildAdjacency();
        for (int iteration = 0; iteration < kMaxSubdivideIterations; ++iteration) {
            const bool split = smoothSubdivide(*object);
            object->rebuildAdjacency();
            // Done before the loop can end, so the last round's marked edges get kind 1 too.
            for (CEdge* e : object->edges)
                if (e->subdivMark)
                    e->kind = 1;
            if (!split)
                break;
            flipToSmooth(*object);
        }
    }
}

// Marks the edges of kind 1 in all objects, hidden ones included, and clears no mark already set.
// It must run before subdivideMarkedEdges, which works from these marks.
void markCutLinesForSubdivision(CModel& model)
{
    for (CModelObject* o : model.objects)
        for (CEdge* e : o->edges)
            if (e->kind == 1)
                e->subdivMark = true;
}
