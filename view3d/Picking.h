#pragma once

// Geometric picks of the 3D view: edges, vertices and corners near a window point, found with
// the projector's cached matrices; ties between candidates go to the one nearest to the eye.
// Window coordinates are client pixels with y measured from the top.

#include "view3d/Camera.h"

class CModel;
class CEdge;
class CVertex;
class CHalfEdge;

// Pick distances in pixels: edges closer than 5, vertices and corners closer than 10.
constexpr double kEdgePickPixels = 5.0;
constexpr double kVertexPickPixels = 10.0;
// Faces numbered from this value on are left out of the colour pick (it is white, the
// background).
constexpr int kFacePickLimit = 16777215;

// Whether the tool (3D tool mode and shape-edit sub-tool) lets the edge be picked: no open edges
// in the cut-line tools, Swap Edge only between two triangles away from interior valence-3
// vertices, Delete Edge not where it would leave a triangle at a valence-3 vertex or an open
// edge between two open edges.
bool edgePickAllowed(const CEdge* edge, int modelEditMode, int shapeEditTool);

// The edge of a visible object nearest to the eye among those closer than 5 px (the first one
// on equal depth), filtered for the tool; null when none.
CEdge* pickEdgeAt(const GLProjector& projector, const CModel& model, double x, double y, int modelEditMode,
                  int shapeEditTool);
// The same for join and split: only edges with two sides; with parts shown apart each side is
// tested where it is drawn.
CEdge* pickPatternEdgeAt(const GLProjector& projector, const CModel& model, double x, double y, bool partsApart);
// The vertex of a visible object nearest to the eye among those closer than 10 px.
CVertex* pickVertexAt(const GLProjector& projector, const CModel& model, double x, double y);
// The corner (at its display position or its vertex) nearest to the eye among those closer
// than 10 px.
CHalfEdge* pickCornerAt(const GLProjector& projector, const CModel& model, double x, double y, bool displayPositions);
