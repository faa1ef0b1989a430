#include "core/Model.h"

void CModelObject::rebuildAdjacency() {}
void CModel::rebuildVertexAdjacency() {}
int CModel::joinIsolatedEdges(bool) { return 0; }
void CModel::linkMirrorEdges() {}
void CModel::computeFaceUpCoordinates() {}
void CModel::updateDisplayPositions() {}
void CModel::updateDisplayPositions(int, const std::vector<std::vector<CFace*>>*) {}
double CHalfEdge::cornerAngle(bool) const { return 0.0; }
void linkHalfEdgesByVertices(CModelObject&) {}
double getFlapBaseAngle(const CHalfEdge&, bool, double) { return 0.0; }
double getFlapBaseAngle(const CHalfEdge&, bool) { return 0.0; }
void initFlapAngles(CModel&, double) {}
void initFlapAngles(CModel&) {}
void updateAllEdges(CModel&) {}
void walkEdgeLoop(CHalfEdge*, int) {}
void walkEdgeLoop(CHalfEdge*) {}
