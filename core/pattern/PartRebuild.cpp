/*
 * Recomputes the pos2D of a part's corners from the 3D vertex positions. rebuildPartFromModel
 * saves the old places, lays one root face and walks across the joined half-edges, fitting each
 * further face against one already placed; faces the walk cannot reach start again from their old
 * places. The result is then turned and shifted as a whole to match the old one, candidate folds
 * that do not meet are cut, and fans that still disagree are averaged. The steps share the used
 * and workMark flags and rely on faces being visited in list order.
 */
#include "core/pattern/PartRebuild.h"

#include <algorithm>
#include <cmath>

#include "core/model/Model.h"
#include "core/pattern/CornerWalk.h"
#include "core/pattern/Pattern.h"

namespace {

// Lengths below this give no usable direction, so the code falls back to +x or to no turn instead
// of dividing by them.
constexpr double kTiny = 1e-12;
// Ends the fan walks when damaged links run in a circle that misses the starting corner.
constexpr std::size_t kMaxFan = 100000;

// Flat positions of the face's corners in a local frame: corner 0 at the origin, corner 1 on +x.
// `p` holds the face's corner count of zero points.
void localFlatPositions(const CFace& face, double s, bool side, qvx::Vec2* p)
{
    const std::size_t n = face.corners.size();
    if (n < 2)
        return;
    const qvx::Vec3 v0 = face.corners[0]->vertex->pos();
    p[1] = {qvx::distance(face.corners[1]->vertex->pos(), v0) * s, 0.0};
    for (std::size_t i = 2; i < n; ++i) {
        const qvx::Vec3 vi = face.corners[i]->vertex->pos();
        const qvx::Vec3 vp = face.corners[i - 1]->vertex->pos();
        // Corners 0, i - 1 and i form a triangle whose sides come from the model, so the face is
        // built as a fan about corner 0. Model sides 3, 4 and 5 at scale 2 give 6, 8 and 10.
        qvx::triangleApexFromSides(p[i], p[0], p[i - 1], qvx::distance(vi, vp) * s, qvx::distance(vi, v0) * s, side);
    }
}

// Room for the points of a face: on the stack for the usual small faces.
class FacePoints {
public:
    explicit FacePoints(std::size_t n)
    {
        if (n > kInline) {
            heap_.resize(n);
            data_ = heap_.data();
        }
    }
    qvx::Vec2* data() { return data_; }
    qvx::Vec2& operator[](std::size_t i) { return data_[i]; }

private:
    static constexpr std::size_t kInline = 8;
    qvx::Vec2 inline_[kInline];
    std::vector<qvx::Vec2> heap_;
    qvx::Vec2* data_ = inline_;
};

double angleOf(const qvx::Vec2& v)
{
    return std::atan2(v.y, v.x);
}

} // namespace

double signedArea2D(const CFace& face)
{
    const std::size_t n = face.corners.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const qvx::Vec2& a = face.corners[i]->pos2D;
        // The modulo closes the outline by pairing the last corner with corner 0. A unit square
        // listed counter-clockwise sums to 2 and gives 1; listed clockwise it gives -1.
        const qvx::Vec2& b = face.corners[(i + 1) % n]->pos2D;
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

void layFlat(CFace& face, const qvx::Vec2& first, const qvx::Vec2& second, double s, bool side)
{
    const std::size_t n = face.corners.size();
    if (n < 2)
        return;
    CHalfEdge* c0 = face.corners[0];
    CHalfEdge* c1 = face.corners[1];
    // Both points are read before any corner is written, so a caller may pass the corners' own
    // pos2D. Only the direction towards second counts; the side's length comes from the model.
    const qvx::Vec2 a = first;
    qvx::Vec2 d = second - a;
    const double len = d.length();
    d = len >= kTiny ? d / len : qvx::Vec2(1.0, 0.0);
    const qvx::Vec3 v0 = c0->vertex->pos();
    c0->pos2D = a;
    c1->pos2D = a + d * (qvx::distance(c1->vertex->pos(), v0) * s);
    for (std::size_t i = 2; i < n; ++i) {
        CHalfEdge* ci = face.corners[i];
        const qvx::Vec3 vi = ci->vertex->pos();
        const qvx::Vec3 vp = face.corners[i - 1]->vertex->pos();
        qvx::triangleApexFromSides(ci->pos2D, c0->pos2D, face.corners[i - 1]->pos2D, qvx::distance(vi, vp) * s,
                                   qvx::distance(vi, v0) * s, side);
    }
}

void layFaceAcrossJoin(CHalfEdge& h, double s, bool side)
{
    CHalfEdge* g = h.joined;
    CFace* face = h.face;
    if (g == nullptr || face == nullptr || g->next == nullptr)
        return;
    const std::size_t n = face->corners.size();
    if (n < 2)
        return;
    FacePoints p(n);
    localFlatPositions(*face, s, side, p.data());
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (face->corners[i]->edge == h.edge) {
            k = i;
            break;
        }
    // The two half-edges of a fold run in opposite directions, so h starts where g ends: p[k]
    // belongs on g->next and the corner after it on g. An edge at 0 degrees meeting a target at 90
    // degrees gives a turn of 90.
    const qvx::Vec2 e = p[(k + 1) % n] - p[k];
    const qvx::Vec2 anchor = g->next->pos2D;
    const qvx::Vec2 target = g->pos2D - anchor;
    const double turn = e.length() > kTiny && target.length() > kTiny ? angleOf(target) - angleOf(e) : 0.0;
    for (std::size_t i = 0; i < n; ++i)
        face->corners[i]->pos2D = rotateVector(p[i] - p[k], turn) + anchor;
    // The shared corners take g's values exactly, so rounding in the rotation does not open a gap
    // along the fold.
    h.pos2D = g->next->pos2D;
    if (h.next != nullptr)
        h.next->pos2D = g->pos2D;
}

void collectJoinedFan(CHalfEdge* c, std::vector<CHalfEdge*>& out)
{
    out.clear();
    if (c == nullptr)
        return;
    out.push_back(c);
    CHalfEdge* r = c;
    bool closed = false;
    while (r->joined != nullptr && out.size() <= kMaxFan) {
        // Crossing the fold and stepping to next gives the neighbouring face's corner at the same
        // vertex.
        r = r->joined->next;
        if (r == nullptr)
            break;
        if (r == c) {
            closed = true;
            break;
        }
        out.push_back(r);
    }
    if (closed || (r != nullptr && r->joined != nullptr))
        return; // closed fan, or the bound was reached
    // The first walk ended at an open side, so corners on the other side of c may still be
    // missing; going through prev collects them in the opposite direction.
    CHalfEdge* o = c;
    for (CHalfEdge* before = o->prev(); before != nullptr && before->joined != nullptr && out.size() <= kMaxFan;
         before = o->prev()) {
        o = before->joined;
        if (o == c)
            return;
        out.push_back(o);
    }
}

namespace {

// averageJoinedFan with the fan list kept by the caller.
void averageJoinedFan(CHalfEdge* c, std::vector<CHalfEdge*>& fan)
{
    collectJoinedFan(c, fan);
    if (fan.size() < 2)
        return;
    qvx::Vec2 mean;
    for (const CHalfEdge* h : fan)
        mean += h->pos2D;
    mean /= static_cast<double>(fan.size());
    for (CHalfEdge* h : fan)
        h->pos2D = mean;
}

} // namespace

void averageJoinedFan(CHalfEdge* c)
{
    std::vector<CHalfEdge*> fan;
    averageJoinedFan(c, fan);
}

void rebuildPartFromModel(TKpart& part, const std::vector<CHalfEdge*>* candidates, double tolerance)
{
    if (part.faces.empty())
        return;
    // The walks over the part ask for the faces ahead (a large part's faces lie all over the
    // record pool). The corners' work marks flag the folds that are not followed. The corners'
    // old places are kept face after face (face i's from oldFirst[i] on).
    std::vector<qvx::Vec2> oldPos;
    std::vector<std::size_t> oldFirst;
    oldFirst.reserve(part.faces.size());
    forEachFace(part.faces, [&](CFace* f) {
        f->used = false;
        oldFirst.push_back(oldPos.size());
        for (CHalfEdge* c : f->corners) {
            oldPos.push_back(c->pos2D);
            c->workMark = false;
        }
    });
    const double s = part.ownerPattern != nullptr ? part.ownerPattern->patternScale : 1.0;
    // Lays faces[i] flat from the old places of its first two corners.
    auto layFaceFlat = [&](std::size_t i, bool side) {
        CFace& face = *part.faces[i];
        const std::size_t base = oldFirst[i];
        const std::size_t second = face.corners.size() > 1 ? base + 1 : base;
        layFlat(face, oldPos[base], oldPos[second], s, side);
    };

    CFace* root = part.findCentralFace();
    std::size_t rootIndex =
        static_cast<std::size_t>(std::find(part.faces.begin(), part.faces.end(), root) - part.faces.begin());
    if (rootIndex == part.faces.size()) {
        rootIndex = 0;
        root = part.faces.front();
    }
    const double oldArea = signedArea2D(*root);
    bool side = true;
    layFaceFlat(rootIndex, side);
    // A negative product means the winding flipped, for example 12 before and -12 now. The side
    // that keeps the root's winding is then used for the later faces too, so the part does not
    // come out mirrored.
    if (signedArea2D(*root) * oldArea < 0.0) {
        side = false;
        layFaceFlat(rootIndex, side);
    }

    // The candidates lie in the part (the near-edge join finds them there), but the marks are
    // only read on the part's corners: any other flagged corner is harmless and cleared below.
    if (candidates != nullptr)
        for (CHalfEdge* h : *candidates) {
            // Both halves are marked, because the walk may reach the fold from either face.
            h->workMark = true;
            if (h->joined != nullptr)
                h->joined->workMark = true;
        }

    root->used = true;
    std::vector<CFace*> stack{root};
    std::size_t placed = 1;
    std::size_t nextUnplaced = 0;
    for (;;) {
        while (!stack.empty()) {
            CFace* face = stack.back();
            stack.pop_back();
            for (CHalfEdge* c : face->corners) {
                CHalfEdge* j = c->joined;
                if (j == nullptr || c->workMark)
                    continue;
                CFace* f = j->face;
                // A face already placed is not laid again. Where folds form a ring, the fold that
                // closes it is therefore left with whatever gap results, and the steps at the end
                // deal with it.
                if (f == nullptr || f->used || f->part != &part)
                    continue;
                layFaceAcrossJoin(*j, s, side);
                f->used = true;
                ++placed;
                stack.push_back(f);
            }
        }
        if (placed >= part.faces.size())
            break;
        // used never goes back to false during the walk, so this index only moves forward and the
        // whole search passes over the list once.
        while (nextUnplaced < part.faces.size() && part.faces[nextUnplaced]->used)
            ++nextUnplaced;
        if (nextUnplaced >= part.faces.size())
            break;
        CFace* alone = part.faces[nextUnplaced];
        layFaceFlat(nextUnplaced, side);
        alone->used = true;
        ++placed;
        stack.push_back(alone);
    }
    // The marks come off before the cutting below, which clears the joined links needed here to
    // reach the other half.
    if (candidates != nullptr)
        for (CHalfEdge* h : *candidates) {
            h->workMark = false;
            if (h->joined != nullptr)
                h->joined->workMark = false;
        }

    // Back in place: same centre, same direction of the longest edge of the largest face.
    qvx::Vec2 oldCentre, newCentre;
    std::size_t cornerCount = 0;
    CFace* largest = nullptr;
    std::size_t largestFirst = 0;
    double largestArea = -1.0;
    forEachFace(part.faces, [&](CFace* f) {
        // cornerCount doubles as the index into oldPos, which holds only while this walk visits
        // faces and corners in the same order as the first one.
        const std::size_t first = cornerCount;
        for (CHalfEdge* c : f->corners) {
            oldCentre += oldPos[cornerCount];
            newCentre += c->pos2D;
            ++cornerCount;
        }
        const double a = std::fabs(signedArea2D(*f));
        if (a > largestArea) {
            largestArea = a;
            largest = f;
            largestFirst = first;
        }
    });
    if (cornerCount > 0) {
        oldCentre /= static_cast<double>(cornerCount);
        newCentre /= static_cast<double>(cornerCount);
    }
    double turn = 0.0;
    if (largest != nullptr) {
        CHalfEdge* longest = nullptr;
        std::size_t longestIndex = 0;
        double longestLength = -1.0;
        const std::size_t n = largest->corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            CHalfEdge* c = largest->corners[i];
            if (c->next == nullptr)
                continue;
            const double l = qvx::distance(c->pos2D, c->next->pos2D);
            if (l > longestLength) {
                longestLength = l;
                longest = c;
                longestIndex = i;
            }
        }
        if (longest != nullptr) {
            std::size_t nextIndex = static_cast<std::size_t>(
                std::find(largest->corners.begin(), largest->corners.end(), longest->next) - largest->corners.begin());
            if (nextIndex == n)
                nextIndex = (longestIndex + 1) % n; // a linked face's next is the corner after it
            const qvx::Vec2 oldDir = oldPos[largestFirst + nextIndex] - oldPos[largestFirst + longestIndex];
            const qvx::Vec2 newDir = longest->next->pos2D - longest->pos2D;
            // An old direction of 90 degrees and a new one of 30 give a turn of 60. If either edge
            // has no length, the part is only shifted.
            if (oldDir.length() > kTiny && newDir.length() > kTiny)
                turn = angleOf(oldDir) - angleOf(newDir);
        }
    }
    forEachCorner(part.faces, [&](CHalfEdge* c) { c->pos2D = rotateVector(c->pos2D - newCentre, turn) + oldCentre; });

    if (candidates != nullptr)
        for (CHalfEdge* h : *candidates) {
            CHalfEdge* g = h->joined;
            if (g == nullptr || h->next == nullptr || g->next == nullptr)
                continue;
            // Each half's start has to lie on the other's end. With a tolerance of 0.5, ends 0.7
            // apart cut the fold, and both links are cleared so that neither side still points
            // across.
            if (qvx::distance(h->pos2D, g->next->pos2D) > tolerance ||
                qvx::distance(h->next->pos2D, g->pos2D) > tolerance) {
                h->joined = nullptr;
                g->joined = nullptr;
            }
        }

    std::vector<CHalfEdge*> fan;
    // Runs after the cutting, so a cut fold no longer pulls its two sides together. Where a kept
    // fold has a gap of 1e-9 or more, the corners at both ends are averaged, which gives up exact
    // model lengths for a closed fold.
    forEachCorner(part.faces, [&](CHalfEdge* e) {
        CHalfEdge* g = e->joined;
        if (g == nullptr || e->next == nullptr || g->next == nullptr)
            return;
        if (qvx::distance(e->pos2D, g->next->pos2D) < 1e-9 && qvx::distance(e->next->pos2D, g->pos2D) < 1e-9)
            return;
        averageJoinedFan(e, fan);
        averageJoinedFan(e->next, fan);
    });
    part.updateBounds();
}
