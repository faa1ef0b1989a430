#pragma once

#include <functional>
#include <vector>

#include "importers/faces/PlaneGeometry.h"

// The cuts of a face that does not lie flat (its corners off its plane by more than kFlatness
// allows): along the surface its corners make (cutFollowingSurface), taken for every such face of
// up to kMostBentCorners corners whose outline does not cross itself, weighing what the file's
// texture, normals and the faces round it say of the surface (SurfaceHints) where they say
// anything; and in two along a bend (cutAlongBend), taken where a face cut as seen in a plane shows
// a part of it edge on.

namespace faces {

// A polygon bent over an edge is cut in two along the line between two of its corners where both
// parts lie flat (each corner of a part within a thousandth of the polygon's size of the part's
// plane, the flattest such pair taken). Each part is then cut as seen in its own plane, into `out`.
// False where no such line is found (the polygon is not bent so, or has too many corners to look
// for it).
// `cutPart` cuts each part as seen in its own plane (FaceCut).
using CutPart = std::function<Triangles(const std::vector<ObjCorner>& part, bool& crossed, bool& rough)>;
bool cutAlongBend(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, bool* crossed,
                  bool* rough, const CutPart& cutPart, Triangles& out);

// Faces not flat of up to this many corners are cut to follow their surface (the programmes
// below weigh every triangle of three corners: about n^3 / 6 steps each); larger ones as seen
// across their plane.
constexpr std::size_t kMostBentCorners = 200;
static_assert(kMostBentCorners <= 255, "the programmes keep each apex in a byte");

// Cuts a polygon that does not lie flat into triangles that follow its surface. Three programmes
// over its corners each find the best cut by their own weighing (below): the least area; the
// smoothest (area, and each fold by the fourth power of its turn); the fewest folds, then the least
// area. Where the outline is a run of corners and the same run moved along one line (an extruded
// profile's side, whose runs lie in the profile's plane by construction) it takes the parallelograms
// between them. Else of those it takes the smoothest where that is a band's segments (every triangle beside
// another in its plane, not only because two of their corners lie on a straight side with a third,
// folding no sharper than the fewest folds do, and within half a percent of the least area or where
// that folds sharper than 45 degrees: a band of a cylinder or cone read the other way round folds
// at right angles into its ends); else the fewest folds where they are few (at most three) between
// flat pieces (at most one lone triangle, folding no more than five times as sharp as the
// least-area cut, no fold turned back on itself, and two or three folds not more than 1.3 times
// the area of a least-area cut that folds gentler than 50 degrees: the corners of each ring of a
// torus lie in one plane whatever its surface does): a face folded over edges; else the least area
// (a nearly flat face, as a planar decimation leaves one). Where the file's texture coordinates
// unroll the outline at one scale (each side as long in space as in the texture, to within 5%), the
// cut that strays least from them is taken instead (of those three and the one programmed to follow
// them, each laying no triangles over each other in the texture), where it strays less than half as
// far, by a clear margin: a side across the surface is shorter in space than in its unwrapped
// texture. A texture that is the face seen across a plane (as projecting
// from a view, planar and box mapping give it) keeps every cut's shape alike and says nothing. Else, where the file's
// normals (not all one) follow a reading of the outline as flat pieces (a band's segments, or a few
// folds between flat pieces) within 20 degrees at every corner, and the reading chosen by 25
// degrees less, that reading (of those three and the one programmed to follow the normals): a
// band's normals turn with its segments, the ends of a box turn from them by a right angle, and
// normals smoothed across a sharp fold follow no reading as flat pieces. Else, where the outline
// also reads another way (the reading chosen folds by 45 degrees or more, or another of the three
// reads it as flat pieces too; a quad always: its two cuts each fold once), the faces round it
// decide, once known (`hints->neighbours`): the reading that lies over fewest of them, then bends
// least (its folds and its joins with them, each as (1 - cos turn)^2) where that is clearly less
// (by half a right-angled join), then goes on flat from most, where it does better than the one
// chosen: the rings of a torus or a lathe and the rows of a grid lie in planes by construction, so
// that a reading of them as flat pieces joins the faces round it at folds its surface does not
// make. A band of more than three folds chosen is taken from them only where another lies over
// fewer of them (going on flat from them tells nothing: its rings' corners lie in its caps' planes
// by construction). Until they are known `hints->eitherWay` is set.
Triangles cutFollowingSurface(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                              const SurfaceHints* hints = nullptr);

// Whether the faces across the outline's sides (`neighbours`, as SurfaceHints gives them) may tell
// a reading of it by what lies over them or goes on flat from them: some corner of the outline lies
// in the plane of a face across a side, so that a triangle on that side with it as apex would go
// on flat from that face or lie over it. A look at each corner for each face across a side, far
// less than a cut. (Where the reading taken has more area than the least-area cut, they may tell
// a smoother one of less area in any case: SurfaceHints::overLeast.)
bool neighboursMayTell(const std::vector<ObjPosition>& outline, const std::vector<std::vector<ObjPosition>>& neighbours);

// The programmes' weighings: the least area; area in units of the least plus 2 (1 - cos turn)^2 a
// fold; a fold as 10^6, then the area. Two triangles beside each other do not fold where each one's
// far corner lies in the other's plane (to within a millionth of the face's size and distance from
// the origin), their normals within a thousandth of a radian, facing the same way (each to within
// the rounding of coordinates written with three to five decimals, where they are); a triangle whose
// apex lies on the line of a side (to that tolerance) folds at the sharpest across it. Up to
// kExactCorners corners each programme keeps, for each run of corners, the best cut for every
// triangle that may lie beside it, and so finds the best cut by its weighing; above, each fold is
// weighed against the triangle the cut beside it chose for itself (kept with its normal, so that a
// fold costs a product, and the smoothest and fewest-folds programmes weigh each triangle in one
// walk, up to 64 corners with the normals the least-area programme found: the three together cost
// less than three least-area cuts, where keeping every neighbouring triangle costs about n times
// one).
// (`exactUpTo` moves that limit, for the tests that compare the two.)
enum class SurfaceWeighing { LeastArea, Smoothest, FewestFolds };
constexpr std::size_t kExactCorners = 16;
Triangles cutWeighed(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, SurfaceWeighing weighing,
                     std::size_t exactUpTo = kExactCorners);
// The weight of a cut of the polygon by a weighing.
double weightOf(const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions, const Triangles& cut,
                SurfaceWeighing weighing);

} // namespace faces
