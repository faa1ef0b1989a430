#include "BentFaceTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <utility>

namespace bentfaces {

namespace {

using qvx::Vec2;
using qvx::Vec3;

const double kPi = std::acos(-1.0);

double radians(double degrees) { return degrees * kPi / 180; }

Vec3 unit(const Vec3& v)
{
    const double length = v.length();
    return length > 0 ? v / length : v;
}

Vec3 newell(const std::vector<Vec3>& corners)
{
    Vec3 normal{0, 0, 0};
    for (std::size_t i = 0; i < corners.size(); ++i)
        normal += qvx::cross(corners[i], corners[(i + 1) % corners.size()]);
    return normal;
}

std::vector<Vec3> cornersOf(const std::vector<Vec3>& corners, const std::vector<int>& piece)
{
    std::vector<Vec3> out;
    for (int k : piece)
        out.push_back(corners[static_cast<std::size_t>(k)]);
    return out;
}

// `p` turned by `angle` about the line through `a` along the unit vector `axis`.
Vec3 turned(const Vec3& p, const Vec3& a, const Vec3& axis, double angle)
{
    const Vec3 r = p - a;
    const double c = std::cos(angle), s = std::sin(angle);
    return a + r * c + qvx::cross(axis, r) * s + axis * (qvx::dot(axis, r) * (1 - c));
}

// The face turned as a whole (so that no side lies along an axis) and scaled.
void place(Face& face, double scale, int turn)
{
    if (turn == 0 && scale == 1)
        return;
    const Vec3 axis = unit(Vec3{1, 2.0 + turn, 3});
    for (Vec3& p : face.corners)
        p = turned(p, {0, 0, 0}, axis, 0.7 * turn) * scale;
    face.area *= scale * scale;
}

// The unwrap: each piece laid flat beside the piece it shares a chord with, then the whole fitted
// into the unit square; and at each corner the normals of the pieces round it, weighed by the
// pieces' angles there.
void finish(Face& face)
{
    const std::size_t n = face.corners.size();
    std::vector<Vec2> flat(n);
    std::vector<bool> placed(n, false), piecePlaced(face.pieces.size(), false);
    face.area = 0;
    for (std::size_t done = 0; done < face.pieces.size();) {
        bool progress = false;
        for (std::size_t p = 0; p < face.pieces.size(); ++p) {
            if (piecePlaced[p])
                continue;
            const std::vector<int>& piece = face.pieces[p];
            // Two corners of the piece already laid flat (any two for the first piece).
            int a = -1, b = -1;
            for (std::size_t k = 0; k < piece.size() && b < 0; ++k) {
                const int c = piece[k], d = piece[(k + 1) % piece.size()];
                if ((placed[c] && placed[d]) || (done == 0 && k == 0))
                    a = c, b = d;
            }
            if (b < 0)
                continue;
            const Vec3 normal = unit(newell(cornersOf(face.corners, piece)));
            const Vec3 e = unit(face.corners[b] - face.corners[a]);
            const Vec3 w = qvx::cross(normal, e);
            if (done == 0) {
                flat[a] = {0, 0};
                flat[b] = {(face.corners[b] - face.corners[a]).length(), 0};
                placed[a] = placed[b] = true;
            }
            Vec2 e2 = flat[b] - flat[a];
            e2 = e2 / e2.length();
            const Vec2 w2{-e2.y, e2.x};
            for (int c : piece)
                if (!placed[c]) {
                    const Vec3 r = face.corners[c] - face.corners[a];
                    flat[c] = flat[a] + e2 * qvx::dot(r, e) + w2 * qvx::dot(r, w);
                    placed[c] = true;
                }
            face.area += newell(cornersOf(face.corners, piece)).length() / 2;
            piecePlaced[p] = true;
            ++done;
            progress = true;
        }
        if (!progress)
            break;
    }
    Vec2 low{1e300, 1e300}, high{-1e300, -1e300};
    for (const Vec2& q : flat) {
        low = {std::min(low.x, q.x), std::min(low.y, q.y)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y)};
    }
    const double extent = std::max(high.x - low.x, high.y - low.y);
    face.uvs.clear();
    for (const Vec2& q : flat)
        face.uvs.push_back((q - low) / extent);
    // The pieces round each corner, with their normals and angles there; those joined across
    // folds of up to 30 degrees are smoothed together.
    struct AtCorner {
        std::size_t piece;
        Vec3 normal;
        double angle;
    };
    std::vector<std::vector<AtCorner>> round(n);
    for (std::size_t p = 0; p < face.pieces.size(); ++p) {
        const std::vector<int>& piece = face.pieces[p];
        const Vec3 normal = unit(newell(cornersOf(face.corners, piece)));
        for (std::size_t k = 0; k < piece.size(); ++k) {
            const Vec3& at = face.corners[piece[k]];
            const Vec3& before = face.corners[piece[(k + piece.size() - 1) % piece.size()]];
            const Vec3& after = face.corners[piece[(k + 1) % piece.size()]];
            round[piece[k]].push_back({p, normal, qvx::angle(before - at, after - at)});
        }
    }
    auto holds = [&](std::size_t p, int corner) {
        return std::find(face.pieces[p].begin(), face.pieces[p].end(), corner) != face.pieces[p].end();
    };
    face.normals.clear();
    face.blendedNormals.clear();
    for (std::size_t c = 0; c < n; ++c) {
        Vec3 blended{0, 0, 0};
        for (const AtCorner& a : round[c])
            blended += a.normal * a.angle;
        face.blendedNormals.push_back(unit(blended));
        // The pieces smoothed together with the one holding the side from this corner to the next.
        const int next = static_cast<int>((c + 1) % n);
        std::vector<bool> in(round[c].size(), false);
        for (std::size_t i = 0; i < round[c].size(); ++i)
            in[i] = holds(round[c][i].piece, next);
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < round[c].size(); ++i)
                for (std::size_t j = 0; j < round[c].size(); ++j) {
                    if (!in[i] || in[j])
                        continue;
                    // Pieces meeting along a chord from this corner, folded by 30 degrees at most.
                    bool meet = false;
                    for (int other : face.pieces[round[c][i].piece])
                        meet = meet || (other != static_cast<int>(c) && holds(round[c][j].piece, other));
                    if (meet && qvx::angle(round[c][i].normal, round[c][j].normal) <= radians(30) + 1e-9)
                        in[j] = grew = true;
                }
        }
        Vec3 smooth{0, 0, 0};
        for (std::size_t i = 0; i < round[c].size(); ++i)
            if (in[i])
                smooth += round[c][i].normal * round[c][i].angle;
        face.normals.push_back(smooth.length() > 0 ? unit(smooth) : face.blendedNormals.back());
    }
}

// A flat outline (x, y) folded along chords: the corners strictly between the ends of each chord
// (which must not nest) turned about it by its angle. Its pieces: each chord's side and the rest.
Face folded(std::string family, std::string name, const std::vector<Vec2>& outline,
            const std::vector<std::pair<std::pair<int, int>, double>>& chords)
{
    Face face;
    face.family = std::move(family);
    face.name = std::move(name);
    for (const Vec2& p : outline)
        face.corners.push_back({p.x, p.y, 0});
    std::vector<bool> rest(outline.size(), true);
    for (const auto& [chord, degrees] : chords) {
        const auto [from, to] = chord;
        const Vec3 a = face.corners[from], axis = unit(face.corners[to] - a);
        std::vector<int> piece;
        for (int k = from; k <= to; ++k) {
            piece.push_back(k);
            if (k > from && k < to) {
                face.corners[k] = turned(face.corners[k], a, axis, radians(degrees));
                rest[k] = false;
            }
        }
        face.pieces.push_back(piece);
    }
    std::vector<int> main;
    for (std::size_t k = 0; k < outline.size(); ++k)
        if (rest[k])
            main.push_back(static_cast<int>(k));
    face.pieces.push_back(main);
    return face;
}

std::vector<Vec2> regular(int corners, double radius)
{
    std::vector<Vec2> out;
    for (int k = 0; k < corners; ++k)
        out.push_back({radius * std::cos(2 * kPi * k / corners), radius * std::sin(2 * kPi * k / corners)});
    return out;
}

// A strip between two rails of `count` + 1 corners each (the first from its start to its end,
// the second back), cut into the quads between them.
Face strip(std::string family, std::string name, const std::vector<Vec3>& first, const std::vector<Vec3>& second)
{
    Face face;
    face.family = std::move(family);
    face.name = std::move(name);
    const int m = static_cast<int>(first.size());
    face.corners = first;
    for (int k = m - 1; k >= 0; --k)
        face.corners.push_back(second[static_cast<std::size_t>(k)]);
    for (int k = 0; k + 1 < m; ++k)
        face.pieces.push_back({k, k + 1, 2 * m - 2 - k, 2 * m - 1 - k});
    return face;
}

// The side of a cone (a cylinder where the radii are equal) of `segments` over `degrees`.
Face band(int segments, double degrees, double bottom, double top, double height)
{
    std::vector<Vec3> first, second;
    for (int k = 0; k <= segments; ++k) {
        const double a = radians(degrees) * k / segments;
        first.push_back({bottom * std::cos(a), bottom * std::sin(a), 0});
        second.push_back({top * std::cos(a), top * std::sin(a), height});
    }
    char name[160];
    std::snprintf(name, sizeof name, "%d segments over %g degrees, radii %g and %g, height %g", segments, degrees,
                  bottom, top, height);
    return strip(bottom == top ? "band" : "cone", name, first, second);
}

// A strip `width` wide whose profile runs `lengths` long, turning by `turns` degrees between them.
Face curled(const std::vector<double>& lengths, const std::vector<double>& turns, double width)
{
    std::vector<Vec3> first{{0, 0, 0}}, second{{0, width, 0}};
    double heading = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        if (k > 0)
            heading += radians(turns[k - 1]);
        const Vec3 next = first.back() + Vec3{std::cos(heading), 0, std::sin(heading)} * lengths[k];
        first.push_back(next);
        second.push_back(next + Vec3{0, width, 0});
    }
    std::string name = "profile";
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        char part[96];
        std::snprintf(part, sizeof part, k == 0 ? " %g" : " /%g/ %g", k == 0 ? lengths[k] : turns[k - 1], lengths[k]);
        name += part;
    }
    char w[64];
    std::snprintf(w, sizeof w, ", %g wide", width);
    return strip("curled strip", name + w, first, second);
}

// A rectangle `length` by `width` folded across its middle (the fold `width` long) by the angle
// `times` the least at which it stops counting as flat.
Face pastFlatness(double length, double width, double times)
{
    auto make = [&](double angle) {
        const std::vector<Vec2> outline{{0, 0}, {length / 2, 0}, {length, 0}, {length, width}, {length / 2, width}, {0, width}};
        return folded("flatness limit", "", outline, {{{1, 4}, angle}});
    };
    double flat = 0, bent = 90;
    for (int k = 0; k < 200; ++k) {
        const double middle = (flat + bent) / 2;
        (offPlane(make(middle).corners) ? bent : flat) = middle;
    }
    Face face = make(bent * times);
    char name[160];
    std::snprintf(name, sizeof name, "%g x %g folded across its middle by %g times %.3g degrees", length, width, times, bent);
    face.name = name;
    return face;
}

} // namespace

double triangleArea(const Vec3& a, const Vec3& b, const Vec3& c)
{
    return qvx::cross(b - a, c - a).length() / 2;
}

bool offPlane(const std::vector<Vec3>& corners)
{
    const Vec3 normal = newell(corners);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Vec3& p : corners) {
        low = std::min(low, qvx::dot(p, normal));
        high = std::max(high, qvx::dot(p, normal));
    }
    const double spread = high - low, squared = qvx::dot(normal, normal);
    return spread * spread > 0.5 * 1e-4 * squared * std::sqrt(squared);
}

double leastAreaCut(const std::vector<Vec3>& corners)
{
    const std::size_t n = corners.size();
    std::vector<double> best(n * n, 0);
    for (std::size_t gap = 2; gap < n; ++gap)
        for (std::size_t i = 0; i + gap < n; ++i) {
            const std::size_t j = i + gap;
            double least = std::numeric_limits<double>::infinity();
            for (std::size_t k = i + 1; k < j; ++k)
                least = std::min(least, best[i * n + k] + best[k * n + j] + triangleArea(corners[i], corners[k], corners[j]));
            best[i * n + j] = least;
        }
    return best[n - 1];
}

std::vector<Face> pieceFaces()
{
    std::vector<Face> faces;
    auto add = [&](Face face, double scale = 1, int turn = 0) {
        place(face, scale, turn);
        finish(face);
        if (offPlane(face.corners))
            faces.push_back(std::move(face));
    };
    const double angles[] = {5, 20, 45, 90, 135, 170};
    // Regular polygons folded along a chord: across the middle, cutting off four corners, and
    // (for some) a triangle.
    int turn = 0;
    for (int n : {5, 6, 7, 8, 10, 12, 16}) {
        std::vector<int> ends{n / 2};
        if (n >= 7)
            ends.push_back(3);
        if (n == 8)
            ends.push_back(2);
        for (int end : ends)
            for (double degrees : angles) {
                char name[160];
                std::snprintf(name, sizeof name, "%d corners folded along the chord from 1 to %d by %g degrees", n, end + 1, degrees);
                Face face = folded("folded polygon", name, regular(n, 10), {{{0, end}, degrees}});
                face.outlineReadsEitherWay = end == 2 && degrees >= 90;
                add(face, 1, ++turn % 3);
            }
    }
    // Quads folded along a diagonal: any four corners are also the other diagonal's fold.
    const std::vector<Vec2> kite{{0, 0}, {4, -2}, {9, 0}, {4, 3}};
    for (int diagonal : {0, 1})
        for (double degrees : angles) {
            char name[96];
            std::snprintf(name, sizeof name, "kite folded along its %s diagonal by %g degrees", diagonal == 0 ? "long" : "short", degrees);
            std::vector<Vec2> turned(kite.begin() + diagonal, kite.end());
            turned.insert(turned.end(), kite.begin(), kite.begin() + diagonal);
            Face face = folded("folded polygon", name, turned, {{{0, 2}, degrees}});
            face.outlineReadsEitherWay = true;
            face.normalsTell = degrees > 30;
            add(face, 1, diagonal + 1);
        }
    // L, C and arrow shapes, one arm or both folded.
    const std::vector<Vec2> l{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
    const std::vector<Vec2> c{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 4}, {6, 4}, {6, 6}, {0, 6}};
    // (Its arms folded up side by side along the spine, where they cannot meet.)
    const std::vector<Vec2> spined{{0, 0}, {2, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 4}, {6, 4}, {6, 6}, {2, 6}, {0, 6}};
    const std::vector<Vec2> arrow{{0, 1}, {4, 1}, {4, 0}, {7, 2.5}, {4, 5}, {4, 4}, {0, 4}};
    for (double degrees : angles) {
        char name[64];
        std::snprintf(name, sizeof name, " by %g degrees", degrees);
        add(folded("folded polygon", std::string("L, its foot folded") + name, l, {{{0, 3}, degrees}}), 10, 1);
        add(folded("folded polygon", std::string("C, both arms folded") + name, spined, {{{1, 4}, degrees}, {{5, 8}, degrees}}), 1, 2);
        add(folded("folded polygon", std::string("C, one arm folded") + name, c, {{{4, 7}, degrees}}), 0.5, 0);
        add(folded("folded polygon", std::string("arrow, its head folded") + name, arrow, {{{1, 5}, degrees}}), 3, 1);
    }
    // Bands of cylinders and cones.
    for (int segments : {3, 4, 6, 8, 12, 24, 48, 80})
        for (double degrees : {30.0, 90.0, 120.0, 180.0, 270.0})
            add(band(segments, degrees, 30, 30, 20), 1, segments % 3);
    for (int segments : {3, 4, 6, 12, 80})
        for (double degrees : {30.0, 180.0, 270.0})
            add(band(segments, degrees, 30, 15, 20), 1, segments % 3);
    for (int segments : {4, 6, 12}) {
        add(band(segments, 180, 5, 5, 60));
        add(band(segments, 90, 30, 30, 2));
        add(band(segments, 270, 10, 25, 8), 1, 1);
    }
    // Strips curled by folds across them.
    for (double width : {5.0, 30.0}) {
        add(curled({10, 10, 10, 10}, {60, 60, 60}, width));
        add(curled({12, 5, 9, 7, 4}, {30, 90, 45, 60}, width), 1, 1);
        add(curled({16, 14, 12, 10, 8, 6, 4, 3}, {45, 45, 45, 45, 45, 45, 45}, width), 1, 2);
        Face box = curled({10, 10, 10}, {90, 90}, width);
        box.outlineReadsEitherWay = width > 10;
        add(box);
        add(curled({20, 20}, {150}, width), 1, 1);
        add(curled({10, 10, 10, 10}, {120, -150, 30}, width), 1, 1);
    }
    // Just past the limit of flatness, of any aspect.
    for (auto [length, width] : std::initializer_list<std::pair<double, double>>{{4000, 10}, {10, 4000}, {100, 100}, {100, 30}, {30, 100}})
        add(pastFlatness(length, width, 1.01));
    // The faces: a 7-corner face folded along the chord from corner 3 to corner 7.
    {
        Face face;
        face.family = "issue";
        face.name = "7 corners folded along the chord from 3 to 7";
        face.corners = {{-77.251158599673985, 24.141057620961753, 96.111924806019132},
                        {-77.904095873203801, 25.941900671136285, 96.422826460155648},
                        {-80.127211494329714, 19.361930425025779, 95.429420205542698},
                        {-80.625436315302437, 22.764012334759101, 96.762141252999257},
                        {-78.837099492403951, 27.253072313788188, 97.208121522483864},
                        {-80.109528617004656, 27.490294704209948, 97.965276334456433},
                        {-75.064993733752885, 36.236188350653158, 97.996764678784913}};
        face.pieces = {{2, 3, 4, 5, 6}, {6, 0, 1, 2}};
        add(face);
    }
    // An L whose corners lie on no two planes, and a hexagon a decimation left a little off its
    // plane: measured by their least-area cuts.
    auto measured = [&](std::string name, std::vector<Vec3> corners) {
        Face face;
        face.family = "issue";
        face.name = std::move(name);
        face.corners = std::move(corners);
        face.area = leastAreaCut(face.corners);
        // Texture coordinates and normals as seen across the face's plane.
        const Vec3 normal = unit(newell(face.corners));
        const Vec3 e = unit(face.corners[1] - face.corners[0]), w = qvx::cross(normal, e);
        for (const Vec3& p : face.corners) {
            face.uvs.push_back({qvx::dot(p - face.corners[0], e) / 10 + 0.5, qvx::dot(p - face.corners[0], w) / 10 + 0.5});
            face.normals.push_back(normal);
            face.blendedNormals.push_back(normal);
        }
        faces.push_back(std::move(face));
    };
    measured("L whose corners lie on no two planes",
             {{0, 0, 0}, {6, 0, 0}, {6, 2, 1.788854382}, {2, 2, 0}, {2, 6, 3.577708764}, {0, 6, 2.683281573}});
    measured("hexagon of a decimated figure", {{3.816093, 0.524543, 7.939144}, {3.829975, 0.750475, 7.976310},
                                               {3.835109, 0.918304, 8.016920}, {3.829537, 0.947330, 7.903757},
                                               {3.787819, 0.067683, 7.927546}, {3.790678, 0.073587, 7.981555}});
    return faces;
}

namespace {

// The faces given (by the face's corner numbers) beside the face, as one mesh.
Beside besideFaces(const Face& face, const std::vector<std::vector<int>>& others)
{
    Beside out;
    out.face = face;
    out.mesh.name = face.name;
    out.mesh.positions = face.corners;
    out.mesh.normals = face.normals;
    std::vector<int> first(face.corners.size());
    std::iota(first.begin(), first.end(), 0);
    out.mesh.faces.push_back(first);
    out.mesh.uvs.push_back(face.uvs);
    for (const std::vector<int>& other : others) {
        out.mesh.faces.push_back(other);
        out.mesh.uvs.push_back(std::vector<Vec2>(other.size(), Vec2{0, 0}));
    }
    return out;
}

// The face beside `others` (faces on its corners, each going round the other way from it), and
// those dissolved into one face beside the face's pieces: the outline the other way round.
std::vector<Beside> bothWays(const Face& face, const std::vector<std::vector<int>>& others, const std::string& name,
                             const std::string& otherName)
{
    const int n = static_cast<int>(face.corners.size());
    auto turned = [n](int k) { return (n - k) % n; };
    Face dissolved;
    dissolved.family = face.family;
    dissolved.name = otherName;
    for (int k = 0; k < n; ++k)
        dissolved.corners.push_back(face.corners[static_cast<std::size_t>(turned(k))]);
    for (const std::vector<int>& other : others) {
        std::vector<int> piece;
        for (int k : other)
            piece.push_back(turned(k));
        std::sort(piece.begin(), piece.end());
        dissolved.pieces.push_back(piece);
    }
    finish(dissolved);
    std::vector<std::vector<int>> segments;
    for (const std::vector<int>& piece : face.pieces) {
        std::vector<int> segment;
        for (int k : piece)
            segment.push_back(turned(k));
        segments.push_back(segment);
    }
    Face named = face;
    named.name = name;
    named.outlineReadsEitherWay = dissolved.outlineReadsEitherWay = true;
    return {besideFaces(named, others), besideFaces(dissolved, segments)};
}

} // namespace

std::vector<Beside> facesBesideOthers()
{
    std::vector<Beside> out;
    // A box 10 x 30 x 10: its U (the bottom, a side and the top, corners 0-3 along y = 0 and 4-7
    // back along y = 30) beside its two ends and its other side.
    Face u = curled({10, 10, 10}, {90, 90}, 30);
    u.family = "beside";
    finish(u);
    for (Beside& b : bothWays(u, {{3, 2, 1, 0}, {7, 6, 5, 4}, {0, 7, 4, 3}}, "a box's U beside its ends and other side",
                              "a box's ends and the side between beside its U"))
        out.push_back(std::move(b));
    // Three faces round a corner of a box (of side 10), dissolved into one face of six corners beside
    // the box's other three: the surface bends at a point that is no corner of the outline, so that
    // no cut of its corners follows it. Of its cuts of least area, the one whose triangles lie on
    // none of the faces beside it: half of each face at the outline's corners between two of its
    // sides, and the triangle across the middle.
    {
        Face corner;
        corner.family = "beside";
        corner.name = "three faces round a box's corner beside its other three";
        corner.corners = {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}, {10, 0, 10}};
        corner.pieces = {{0, 1, 5}, {1, 2, 3}, {3, 4, 5}, {1, 3, 5}};
        corner.outlineReadsEitherWay = true;
        finish(corner);
        Beside beside = besideFaces(corner, {{6, 4, 3, 2}, {6, 0, 5, 4}, {6, 2, 1, 0}});
        beside.mesh.positions.push_back({0, 0, 0});
        beside.mesh.normals.push_back(unit(Vec3{-1, -1, -1}));
        out.push_back(std::move(beside));
    }
    // Half a cylinder (radius 30, height 20, 6 segments: corners 0-6 along z = 0, 7-13 back along
    // z = 20) beside its ends and its flat side.
    Face band6 = band(6, 180, 30, 30, 20);
    band6.family = "beside";
    finish(band6);
    for (Beside& b : bothWays(band6, {{6, 5, 4, 3, 2, 1, 0}, {13, 12, 11, 10, 9, 8, 7}, {7, 6, 0, 13}},
                              "half a cylinder's band beside its ends and flat side",
                              "half a cylinder's ends and flat side beside its band"))
        out.push_back(std::move(b));
    return out;
}

Beside withNeighboursGoingOn(const Face& face)
{
    const std::size_t n = face.corners.size();
    std::vector<std::vector<int>> others;
    Beside out = besideFaces(face, {});
    for (std::size_t i = 0; i < n; ++i) {
        const int a = static_cast<int>(i), b = static_cast<int>((i + 1) % n);
        Vec3 normal = unit(newell(face.corners));
        for (const std::vector<int>& piece : face.pieces)
            if (std::find(piece.begin(), piece.end(), a) != piece.end() && std::find(piece.begin(), piece.end(), b) != piece.end())
                normal = unit(newell(cornersOf(face.corners, piece)));
        const Vec3 side = face.corners[static_cast<std::size_t>(b)] - face.corners[i];
        const Vec3 outward = unit(qvx::cross(side, normal));
        out.mesh.positions.push_back((face.corners[i] + face.corners[static_cast<std::size_t>(b)]) * 0.5 + outward * (0.5 * side.length()));
        out.mesh.normals.push_back(normal);
        out.mesh.faces.push_back({b, a, static_cast<int>(out.mesh.positions.size()) - 1});
        out.mesh.uvs.push_back(std::vector<Vec2>(3, Vec2{0, 0}));
    }
    return out;
}

Verdict judge(const Face& face, const std::vector<std::array<int, 3>>& triangles, double tolerance, double slack)
{
    Verdict verdict;
    for (const auto& t : triangles) {
        for (int k : t)
            if (k < 0 || static_cast<std::size_t>(k) >= face.corners.size()) {
                verdict.why = "a corner that is none of the outline's";
                return verdict;
            }
        verdict.area += triangleArea(face.corners[t[0]], face.corners[t[1]], face.corners[t[2]]);
    }
    char text[256];
    if (face.pieces.empty()) {
        verdict.right = verdict.area <= face.area * (1 + slack);
        if (!verdict.right) {
            std::snprintf(text, sizeof text, "area %.6g for a least-area cut of %.6g (%+.1f%%)", verdict.area, face.area,
                          100 * (verdict.area / face.area - 1));
            verdict.why = text;
        }
        return verdict;
    }
    for (const auto& t : triangles) {
        bool within = false;
        for (const std::vector<int>& piece : face.pieces)
            within = within || std::all_of(t.begin(), t.end(),
                                           [&](int k) { return std::find(piece.begin(), piece.end(), k) != piece.end(); });
        if (!within) {
            std::snprintf(text, sizeof text, "triangle %d %d %d across pieces; ", t[0] + 1, t[1] + 1, t[2] + 1);
            verdict.why = text;
            break;
        }
    }
    if (std::fabs(verdict.area - face.area) > tolerance * face.area) {
        std::snprintf(text, sizeof text, "area %.6g for %.6g (%+.2f%%)", verdict.area, face.area, 100 * (verdict.area / face.area - 1));
        verdict.why += text;
    }
    verdict.right = verdict.why.empty();
    return verdict;
}

namespace {

// --- Planar decimation ---

struct Fine {
    std::vector<Vec3> positions, normals;
    std::vector<std::vector<int>> faces;
    std::vector<std::vector<Vec2>> uvs;
};

// A grid of `around` x `down` over the sphere of directions, placed by `at` (from the angle
// round and the angle down from the top); quads, with triangles at the poles.
template <class At, class Uv>
Fine sphereGrid(int around, int down, At&& at, Uv&& uvAt)
{
    Fine fine;
    fine.positions.push_back(at(0.0, 0.0));
    for (int r = 1; r < down; ++r)
        for (int k = 0; k < around; ++k)
            fine.positions.push_back(at(2 * kPi * k / around, kPi * r / down));
    fine.positions.push_back(at(0.0, kPi));
    const int bottom = static_cast<int>(fine.positions.size()) - 1;
    auto ring = [&](int r, int k) { return 1 + (r - 1) * around + (k % around); };
    auto uv = [&](int r, int k) { return uvAt(static_cast<double>(k) / around, static_cast<double>(r) / down); };
    for (int k = 0; k < around; ++k) {
        fine.faces.push_back({0, ring(1, k), ring(1, k + 1)});
        fine.uvs.push_back({uv(0, k) + Vec2{0.5 / around, 0}, uv(1, k), uv(1, k + 1)});
        for (int r = 1; r + 1 < down; ++r) {
            fine.faces.push_back({ring(r, k), ring(r + 1, k), ring(r + 1, k + 1), ring(r, k + 1)});
            fine.uvs.push_back({uv(r, k), uv(r + 1, k), uv(r + 1, k + 1), uv(r, k + 1)});
        }
        fine.faces.push_back({ring(down - 1, k), bottom, ring(down - 1, k + 1)});
        fine.uvs.push_back({uv(down - 1, k), uv(down, k) + Vec2{0.5 / around, 0}, uv(down - 1, k + 1)});
    }
    // Normals of the surface: the faces' round each position, weighed by their areas.
    fine.normals.assign(fine.positions.size(), Vec3{0, 0, 0});
    for (const auto& face : fine.faces) {
        std::vector<Vec3> corners;
        for (int v : face)
            corners.push_back(fine.positions[v]);
        const Vec3 normal = newell(corners);
        for (int v : face)
            fine.normals[v] += normal;
    }
    for (Vec3& v : fine.normals)
        v = unit(v);
    return fine;
}

// Dissolves the edges between faces whose normals lie within `degrees` of each other (the
// flattest first, again until none is left), keeping the seams of the texture, then the corners
// between two faces only whose sides run on within `degrees` of straight.
Mesh dissolve(std::string name, const Fine& fine, double degrees)
{
    std::vector<std::vector<int>> faces = fine.faces;
    std::vector<std::vector<Vec2>> uvs = fine.uvs;
    std::vector<bool> alive(faces.size(), true);
    auto normalOf = [&](std::size_t f) {
        std::vector<Vec3> corners;
        for (int v : faces[f])
            corners.push_back(fine.positions[v]);
        return unit(newell(corners));
    };
    const double limit = std::cos(radians(degrees));
    for (bool merged = true; merged;) {
        merged = false;
        // Each side between two faces, with where it lies in each.
        std::map<std::pair<int, int>, std::vector<std::pair<std::size_t, std::size_t>>> sides;
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (alive[f])
                for (std::size_t k = 0; k < faces[f].size(); ++k) {
                    const int a = faces[f][k], b = faces[f][(k + 1) % faces[f].size()];
                    sides[{std::min(a, b), std::max(a, b)}].push_back({f, k});
                }
        std::vector<std::pair<double, std::pair<int, int>>> order;
        for (const auto& [side, at] : sides)
            if (at.size() == 2)
                order.push_back({-qvx::dot(normalOf(at[0].first), normalOf(at[1].first)), side});
        std::sort(order.begin(), order.end());
        std::vector<bool> touched(faces.size(), false);
        for (const auto& [negativeCos, side] : order) {
            if (-negativeCos < limit)
                break;
            const auto& at = sides[side];
            const auto [f, i] = at[0];
            const auto [g, j] = at[1];
            if (touched[f] || touched[g] || f == g)
                continue;
            // The seam of the texture stays.
            const std::size_t nf = faces[f].size(), ng = faces[g].size();
            const Vec2 fa = uvs[f][i], fb = uvs[f][(i + 1) % nf], ga = uvs[g][j], gb = uvs[g][(j + 1) % ng];
            if ((fa - gb).length() > 1e-9 || (fb - ga).length() > 1e-9)
                continue;
            // The two faces may share this side only (and no other corner).
            std::set<int> inF(faces[f].begin(), faces[f].end());
            int shared = 0;
            for (int v : faces[g])
                shared += inF.count(v) > 0;
            if (shared != 2)
                continue;
            // f's corners from the side's end round to its start, then g's likewise.
            std::vector<int> corners;
            std::vector<Vec2> texture;
            for (std::size_t k = 1; k <= nf; ++k) {
                corners.push_back(faces[f][(i + k) % nf]);
                texture.push_back(uvs[f][(i + k) % nf]);
            }
            corners.pop_back();
            texture.pop_back();
            for (std::size_t k = 1; k < ng; ++k) {
                corners.push_back(faces[g][(j + k) % ng]);
                texture.push_back(uvs[g][(j + k) % ng]);
            }
            corners.pop_back();
            texture.pop_back();
            faces[f] = corners;
            uvs[f] = texture;
            alive[g] = false;
            touched[f] = touched[g] = true;
            merged = true;
        }
    }
    // Corners between two faces whose sides run on nearly straight.
    std::vector<std::set<int>> nextTo(fine.positions.size());
    std::vector<int> faceCount(fine.positions.size(), 0);
    for (std::size_t f = 0; f < faces.size(); ++f)
        if (alive[f])
            for (std::size_t k = 0; k < faces[f].size(); ++k) {
                const int a = faces[f][k], b = faces[f][(k + 1) % faces[f].size()];
                nextTo[a].insert(b);
                nextTo[b].insert(a);
                ++faceCount[a];
            }
    std::vector<bool> dropped(fine.positions.size(), false);
    for (std::size_t v = 0; v < fine.positions.size(); ++v) {
        if (nextTo[v].size() != 2 || faceCount[v] != 2)
            continue;
        const int a = *nextTo[v].begin(), b = *nextTo[v].rbegin();
        if (dropped[a] || dropped[b])
            continue;
        const double turn = qvx::angle(fine.positions[v] - fine.positions[a], fine.positions[b] - fine.positions[v]);
        if (turn < radians(degrees))
            dropped[v] = true;
    }
    Mesh mesh;
    mesh.name = std::move(name);
    std::vector<int> number(fine.positions.size(), -1);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (!alive[f])
            continue;
        std::vector<int> face;
        std::vector<Vec2> texture;
        for (std::size_t k = 0; k < faces[f].size(); ++k)
            if (!dropped[faces[f][k]]) {
                const int v = faces[f][k];
                if (number[v] < 0) {
                    number[v] = static_cast<int>(mesh.positions.size());
                    mesh.positions.push_back(fine.positions[v]);
                    mesh.normals.push_back(fine.normals[v]);
                }
                face.push_back(number[v]);
                texture.push_back(uvs[f][k]);
            }
        if (face.size() >= 3) {
            mesh.faces.push_back(face);
            mesh.uvs.push_back(texture);
        }
    }
    return mesh;
}

} // namespace

std::vector<Mesh> decimatedMeshes(double degrees)
{
    std::vector<Mesh> meshes;
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, " decimated at %g degrees", degrees);
    // A UV sphere (32 round, 16 down) with its texture in latitude and longitude.
    const Fine sphere = sphereGrid(
        32, 16,
        [](double round, double down) {
            return Vec3{10 * std::sin(down) * std::cos(round), 10 * std::sin(down) * std::sin(round), 10 * std::cos(down)};
        },
        [](double u, double v) { return Vec2{u, 1 - v}; });
    meshes.push_back(dissolve(std::string("sphere") + suffix, sphere, degrees));
    // A head: an egg with a nose, a brow, eye sockets, cheeks and a chin, its texture wrapped round it
    // as a cylinder.
    auto bump = [](double round, double down, double atRound, double atDown, double width) {
        double dr = std::remainder(round - atRound, 2 * kPi);
        const double dd = down - atDown;
        return std::exp(-(dr * dr + dd * dd) / (width * width));
    };
    const Fine head = sphereGrid(
        40, 24,
        [&](double round, double down) {
            const double front = -kPi / 2;
            double r = 1 + 0.35 * bump(round, down, front, 1.75, 0.18)      // nose
                       + 0.12 * bump(round, down, front, 1.2, 0.5)          // brow
                       - 0.15 * bump(round, down, front - 0.45, 1.45, 0.2)  // eye sockets
                       - 0.15 * bump(round, down, front + 0.45, 1.45, 0.2)  //
                       + 0.1 * bump(round, down, front - 0.8, 1.9, 0.35)    // cheeks
                       + 0.1 * bump(round, down, front + 0.8, 1.9, 0.35)    //
                       + 0.2 * bump(round, down, front, 2.6, 0.3);          // chin
            return Vec3{9 * r * std::sin(down) * std::cos(round), 10 * r * std::sin(down) * std::sin(round),
                        12 * r * std::cos(down)};
        },
        [](double u, double v) { return Vec2{u, 1 - v}; });
    meshes.push_back(dissolve(std::string("head") + suffix, head, degrees));
    return meshes;
}

} // namespace bentfaces
