#include "importers/faces/BendCut.h"

namespace faces {

bool cutAlongBend(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, bool* crossed,
                  bool* rough, const CutPart& cutPart, Triangles& out)
{
    const std::size_t n = corners.size();
    constexpr std::size_t kMostCorners = 64; // each pair of corners is weighed against every corner
    if (n < 4 || n > kMostCorners)
        return false;
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    // The Newell normal of the outline from corner i round to corner j and straight back, from the
    // sums of the sides' parts before each corner.
    auto side = [&](std::size_t i, std::size_t j) {
        const ObjPosition &a = at(i), &b = at(j);
        return ObjPosition{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    };
    std::vector<ObjPosition> before(n + 1);
    ObjPosition low = at(0), high = at(0);
    for (std::size_t i = 0; i < n; ++i) {
        const ObjPosition t = side(i, i + 1 < n ? i + 1 : 0);
        before[i + 1] = {before[i].x + t.x, before[i].y + t.y, before[i].z + t.z};
        const ObjPosition& q = at(i);
        low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
    }
    const double size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    if (!(size > 0) || !std::isfinite(size))
        return false;
    // How far the corners from `from` round to `to` lie off the plane through corner `from` across
    // `normal`, at most, giving up beyond `enough`.
    auto offPlane = [&](std::size_t from, std::size_t to, ObjPosition normal, double enough) {
        const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        if (!(length > 0))
            return std::numeric_limits<double>::infinity();
        normal = {normal.x / length, normal.y / length, normal.z / length};
        const ObjPosition& o = at(from);
        double most = 0;
        for (std::size_t k = from;; k = k + 1 < n ? k + 1 : 0) {
            const ObjPosition& q = at(k);
            most = std::max(most, std::fabs((q.x - o.x) * normal.x + (q.y - o.y) * normal.y + (q.z - o.z) * normal.z));
            if (k == to || most > enough)
                break;
        }
        return most;
    };
    double best = 1e-3 * size;
    std::size_t bestI = 0, bestJ = 0;
    for (std::size_t i = 0; i + 2 < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const ObjPosition back = side(j, i);
            const ObjPosition first{before[j].x - before[i].x + back.x, before[j].y - before[i].y + back.y,
                                    before[j].z - before[i].z + back.z};
            const ObjPosition second{before[n].x - first.x, before[n].y - first.y, before[n].z - first.z};
            const double off = offPlane(i, j, first, best);
            if (!(off < best))
                continue;
            const double most = std::max(off, offPlane(j, i, second, best));
            if (most < best) {
                best = most;
                bestI = i;
                bestJ = j;
            }
        }
    if (bestJ == 0)
        return false;
    std::vector<ObjCorner> first(corners.begin() + static_cast<std::ptrdiff_t>(bestI),
                                 corners.begin() + static_cast<std::ptrdiff_t>(bestJ) + 1);
    std::vector<ObjCorner> second(corners.begin() + static_cast<std::ptrdiff_t>(bestJ), corners.end());
    second.insert(second.end(), corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(bestI) + 1);
    out.clear();
    bool anyCrossed = false, anyRough = false;
    for (const std::vector<ObjCorner>* part : {&first, &second}) {
        bool partCrossed = false, partRough = false;
        const Triangles cut = part->size() == 3 ? Triangles{{(*part)[0], (*part)[1], (*part)[2]}}
                                                : cutPart(*part, partCrossed, partRough);
        out.insert(out.end(), cut.begin(), cut.end());
        anyCrossed = anyCrossed || partCrossed;
        anyRough = anyRough || partRough;
    }
    if (crossed)
        *crossed = anyCrossed;
    if (rough)
        *rough = anyRough;
    return true;
}

Triangles cutFollowingSurface(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    const std::size_t n = corners.size();
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    auto from = [](const ObjPosition& a, const ObjPosition& b) { return ObjPosition{b.x - a.x, b.y - a.y, b.z - a.z}; };
    auto crossOf = [](const ObjPosition& a, const ObjPosition& b) {
        return ObjPosition{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const ObjPosition& a, const ObjPosition& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    ObjPosition low = at(0), high = at(0);
    for (std::size_t i = 1; i < n; ++i) {
        const ObjPosition& q = at(i);
        low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
    }
    const double near = 1e-3 * std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    // The best cut of the outline from corner i round to corner j and straight back.
    struct Cut {
        int folds = 0;
        double area = 0;
        std::uint32_t apex = kNone; // the corner of the triangle on the side i j (kNone: a side of the outline)
        ObjPosition normal;         // that triangle's (twice its area long)
    };
    std::vector<Cut> best(n * n);
    auto cut = [&](std::size_t i, std::size_t j) -> Cut& { return best[i * n + j]; };
    for (std::size_t gap = 2; gap < n; ++gap)
        for (std::size_t i = 0; i + gap < n; ++i) {
            const std::size_t j = i + gap;
            Cut& out = cut(i, j);
            out.folds = std::numeric_limits<int>::max();
            for (std::size_t k = i + 1; k < j; ++k) {
                const ObjPosition ik = from(at(i), at(k)), ij = from(at(i), at(j)), kj = from(at(k), at(j));
                const ObjPosition normal = crossOf(ik, ij);
                const double twice = std::sqrt(dot(normal, normal));
                const double longest = std::max({dot(ik, ik), dot(ij, ij), dot(kj, kj)});
                const Cut &left = cut(i, k), &right = cut(k, j);
                int folds = left.folds + right.folds;
                if (!(twice > kStraightCorner * longest)) // no area: its middle corner lies on the line
                    folds += 2;
                // Whether the triangle beside the side a b (its far corner `apex`) folds against this one.
                auto folded = [&](const Cut& beside, std::size_t a) {
                    if (beside.apex == kNone)
                        return false;
                    return !(std::fabs(dot(from(at(a), at(beside.apex)), normal)) <= near * twice &&
                             dot(beside.normal, normal) > 0);
                };
                folds += folded(left, i) + folded(right, k);
                const double area = left.area + right.area + twice / 2;
                if (folds < out.folds || (folds == out.folds && area < out.area)) {
                    out.folds = folds;
                    out.area = area;
                    out.apex = static_cast<std::uint32_t>(k);
                    out.normal = normal;
                }
            }
        }
    Triangles triangles;
    triangles.reserve(n - 2);
    std::vector<std::pair<std::size_t, std::size_t>> open{{0, n - 1}};
    while (!open.empty()) {
        const auto [i, j] = open.back();
        open.pop_back();
        const std::uint32_t k = cut(i, j).apex;
        if (j - i < 2 || k == kNone)
            continue;
        triangles.push_back({corners[i], corners[k], corners[j]});
        open.push_back({k, j});
        open.push_back({i, k});
    }
    return triangles;
}

} // namespace faces
