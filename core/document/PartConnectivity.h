#pragma once

// Which faces form one part: cutting a part at a fold, joining two parts (or re-attaching a face
// inside one part) along a cut edge, joining edges whose ends meet on the page, and the flood
// fill that finds the connected pieces of a part.

class CFace;
class CHalfEdge;
class CPartEdge;
class CPattern;
class TKpart;

// Sets `used` on every face reachable from `face` across joined edges, never crossing the
// corner `exclude`. Visits in depth-first corner order without recursion.
void markConnectedFaces(CFace* face, const CHalfEdge* exclude);
// Cuts the fold; when that divides the part the piece without the fold's first side becomes a
// part of its own and the smaller piece moves away by 2 · distance along the fold's normal
// (distance < 0: 2.5 % of the printable width). A fold of zero length is left alone.
void splitPartAtEdge(CPattern* pattern, CPartEdge* fold, double distance);
// Joins the outline edge cut->thisSide with its model partner, moving the partner's part (or
// only its face, inside one part) into place.
void joinPartsAtEdge(CPattern* pattern, CPartEdge* cut);
// Moves every group of faces no longer connected to the part's first face into a new part.
void splitOffDisconnectedFaces(CPattern* pattern, TKpart* part);
