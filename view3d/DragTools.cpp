// The drag tools of the 3D view: Move Vertex, the shape-edit clicks, the scale handles, the
// move/rotate gizmo and the object selection of the last two.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/Undo.h"
#include "core/hooks/CoreUi.h"
#include "core/model/MeshEdit.h"
#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/PartRebuild.h"
#include "core/pattern/Pattern.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

constexpr int kRepaintHint = 0;
constexpr int kLayoutHint = 5;
constexpr double kSnapStep = 0.2617993877991494; // 15 degrees

GFdoc* document() { return g_pGFdoc; }
CModel* currentModel() { return g_pGFdoc != nullptr ? g_pGFdoc->model : nullptr; }

double pixelDistance(const GLProjector::WindowPoint& w, QPoint point)
{
    return std::hypot(w.x - point.x(), w.y - point.y());
}

// Vector in window pixels from the image of one model point to that of another, y downwards like
// the mouse position, so the two can be multiplied directly. Uses the projector's cached matrices.
qvx::Vec2 screenVector(const GLProjector& projector, const qvx::Vec3& from, const qvx::Vec3& to)
{
    const GLProjector::WindowPoint a = projector.project(from), b = projector.project(to);
    return {b.x - a.x, b.y - a.y};
}

bool contains(const std::vector<CModelObject*>& set, const CModelObject* object)
{
    return std::find(set.begin(), set.end(), object) != set.end();
}

const qvx::Vec3 kUnitAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Writes new positions into the vertices of the objects the tool acts on (all of them when
// nothing is selected), each computed from its saved position; the others keep their place in
// the saved list.
template <typename Transform>
void transformSaved(CModel& model, const std::vector<CModelObject*>& selected, const std::vector<qvx::Vec3>& saved,
                    Transform transform)
{
    // The saved list is flat, in the order of objects and their vertices. The index also advances
    // over objects that stay put; otherwise the following objects would receive their neighbours'
    // positions. Neither order may change while a drag is under way.
    std::size_t index = 0;
    for (CModelObject* object : model.objects) {
        const bool acts = selected.empty() || contains(selected, object);
        for (CVertex* v : object->vertices) {
            if (index >= saved.size())
                return;
            if (acts)
                v->setPos(transform(saved[index]));
            ++index;
        }
    }
}

void writeSaved(CModel& model, const std::vector<qvx::Vec3>& saved)
{
    // The empty selection stands for the whole model here, so the saved positions go back into
    // every object whatever is selected.
    transformSaved(model, {}, saved, [](const qvx::Vec3& p) { return p; });
}

// The kind 3 step of a shape change with a pattern: positions and orientation before and after.
void recordShapeStep(GFdoc& doc, std::vector<qvx::Vec3>& before, const qvx::Mat3& orientationBefore)
{
    // Call this once the model has its final shape and orientation, since the "after" half is read
    // here. The "before" list is moved out of the caller's vector, which must not be relied on
    // afterwards.
    if (CUndoSnapshot* step = doc.pushUndo(kUndoShape)) {
        step->positionsBefore = std::move(before);
        collectVertexPositions(step->positionsAfter);
        step->orientationBefore = orientationBefore;
        step->orientationAfter = doc.model->orientation;
    }
}

} // namespace

// --- Move Vertex -------------------------------------------------------------------------------

void CKovrelView::hoverVertexAxis(QPoint point)
{
    // Cleared first, so that an early return below leaves no axis grabbed from an earlier hover.
    grabbedVertexAxis = 0;
    const CModel* model = currentModel();
    if (model == nullptr || selectedVertex == nullptr)
        return;
    refreshProjector();
    const qvx::Vec3 p = selectedVertex->pos();
    const double third = model->size / 3.0;
    const double a = camera_.rotationY * std::numbers::pi / 180.0;
    const GLProjector::WindowPoint pw = projector_.project(p);
    // (cos a, 0, sin a) is the direction that the camera's turn about Y lays along the screen's
    // horizontal. Its length on screen tells how many pixels a third of the model size covers at
    // this vertex.
    const GLProjector::WindowPoint qw = projector_.project(p + qvx::Vec3(third * std::cos(a), 0.0, third * std::sin(a)));
    const double j = std::hypot(qw.x - pw.x, qw.y - pw.y);
    // No arrows when the offset point falls on the vertex's own pixel (the drawing skips them too).
    if (!(j >= 1e-10) || !std::isfinite(j))
        return;
    // Model length of 80 pixels at the vertex, with a minus sign. With size 300 and j = 100, one
    // pixel is one unit and d = -200 / 100 * 40 = -80. The arrows thus point towards -X, +Y and
    // -Z.
    const double d = -(2.0 * model->size / 3.0) / j * 40.0;
    const qvx::Vec3 tips[3] = {p + qvx::Vec3(d, 0.0, 0.0), p + qvx::Vec3(0.0, -d, 0.0), p + qvx::Vec3(0.0, 0.0, d)};
    GLProjector::WindowPoint tw[3];
    double dist[3];
    for (int i = 0; i < 3; ++i) {
        tw[i] = projector_.project(tips[i]);
        dist[i] = pixelDistance(tw[i], point);
    }
    // The nearest tip within 10 pixels wins; at equal distances X goes before Y and Y before Z.
    // The result is 1 to 3, with 0 for no axis, hence the axis - 1 below.
    int axis = 0;
    if (dist[0] <= dist[1] && dist[0] <= dist[2] && dist[0] <= 10.0)
        axis = 1;
    else if (dist[1] <= dist[2] && dist[1] <= dist[0] && dist[1] <= 10.0)
        axis = 2;
    else if (dist[2] <= dist[0] && dist[2] <= dist[1] && dist[2] <= 10.0)
        axis = 3;
    grabbedVertexAxis = axis;
    if (axis != 0) {
        // The same arrow once in pixels and once in model units: vertexDragStep needs the pair to
        // turn mouse travel into a model offset.
        drag.axisScreen = {tw[axis - 1].x - pw.x, tw[axis - 1].y - pw.y};
        drag.axisModel = tips[axis - 1] - p;
    }
}

void CKovrelView::vertexDragStep(QPoint point)
{
    const ModelEditScope edit(*this);
    // Without a grabbed arrow of some length on screen there is no direction to measure along, and
    // the divisions by l below would fail.
    const double l = drag.axisScreen.length();
    if (selectedVertex == nullptr || !(l > 0.0))
        return;
    // Mouse travel in pixels along the arrow; travel across it counts for nothing. It is taken
    // from lastPoint, not from the press, because the result is added to the already moved vertex.
    // On an arrow of 80 pixels, 20 pixels along it make t / l = 0.25, a quarter of axisModel.
    const double t = ((point.x() - lastPoint.x()) * drag.axisScreen.x + (point.y() - lastPoint.y()) * drag.axisScreen.y) / l;
    if (GFdoc* doc = document())
        doc->prepare3DEdit();
    selectedVertex->setPos(selectedVertex->pos() + drag.axisModel * (t / l));
    vertexMoved = true;
    // During the drag just the faces and edges reached through this vertex's corners are brought
    // up to date; the vertex shading of the model waits for finishVertexDrag.
    for (CHalfEdge* corner : selectedVertex->adjacent) {
        if (corner->face != nullptr)
            corner->face->computePlane();
        if (corner->edge != nullptr)
            corner->edge->update();
    }
}

void CKovrelView::finishVertexDrag()
{
    // There is no test of vertexMoved here: push3DUndo is called for any document with a model, so
    // this belongs at the end of a drag that really moved the vertex.
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    if (doc != nullptr && doc->model != nullptr) {
        doc->model->computeVertexShading();
        doc->push3DUndo();
    }
    update();
    vertexMoved = false;
}

// --- shape-edit clicks -------------------------------------------------------------------------

void CKovrelView::applyShapeEditClick(QPoint point)
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    if (doc == nullptr || doc->model == nullptr)
        return;
    // Tool 0 just changes the selected vertex. It leaves before the shading and undo calls at the
    // end, as the mesh stays the same.
    if (g_shapeEditTool == 0) {
        CVertex* vertex = pickVertex(point.x(), point.y());
        if (vertex != selectedVertex) {
            selectedVertex = vertex;
            update();
        }
        return;
    }
    if (g_shapeEditTool >= 1 && g_shapeEditTool <= 3) {
        // Tools 1 to 3 work on the edge under the last hover, not on the point passed in. The
        // object to edit is found through the face of halfEdgeA, so an edge without one is left
        // alone.
        CEdge* edge = hoveredEdge;
        if (edge == nullptr || edge->halfEdgeA == nullptr || edge->halfEdgeA->face == nullptr)
            return;
        // The hover pointer is dropped before the edit, since the edge it names may not outlive
        // it.
        hoveredEdge = nullptr;
        CModelObject& object = *edge->halfEdgeA->face->object;
        doc->prepare3DEdit();
        if (g_shapeEditTool == 1)
            flipEdge(object, edge);
        else if (g_shapeEditTool == 2)
            collapseEdge(object, edge);
        else
            splitEdgeAtMidpoint(edge);
    } else if (g_shapeEditTool == 4) {
        CFace* face = hoveredFace;
        if (face == nullptr)
            return;
        hoveredFace = nullptr;
        if (face->corners.size() == 4) {
            doc->prepare3DEdit();
            splitQuad(face, true);
        }
    } else {
        return;
    }
    doc->model->computeVertexShading();
    doc->push3DUndo();
    // Faces, edges and vertices may have been freed: nothing picked before may be used again.
    clearPickState();
    update();
}

// --- object selection --------------------------------------------------------------------------

void CKovrelView::clickSelectObject(Qt::KeyboardModifiers modifiers, QPoint point)
{
    // With Ctrl or Shift a click toggles the object under it, and a click beside the model keeps
    // the selection. Without them the selection is replaced, so a click beside the model empties
    // it.
    CFace* face = pickFace(point.x(), point.y());
    CModelObject* object = face != nullptr ? face->object : nullptr;
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (object != nullptr) {
            if (contains(selectedObjects, object))
                std::erase(selectedObjects, object);
            else
                selectedObjects.push_back(object);
        }
    } else {
        selectedObjects.clear();
        if (object != nullptr)
            selectedObjects.push_back(object);
    }
    // The box belongs to the old selection; hoverScaleHandle computes it again when it finds it
    // invalid.
    selectionBox_.valid = false;
    update();
}

void CKovrelView::selectObjectsInBand(QPoint from, QPoint to)
{
    const CModel* model = currentModel();
    if (model == nullptr)
        return;
    refreshProjector();
    // The corners are sorted, so the band may be drawn in any direction.
    const double x0 = std::min(from.x(), to.x()), x1 = std::max(from.x(), to.x());
    const double y0 = std::min(from.y(), to.y()), y1 = std::max(from.y(), to.y());
    for (CModelObject* object : model->objects) {
        if (!object->visible || contains(selectedObjects, object))
            continue;
        // One vertex inside the band or on its border is enough. Depth is not looked at, so
        // objects behind others are taken too, while an object that merely crosses the band with
        // its faces, having no vertex in it, is not. Objects are added to the selection and none
        // is removed.
        for (const CVertex* v : object->vertices) {
            const GLProjector::WindowPoint w = projector_.project(v->pos());
            if (w.x >= x0 && w.x <= x1 && w.y >= y0 && w.y <= y1) {
                selectedObjects.push_back(object);
                break;
            }
        }
    }
    selectionBox_.valid = false;
    update();
}

void CKovrelView::dropHiddenFromSelection()
{
    // Should this remove the last selected object, the scale and gizmo drags act on the whole
    // model, because they read an empty selection that way.
    if (std::erase_if(selectedObjects, [](const CModelObject* o) { return !o->visible; }) > 0) {
        selectionBox_.valid = false;
        update();
    }
}

// --- scale by dragging -------------------------------------------------------------------------

int CKovrelView::pickScaleHandle(QPoint point)
{
    if (currentModel() == nullptr)
        return -1;
    refreshProjector();
    // Model length of 80 pixels at the model centre: the arrows are tested at their tips, this far
    // out from the handle position.
    const double w = pixelWorldSize() * 80.0;
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < 6; ++i) {
        qvx::Vec3 position, direction;
        if (!getScaleHandle(i, position, direction))
            continue;
        const double d = pixelDistance(projector_.project(position + direction * w), point);
        // A tip counts within 10 pixels. Because of the <= in the comparison, the higher handle
        // number wins when two tips are equally near.
        if (d <= 10.0 && (best < 0 || d <= bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void CKovrelView::hoverScaleHandle(QPoint point)
{
    if (!selectionBox_.valid)
        updateSelectionBox();
    const int handle = pickScaleHandle(point);
    if (handle != hoveredScaleHandle) {
        hoveredScaleHandle = handle;
        update();
    }
}

// Expects draggedScaleHandle to be set already. Saves what the drag steps and a cancel start from,
// then measures the arrow on screen; when the drag cannot start, draggedScaleHandle goes back to
// -1.
void CKovrelView::startScaleDrag()
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    const int handle = draggedScaleHandle;
    if (doc == nullptr || doc->model == nullptr || handle < 0 || handle > 5) {
        draggedScaleHandle = -1;
        return;
    }
    doc->prepare3DEdit();
    collectVertexPositions(drag.savedPositions);
    drag.savedCorners.clear();
    drag.savedPartPositions.clear();
    // Part origins and 2D corners go into flat lists in pattern order, and restorePartPositions
    // reads them back in the same order. Parts, faces and corners must therefore keep their order
    // until the drag ends.
    if (doc->pattern != nullptr)
        for (const TKpart* part : doc->pattern->parts) {
            drag.savedPartPositions.push_back(part->origin());
            for (const CFace* face : part->faces)
                for (const CHalfEdge* corner : face->corners)
                    drag.savedCorners.push_back(corner->pos2D);
        }
    updateSelectionBox();
    // Handles come in pairs, one pair to a box axis: the even one on the maximum side, the odd one
    // on the minimum side. Handle 3 gives axis 1 and the minimum side, where a minimum of -20
    // becomes an extent of 20.
    const int k = handle / 2;
    drag.scaleCentre = selectionBox_.centre;
    drag.scaleAxis = selectionBox_.axes[k];
    drag.extent = handle % 2 == 0 ? selectionBox_.maximum[k] : -selectionBox_.minimum[k];

    refreshProjector();
    drag.arrowLength = pixelWorldSize() * 80.0;
    qvx::Vec3 position, direction;
    if (!getScaleHandle(handle, position, direction)) {
        discardDragData();
        draggedScaleHandle = -1;
        return;
    }
    drag.arrowScreen = screenVector(projector_, position, position + direction * drag.arrowLength);
    // An arrow pointing at the viewer shrinks to less than a pixel, and dividing by its length
    // would turn tiny mouse moves into huge factors. Written as a negation, the test also refuses
    // a length that is not a number.
    if (!(drag.arrowScreen.length() >= 1.0)) {
        discardDragData();
        draggedScaleHandle = -1;
        return;
    }
    drag.moved = false;
    drag.factor = 1.0;
}

void CKovrelView::dragScaleHandle(QPoint point)
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    // The extent is a divisor below, so a box that is flat along this axis cannot be scaled along
    // it.
    if (doc == nullptr || doc->model == nullptr || !(drag.extent > 0.0) || drag.savedPositions.empty())
        return;
    const double l = drag.arrowScreen.length();
    // Pixels travelled along the arrow since the press. The total is used, together with the saved
    // positions, so that rounding errors do not add up from step to step.
    const double t = ((point.x() - pressPoint.x()) * drag.arrowScreen.x + (point.y() - pressPoint.y()) * drag.arrowScreen.y) / l;
    const double e = drag.extent;
    // Pixels become model length, and the side of the box follows the mouse. With e = 40 and an
    // arrow 80 long both in pixels and in units, t = 20 gives (20 + 40) / 40 = 1.5. The lower
    // limit keeps a drag past the centre from flattening or mirroring the object.
    drag.factor = std::clamp((t * drag.arrowLength / l + e) / e, 0.01, 100.0);
    drag.moved = true;
    const qvx::Vec3 c = drag.scaleCentre, a = drag.scaleAxis;
    const double f = drag.factor;
    // Stretches along the axis alone and about the box centre: with f = 1.5 a point 10 from the
    // centre along the axis moves to 15, while its offset across the axis stays. The opposite side
    // therefore moves as well.
    transformSaved(*doc->model, selectedObjects, drag.savedPositions,
                   [&](const qvx::Vec3& p) { return p + a * (qvx::dot(p - c, a) * (f - 1.0)); });
    ::updateGeometry(*doc->model);
    CPattern* pattern = doc->pattern;
    if (pattern == nullptr) {
        update();
        return;
    }
    // The parts are laid again from the saved layout, so that every step starts from the same
    // place.
    restorePartPositions();
    // The first face decides which object a part belongs to. Parts of objects that are not scaled
    // keep the layout just restored.
    for (TKpart* part : pattern->parts)
        if (!part->faces.empty() && (selectedObjects.empty() || contains(selectedObjects, part->faces.front()->object)))
            rebuildPartFromModel(*part, nullptr, 0.0);
    // Flaps and fold lines come after the loop, so that they see every affected part in its new
    // shape.
    refreshAllFlapMerges(pattern);
    classifyFoldLines(pattern);
    doc->model->updateDisplayPositions();
    coreUi().updateAllViews(kRepaintHint);
}

void CKovrelView::finishScaleDrag()
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    // A drag that ends at exactly the factor 1 leaves the model as it was and records nothing.
    if (doc != nullptr && doc->model != nullptr && drag.moved && drag.factor != 1.0) {
        CModel& model = *doc->model;
        // Copied before premultiplyOrientation changes it, because the undo step stores both
        // orientations.
        const qvx::Mat3 before = model.orientation;
        if (selectedObjects.empty()) {
            // The whole model was stretched: its axes stay the box axes.
            qvx::Mat3 s;
            const qvx::Vec3 a = drag.scaleAxis;
            // Builds I + (f - 1) a aT, the matrix form of the stretch that dragScaleHandle applies
            // to the points. For the X axis and f = 2 it is diag(2, 1, 1). A stretch of selected
            // objects alone leaves the model's orientation untouched.
            const double k = drag.factor - 1.0;
            const double av[3] = {a.x, a.y, a.z};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    s(r, c) = (r == c ? 1.0 : 0.0) + k * av[r] * av[c];
            premultiplyOrientation(model, s);
        }
        model.linkMirrorEdges();
        model.computeVertexShading();
        if (doc->pattern == nullptr) {
            doc->push3DUndo();
            coreUi().updateAllViews(kRepaintHint);
        } else {
            doc->pattern->flagOverlappingParts();
            doc->updatePageCount(true);
            doc->clear3DUndo();
            // Hands over the saved positions by move; that is fine here because discardDragData
            // empties the list right after.
            recordShapeStep(*doc, drag.savedPositions, before);
            coreUi().updateAllViews(kLayoutHint);
        }
    }
    // The clean-up also runs when nothing was scaled, so that the next press starts without a
    // dragged handle or old positions.
    discardDragData();
    draggedScaleHandle = -1;
    drag.moved = false;
    drag.factor = 1.0;
    selectionBox_.valid = false;
}

void CKovrelView::cancelScaleDrag()
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    if (doc != nullptr && doc->model != nullptr && drag.moved) {
        // Puts the exact saved coordinates back instead of scaling by 1 / factor, which would
        // leave rounding errors.
        writeSaved(*doc->model, drag.savedPositions);
        ::updateGeometry(*doc->model);
        if (CPattern* pattern = doc->pattern) {
            // The saved 2D corners must be back in place before the bounds are updated and the
            // flaps and folds refreshed; otherwise these would still describe the scaled parts.
            restorePartPositions();
            for (TKpart* part : pattern->parts)
                part->updateBounds();
            refreshAllFlapMerges(pattern);
            classifyFoldLines(pattern);
            doc->model->updateDisplayPositions();
            coreUi().updateAllViews(kRepaintHint);
        }
    }
    discardDragData();
    draggedScaleHandle = -1;
    drag.factor = 1.0;
    drag.moved = false;
    selectionBox_.valid = false;
    update();
}

void CKovrelView::restorePartPositions()
{
    const ModelEditScope edit(*this);
    const GFdoc* doc = document();
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    std::size_t partIndex = 0, cornerIndex = 0;
    for (TKpart* part : doc->pattern->parts) {
        // A part or corner beyond the end of the saved lists keeps its present place instead of
        // reading past them.
        if (partIndex < drag.savedPartPositions.size()) {
            part->x = drag.savedPartPositions[partIndex].x;
            part->y = drag.savedPartPositions[partIndex].y;
        }
        ++partIndex;
        for (CFace* face : part->faces)
            for (CHalfEdge* corner : face->corners)
                if (cornerIndex < drag.savedCorners.size())
                    corner->pos2D = drag.savedCorners[cornerIndex++];
    }
}

void CKovrelView::discardDragData()
{
    // Emptying savedPositions also switches the drag off: dragScaleHandle and dragGizmo return at
    // once when it is empty. The capacity is given back too, as the lists grow with the model. The
    // flags, factor and angle are left to the callers.
    drag.savedPositions.clear();
    drag.savedPositions.shrink_to_fit();
    drag.savedCorners.clear();
    drag.savedCorners.shrink_to_fit();
    drag.savedPartPositions.clear();
    drag.savedPartPositions.shrink_to_fit();
}

// --- move/rotate by dragging -------------------------------------------------------------------

int CKovrelView::pickGizmoHandle(QPoint point)
{
    if (currentModel() == nullptr)
        return -1;
    refreshProjector();
    const double q = pixelWorldSize();
    const qvx::Vec3 c = gizmoCentre();
    int best = -1;
    // Handle numbers: 0 to 2 are the arrow tips along X, Y and Z, 3 is the centre, and 4 to 6 are
    // the rings about X, Y and Z. The nearest one within its reach wins. At equal distances the
    // centre goes before the arrows and the arrows before the rings, since a later candidate must
    // be strictly nearer.
    double bestDistance = std::numeric_limits<double>::infinity();
    const double dc = pixelDistance(projector_.project(c), point);
    if (dc <= 10.0) {
        best = 3;
        bestDistance = dc;
    }
    for (int k = 0; k < 3; ++k) {
        const double d = pixelDistance(projector_.project(c + kUnitAxes[k] * (q * 80.0)), point);
        if (d <= 10.0 && d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    // A ring has a radius of 140 pixels and is tested at 64 points. Seen face-on these lie about 2
    // pi * 140 / 64 = 13.7 pixels apart, so a reach of 8 pixels around each leaves no gap along
    // the ring.
    const double r = q * 140.0;
    for (int ring = 0; ring < 3; ++ring)
        for (int j = 0; j < 64; ++j) {
            const double t = j * 2.0 * std::numbers::pi / 64.0;
            const double u = r * std::cos(t), v = r * std::sin(t);
            const qvx::Vec3 sample = ring == 0 ? c + qvx::Vec3(0.0, u, v)
                                     : ring == 1 ? c + qvx::Vec3(u, 0.0, v)
                                                 : c + qvx::Vec3(u, v, 0.0);
            const double d = pixelDistance(projector_.project(sample), point);
            if (d <= 8.0 && d < bestDistance) {
                best = 4 + ring;
                bestDistance = d;
            }
        }
    return best;
}

void CKovrelView::hoverGizmo(QPoint point)
{
    const int handle = pickGizmoHandle(point);
    if (handle != hoveredGizmoHandle) {
        hoveredGizmoHandle = handle;
        update();
    }
}

bool CKovrelView::isGizmoHandleHighlighted(int handle) const
{
    // While a handle is being dragged it alone is lit, even when the mouse passes over another.
    return draggedGizmoHandle == handle || (draggedGizmoHandle < 0 && hoveredGizmoHandle == handle);
}

// Angle of the window point around the ring's axis: the line of sight is cut with the ring's plane
// and the hit is measured in a fixed pair of axes there. It uses drag.rotationAxis,
// drag.dragCentre and the cached matrices, so these must be current. On false the angle is left
// unchanged.
bool CKovrelView::gizmoRingAngle(QPoint point, double& angle)
{
    qvx::Vec3 farPoint, nearPoint;
    // windowRay counts y from the bottom, the mouse from the top. The point it returns second is
    // the middle one, nearer to the viewer than the far one.
    if (!projector_.windowRay(point.x(), clientHeight_ - point.y(), farPoint, nearPoint))
        return false;
    const qvx::Vec3 line = nearPoint - farPoint;
    const double length = line.length();
    if (!(length >= 1e-12))
        return false;
    const qvx::Vec3 u = line / length;
    const qvx::Vec3 n = drag.rotationAxis;
    const double facing = qvx::dot(n, u);
    // 0.05 means the line of sight lies within about 3 degrees of the ring's plane. The division
    // below would then throw the hit far away for a small mouse move.
    if (std::fabs(facing) < 0.05)
        return false; // the ring is seen edge-on
    const qvx::Vec3 h = farPoint + u * (qvx::dot(n, drag.dragCentre - farPoint) / facing);
    const qvx::Vec3 v = h - drag.dragCentre;
    // A helper direction that is not parallel to the axis, so that the cross product below cannot
    // vanish: Y for the ring about X, X for the other two.
    const qvx::Vec3 r = std::fabs(n.x) >= 0.9 ? qvx::Vec3(0.0, 1.0, 0.0) : qvx::Vec3(1.0, 0.0, 0.0);
    qvx::Vec3 b1 = qvx::cross(n, r);
    b1 /= b1.length();
    // b1, b2 and n form a right-handed set, so angles grow in the same sense as gizmoRotation
    // turns. They depend on the axis alone, which makes the start angle and later angles
    // comparable.
    const qvx::Vec3 b2 = qvx::cross(n, b1);
    const double x = qvx::dot(v, b1), y = qvx::dot(v, b2);
    // A hit on the centre itself has no direction and so no angle.
    if (std::fabs(x) < 1e-12 && std::fabs(y) < 1e-12)
        return false;
    angle = std::atan2(y, x);
    return true;
}

void CKovrelView::startGizmoDrag(QPoint point)
{
    const ModelEditScope edit(*this);
    const int handle = draggedGizmoHandle;
    if (currentModel() == nullptr || handle < 0 || handle > 6) {
        draggedGizmoHandle = -1;
        return;
    }
    if (GFdoc* doc = document())
        doc->prepare3DEdit();
    collectVertexPositions(drag.savedPositions);
    drag.dragCentre = gizmoCentre();
    drag.translation = {};
    // The arrows and the centre never turn anything, but applyGizmoTransform builds a rotation for
    // them too; a unit axis with angle 0 makes it the identity.
    drag.rotationAxis = {0.0, 0.0, 1.0};
    drag.angle = 0.0;
    drag.moved = false;
    refreshProjector();
    drag.pixelSize = pixelWorldSize();
    // Ends a drag that cannot be carried out: without saved positions dragGizmo does nothing.
    auto refuse = [this] {
        discardDragData();
        draggedGizmoHandle = -1;
    };
    const qvx::Vec3 c = drag.dragCentre;
    if (handle <= 2) {
        drag.gizmoAxis = kUnitAxes[handle];
        drag.arrowLength = drag.pixelSize * 80.0;
        drag.arrowScreen = screenVector(projector_, c, c + drag.gizmoAxis * drag.arrowLength);
        if (!(drag.arrowScreen.length() >= 1.0))
            refuse();
        return;
    }
    // The centre handle needs no direction of its own; dragGizmo works it out from the camera
    // angles and the pixel size.
    if (handle == 3)
        return;
    drag.rotationAxis = kUnitAxes[handle - 4];
    double start = 0.0;
    // The angle under the press is kept, so that the ring turns by the difference and does not
    // jump to the mouse.
    if (gizmoRingAngle(point, start)) {
        drag.tangentMode = false;
        drag.startAngle = start;
        return;
    }
    // Seen edge-on: the ring is dragged along its tangent at the sample nearest the press.
    drag.tangentMode = true;
    const double r = drag.pixelSize * 140.0;
    qvx::Vec3 nearest;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int j = 0; j < 64; ++j) {
        const double t = j * 2.0 * std::numbers::pi / 64.0;
        const double a = r * std::cos(t), b = r * std::sin(t);
        const qvx::Vec3 sample = handle == 4 ? c + qvx::Vec3(0.0, a, b)
                                 : handle == 5 ? c + qvx::Vec3(a, 0.0, b)
                                               : c + qvx::Vec3(a, b, 0.0);
        const double d = pixelDistance(projector_.project(sample), point);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = sample;
        }
    }
    // The direction in which a point of the ring moves when the angle grows.
    qvx::Vec3 tangent = qvx::cross(drag.rotationAxis, nearest - c);
    if (!(tangent.length() >= 1e-12)) {
        refuse();
        return;
    }
    tangent /= tangent.length();
    // A step of one radius along the tangent matches a turn of one radian, so tangentLength is the
    // number of pixels for one radian. At 140 pixels, a drag of 70 along the tangent turns by 0.5
    // radian, about 29 degrees.
    const qvx::Vec2 screen = screenVector(projector_, nearest, nearest + tangent * r);
    drag.tangentLength = screen.length();
    if (!(drag.tangentLength >= 1.0)) {
        refuse();
        return;
    }
    drag.tangentScreen = screen / drag.tangentLength;
}

void CKovrelView::dragGizmo(QPoint point, Qt::KeyboardModifiers modifiers)
{
    const ModelEditScope edit(*this);
    if (drag.savedPositions.empty())
        return;
    const int handle = draggedGizmoHandle;
    // Travel is counted from the press and applied to the saved positions, so a step replaces the
    // one before instead of adding to it.
    const double dx = point.x() - pressPoint.x(), dy = point.y() - pressPoint.y();
    const double q = drag.pixelSize;
    if (handle == 3) {
        const double ax = camera_.rotationX * std::numbers::pi / 180.0, ay = camera_.rotationY * std::numbers::pi / 180.0;
        // Window y grows downwards, hence the minus sign. The two vectors below are the screen's
        // right and up directions in model space. With both camera angles 0 and q = 0.5, a move of
        // 10 pixels right and 20 up gives (5, 10, 0).
        const double m = -dy * q, o = dx * q;
        drag.translation = qvx::Vec3(std::cos(ay), 0.0, std::sin(ay)) * o +
                           qvx::Vec3(std::sin(ax) * std::sin(ay), std::cos(ax), -std::sin(ax) * std::cos(ay)) * m;
    } else if (handle >= 0 && handle <= 2) {
        const double l = drag.arrowScreen.length();
        // Pixels along the arrow, then scaled by model length per pixel. startGizmoDrag refused
        // arrows shorter than one pixel, so l is not zero here.
        const double travel = (dx * drag.arrowScreen.x + dy * drag.arrowScreen.y) / l * drag.arrowLength / l;
        drag.translation = drag.gizmoAxis * travel;
    } else if (handle >= 4 && handle <= 6) {
        if (drag.tangentMode) {
            drag.angle = (dx * drag.tangentScreen.x + dy * drag.tangentScreen.y) / drag.tangentLength;
        } else {
            refreshProjector();
            double a = 0.0;
            // Where the mouse gives no angle, the previous one stays. When atan2 jumps from pi to
            // -pi the difference shifts by a full turn, which yields the same rotation.
            if (gizmoRingAngle(point, a))
                drag.angle = a - drag.startAngle;
        }
        // The total angle is rounded to the nearest multiple of 15 degrees, not the single step:
        // 20 degrees gives 15 and 23 gives 30.
        if (modifiers & Qt::ShiftModifier)
            drag.angle = std::floor(drag.angle / kSnapStep + 0.5) * kSnapStep;
    } else {
        return;
    }
    drag.moved = true;
    applyGizmoTransform();
}

// Rotation by drag.angle about drag.rotationAxis, counter-clockwise when the axis points at the
// viewer. The axis must have length 1. For the Z axis it reduces to the rows (c, -s, 0), (s, c,
// 0), (0, 0, 1), and angle 0 gives the identity.
qvx::Mat3 CKovrelView::gizmoRotation() const
{
    const qvx::Vec3 a = drag.rotationAxis;
    const double c = std::cos(drag.angle), s = std::sin(drag.angle), t = 1.0 - c;
    qvx::Mat3 r;
    r(0, 0) = a.x * a.x * t + c;
    r(0, 1) = a.x * a.y * t - a.z * s;
    r(0, 2) = a.x * a.z * t + a.y * s;
    r(1, 0) = a.y * a.x * t + a.z * s;
    r(1, 1) = a.y * a.y * t + c;
    r(1, 2) = a.y * a.z * t - a.x * s;
    r(2, 0) = a.z * a.x * t - a.y * s;
    r(2, 1) = a.z * a.y * t + a.x * s;
    r(2, 2) = a.z * a.z * t + c;
    return r;
}

void CKovrelView::applyGizmoTransform()
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    if (doc == nullptr || doc->model == nullptr)
        return;
    // One formula serves all handles: a turn about the drag centre, then the move. On a ring the
    // translation is zero, on the arrows and the centre the angle is.
    const qvx::Mat3 r = gizmoRotation();
    const qvx::Vec3 c = drag.dragCentre, move = drag.translation;
    transformSaved(*doc->model, selectedObjects, drag.savedPositions, [&](const qvx::Vec3& p) {
        const qvx::Vec3 d = p - c;
        return qvx::Vec3(r(0, 0) * d.x + r(0, 1) * d.y + r(0, 2) * d.z, r(1, 0) * d.x + r(1, 1) * d.y + r(1, 2) * d.z,
                         r(2, 0) * d.x + r(2, 1) * d.y + r(2, 2) * d.z) +
               c + move;
    });
    ::updateGeometry(*doc->model);
    // Turning and moving leave the shape of the faces unchanged, so the parts are not laid again
    // as they are in dragScaleHandle.
    if (doc->pattern != nullptr)
        doc->model->updateDisplayPositions();
    update();
}

void CKovrelView::finishGizmoDrag()
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    // A drag that came back to its start, for example a turn snapped to 0, records nothing.
    if (doc != nullptr && doc->model != nullptr && drag.moved && (drag.angle != 0.0 || drag.translation.length() > 0.0)) {
        CModel& model = *doc->model;
        const qvx::Mat3 before = model.orientation;
        // A pure move changes neither the orientation nor the directions that shading depends on.
        // The orientation follows the turn just when the whole model was turned.
        if (drag.angle != 0.0) {
            if (selectedObjects.empty())
                premultiplyOrientation(model, gizmoRotation());
            model.computeVertexShading();
        }
        // Moving some of the objects changes how they lie to the rest, so the mirror edges are
        // linked again; moving the whole model keeps those relations.
        if (!selectedObjects.empty())
            model.linkMirrorEdges();
        if (doc->pattern == nullptr)
            doc->push3DUndo();
        else
            recordShapeStep(*doc, drag.savedPositions, before);
        coreUi().updateAllViews(kRepaintHint);
    }
    discardDragData();
    draggedGizmoHandle = -1;
    drag.moved = false;
    drag.angle = 0.0;
    drag.translation = {};
}

void CKovrelView::cancelGizmoDrag()
{
    const ModelEditScope edit(*this);
    GFdoc* doc = document();
    // Without a drag step the vertices still hold their saved positions, and there is nothing to
    // write back.
    if (doc != nullptr && doc->model != nullptr && drag.moved) {
        writeSaved(*doc->model, drag.savedPositions);
        ::updateGeometry(*doc->model);
        if (doc->pattern != nullptr)
            doc->model->updateDisplayPositions();
    }
    discardDragData();
    draggedGizmoHandle = -1;
    drag.moved = false;
    drag.angle = 0.0;
    drag.translation = {};
    update();
}
