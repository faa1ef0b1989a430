/*
 * Re-cuts polygons whose surface could be read either way, once the faces around them exist to
 * help choose. cut() triangulates a polygon and notes its positions and triangles when the
 * triangulation reports such a reading. decide() later groups the notes by object, finds the faces
 * each polygon became by comparing positions, and triangulates again with corners of the
 * neighbouring faces as hints. Where the new cut differs, the existing faces are rewritten in
 * place. So decide() must run after the faces are built, and it empties the notes when done.
 */
#include "importers/records/EitherWayFaces.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_map>

#include "core/model/Model.h"
#include "core/records/FlatTable.h"
#include "importers/faces/BendCut.h"
#include "importers/faces/FaceCut.h"
#include "importers/records/AppendRecord.h"

namespace {

using Point = std::array<double, 3>;

Point pointOf(const CVertex* v) { return {v->x, v->y, v->z}; }
Point pointOf(const ObjPosition& p) { return {p.x, p.y, p.z}; }

struct PointHash {
    std::size_t operator()(const Point& p) const
    {
        std::uint64_t h = 0;
        for (double c : p) {
            std::uint64_t bits = 0;
            const double value = c == 0 ? 0.0 : c; // -0 and 0 are one place
            std::memcpy(&bits, &value, sizeof bits);
            h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
        }
        return static_cast<std::size_t>(mix64(h));
    }
};

// The places of the noted faces' corners, numbered (from 1), and the object's faces on each side
// between two of them (found where faces on vertices of their own meet, too).
class Sides {
public:
    // A triangulated face of n corners has n outline sides and n - 3 diagonals, 2n - 3 in all (5
    // for a quad), so twice the corner count covers the sides that can be wanted.
    explicit Sides(std::size_t places) : placeNumbers_(places), sideLists_(2 * places) {}
    Sides(const Sides&) = delete;
    Sides& operator=(const Sides&) = delete;

    // The number of a place of a noted face's corner (made where new).
    std::uint32_t number(const Point& p)
    {
        // 0 marks an entry just made, which is why numbers start at 1; find() uses the same 0 for
        // a vertex on no noted place.
        std::uint32_t& number = placeNumbers_[p];
        if (number == 0)
            number = ++places_;
        for (std::size_t i = 0; i < 3; ++i) {
            if (p[i] < low_[i])
                low_[i] = p[i];
            if (p[i] > high_[i])
                high_[i] = p[i];
        }
        return number;
    }
    // Where the sides between those places are wanted.
    void want(std::uint32_t a, std::uint32_t b)
    {
        std::uint32_t& list = sideLists_[key(a, b)];
        if (list == 0)
            list = ++lists_;
    }
    // Finds the faces of the object on the sides wanted: the vertices on the places first (a
    // look each, the number kept in the vertex's working number meanwhile), then each face's
    // sides between two of them.
    void find(CModelObject& object)
    {
        // The working numbers are only borrowed: each vertex's own is kept here in list order and
        // put back after the walk over the faces, so the vertex list must not change in between.
        std::vector<int> kept;
        kept.reserve(object.vertices.size());
        for (CVertex* v : object.vertices) {
            kept.push_back(v->number);
            // (A vertex outside the box round the places is none of them: most of a large object,
            // where a few of its faces were noted.)
            const Point p = pointOf(v);
            const bool outside = p[0] < low_[0] || p[0] > high_[0] || p[1] < low_[1] || p[1] > high_[1] || p[2] < low_[2] || p[2] > high_[2];
            const std::uint32_t* number = outside ? nullptr : placeNumbers_.find(p);
            v->number = number ? static_cast<int>(*number) : 0;
        }
        // Each side found with its face, then the faces of each side in one list after another.
        std::vector<std::pair<std::uint32_t, CFace*>> found;
        for (CFace* face : object.faces) {
            const std::size_t m = face->corners.size();
            std::uint32_t first = 0, previous = 0;
            // The step past the last corner comes back to the first and closes the ring. A face
            // without corners takes that one step with number 0 and finds nothing.
            for (std::size_t k = 0; k <= m; ++k) {
                const std::uint32_t number = k == m ? first : static_cast<std::uint32_t>(face->corners[k]->vertex->number);
                if (k == 0)
                    first = number;
                if (k > 0 && number != 0 && previous != 0)
                    if (const std::uint32_t* list = sideLists_.find(key(previous, number)))
                        found.push_back({*list, face});
                previous = number;
            }
        }
        for (std::size_t v = 0; v < kept.size(); ++v)
            object.vertices[v]->number = kept[v];
        // A counting sort by list number, counted one slot up so that the sums become starts. With
        // two faces on list 1 and one on list 2, the counts 0, 0, 2, 1 add up to 0, 0, 2, 3: list
        // 1 has entries 0 to 1 and list 2 has entry 2.
        start_.assign(lists_ + 2, 0);
        for (const auto& [list, face] : found)
            ++start_[list + 1];
        for (std::size_t k = 1; k < start_.size(); ++k)
            start_[k] += start_[k - 1];
        faces_.assign(found.size(), nullptr);
        // A moving copy of the starts, as on() still needs start_ unmoved. Filling in the order
        // found keeps each list in the object's face order.
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        for (const auto& [list, face] : found)
            faces_[next[list]++] = face;
    }
    // The faces on the side between two places (a face once for each time it holds the side).
    std::span<CFace* const> on(std::uint32_t a, std::uint32_t b)
    {
        // Needs find() to have run. The lists are not renewed when faces are cut again, so a
        // listed face may have lost this side since; callers compare its corners.
        const std::uint32_t* list = sideLists_.find(key(a, b));
        if (!list)
            return {};
        return {faces_.data() + start_[*list], faces_.data() + start_[*list + 1]};
    }

private:
    static std::uint64_t key(std::uint32_t a, std::uint32_t b)
    {
        // The smaller number goes in the upper half, so a side has one key whichever way a face
        // runs along it: 3 to 7 and 7 to 3 both give 3 << 32 | 7.
        return a < b ? (std::uint64_t{a} << 32 | b) : (std::uint64_t{b} << 32 | a);
    }

    FlatTable<Point, std::uint32_t, PointHash> placeNumbers_;
    FlatTable<std::uint64_t, std::uint32_t, Mix64Hash> sideLists_;
    std::uint32_t lists_ = 0;
    std::vector<std::uint32_t> start_; // of each list's faces in faces_, by its number
    std::vector<CFace*> faces_;
    std::uint32_t places_ = 0;
    // The box round the places (a place's coordinate that is not a number widens it nowhere; it
    // is no vertex's).
    Point low_{kFar, kFar, kFar}, high_{-kFar, -kFar, -kFar};
    // The box starts inside out, so the first place numbered sets both its ends.
    static constexpr double kFar = std::numeric_limits<double>::infinity();
};

// The corner of `face` nearest after its side between a and b that is off that side's line, or
// none.
const CVertex* farCorner(const CFace& face, const Point& a, const Point& b)
{
    const std::size_t m = face.corners.size();
    for (std::size_t k = 0; k < m; ++k) {
        const Point p = pointOf(face.corners[k]->vertex), q = pointOf(face.corners[(k + 1) % m]->vertex);
        // The side is accepted in both directions, since the face across may run either way round.
        if (!((p == a && q == b) || (p == b && q == a)))
            continue;
        const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double squared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        // Steps 0 and 1 are the side's own ends, so the search begins with the corner after them.
        for (std::size_t step = 2; step < m; ++step) {
            const CVertex* v = face.corners[(k + step) % m]->vertex;
            const double d[3] = {v->x - a[0], v->y - a[1], v->z - a[2]};
            const double c[3] = {e[1] * d[2] - e[2] * d[1], e[2] * d[0] - e[0] * d[2], e[0] * d[1] - e[1] * d[0]};
            // The cross product's length is the side's length times the corner's distance from its
            // line, so this asks for a distance above 1e-9 of the side's length: for a side 2
            // long, more than 2e-9. Comparing squares avoids a root and a division.
            if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] > 1e-18 * squared * squared)
                return v;
        }
        return nullptr;
    }
    // The face does not hold the side, as can happen once an earlier polygon's new cut has changed
    // its corners.
    return nullptr;
}

} // namespace

faces::Triangles EitherWayFaces::cut(CModelObject* object, const std::vector<ObjCorner>& corners,
                                     const std::vector<ObjPosition>& positions, SurfaceHints hints, bool& crossed,
                                     std::vector<AddedCorner>& added, bool* rough, bool& whole)
{
    bool readsEitherWay = false, overLeast = false;
    // hints is this call's own copy, so pointing it at locals leaves the caller's untouched.
    hints.eitherWay = &readsEitherWay;
    hints.overLeast = &overLeast;
    faces::Triangles triangles = triangulatePolygon(corners, positions, &crossed, &added, rough, &hints);
    // Tells the caller, and the note, whether the polygon counts as one face: decideObject() then
    // looks for a single face with all the corners instead of separate triangles.
    whole = !crossed && quadCutAsItsFan(triangles, corners, positions);
    if (readsEitherWay)
        note(object, corners, positions, triangles, whole, overLeast);
    return triangles;
}

// Copies the positions and keeps the triangles as indices into the polygon's own corners, so the
// caller's lists are not needed later. A polygon with a corner that cannot be traced is dropped
// and keeps its first cut.
void EitherWayFaces::note(CModelObject* object, const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                          const faces::Triangles& cut, bool whole, bool overLeast)
{
    const std::size_t n = corners.size();
    // A triangle has no other cut. n corners must have given n - 2 triangles (a pentagon 3),
    // because decideObject() reads exactly that many from triangles_.
    if (n < 4 || n > faces::kMostBentCorners || cut.size() + 2 != n)
        return;
    Noted noted;
    noted.object = object;
    noted.whole = whole;
    noted.overLeast = overLeast;
    noted.corners = static_cast<std::uint32_t>(n);
    noted.first = positions_.size();
    noted.firstTriangle = triangles_.size();
    // Takes back what this polygon has stored so far; earlier notes lie below these offsets and
    // stay valid.
    auto forget = [&] {
        positions_.resize(noted.first);
        triangles_.resize(noted.firstTriangle);
    };
    for (const ObjCorner& c : corners) {
        if (c.vertex <= 0)
            return forget();
        // Vertex numbers count from 1, positions from 0.
        positions_.push_back(positions[static_cast<std::size_t>(c.vertex - 1)]);
    }
    // (Corners at one place could not be told apart among the object's.)
    for (std::size_t c = noted.first; c < positions_.size(); ++c)
        for (std::size_t d = noted.first; d < c; ++d)
            if (pointOf(positions_[c]) == pointOf(positions_[d]))
                return forget();
    for (const auto& triangle : cut) {
        std::array<std::uint8_t, 3> at{};
        for (std::size_t c = 0; c < 3; ++c) {
            const auto found = std::find_if(corners.begin(), corners.end(),
                                            [&](const ObjCorner& k) { return k.vertex == triangle[c].vertex; });
            // The triangle uses a vertex that is not one of the polygon's corners, so it has no
            // index to be stored by.
            if (found == corners.end())
                return forget();
            // The index is kept in a byte, so faces::kMostBentCorners must not exceed 256.
            at[c] = static_cast<std::uint8_t>(found - corners.begin());
        }
        triangles_.push_back(at);
    }
    noted_.push_back(noted);
}

void EitherWayFaces::decide()
{
    if (noted_.empty())
        return;
    // The faces by their objects, each object in the order first noted.
    std::unordered_map<CModelObject*, std::size_t> place;
    std::vector<std::pair<CModelObject*, std::vector<const Noted*>>> byObject;
    for (const Noted& noted : noted_) {
        const auto [at, added] = place.try_emplace(noted.object, byObject.size());
        if (added)
            byObject.push_back({noted.object, {}});
        // The pointer holds because noted_ does not change until it is cleared below.
        byObject[at->second].second.push_back(&noted);
    }
    for (const auto& [object, faces] : byObject)
        decideObject(*object, faces);
    // The notes hold offsets into the other two lists, so all three are emptied together.
    noted_.clear();
    positions_.clear();
    triangles_.clear();
}

// Registers the places and sides of all the noted polygons first, so that one walk over the
// object's faces serves them all. The polygons are then settled in turn, so a later one meets the
// corners that an earlier one's new cut left behind.
void EitherWayFaces::decideObject(CModelObject& object, const std::vector<const Noted*>& noted)
{
    std::size_t corners = 0;
    for (const Noted* face : noted)
        corners += face->corners;
    Sides sides(corners);
    // Each noted corner's place by its number, from numbers[firsts[f]] on for face f.
    std::vector<std::uint32_t> numbers;
    std::vector<std::size_t> firsts;
    numbers.reserve(corners);
    for (const Noted* face : noted) {
        const std::size_t n = face->corners;
        firsts.push_back(numbers.size());
        for (std::size_t c = 0; c < n; ++c)
            numbers.push_back(sides.number(pointOf(positions_[face->first + c])));
        const std::uint32_t* number = numbers.data() + firsts.back();
        for (std::size_t c = 0; c < n; ++c)
            sides.want(number[c], number[(c + 1) % n]);
        // The diagonals are wanted too, since a triangle is looked up by its first side, which may
        // be one.
        if (!face->whole) // (its triangles are found by their sides)
            for (std::size_t t = 0; t + 2 < n; ++t)
                for (std::size_t e = 0; e < 3; ++e)
                    sides.want(number[triangles_[face->firstTriangle + t][e]], number[triangles_[face->firstTriangle + t][(e + 1) % 3]]);
    }
    sides.find(object);
    // (Kept from face to face.)
    std::vector<ObjPosition> outline;
    std::vector<std::array<std::uint32_t, 3>> cutBefore;
    std::vector<CFace*> made;
    std::vector<std::vector<ObjPosition>> across;
    // Each corner's vertex and texture coordinates, as its triangles hold them.
    struct Corner {
        CVertex* vertex = nullptr;
        double u = 0, v = 0;
    };
    std::vector<Corner> cornerAt;
    std::vector<ObjCorner> places;
    std::vector<std::array<std::uint32_t, 3>> cut, sortedCut, sortedBefore;
    // Makes two cuts comparable whatever the order of their triangles or the corner each starts
    // from: 2, 0, 1 and 0, 1, 2 become the same entry. Winding is lost, so the sorted lists serve
    // for comparison alone.
    auto sortInto = [](const std::vector<std::array<std::uint32_t, 3>>& triangles, std::vector<std::array<std::uint32_t, 3>>& out) {
        out = triangles;
        for (auto& t : out)
            std::sort(t.begin(), t.end());
        std::sort(out.begin(), out.end());
    };
    for (std::size_t f = 0; f < noted.size(); ++f) {
        const Noted* face = noted[f];
        const std::uint32_t* number = numbers.data() + firsts[f];
        const std::size_t n = face->corners;
        outline.assign(positions_.begin() + static_cast<std::ptrdiff_t>(face->first),
                       positions_.begin() + static_cast<std::ptrdiff_t>(face->first + n));
        cutBefore.clear();
        for (std::size_t t = 0; t + 2 < n; ++t) {
            const auto& at = triangles_[face->firstTriangle + t];
            cutBefore.push_back({at[0], at[1], at[2]});
        }
        // The triangles the face became (or the face kept whole), and whether the reader turned
        // them round.
        made.clear();
        bool turned = false;
        if (face->whole) {
            // The kept face must pass the outline's first side, so the faces listed there are
            // enough to search.
            for (CFace* candidate : sides.on(number[0], number[1])) {
                if (candidate->corners.size() != n)
                    continue;
                for (std::size_t r = 0; r < n && made.empty(); ++r)
                    for (bool back : {false, true}) {
                        bool same = true;
                        // Tries the candidate from each start r, forwards and backwards. With n =
                        // 4 and r = 1, backwards reads its corners 1, 0, 3, 2 against the
                        // outline's 0, 1, 2, 3.
                        for (std::size_t k = 0; k < n && same; ++k)
                            same = pointOf(candidate->corners[(r + (back ? n - k : k)) % n]->vertex) == pointOf(outline[k]);
                        if (same) {
                            made.push_back(candidate);
                            turned = back;
                            break;
                        }
                    }
                if (!made.empty())
                    break;
            }
            if (made.empty())
                continue;
        }
        for (const auto& t : cutBefore) {
            if (face->whole)
                break;
            const Point p[3] = {pointOf(outline[t[0]]), pointOf(outline[t[1]]), pointOf(outline[t[2]])};
            CFace* found = nullptr;
            for (CFace* candidate : sides.on(number[t[0]], number[t[1]])) {
                // A face already matched is passed over, so no face stands for two triangles of
                // the cut.
                if (candidate->corners.size() != 3 || std::find(made.begin(), made.end(), candidate) != made.end())
                    continue;
                const Point q[3] = {pointOf(candidate->corners[0]->vertex), pointOf(candidate->corners[1]->vertex),
                                    pointOf(candidate->corners[2]->vertex)};
                for (int r = 0; r < 3 && !found; ++r) {
                    if (q[r] == p[0] && q[(r + 1) % 3] == p[1] && q[(r + 2) % 3] == p[2])
                        found = candidate, turned = false;
                    else if (q[r] == p[0] && q[(r + 1) % 3] == p[2] && q[(r + 2) % 3] == p[1])
                        found = candidate, turned = true;
                }
                if (found)
                    break;
            }
            // One triangle missing is enough to give up: the count check below then leaves the
            // polygon as it is.
            if (!found)
                break;
            made.push_back(found);
        }
        if (made.empty() || (!face->whole && made.size() != cutBefore.size()))
            continue;
        // The faces across each side of the outline, by a corner of each off the side's line.
        across.resize(n);
        for (std::vector<ObjPosition>& faces : across)
            faces.clear();
        bool any = false;
        for (std::size_t c = 0; c < n; ++c) {
            const Point a = pointOf(outline[c]), b = pointOf(outline[(c + 1) % n]);
            for (const CFace* other : sides.on(number[c], number[(c + 1) % n])) {
                // The polygon's own faces lie on its outline as well but are not neighbours.
                if (std::find(made.begin(), made.end(), other) != made.end())
                    continue;
                if (const CVertex* far = farCorner(*other, a, b)) {
                    across[c].push_back({far->x, far->y, far->z});
                    any = true;
                }
            }
        }
        // Without a corner across some side there is nothing new to judge by. The cheaper question
        // is asked before the full cut, except for polygons noted with overLeast, which go
        // straight to it.
        if (!any || (!face->overLeast && !faces::neighboursMayTell(outline, across)))
            continue;
        // Matched by position, since the faces may have vertices of their own at one place; where
        // several corners match, the last one's vertex and texture coordinates are taken.
        cornerAt.assign(n, Corner{});
        for (CFace* m : made)
            for (CHalfEdge* h : m->corners)
                for (std::size_t c = 0; c < n; ++c)
                    if (pointOf(h->vertex) == pointOf(outline[c]))
                        cornerAt[c] = {h->vertex, h->u, h->v};
        if (std::any_of(cornerAt.begin(), cornerAt.end(), [](const Corner& c) { return c.vertex == nullptr; }))
            continue;
        places.resize(n);
        // Numbers the corners from 1 as positions in outline, so subtracting 1 from the new
        // triangles' vertices gives outline indices again.
        for (std::size_t c = 0; c < n; ++c)
            places[c] = {static_cast<int>(c) + 1, 0};
        SurfaceHints hints;
        hints.neighbours = &across;
        const faces::Triangles again = faces::cutFollowingSurface(places, outline, &hints);
        // The new triangles are written over the old faces one for one, so their number must
        // match.
        if (again.size() != cutBefore.size())
            continue;
        cut.clear();
        for (const auto& t : again)
            cut.push_back({static_cast<std::uint32_t>(t[0].vertex - 1), static_cast<std::uint32_t>(t[1].vertex - 1),
                           static_cast<std::uint32_t>(t[2].vertex - 1)});
        sortInto(cut, sortedCut);
        sortInto(cutBefore, sortedBefore);
        // The same cut again: the faces stay untouched, and a quad kept whole stays whole.
        if (sortedCut == sortedBefore)
            continue;
        if (face->whole) {
            // The quad gives its last corner to a second face.
            CFace* quad = made[0];
            // The corner is moved, not copied: it leaves the quad's list before joining the second
            // face's, so one face holds it at a time.
            CHalfEdge* last = quad->corners[3];
            quad->corners.pop_back();
            CFace* second = appendNew(object.faces, &object);
            second->materialIndex = quad->materialIndex;
            second->number = quad->number;
            second->corners.push_back(last);
            last->face = second;
            // These two corners take the last one's vertex only to bring the face to three; the
            // loop below gives all six corners their final vertices.
            appendNew(second->corners, last->vertex, second);
            appendNew(second->corners, last->vertex, second);
            made.push_back(second);
        }
        for (std::size_t t = 0; t < made.size(); ++t) {
            // Swapping the last two corners reverses a triangle, 0, 1, 3 becoming 0, 3, 1, so the
            // new faces keep the winding that the old ones were found with.
            const std::array<std::uint32_t, 3> order =
                turned ? std::array<std::uint32_t, 3>{cut[t][0], cut[t][2], cut[t][1]} : cut[t];
            for (std::size_t k = 0; k < 3; ++k) {
                // The corner records are reused, with vertex and texture coordinates changed
                // together so that each place keeps its own mapping.
                CHalfEdge* h = made[t]->corners[k];
                const Corner& c = cornerAt[order[k]];
                h->vertex = c.vertex;
                h->u = c.u;
                h->v = c.v;
            }
        }
    }
}
