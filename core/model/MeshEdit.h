#pragma once

// Edits of the mesh before unfolding: splitting a quad, flipping the edge between two
// triangles, collapsing an edge, splitting an edge at its midpoint, and the subdivision and
// smoothing of chains of edges marked for subdivision. They free and create faces, corners and
// edges, so they run only while the document has no pattern.

class CEdge;
class CFace;
class CModel;
class CModelObject;

// A face of exactly four corners becomes two triangles along its 0-2 diagonal (appended to the
// object's faces in place of the quad); the sides keep their edge records. With `rebuild` the
// object's vertex adjacency is rebuilt afterwards. Other faces are left alone.
void splitQuad(CFace* face, bool rebuild);
// Turns the edge between two triangles so that it joins their two other corners. Does nothing
// unless both faces are triangles and the first holds the edge's second vertex.
void flipEdge(CModelObject& object, CEdge* edge);
// Merges the edge's two vertices into one and removes the triangles on both sides (quads are
// split first). A vertex on a border or a cut line stays in place; otherwise the midpoint is
// used. Refuses faces of five or more corners. Clears the object's mirror links and every link
// elsewhere that pointed into the object.
void collapseEdge(CModelObject& object, CEdge* edge);
// Inserts a vertex at the middle of the edge and splits the faces on both sides; returns the
// edge's CEdge::update result.
double splitEdgeAtMidpoint(CEdge* edge);
// One iteration of subdivision and smoothing of the marked edges of the object; true when at
// least one edge was split.
bool smoothSubdivide(CModelObject& object);
// Flips edges between triangles next to marked edges while that makes the surface flatter.
void flipToSmooth(CModelObject& object);
// The whole subdivision of marked edges for every visible object (at most 11 iterations); the
// marked edges become cut lines.
void subdivideMarkedEdges(CModel& model);
// Marks every cut-line edge (kind 1) for subdivision.
void markCutLinesForSubdivision(CModel& model);
