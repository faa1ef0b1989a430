/*
 * Joins the two triangles beside an edge into one quad. Four new corners copy the outer sides, the
 * neighbouring edges and partners are turned over to them, and only then are the old faces freed.
 * Both half-edges of the edge must exist.
 */
#include "core/model/Model.h"

void CModelObject::mergeFacesAtEdge(CEdge* edge)
{
    CHalfEdge* a = edge->halfEdgeA;
    CHalfEdge* b = edge->halfEdgeB;
    CFace* faceA = a->face;
    CFace* faceB = b->face;
    // The new corners stand for the sides of both triangles other than the shared one, in the
    // order they run around the union.
    CHalfEdge* const replaced[4] = {b->next, b->next->next, a->next, a->next->next};

    // With a running A to B in (A, B, X) and b running B to A in (B, A, Y), the quad is A, Y, B,
    // X.
    auto* merged = new CFace(this);
    merged->corners.reserve(4);
    for (CHalfEdge* old : replaced) {
        auto* corner = new CHalfEdge(old->vertex, merged);
        corner->u = old->u;
        corner->v = old->v;
        merged->corners.push_back(corner);
    }
    // The neighbours must stop pointing at the old corners before deleteFace is called below.
    for (int k = 0; k < 4; ++k) {
        CHalfEdge* corner = merged->corners[static_cast<std::size_t>(k)];
        CHalfEdge* old = replaced[k];
        corner->edge = old->edge;
        corner->partner = old->partner;
        if (old->edge) {
            if (old->edge->halfEdgeA == old)
                old->edge->halfEdgeA = corner;
            if (old->edge->halfEdgeB == old)
                old->edge->halfEdgeB = corner;
        }
        if (old->partner)
            old->partner->partner = corner;
    }
    merged->linkCorners();
    merged->computePlane();
    merged->materialIndex = faceA->materialIndex;

    faces.push_back(merged);
    eraseElement(faces, faceA);
    eraseElement(faces, faceB);
    deleteFace(faceA);
    deleteFace(faceB);
}
