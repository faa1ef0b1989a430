#include "core/model/Model.h"

#include <cmath>
#include <unordered_set>

// Records of the half-edge model: construction, destruction, the corner ring and deep copies.

// The record pool hands out memory aligned on eight bytes.
static_assert(alignof(CVertex) <= 8 && alignof(CHalfEdge) <= 8 && alignof(CEdge) <= 8 && alignof(CFace) <= 8);
// The fields are ordered so that the records carry no padding beyond their end (a change that
// grows a record shows here).
static_assert(sizeof(void*) != 8 ||
              (sizeof(CVertex) == 96 && sizeof(CHalfEdge) == 144 && sizeof(CEdge) == 88 && sizeof(CFace) == 104));

namespace {

double (*g_flapHeightProvider)() = nullptr;

} // namespace

double defaultFlapHeight()
{
    if (g_flapHeightProvider == nullptr)
        return kFallbackFlapHeight;
    const double h = g_flapHeightProvider();
    return std::isfinite(h) ? h : kFallbackFlapHeight;
}

void setDefaultFlapHeightProvider(double (*provider)())
{
    g_flapHeightProvider = provider;
}

// ---------------------------------------------------------------------------------------------
// CHalfEdge

CHalfEdge::CHalfEdge(CVertex* start, CFace* owner) : CHalfEdge(start, owner, defaultFlapHeight()) {}

CHalfEdge::CHalfEdge(CVertex* start, CFace* owner, double flapHeight_) : vertex(start), face(owner)
{
    flapHeight = flapHeight_;
}

// ---------------------------------------------------------------------------------------------
// CFace

void CFace::linkCorners()
{
    const std::size_t n = corners.size();
    if (n == 0)
        return;
    // Only a quadrilateral turns: after one turn its diagonals leave it where it is, so linking
    // again (a reload) keeps the order. A larger face is left in its order, which would otherwise
    // turn once more on every reload.
    if (n == 4) {
        const qvx::Vec3 p0 = corners[0]->vertex->pos();
        const qvx::Vec3 p1 = corners[1]->vertex->pos();
        const qvx::Vec3 p2 = corners[2]->vertex->pos();
        const qvx::Vec3 p3 = corners[3]->vertex->pos();
        // A fan from corner 0 then splits along the shorter diagonal.
        if (qvx::distance(p0, p2) > qvx::distance(p1, p3)) {
            CHalfEdge* first = corners[0];
            corners.erase(corners.begin());
            corners.push_back(first);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        corners[i]->next = corners[(i + 1) % n];
    }
}

// ---------------------------------------------------------------------------------------------
// Objects and the model

CModelObject::~CModelObject()
{
    for (CFace* f : faces)
        deleteFace(f);
    for (CEdge* e : edges)
        delete e;
    for (CVertex* v : vertices)
        delete v;
}

void deleteModelObject(CModelObject* object)
{
    delete object;
}

void deleteFace(CFace* face)
{
    if (face == nullptr)
        return;
    for (CHalfEdge* c : face->corners)
        delete c;
    delete face;
}

CModel::CModel(GFdoc* doc) : document(doc)
{
    const float grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        greyMaterial.ambient[i] = grey[i];
        greyMaterial.diffuse[i] = grey[i];
        greyMaterial.emission[i] = black[i];
        greyMaterial.specular[i] = black[i];
    }
    greyMaterial.shininess = 0.0f;
    for (int i = 0; i < 3; ++i)
        greyMaterial.displayColour[i] = 0.6f;
}

CModel::~CModel()
{
    for (CModelObject* o : objects)
        deleteModelObject(o);
    for (CMaterial* m : materials)
        delete m;
}

CMaterial& CModel::faceMaterial(const CFace& face)
{
    if (face.materialIndex >= 0 && static_cast<std::size_t>(face.materialIndex) < materials.size())
        return *materials[static_cast<std::size_t>(face.materialIndex)];
    return defaultMaterial;
}

const qvx::Mat4& CFace::animMatrix() const
{
    static const qvx::Mat4 unposed; // all 0
    return animMatrix_ ? *animMatrix_ : unposed;
}

qvx::Mat4& CFace::poseMatrix()
{
    if (!animMatrix_)
        animMatrix_ = std::make_unique<qvx::Mat4>();
    return *animMatrix_;
}

// ---------------------------------------------------------------------------------------------
// Deep copies

namespace {

// Copy of a face with new corners (in the source's order) on the copies of its vertices, before
// its corners are linked.
CFace* copyFaceUnlinked(CModelObject* owner, const CFace& source)
{
    auto* face = new CFace(owner);
    face->normal = source.normal;
    face->planeOffset = source.planeOffset;
    face->materialIndex = source.materialIndex;
    face->flag = source.flag;
    face->corners.reserve(source.corners.size());
    for (const CHalfEdge* q : source.corners) {
        auto* r = new CHalfEdge(q->vertex->copyLink, face, q->flapHeight);
        r->u = q->u;
        r->v = q->v;
        static_cast<CFlapBlock&>(*r) = q->flapBlock();
        r->flapFlag = q->flapFlag;
        r->setLineColourIndex(q->lineColourIndex());
        r->shade = q->shade;
        face->corners.push_back(r);
    }
    return face;
}

// Puts each copied corner in its source corner's place in the copy of the source corner's edge
// (copies are[i] of sources[i], their corners in the same order), then links the copied edges'
// corners to them as partners.
void linkCopiedCorners(const std::vector<CFace*>& sources, const CFace* const* copies,
                       const std::vector<CEdge*>& sourceEdges)
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const CFace& f = *sources[i];
        const CFace& g = *copies[i];
        for (std::size_t k = 0; k < f.corners.size(); ++k) {
            const CHalfEdge* q = f.corners[k];
            CEdge* e = q->edge != nullptr ? q->edge->copyLink : nullptr;
            if (e == nullptr)
                continue;
            if (q->edge->halfEdgeA == q)
                e->halfEdgeA = g.corners[k];
            if (q->edge->halfEdgeB == q)
                e->halfEdgeB = g.corners[k];
        }
    }
    for (const CEdge* source : sourceEdges) {
        CEdge* edge = source->copyLink;
        if (edge->halfEdgeA) {
            edge->halfEdgeA->edge = edge;
            edge->halfEdgeA->partner = edge->halfEdgeB;
        }
        if (edge->halfEdgeB) {
            edge->halfEdgeB->edge = edge;
            edge->halfEdgeB->partner = edge->halfEdgeA;
        }
    }
}

} // namespace

CFace* copyFace(CModelObject* owner, const CFace& source)
{
    CFace* face = copyFaceUnlinked(owner, source);
    face->linkCorners();
    return face;
}

CEdge* copyEdge(const CEdge& source)
{
    auto* edge = new CEdge;
    edge->vertexA = source.vertexA ? source.vertexA->copyLink : nullptr;
    edge->vertexB = source.vertexB ? source.vertexB->copyLink : nullptr;
    edge->length = source.length;
    edge->foldAngle = source.foldAngle;
    edge->convex = source.convex;
    edge->edgeId = source.edgeId;
    edge->kind = source.kind;
    edge->subdivMark = source.subdivMark;
    edge->joinKey = source.joinKey;
    source.copyLink = edge;
    return edge;
}

namespace {

const CModelObject* edgeObject(const CEdge& e)
{
    const CHalfEdge* h = e.halfEdgeA != nullptr ? e.halfEdgeA : e.halfEdgeB;
    return h != nullptr && h->face != nullptr ? h->face->object : nullptr;
}

// Appends copies of the source's vertices, faces and edges to `target` (whose owner is set),
// then links the copies' mirrors among the records copied in this pass.
void copyObjectRecordsInto(CModelObject& target, const CModelObject& source)
{
    // Clear stale links so that a mirror outside this copy is recognised as such.
    for (CEdge* e : source.edges)
        e->copyLink = nullptr;
    target.vertices.reserve(target.vertices.size() + source.vertices.size());
    for (CVertex* v : source.vertices) {
        auto* copy = new CVertex(v->x, v->y, v->z);
        v->copyLink = copy;
        target.vertices.push_back(copy);
    }
    const std::size_t firstFace = target.faces.size();
    target.faces.reserve(target.faces.size() + source.faces.size());
    for (CFace* f : source.faces)
        target.faces.push_back(copyFaceUnlinked(&target, *f));
    target.edges.reserve(target.edges.size() + source.edges.size());
    for (CEdge* e : source.edges)
        target.edges.push_back(copyEdge(*e));
    linkCopiedCorners(source.faces, target.faces.data() + firstFace, source.edges);
    for (std::size_t i = firstFace; i < target.faces.size(); ++i)
        target.faces[i]->linkCorners();
    for (CEdge* e : source.edges) {
        const CEdge* m = e->mirror;
        if (m != nullptr && m->copyLink != nullptr && edgeObject(*m) == &source)
            e->copyLink->mirror = m->copyLink;
    }
}

} // namespace

CModelObject* copyModelObject(CModel* owner, const CModelObject& source)
{
    auto* object = new CModelObject(owner);
    object->name = source.name;
    object->visible = source.visible;
    copyObjectRecordsInto(*object, source);
    return object;
}

CModel* copyModel(const CModel& source)
{
    auto* model = new CModel(nullptr);
    model->objects.reserve(source.objects.size());
    for (CModelObject* o : source.objects)
        model->objects.push_back(copyModelObject(model, *o));
    model->orientation = source.orientation;
    model->invertedFaces = source.invertedFaces;
    model->uFlipped = source.uFlipped;
    model->vFlipped = source.vFlipped;
    model->highlightMaterial = source.highlightMaterial;
    for (CModelObject* o : source.objects)
        for (CEdge* e : o->edges)
            e->copyLink->mirror = e->mirror != nullptr ? e->mirror->copyLink : nullptr;
    return model;
}

void mergeObjectsIntoFirst(CModel& model)
{
    if (model.objects.size() < 2)
        return;
    CModelObject& first = *model.objects.front();
    for (std::size_t i = 1; i < model.objects.size(); ++i)
        copyObjectRecordsInto(first, *model.objects[i]);
    // Mirror links between different former objects: relink through the copies.
    for (std::size_t i = 1; i < model.objects.size(); ++i) {
        for (CEdge* e : model.objects[i]->edges) {
            if (e->mirror == nullptr)
                continue;
            CEdge* target = e->mirror->copyLink;
            // A mirror in the first object was never copied: link to it directly.
            if (edgeObject(*e->mirror) == &first)
                target = e->mirror;
            if (target != nullptr && e->copyLink != nullptr) {
                e->copyLink->mirror = target;
                target->mirror = e->copyLink;
            }
        }
    }
    for (std::size_t i = 1; i < model.objects.size(); ++i)
        deleteModelObject(model.objects[i]);
    model.objects.resize(1);
}

void removeModelObject(CModel& model, CModelObject* object)
{
    if (object != nullptr)
        removeModelObjects(model, {object});
}

void removeModelObjects(CModel& model, const std::vector<CModelObject*>& objects)
{
    if (objects.empty())
        return;
    const std::unordered_set<const CModelObject*> removed(objects.begin(), objects.end());
    for (CModelObject* o : model.objects)
        for (CEdge* e : o->edges)
            if (e->mirror != nullptr && removed.count(edgeObject(*e->mirror)) > 0)
                e->mirror = nullptr;
    std::size_t kept = 0;
    for (CModelObject* o : model.objects) {
        if (removed.count(o) > 0)
            deleteModelObject(o);
        else
            model.objects[kept++] = o;
    }
    model.objects.resize(kept);
}
