#pragma once

#include <memory>
#include <vector>

class CModel;
class CModelObject;

// The layout of one edge of a 6KS/6KT mesh as the file stores it: whether the edge is a cut
// line (level above 1) and whether it is the hidden diagonal of a quadrilateral the file split
// into two triangles. One record per edge and object (the mesh and its mirror copy).
struct RokinfoEdge {
    int a = 0, b = 0;               // vertex indices in the object at load time
    int level = 0;                  // bits 16 to 23 of the edge's flags word
    bool diagonal = false;          // bit 5 of the flags word
    CModelObject* object = nullptr; // not owned; null for meshes that are not kept
    double endA[3] = {0, 0, 0};     // positions of vertices a and b at load time
    double endB[3] = {0, 0, 0};
};

// The records of the last 6KS load, in file order.
extern std::vector<std::unique_ptr<RokinfoEdge>> rokinfoEdges;

// Deletes every record.
void clearRokinfoEdges();
// Deletes the records of `object` (which is about to go).
void dropRokinfoEdgesOf(const CModelObject* object);

// Restores the recorded layout on the model after its edges were built: for each record (in
// order) the first edge of its object whose end points lie within 1e-5 of the record's (either
// way round) is found; a diagonal between two triangles merges them into one quadrilateral and
// the edge goes, a cut-line record marks the edge kind 1. Records of objects no longer in the
// model are dropped. Every vertex then lists exactly the corners that start at it.
void applyRokinfoEdges(CModel* model);
