/*
 * Lays model faces out flat as parts of a pattern, or makes a one-face square part directly. The
 * unfolding puts the first face in its own plane, then turns each further face about the edge it
 * shares with one already placed. Edge records come after that, because only the finished tree
 * tells which sides are folds. New parts, faces, vertices and edge records go into the lists of
 * the pattern, object or part. A flap is added later, through a part's edge records.
 */
#include "tests/support/PatternFixtures.h"

#include <algorithm>
#include <deque>
#include <map>

#include "core/pattern/Flaps.h"

namespace patternfix {

CurrentDocument::CurrentDocument() : doc_(new GFdoc), previous_(g_pGFdoc)
{
    g_pGFdoc = doc_;
}

CurrentDocument::~CurrentDocument()
{
    // The global is put back before the delete, so it does not point at a freed document. Nested
    // objects must end in reverse order of creation, or an outer document already deleted would be
    // put back.
    g_pGFdoc = previous_;
    delete doc_;
}

namespace {

// Coordinates of the face's corners in an orthonormal frame of its plane whose origin is the
// vertex of `start` and whose x axis runs along start's edge.
std::map<const CHalfEdge*, qvx::Vec2> localFrame(const CFace& face, const CHalfEdge& start)
{
    // With corners counter-clockwise about the normal, the face's inside borders start's edge on
    // the positive y side. Lengths are kept only if the normal has length 1, and start's edge must
    // not have length zero.
    const qvx::Vec3 o = start.vertex->pos();
    qvx::Vec3 u = start.next->vertex->pos() - o;
    u.normalize();
    const qvx::Vec3 v = qvx::cross(face.normal, u);
    std::map<const CHalfEdge*, qvx::Vec2> local;
    for (const CHalfEdge* c : face.corners) {
        const qvx::Vec3 d = c->vertex->pos() - o;
        local[c] = {qvx::dot(d, u), qvx::dot(d, v)};
    }
    return local;
}

} // namespace

TKpart* layOutPart(CPattern& pattern, const std::vector<CFace*>& faces)
{
    auto* part = new TKpart(&pattern, faces.empty() ? nullptr : faces.front()->object);
    pattern.parts.push_back(part);
    part->faces = faces;
    if (faces.empty())
        return part;
    // Being a key marks a face as one of the given ones; the value tells whether it has its place.
    // Partners outside the list are thereby left alone.
    std::map<const CFace*, bool> placed;
    for (CFace* f : faces) {
        f->part = part;
        placed[f] = false;
    }
    CFace* root = faces.front();
    for (const auto& [c, p] : localFrame(*root, *root->corners.front()))
        const_cast<CHalfEdge*>(c)->pos2D = p;
    placed[root] = true;
    std::deque<CFace*> queue{root};
    while (!queue.empty()) {
        CFace* parent = queue.front();
        queue.pop_front();
        for (CHalfEdge* c : parent->corners) {
            CHalfEdge* q = c->partner;
            if (q == nullptr || placed.count(q->face) == 0 || placed[q->face])
                continue;
            // q runs from c's end (B) to c's start (A): map B, A of the child onto the parent's.
            const qvx::Vec2 b = c->next->pos2D;
            // Example: for a unit square with c from (1, 0) to (1, 1), b is (1, 1) and dir is (0,
            // -1). The neighbour's local corner (1, 1) then lands on (2, 0), outside the parent.
            qvx::Vec2 dir = c->pos2D - b;
            dir.normalize();
            for (const auto& [corner, l] : localFrame(*q->face, *q))
                const_cast<CHalfEdge*>(corner)->pos2D = b + qvx::Vec2(l.x * dir.x - l.y * dir.y, l.x * dir.y + l.y * dir.x);
            // Only links of the tree are joined. A partner link between two faces already placed
            // stays open, which is what lets a closed mesh lie flat.
            c->joined = q;
            q->joined = c;
            placed[q->face] = true;
            queue.push_back(q->face);
        }
    }
    for (CFace* f : faces) {
        for (CHalfEdge* c : f->corners) {
            // The second side of a fold takes the first side's record: a closed cube has 24
            // corners and 5 folds, so 19 records. This relies on corners arriving without joins or
            // records from an earlier layout.
            if (c->joined != nullptr && c->joined->partEdge != nullptr) {
                c->partEdge = c->joined->partEdge;
                continue;
            }
            auto* record = new CPartEdge;
            record->thisSide = c;
            record->joinedSide = c->joined;
            record->modelEdge = c->edge;
            c->partEdge = record;
            part->edges.push_back(record);
        }
    }
    part->updateBounds();
    return part;
}

std::vector<CFace*> allFaces(const CModel& model)
{
    std::vector<CFace*> faces;
    for (const CModelObject* o : model.objects)
        faces.insert(faces.end(), o->faces.begin(), o->faces.end());
    return faces;
}

TKpart* squarePart(CPattern& pattern, CModelObject& object, double x, double y, double side)
{
    auto* face = new CFace(&object);
    object.faces.push_back(face);
    const qvx::Vec2 corners[4] = {{0, 0}, {0, side}, {side, side}, {side, 0}};
    for (const qvx::Vec2& p : corners) {
        auto* v = new CVertex(x + p.x, 0.0, y + p.y);
        object.vertices.push_back(v);
        auto* c = new CHalfEdge(v, face);
        c->pos2D = p;
        face->corners.push_back(c);
    }
    // The ring is closed in a second pass, since a corner's successor does not exist yet while the
    // corners are being made.
    for (std::size_t i = 0; i < 4; ++i) {
        face->corners[i]->next = face->corners[(i + 1) % 4];
    }
    face->normal = {0, -1, 0};
    auto* part = new TKpart(&pattern, &object);
    pattern.parts.push_back(part);
    part->faces.push_back(face);
    face->part = part;
    for (CHalfEdge* c : face->corners) {
        c->hasFlap = false;
        auto* record = new CPartEdge;
        record->thisSide = c;
        record->lineKind = kLineCut;
        c->partEdge = record;
        part->edges.push_back(record);
    }
    part->x = x;
    part->y = y;
    part->width = side;
    part->height = side;
    return part;
}

void giveFlap(TKpart& part, int index, double height)
{
    // The index works as a side number because squarePart adds one record per corner, in corner
    // order. It must be 0 to 3 there; nothing checks it.
    CPartEdge* record = part.edges[static_cast<std::size_t>(index)];
    CHalfEdge* c = record->thisSide;
    c->hasFlap = true;
    c->flapHeight = height;
    c->mergedAtStart = c->mergedAtEnd = false;
    record->lineKind = kLineFlapMountain;
    part.updateBounds(); // the box takes in the flap; the corners stay where they are on the page
}

} // namespace patternfix
