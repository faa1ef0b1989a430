#include "importers/finish/ModelNormalization.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/FacePlane.h"
#include "core/model/Model.h"
#include "core/records/ParallelRanges.h"
#include "core/settings/Options.h"
#include "importers/finish/PartnerLinks.h"
#include "importers/finish/SideSplits.h"
#include "importers/finish/SliverJoins.h"
#include "importers/finish/VertexWeld.h"
#include "platform/Format.h"
#include "platform/Strings.h"

namespace {

// Drops corners lying closer than eps to the corner kept before them, then trailing corners
// closer than eps to the first one.
void cleanCorners(CFace& face, double eps)
{
    FaceCornerList& corners = face.corners;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        CHalfEdge* c = corners[i];
        if (kept > 0 && vertexDistance(c->vertex, corners[kept - 1]->vertex) < eps)
            delete c;
        else
            corners[kept++] = c;
    }
    while (kept >= 2 && vertexDistance(corners[kept - 1]->vertex, corners[0]->vertex) < eps) {
        delete corners[kept - 1];
        --kept;
    }
    corners.resize(kept);
}

} // namespace

void normalizeImportedModel(GFdoc& doc, bool warnLargeModel)
{
    CModel* const model = doc.model;
    if (model == nullptr)
        return;
    model->computeBoundingBox();
    const double t = 1e-4 * model->size;
    double eps = t;
    if (!(eps >= DBL_MIN)) // also NaN and minus infinity (a model without visible vertices)
        eps = DBL_MIN;
    if (eps > 0.05)
        eps = 0.05;
    double cell = std::min(t, 0.05);
    if (!(cell > 0.0))
        cell = 1.0;
    const double minArea = eps * eps;

    int verticesDeleted = 0, facesDeleted = 0, objectsDeleted = 0;
    std::vector<CModelObject*> emptied;
    // Per face: 0 still to be cleaned, 1 a triangle cleaned and kept, 2 a triangle to delete.
    std::vector<unsigned char> triangleState;
    std::vector<Sliver> slivers; // of the object's faces left out for want of area
    for (CModelObject* object : model->objects) {
        bool unlisted = false;
        // The corner lists of a large object get their room when they are filled (on several
        // threads, see listCornersSpread).
        const bool largeObject = object->faces.size() >= kMinSpreadListFaces;
        verticesDeleted += weldAndClearCornerLists(*object, bAutoMergeOrphanEdgesWhenOpenModel, eps, cell, !largeObject, unlisted);
        // Edge records are rebuilt below from the cleaned faces.
        for (CEdge* edge : object->edges)
            delete edge;
        object->edges.clear();

        // Triangles that keep all three corners are linked and measured on several threads
        // (each touches only its own face and corners); every other face, the deleting and the
        // corner lists follow in face order.
        std::vector<CFace*>& faces = object->faces;
        triangleState.assign(faces.size(), 0);
        parallelRanges(faces.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                CFace* face = faces[i];
                if (face->corners.size() != 3)
                    continue;
                CHalfEdge* const c0 = face->corners[0];
                CHalfEdge* const c1 = face->corners[1];
                CHalfEdge* const c2 = face->corners[2];
                if (vertexDistance(c1->vertex, c0->vertex) < eps || vertexDistance(c2->vertex, c1->vertex) < eps ||
                    vertexDistance(c2->vertex, c0->vertex) < eps)
                    continue;
                for (CHalfEdge* c : face->corners) {
                    c->edge = nullptr;
                    c->partner = nullptr;
                    c->joined = nullptr;
                }
                face->linkCorners();
                triangleState[i] = computeAreaAndPlane(*face, minArea) >= minArea ? 1 : 2;
            }
        });

        // The kept faces move up in the list, in order.
        std::size_t kept = 0;
        bool cornerToItself = false;
        // The corner lists of a large object are filled once the kept faces are known, on
        // several threads; when a corner starts at a vertex missing from the list, in order.
        const bool listLater = !unlisted && largeObject;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            CFace* face = faces[i];
            bool keep = triangleState[i] == 1;
            bool sliver = triangleState[i] == 2;
            if (triangleState[i] == 0) {
                for (CHalfEdge* c : face->corners) {
                    c->edge = nullptr;
                    c->partner = nullptr;
                    c->joined = nullptr;
                }
                cleanCorners(*face, eps);
                if (face->corners.size() >= 3) {
                    face->linkCorners();
                    keep = computeAreaAndPlane(*face, minArea) >= minArea;
                    sliver = !keep;
                }
            }
            if (keep) {
                if (!listLater) {
                    for (CHalfEdge* c : face->corners) {
                        c->vertex->adjacent.push_back(c);
                        cornerToItself = cornerToItself || c->next->vertex == c->vertex;
                    }
                }
                faces[kept++] = face;
            } else {
                if (sliver) {
                    slivers.emplace_back();
                    for (const CHalfEdge* c : face->corners)
                        slivers.back().push_back(c->vertex);
                }
                deleteFace(face);
                ++facesDeleted;
            }
        }
        faces.resize(kept);
        if (!slivers.empty()) {
            for (CHalfEdge* c : joinAcrossSlivers(*object, slivers))
                if (!listLater)
                    c->vertex->adjacent.push_back(c);
            slivers.clear();
        }
        CornerListIndex listIndex;
        if (listLater)
            cornerToItself = listCornersSpread(*object, listIndex);

        // The vertices in use move up in the list, in order.
        std::vector<CVertex*>& vertices = object->vertices;
        std::size_t used = 0;
        for (CVertex* v : vertices) {
            if (v->adjacent.empty()) {
                delete v;
                ++verticesDeleted;
            } else {
                vertices[used++] = v;
            }
        }
        // The index of the corner lists goes by the vertices' places, which holds while none
        // was deleted here.
        if (used != vertices.size())
            listIndex = CornerListIndex();
        vertices.resize(used);

        if (object->faces.empty()) {
            emptied.push_back(object);
        } else {
            // The lists of corners at each vertex were just built in face order.
            bool updated = false;
            if (cornerToItself || unlisted)
                linkHalfEdgesByVertices(*object);
            else
                updated = linkPartnersByAdjacency(*object, listIndex.usable() ? &listIndex : nullptr);
            if (splitSidesAtJunctions(*object, eps)) {
                // Rare: the sides split are linked again, with the rest where the pairs made
                // may not stand as they are.
                if (!relinkSplitSides(*object)) {
                    for (CEdge* edge : object->edges)
                        delete edge;
                    object->edges.clear();
                    for (CFace* face : object->faces)
                        for (CHalfEdge* c : face->corners) {
                            c->edge = nullptr;
                            c->partner = nullptr;
                            c->joined = nullptr;
                        }
                    linkHalfEdgesByVertices(*object);
                }
                updated = false;
            }
            const std::vector<CEdge*>& edges = object->edges;
            if (!updated)
                parallelRanges(edges.size(), kMinRecordsPerThread, [&edges](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        edges[i]->update();
                });
        }
    }
    removeModelObjects(*model, emptied);
    objectsDeleted += static_cast<int>(emptied.size());

    if (verticesDeleted > 0 || facesDeleted > 0 || objectsDeleted > 0)
        showMessage(170, MsgButtons::Ok, MsgIcon::Information, {verticesDeleted, facesDeleted, objectsDeleted});

    if (warnLargeModel && bDispFirstFaceNumCheckAlartDialog) {
        long long faceCount = 0;
        for (const CModelObject* object : model->objects)
            faceCount += static_cast<long long>(object->faces.size());
        if (faceCount > 500) {
            if (coreUi().messageWithCheckBox(171, formatString(171, {faceCount})))
                bDispFirstFaceNumCheckAlartDialog = false;
        }
    }
}
