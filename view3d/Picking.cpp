/*
 * Tests a window point against projected edges, vertices and corners and returns the candidate
 * nearest to the eye. Each pick walks the model's objects, skips those not visible, projects
 * positions through the given projector and drops candidates outside the pixel radius. The rest go
 * to a Nearest, so pixel distance decides only whether a candidate counts, while depth decides
 * which one wins. pickEdgeAt also asks edgePickAllowed before it projects, so an edge the current
 * tool refuses cannot hide an allowed one behind it. The result is null when nothing was offered.
 */
#include "view3d/Picking.h"

#include <cmath>

#include "core/model/Model.h"

namespace {

// Valence three with every corner joined to a partner: an interior vertex of three faces.
bool isInteriorValenceThree(const CVertex* v)
{
    if (v == nullptr || v->adjacent.size() != 3)
        return false;
    // A boundary vertex can also have three corners, so the count alone is not enough; one corner
    // without a partner rules it out.
    for (const CHalfEdge* c : v->adjacent)
        if (c->partner == nullptr)
            return false;
    return true;
}

bool isTriangle(const CFace* f) { return f != nullptr && f->corners.size() == 3; }

// A side's face is a triangle whose third vertex (the start of the corner before the side's
// corner) has exactly three corners.
bool sideLeavesValenceThreeTriangle(const CHalfEdge* side)
{
    if (side == nullptr || !isTriangle(side->face))
        return false;
    const CHalfEdge* before = side->prev();
    return before != nullptr && before->vertex != nullptr && before->vertex->adjacent.size() == 3;
}

bool isOpen(const CHalfEdge* c) { return c != nullptr && c->partner == nullptr; }

// Keeps the candidate with the smallest depth; the first stays on equal depths.
template <typename T>
struct Nearest {
    // A null best means nothing has been offered yet, so the initial depth of 0.0 is never
    // compared.
    T* best = nullptr;
    double depth = 0.0;
    void offer(T* candidate, double candidateDepth)
    {
        if (best == nullptr || candidateDepth < depth) {
            best = candidate;
            depth = candidateDepth;
        }
    }
};

// Distance from the window point to the projected segment; the depth interpolated at the point's
// parameter along the segment's line (not limited to the segment).
bool segmentCandidate(const GLProjector& projector, const qvx::Vec3& a, const qvx::Vec3& b, double x, double y,
                      double& depth)
{
    const GLProjector::WindowPoint pa = projector.project(a);
    const GLProjector::WindowPoint pb = projector.project(b);
    double t = 0.0;
    const double d = qvx::pointSegmentDistance(pa.x, pa.y, pb.x, pb.y, x, y, t);
    // Written as a negated less-than so that a NaN distance also counts as a miss; depth then
    // keeps the caller's value.
    if (!(d < kEdgePickPixels))
        return false;
    // With depths 0.2 and 0.6, t = 0.25 gives 0.75 * 0.2 + 0.25 * 0.6 = 0.30.
    depth = (1.0 - t) * pa.depth + t * pb.depth;
    return true;
}

} // namespace

bool edgePickAllowed(const CEdge* edge, int modelEditMode, int shapeEditTool)
{
    if (edge == nullptr)
        return false;
    const bool bothSides = edge->halfEdgeA != nullptr && edge->halfEdgeB != nullptr;
    if (modelEditMode == 1 || modelEditMode == 2)
        return bothSides;
    if (modelEditMode == 4 && shapeEditTool == 1) {
        if (!bothSides || !isTriangle(edge->halfEdgeA->face) || !isTriangle(edge->halfEdgeB->face))
            return false;
        return !isInteriorValenceThree(edge->vertexA) && !isInteriorValenceThree(edge->vertexB);
    }
    if (modelEditMode == 4 && shapeEditTool == 2) {
        if (sideLeavesValenceThreeTriangle(edge->halfEdgeA) || sideLeavesValenceThreeTriangle(edge->halfEdgeB))
            return false;
        // isOpen is false for a null neighbour, so only two existing open neighbours refuse the
        // edge. On a lone quad, for example, next and previous are both open.
        const CHalfEdge* a = edge->halfEdgeA;
        if (a != nullptr && edge->halfEdgeB == nullptr && isOpen(a->next) && isOpen(a->prev()))
            return false;
        return true;
    }
    return true;
}

CEdge* pickEdgeAt(const GLProjector& projector, const CModel& model, double x, double y, int modelEditMode,
                  int shapeEditTool)
{
    Nearest<CEdge> nearest;
    for (const CModelObject* object : model.objects) {
        if (!object->visible)
            continue;
        for (CEdge* e : object->edges) {
            if (e->vertexA == nullptr || e->vertexB == nullptr || !edgePickAllowed(e, modelEditMode, shapeEditTool))
                continue;
            double depth = 0.0;
            if (segmentCandidate(projector, e->vertexA->pos(), e->vertexB->pos(), x, y, depth))
                nearest.offer(e, depth);
        }
    }
    return nearest.best;
}

CEdge* pickPatternEdgeAt(const GLProjector& projector, const CModel& model, double x, double y, bool partsApart)
{
    Nearest<CEdge> nearest;
    for (const CModelObject* object : model.objects) {
        if (!object->visible)
            continue;
        for (CEdge* e : object->edges) {
            if (e->halfEdgeA == nullptr || e->halfEdgeB == nullptr)
                continue;
            double depth = 0.0;
            if (partsApart) {
                // With the parts apart the two sides can lie at different places on screen, so
                // both are offered for the same edge and the nearer hit counts. A side runs from
                // its own corner to the next one, hence the test of next.
                for (const CHalfEdge* side : {e->halfEdgeA, e->halfEdgeB})
                    if (side->next != nullptr &&
                        segmentCandidate(projector, model.displayPosition(side), model.displayPosition(side->next), x,
                                         y, depth))
                        nearest.offer(e, depth);
            } else if (e->vertexA != nullptr && e->vertexB != nullptr &&
                       segmentCandidate(projector, e->vertexA->pos(), e->vertexB->pos(), x, y, depth)) {
                nearest.offer(e, depth);
            }
        }
    }
    return nearest.best;
}

CVertex* pickVertexAt(const GLProjector& projector, const CModel& model, double x, double y)
{
    Nearest<CVertex> nearest;
    for (const CModelObject* object : model.objects) {
        if (!object->visible)
            continue;
        for (CVertex* v : object->vertices) {
            const GLProjector::WindowPoint p = projector.project(v->pos());
            // The limit itself is a miss: an offset of 6 and 8 pixels gives exactly 10 and is not
            // offered.
            if (std::hypot(p.x - x, p.y - y) < kVertexPickPixels)
                nearest.offer(v, p.depth);
        }
    }
    return nearest.best;
}

CHalfEdge* pickCornerAt(const GLProjector& projector, const CModel& model, double x, double y, bool displayPositions)
{
    Nearest<CHalfEdge> nearest;
    for (const CModelObject* object : model.objects) {
        if (!object->visible)
            continue;
        for (const CFace* face : object->faces)
            for (CHalfEdge* c : face->corners) {
                // Without display positions, corners that share a vertex project to the same point
                // and depth, so the first one in object and face order wins.
                const GLProjector::WindowPoint p =
                    projector.project(displayPositions ? model.displayPosition(c) : c->vertex->pos());
                if (std::hypot(p.x - x, p.y - y) < kVertexPickPixels)
                    nearest.offer(c, p.depth);
            }
    }
    return nearest.best;
}
