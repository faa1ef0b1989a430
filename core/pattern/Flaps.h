#pragma once

// Flap and fold-line state of part edges: which side of a cut carries the flap, the automatic
// merging of flaps that continue each other in a straight line, the flap quadrilateral on the
// page and the line kind of every part edge with the numbering of the printed edge IDs.
//
// Two walks along a part's outline are used throughout. For an outline half-edge h (joined null):
// the previous outline edge ends at h's start vertex, the next one starts at h's end vertex; both
// step across folds (joined links) inside the part. Each walk is bounded (kMaxOutlineWalk), so a
// damaged pattern cannot hang it; the pass that decides the flap sides goes round each outline
// once instead, as far as the outline is long, and stops at an edge it has passed.

#include "core/geometry/Geometry.h"
#include "core/model/Model.h"

class CPattern;
class FaceAreaCache;
class PrevCorners;
class ProgressStep;
class TKpart;

// "Auto-merge Adjacent Flaps": stored in the work file; true at program start.
extern bool g_autoMergeFlaps;

// Upper bound of the steps of one walk along joined edges.
constexpr int kMaxOutlineWalk = 100000;

// One flap on the page.
struct FlapOutline {
    qvx::Vec2 p0;             // start of the edge
    qvx::Vec2 p1;             // far corner above the start
    qvx::Vec2 p2;             // far corner above the end
    qvx::Vec2 p3;             // end of the edge
    bool openAtStart = false; // side p0-p1 is drawn (not merged at the start)
    bool hasFarSide = false;  // side p1-p2 is drawn (|p1 - p2|^2 > 1e-6)
    bool openAtEnd = false;   // side p2-p3 is drawn (not merged at the end)
};

// The outline half-edge of the same part ending at h's start vertex / starting at h's end
// vertex. Null only when the walk exceeds its bound.
CHalfEdge* prevOutlineEdge(CHalfEdge* h);
CHalfEdge* nextOutlineEdge(CHalfEdge* h);
// prevOutlineEdge for a pass that asks for many (the faces' rings must not change meanwhile).
CHalfEdge* prevOutlineEdge(CHalfEdge* h, PrevCorners& prevs);

// b - a and c - b both longer than 1e-9 and the cosine between them above 0.999.
bool isCollinear3D(const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& c);
bool isCollinear2D(const qvx::Vec2& a, const qvx::Vec2& b, const qvx::Vec2& c);
// Cosine between the two normals above 0.999 (false when either has zero length).
bool isSameNormal(const qvx::Vec3& a, const qvx::Vec3& b);

// Whether h's flap may merge with the flap of its previous / next outline edge (does not look at
// hasFlap). False while g_autoMergeFlaps is off.
bool canMergeFlapWithPrevEdge(CHalfEdge* h);
bool canMergeFlapWithNextEdge(CHalfEdge* h);
bool canMergeFlapWithPrevEdge(CHalfEdge* h, PrevCorners& prevs);

// Re-evaluates the merges of h's flap with both neighbours and gives a merged run the smallest
// height of its members. Nothing for a fold (joined set).
void refreshEdgeFlapMerge(CHalfEdge* h);
void refreshEdgeFlapMerge(CHalfEdge* h, PrevCorners& prevs);
void refreshPartFlapMerges(TKpart* part);
// Every part's merges, then its box measured again.
void refreshAllFlapMerges(CPattern* pattern);
// Sets the merge flags again that a saved pattern does not keep: two flaps of a part that
// continue each other in a straight run, and whose sides where they meet both stand square to
// the edge (as a merge leaves them), are merged there. Outlines are not recomputed.
void restoreFlapMerges(TKpart* part);

// The flap of h on the page; `offset` is the top-left of h's part box. The flap outline must be
// current.
FlapOutline& getEdgeFlapOutline(FlapOutline& out, const CHalfEdge* h, const qvx::Vec2& offset);

// Puts the flap of the cut c on the side of the smaller face (c's side when the areas are equal).
void putFlapOnSmallerFace(CHalfEdge* c, FaceAreaCache& areas);

// Decides the flap side of every cut right after unfolding (smaller face, or alternating with
// bFlapAlternate), merges straight runs, resets heights to the document's default and updates
// every part's bounds with its box at (0, 0). Each outline edge is walked once. With a step, each
// outline edge counts one item of it; false when the user cancelled there (the pattern is then
// half done).
bool initFlapSides(CPattern* pattern, ProgressStep* step = nullptr);

// Line kind of every part edge and the edge IDs of the cut edges carrying a flap (1, 2, ... in
// part and part-edge order).
void classifyFoldLines(CPattern* pattern);
