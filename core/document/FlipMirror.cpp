#include "core/document/FlipMirror.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"

namespace {

// What belongs to a side of a face rather than to its start vertex.
struct SideData {
    CEdge* edge = nullptr;
    CHalfEdge* partner = nullptr;
    CHalfEdge* joined = nullptr;
    CPartEdge* partEdge = nullptr;
    CFlapBlock flap;
    bool flapFlag = false;
    std::uint32_t lineColour = colourtable::kDefault; // index in the colour table
};

SideData takeSide(const CHalfEdge& c)
{
    SideData s;
    s.edge = c.edge;
    s.partner = c.partner;
    s.joined = c.joined;
    s.partEdge = c.partEdge;
    s.flap = c.flapBlock();
    s.flapFlag = c.flapFlag;
    s.lineColour = c.lineColourIndex();
    return s;
}

// The side now runs the other way: what lay at its end lies at its start.
void giveSide(CHalfEdge& c, const SideData& s)
{
    c.edge = s.edge;
    c.partner = s.partner;
    c.joined = s.joined;
    c.partEdge = s.partEdge;
    static_cast<CFlapBlock&>(c) = s.flap;
    std::swap(c.flapAngleEnd, c.flapAngleStart);
    std::swap(c.mergedAtStart, c.mergedAtEnd);
    c.flapFlag = s.flapFlag;
    c.setLineColourIndex(s.lineColour);
}

template <typename T>
T* remap(T* p, const std::unordered_map<const CHalfEdge*, CHalfEdge*>& moved)
{
    const auto it = moved.find(p);
    return it != moved.end() ? it->second : p;
}

// Gives every side of a face in the set whose partner lies outside the set an edge of its own;
// the outside corner keeps the shared edge as a border edge.
void separateFromOutside(const std::unordered_set<const CFace*>& set)
{
    for (const CFace* f : set) {
        for (CHalfEdge* c : f->corners) {
            CHalfEdge* p = c->partner;
            if (p == nullptr || set.count(p->face) != 0)
                continue;
            CEdge* shared = c->edge;
            if (c->joined == p) {
                c->joined = nullptr;
                p->joined = nullptr;
            }
            c->partner = nullptr;
            p->partner = nullptr;
            auto* own = new CEdge(c, nullptr, c->vertex, c->next->vertex);
            if (shared != nullptr) {
                own->kind = shared->kind;
                own->subdivMark = shared->subdivMark;
                shared->halfEdgeA = p;
                shared->halfEdgeB = nullptr;
                shared->vertexA = p->vertex;
                shared->vertexB = p->next != nullptr ? p->next->vertex : nullptr;
            }
            c->edge = own;
            if (c->partEdge != nullptr && c->partEdge->thisSide == c)
                c->partEdge->modelEdge = own;
            f->object->edges.push_back(own);
        }
    }
}

// Partners every border side of a face in the set with an opposite border side outside the
// set; the outside side's edge becomes the shared one and the side's own edge is freed.
void relinkWithOutside(const std::unordered_set<const CFace*>& set, CModel* model)
{
    std::unordered_set<const CEdge*> freed;
    for (const CFace* f : set) {
        for (CHalfEdge* c : f->corners) {
            if (c->partner != nullptr || c->next == nullptr)
                continue;
            CHalfEdge* match = nullptr;
            for (CHalfEdge* p : c->next->vertex->adjacent)
                if (p->partner == nullptr && p->next != nullptr && p->next->vertex == c->vertex &&
                    set.count(p->face) == 0 && p->face->object == f->object && p->edge != nullptr) {
                    match = p;
                    break;
                }
            if (match == nullptr)
                continue;
            CEdge* own = c->edge;
            CEdge* shared = match->edge;
            shared->halfEdgeB = c;
            c->partner = match;
            match->partner = c;
            c->edge = shared;
            if (c->partEdge != nullptr && c->partEdge->modelEdge == own)
                c->partEdge->modelEdge = shared;
            if (own != nullptr && own != shared) {
                eraseElement(f->object->edges, static_cast<const CEdge*>(own));
                freed.insert(own);
            }
        }
    }
    if (freed.empty())
        return;
    if (model != nullptr)
        for (CModelObject* o : model->objects)
            for (CEdge* e : o->edges)
                if (e->mirror != nullptr && freed.count(e->mirror) != 0)
                    e->mirror = nullptr;
    for (const CEdge* e : freed)
        delete e;
}

// Reverses the corner order of every face of the set, moving each side's data to the corner
// that now starts it, and keeps the links of edges, partners, folds and part edges consistent.
void reverseFaces(const std::vector<CFace*>& faces)
{
    std::unordered_map<const CHalfEdge*, CHalfEdge*> moved; // old holder of a side -> new holder
    std::vector<std::pair<CHalfEdge*, SideData>> sides;
    for (CFace* f : faces) {
        const std::size_t n = f->corners.size();
        if (n < 3)
            continue;
        std::vector<SideData> data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = takeSide(*f->corners[i]);
        std::vector<CHalfEdge*> old(f->corners.begin(), f->corners.end());
        std::reverse(f->corners.begin(), f->corners.end());
        for (std::size_t i = 0; i < n; ++i) {
            f->corners[i]->next = f->corners[(i + 1) % n];
        }
        // The corner at vertex i now starts the side that old corner i - 1 started.
        for (std::size_t i = 0; i < n; ++i) {
            CHalfEdge* holder = old[i];
            const std::size_t from = (i + n - 1) % n;
            moved[old[from]] = holder;
            sides.emplace_back(holder, data[from]);
        }
    }
    for (auto& [holder, side] : sides)
        giveSide(*holder, side);
    std::unordered_set<CEdge*> edges;
    std::unordered_set<CPartEdge*> records;
    for (auto& [holder, side] : sides) {
        holder->partner = remap(holder->partner, moved);
        holder->joined = remap(holder->joined, moved);
        if (holder->edge != nullptr)
            edges.insert(holder->edge);
        if (holder->partEdge != nullptr)
            records.insert(holder->partEdge);
    }
    for (CEdge* e : edges) {
        e->halfEdgeA = remap(e->halfEdgeA, moved);
        e->halfEdgeB = remap(e->halfEdgeB, moved);
        if (e->halfEdgeA != nullptr && e->halfEdgeA->next != nullptr) {
            e->vertexA = e->halfEdgeA->vertex;
            e->vertexB = e->halfEdgeA->next->vertex;
        }
    }
    for (CPartEdge* r : records) {
        r->thisSide = remap(r->thisSide, moved);
        r->joinedSide = remap(r->joinedSide, moved);
    }
    for (CFace* f : faces)
        f->computePlane();
    for (CEdge* e : edges)
        e->update();
}

// x -> width - x for the corners of the given faces of the part (all faces when null).
void mirrorIn2D(TKpart& part, const std::unordered_set<const CFace*>* only)
{
    for (CFace* f : part.faces) {
        if (only != nullptr && only->count(f) == 0)
            continue;
        for (CHalfEdge* c : f->corners)
            c->pos2D.x = part.width - c->pos2D.x;
    }
}

} // namespace

void flipPartFaces(const std::set<CFace*>& faces)
{
    if (faces.empty())
        return;
    std::unordered_set<const CFace*> set(faces.begin(), faces.end());
    std::vector<CFace*> ordered(faces.begin(), faces.end());
    CModel* model = ordered.front()->object != nullptr ? ordered.front()->object->model : nullptr;
    separateFromOutside(set);
    reverseFaces(ordered);
    relinkWithOutside(set, model);
    std::vector<TKpart*> parts;
    for (CFace* f : ordered)
        if (f->part != nullptr && std::find(parts.begin(), parts.end(), f->part) == parts.end())
            parts.push_back(f->part);
    for (TKpart* part : parts) {
        mirrorIn2D(*part, &set);
        part->updateBounds();
    }
}

void mirrorModelAndPattern()
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return;
    CModel& model = *doc->model;
    std::vector<CFace*> all;
    for (CModelObject* o : model.objects) {
        for (CVertex* v : o->vertices)
            v->x = -v->x;
        all.insert(all.end(), o->faces.begin(), o->faces.end());
    }
    reverseFaces(all);
    model.computeBoundingBox();
    // What the 3D view draws from follows: the corners' shades and, with the parts shown
    // apart, the places of the corners, which were kept for the unmirrored vertices.
    model.computeVertexShading();
    model.updateDisplayPositions();
    if (doc->pattern == nullptr)
        return;
    // Boxes are mirrored within the extent as it stands, so that a second call with the same
    // extent gives back the layout; images keep their places.
    const PatternExtent e = doc->pattern->extent;
    const auto mirrorBox = [&e](TKelement& element) { element.x = e.x + e.width - element.x - element.width; };
    for (TKpart* part : doc->pattern->parts) {
        mirrorIn2D(*part, nullptr);
        part->updateBounds();
        mirrorBox(*part);
    }
    for (TKstring* text : doc->pattern->texts)
        mirrorBox(*text);
    doc->pattern->mirrored = !doc->pattern->mirrored;
}
