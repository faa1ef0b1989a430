// Per-record geometry of the model: bounding box and main axis, face planes, centroids and
// areas, edge fold data, vertex shading, texture flips, face inversion, mirroring, edge marks
// and flap outlines.

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/model/FacePlane.h"
#include "core/model/Model.h"
#include "core/records/ParallelRanges.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Heron's area of the triangle (p0, p1, p2); 0 when the radicand is not positive.
double heronArea(const qvx::Vec3& p0, const qvx::Vec3& p1, const qvx::Vec3& p2, double* s1Out = nullptr)
{
    const double s1 = qvx::distance(p2, p0);
    const double s2 = qvx::distance(p1, p2);
    const double s3 = qvx::distance(p0, p1);
    if (s1Out)
        *s1Out = s1;
    const double s = (s1 + s2 + s3) / 2.0;
    const double q = (s - s3) * s * (s - s2) * (s - s1);
    return q > 0.0 ? std::sqrt(q) : 0.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Bounding box

namespace {

// Objects with fewer vertices than this are measured on the calling thread.
constexpr std::size_t kMinSpreadBoxVertices = 65536;

void growBox(qvx::Vec3& low, qvx::Vec3& high, const std::vector<CVertex*>& vertices, std::size_t begin, std::size_t end)
{
    // The bounds are kept in locals: stored through the references at every vertex, the boxes
    // of the threads of growBoxSpread, which lie side by side, would share cache lines.
    qvx::Vec3 l = low, h = high;
    for (std::size_t i = begin; i < end; ++i) {
        const CVertex* v = vertices[i];
        l.x = std::fmin(l.x, v->x);
        l.y = std::fmin(l.y, v->y);
        l.z = std::fmin(l.z, v->z);
        h.x = std::fmax(h.x, v->x);
        h.y = std::fmax(h.y, v->y);
        h.z = std::fmax(h.z, v->z);
    }
    low = l;
    high = h;
}

// growBox over a large list on several threads, each taking the box of one range, the boxes
// then merged in order. fmin and fmax skip NaN and give the least or greatest of the other
// values in any order; only which zero a bound of zero keeps depends on the order. So when a
// merged bound is zero the list is measured again in order. Returns false when it was.
bool growBoxSpread(qvx::Vec3& low, qvx::Vec3& high, const std::vector<CVertex*>& vertices)
{
    const std::size_t count = vertices.size();
    constexpr std::size_t kRanges = 8;
    const std::size_t step = (count + kRanges - 1) / kRanges;
    qvx::Vec3 lows[kRanges], highs[kRanges];
    parallelRanges(kRanges, 1, [&](std::size_t firstRange, std::size_t endRange) {
        for (std::size_t r = firstRange; r < endRange; ++r) {
            lows[r] = {DBL_MAX, DBL_MAX, DBL_MAX};
            highs[r] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
            const std::size_t begin = std::min(count, r * step);
            growBox(lows[r], highs[r], vertices, begin, std::min(count, begin + step));
        }
    });
    qvx::Vec3 mergedLow = low, mergedHigh = high;
    for (std::size_t r = 0; r < kRanges; ++r) {
        mergedLow = {std::fmin(mergedLow.x, lows[r].x), std::fmin(mergedLow.y, lows[r].y), std::fmin(mergedLow.z, lows[r].z)};
        mergedHigh = {std::fmax(mergedHigh.x, highs[r].x), std::fmax(mergedHigh.y, highs[r].y), std::fmax(mergedHigh.z, highs[r].z)};
    }
    if (mergedLow.x == 0.0 || mergedLow.y == 0.0 || mergedLow.z == 0.0 || mergedHigh.x == 0.0 || mergedHigh.y == 0.0 ||
        mergedHigh.z == 0.0) {
        growBox(low, high, vertices, 0, count);
        return false;
    }
    low = mergedLow;
    high = mergedHigh;
    return true;
}

} // namespace

void CModel::computeBoundingBox()
{
    boxMin = {DBL_MAX, DBL_MAX, DBL_MAX};
    boxMax = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    const auto grow = [this](bool visibleOnly) {
        for (CModelObject* o : objects) {
            if (visibleOnly && !o->visible)
                continue;
            if (o->vertices.size() >= kMinSpreadBoxVertices)
                growBoxSpread(boxMin, boxMax, o->vertices);
            else
                growBox(boxMin, boxMax, o->vertices, 0, o->vertices.size());
        }
    };
    grow(true);
    // With every object hidden (the Object List can delete all shown ones) the box holds them all.
    if (boxMin.x > boxMax.x)
        grow(false);
    const double ex = boxMax.x - boxMin.x;
    const double ey = boxMax.y - boxMin.y;
    const double ez = boxMax.z - boxMin.z;
    size = std::fmax(ex, std::fmax(ey, ez));
    if (ey >= 0.01 * ex && ey >= 0.01 * ez)
        mainAxis = 1;
    else
        mainAxis = ex >= ez ? 0 : 2;
    centre = {(boxMin.x + boxMax.x) / 2.0, (boxMin.y + boxMax.y) / 2.0, (boxMin.z + boxMax.z) / 2.0};
}

// ---------------------------------------------------------------------------------------------
// Faces

void CFace::computePlane()
{
    if (corners.size() < 3)
        return;
    const qvx::Vec3 p0 = corners[0]->vertex->pos();
    double best = 0.0;
    for (std::size_t i = 2; i < corners.size(); ++i) {
        const qvx::Vec3 pa = corners[i - 1]->vertex->pos();
        const qvx::Vec3 pb = corners[i]->vertex->pos();
        const double area = heronArea(p0, pa, pb);
        if (!(area > best))
            continue;
        qvx::Vec3 n = qvx::cross(p0 - pa, pa - pb);
        if (!(n.normalize() > 0.0))
            continue;
        normal = n;
        planeOffset = -qvx::dot(n, p0);
        best = area;
    }
}

qvx::Vec3 CFace::centroidPoint() const
{
    if (corners.empty())
        return {};
    qvx::Vec3 sum;
    for (const CHalfEdge* c : corners)
        sum += c->vertex->pos();
    return sum / static_cast<double>(corners.size());
}

double polygonArea(std::span<CHalfEdge* const> corners)
{
    if (corners.size() < 3)
        return 0.0;
    const qvx::Vec3 p0 = corners[0]->vertex->pos();
    double area = 0.0;
    for (std::size_t i = 2; i < corners.size(); ++i)
        area += heronArea(p0, corners[i - 1]->vertex->pos(), corners[i]->vertex->pos());
    return area;
}

double computeAreaAndPlane(CFace& face, double minArea)
{
    const FaceCornerList& corners = face.corners;
    if (corners.size() != 3) {
        const double area = polygonArea(corners);
        if (area >= minArea)
            face.computePlane();
        return area;
    }
    // polygonArea and computePlane of one triangle, sharing its area.
    const qvx::Vec3 p0 = corners[0]->vertex->pos();
    const qvx::Vec3 p1 = corners[1]->vertex->pos();
    const qvx::Vec3 p2 = corners[2]->vertex->pos();
    const double area = heronArea(p0, p1, p2);
    if (area >= minArea && area > 0.0) {
        qvx::Vec3 n = qvx::cross(p0 - p1, p1 - p2);
        if (n.normalize() > 0.0) {
            face.normal = n;
            face.planeOffset = -qvx::dot(n, p0);
        }
    }
    return area;
}

// ---------------------------------------------------------------------------------------------
// Edges

double CEdge::update()
{
    const qvx::Vec3 a = vertexA != nullptr ? vertexA->pos() : qvx::Vec3();
    const qvx::Vec3 b = vertexB != nullptr ? vertexB->pos() : qvx::Vec3();
    length = qvx::distance(a, b);
    if (halfEdgeA == nullptr || halfEdgeB == nullptr || halfEdgeA->face == nullptr || halfEdgeB->face == nullptr) {
        convex = true;
        foldAngle = 0.0;
        return 0.0;
    }
    const qvx::Vec3 nA = halfEdgeA->face->normal;
    const qvx::Vec3 nB = halfEdgeB->face->normal;
    const double c = qvx::dot(nA, nB);
    if (c > 0.99999) {
        convex = true;
        foldAngle = 180.0;
        return 180.0;
    }
    const qvx::Vec3 k = qvx::cross(nA, nB);
    const double l = k.length();
    if (l == 0.0) {
        convex = true;
        foldAngle = 0.0;
        return 0.0;
    }
    qvx::Vec3 d = b - a;
    d.normalize(); // a zero-length edge keeps d zero: r = 0, convex
    const qvx::Vec3 kHat = k / l;
    foldAngle = 180.0 - std::atan2(l, c) * 57.29577951308232;
    const double r = std::atan2(qvx::cross(kHat, d).length(), qvx::dot(kHat, d));
    convex = r < kPi / 2.0;
    return r;
}

void CModel::resetEdgeMarks()
{
    for (CModelObject* o : objects) {
        for (CEdge* e : o->edges) {
            e->kind = 0;
            e->subdivMark = false;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shading

namespace {

// Bend term of a vertex: 0.5 for a vertex without corners, else the mean of 180 plus the
// signed bends of the edges leaving it, over 360.
double vertexBendTerm(const CVertex& v)
{
    if (v.adjacent.empty())
        return 0.5;
    double t = 0.0;
    for (const CHalfEdge* a : v.adjacent) {
        if (a->edge == nullptr)
            continue;
        const double bend = 180.0 - a->edge->foldAngle;
        t += a->edge->convex ? bend : -bend;
    }
    const double n = static_cast<double>(v.adjacent.size());
    return (n * 180.0 + t) / n / 360.0;
}

} // namespace

void CModel::computeVertexShading()
{
    const bool sizeUsable = std::isfinite(size) && size > 0.0;
    const qvx::Vec3 light = centre + qvx::Vec3(size / 2.0, size / 2.0, size / 2.0);
    // Each vertex's term is summed once and shared by all its corners, so a vertex with many
    // corners costs no more than it has. A corner finds its vertex's term by the vertex's place
    // in the object's list; a vertex missing from the list has its term summed on the spot.
    std::vector<double, LargeTableAllocator<double>> bendTerms;
    for (CModelObject* o : objects) {
        const std::size_t count = o->vertices.size();
        bendTerms.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            o->vertices[i]->number = static_cast<int>(i);
        // The steps below read the model and write only their own term or their own corners.
        parallelRanges(count, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                bendTerms[i] = vertexBendTerm(*o->vertices[i]);
        });
        parallelRanges(o->faces.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                const CFace* f = o->faces[k];
                const double l = 1.0 - 0.1 * (f->normal.x - f->normal.y - f->normal.z);
                for (CHalfEdge* c : f->corners) {
                    const CVertex& v = *c->vertex;
                    const auto at = static_cast<std::size_t>(v.number);
                    const bool listed = v.number >= 0 && at < count && o->vertices[at] == &v;
                    const double m = listed ? bendTerms[at] : vertexBendTerm(v);
                    // Without a usable model size the distance term is left neutral.
                    const double g = sizeUsable ? 1.0 - 0.2 * qvx::distance(v.pos(), light) / size : 1.0;
                    const double s = std::fmin(1.0, g * 2.0 * m * l);
                    c->shade = static_cast<float>(s);
                }
            }
        });
    }
}

void CModel::toggleTextureFlip(char which)
{
    if (which != 'u' && which != 'v')
        return;
    const bool flipU = which == 'u';
    if (flipU)
        uFlipped = !uFlipped;
    else
        vFlipped = !vFlipped;
    for (CModelObject* o : objects) {
        for (CFace* f : o->faces) {
            for (CHalfEdge* c : f->corners) {
                double& t = flipU ? c->u : c->v;
                t = 1.0 - t;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Face inversion and mirroring

namespace {

struct UndirectedPair {
    const CVertex* a;
    const CVertex* b;
    bool operator==(const UndirectedPair& o) const { return a == o.a && b == o.b; }
};

struct UndirectedPairHash {
    std::size_t operator()(const UndirectedPair& p) const
    {
        const auto x = reinterpret_cast<std::uintptr_t>(p.a);
        const auto y = reinterpret_cast<std::uintptr_t>(p.b);
        std::uint64_t h = x * 0x9E3779B97F4A7C15ull;
        h ^= y + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

UndirectedPair undirected(const CVertex* a, const CVertex* b)
{
    return a < b ? UndirectedPair{a, b} : UndirectedPair{b, a};
}

} // namespace

void CModel::invertFaces(bool visibleOnly)
{
    invertedFaces = !invertedFaces;
    std::unordered_set<const CEdge*> freed;
    std::vector<CEdge*> oldEdges;
    for (CModelObject* o : objects) {
        if (visibleOnly && !o->visible)
            continue;
        oldEdges.clear();
        oldEdges.swap(o->edges);
        for (CFace* f : o->faces) {
            f->normal = -f->normal;
            f->planeOffset = -f->planeOffset;
            for (CHalfEdge* c : f->corners) {
                c->next = nullptr;
                c->edge = nullptr;
                c->joined = nullptr;
                c->partner = nullptr;
            }
            std::reverse(f->corners.begin(), f->corners.end());
            f->linkCorners();
        }
        linkHalfEdgesByVertices(*o);
        std::unordered_map<UndirectedPair, CEdge*, UndirectedPairHash> firstEdge;
        firstEdge.reserve(o->edges.size());
        for (CEdge* e : o->edges) {
            e->update();
            firstEdge.emplace(undirected(e->vertexA, e->vertexB), e);
        }
        for (CEdge* old : oldEdges) {
            if (old->kind != 0) {
                auto it = firstEdge.find(undirected(old->vertexA, old->vertexB));
                if (it != firstEdge.end())
                    it->second->kind = old->kind;
            }
            freed.insert(old);
        }
        for (CEdge* old : oldEdges)
            delete old;
    }
    if (freed.empty())
        return;
    // Mirror links into freed edges are cleared; the mirror pass builds them again.
    for (CModelObject* o : objects)
        for (CEdge* e : o->edges)
            if (e->mirror != nullptr && freed.count(e->mirror) != 0)
                e->mirror = nullptr;
}

void CModel::mirrorX()
{
    for (CModelObject* o : objects)
        for (CVertex* v : o->vertices)
            v->x = -v->x;
    for (CModelObject* o : objects) {
        for (CFace* f : o->faces) {
            f->normal.y = -f->normal.y;
            f->normal.z = -f->normal.z;
            f->planeOffset = -f->planeOffset;
        }
    }
    invertFaces(false);
    computeBoundingBox();
}

// ---------------------------------------------------------------------------------------------
// Flap outline

namespace {

// tan of a flap side angle. Neighbouring flaps mostly share their side angles, and tan is slow
// near a right angle: each thread keeps the last argument of each side and its tangent. The
// argument is compared by its bits, so the result is always exactly std::tan's.
struct TangentMemo {
    std::uint64_t bits = 0;
    double value = 0.0; // tan(+0.0)

    double operator()(double angle)
    {
        std::uint64_t b;
        std::memcpy(&b, &angle, sizeof b);
        if (b != bits) {
            bits = b;
            value = std::tan(angle);
        }
        return value;
    }
};

thread_local TangentMemo t_endTangent;
thread_local TangentMemo t_startTangent;

} // namespace

FlapCorners flapOutlineOf(const CFlapBlock& flap, const qvx::Vec2& a, const qvx::Vec2& b)
{
    FlapCorners out;
    const qvx::Vec2 ab = b - a;
    const double len = ab.length();
    const double h = flap.flapHeight;
    const double alpha = flap.flapAngleEnd;
    const double beta = flap.flapAngleStart;
    // An edge without length has no direction: the flap collapses onto it.
    if (!(len > 0.0)) {
        out[0] = b;
        out[1] = a;
        return out;
    }
    const qvx::Vec2 d = ab / len;
    const double c = std::cos(kPi / 2.0), s = std::sin(kPi / 2.0);
    const qvx::Vec2 n(d.x * c - d.y * s, d.x * s + d.y * c);
    constexpr double kRightAngle = 1.5707973267948965; // pi/2 + 1e-6
    const double tanA = t_endTangent(alpha);
    const double tanB = t_startTangent(beta);
    qvx::Vec2& p1 = out[0];
    qvx::Vec2& p2 = out[1];
    // A side angle whose tangent is 0 lies along the edge: no outline can be built from it.
    auto collapse = [&] {
        p1 = b;
        p2 = a;
    };

    if (flap.mergedAtStart && flap.mergedAtEnd) {
        p1 = b + h * n;
        p2 = a + h * n;
    } else if (flap.mergedAtStart) {
        if (alpha <= kRightAngle && len * tanA <= h) {
            p1 = p2 = a + h * n;
        } else if (tanA == 0.0) {
            collapse();
        } else {
            p1 = b - (h / tanA) * d + h * n;
            p2 = a + h * n;
        }
    } else if (flap.mergedAtEnd) {
        if (beta <= kRightAngle && len * tanB <= h) {
            p1 = p2 = b + h * n;
        } else if (tanB == 0.0) {
            collapse();
        } else {
            p1 = b + h * n;
            p2 = a + (h / tanB) * d + h * n;
        }
    } else {
        auto trapezoid = [&] {
            if (tanA == 0.0 || tanB == 0.0) {
                collapse();
                return;
            }
            p1 = b - (h / tanA) * d + h * n;
            p2 = a + (h / tanB) * d + h * n;
        };
        if (kPi - alpha - beta < 1e-6) {
            trapezoid();
        } else {
            const double sumTan = tanA + tanB;
            const double meet = sumTan != 0.0 ? len * tanA * tanB / sumTan : 0.0;
            if (h > meet)
                p1 = p2 = (a + b) / 2.0 + h * n;
            else
                trapezoid();
        }
    }
    return out;
}

FlapCorners flapOutlineOf(const CHalfEdge& corner)
{
    const qvx::Vec2 b = corner.next != nullptr ? corner.next->pos2D : corner.pos2D;
    return flapOutlineOf(corner.flapBlock(), corner.pos2D, b);
}

void computeFlapOutline(CHalfEdge& corner)
{
    if (corner.hasFlap && corner.joined == nullptr)
        corner.flapOutline.set(flapOutlineOf(corner));
    else
        corner.flapOutline.reset();
}

FlapCorners currentFlapOutline(const CHalfEdge& corner)
{
    const FlapCorners* held = corner.flapOutline.get();
    return held != nullptr ? *held : flapOutlineOf(corner);
}
