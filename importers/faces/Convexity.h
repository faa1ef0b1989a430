#pragma once

#include <cmath>
#include <vector>

#include "importers/faces/FaceCorners.h"

// Whether a face needs cutting at all: a face that lies flat and turns one way is kept whole;
// any other is cut into triangles (FaceCut). The readers that test every quad they read do it in
// place (isConvexQuad).

// How far off its plane a face's corners may lie for it to count as flat: the spread of their
// distances from the plane across its Newell normal, against the square root of its area. Faces
// of a curved surface (a sphere of 40,000 hexagons lies within a tenth of that) are flat; a face
// bent over an edge by more than about a degree is not.
constexpr double kFlatness = 1e-2;

// Whether corners whose heights along the Newell normal `normal` (their dot products with it)
// spread over `spread` lie off the plane across it by more than kFlatness allows (a face bent over
// an edge, or curved): the spread is |normal| times the distance, and |normal| twice the area, so
// that distance <= kFlatness sqrt(area) is spread^2 <= kFlatness^2 |normal|^3 / 2. A polygon with
// no area, or with a corner at no place, counts as flat.
inline bool spreadOffPlane(double spread, const ObjPosition& normal)
{
    const double squared = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    return spread * spread > 0.5 * kFlatness * kFlatness * squared * std::sqrt(squared);
}

// True when the projected polygon turns one way only (straight corners are ignored), goes round
// once (a star whose outline crosses itself turns one way too) and lies flat (spreadOffPlane: a
// face bent over an edge may look convex along an axis, and is cut to follow its surface);
// polygons of fewer than three corners count as convex.
bool isConvexPolygon(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);

// isConvexPolygon for the quad a b c d (anything with coordinates x, y, z), worked out in place
// for the readers that test every quad they read. In the plane that drops the largest component
// of its Newell normal (for a quad, the cross product of its diagonals), a quad turns one way
// only when each diagonal has the other two corners on its two sides (or on it). Diagonals that
// run side by side (a rectangle with two corners swapped: a bow tie whose halves cancel) leave
// no such plane: that quad is not convex. Across the normal N = (c - a) x (d - b), a and c lie at
// one height, as b and d do (each diagonal is across N), so that the heights spread over
// |(b - a) . N| = |(b - a) . ((c - a) x (d - a))|, six times the volume of the tetrahedron a b c d:
// zero for a quad in a plane of the axes, told with no further work.
template <class P>
inline bool isConvexQuad(const P& a, const P& b, const P& c, const P& d)
{
    const double ex = c.x - a.x, ey = c.y - a.y, ez = c.z - a.z; // the diagonal from a to c
    const double fx = d.x - b.x, fy = d.y - b.y, fz = d.z - b.z; // and from b to d
    const ObjPosition normal{ey * fz - ez * fy, ez * fx - ex * fz, ex * fy - ey * fx};
    const double spread = (b.x - a.x) * normal.x + (b.y - a.y) * normal.y + (b.z - a.z) * normal.z;
    const double nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    if (!(nx + ny + nz > 1e-9 * (std::fabs(ex) + std::fabs(ey) + std::fabs(ez)) * (std::fabs(fx) + std::fabs(fy) + std::fabs(fz))))
        return false;
    double P::*u = &P::x;
    double P::*v = &P::y;
    if (nx >= ny && nx >= nz)
        u = &P::y, v = &P::z;
    else if (ny >= nz)
        v = &P::z;
    const double eu = c.*u - a.*u, ev = c.*v - a.*v, fu = d.*u - b.*u, fv = d.*v - b.*v;
    const double abu = b.*u - a.*u, abv = b.*v - a.*v;
    // b and d against the diagonal from a, a and c against the one from b.
    const double sideB = eu * abv - ev * abu, sideD = eu * (d.*v - a.*v) - ev * (d.*u - a.*u);
    const double sideA = fv * abu - fu * abv, sideC = fu * (c.*v - b.*v) - fv * (c.*u - b.*u);
    if (sideB * sideD > 0 || sideA * sideC > 0)
        return false;
    return spread == 0 || !spreadOffPlane(spread, normal);
}

// True when the polygon's corners lie on one line (or at one point), to within rounding: it has
// no area and cannot be cut into triangles.
bool cornersOnOneLine(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions);
