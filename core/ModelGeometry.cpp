#include "core/Model.h"

void CModel::computeBoundingBox() {}
void CModel::computeVertexShading() {}
void CModel::toggleTextureFlip(char) {}
void CModel::invertFaces(bool) {}
void CModel::mirrorX() {}
void CModel::resetEdgeMarks() {}
void CFace::computePlane() {}
double CFace::computeCentroid() { return 0.0; }
double CEdge::update() { return 0.0; }
double polygonArea(const std::vector<CHalfEdge*>&) { return 0.0; }
void computeFlapOutline(CHalfEdge&) {}
void computeFlapOutline(CFlapBlock&, const qvx::Vec2&, const qvx::Vec2&) {}
