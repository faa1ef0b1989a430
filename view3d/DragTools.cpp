// The drag tools of the 3D view: Move Vertex, the shape-edit clicks, the scale handles, the
// move/rotate gizmo and the object selection of the last two. Until they are built the hooks
// take nothing, so the input code falls through to navigation.

#include "view3d/KovrelView.h"

bool CKovrelView::pressScaleHandle(QPoint) { return false; }
bool CKovrelView::pressGizmo(QPoint) { return false; }
void CKovrelView::grabVertexAxis(QPoint) { grabbedVertexAxis = 0; }
void CKovrelView::finishScaleDrag() { draggedScaleHandle = -1; }
void CKovrelView::finishGizmoDrag() { draggedGizmoHandle = -1; }
void CKovrelView::cancelScaleDrag() { draggedScaleHandle = -1; }
void CKovrelView::cancelGizmoDrag() { draggedGizmoHandle = -1; }
void CKovrelView::scaleDragStep(QPoint) {}
void CKovrelView::gizmoDragStep(QPoint) {}
void CKovrelView::vertexDragStep(QPoint) {}
void CKovrelView::finishVertexDrag() { vertexMoved = false; }
void CKovrelView::objectSelectionClick(Qt::KeyboardModifiers, QPoint) {}
void CKovrelView::addObjectsInBand() {}
void CKovrelView::shapeEditClick(QPoint) {}
void CKovrelView::hoverScaleHandle(QPoint) {}
void CKovrelView::hoverGizmo(QPoint) {}
void CKovrelView::hoverVertexAxis(QPoint) {}
