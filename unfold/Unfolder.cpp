#include "unfold/Unfolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <unordered_map>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/hooks/ProgressSink.h"
#include "core/hooks/ProgressStep.h"
#include "core/model/Model.h"
#include "core/pattern/CornerWalk.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "platform/Format.h"
#include "platform/Strings.h"
#include "unfold/Layouter.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kOneDegree = 0.017453292519943295;
// From this many faces on the standard method keeps the initial key order.
constexpr int kResortFaceLimit = 4000;
// Parts of more faces get a grid of their faces for the overlap test.
constexpr std::size_t kGridFaceThreshold = 24;
// A moving part of more faces than this that is larger than the part it joins stays where it
// is (in a frame of its own) and the other part is placed into its frame instead.
constexpr std::size_t kLargeMovingPart = 2048;

// Items of a finishing step (faces, outline edges) between two asks of the progress window: far
// below a tenth of a second of work, and one ask costs a clock read.
constexpr int kFinishingStride = 256;

// Thrown by a progress step of the run when the user cancelled.
struct UnfoldCancelled {};

GFdoc& currentDoc() { return *g_pGFdoc; }

double printableWidth() { return currentDoc().settings.paper.getPrintableWidth(); }
double printableHeight() { return currentDoc().settings.paper.getPrintableHeight(); }

// Near-edge tolerance of the unfolded pattern (millimetres on paper).
double nearEdgeToleranceMM() { return bMergeNearEdgeOnVuzovudu ? dMergeNearEdgeOnVuzovuduEPSMM : 1e-4; }

void faceBox(const CFace* face, qvx::Box2& box)
{
    box.clear();
    for (const CHalfEdge* c : face->corners)
        box.extend(c->pos2D);
}

bool boxesTouch(const qvx::Box2& a, const qvx::Box2& b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// The faces of the overlap tests come as their number of corners and `pos`, which gives the
// position of corner i (in the order of the face's corner list) for i below that number.

// A point inside the face's region (the union of its fan triangles): the centroid of its
// largest fan triangle. False for a face without area.
template <typename Pos>
bool faceInteriorPoint(std::size_t n, Pos pos, qvx::Vec2& out)
{
    if (n < 3)
        return false;
    const qvx::Vec2 p0 = pos(0);
    double best = 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const qvx::Vec2 a = pos(i), b = pos(i + 1);
        const double area = std::fabs(qvx::cross(a - p0, b - p0));
        if (area > best) {
            best = area;
            out = (p0 + a + b) / 3.0;
        }
    }
    return best > 0.0 && std::isfinite(best);
}

// True when p lies strictly inside the triangle abc (not on its sides).
bool strictlyInsideTriangle(const qvx::Vec2& p, const qvx::Vec2& a, const qvx::Vec2& b, const qvx::Vec2& c)
{
    const double area2 = qvx::cross(b - a, c - a);
    if (!(std::fabs(area2) > 0.0))
        return false;
    const double eps = 1e-9 * std::fabs(area2);
    const double d1 = qvx::cross(b - a, p - a);
    const double d2 = qvx::cross(c - b, p - b);
    const double d3 = qvx::cross(a - c, p - c);
    return (d1 > eps && d2 > eps && d3 > eps) || (d1 < -eps && d2 < -eps && d3 < -eps);
}

template <typename Pos>
bool strictlyInsideFace(const qvx::Vec2& p, std::size_t n, Pos pos)
{
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (strictlyInsideTriangle(p, pos(0), pos(i), pos(i + 1)))
            return true;
    return false;
}

// True when the faces (fans around their first corners) share a region of more than `minArea`
// whose width (estimated as area / diameter, at least half the true width) exceeds `minWidth`.
// Faces touching along a side or at a corner share no area; a sliver thinner than `minWidth` is
// two outlines meeting, as the near-edge tolerance has it. The area floor also grows with the
// coordinates' magnitude, above the rounding of positions placed by turning a part.
template <typename PosA, typename PosB>
bool facesOverlap(std::size_t na, PosA posA, std::size_t nb, PosB posB, double minArea, double minWidth)
{
    if (na < 3 || nb < 3)
        return false;
    const qvx::Vec2 a0 = posA(0), b0 = posB(0);
    for (std::size_t i = 1; i + 1 < na; ++i) {
        const qvx::Vec2 a1 = posA(i), a2 = posA(i + 1);
        for (std::size_t j = 1; j + 1 < nb; ++j) {
            const qvx::Vec2 b1 = posB(j), b2 = posB(j + 1);
            double diameter = 0.0;
            const double area = qvx::triangleOverlapArea(a0, a1, a2, b0, b1, b2, &diameter);
            if (!(area > minArea) || !(area > minWidth * diameter))
                continue;
            double magnitude = 0.0;
            for (const qvx::Vec2& p : {a0, a1, a2, b0, b1, b2})
                magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y)});
            if (area > 1e-13 * magnitude * magnitude)
                return true;
        }
    }
    return false;
}

void reportCancelledUnfold() { showMessage(126, MsgButtons::Ok); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Working structures of one joining pass: cached part boxes, grids of the faces of large parts
// (so that an overlap test looks only at faces near the moving part) and the partSlots of the parts
// in the pattern's list (parts merged away are removed in one sweep at the end of the pass).

struct CUnfolder::JoinState {
    struct FaceGrid {
        double cell = 1.0;
        // A face in a cell with its box in the grid's frame when it came in, rounded outwards
        // to floats and widened by a millionth of a cell beyond the frame's own widening.
        struct Entry {
            CFace* face;
            float minX, minY, maxX, maxY;
        };
        // A cell's faces: those of no hub, then the faces of each hub apart, so that a query
        // for a face at a hub passes over that hub's faces without looking at them.
        struct Cell {
            std::vector<Entry> plain;
            std::vector<std::pair<std::uint32_t, std::vector<Entry>>> hubbed; // hub id, its faces
        };
        std::unordered_map<std::uint64_t, Cell> cells;
        std::vector<CFace*> oversize; // faces of no hub spanning too many cells, or far outside

        // Triangles round a vertex of many faces (the centre of a fan) all meet where that vertex
        // lies in the part, so their boxes all touch there. Such a triangle is kept with the hub
        // (the vertex at one place of the part) as the angle its two sides span at that corner;
        // two triangles whose angles at the same hub lie apart cannot overlap, so a face at the
        // hub is compared only with the hub's faces whose angles come near its own.
        struct Cone {
            CFace* face;
            double width; // radians, counter-clockwise from the start angle (the map's key)
        };
        struct Hub {
            const CVertex* vertex = nullptr;
            qvx::Vec2 apex; // in the grid's frame
            std::multimap<double, Cone> cones; // by start angle in [-pi, pi]
            double widest = 0.0;               // the widest cone
            double nearestSide = std::numeric_limits<double>::infinity(); // of a side opposite the hub
            double widestSlack = 0.0;                                      // of a cone's apex
            std::vector<CFace*> oversize;
        };
        std::vector<Hub> hubs; // hub id = index + 1
        std::vector<std::uint32_t> hubsWithOversize;
        std::unordered_map<const CVertex*, std::vector<std::uint32_t>> hubsOfVertex;
        // A face's cone at a hub, in the grid's frame.
        struct ConeShape {
            const CVertex* vertex = nullptr;
            qvx::Vec2 apex;
            double start = 0.0, width = 0.0;
            double side = 0.0;      // distance of the opposite side from the apex
            double apexSlack = 0.0; // how far apart the apexes of faces at one hub may lie
        };
        // What a query for a face at a hub leaves to the hub's cones.
        struct HubProbe {
            std::uint32_t hub = 0;
            double start = 0.0, width = 0.0, margin = 0.0;
        };

        static bool cellRange(double lo, double hi, double cell, std::int64_t& a, std::int64_t& b)
        {
            const double fa = std::floor(lo / cell), fb = std::floor(hi / cell);
            if (!std::isfinite(fa) || !std::isfinite(fb) || std::fabs(fa) > 1e15 || std::fabs(fb) > 1e15)
                return false;
            a = static_cast<std::int64_t>(fa);
            b = static_cast<std::int64_t>(fb);
            return true;
        }
        static std::uint64_t key(std::int64_t ix, std::int64_t iy)
        {
            return (static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(iy);
        }

        // The grid's cells lie in the frame where its part was when the grid was built; `toGrid`
        // maps the part's present positions there (a part that moves takes its grid along).
        // Boxes mapped through a moved frame are widened by the rounding of the mapping, so a
        // query still finds every face whose box may touch.
        bool identity = true;
        double cs = 1.0, sn = 0.0, ox = 0.0, oy = 0.0;

        qvx::Vec2 toGrid(const qvx::Vec2& p) const { return {cs * p.x - sn * p.y + ox, sn * p.x + cs * p.y + oy}; }
        qvx::Box2 gridBox(const qvx::Box2& b) const
        {
            if (identity)
                return b;
            qvx::Box2 g;
            g.extend(toGrid({b.minX, b.minY}));
            g.extend(toGrid({b.maxX, b.minY}));
            g.extend(toGrid({b.minX, b.maxY}));
            g.extend(toGrid({b.maxX, b.maxY}));
            const double slop = 1e-9 * (cell + std::max({std::fabs(g.minX), std::fabs(g.maxX), std::fabs(g.minY), std::fabs(g.maxY)}));
            g.minX -= slop;
            g.minY -= slop;
            g.maxX += slop;
            g.maxY += slop;
            return g;
        }
        // The part moved by `t` (positions p became t.place(p)): the frame now maps the new positions.
        template <typename Placement>
        void follow(const Placement& t)
        {
            // old: g = A q + o; q = R^-1 (p - target) + origin.
            const double a = cs, b = sn;
            const double ncs = a * t.cs + b * t.sn, nsn = b * t.cs - a * t.sn;
            const qvx::Vec2 back = t.unplace({0.0, 0.0}); // R^-1 (0 - target) + origin
            const qvx::Vec2 o = toGrid(back);
            cs = ncs;
            sn = nsn;
            ox = o.x;
            oy = o.y;
            identity = false;
        }

        // Fewer faces round a vertex than this and it is no hub.
        static constexpr std::size_t kHubFaces = 48;

        // The cone of a triangle (corners at their present positions) at its first corner whose
        // vertex has many faces; false when it has none, or the triangle is too thin or too
        // obtuse there for its cone to stand for it.
        bool coneOf(const CFace* face, const qvx::Vec2* present, ConeShape& out) const
        {
            if (!present || face->corners.size() != 3)
                return false;
            for (std::size_t i = 0; i < 3; ++i) {
                const CVertex* v = face->corners[i]->vertex;
                if (!v || v->adjacent.size() < kHubFaces)
                    continue;
                const qvx::Vec2 a = toGrid(present[i]), b = toGrid(present[(i + 1) % 3]), c = toGrid(present[(i + 2) % 3]);
                double magnitude = 0.0;
                for (const qvx::Vec2& p : {a, b, c, present[0], present[1], present[2]})
                    magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y)});
                const qvx::Vec2 u = b - a, w = c - a, bc = c - b;
                const double cr = qvx::cross(u, w);
                const double bcLength = std::sqrt(qvx::dot(bc, bc));
                const double width = std::atan2(std::fabs(cr), qvx::dot(u, w));
                const double side = bcLength > 0.0 ? std::fabs(cr) / bcLength : 0.0;
                // The side opposite the hub is nearest the apex somewhere along its line; both
                // angles at its ends must be acute for that point to lie on the side itself.
                const double nearest = qvx::dot(u, bc) < 0.0 && qvx::dot(w, bc) > 0.0
                                           ? side
                                           : std::min(std::sqrt(qvx::dot(u, u)), std::sqrt(qvx::dot(w, w)));
                const double slack = 1e-12 * (1.0 + magnitude);
                if (!std::isfinite(magnitude) || !std::isfinite(width) || !(width > 1e-12) || !(width < kConeWidthLimit) ||
                    !(nearest > 1e6 * slack))
                    return false;
                const qvx::Vec2 first = cr > 0.0 ? u : w;
                out.vertex = v;
                out.apex = a;
                out.start = std::atan2(first.y, first.x);
                out.width = width;
                out.side = nearest;
                out.apexSlack = slack;
                return true;
            }
            return false;
        }
        static constexpr double kConeWidthLimit = 3.0; // radians, below a straight angle

        // The hub of a cone: the one of its vertex whose apex lies where the cone's does.
        std::uint32_t findHub(const ConeShape& cone) const
        {
            auto it = hubsOfVertex.find(cone.vertex);
            if (it == hubsOfVertex.end())
                return 0;
            for (std::uint32_t id : it->second)
                if (qvx::squaredDistance(hubs[id - 1].apex, cone.apex) <= cone.apexSlack * cone.apexSlack)
                    return id;
            return 0;
        }

        // `corners`: the face's corners at their present positions.
        void insert(CFace* face, const qvx::Box2& present, const qvx::Vec2* corners)
        {
            std::uint32_t hubId = 0;
            ConeShape cone;
            if (coneOf(face, corners, cone)) {
                hubId = findHub(cone);
                if (hubId == 0) {
                    Hub hub;
                    hub.vertex = cone.vertex;
                    hub.apex = cone.apex;
                    hubs.push_back(std::move(hub));
                    hubId = static_cast<std::uint32_t>(hubs.size());
                    hubsOfVertex[cone.vertex].push_back(hubId);
                }
                Hub& hub = hubs[hubId - 1];
                hub.cones.emplace(cone.start, Cone{face, cone.width});
                hub.widest = std::max(hub.widest, cone.width);
                hub.nearestSide = std::min(hub.nearestSide, cone.side);
                hub.widestSlack = std::max(hub.widestSlack, cone.apexSlack);
            }
            const qvx::Box2 b = gridBox(present);
            std::int64_t x0, x1, y0, y1;
            if (!cellRange(b.minX, b.maxX, cell, x0, x1) || !cellRange(b.minY, b.maxY, cell, y0, y1) ||
                (x1 - x0 + 1) * (y1 - y0 + 1) > 64) {
                if (hubId == 0) {
                    oversize.push_back(face);
                    return;
                }
                if (hubs[hubId - 1].oversize.empty())
                    hubsWithOversize.push_back(hubId);
                hubs[hubId - 1].oversize.push_back(face);
                return;
            }
            const double m = 1e-6 * cell;
            const Entry entry{face, floatBelow(b.minX - m), floatBelow(b.minY - m), floatAbove(b.maxX + m), floatAbove(b.maxY + m)};
            for (std::int64_t ix = x0; ix <= x1; ++ix)
                for (std::int64_t iy = y0; iy <= y1; ++iy) {
                    Cell& c = cells[key(ix, iy)];
                    if (hubId == 0) {
                        c.plain.push_back(entry);
                        continue;
                    }
                    auto group = std::find_if(c.hubbed.begin(), c.hubbed.end(), [hubId](const auto& g) { return g.first == hubId; });
                    if (group == c.hubbed.end()) {
                        c.hubbed.emplace_back(hubId, std::vector<Entry>{});
                        group = std::prev(c.hubbed.end());
                    }
                    group->second.push_back(entry);
                }
        }

        // The probe of a face (its corners placed in the grid part's present frame) at a hub of
        // this grid; false when the face is at none, or its cone is too narrow against the
        // possible distance between the apexes for the angles to tell faces apart.
        bool probe(const CFace* face, const qvx::Vec2* placed, HubProbe& out) const
        {
            ConeShape cone;
            if (hubs.empty() || !coneOf(face, placed, cone))
                return false;
            const std::uint32_t id = findHub(cone);
            if (id == 0)
                return false;
            const Hub& hub = hubs[id - 1];
            // The apexes of two faces at the hub lie within their slacks together; seen from the other
            // apex, a point of a face at least `side` away turns by at most about slack / side.
            // The apexes must also lie closer than the overlap test's nearness (never below a
            // thousandth of a unit), so that the sides meeting at the hub are never compared.
            const double slack = cone.apexSlack + hub.widestSlack;
            const double margin = 1e-7 + 10.0 * slack / std::min(cone.side, hub.nearestSide);
            if (!(margin < 0.1) || !(slack < 5e-4))
                return false;
            out.hub = id;
            out.start = cone.start;
            out.width = cone.width;
            out.margin = margin;
            return true;
        }
        static float floatBelow(double v)
        {
            constexpr double top = std::numeric_limits<float>::max();
            if (!(v >= -top))
                return -std::numeric_limits<float>::infinity();
            if (v > top)
                return std::numeric_limits<float>::max();
            float f = static_cast<float>(v);
            if (static_cast<double>(f) > v)
                f = std::nextafter(f, -std::numeric_limits<float>::infinity());
            return f;
        }
        static float floatAbove(double v) { return -floatBelow(-v); }

        // Faces whose boxes may touch `b` (a superset, in no particular order: faces whose boxes
        // in the grid's frame stay clear of the box's are left out); false when the
        // box spans too many cells and the caller should look at every face. A face is listed
        // once per cell it lies in: `several` tells when the list may hold a face twice.
        // With a probe, the faces of the probe's hub come from their cones instead: only those
        // whose angles come within the probe's margin of the probing face's angle (each once).
        bool query(const qvx::Box2& box, std::vector<CFace*>& out, bool& several, const HubProbe* hp = nullptr) const
        {
            const qvx::Box2 b = gridBox(box);
            std::int64_t x0, x1, y0, y1;
            if (!cellRange(b.minX, b.maxX, cell, x0, x1) || !cellRange(b.minY, b.maxY, cell, y0, y1) ||
                (x1 - x0 + 1) * (y1 - y0 + 1) > 4096)
                return false;
            const std::uint32_t skip = hp ? hp->hub : 0;
            out.assign(oversize.begin(), oversize.end());
            for (std::uint32_t id : hubsWithOversize)
                if (id != skip)
                    out.insert(out.end(), hubs[id - 1].oversize.begin(), hubs[id - 1].oversize.end());
            auto collect = [&](const std::vector<Entry>& entries) {
                for (const Entry& e : entries)
                    if (e.minX <= b.maxX && b.minX <= e.maxX && e.minY <= b.maxY && b.minY <= e.maxY)
                        out.push_back(e.face);
            };
            int found = 0;
            for (std::int64_t ix = x0; ix <= x1; ++ix)
                for (std::int64_t iy = y0; iy <= y1; ++iy) {
                    auto it = cells.find(key(ix, iy));
                    if (it == cells.end())
                        continue;
                    ++found;
                    collect(it->second.plain);
                    for (const auto& [id, entries] : it->second.hubbed)
                        if (id != skip)
                            collect(entries);
                }
            several = found > 1;
            if (skip)
                collectCones(hubs[skip - 1], *hp, out);
            return true;
        }

        // The faces of the hub whose cones come within the probe's margin of its cone.
        static void collectCones(const Hub& hub, const HubProbe& hp, std::vector<CFace*>& out)
        {
            const double full = 2.0 * kPi;
            const double lo = hp.start - hp.margin, hi = hp.start + hp.width + hp.margin;
            if (hi - lo + hub.widest >= full) {
                for (const auto& [start, cone] : hub.cones)
                    out.push_back(cone.face);
                return;
            }
            // A cone starting at s covers [s, s + width]; it comes near [lo, hi] when s lies in
            // [lo - width, hi] for some turn of s by a multiple of a full turn. The ranges of
            // start angles for the turns -1, 0 and 1 do not overlap, so every face comes once.
            for (int turn = -1; turn <= 1; ++turn) {
                const double from = lo - hub.widest + turn * full, to = hi + turn * full;
                for (auto it = hub.cones.lower_bound(from); it != hub.cones.end() && it->first <= to; ++it)
                    if (it->first + it->second.width >= lo + turn * full)
                        out.push_back(it->second.face);
            }
        }
    };

    // The standard method keeps every part's corner positions in one array while it joins, so
    // that moving a large part turns a compact array instead of visiting each corner record (and
    // the larger part of a merge keeps its record, so only the smaller part's faces change
    // hands). pos2D is written back when the pass ends. During the pass the faces' working
    // `number` indexes `faceSlots`; the numbers are restored afterwards.
    static constexpr std::uint32_t kNoFace = 0xFFFFFFFFu;
    // A turn and a shift: x' = cs x - sn y + tx, y' = sn x + cs y + ty.
    struct Frame {
        double cs = 1.0, sn = 0.0, tx = 0.0, ty = 0.0;
        qvx::Vec2 apply(const qvx::Vec2& p) const { return {cs * p.x - sn * p.y + tx, sn * p.x + cs * p.y + ty}; }
    };
    struct Layout {
        std::vector<qvx::Vec2> points; // the corners of the part's faces, face after face
        std::uint32_t head = kNoFace;  // the part's face order, as a list of face numbers
        std::uint32_t tail = kNoFace;
    };
    struct FaceSlot {
        Layout* layout = nullptr;
        std::uint32_t base = 0;         // first corner in layout->points
        std::uint32_t next = kNoFace;   // next face in the part's order
        int savedNumber = 0;
        std::uint32_t seen = 0;    // queryMark of the last grid query that listed the face
        std::uint32_t visited = 0; // visitMark of the last walk that handed the face over
    };
    bool stored = false;
    std::uint32_t queryMark = 0;
    std::vector<FaceSlot> faceSlots;
    std::vector<CFace*> faceById;

    qvx::Vec2 pos(const CHalfEdge* c) const
    {
        if (!stored)
            return c->pos2D;
        const CFace* f = c->face;
        const FaceSlot& s = faceSlots[static_cast<std::size_t>(f->number)];
        return s.layout->points[s.base + cornerIndex(c)];
    }
    // The place of c in its face's corner list. The scan of a small face stays inline in the
    // trials' overlap tests, which ask for every corner they compare.
    std::size_t cornerIndex(const CHalfEdge* c) const
    {
        const auto& corners = c->face->corners;
        if (corners.size() > kScannedCorners) [[unlikely]]
            return cornerIndexInLargeFace(c);
        std::size_t i = 0;
        while (corners[i] != c)
            ++i;
        return i;
    }
    // A face of many corners has its corners' places looked up (the first place of a corner
    // listed twice, as the scan finds it).
    [[gnu::noinline]] std::size_t cornerIndexInLargeFace(const CHalfEdge* c) const
    {
        auto it = placeInFace.find(c);
        if (it == placeInFace.end()) {
            const auto& corners = c->face->corners;
            for (std::size_t i = 0; i < corners.size(); ++i)
                placeInFace.try_emplace(corners[i], i);
            it = placeInFace.find(c);
        }
        return it->second;
    }
    // The positions of c's start and end (where c->next starts), c's place in its face found once.
    void sideEnds(const CHalfEdge* c, qvx::Vec2& from, qvx::Vec2& to) const
    {
        if (!stored) {
            from = c->pos2D;
            to = c->next->pos2D;
            return;
        }
        const CFace* f = c->face;
        const FaceSlot& s = faceSlots[static_cast<std::size_t>(f->number)];
        const qvx::Vec2* q = s.layout->points.data() + s.base;
        const auto& corners = f->corners;
        const std::size_t i = cornerIndex(c);
        const std::size_t j = i + 1 < corners.size() ? i + 1 : 0;
        from = q[i];
        to = corners[j] == c->next ? q[j] : pos(c->next);
    }
    // Up to this many corners a face is scanned for a corner's place: that costs less than a look-up.
    static constexpr std::size_t kScannedCorners = 8;
    mutable std::unordered_map<const CHalfEdge*, std::size_t> placeInFace;
    // The corners of a face in the store (valid until the next merge); null without the store.
    const qvx::Vec2* facePoints(const CFace* f) const
    {
        if (!stored)
            return nullptr;
        const FaceSlot& s = faceSlots[static_cast<std::size_t>(f->number)];
        return s.layout->points.data() + s.base;
    }
    qvx::Box2 faceBoxNow(const CFace* f) const
    {
        qvx::Box2 b;
        if (stored) {
            const FaceSlot& s = faceSlots[static_cast<std::size_t>(f->number)];
            const qvx::Vec2* q = s.layout->points.data() + s.base;
            for (std::size_t i = 0; i < f->corners.size(); ++i)
                b.extend(q[i]);
        } else {
            for (const CHalfEdge* c : f->corners)
                b.extend(c->pos2D);
        }
        return b;
    }
    // Puts a face into a grid at its present place.
    void gridInsert(FaceGrid& grid, CFace* f) const
    {
        qvx::Vec2 local[3];
        const qvx::Vec2* q = facePoints(f);
        if (!q && f->corners.size() == 3) {
            for (std::size_t i = 0; i < 3; ++i)
                local[i] = f->corners[i]->pos2D;
            q = local;
        }
        grid.insert(f, faceBoxNow(f), q);
    }
    // Appends the present positions of the corners of faces[begin, end).
    void appendCorners(const std::vector<CFace*>& faces, std::size_t begin, std::size_t end, std::vector<qvx::Vec2>& points) const
    {
        for (std::size_t i = begin; i < end; ++i) {
            const CFace* f = faces[i];
            if (stored) {
                const FaceSlot& s = faceSlots[static_cast<std::size_t>(f->number)];
                const qvx::Vec2* q = s.layout->points.data() + s.base;
                points.insert(points.end(), q, q + f->corners.size());
            } else {
                for (const CHalfEdge* c : f->corners)
                    points.push_back(c->pos2D);
            }
        }
    }
    // A grid query whose list holds every face once.
    bool queryGrid(const FaceGrid& grid, const qvx::Box2& box, std::vector<CFace*>& out, const FaceGrid::HubProbe* hp = nullptr)
    {
        bool several = false;
        if (!grid.query(box, out, several, hp))
            return false;
        if (!several)
            return true;
        if (!stored) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            return true;
        }
        if (++queryMark == 0) {
            for (FaceSlot& s : faceSlots)
                s.seen = 0;
            queryMark = 1;
        }
        std::size_t kept = 0;
        for (CFace* f : out) {
            FaceSlot& s = faceSlots[static_cast<std::size_t>(f->number)];
            if (s.seen != queryMark) {
                s.seen = queryMark;
                out[kept++] = f;
            }
        }
        out.resize(kept);
        return true;
    }
    // The moving faces (from the moving part's grid) that may overlap a face of the fixed part
    // inside `region` (the fixed part's frame); false when a query spans too many cells.
    bool movingFacesNear(const Trial& t, const FaceGrid& movingGrid, const qvx::Box2& region, double margin, std::vector<CFace*>& out);
    bool movingFacesNearFace(const Trial& t, const FaceGrid& movingGrid, CFace* ff, double margin,
                             std::vector<CFace*>& found);
    // The same faces handed to `visit` as they are found, each once (positions in the store
    // only), until `visit` returns true: kStopped then; kVisited when every face was handed
    // over, kTooWide when a query spans too many cells (the faces handed over until then
    // are a part of them).
    enum class NearWalk { kVisited, kStopped, kTooWide };
    // `first`, when it is a face of the fixed part, is looked at before the others; `stoppedAt`
    // is the fixed face whose neighbours were being handed over when the walk stopped.
    template <typename Visit>
    NearWalk visitMovingFacesNear(const Trial& t, const FaceGrid& movingGrid, const qvx::Box2& region, double margin,
                                  CFace* first, CFace*& stoppedAt, Visit&& visit);
    std::vector<CFace*> nearScratch;
    std::uint32_t visitMark = 0; // FaceSlot::visited of the faces handed over in this walk
    void storePositions(const std::vector<TKpart*>& parts);
    void writeBackPositions(const std::vector<TKpart*>& parts);
    // Hands the faces of `from` (all of `faces`) to the layout `to`, after its points.
    void transferFaces(const std::vector<CFace*>& faces, Layout& from, Layout& to);
    // Hands every face of part `from` to part `to`: store, face order (head .. tail), part links
    // and face list.
    void handOverFaces(TKpart* from, TKpart* to, std::uint32_t head, std::uint32_t tail)
    {
        Layout& target = cache(to).layout;
        transferFaces(from->faces, cache(from).layout, target);
        target.head = head;
        target.tail = tail;
        for (CFace* f : from->faces)
            f->part = to;
        to->faces.insert(to->faces.end(), from->faces.begin(), from->faces.end());
    }

    struct PartCache {
        bool boxValid = false;
        qvx::Box2 box; // box of the pos2D of every corner
        std::unique_ptr<FaceGrid> grid;
        // The corners' convex hull is that of `hull` and `hullPending` together (points added by
        // merges since the hull was last taken); every point is a corner's pos2D.
        bool hullValid = false;
        std::vector<qvx::Vec2> hull;
        std::vector<qvx::Vec2> hullPending;
        Layout layout; // the part's positions while they are kept in the pass's store
        // A large part that stayed where it was while a smaller part joined it keeps its
        // positions in its own frame: `frame` turns them into the pattern's (see
        // commitStoredTrial). Without it, the positions are the pattern's.
        bool framed = false;
        Frame frame;
        // The part's face in the last overlap it took part in: a later trial of the same parts
        // most often overlaps there again, so it is looked at first.
        CFace* lastOverlap = nullptr;
    };

    // The place of each part in the pattern's list, by part: one sorted array instead of a node
    // per part (a pass starts with a part for every face). A part merged away keeps its entry
    // without a place.
    class PartSlots {
    public:
        void assign(const std::vector<TKpart*>& parts)
        {
            entries_.resize(parts.size());
            for (std::size_t i = 0; i < parts.size(); ++i)
                entries_[i] = {parts[i], i};
            std::stable_sort(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return std::less<TKpart*>()(a.part, b.part); });
        }
        // The part's place; null when the part has none.
        std::size_t* find(TKpart* part)
        {
            // The last entry of the part: a part listed twice has its later place.
            auto it = std::upper_bound(entries_.begin(), entries_.end(), part,
                                       [](TKpart* p, const Entry& e) { return std::less<TKpart*>()(p, e.part); });
            if (it == entries_.begin() || (it - 1)->part != part || (it - 1)->slot == kNone)
                return nullptr;
            return &(it - 1)->slot;
        }
        void erase(std::size_t* slot) { *slot = kNone; }

    private:
        static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        struct Entry {
            TKpart* part;
            std::size_t slot;
        };
        std::vector<Entry> entries_;
    };

    double cellSize = 1.0;
    std::unordered_map<TKpart*, PartCache> caches;
    PartSlots partSlots;
    std::vector<CFace*> scratch;
    std::vector<std::pair<qvx::Vec2, qvx::Vec2>> sides; // trialOverlaps: fixed outline sides near a face
    std::vector<qvx::Vec2> placedCorners;                // trialOverlaps: a moving face's placed corners

    PartCache& cache(TKpart* part) { return caches[part]; }

    const qvx::Box2& partBox(TKpart* part)
    {
        PartCache& pc = cache(part);
        if (!pc.boxValid) {
            pc.box.clear();
            if (stored) {
                for (const qvx::Vec2& q : pc.layout.points)
                    pc.box.extend(q);
            } else {
                for (CFace* f : part->faces)
                    for (CHalfEdge* c : f->corners)
                        pc.box.extend(c->pos2D);
            }
            pc.boxValid = true;
        }
        return pc.box;
    }

    const std::vector<qvx::Vec2>& hull(TKpart* part);
    // Bookkeeping of a merge: `moving` (its faces now placed, their box `movedBox`) joined
    // `fixed`, whose first `fixedCount` faces are its own. With the trial `t` the moving part's
    // hull and grid follow it into the merged part.
    void absorb(TKpart* fixed, TKpart* moving, std::size_t fixedCount, const qvx::Box2& movedBox, const Trial* t);
    // The same when the placed moving part (box `movedBox`) is the one kept: the fixed part's
    // faces are its own last ones, from `fixedFirst` on.
    void absorbIntoMoving(TKpart* moving, TKpart* fixed, std::size_t fixedFirst, const qvx::Box2& movedBox, const Trial& t);
    // The same when the moving part stayed where it was and the fixed part's faces, from
    // `fixedFirst` on, were placed in its frame (their box `fixedBox`) by the trial `t` undone.
    void absorbIntoUnmoved(TKpart* moving, TKpart* fixed, std::size_t fixedFirst, const qvx::Box2& fixedBox, const Trial& t);

    FaceGrid* grid(TKpart* part)
    {
        if (part->faces.size() <= kGridFaceThreshold)
            return nullptr;
        PartCache& pc = cache(part);
        if (!pc.grid) {
            pc.grid = std::make_unique<FaceGrid>();
            pc.grid->cell = cellSize;
            for (CFace* f : part->faces)
                gridInsert(*pc.grid, f);
        }
        return pc.grid.get();
    }
};

// ---------------------------------------------------------------------------------------------

CUnfolder::CUnfolder() : pattern(new CPattern) {}

CUnfolder::~CUnfolder()
{
    if (ownsPattern_)
        delete pattern;
}

double CUnfolder::flapMarginMM() const
{
    const GFdoc& doc = currentDoc();
    double h = doc.settings.defaultFlapHeightMM;
    if (flapHeightInPatternUnits_)
        h = h / pattern->patternScale * doc.modelScale;
    return 2.0 * h;
}

qvx::Vec2 CUnfolder::pageExtents(const qvx::Box2& box) const
{
    const GFdoc& doc = currentDoc();
    const double spacing = partsLayoutSpacingMM(printableWidth(), printableHeight());
    double wx = (box.maxX - box.minX) / pattern->patternScale * doc.modelScale + spacing;
    double wy = (box.maxY - box.minY) / pattern->patternScale * doc.modelScale + spacing;
    if (doc.settings.drawFlaps) {
        const double margin = flapMarginMM();
        wx += margin;
        wy += margin;
    }
    return {wx, wy};
}

bool CUnfolder::fitsOnPage(const qvx::Box2& box, double w, double h) const
{
    const qvx::Vec2 size = pageExtents(box);
    return !(size.x > w || size.y > h);
}

qvx::Vec2 fanApex(const qvx::Vec2& first, const qvx::Vec2& previous, const qvx::Vec2& firstDirection,
                  double sideFromPrevious, double sideFromFirst)
{
    const double d2 = qvx::squaredDistance(first, previous);
    if (d2 > 0.0 && std::isfinite(d2)) {
        qvx::Vec2 apex;
        qvx::triangleApexFromSides(apex, first, previous, sideFromPrevious, sideFromFirst, true);
        return apex;
    }
    // The two reference corners coincide: any point at the right distance from the first corner
    // will do; take it along the face's first side.
    qvx::Vec2 dir = firstDirection;
    if (dir.normalize() <= 0.0 || !std::isfinite(dir.x) || !std::isfinite(dir.y))
        dir = {1.0, 0.0};
    const double r = std::isfinite(sideFromFirst) ? sideFromFirst : 0.0;
    return first + dir * r;
}

namespace {

// Lays the corners of a face out as a fan around corner 0 (corner 1 on +x, further corners
// clockwise in a y-up frame) into `out`.
void layFanFlat(std::span<CHalfEdge* const> corners, std::vector<qvx::Vec2>& out)
{
    out.assign(corners.size(), qvx::Vec2{});
    if (corners.size() < 2)
        return;
    const CHalfEdge* c0 = corners[0];
    double firstSide = c0->edge ? c0->edge->length : qvx::distance(c0->vertex->pos(), corners[1]->vertex->pos());
    out[0] = {0.0, 0.0};
    out[1] = {firstSide, 0.0};
    const qvx::Vec3 p0 = c0->vertex->pos();
    for (std::size_t i = 2; i < corners.size(); ++i) {
        const qvx::Vec3 pi = corners[i]->vertex->pos();
        const double fromPrev = qvx::distance(pi, corners[i - 1]->vertex->pos());
        const double fromFirst = qvx::distance(pi, p0);
        out[i] = fanApex(out[0], out[i - 1], out[1] - out[0], fromPrev, fromFirst);
    }
}

// Lays the face flat as a fan around its first corner (pos2D), without giving it a part.
void layFaceFlat(CFace* face, std::vector<qvx::Vec2>& flat)
{
    face->flag = true;
    layFanFlat(face->corners, flat);
    for (std::size_t i = 0; i < face->corners.size(); ++i)
        face->corners[i]->pos2D = flat[i];
}

// A part keeps its lists of faces and records for as long as it lives: after they have grown by
// doubling (or lost entries to joins) they give back the room they do not use.
void trimPartLists(TKpart& part)
{
    part.faces.shrink_to_fit();
    part.edges.shrink_to_fit();
}

// The face's one-face part, made now when the face has none yet (not listed in the pattern).
TKpart* ensureOwnPart(CPattern* pattern, CFace* face)
{
    if (!face->part) {
        auto* part = new TKpart(pattern, face->object);
        part->faces.push_back(face);
        face->part = part;
    }
    return face->part;
}

} // namespace

CFace* CUnfolder::flattenFace(CFace* face)
{
    std::vector<qvx::Vec2> flat;
    layFaceFlat(face, flat);
    auto* part = new TKpart(pattern, face->object);
    pattern->parts.push_back(part);
    part->faces.push_back(face);
    face->part = part;
    return face;
}

// ---------------------------------------------------------------------------------------------
// Join keys and candidate order

void makeJoinKeys(CModel* model, std::vector<CEdge*>& candidates)
{
    for (CModelObject* object : model->objects) {
        for (CEdge* e : object->edges) {
            double key;
            if (!e->halfEdgeA || !e->halfEdgeB || e->kind == 1 ||
                (bUnfoldSeparateMaterials && e->halfEdgeA->face->materialIndex != e->halfEdgeB->face->materialIndex))
                key = -1.0;
            else if (e->foldAngle > 175.0 || e->kind == 2)
                key = 0.0;
            else if (e->foldAngle >= 170.0)
                key = 1.0;
            else
                key = 1.0 + 1.0 / e->length;
            e->joinKey = key;
            candidates.push_back(e);
        }
    }
}

namespace {

double candidateFaceCount(const CEdge* x)
{
    double n = 0.0;
    if (x->halfEdgeA && x->halfEdgeA->face->part)
        n += static_cast<double>(x->halfEdgeA->face->part->faces.size());
    if (x->halfEdgeB && x->halfEdgeB->face->part)
        n += static_cast<double>(x->halfEdgeB->face->part->faces.size());
    return n;
}

double candidateValue(const CEdge* x) { return x->joinKey * candidateFaceCount(x); }

bool facesInSamePart(const CEdge* e)
{
    return e->halfEdgeA && e->halfEdgeB && e->halfEdgeA->face->part == e->halfEdgeB->face->part;
}

} // namespace

bool compareJoinCandidates(const CEdge* a, const CEdge* b) { return candidateValue(a) > candidateValue(b); }

// ---------------------------------------------------------------------------------------------
// Joining passes

void CUnfolder::beginJoinPass(const std::vector<CEdge*>& edges, bool storePositions)
{
    join_ = std::make_unique<JoinState>();
    double sum = 0.0;
    std::size_t n = 0;
    for (const CEdge* e : edges)
        if (std::isfinite(e->length) && e->length > 0.0) {
            sum += e->length;
            ++n;
        }
    const double mean = n ? sum / static_cast<double>(n) : 1.0;
    join_->cellSize = mean > 0.0 && std::isfinite(mean) ? 2.0 * mean : 1.0;
    join_->caches.reserve(pattern->parts.size());
    join_->partSlots.assign(pattern->parts);
    if (storePositions)
        join_->storePositions(pattern->parts);
}

void CUnfolder::endJoinPass()
{
    if (!join_)
        return;
    join_->writeBackPositions(pattern->parts);
    // Drop the partSlots of the parts that were merged away, keeping the order of the rest.
    std::erase(pattern->parts, nullptr);
    join_.reset();
}

void CUnfolder::removePartFromPattern(TKpart* part)
{
    if (join_) {
        join_->caches.erase(part);
        if (std::size_t* slot = join_->partSlots.find(part)) {
            pattern->parts[*slot] = nullptr;
            join_->partSlots.erase(slot);
            return;
        }
    }
    eraseElement(pattern->parts, part);
}

void CUnfolder::reportStep(ProgressStep& step, int position)
{
    if (step.at(position))
        throw UnfoldCancelled{};
}

void CUnfolder::countItems(ProgressStep& step, std::size_t items)
{
    if (step.advance(items))
        throw UnfoldCancelled{};
}

// A trial placement of the moving part (the part across h) onto h's part: positions of the moving
// part are computed on demand, so that a rejected placement of a large part touches only the faces
// near the fixed part.
struct CUnfolder::Trial {
    const JoinState* js = nullptr; // positions of the pass's store, when there is one
    CHalfEdge* h = nullptr;
    TKpart* fixed = nullptr;
    TKpart* moving = nullptr;
    double cs = 1.0, sn = 0.0;
    qvx::Vec2 origin, target;
    double nearSq = 1e-6;

    // A point of the moving part's frame after the placement.
    qvx::Vec2 place(const qvx::Vec2& p) const
    {
        const qvx::Vec2 d = p - origin;
        return {cs * d.x - sn * d.y + target.x, sn * d.x + cs * d.y + target.y};
    }
    qvx::Vec2 at(const CHalfEdge* c) const { return place(js ? js->pos(c) : c->pos2D); }
    // The positions of c's start and end in its part's frame (before any placement).
    void sideEnds(const CHalfEdge* c, qvx::Vec2& from, qvx::Vec2& to) const
    {
        if (js) {
            js->sideEnds(c, from, to);
        } else {
            from = c->pos2D;
            to = c->next->pos2D;
        }
    }
    // A point of the fixed part's frame in the moving part's frame.
    qvx::Vec2 unplace(const qvx::Vec2& p) const
    {
        const qvx::Vec2 d = p - target;
        return {cs * d.x + sn * d.y + origin.x, -sn * d.x + cs * d.y + origin.y};
    }
    bool near(const qvx::Vec2& a, const qvx::Vec2& b) const { return qvx::squaredDistance(a, b) < nearSq; }
    // Faces of the two parts overlap when they share more than this area, at least this wide.
    double minOverlapArea = 0.0;
    double minOverlapWidth = 0.0;
};

CUnfolder::Trial CUnfolder::makeTrial(CHalfEdge* h) const
{
    Trial t;
    t.js = join_.get();
    t.h = h;
    t.fixed = h->face->part;
    CHalfEdge* p = h->partner;
    t.moving = p->face->part;
    qvx::Vec2 p0, p1, h0, h1;
    t.sideEnds(p, p0, p1);
    t.sideEnds(h, h0, h1);
    const qvx::Vec2 pd = p1 - p0;
    const qvx::Vec2 hd = h0 - h1;
    const double theta = std::atan2(hd.y, hd.x) - std::atan2(pd.y, pd.x);
    t.cs = std::cos(theta);
    t.sn = std::sin(theta);
    t.origin = p0; // p's start lands on h's end
    t.target = h1;

    const GFdoc& doc = currentDoc();
    const double s = doc.modelScale > 0.0 ? doc.modelScale : 1.0;
    const double tol = nearEdgeToleranceMM() * pattern->patternScale / s;
    t.nearSq = std::max(tol * tol, 1e-6);
    const double unitsPerMM = pattern->patternScale / s;
    t.minOverlapArea = 1e-8 * unitsPerMM * unitsPerMM;
    t.minOverlapWidth = tol;
    return t;
}

namespace {

double boxMagnitude(const qvx::Box2& b)
{
    return std::max({std::fabs(b.minX), std::fabs(b.maxX), std::fabs(b.minY), std::fabs(b.maxY)});
}

void inflate(qvx::Box2& b, double m)
{
    b.minX -= m;
    b.minY -= m;
    b.maxX += m;
    b.maxY += m;
}

bool finiteBox(const qvx::Box2& b)
{
    return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY);
}

// Convex hull (monotone chain) of the points; collinear points are dropped.
std::vector<qvx::Vec2> convexHull(std::vector<qvx::Vec2> pts)
{
    std::sort(pts.begin(), pts.end(), [](const qvx::Vec2& a, const qvx::Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return pts;
    std::vector<qvx::Vec2> hull(2 * pts.size());
    std::size_t k = 0;
    for (const qvx::Vec2& p : pts) {
        while (k >= 2 && qvx::cross(hull[k - 1] - hull[k - 2], p - hull[k - 2]) <= 0.0)
            --k;
        hull[k++] = p;
    }
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        const qvx::Vec2& p = pts[i];
        while (k >= lower && qvx::cross(hull[k - 1] - hull[k - 2], p - hull[k - 2]) <= 0.0)
            --k;
        hull[k++] = p;
    }
    hull.resize(k - 1);
    return hull;
}

} // namespace

namespace {

void extendBox(qvx::Box2& box, const qvx::Box2& other)
{
    if (other.isEmpty())
        return;
    box.extend({other.minX, other.minY});
    box.extend({other.maxX, other.maxY});
}

} // namespace

void CUnfolder::JoinState::storePositions(const std::vector<TKpart*>& parts)
{
    stored = true;
    std::size_t faceCount = 0;
    for (const TKpart* part : parts)
        faceCount += part->faces.size();
    faceSlots.reserve(faceCount);
    faceById.reserve(faceCount);
    for (TKpart* part : parts) {
        Layout& layout = cache(part).layout;
        for (CFace* f : part->faces) {
            const auto id = static_cast<std::uint32_t>(faceById.size());
            FaceSlot slot;
            slot.layout = &layout;
            slot.base = static_cast<std::uint32_t>(layout.points.size());
            slot.savedNumber = f->number;
            faceSlots.push_back(slot);
            faceById.push_back(f);
            f->number = static_cast<int>(id);
            if (layout.tail == kNoFace)
                layout.head = id;
            else
                faceSlots[layout.tail].next = id;
            layout.tail = id;
            for (const CHalfEdge* c : f->corners)
                layout.points.push_back(c->pos2D);
        }
    }
}

void CUnfolder::JoinState::writeBackPositions(const std::vector<TKpart*>& parts)
{
    if (!stored)
        return;
    // Every part's faces in their order, each corner at its place.
    for (TKpart* part : parts) {
        if (!part)
            continue;
        const PartCache& pc = cache(part);
        const Layout& layout = pc.layout;
        part->faces.clear();
        for (std::uint32_t id = layout.head; id != kNoFace; id = faceSlots[id].next) {
            const FaceSlot& slot = faceSlots[id];
            CFace* f = faceById[id];
            part->faces.push_back(f);
            const qvx::Vec2* q = layout.points.data() + slot.base;
            for (std::size_t i = 0; i < f->corners.size(); ++i)
                f->corners[i]->pos2D = pc.framed ? pc.frame.apply(q[i]) : q[i];
        }
    }
    for (std::size_t id = 0; id < faceById.size(); ++id)
        faceById[id]->number = faceSlots[id].savedNumber;
    stored = false;
}

void CUnfolder::JoinState::transferFaces(const std::vector<CFace*>& faces, Layout& from, Layout& to)
{
    const auto offset = static_cast<std::uint32_t>(to.points.size());
    for (const CFace* f : faces) {
        FaceSlot& slot = faceSlots[static_cast<std::size_t>(f->number)];
        slot.layout = &to;
        slot.base += offset;
    }
    to.points.insert(to.points.end(), from.points.begin(), from.points.end());
    from.points.clear();
}

const std::vector<qvx::Vec2>& CUnfolder::JoinState::hull(TKpart* part)
{
    PartCache& pc = cache(part);
    if (!pc.hullValid) {
        pc.hull.clear();
        pc.hullPending.clear();
        if (stored)
            pc.hullPending = pc.layout.points;
        else
            appendCorners(part->faces, 0, part->faces.size(), pc.hullPending);
        pc.hullValid = true;
    }
    if (!pc.hullPending.empty()) {
        std::vector<qvx::Vec2> points = std::move(pc.hull);
        points.insert(points.end(), pc.hullPending.begin(), pc.hullPending.end());
        pc.hull = convexHull(std::move(points));
        pc.hullPending.clear();
    }
    return pc.hull;
}

void CUnfolder::JoinState::absorb(TKpart* fixed, TKpart* moving, std::size_t fixedCount, const qvx::Box2& movedBox,
                                  const Trial* t)
{
    PartCache* mc = nullptr;
    if (auto it = caches.find(moving); it != caches.end())
        mc = &it->second;
    PartCache& fc = cache(fixed);
    const bool movingLarger = moving->faces.size() > fixedCount;

    // Box: kept once known; a large part that moved has its box measured from its new positions.
    if (!fc.boxValid && movingLarger) {
        fc.box.clear();
        for (std::size_t i = 0; i < fixedCount; ++i)
            extendBox(fc.box, faceBoxNow(fixed->faces[i]));
        fc.boxValid = true;
    }
    if (fc.boxValid)
        extendBox(fc.box, movedBox);

    // Grid: the larger part's grid takes the other part's faces.
    if (t && mc && mc->grid && movingLarger) {
        fc.grid = std::move(mc->grid);
        fc.grid->follow(*t);
        for (std::size_t i = 0; i < fixedCount; ++i)
            gridInsert(*fc.grid, fixed->faces[i]);
    } else if (fc.grid) {
        for (CFace* f : moving->faces)
            gridInsert(*fc.grid, f);
    }

    // Hull: kept when either part had one; the moving part's points are placed.
    const bool movingHull = t && mc && mc->hullValid;
    if (!fc.hullValid && !movingHull)
        return;
    std::vector<qvx::Vec2> moved;
    if (movingHull) {
        if (mc->hullPending.size() > mc->hull.size() + 64)
            hull(moving);
        moved = std::move(mc->hull);
        moved.insert(moved.end(), mc->hullPending.begin(), mc->hullPending.end());
        for (qvx::Vec2& q : moved)
            q = t->place(q);
    } else {
        appendCorners(moving->faces, 0, moving->faces.size(), moved);
    }
    if (!fc.hullValid) {
        fc.hull.clear();
        fc.hullPending.clear();
        appendCorners(fixed->faces, 0, fixedCount, fc.hullPending);
        fc.hullValid = true;
    }
    if (movingHull && movingLarger) {
        fc.hullPending.insert(fc.hullPending.end(), fc.hull.begin(), fc.hull.end());
        fc.hull = std::move(moved);
    } else {
        fc.hullPending.insert(fc.hullPending.end(), moved.begin(), moved.end());
    }
    if (fc.hullPending.size() > 2 * fc.hull.size() + 64)
        hull(fixed);
}

void CUnfolder::JoinState::absorbIntoMoving(TKpart* moving, TKpart* fixed, std::size_t fixedFirst, const qvx::Box2& movedBox,
                                            const Trial& t)
{
    PartCache& mc = cache(moving);
    PartCache& fc = cache(fixed);
    const std::size_t count = moving->faces.size();

    qvx::Box2 fixedBox;
    if (fc.boxValid) {
        fixedBox = fc.box;
    } else {
        for (std::size_t i = fixedFirst; i < count; ++i)
            extendBox(fixedBox, faceBoxNow(moving->faces[i]));
    }
    mc.box = movedBox;
    extendBox(mc.box, fixedBox);
    mc.boxValid = true;

    if (mc.grid) {
        mc.grid->follow(t);
        for (std::size_t i = fixedFirst; i < count; ++i)
            gridInsert(*mc.grid, moving->faces[i]);
    }

    std::vector<qvx::Vec2> fixedPoints;
    if (fc.hullValid) {
        fixedPoints = std::move(fc.hull);
        fixedPoints.insert(fixedPoints.end(), fc.hullPending.begin(), fc.hullPending.end());
    } else if (mc.hullValid) {
        appendCorners(moving->faces, fixedFirst, count, fixedPoints);
    }
    if (mc.hullValid) {
        if (mc.hullPending.size() > mc.hull.size() + 64)
            hull(moving);
        for (qvx::Vec2& q : mc.hull)
            q = t.place(q);
        for (qvx::Vec2& q : mc.hullPending)
            q = t.place(q);
        mc.hullPending.insert(mc.hullPending.end(), fixedPoints.begin(), fixedPoints.end());
    } else if (fc.hullValid) {
        mc.hull = std::move(fixedPoints);
        mc.hullPending.clear();
        appendCorners(moving->faces, 0, fixedFirst, mc.hullPending);
        mc.hullValid = true;
    }
    if (mc.hullValid && mc.hullPending.size() > 2 * mc.hull.size() + 64)
        hull(moving);
}

void CUnfolder::JoinState::absorbIntoUnmoved(TKpart* moving, TKpart* fixed, std::size_t fixedFirst, const qvx::Box2& fixedBox,
                                             const Trial& t)
{
    PartCache& mc = cache(moving);
    PartCache& fc = cache(fixed);
    const std::size_t count = moving->faces.size();

    if (mc.boxValid)
        extendBox(mc.box, fixedBox);

    if (mc.grid)
        for (std::size_t i = fixedFirst; i < count; ++i)
            gridInsert(*mc.grid, moving->faces[i]);

    if (!mc.hullValid)
        return;
    if (fc.hullValid) {
        for (const qvx::Vec2& q : fc.hull)
            mc.hullPending.push_back(t.unplace(q));
        for (const qvx::Vec2& q : fc.hullPending)
            mc.hullPending.push_back(t.unplace(q));
    } else {
        appendCorners(moving->faces, fixedFirst, count, mc.hullPending);
    }
    if (mc.hullPending.size() > 2 * mc.hull.size() + 64)
        hull(moving);
}

namespace {

// The box of a box's four corners after the trial's placement: it holds every placed point of
// the box.
template <typename Placement>
qvx::Box2 placedBoxBound(const Placement& t, const qvx::Box2& box)
{
    qvx::Box2 placed;
    if (box.isEmpty())
        return placed;
    placed.extend(t.place({box.minX, box.minY}));
    placed.extend(t.place({box.maxX, box.minY}));
    placed.extend(t.place({box.minX, box.maxY}));
    placed.extend(t.place({box.maxX, box.maxY}));
    return placed;
}

} // namespace

// The moving part's faces whose boxes come within `margin` of the fixed face `ff` once the
// trial places them; false when the grid query is too wide to be worth it.
bool CUnfolder::JoinState::movingFacesNearFace(const Trial& t, const FaceGrid& movingGrid, CFace* ff, double margin,
                                              std::vector<CFace*>& found)
{
    const std::size_t n = ff->corners.size();
    qvx::Vec2 present[3], unplaced[3];
    qvx::Box2 local;
    const qvx::Vec2* q = facePoints(ff);
    for (std::size_t i = 0; i < n; ++i) {
        const qvx::Vec2 p = q ? q[i] : ff->corners[i]->pos2D;
        if (i < 3)
            present[i] = p;
        local.extend(t.unplace(p));
    }
    inflate(local, margin);
    FaceGrid::HubProbe probe;
    bool atHub = false;
    if (n == 3) {
        for (std::size_t i = 0; i < 3; ++i)
            unplaced[i] = t.unplace(present[i]);
        atHub = movingGrid.probe(ff, unplaced, probe);
    }
    return queryGrid(movingGrid, local, found, atHub ? &probe : nullptr);
}

bool CUnfolder::JoinState::movingFacesNear(const Trial& t, const FaceGrid& movingGrid, const qvx::Box2& region, double margin,
                                           std::vector<CFace*>& out)
{
    out.clear();
    std::vector<CFace*>& found = nearScratch;
    for (CFace* ff : t.fixed->faces) {
        const qvx::Box2 fb = faceBoxNow(ff);
        if (!boxesTouch(fb, region))
            continue; // apart from every placed moving face
        if (!movingFacesNearFace(t, movingGrid, ff, margin, found))
            return false;
        out.insert(out.end(), found.begin(), found.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

template <typename Visit>
CUnfolder::JoinState::NearWalk CUnfolder::JoinState::visitMovingFacesNear(const Trial& t, const FaceGrid& movingGrid,
                                                                         const qvx::Box2& region, double margin,
                                                                         CFace* first, CFace*& stoppedAt, Visit&& visit)
{
    if (++visitMark == 0) {
        for (FaceSlot& s : faceSlots)
            s.visited = 0;
        visitMark = 1;
    }
    std::vector<CFace*>& found = nearScratch;
    const std::vector<CFace*>& fixedFaces = t.fixed->faces;
    const bool hinted = first != nullptr && first->part == t.fixed;
    for (std::size_t k = hinted ? 0 : 1; k <= fixedFaces.size(); ++k) {
        CFace* ff = k == 0 ? first : fixedFaces[k - 1];
        if (k > 0 && ff == first && hinted)
            continue;
        const qvx::Box2 fb = faceBoxNow(ff);
        if (!boxesTouch(fb, region))
            continue; // apart from every placed moving face
        if (!movingFacesNearFace(t, movingGrid, ff, margin, found))
            return NearWalk::kTooWide;
        for (CFace* mf : found) {
            FaceSlot& slot = faceSlots[static_cast<std::size_t>(mf->number)];
            if (slot.visited == visitMark)
                continue;
            slot.visited = visitMark;
            if (visit(mf)) {
                stoppedAt = ff;
                return NearWalk::kStopped;
            }
        }
    }
    return NearWalk::kVisited;
}

bool CUnfolder::trialOverlaps(const Trial& t)
{
    TKpart* fixed = t.fixed;
    TKpart* moving = t.moving;
    JoinState::FaceGrid* fixedGrid = join_ ? join_->grid(fixed) : nullptr;
    std::vector<CFace*> localFixed, movingCandidates;
    std::vector<CFace*>& fixedCandidates = join_ ? join_->scratch : localFixed;

    // For a large moving part, look only at its faces that can reach the fixed part's box: its
    // placed box is that of its placed hull, its faces near the box come from its grid.
    const std::vector<CFace*>* movingFaces = &moving->faces;
    bool haveRegion = false;
    qvx::Box2 region, regionInMoving; // regionInMoving: the region in the moving part's frame
    JoinState::FaceGrid* movingGrid = nullptr;
    double nearMargin = 0.0;
    if (join_ && moving->faces.size() > kGridFaceThreshold) {
        qvx::Box2 placed = placedBoxBound(t, join_->partBox(moving));
        const qvx::Box2& fixedBox = join_->partBox(fixed);
        if (finiteBox(placed) && finiteBox(fixedBox) && !placed.isEmpty() && !fixedBox.isEmpty()) {
            const double margin = 1e-7 * (1.0 + std::max(boxMagnitude(placed), boxMagnitude(fixedBox))) + std::sqrt(t.nearSq);
            inflate(placed, margin);
            region = fixedBox;
            inflate(region, margin);
            region.minX = std::max(region.minX, placed.minX);
            region.minY = std::max(region.minY, placed.minY);
            region.maxX = std::min(region.maxX, placed.maxX);
            region.maxY = std::min(region.maxY, placed.maxY);
            if (region.isEmpty())
                return false; // the parts' boxes do not even touch
            haveRegion = true;
            qvx::Box2 local;
            local.extend(t.unplace({region.minX, region.minY}));
            local.extend(t.unplace({region.maxX, region.minY}));
            local.extend(t.unplace({region.minX, region.maxY}));
            local.extend(t.unplace({region.maxX, region.maxY}));
            inflate(local, margin);
            movingGrid = join_->grid(moving);
            nearMargin = margin;
            regionInMoving = local;
        }
    }

    const JoinState* js = join_.get();
    auto fixedPos = [js](const CHalfEdge* c) { return js ? js->pos(c) : c->pos2D; };
    std::vector<std::pair<qvx::Vec2, qvx::Vec2>> localSides;
    std::vector<qvx::Vec2> localPlaced;
    auto& sides = join_ ? join_->sides : localSides;
    auto& placedCorners = join_ ? join_->placedCorners : localPlaced;
    // True when the moving face overlaps the fixed part.
    CFace* overlapping = nullptr; // the moving face that overlaps
    auto overlapsFixedPart = [&](CFace* mf) {
        overlapping = mf;
        const auto& mc = mf->corners;
        const std::size_t mn = mc.size();
        placedCorners.clear();
        if (const qvx::Vec2* q = js ? js->facePoints(mf) : nullptr) {
            for (std::size_t i = 0; i < mn; ++i)
                placedCorners.push_back(t.place(q[i]));
        } else {
            for (const CHalfEdge* c : mc)
                placedCorners.push_back(t.at(c));
        }
        qvx::Box2 mb;
        for (const qvx::Vec2& p : placedCorners)
            mb.extend(p);
        if (haveRegion && !boxesTouch(mb, region))
            return false;
        const std::vector<CFace*>* fixedFaces = &fixed->faces;
        JoinState::FaceGrid::HubProbe probe;
        const bool atHub = fixedGrid && fixedGrid->probe(mf, placedCorners.data(), probe);
        if (fixedGrid && join_->queryGrid(*fixedGrid, mb, fixedCandidates, atHub ? &probe : nullptr))
            fixedFaces = &fixedCandidates;
        // The fixed part's outline sides near this face, except those the parts meet along;
        // gathered once for all of the face's sides.
        bool haveSides = false;
        auto gatherSides = [&] {
            sides.clear();
            for (CFace* ff : *fixedFaces) {
                const auto& fc = ff->corners;
                const std::size_t n = fc.size();
                const qvx::Vec2* q = js ? js->facePoints(ff) : nullptr;
                for (std::size_t i = 0; i < n; ++i) {
                    const CHalfEdge* e = fc[i];
                    if (e->joined)
                        continue;
                    const qvx::Vec2 t0 = q ? q[i] : e->pos2D;
                    const CHalfEdge* en = e->next;
                    const qvx::Vec2 t1 = q && en == fc[(i + 1) % n] ? q[(i + 1) % n] : fixedPos(en);
                    const CHalfEdge* u = e->partner;
                    if (u && !u->joined && u->face->part == moving && u->partner == e && t.near(t.at(u), t1) &&
                        t.near(t.at(u->next), t0))
                        continue;
                    sides.emplace_back(t0, t1);
                }
            }
            haveSides = true;
        };
        for (std::size_t i = 0; i < mn; ++i) {
            const CHalfEdge* l = mc[i];
            if (l->joined)
                continue;
            const qvx::Vec2 l0 = placedCorners[i];
            const qvx::Vec2 l1 = l->next == mc[(i + 1) % mn] ? placedCorners[(i + 1) % mn] : t.at(l->next);
            const CHalfEdge* k = l->partner;
            if (k && !k->joined && k->face->part == fixed && t.near(l0, fixedPos(k->next)) && t.near(l1, fixedPos(k)))
                continue; // the parts meet along this edge
            if (!haveSides)
                gatherSides();
            for (const auto& [t0, t1] : sides) {
                if (t.near(l0, t0) || t.near(l1, t0) || t.near(l0, t1) || t.near(l1, t1))
                    continue;
                if (qvx::segmentsIntersect(l0, l1, t0, t1, true))
                    return true;
            }
        }
        // No outlines cross near this face: it still overlaps when it lies inside a face of the
        // fixed part (or on top of one), or a face of the fixed part lies inside it.
        // The corners of both faces by their places in the faces: the moving face's are placed
        // already, the fixed face's are in the store or in the corners.
        auto movedAt = [&placedCorners](std::size_t i) { return placedCorners[i]; };
        qvx::Vec2 inner;
        const bool hasInner = faceInteriorPoint(mn, movedAt, inner);
        for (CFace* ff : *fixedFaces) {
            const qvx::Box2 fb = js ? js->faceBoxNow(ff) : [ff] {
                qvx::Box2 b;
                faceBox(ff, b);
                return b;
            }();
            if (!boxesTouch(mb, fb))
                continue;
            const auto& fc = ff->corners;
            const std::size_t fn = fc.size();
            const qvx::Vec2* fq = js ? js->facePoints(ff) : nullptr;
            auto fixedAt = [fq, &fc](std::size_t i) { return fq ? fq[i] : fc[i]->pos2D; };
            if (hasInner && strictlyInsideFace(inner, fn, fixedAt))
                return true;
            qvx::Vec2 fixedInner;
            if (faceInteriorPoint(fn, fixedAt, fixedInner) && strictlyInsideFace(fixedInner, mn, movedAt))
                return true;
            // Outlines that meet near a shared corner are skipped above, so a thin wedge folded over
            // a face there is found only by the faces' shared area.
            if (facesOverlap(mn, movedAt, fn, fixedAt, t.minOverlapArea, t.minOverlapWidth))
                return true;
        }
        return false;
    };

    // The faces of the last overlaps of both parts first (the tests only decide whether the parts
    // overlap: their order does not change the answer).
    JoinState::PartCache* fixedCache = nullptr;
    JoinState::PartCache* movingCache = nullptr;
    if (join_ && join_->stored) {
        fixedCache = &join_->cache(fixed);
        movingCache = &join_->cache(moving);
        CFace* hint = movingCache->lastOverlap;
        if (hint && hint->part == moving && overlapsFixedPart(hint))
            return true;
    }
    auto remember = [&](CFace* fixedFace) {
        if (movingCache)
            movingCache->lastOverlap = overlapping;
        if (fixedCache && fixedFace)
            fixedCache->lastOverlap = fixedFace;
        return true;
    };
    if (movingGrid) {
        // Against a smaller fixed part the moving faces come from the fixed faces one by one,
        // which lets faces at a hub look only at the moving faces whose angles come near theirs
        // (the region round a hub holds every face of the hub). With the positions in the store
        // each face is tested as it is found, so that an overlap ends the search at once.
        if (fixed->faces.size() < moving->faces.size()) {
            if (join_->stored) {
                CFace* stoppedAt = nullptr;
                switch (join_->visitMovingFacesNear(t, *movingGrid, region, nearMargin, fixedCache->lastOverlap, stoppedAt,
                                                    overlapsFixedPart)) {
                case JoinState::NearWalk::kStopped:
                    return remember(stoppedAt);
                case JoinState::NearWalk::kVisited:
                    return false;
                case JoinState::NearWalk::kTooWide:
                    break; // the faces tested so far do not overlap: the region's faces follow
                }
            } else if (join_->movingFacesNear(t, *movingGrid, region, nearMargin, movingCandidates)) {
                movingFaces = &movingCandidates;
            }
        }
        if (movingFaces != &movingCandidates && join_->queryGrid(*movingGrid, regionInMoving, movingCandidates))
            movingFaces = &movingCandidates;
    }
    for (CFace* mf : *movingFaces)
        if (overlapsFixedPart(mf))
            return remember(nullptr);
    return false;
}

namespace {

// A size on paper against the page: clearly inside, clearly outside, or too close to the page
// size (or not finite) to decide on a box that may miss rounding noise.
enum class PageVerdict { kFits, kTooLarge, kClose };

PageVerdict pageVerdict(const qvx::Vec2& size, double w, double h)
{
    if (!std::isfinite(size.x) || !std::isfinite(size.y))
        return PageVerdict::kClose;
    const double slack = 1e-9 * (w + h + std::fabs(size.x) + std::fabs(size.y));
    if (size.x > w + slack || size.y > h + slack)
        return PageVerdict::kTooLarge;
    if (size.x <= w - slack && size.y <= h - slack)
        return PageVerdict::kFits;
    return PageVerdict::kClose;
}

} // namespace

bool CUnfolder::trialFitsOnPage(const Trial& t, double w, double h)
{
    if (const JoinState::PartCache& fc = join_->cache(t.fixed); fc.framed) {
        // The fixed part keeps its own frame: the test is made in the pattern's, as for any
        // other part, first on the two hulls and only close to the page size on every corner.
        const JoinState::Frame frame = fc.frame;
        qvx::Box2 box;
        for (const qvx::Vec2& p : join_->hull(t.fixed))
            box.extend(frame.apply(p));
        if (t.moving->faces.size() > kGridFaceThreshold) {
            for (const qvx::Vec2& p : join_->hull(t.moving))
                box.extend(frame.apply(t.place(p)));
        } else {
            for (CFace* f : t.moving->faces)
                for (CHalfEdge* c : f->corners)
                    box.extend(frame.apply(t.at(c)));
        }
        if (const PageVerdict v = pageVerdict(pageExtents(box), w, h); v != PageVerdict::kClose)
            return v == PageVerdict::kFits;
        box.clear();
        for (const qvx::Vec2& p : fc.layout.points)
            box.extend(frame.apply(p));
        for (CFace* f : t.moving->faces)
            for (CHalfEdge* c : f->corners)
                box.extend(frame.apply(t.at(c)));
        return fitsOnPage(box, w, h);
    }
    const qvx::Box2& fixedBox = join_->partBox(t.fixed);
    if (t.moving->faces.size() > kGridFaceThreshold) {
        // The placed box of the moving part's box holds the placed part: when even that fits,
        // so does the part, and its hull is not needed.
        qvx::Box2 bound = fixedBox;
        extendBox(bound, placedBoxBound(t, join_->partBox(t.moving)));
        if (pageVerdict(pageExtents(bound), w, h) == PageVerdict::kFits)
            return true;
    }
    if (t.moving->faces.size() > kGridFaceThreshold) {
        // The box of the placed hull lies inside the exact box and misses at most rounding noise:
        // decide on it unless it is that close to the page size.
        qvx::Box2 box = fixedBox;
        for (const qvx::Vec2& p : join_->hull(t.moving))
            box.extend(t.place(p));
        if (const PageVerdict v = pageVerdict(pageExtents(box), w, h); v != PageVerdict::kClose)
            return v == PageVerdict::kFits;
    }
    qvx::Box2 box = fixedBox;
    for (CFace* f : t.moving->faces)
        for (CHalfEdge* c : f->corners)
            box.extend(t.at(c));
    return fitsOnPage(box, w, h);
}

bool CUnfolder::attemptJoin(CHalfEdge* h, double w, double hgt)
{
    if (!join_)
        return tryJoin(h, w, hgt);
    // Both tests only reject, so the page test goes first: it is the cheaper one.
    const Trial t = makeTrial(h);
    if (bNotCrossPaperBorder && !trialFitsOnPage(t, w, hgt))
        return false;
    if (trialOverlaps(t))
        return false;
    commitTrial(t);
    return true;
}

namespace {

// Places every point by `t` in place (exactly as Trial::place does, as x: cs dx + (-(sn dy)) + tx
// and y: cs dy + sn dx + ty, the same roundings in the same order) and returns their box as
// Box2::extend keeps it (equal bounds; of two zeros either may stay). The points are placed two
// coordinates at a time, or four where the processor has 256-bit registers.
struct PlaceSteps {
    double cs, sn, ox, oy, tx, ty;
};

void placePointsNarrow(qvx::Vec2* points, std::size_t n, const PlaceSteps& t, qvx::Box2& box)
{
#if defined(__SSE2__)
    const __m128d origin = _mm_set_pd(t.oy, t.ox);
    const __m128d target = _mm_set_pd(t.ty, t.tx);
    const __m128d cs = _mm_set1_pd(t.cs), sn = _mm_set1_pd(t.sn);
    const __m128d flipX = _mm_set_pd(0.0, -0.0);
    __m128d lo = _mm_set_pd(box.minY, box.minX), hi = _mm_set_pd(box.maxY, box.maxX);
    for (std::size_t i = 0; i < n; ++i) {
        double* q = &points[i].x;
        const __m128d d = _mm_sub_pd(_mm_loadu_pd(q), origin);
        const __m128d b = _mm_xor_pd(_mm_mul_pd(_mm_shuffle_pd(d, d, 1), sn), flipX);
        const __m128d r = _mm_add_pd(_mm_add_pd(_mm_mul_pd(d, cs), b), target);
        _mm_storeu_pd(q, r);
        lo = _mm_min_pd(r, lo);
        hi = _mm_max_pd(r, hi);
    }
    alignas(16) double l[2], h[2];
    _mm_store_pd(l, lo);
    _mm_store_pd(h, hi);
    box.minX = l[0];
    box.minY = l[1];
    box.maxX = h[0];
    box.maxY = h[1];
#else
    for (std::size_t i = 0; i < n; ++i) {
        qvx::Vec2& q = points[i];
        const double dx = q.x - t.ox, dy = q.y - t.oy;
        q = {t.cs * dx - t.sn * dy + t.tx, t.sn * dx + t.cs * dy + t.ty};
        box.extend(q);
    }
#endif
}

#if defined(__GNUC__) && defined(__x86_64__)
#define PLIVOTA_WIDE_PLACEMENT 1
__attribute__((target("avx"))) void placePointsWide(qvx::Vec2* points, std::size_t n, const PlaceSteps& t, qvx::Box2& box)
{
    const __m256d origin = _mm256_set_pd(t.oy, t.ox, t.oy, t.ox);
    const __m256d target = _mm256_set_pd(t.ty, t.tx, t.ty, t.tx);
    const __m256d cs = _mm256_set1_pd(t.cs), sn = _mm256_set1_pd(t.sn);
    const __m256d flipX = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
    __m256d lo0 = _mm256_set_pd(box.minY, box.minX, box.minY, box.minX);
    __m256d hi0 = _mm256_set_pd(box.maxY, box.maxX, box.maxY, box.maxX);
    __m256d lo1 = lo0, hi1 = hi0;
    std::size_t i = 0;
    double* p = &points[0].x;
    for (; i + 3 < n; i += 4) {
        const __m256d d0 = _mm256_sub_pd(_mm256_loadu_pd(p + 2 * i), origin);
        const __m256d d1 = _mm256_sub_pd(_mm256_loadu_pd(p + 2 * i + 4), origin);
        const __m256d b0 = _mm256_xor_pd(_mm256_mul_pd(_mm256_permute_pd(d0, 5), sn), flipX);
        const __m256d b1 = _mm256_xor_pd(_mm256_mul_pd(_mm256_permute_pd(d1, 5), sn), flipX);
        const __m256d r0 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(d0, cs), b0), target);
        const __m256d r1 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(d1, cs), b1), target);
        _mm256_storeu_pd(p + 2 * i, r0);
        _mm256_storeu_pd(p + 2 * i + 4, r1);
        lo0 = _mm256_min_pd(r0, lo0);
        hi0 = _mm256_max_pd(r0, hi0);
        lo1 = _mm256_min_pd(r1, lo1);
        hi1 = _mm256_max_pd(r1, hi1);
    }
    const __m256d lo = _mm256_min_pd(lo1, lo0), hi = _mm256_max_pd(hi1, hi0);
    alignas(16) double l[2], h[2];
    _mm_store_pd(l, _mm_min_pd(_mm256_extractf128_pd(lo, 1), _mm256_castpd256_pd128(lo)));
    _mm_store_pd(h, _mm_max_pd(_mm256_extractf128_pd(hi, 1), _mm256_castpd256_pd128(hi)));
    box.minX = l[0];
    box.minY = l[1];
    box.maxX = h[0];
    box.maxY = h[1];
    // The last points two coordinates at a time.
    placePointsNarrow(points + i, n - i, t, box);
}
#endif

#if defined(PLIVOTA_WIDE_PLACEMENT)
#if defined(__clang__)
#define PLIVOTA_WIDEST_PLACEMENT __attribute__((target("avx512f")))
#else
// GCC would fuse the multiplies and adds of a target with fused multiply-add unless told not to;
// its own 512-bit permute and min/max take an undefined register as their pass-through value.
#define PLIVOTA_WIDEST_PLACEMENT __attribute__((target("avx512f"), optimize("fp-contract=off")))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Eight coordinates at a time where the processor has 512-bit registers: the same operations in
// the same order (no fused multiply-add), so the same positions.
PLIVOTA_WIDEST_PLACEMENT void placePointsWidest(qvx::Vec2* points, std::size_t n, const PlaceSteps& t,
                                                          qvx::Box2& box)
{
    const __m512d origin = _mm512_set_pd(t.oy, t.ox, t.oy, t.ox, t.oy, t.ox, t.oy, t.ox);
    const __m512d target = _mm512_set_pd(t.ty, t.tx, t.ty, t.tx, t.ty, t.tx, t.ty, t.tx);
    const __m512d cs = _mm512_set1_pd(t.cs), sn = _mm512_set1_pd(t.sn);
    const __m512i flipX = _mm512_set_epi64(0, static_cast<long long>(0x8000000000000000ull), 0,
                                           static_cast<long long>(0x8000000000000000ull), 0,
                                           static_cast<long long>(0x8000000000000000ull), 0,
                                           static_cast<long long>(0x8000000000000000ull));
    __m512d lo0 = _mm512_set_pd(box.minY, box.minX, box.minY, box.minX, box.minY, box.minX, box.minY, box.minX);
    __m512d hi0 = _mm512_set_pd(box.maxY, box.maxX, box.maxY, box.maxX, box.maxY, box.maxX, box.maxY, box.maxX);
    __m512d lo1 = lo0, hi1 = hi0;
    std::size_t i = 0;
    double* p = &points[0].x;
    for (; i + 7 < n; i += 8) {
        const __m512d d0 = _mm512_sub_pd(_mm512_loadu_pd(p + 2 * i), origin);
        const __m512d d1 = _mm512_sub_pd(_mm512_loadu_pd(p + 2 * i + 8), origin);
        const __m512d b0 = _mm512_castsi512_pd(
            _mm512_xor_si512(_mm512_castpd_si512(_mm512_mul_pd(_mm512_permute_pd(d0, 0x55), sn)), flipX));
        const __m512d b1 = _mm512_castsi512_pd(
            _mm512_xor_si512(_mm512_castpd_si512(_mm512_mul_pd(_mm512_permute_pd(d1, 0x55), sn)), flipX));
        const __m512d r0 = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(d0, cs), b0), target);
        const __m512d r1 = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(d1, cs), b1), target);
        _mm512_storeu_pd(p + 2 * i, r0);
        _mm512_storeu_pd(p + 2 * i + 8, r1);
        lo0 = _mm512_min_pd(r0, lo0);
        hi0 = _mm512_max_pd(r0, hi0);
        lo1 = _mm512_min_pd(r1, lo1);
        hi1 = _mm512_max_pd(r1, hi1);
    }
    // The four pairs of each register folded into one (min and max are exact in any order).
    alignas(64) double l[16], h[16];
    _mm512_store_pd(l, lo0);
    _mm512_store_pd(l + 8, lo1);
    _mm512_store_pd(h, hi0);
    _mm512_store_pd(h + 8, hi1);
    for (int k = 0; k < 16; k += 2) {
        box.minX = std::min(box.minX, l[k]);
        box.minY = std::min(box.minY, l[k + 1]);
        box.maxX = std::max(box.maxX, h[k]);
        box.maxY = std::max(box.maxY, h[k + 1]);
    }
    // The last points four coordinates at a time.
    placePointsWide(points + i, n - i, t, box);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

template <typename Placement>
qvx::Box2 placeAll(std::vector<qvx::Vec2>& points, const Placement& t)
{
    const PlaceSteps steps{t.cs, t.sn, t.origin.x, t.origin.y, t.target.x, t.target.y};
    qvx::Box2 box;
    if (points.empty())
        return box;
#if defined(PLIVOTA_WIDE_PLACEMENT)
    static const bool widest = __builtin_cpu_supports("avx512f");
    if (widest) {
        placePointsWidest(points.data(), points.size(), steps, box);
        return box;
    }
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) {
        placePointsWide(points.data(), points.size(), steps, box);
        return box;
    }
#endif
    placePointsNarrow(points.data(), points.size(), steps, box);
    return box;
}

// Parts that differ only in their faces: either record can stand for the merged part.
bool interchangeableParts(const TKpart& a, const TKpart& b)
{
    return a.sourceObject == b.sourceObject && a.ownerPattern == b.ownerPattern && a.edges.empty() && b.edges.empty() &&
           a.workMark == b.workMark && a.overlapping == b.overlapping && a.name == b.name && a.label == b.label &&
           a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.selected == b.selected &&
           a.kind == b.kind && a.owner == b.owner && a.twin == b.twin;
}

} // namespace

void CUnfolder::commitTrial(const Trial& t)
{
    if (join_->stored) {
        commitStoredTrial(t);
        return;
    }
    TKpart* fixed = t.fixed;
    TKpart* moving = t.moving;
    const std::size_t fixedCount = fixed->faces.size();
    qvx::Box2 movedBox;
    for (CFace* f : moving->faces) {
        for (CHalfEdge* c : f->corners) {
            const qvx::Vec2 q = t.at(c);
            c->pos2D = q;
            movedBox.extend(q);
        }
        f->part = fixed;
    }
    fixed->faces.insert(fixed->faces.end(), moving->faces.begin(), moving->faces.end());
    join_->absorb(fixed, moving, fixedCount, movedBox, &t);
    finishMerge(t.h, moving);
}

void CUnfolder::commitStoredTrial(const Trial& t)
{
    JoinState& js = *join_;
    TKpart* fixed = t.fixed;
    TKpart* moving = t.moving;
    JoinState::PartCache& fc = js.cache(fixed);
    JoinState::PartCache& mc = js.cache(moving);
    JoinState::Layout& fl = fc.layout;
    JoinState::Layout& ml = mc.layout;

    std::size_t* const fixedSlot = js.partSlots.find(fixed);
    std::size_t* const movingSlot = js.partSlots.find(moving);
    const bool keepMoving = moving->faces.size() > fixed->faces.size() && fixedSlot != nullptr &&
                            movingSlot != nullptr && interchangeableParts(*fixed, *moving);
    // A large moving part stays where it is, in its own frame, and the smaller fixed part is
    // placed into that frame instead: placing the large part's corners at every join it makes
    // would grow with the square of the model. Its frame then says where the pattern has it.
    const bool stayPut = keepMoving && moving->faces.size() > kLargeMovingPart;
    qvx::Box2 movedBox;
    if (stayPut) {
        for (qvx::Vec2& q : fl.points) {
            q = t.unplace(q);
            movedBox.extend(q);
        }
        // The pattern's position of a point p of the moving part: the fixed part's frame
        // after the placement, fixed frame (place (p)).
        const JoinState::Frame f = fc.framed ? fc.frame : JoinState::Frame{};
        const double vx = t.target.x - (t.cs * t.origin.x - t.sn * t.origin.y);
        const double vy = t.target.y - (t.sn * t.origin.x + t.cs * t.origin.y);
        mc.frame = {f.cs * t.cs - f.sn * t.sn, f.sn * t.cs + f.cs * t.sn, f.cs * vx - f.sn * vy + f.tx,
                    f.sn * vx + f.cs * vy + f.ty};
        mc.framed = true;
    } else {
        movedBox = placeAll(ml.points, t);
    }
    // The merged part's faces: the fixed part's, then the moving part's.
    const std::uint32_t head = fl.head, tail = ml.tail;
    js.faceSlots[fl.tail].next = ml.head;

    if (!keepMoving) {
        const std::size_t fixedCount = fixed->faces.size();
        js.handOverFaces(moving, fixed, head, tail);
        js.absorb(fixed, moving, fixedCount, movedBox, &t);
        finishMerge(t.h, moving);
        return;
    }

    // The moving part is the larger: its record stays, takes the fixed part's place in the
    // pattern and receives the fixed part's faces.
    const std::size_t fixedFirst = moving->faces.size();
    js.handOverFaces(fixed, moving, head, tail);
    if (stayPut)
        js.absorbIntoUnmoved(moving, fixed, fixedFirst, movedBox, t);
    else
        js.absorbIntoMoving(moving, fixed, fixedFirst, movedBox, t);

    const std::size_t place = *fixedSlot;
    pattern->parts[*movingSlot] = nullptr;
    *movingSlot = place;
    pattern->parts[place] = moving;
    js.partSlots.erase(fixedSlot);
    js.caches.erase(fixed);
    fixed->faces.clear();
    delete fixed;
    CHalfEdge* h = t.h;
    CHalfEdge* p = h->partner;
    h->joined = p;
    p->joined = h;
}

void CUnfolder::finishMerge(CHalfEdge* h, TKpart* moving)
{
    moving->faces.clear();
    removePartFromPattern(moving);
    delete moving;
    CHalfEdge* p = h->partner;
    h->joined = p;
    p->joined = h;
}

bool CUnfolder::placePartOnEdge(CHalfEdge* h, qvx::Box2& box)
{
    const Trial t = makeTrial(h);
    qvx::Box2 movedBox;
    trialEdge_ = h;
    trialPositions_.clear();
    for (CFace* f : t.moving->faces)
        for (CHalfEdge* c : f->corners) {
            const qvx::Vec2 q = t.at(c);
            trialPositions_.push_back(q);
            movedBox.extend(q);
        }
    if (trialOverlaps(t))
        return true;

    if (!movedBox.isEmpty()) {
        box.extend({movedBox.minX, movedBox.minY});
        box.extend({movedBox.maxX, movedBox.maxY});
    }
    if (join_) {
        const qvx::Box2& fb = join_->partBox(t.fixed);
        if (!fb.isEmpty()) {
            box.extend({fb.minX, fb.minY});
            box.extend({fb.maxX, fb.maxY});
        }
    } else {
        for (CFace* f : t.fixed->faces)
            for (CHalfEdge* c : f->corners)
                box.extend(c->pos2D);
    }
    return false;
}

CHalfEdge* CUnfolder::mergeParts(CHalfEdge* h)
{
    TKpart* fixed = h->face->part;
    CHalfEdge* p = h->partner;
    TKpart* moving = p->face->part;
    const std::size_t fixedCount = fixed->faces.size();

    // The trial placement across h, when there is one; else the moving part stays where it is.
    const bool placed = trialEdge_ == h;
    std::size_t k = 0;
    qvx::Box2 movedBox;
    for (CFace* f : moving->faces) {
        for (CHalfEdge* c : f->corners) {
            if (placed && k < trialPositions_.size())
                c->pos2D = trialPositions_[k++];
            movedBox.extend(c->pos2D);
        }
        f->part = fixed;
        fixed->faces.push_back(f);
    }
    trialEdge_ = nullptr;
    trialPositions_.clear();
    if (join_)
        join_->absorb(fixed, moving, fixedCount, movedBox, nullptr);
    finishMerge(h, moving);
    return p;
}

bool CUnfolder::tryJoin(CHalfEdge* h, double w, double hgt)
{
    if (join_)
        return attemptJoin(h, w, hgt);
    qvx::Box2 box;
    if (placePartOnEdge(h, box))
        return false;
    if (bNotCrossPaperBorder && !fitsOnPage(box, w, hgt))
        return false;
    mergeParts(h);
    return true;
}

void CUnfolder::joinCandidate(CEdge* e, double w, double h)
{
    if (e->flag || e->joinKey < 0.0 || facesInSamePart(e))
        return;
    if (!attemptJoin(e->halfEdgeA, w, h)) {
        e->flag = true;
        e->joinKey = -1.0;
        return;
    }
    e->flag = true;

    if (!bUnfoldSymmetrically)
        return;
    CEdge* m = e->mirror;
    if (!m || m->kind == 1 || m->flag || !m->halfEdgeA || !m->halfEdgeB || facesInSamePart(m))
        return;
    if (!attemptJoin(m->halfEdgeA, w, h)) {
        m->flag = true;
        m->joinKey = -1.0;
        return;
    }
    m->flag = true;
}

void CUnfolder::joinPartsGreedy(std::vector<CEdge*>& candidates, bool resortEveryStep)
{
    const int total = static_cast<int>(candidates.size());
    ProgressStep progressStep(progress.get(), loadString(138), total, 1);
    const double w = printableWidth(), h = printableHeight();
    beginJoinPass(candidates, true);
    struct PassGuard {
        CUnfolder* self;
        ~PassGuard() { self->endJoinPass(); }
    } guard{this};

    if (!resortEveryStep) {
        int step = 0;
        while (!candidates.empty()) {
            reportStep(progressStep, ++step);
            CEdge* e = candidates.back();
            candidates.pop_back();
            joinCandidate(e, w, h);
        }
        return;
    }

    // Every step takes the candidate with the smallest key x face count. Face counts only grow as
    // parts merge, so a heap with lazily refreshed values yields the same order as sorting the
    // whole list before each step. Equal values go by the initial order from its end, as the
    // steps without re-sorting do. Edges that will be skipped anyway are taken as they come.
    struct Entry {
        double value;
        std::size_t index;
    };
    auto later = [](const Entry& a, const Entry& b) {
        if (a.value != b.value)
            return a.value > b.value;
        return a.index < b.index;
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> heap(later);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        heap.push({candidateValue(candidates[i]), i});
    int step = 0;
    while (!heap.empty()) {
        const Entry top = heap.top();
        heap.pop();
        CEdge* e = candidates[top.index];
        if (!e->flag && e->joinKey >= 0.0) {
            const double current = candidateValue(e);
            if (current != top.value) {
                heap.push({current, top.index});
                continue;
            }
        }
        reportStep(progressStep, ++step);
        joinCandidate(e, w, h);
    }
    candidates.clear();
}

void CUnfolder::growPartsFromSeeds(CModel* model, int faceCount)
{
    ProgressStep progressStep(progress.get(), loadString(138), faceCount, 1);
    const double w = printableWidth(), h = printableHeight();

    std::vector<std::pair<double, CFace*>> seeds;
    std::vector<CEdge*> allEdges;
    for (CModelObject* object : model->objects) {
        for (CFace* f : object->faces)
            seeds.emplace_back(polygonArea(f->corners), f);
        allEdges.insert(allEdges.end(), object->edges.begin(), object->edges.end());
    }
    std::stable_sort(seeds.begin(), seeds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    // Faces laid flat without parts (the unfold's own run) get their one-face parts only when a
    // join or a seed needs them: most are merged into a growing part as soon as they are made, so
    // the pass never holds a part for every face. The pattern lists the parts once the pass ends
    // (also when it is cancelled), in the order of their first faces in the model, which is the
    // order a part for every face up front would leave.
    const bool partsOnDemand = pattern->parts.empty();
    beginJoinPass(allEdges);
    struct PassGuard {
        CUnfolder* self;
        ~PassGuard() { self->endJoinPass(); }
    } guard{this};
    struct ListGuard {
        CUnfolder* self;
        CModel* model;
        bool active;
        ~ListGuard()
        {
            if (!active)
                return;
            for (CModelObject* object : model->objects)
                for (CFace* f : object->faces)
                    if (f->part && f->part->faces.front() == f)
                        self->pattern->parts.push_back(f->part);
        }
    } listGuard{this, model, partsOnDemand};

    // Heap top: smallest key, then the greatest length, then the earliest pushed.
    struct Entry {
        double key;
        double length;
        std::uint64_t sequence;
        CHalfEdge* corner;
    };
    auto later = [](const Entry& a, const Entry& b) {
        if (a.key != b.key)
            return a.key > b.key;
        if (a.length != b.length)
            return a.length < b.length;
        return a.sequence > b.sequence;
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> heap(later);
    std::uint64_t sequence = 0;
    int usedFaces = 0;

    auto addToFront = [&](CFace* face) {
        face->used = true;
        reportStep(progressStep, ++usedFaces);
        for (CHalfEdge* c : face->corners) {
            CEdge* e = c->edge;
            if (e && e->joinKey >= 0.0 && !e->flag && c->partner && !c->partner->face->used)
                heap.push({e->joinKey, e->length, sequence++, c});
        }
    };

    for (const auto& seed : seeds) {
        CFace* f = seed.second;
        if (f->used)
            continue;
        TKpart* grown = ensureOwnPart(pattern, f);
        addToFront(f);
        while (!heap.empty()) {
            const Entry top = heap.top();
            heap.pop();
            CHalfEdge* c = top.corner;
            CEdge* e = c->edge;
            if (e->flag || e->joinKey < 0.0 || c->partner->face->used)
                continue;
            ensureOwnPart(pattern, c->partner->face);
            const bool joined = tryJoin(c, w, h);
            e->flag = true;
            if (!joined) {
                e->joinKey = -1.0;
                continue;
            }
            addToFront(c->partner->face);
            if (!bUnfoldSymmetrically)
                continue;
            CEdge* m = e->mirror;
            if (!m || m->kind == 1 || m->flag || m->joinKey < 0.0 || !m->halfEdgeA || !m->halfEdgeB)
                continue;
            CHalfEdge* g = nullptr;
            if (m->halfEdgeA->face->part == grown && !m->halfEdgeB->face->used)
                g = m->halfEdgeA;
            else if (m->halfEdgeB->face->part == grown && !m->halfEdgeA->face->used)
                g = m->halfEdgeB;
            if (!g)
                continue;
            ensureOwnPart(pattern, g->partner->face);
            const bool joined2 = tryJoin(g, w, h);
            m->flag = true;
            if (joined2)
                addToFront(g->partner->face);
            else
                m->joinKey = -1.0;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Finishing steps

void CUnfolder::createPartEdges(ProgressStep* step)
{
    for (TKpart* part : pattern->parts) {
        if (step)
            countItems(*step, part->faces.size());
        for (CFace* f : part->faces) {
            for (CHalfEdge* h : f->corners) {
                if (h->partEdge)
                    continue;
                auto* record = new CPartEdge();
                part->edges.push_back(record);
                h->partEdge = record;
                record->thisSide = h;
                record->modelEdge = h->edge;
                if (CHalfEdge* j = h->joined) {
                    record->joinedSide = j;
                    j->partEdge = record;
                }
            }
        }
        trimPartLists(*part);
    }
}

void CUnfolder::resetPartBoxes()
{
    for (TKpart* part : pattern->parts) {
        part->updateBounds();
        part->x = 0.0;
        part->y = 0.0;
    }
}

namespace {

double orientationValue(const CPartEdge* x)
{
    const CHalfEdge* h = x->thisSide;
    const CHalfEdge* n = h->next;
    qvx::Vec3 u = n->vertex->pos() - h->vertex->pos();
    double f = 1.0;
    if (u.normalize() > 0.0 && (std::fabs(u.x) < 0.001 || std::fabs(u.y) < 0.001 || std::fabs(u.z) < 0.001))
        f = 100.0;
    return f * qvx::distance(h->pos2D, n->pos2D);
}

} // namespace

bool compareOrientationEdges(const CPartEdge* a, const CPartEdge* b) { return orientationValue(a) > orientationValue(b); }

void orientPartUpright(CUnfolder& unfolder, TKpart* part)
{
    if (part->edges.empty() || part->faces.empty() || part->faces.front()->corners.empty())
        return;

    // Edges in orientation order (greatest value first; equal values keep the part's order),
    // each with its direction (0 to pi), 2D length and weight in a direction group (folds that
    // are nearly flat count little), read in the part's order.
    struct Ranked {
        double value;
        double direction;
        double length;
        std::uint32_t index; // position in the part's edges
        bool nearlyFlat;     // weight 0.01 instead of 1
    };
    std::vector<Ranked> sorted;
    sorted.reserve(part->edges.size());
    bool comparable = part->edges.size() <= UINT32_MAX;
    std::uint32_t index = 0;
    forEachRecord(part->edges, [&](CPartEdge* r) {
        const qvx::Vec2 a = r->thisSide->pos2D;
        const qvx::Vec2 b = r->thisSide->next->pos2D;
        double d = std::atan2(b.y - a.y, b.x - a.x);
        if (d < 0.0)
            d += kPi;
        const bool flat = r->modelEdge && r->modelEdge->foldAngle > 177.0;
        const double value = orientationValue(r);
        comparable = comparable && !std::isnan(value);
        sorted.push_back({value, d, qvx::distance(a, b), index++, flat});
    });
    // Greatest value first, equal values in the part's order. Without NaN values the position
    // breaks ties into a total order, which gives the stable sort's order without its buffer
    // (as large as the list; on a part of a million edges that was the peak of the unfold).
    if (comparable)
        std::sort(sorted.begin(), sorted.end(), [](const Ranked& a, const Ranked& b) {
            return a.value > b.value || (a.value == b.value && a.index < b.index);
        });
    else
        std::stable_sort(sorted.begin(), sorted.end(), [](const Ranked& a, const Ranked& b) { return a.value > b.value; });

    // Direction groups in founding order. A direction lies within 1 degree of at most two
    // founding directions (founders are at least 1 degree apart), found through `byDirection`.
    struct Group {
        CPartEdge* founder;
        double direction;
        double weight;
    };
    std::vector<Group> groups;
    std::multimap<double, std::size_t> byDirection;
    for (const Ranked& item : sorted) {
        const double length = item.length;
        const double d = item.direction;
        std::size_t found = groups.size();
        for (auto it = byDirection.lower_bound(d - 2.0 * kOneDegree);
             it != byDirection.end() && it->first <= d + 2.0 * kOneDegree; ++it)
            if (std::fabs(d - it->first) < kOneDegree && it->second < found)
                found = it->second;
        if (found < groups.size()) {
            groups[found].weight += (item.nearlyFlat ? 0.01 : 1.0) * length;
        } else {
            byDirection.emplace(d, groups.size());
            groups.push_back({part->edges[item.index], d, length});
        }
    }
    std::size_t dominant = 0;
    for (std::size_t i = 1; i < groups.size(); ++i)
        if (groups[i].weight > groups[dominant].weight)
            dominant = i;

    const CHalfEdge* fh = groups[dominant].founder->thisSide;
    const qvx::Vec2 fd = fh->next->pos2D - fh->pos2D;
    const double theta = kPi / 2.0 - std::atan2(fd.y, fd.x);
    const qvx::Vec2 pivot = part->faces.front()->corners.front()->pos2D;
    const double cs = std::cos(theta), sn = std::sin(theta);
    auto turned = [&](const qvx::Vec2& p) {
        const double dx = p.x - pivot.x, dy = p.y - pivot.y;
        return qvx::Vec2{cs * dx - sn * dy + pivot.x, sn * dx + cs * dy + pivot.y};
    };

    if (bNotCrossPaperBorder) {
        qvx::Box2 box;
        forEachCorner(part->faces, [&](const CHalfEdge* c) { box.extend(turned(c->pos2D)); });
        if (!unfolder.fitsOnPage(box, printableWidth(), printableHeight()))
            return;
    }
    forEachCorner(part->faces, [&](CHalfEdge* c) { c->pos2D = turned(c->pos2D); });
}

// ---------------------------------------------------------------------------------------------
// The run

int CUnfolder::layOutParts(GFdoc* doc)
{
    CLayouter2 layouter(pattern);
    return layouter.layoutParts(doc, progress.get());
}

void CUnfolder::discardPattern(CModel* model)
{
    // Nothing of the model may keep pointing into the freed pattern; the next run starts from a
    // model without parts, folds or part edges.
    if (model)
        for (CModelObject* object : model->objects)
            for (CFace* f : object->faces) {
                f->part = nullptr;
                for (CHalfEdge* c : f->corners) {
                    c->joined = nullptr;
                    c->partEdge = nullptr;
                }
            }
    delete pattern;
    pattern = nullptr;
    ownsPattern_ = false;
}

CPattern* CUnfolder::unfold(CModel* model)
{
    GFdoc& doc = currentDoc();
    const double flapHeightBefore = doc.settings.defaultFlapHeightMM;

    progress = coreUi().createProgress(loadString(135));
    if (progress)
        progress->beginModal();

    int faceCount = 0;
    double edgeLengthSum = 0.0;
    std::size_t edgeCount = 0;
    // The fast method makes each face's one-face part when it needs it.
    const bool partsOnDemand = iUnfoldMethod == 1;
    std::vector<qvx::Vec2> flat;
    for (CModelObject* object : model->objects) {
        for (CFace* f : object->faces) {
            if (partsOnDemand) {
                layFaceFlat(f, flat);
                f->part = nullptr;
            } else {
                flattenFace(f);
            }
            f->used = false;
            ++faceCount;
        }
        for (CEdge* e : object->edges) {
            e->flag = false;
            edgeLengthSum += e->length;
            ++edgeCount;
        }
    }

    std::vector<CEdge*> candidates;
    makeJoinKeys(model, candidates);

    // Flap height of the run, in model units until the pattern is scaled.
    double flapHeight;
    if (bCalcFlapSizeAuto) {
        const double meanEdge = edgeLengthSum / static_cast<double>(edgeCount ? edgeCount : 1);
        flapHeight = std::min(0.05 * model->size, 0.2 * meanEdge);
    } else {
        flapHeight = doc.settings.defaultFlapHeightMM / doc.modelScale;
    }
    doc.settings.defaultFlapHeightMM = flapHeight;
    flapHeightInPatternUnits_ = true;

    // Every long step reports to the window and ends the run when the user cancelled (who is
    // then told once): the window closes, the pattern is discarded and the document keeps its
    // flap height.
    auto abandonRun = [&](bool cancelled) -> CPattern* {
        progress.reset();
        if (cancelled)
            reportCancelledUnfold();
        discardPattern(model);
        doc.settings.defaultFlapHeightMM = flapHeightBefore;
        flapHeightInPatternUnits_ = false;
        return nullptr;
    };
    try {
        if (iUnfoldMethod == 1) {
            growPartsFromSeeds(model, faceCount);
        } else {
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const CEdge* a, const CEdge* b) { return a->joinKey > b->joinKey; });
            joinPartsGreedy(candidates, faceCount < kResortFaceLimit);
        }

        // Finishing: part edges, upright turn, scale to paper, near edges, flaps, boxes, layout,
        // lines. Each face counts one item of the part edges and one of the upright turn.
        ProgressStep finishing(progress.get(), loadString(720), 2 * faceCount, kFinishingStride);
        createPartEdges(&finishing);
        for (TKpart* part : pattern->parts) {
            countItems(finishing, part->faces.size());
            orientPartUpright(*this, part);
        }
        const double target = bUnfoldFitOnePage ? 1.0 : doc.modelScale;
        pattern->scale(target / pattern->patternScale, false, false);
        flapHeightInPatternUnits_ = bUnfoldFitOnePage;
        pattern->joinNearEdges(nearEdgeToleranceMM());
        for (TKpart* part : pattern->parts)
            trimPartLists(*part);
        std::size_t outlineRecords = 0;
        for (const TKpart* part : pattern->parts)
            outlineRecords += part->edges.size();
        ProgressStep flaps(progress.get(), loadString(721), static_cast<int>(outlineRecords), kFinishingStride);
        if (!initFlapSides(pattern, &flaps))
            throw UnfoldCancelled{};
        resetPartBoxes();
    } catch (const UnfoldCancelled&) {
        return abandonRun(true);
    }

    // The layout reports to the run's window; a result of 1 is the user's cancel there or a
    // refusal that the layouter has announced.
    if (layOutParts(nullptr) == 1)
        return abandonRun(progress && progress->cancelled());
    progress.reset();
    classifyFoldLines(pattern);
    flapHeightInPatternUnits_ = false;

    ownsPattern_ = false;
    return pattern;
}

// ---------------------------------------------------------------------------------------------
// Face fit

qvx::Vec2 faceFlatExtent(std::span<CHalfEdge* const> corners)
{
    if (corners.size() < 3)
        return {0.0, 0.0};
    std::vector<qvx::Vec2> flat;
    layFanFlat(corners, flat);
    qvx::Box2 box;
    for (const qvx::Vec2& p : flat)
        box.extend(p);
    return {box.maxX - box.minX, box.maxY - box.minY};
}

FaceFitResult measureFaceFitOnPage(CModel* model)
{
    FaceFitResult result;
    const GFdoc& doc = currentDoc();
    const double w = printableWidth() - dPartsLayoutSpaceMM;
    const double h = printableHeight() - dPartsLayoutSpaceMM;
    if (w <= 0.0 || h <= 0.0)
        return result;

    std::vector<double> ratios;
    for (CModelObject* object : model->objects) {
        for (CFace* f : object->faces) {
            ++result.faceCount;
            const qvx::Vec2 extent = faceFlatExtent(f->corners) * doc.modelScale;
            if (extent.x <= 0.0 || extent.y <= 0.0)
                continue;
            const double ratio =
                std::max(std::min(w / extent.x, h / extent.y), std::min(w / extent.y, h / extent.x));
            if (ratio < 1.0)
                ++result.facesNotFitting;
            ratios.push_back(ratio);
        }
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        const double r = ratios[static_cast<std::size_t>(0.05 * static_cast<double>(ratios.size()))];
        result.suggestedScale = r < 1.0 ? r : 1.0;
    }
    return result;
}
