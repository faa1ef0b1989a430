#pragma once

// The edge selection tools before unfolding: toggling one edge, marking the shortest chain of
// edges between two vertices and growing an edge loop. Tool numbers are g_modelEditMode's:
// 1 cut lines (kind 1), 2 non-cutting edges (kind 2), 3 subdivision marks.

class CModel;
class CModelObject;
class CEdge;
class CVertex;

// Toggles the edge for the tool (tool 1: kind 1 <-> 0, kind 2 becomes 1; tool 3: the
// subdivision mark); with `symmetric` the mirror partner gets the same new value. Other tools
// change nothing.
void toggleEdgeForTool(CEdge* edge, int tool, bool symmetric);

// The object a vertex belongs to (through its first corner); null for a vertex of no face.
CModelObject* vertexObject(const CVertex* vertex);

// Marks every edge of the shortest chain (by stored edge lengths) from start to end within the
// object for the tool (parallel edges included). Ties: a vertex keeps the first predecessor that
// reached its distance, and of equally distant vertices the lowest index is settled first.
// Shows message 149 and changes nothing when the end cannot be reached.
bool findShortestEdgePath(CModelObject* object, CVertex* start, CVertex* end, int tool);

// Grows the loop through the edge in both directions (an edge with two sides), copying the
// edge's kind (tool 1) or subdivision mark (tool 3) along it. The edges' scratch flags are
// cleared before and after.
void markEdgeLoop(CModel& model, CEdge* edge);
