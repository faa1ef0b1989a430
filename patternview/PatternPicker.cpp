/*
 * Finds which vertex, edge, flap, face or element of the current document's pattern lies at a
 * client point or inside a rubber band. Point searches for edges and vertices first discard parts
 * by their page box in millimetres, then compare distances in client pixels, so the tolerance
 * looks the same at every zoom. Face and element tests work in page coordinates. The searches over
 * a rectangle take its first corner from the view's buttonDownPoint, which must be set before they
 * run, and append to the caller's list without clearing it.
 */
#include "patternview/PatternPicker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "patternview/PatternViewState.h"

namespace {

// Neither source is owned here: whoever installs one must keep it alive until it is replaced. Null
// selects the defaults.
const EdgeColorFilterSource* g_edgeColorFilterSource = nullptr;
const FlapSubModeSource* g_flapSubModeSource = nullptr;

// The pixel values decide a pick; the millimetre margins decide which parts are searched at all.
// Both apply: at 0.5 pixels per mm, 15 pixels span 30 mm, yet a point more than 15 mm outside a
// part's box finds none of its vertices.
constexpr double kVertexTolerancePx = 15.0;
constexpr double kEdgeTolerancePx = 5.0;
constexpr double kVertexMarginMM = 15.0;
constexpr double kEdgeMarginMM = 5.0;
constexpr double kHandleTolerancePx = 10.0;
constexpr int kGuideTolerancePx = 3;

const CPattern* currentPattern()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->pattern : nullptr;
}

bool showsFlaps()
{
    return g_pGFdoc != nullptr && g_pGFdoc->settings.drawFlaps;
}

// The page point lies in the part's box grown by `margin` mm on every side (borders count).
bool nearPartBox(const TKpart& part, const qvx::Vec2& p, double margin)
{
    return p.x >= part.x - margin && p.x <= part.x + part.width + margin && p.y >= part.y - margin &&
           p.y <= part.y + part.height + margin;
}

// Strictly inside the element's box.
bool strictlyInBox(const TKelement& e, const qvx::Vec2& p)
{
    return e.x < p.x && p.x < e.x + e.width && e.y < p.y && p.y < e.y + e.height;
}

// The boxes [a0, a1] and [b0, b1] overlap or touch.
bool boxesMeet(double ax0, double ay0, double ax1, double ay1, double bx0, double by0, double bx1, double by1)
{
    return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}

bool elementBoxMeets(const TKelement& e, const qvx::Vec2& a, const qvx::Vec2& b)
{
    return boxesMeet(e.x, e.y, e.x + e.width, e.y + e.height, a.x, a.y, b.x, b.y);
}

// The face of the part whose fan triangle holds the page point (sides count), or null.
CFace* faceOfPartAt(const TKpart& part, const qvx::Vec2& p)
{
    // Corner positions are relative to the part, so its origin is added to reach page coordinates.
    const qvx::Vec2 o = part.origin();
    for (CFace* face : part.faces) {
        const std::size_t n = face->corners.size();
        if (n < 3)
            continue;
        const qvx::Vec2 c0 = o + face->corners[0]->pos2D;
        // The fan starts at corner 0: five corners give the triangles 0-1-2, 0-2-3 and 0-3-4.
        // Where faces overlap, the first in the list wins.
        for (std::size_t k = 1; k + 1 < n; ++k)
            if (qvx::isPointInTriangle(p, c0, o + face->corners[k]->pos2D, o + face->corners[k + 1]->pos2D))
                return face;
    }
    return nullptr;
}

// The three outer sides of a flap: start to first tip, tip to tip, second tip to end.
struct FlapSides {
    qvx::Vec2 p[4];
};

FlapSides flapSidesOf(const CHalfEdge* h, const qvx::Vec2& origin)
{
    FlapOutline outline;
    getEdgeFlapOutline(outline, h, origin);
    // The order matters to callers, which take side s as p[s] to p[s + 1]. The closing line from
    // p[3] to p[0] is the edge itself and is not a side.
    return {{outline.p0, outline.p1, outline.p2, outline.p3}};
}

bool isFlapKind(std::int32_t kind)
{
    // Relies on the flap kinds having consecutive values; a kind inserted between these two would
    // count as a flap as well.
    return kind >= kLineFlapMountain && kind <= kLineFlapOnly;
}

// Whether a segment touches one side of the box with corners a and b (touching counts).
bool segmentCrossesBoxSide(const qvx::Vec2& p, const qvx::Vec2& q, const qvx::Vec2& a, const qvx::Vec2& b)
{
    // A segment wholly inside the box meets no side and gives false, so callers test end points
    // separately.
    return qvx::segmentsIntersect(p, q, {a.x, a.y}, {b.x, a.y}, true) ||
           qvx::segmentsIntersect(p, q, {b.x, a.y}, {b.x, b.y}, true) ||
           qvx::segmentsIntersect(p, q, {b.x, b.y}, {a.x, b.y}, true) ||
           qvx::segmentsIntersect(p, q, {a.x, b.y}, {a.x, a.y}, true);
}

// Whether the triangle and the box with corners a and b touch: a triangle corner inside the box,
// a box corner inside the triangle, or a triangle side meeting a box side.
bool triangleTouchesBox(const qvx::Vec2& t0, const qvx::Vec2& t1, const qvx::Vec2& t2, const qvx::Vec2& a,
                        const qvx::Vec2& b)
{
    if (qvx::isPointInBox(t0, a, b) || qvx::isPointInBox(t1, a, b) || qvx::isPointInBox(t2, a, b))
        return true;
    const qvx::Vec2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    for (const qvx::Vec2& c : corners)
        if (qvx::isPointInTriangle(c, t0, t1, t2))
            return true;
    // Needed when neither shape holds a corner of the other, as when a long thin triangle passes
    // right through the box.
    return segmentCrossesBoxSide(t0, t1, a, b) || segmentCrossesBoxSide(t1, t2, a, b) ||
           segmentCrossesBoxSide(t2, t0, a, b);
}

// Whether the part's faces or (when flaps are shown) its flaps touch the page box a..b.
bool partTouchesBox(const TKpart& part, const qvx::Vec2& a, const qvx::Vec2& b)
{
    const qvx::Vec2 o = part.origin();
    for (const CFace* face : part.faces) {
        const std::size_t n = face->corners.size();
        if (n < 3)
            continue;
        const qvx::Vec2 c0 = o + face->corners[0]->pos2D;
        for (std::size_t k = 1; k + 1 < n; ++k)
            if (triangleTouchesBox(c0, o + face->corners[k]->pos2D, o + face->corners[k + 1]->pos2D, a, b))
                return true;
    }
    // Flaps that are not drawn must not make a part selectable.
    if (!showsFlaps())
        return false;
    const qvx::Vec2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    for (const CPartEdge* edge : part.edges) {
        if (!isFlapKind(edge->lineKind) || edge->thisSide == nullptr)
            continue;
        const FlapSides f = flapSidesOf(edge->thisSide, o);
        // Testing the two tips is enough to catch a side lying wholly inside the box, because each
        // of the three sides ends at a tip.
        if (qvx::isPointInBox(f.p[1], a, b) || qvx::isPointInBox(f.p[2], a, b))
            return true;
        // The flap is split into p0-p1-p2 and p0-p2-p3 to catch a box lying entirely within it.
        for (const qvx::Vec2& c : corners)
            if (qvx::isPointInTriangle(c, f.p[0], f.p[1], f.p[2]) || qvx::isPointInTriangle(c, f.p[0], f.p[2], f.p[3]))
                return true;
        for (int s = 0; s < 3; ++s)
            if (segmentCrossesBoxSide(f.p[s], f.p[s + 1], a, b))
                return true;
    }
    return false;
}

// The page box spanned by two client points.
void pageBoxOf(const PatternViewState& view, const QPoint& p, const QPoint& q, qvx::Vec2& a, qvx::Vec2& b)
{
    const qvx::Vec2 u = view.screenToPage(p);
    const qvx::Vec2 v = view.screenToPage(q);
    // Sorting the coordinates makes a the lower and b the upper corner, whichever way the mouse
    // was dragged.
    a = {std::min(u.x, v.x), std::min(u.y, v.y)};
    b = {std::max(u.x, v.x), std::max(u.y, v.y)};
}

void appendOnce(std::vector<TKelement*>& out, TKelement* e)
{
    if (std::find(out.begin(), out.end(), e) == out.end())
        out.push_back(e);
}

// The closest candidate strictly within the starting tolerance; ties keep the first met.
template <typename T>
struct NearestPick {
    // Starts as the tolerance and shrinks to the best distance so far. With a tolerance of 5,
    // offers of 5, 4, 4 and 3 take the second and then the fourth.
    double best;
    T* found = nullptr;
    void offer(double distance, T* candidate)
    {
        if (distance < best) {
            best = distance;
            found = candidate;
        }
    }
};

// Distance in pixels from (px, py) to the segment a-b; segments under 1 px are never picked.
double segmentPickDistance(const qvx::Vec2& a, const qvx::Vec2& b, double px, double py)
{
    // Infinity is never below the best distance, so NearestPick refuses such a segment without a
    // special case.
    if (qvx::distance(a, b) < 1.0)
        return std::numeric_limits<double>::infinity();
    double t = 0.0;
    return qvx::pointSegmentDistance(a.x, a.y, b.x, b.y, px, py, t);
}

// Calls visit(origin, edge) for every edge of the parts whose box, widened by marginMM, holds
// the page point.
template <typename Visit>
void forEachEdgeNear(const CPattern& pattern, const qvx::Vec2& page, double marginMM, Visit visit)
{
    for (TKpart* part : pattern.parts) {
        if (!nearPartBox(*part, page, marginMM))
            continue;
        const qvx::Vec2 o = part->origin();
        for (CPartEdge* edge : part->edges)
            visit(o, edge);
    }
}

} // namespace

const EdgeColorFilterSource* setEdgeColorFilterSource(const EdgeColorFilterSource* source)
{
    // The former source is handed back so that the caller can reinstall it later.
    const EdgeColorFilterSource* previous = g_edgeColorFilterSource;
    g_edgeColorFilterSource = source;
    return previous;
}

EdgeColorFilters currentEdgeColorFilters()
{
    return g_edgeColorFilterSource != nullptr ? g_edgeColorFilterSource->edgeColorFilters() : EdgeColorFilters{};
}

const FlapSubModeSource* setFlapSubModeSource(const FlapSubModeSource* source)
{
    const FlapSubModeSource* previous = g_flapSubModeSource;
    g_flapSubModeSource = source;
    return previous;
}

int currentFlapSubMode()
{
    return g_flapSubModeSource != nullptr ? g_flapSubModeSource->flapSubMode() : kFlapSubModePosition;
}

qvx::Vec2 CPatternPicker::pixel(const qvx::Vec2& page) const
{
    // Positions arrive in whole pixels, so pick distances are measured to those and not to the
    // exact page position.
    const QPoint p = view_->pageToScreen(page);
    return {static_cast<double>(p.x()), static_cast<double>(p.y())};
}

CPartEdge* CPatternPicker::nearestVertex(const QPoint& point) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return nullptr;
    const double px = point.x(), py = point.y();
    NearestPick<CPartEdge> pick{kVertexTolerancePx};
    forEachEdgeNear(*pattern, view_->screenToPage(point), kVertexMarginMM, [&](const qvx::Vec2& o, CPartEdge* edge) {
        if (edge->thisSide == nullptr)
            return;
        // A vertex is reported through the edge whose thisSide starts there. When several edges
        // start at the same pixel, the first one visited is returned.
        const qvx::Vec2 c = pixel(o + edge->thisSide->pos2D);
        pick.offer(qvx::distance(c.x, c.y, px, py), edge);
    });
    return pick.found;
}

CPartEdge* CPatternPicker::nearestEdge(const QPoint& point) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return nullptr;
    const double px = point.x(), py = point.y();
    NearestPick<CPartEdge> pick{kEdgeTolerancePx};
    forEachEdgeNear(*pattern, view_->screenToPage(point), kEdgeMarginMM, [&](const qvx::Vec2& o, CPartEdge* edge) {
        const CHalfEdge* h = edge->thisSide;
        // The edge line runs from this half-edge's corner to the next one's, so both must exist.
        if (h == nullptr || h->next == nullptr)
            return;
        pick.offer(segmentPickDistance(pixel(o + h->pos2D), pixel(o + h->next->pos2D), px, py), edge);
    });
    return pick.found;
}

CFlapBlock* CPatternPicker::nearestFlap(const QPoint& point) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return nullptr;
    const double px = point.x(), py = point.y();
    NearestPick<CFlapBlock> pick{kEdgeTolerancePx};
    forEachEdgeNear(*pattern, view_->screenToPage(point), kEdgeMarginMM, [&](const qvx::Vec2& o, CPartEdge* edge) {
        CHalfEdge* h = edge->thisSide;
        // Depends on the line kind alone; unlike partTouchesBox, it does not ask whether flaps are
        // drawn.
        if (h == nullptr || !isFlapKind(edge->lineKind))
            return;
        const FlapSides f = flapSidesOf(h, o);
        // The flap competes with its nearest side. Its inside does not count: a point 10 pixels
        // from all three sides finds nothing.
        for (int s = 0; s < 3; ++s)
            pick.offer(segmentPickDistance(pixel(f.p[s]), pixel(f.p[s + 1]), px, py), &h->flapBlock());
    });
    return pick.found;
}

CHalfEdge* CPatternPicker::nearestJoinableEdge(const QPoint& point) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return nullptr;
    const double px = point.x(), py = point.y();
    NearestPick<CHalfEdge> pick{kEdgeTolerancePx};
    forEachEdgeNear(*pattern, view_->screenToPage(point), kEdgeMarginMM, [&](const qvx::Vec2& o, CPartEdge* edge) {
        CHalfEdge* h = edge->thisSide;
        // Leaves out edges that are already joined and those without a partner to join to.
        if (h == nullptr || h->next == nullptr || edge->joinedSide != nullptr || h->partner == nullptr)
            return;
        pick.offer(segmentPickDistance(pixel(o + h->pos2D), pixel(o + h->next->pos2D), px, py), h);
    });
    return pick.found;
}

bool CPatternPicker::passesColorFilters(const CPartEdge& edge, const EdgeColorFilters& filters) const
{
    const GFdoc* doc = g_pGFdoc;
    const std::int32_t kind = edge.lineKind;
    // With omitFlatEdges on, an edge whose fold angle exceeds the limit is refused whatever the
    // filters say: at a limit of 175, a mountain edge of 178 fails. Cuts and mountain or valley
    // flaps are exempt and go on to the tests below.
    if (doc != nullptr && doc->settings.omitFlatEdges && edge.modelEdge != nullptr &&
        edge.modelEdge->foldAngle > doc->settings.flatEdgeAngle && kind != kLineCut &&
        kind != kLineFlapMountain && kind != kLineFlapValley)
        return false;
    // Comes before the kind, so for a forced-flat edge the hidden-line filter alone decides, even
    // if its kind is a cut.
    if (edge.forcedFlat)
        return filters.hiddenLine;
    switch (kind) {
    case kLineCut:
        return filters.cutLine;
    case kLineMountain:
    case kLineFlapMountain:
        return filters.mountain;
    case kLineValley:
    case kLineFlapValley:
        return filters.valley;
    // These kinds have no filter of their own and pass once they get this far.
    case kLineFlat:
    case kLineFlapOnly:
        return true;
    default:
        return false;
    }
}

PartEdgeOrFlap CPatternPicker::nearestColorableEdge(const QPoint& point) const
{
    if (currentPattern() == nullptr)
        return {};
    const EdgeColorFilters filters = currentEdgeColorFilters();
    // Flaps go with the cut-line filter and are not offered for hiding. A flap within tolerance
    // wins even over a closer edge: flap at 4 pixels, edge at 1, the flap is returned.
    if (filters.cutLine && filters.operation != kEdgeColorHide)
        if (CFlapBlock* flap = nearestFlap(point))
            return PartEdgeOrFlap(flap);
    CPartEdge* edge = nearestEdge(point);
    // The filters judge just the nearest edge; if it fails, the next nearest is not tried.
    if (edge == nullptr || !passesColorFilters(*edge, filters))
        return {};
    return PartEdgeOrFlap(edge);
}

CFace* CPatternPicker::faceAt(const QPoint& point) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return nullptr;
    const qvx::Vec2 p = view_->screenToPage(point);
    // Parts are tried from first to last, so where two overlap the earlier one answers, while
    // elementAt starts from the last.
    for (const TKpart* part : pattern->parts) {
        if (!nearPartBox(*part, p, 0.0))
            continue;
        if (CFace* face = faceOfPartAt(*part, p))
            return face;
    }
    return nullptr;
}

TKpart* CPatternPicker::partAt(const QPoint& point) const
{
    CFace* face = faceAt(point);
    return face != nullptr ? face->part : nullptr;
}

TKelement* CPatternPicker::elementAt(const QPoint& point, int filter) const
{
    const CPattern* pattern = currentPattern();
    // An unknown filter value finds nothing.
    if (pattern == nullptr || (filter != kPickAny && filter != kPickTexts && filter != kPickImages))
        return nullptr;
    const qvx::Vec2 p = view_->screenToPage(point);
    // A general pick answers with the outermost owner, so clicking a group's member yields the
    // group. The text and image filters return the element itself.
    auto answer = [filter](TKelement* e) { return filter == kPickAny ? e->topOwner() : e; };
    if (filter != kPickImages) {
        // The search goes from front to back: texts, front images, parts, then images behind, each
        // list from its end. The first hit is the answer, so changing the order changes what a
        // click selects.
        for (auto it = pattern->texts.rbegin(); it != pattern->texts.rend(); ++it)
            if (strictlyInBox(**it, p))
                return answer(*it);
        if (filter == kPickTexts)
            return nullptr;
    }
    for (auto it = pattern->imagesInFront.rbegin(); it != pattern->imagesInFront.rend(); ++it)
        if (strictlyInBox(**it, p))
            return answer(*it);
    // A part must be hit on a face, not just in its box, so a click in an empty corner of the box
    // reaches an image behind. The image filter skips parts and finds an image even beneath one.
    if (filter == kPickAny)
        for (auto it = pattern->parts.rbegin(); it != pattern->parts.rend(); ++it)
            if (strictlyInBox(**it, p) && faceOfPartAt(**it, p) != nullptr)
                return answer(*it);
    for (auto it = pattern->imagesBehind.rbegin(); it != pattern->imagesBehind.rend(); ++it)
        if (strictlyInBox(**it, p))
            return answer(*it);
    return nullptr;
}

bool CPatternPicker::elementInRect(const QPoint& min, const QPoint& max, const TKelement& element,
                                   bool crossing) const
{
    qvx::Vec2 a, b;
    pageBoxOf(*view_, min, max, a, b);
    // Texts and images need just an overlap of boxes, in either drag direction.
    if (element.kind != kElementPart)
        return elementBoxMeets(element, a, b);
    // Without crossing, the part's whole box must fit, borders included: x 10 with width 30 fits a
    // box from 10 to 40 but not one from 10 to 39.
    if (!crossing)
        return element.x >= a.x && element.y >= a.y && element.x + element.width <= b.x &&
               element.y + element.height <= b.y;
    // The cheap box test spares most parts the triangle tests. The cast holds because other kinds
    // have returned above.
    return elementBoxMeets(element, a, b) && partTouchesBox(static_cast<const TKpart&>(element), a, b);
}

void CPatternPicker::elementsInRect(const QPoint& point, std::vector<TKelement*>& out) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return;
    const QPoint down = view_->interaction.buttonDownPoint;
    const QPoint min(std::min(down.x(), point.x()), std::min(down.y(), point.y()));
    const QPoint max(std::max(down.x(), point.x()), std::max(down.y(), point.y()));
    // The drag direction chooses the rule for parts: from x 200 to 150 touching is enough, from
    // 150 to 200 they must be enclosed.
    const bool crossing = point.x() < down.x();
    auto scan = [&](const auto& list) {
        // Several members of a group lead to the same owner, so it is added just once, also when
        // the list already held it.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (elementInRect(min, max, **it, crossing))
                appendOnce(out, (*it)->topOwner());
    };
    scan(pattern->imagesBehind);
    scan(pattern->imagesInFront);
    scan(pattern->texts);
    scan(pattern->parts);
}

void CPatternPicker::edgesInRect(const QPoint& point, std::vector<PartEdgeOrFlap>& out) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return;
    const QPoint down = view_->interaction.buttonDownPoint;
    // Edges are compared in pixels against this box, while the page box below serves to discard
    // whole parts.
    const qvx::Vec2 pxMin(std::min(down.x(), point.x()), std::min(down.y(), point.y()));
    const qvx::Vec2 pxMax(std::max(down.x(), point.x()), std::max(down.y(), point.y()));
    qvx::Vec2 a, b;
    pageBoxOf(*view_, down, point, a, b);
    const EdgeColorFilters filters = currentEdgeColorFilters();
    const bool flaps = filters.cutLine && filters.operation != kEdgeColorHide;
    for (TKpart* part : pattern->parts) {
        if (!elementBoxMeets(*part, a, b))
            continue;
        const qvx::Vec2 o = part->origin();
        for (CPartEdge* edge : part->edges) {
            CHalfEdge* h = edge->thisSide;
            if (h == nullptr || h->next == nullptr)
                continue;
            // A flap hit does not end the work on this edge: the edge itself is tested afterwards,
            // so both may be added.
            if (flaps && isFlapKind(edge->lineKind)) {
                const FlapSides f = flapSidesOf(h, o);
                for (int s = 0; s < 3; ++s) {
                    const qvx::Vec2 p = pixel(f.p[s]);
                    const qvx::Vec2 q = pixel(f.p[s + 1]);
                    // Sides under one pixel are ignored, as in segmentPickDistance.
                    if (qvx::distance(p, q) < 1.0)
                        continue;
                    if (qvx::segmentIntersectsBox(p, q, pxMin, pxMax)) {
                        out.emplace_back(&h->flapBlock());
                        // One side is enough; going on could add the same flap up to three times.
                        break;
                    }
                }
            }
            if (qvx::segmentIntersectsBox(pixel(o + h->pos2D), pixel(o + h->next->pos2D), pxMin, pxMax) &&
                passesColorFilters(*edge, filters))
                out.emplace_back(edge);
        }
    }
}

void CPatternPicker::flapEdgesInRect(const QPoint& point, std::vector<CPartEdge*>& out) const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return;
    qvx::Vec2 a, b;
    pageBoxOf(*view_, view_->interaction.buttonDownPoint, point, a, b);
    const bool shape = currentFlapSubMode() == kFlapSubModeShape;
    for (TKpart* part : pattern->parts) {
        if (!elementBoxMeets(*part, a, b))
            continue;
        const qvx::Vec2 o = part->origin();
        for (CPartEdge* edge : part->edges) {
            const CHalfEdge* h = edge->thisSide;
            if (h == nullptr || h->next == nullptr)
                continue;
            if (shape) {
                const FlapSides f = flapSidesOf(h, o);
                // In the shape sub-mode the flap outline decides, whatever the edge's line kind.
                if (qvx::segmentIntersectsBox(f.p[0], f.p[1], a, b) || qvx::segmentIntersectsBox(f.p[1], f.p[2], a, b) ||
                    qvx::segmentIntersectsBox(f.p[2], f.p[3], a, b))
                    out.push_back(edge);
            } else if (h->joined == nullptr && qvx::segmentIntersectsBox(o + h->pos2D, o + h->next->pos2D, a, b)) {
                // In the other sub-mode the edge's own line decides, and edges already joined are
                // left out.
                out.push_back(edge);
            }
        }
    }
}

int CPatternPicker::imageHandleAt(const TKelement& image, const QPoint& point) const
{
    if (currentPattern() == nullptr)
        return 0;
    // Indexed by column from the left, then row from the top: i = 2, j = 0 is the top right
    // corner, code 8. The centre has no handle, and its 0 equals the answer for no hit.
    static constexpr int kCodes[3][3] = {{3, 2, 1}, {5, 0, 4}, {8, 7, 6}};
    const double px = point.x(), py = point.y();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1)
                continue;
            const qvx::Vec2 h = pixel({image.x + i * image.width / 2.0, image.y + j * image.height / 2.0});
            // The first handle within reach wins, not the nearest. On an image 16 pixels wide, the
            // top right corner is 8 pixels from the top middle, so pointing at it gives 5.
            if (qvx::distance(h.x, h.y, px, py) < kHandleTolerancePx)
                return kCodes[i][j];
        }
    }
    return 0;
}

TKelement* CPatternPicker::rotationHandleAt(const QPoint& point) const
{
    // Rotation handles exist just in edit mode 1 outside viewer mode. The pattern test also makes
    // sure that the document read below is there.
    if (g_editMode != 1 || viewerMode || currentPattern() == nullptr)
        return nullptr;
    double best = kHandleTolerancePx;
    TKelement* found = nullptr;
    for (TKelement* e : g_pGFdoc->selection) {
        if (e->kind != kElementPart && e->kind != kElementGroup)
            continue;
        const QPoint lt = view_->pageToScreen({e->x, e->y});
        const QPoint rb = view_->pageToScreen({e->x + e->width, e->y + e->height});
        // The handle sits 10 pixels above the middle of the top side. Both operands are integers,
        // so the half pixel is dropped: 101 and 204 give 152.
        const double hx = (lt.x() + rb.x()) / 2;
        const double hy = lt.y() - 10;
        const double d = qvx::distance(hx, hy, point.x(), point.y());
        // Handles of neighbouring elements may overlap; the nearest wins, and the earlier selected
        // element wins a tie.
        if (d < best) {
            best = d;
            found = e;
        }
    }
    return found;
}

int CPatternPicker::guideLineAt(const QPoint& point) const
{
    if (currentPattern() == nullptr)
        return 0;
    const QPoint g = view_->pageToScreen(g_guideLinePos);
    // Whole pixels under 3 mean a line can be grabbed up to 2 pixels to either side.
    const bool onVertical = std::abs(point.x() - g.x()) < kGuideTolerancePx;
    const bool onHorizontal = std::abs(point.y() - g.y()) < kGuideTolerancePx;
    // The crossing is tested first, since there both lines are hit: 3 for both, 1 vertical, 2
    // horizontal, 0 for none.
    return onVertical && onHorizontal ? 3 : onVertical ? 1 : onHorizontal ? 2 : 0;
}

bool CPatternPicker::isInViewerModeCorner(const QPoint& point) const
{
    const int w = view_->clientWidth;
    // The corner follows the right border of the window: at a client width of 800 it covers x 679
    // to 799 and y 1 to 25.
    return w - 122 < point.x() && point.x() < w && point.y() >= 1 && point.y() <= 25;
}
