/*
 * Builds, copies and measures the parts of a pattern and tests them against points, rectangles and
 * each other. Corner positions are relative to the part's origin: updateBounds moves them so that
 * the box starts at (0, 0) and adds the same shift to x and y, and the page tests add the origin
 * back. Copies share faces and half-edges with their source; a snapshot stores the half-edges'
 * state in its records, and restoring writes it back. The overlap test reads the line kinds that
 * classifyFoldLines sets and the flap outlines that updateBounds leaves, so both must be up to
 * date.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/pattern/CornerWalk.h"
#include "core/pattern/CurrentDocument.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DocumentSettings.h"
#include "platform/Strings.h"

namespace {

// Without a current document flaps count as drawn, the same default classifyFoldLines uses.
bool documentDrawsFlaps()
{
    const DocumentSettings* settings = currentDocumentSettings();
    return settings == nullptr || settings->drawFlaps;
}

// Writes a saved flap block into a half-edge.
void restoreFlap(CHalfEdge& h, const CFlapBlock& saved)
{
    static_cast<CFlapBlock&>(h) = saved;
    // Set after the block is copied, so it ends at zero whatever was saved.
    h.flapTag = 0;
}

} // namespace

// ---- CPartEdge

// An unfolded model has about two part edges per face, so the record's size shows here (a change
// that grows it fails to build).
static_assert(sizeof(void*) != 8 || (sizeof(CPartEdge) == 40 && sizeof(CPartEdgeSaved) == 144));

// Works in two directions. With restore false it takes a snapshot: the state of both sides is
// copied into saved_ and the half-edges are not touched. With restore true it writes the source's
// saved state into the half-edges and makes itself their record. The half-edges are shared either
// way, so a restored state replaces whatever they hold now.
CPartEdge::CPartEdge(const CPartEdge& source, bool restore)
    : openEdgeStyle(source.openEdgeStyle), forcedFlat(source.forcedFlat), thisSide(source.thisSide),
      joinedSide(source.joinedSide)
{
    // A restored record takes the model edge from its half-edge, not from the source.
    modelEdge = restore ? (thisSide != nullptr ? thisSide->edge : nullptr) : source.modelEdge;
    if (!restore) {
        saved_ = std::make_unique<CPartEdgeSaved>();
        CPartEdgeSaved& s = *saved_;
        if (thisSide != nullptr) {
            s.savedPos = thisSide->pos2D;
            s.savedFlap = thisSide->flapBlock();
            s.savedLineColour = thisSide->lineColourIndex();
            s.savedFlapFlag = thisSide->flapFlag;
        }
        if (joinedSide != nullptr) {
            s.savedJoinedPos = joinedSide->pos2D;
            s.savedJoinedFlap = joinedSide->flapBlock();
            s.savedJoinedLineColour = joinedSide->lineColourIndex();
            s.savedJoinedFlapFlag = joinedSide->flapFlag;
        }
        return;
    }
    if (thisSide == nullptr)
        return;
    // A source that is no snapshot copy holds the state of a new record: no saved positions,
    // colours or flags, and flaps of the current default height.
    CPartEdgeSaved fresh;
    if (source.saved_ == nullptr) {
        fresh.savedFlap.flapHeight = defaultFlapHeight();
        fresh.savedJoinedFlap.flapHeight = fresh.savedFlap.flapHeight;
    }
    const CPartEdgeSaved& s = source.saved_ != nullptr ? *source.saved_ : fresh;
    thisSide->partEdge = this;
    thisSide->pos2D = s.savedPos;
    restoreFlap(*thisSide, s.savedFlap);
    thisSide->setLineColourIndex(s.savedLineColour);
    thisSide->flapFlag = s.savedFlapFlag;
    if (joinedSide != nullptr) {
        joinedSide->partEdge = this;
        joinedSide->pos2D = s.savedJoinedPos;
        restoreFlap(*joinedSide, s.savedJoinedFlap);
        joinedSide->setLineColourIndex(s.savedJoinedLineColour);
        joinedSide->flapFlag = s.savedJoinedFlapFlag;
        // The fold is linked in both directions, since the outline walks cross it from either
        // side. Without a joined side the edge is on the outline, and an old link has to go or the
        // walks would still cross it.
        thisSide->joined = joinedSide;
        joinedSide->joined = thisSide;
    } else {
        thisSide->joined = nullptr;
    }
}

// ---- PartEdgeOrFlap

int PartEdgeOrFlap::tag() const
{
    // 1 is a part edge, 0 a flap and -1 nothing; a null pointer of either kind also reads as -1.
    if (std::holds_alternative<CPartEdge*>(target_))
        return std::get<CPartEdge*>(target_) != nullptr ? 1 : -1;
    if (std::holds_alternative<CFlapBlock*>(target_))
        return std::get<CFlapBlock*>(target_) != nullptr ? 0 : -1;
    return -1;
}

CPartEdge* PartEdgeOrFlap::partEdge() const
{
    // get_if gives null when the target is of the other kind, so the caller gets null instead of
    // an exception.
    const auto* edge = std::get_if<CPartEdge*>(&target_);
    return edge != nullptr ? *edge : nullptr;
}

CFlapBlock* PartEdgeOrFlap::flap() const
{
    const auto* flap = std::get_if<CFlapBlock*>(&target_);
    return flap != nullptr ? *flap : nullptr;
}

// ---- TKpart

TKpart::TKpart(CPattern* ownerPattern_, CModelObject* sourceObject_)
    : sourceObject(sourceObject_), ownerPattern(ownerPattern_), name(loadString(326))
{
    kind = kElementPart;
}

TKpart::TKpart(CPattern* ownerPattern_, TKpart* source, bool restore)
    : TKelement(static_cast<TKelement*>(source)), faces(source->faces), sourceObject(source->sourceObject),
      ownerPattern(ownerPattern_), workMark(0), overlapping(source->overlapping), name(source->name)
{
    kind = kElementPart;
    // The faces are shared with the source, so their link to a part moves here just on a restore;
    // a snapshot must not take them from the live part.
    if (restore)
        for (CFace* face : faces)
            face->part = this;
    edges.reserve(source->edges.size());
    // Records are not shared: each part owns its own and deletes them in its destructor, while the
    // faces are left alone there.
    for (const CPartEdge* record : source->edges)
        edges.push_back(new CPartEdge(*record, restore));
}

TKpart::~TKpart()
{
    for (CPartEdge* record : edges)
        delete record;
}

namespace {

// The box of the points a part measures.
struct PartBox {
    // The limits start inside out, so the first point sets all four. any tells a box with no
    // points from a real one.
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    bool any = false;

    void widen(const qvx::Vec2& p)
    {
        any = true;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // A box that already starts at the part's origin (up to rounding of the flap outlines and
    // of the last shift): measuring a measured part changes nothing, and a saved part reads
    // back and saves again to the same bytes.
    bool fits(double width, double height) const
    {
        // The tolerance grows with the coordinates: when the largest is 199 it is 1e-12 * 200 =
        // 2e-10.
        const double noise = 1e-12 * (1.0 + std::max({std::fabs(minX), std::fabs(minY), std::fabs(maxX), std::fabs(maxY)}));
        return std::fabs(minX) <= noise && std::fabs(minY) <= noise && std::fabs(width - (maxX - minX)) <= noise &&
               std::fabs(height - (maxY - minY)) <= noise;
    }
};

} // namespace

// Measures the corners of all faces and the far corners of drawn flaps, then moves the corners so
// that the box starts at (0, 0). The part stays where it is on the page: with corners from -3 to 7
// and x at 10, the corners become 0 to 10, width 10 and x 7, so the leftmost corner is at 7 before
// and after.
void TKpart::updateBounds()
{
    PartBox box;
    const bool drawFlaps = documentDrawsFlaps();
    forEachRecord(edges, [&](CPartEdge* record) {
        CHalfEdge* h = record->thisSide;
        if (h == nullptr || h->next == nullptr)
            return;
        // The outline is brought up to date before it is measured, as angles, heights or corners
        // may have changed. This reaches the records' first sides; the face walk below covers the
        // remaining corners.
        computeFlapOutline(*h);
        if (h->hasFlap && drawFlaps) {
            const FlapCorners outline = currentFlapOutline(*h);
            box.widen(outline[0]);
            box.widen(outline[1]);
        }
    });
    forEachCorner(faces, [&](const CHalfEdge* corner) { box.widen(corner->pos2D); });
    // A part with nothing to measure keeps its box.
    if (!box.any)
        return;
    const bool measured = box.fits(width, height);
    if (!faces.empty()) {
        // The flap outlines follow the moved corners; an outline reads its own corner and the
        // next one, which belongs to the same face.
        const qvx::Vec2 shift(box.minX, box.minY);
        forEachFace(faces, [&](CFace* face) {
            // All corners of the face move before any outline is computed. In a single loop an
            // outline would read its own corner moved and the next one not yet moved.
            if (!measured)
                for (CHalfEdge* corner : face->corners)
                    corner->pos2D -= shift;
            for (CHalfEdge* corner : face->corners)
                if (corner->next != nullptr)
                    computeFlapOutline(*corner);
        });
    }
    // Width, height and position stay untouched to the last bit when the box already fits, so
    // repeated measuring cannot make the part drift.
    if (measured)
        return;
    width = box.maxX - box.minX;
    height = box.maxY - box.minY;
    x += box.minX;
    y += box.minY;
}

void TKpart::updateBoundsAfterReading()
{
    // The same points as updateBounds measures, in one walk: the corners, and the flap outlines
    // of the corners that are their records' sides. When the box fits, every outline is already
    // the one updateBounds would leave; otherwise updateBounds moves the corners.
    PartBox box;
    const bool drawFlaps = documentDrawsFlaps();
    forEachCorner(faces, [&](CHalfEdge* corner) {
        box.widen(corner->pos2D);
        if (corner->next == nullptr)
            return;
        // Every outline is computed, but below just the flaps of records' first sides widen the
        // box, as in updateBounds.
        computeFlapOutline(*corner);
        if (corner->hasFlap && drawFlaps && corner->partEdge != nullptr && corner->partEdge->thisSide == corner) {
            const FlapCorners outline = currentFlapOutline(*corner);
            box.widen(outline[0]);
            box.widen(outline[1]);
        }
    });
    if (!box.any || !box.fits(width, height))
        updateBounds();
}

void TKpart::rotate(const qvx::Vec2& pivot, double angle)
{
    // The pivot is a page point, so it is first brought into the part's coordinates. It is worked
    // out once, before updateBounds changes the origin. Because updateBounds keeps the page
    // position of the corners, the pivot stays fixed on the page.
    const qvx::Vec2 q = pivot - origin();
    for (CFace* face : faces)
        for (CHalfEdge* corner : face->corners)
            corner->pos2D = q + rotateVector(corner->pos2D - q, angle);
    updateBounds();
}

CFace* TKpart::findCentralFace() const
{
    // Half the width and height is the centre in corner coordinates just because updateBounds
    // starts the box at (0, 0); the part must have been measured.
    const qvx::Vec2 centre(width / 2.0, height / 2.0);
    CFace* best = nullptr;
    double bestDistance = 0.0;
    forEachFace(faces, [&](CFace* face) {
        if (face->corners.empty())
            return;
        // The face's centre is the plain mean of its corners, not weighted by area. On equal
        // distances the earlier face in the list wins, and with no face that has corners the
        // result is null.
        qvx::Vec2 mean;
        for (const CHalfEdge* corner : face->corners)
            mean += corner->pos2D;
        mean /= static_cast<double>(face->corners.size());
        const double d = qvx::distance(mean, centre);
        if (best == nullptr || d < bestDistance) {
            best = face;
            bestDistance = d;
        }
    });
    return best;
}

namespace {

// Does the page point lie in the part? Points on the part's outline do not count (parts that
// only touch do not overlap); points on a fold inside the part do.
bool pointInsidePart(const TKpart& part, const qvx::Vec2& p)
{
    const qvx::Vec2 o = part.origin();
    if (p.x < part.x || p.y < part.y || p.x > part.x + part.width || p.y > part.y + part.height)
        return false;
    // The outline comes before the triangles, so that a point on it is refused even where a
    // triangle would accept it. Folds are skipped, which lets a point on an inner fold go on to
    // the triangle test.
    for (const CFace* face : part.faces)
        for (const CHalfEdge* c : face->corners)
            if (c->joined == nullptr && c->next != nullptr &&
                qvx::pointOrientation(o + c->pos2D, o + c->next->pos2D, p) == 2)
                return false;
    for (const CFace* face : part.faces) {
        const std::size_t n = face->corners.size();
        // Each face is split into a fan from its first corner: five corners give the triangles
        // 0-1-2, 0-2-3 and 0-3-4. Faces with fewer than three corners give none.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (qvx::isPointInTriangle(p, o + face->corners[0]->pos2D, o + face->corners[i]->pos2D,
                                       o + face->corners[i + 1]->pos2D))
                return true;
        }
    }
    return false;
}

// Does the page segment cross the part: cross a side of its outline, or lie inside it?
bool segmentCrossesPart(const TKpart& part, const qvx::Vec2& a, const qvx::Vec2& b)
{
    const qvx::Vec2 o = part.origin();
    const qvx::Vec2 boxMin = o;
    const qvx::Vec2 boxMax(part.x + part.width, part.y + part.height);
    // The box test is cheap and settles most pairs of distant parts before any side is looked at.
    if (!qvx::segmentIntersectsBox(a, b, boxMin, boxMax))
        return false;
    for (const CFace* face : part.faces)
        for (const CHalfEdge* c : face->corners)
            if (c->joined == nullptr && c->next != nullptr &&
                qvx::segmentsIntersect(a, b, o + c->pos2D, o + c->next->pos2D, false))
                return true;
    // With no outline side crossed, the segment lies wholly inside or wholly outside, so one point
    // decides; the midpoint is used because the ends may sit on the outline.
    return pointInsidePart(part, (a + b) / 2.0);
}

} // namespace

// Counts the outline sides to the right of the point; an odd count means inside. Folds are left
// out, as they would add crossings within the part. Points on or outside the part's box are
// refused at once.
bool pointInPartOutline(const qvx::Vec2& point, const TKpart& part)
{
    if (!(point.x > part.x && point.x < part.x + part.width && point.y > part.y && point.y < part.y + part.height))
        return false;
    const qvx::Vec2 o = part.origin();
    int crossings = 0;
    for (const CFace* face : part.faces) {
        for (const CHalfEdge* c : face->corners) {
            if (c->joined != nullptr || c->next == nullptr)
                continue;
            const qvx::Vec2 p = o + c->pos2D;
            const qvx::Vec2 q = o + c->next->pos2D;
            // The ends lie strictly above and below the point's height from here on, so q.y - p.y
            // cannot be zero in the division below.
            if (!((p.y < point.y && q.y > point.y) || (p.y > point.y && q.y < point.y)))
                continue;
            // A side wholly to the right counts and one wholly to the left does not; otherwise the
            // crossing is worked out. From (0, 0) to (4, 2) with the point at (1, 1), crossX is 2,
            // and 1 < 2 counts.
            if (point.x < p.x && point.x < q.x) {
                ++crossings;
            } else if (!(point.x > p.x && point.x > q.x)) {
                const double crossX = p.x + (point.y - p.y) * (q.x - p.x) / (q.y - p.y);
                if (point.x < crossX)
                    ++crossings;
            }
        }
    }
    return (crossings & 1) != 0;
}

// Three cases together cover any contact: a corner of the rectangle inside the part finds a
// rectangle lying within it, a corner of the part inside the rectangle finds a part lying within
// that, and crossing sides find the rest. a and b are page points.
bool TKpart::touchesRect(const qvx::Vec2& a, const qvx::Vec2& b) const
{
    const qvx::Vec2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {a.x, b.y}, {b.x, b.y}};
    for (const qvx::Vec2& corner : corners)
        if (pointInPartOutline(corner, *this))
            return true;
    // Sides in the order top, bottom, right, left.
    const qvx::Vec2 sides[4][2] = {{{a.x, a.y}, {b.x, a.y}},
                                   {{a.x, b.y}, {b.x, b.y}},
                                   {{b.x, a.y}, {b.x, b.y}},
                                   {{a.x, a.y}, {a.x, b.y}}};
    auto crossesSide = [&](const qvx::Vec2& p, const qvx::Vec2& q) {
        for (const auto& side : sides)
            if (qvx::segmentsIntersect(p, q, side[0], side[1], false))
                return true;
        return false;
    };
    const bool showFlaps = documentDrawsFlaps();
    const qvx::Vec2 o = origin();
    for (const CFace* face : faces) {
        for (const CHalfEdge* c : face->corners) {
            if (c->next == nullptr)
                continue;
            const qvx::Vec2 p = o + c->pos2D;
            const qvx::Vec2 q = o + c->next->pos2D;
            if (qvx::isPointInBox(p, a, b) || crossesSide(p, q))
                return true;
            // A flap reaches beyond the faces, so its two far corners and three free sides are
            // tested too. The fourth side is the edge itself, already tested above.
            if (showFlaps && c->hasFlap) {
                FlapOutline flap;
                getEdgeFlapOutline(flap, c, o);
                if (qvx::isPointInBox(flap.p1, a, b) || qvx::isPointInBox(flap.p2, a, b) ||
                    crossesSide(flap.p0, flap.p1) || crossesSide(flap.p1, flap.p2) || crossesSide(flap.p2, flap.p3))
                    return true;
            }
        }
    }
    return false;
}

bool TKpart::overlaps(const TKpart& other) const
{
    // Boxes that merely touch pass this test; the finer tests below decide.
    if (x > other.x + other.width || other.x > x + width || y > other.y + other.height || other.y > y + height)
        return false;
    const qvx::Vec2 o = origin();
    for (const CPartEdge* record : edges) {
        const CHalfEdge* h = record->thisSide;
        if (h == nullptr || h->next == nullptr)
            continue;
        // Folds are passed over, since they run inside the part. A cut is tested as it stands; a
        // flap kind is tested by its three free sides. The range test needs the flap kinds to stay
        // next to each other in the enumeration, from kLineFlapMountain to kLineFlapOnly.
        if (record->lineKind == kLineCut) {
            if (segmentCrossesPart(other, o + h->pos2D, o + h->next->pos2D))
                return true;
        } else if (record->lineKind >= kLineFlapMountain && record->lineKind <= kLineFlapOnly) {
            FlapOutline flap;
            getEdgeFlapOutline(flap, h, o);
            if (segmentCrossesPart(other, flap.p0, flap.p1) || segmentCrossesPart(other, flap.p1, flap.p2) ||
                segmentCrossesPart(other, flap.p2, flap.p3))
                return true;
        }
    }
    // Corners are tried in both directions to find a part that lies wholly inside the other, where
    // no outlines cross. The flaps tested above are this part's own, so the answer can depend on
    // which part is asked.
    for (const CFace* face : faces)
        for (const CHalfEdge* c : face->corners)
            if (pointInsidePart(other, o + c->pos2D))
                return true;
    const qvx::Vec2 otherOrigin = other.origin();
    for (const CFace* face : other.faces)
        for (const CHalfEdge* c : face->corners)
            if (pointInsidePart(*this, otherOrigin + c->pos2D))
                return true;
    return false;
}
