/*
 * Lays a face's corners out in a plane and tests whether the corners left in a ring are in line.
 * One projection drops a coordinate axis, which copies two coordinates exactly but may slant or
 * mirror the face; the other turns the face into its own plane, keeping its lengths but rounding.
 * Both give one point per corner in the same order, so ring indices fit either result.
 */
#include "importers/faces/PlaneGeometry.h"

namespace faces {

int dominantAxis(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    return dominantAxisOf(corners.size(), [&](std::size_t i) -> const ObjPosition& {
        return positions[static_cast<std::size_t>(corners[i].vertex - 1)];
    });
}

std::vector<Point2> projectPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                                   const ObjPosition* normal, double* spread)
{
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    // Finding the axis reads corners 0 and 1, so at least two are needed.
    const int axis = normal ? dominantAxisOf(corners.size(), at, *normal) : dominantAxis(corners, positions);
    std::vector<Point2> out(corners.size());
    if (!spread) {
        for (std::size_t i = 0; i < corners.size(); ++i)
            out[i] = dropAxis(at(i), axis);
        return out;
    }
    // From here `normal` is dereferenced: `spread` may only be passed along with it.
    const std::size_t n = corners.size();
    *spread = axis == 0   ? projectWithSpread<0>(n, at, *normal, out.data())
              : axis == 1 ? projectWithSpread<1>(n, at, *normal, out.data())
                          : projectWithSpread<2>(n, at, *normal, out.data());
    return out;
}

std::vector<Point2> projectAcrossNormal(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions)
{
    auto at = [&](std::size_t i) -> const ObjPosition& { return positions[static_cast<std::size_t>(corners[i].vertex - 1)]; };
    const ObjPosition normal = newellNormal(corners.size(), at);
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // Written negated so that a NaN length also gives the empty result.
    if (!(length > 0) || !std::isfinite(length))
        return {};
    const ObjPosition w{normal.x / length, normal.y / length, normal.z / length};
    // u across w from the axis w points least along; v = w x u.
    const double ax = std::fabs(w.x), ay = std::fabs(w.y), az = std::fabs(w.z);
    // The smallest component of a unit vector is at most 0.58, so the cross product's length stays
    // above 0.8 and the division by `ul` is sound.
    const ObjPosition e = ax <= ay && ax <= az ? ObjPosition{1, 0, 0} : ay <= az ? ObjPosition{0, 1, 0} : ObjPosition{0, 0, 1};
    ObjPosition u{w.y * e.z - w.z * e.y, w.z * e.x - w.x * e.z, w.x * e.y - w.y * e.x};
    const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / ul, u.y / ul, u.z / ul};
    const ObjPosition v{w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, w.x * u.y - w.y * u.x};
    std::vector<Point2> out(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const ObjPosition& q = at(i);
        out[i] = {q.x * u.x + q.y * u.y + q.z * u.z, q.x * v.x + q.y * v.y + q.z * v.z};
    }
    return out;
}

bool restOnOneLine(const std::vector<Point2>& p, const CornerRing& ring)
{
    const Point2& o = p[ring.head];
    std::uint32_t k = ring.next[ring.head];
    // A corner on top of the head gives no direction, and every cross product with it would be 0.
    while (k != ring.head && samePoint(p[k], o))
        k = ring.next[k];
    if (k == ring.head)
        return true;
    const Point2 along = minus(p[k], o);
    for (k = ring.next[k]; k != ring.head; k = ring.next[k]) {
        const Point2 to = minus(p[k], o);
        const double off = cross(along, to);
        // Squared form of |sine| <= 1e-12, without roots: along (1, 0), the offset (2, 1e-13)
        // passes (1e-26 against 4e-24), (2, 1e-11) does not. Repeats of the head pass as 0 <= 0;
        // NaN fails.
        if (!(off * off <= 1e-24 * (along.u * along.u + along.v * along.v) * (to.u * to.u + to.v * to.v)))
            return false;
    }
    return true;
}

} // namespace faces
