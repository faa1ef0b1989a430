// Mouse and keyboard input of the 3D view: camera moves, hover highlights, clicks of the 3D
// tools and of the 2D tools that act through the 3D view.

#include <GL/gl.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QUrl>

#include <algorithm>
#include <cmath>

#ifdef PLIVOTA_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

#include "core/document/Document.h"
#include "core/document/PartConnectivity.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "view3d/EdgeTools.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

constexpr int kRepaintHint = 0;
constexpr int kPartsJoinedHint = 9;
constexpr int kPartsMenu = 119;
constexpr int kStringOtherObject = 150;
constexpr int kStringMeasureInches = 391;
constexpr int kStringMeasureMillimetres = 392;
// Zoom limits for the wheel and the Alt drag. The lower one must stay above zero, since the wheel
// takes its logarithm and zoomKeepingPoint divides by the old zoom.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 5000.0;

GFdoc* currentDocument() { return g_pGFdoc; }
bool hasModel() { return g_pGFdoc != nullptr && g_pGFdoc->model != nullptr; }
bool hasPattern() { return hasModel() && g_pGFdoc->pattern != nullptr; }

void clearCheckedFaces(CPattern* pattern)
{
    for (TKpart* part : pattern->parts)
        for (CFace* face : part->faces)
            face->highlighted = false;
}

} // namespace

// Compares squared distances: up to 3 pixels counts as a click. A move of (2, 2) gives 8 and is a
// click; (3, 1) gives 10 and is a drag.
bool CKovrelView::isClick(QPoint press, QPoint release)
{
    const int dx = release.x() - press.x(), dy = release.y() - press.y();
    return dx * dx + dy * dy <= 9;
}

// --- Qt events ---------------------------------------------------------------------------------

bool CKovrelView::event(QEvent* e)
{
    // The arrow keys, Esc and Space belong to the view while it has the focus.
    if (e->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
            key == Qt::Key_Escape || key == Qt::Key_Space) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // firing a shortcut bound to it, so OnKeyDown gets to see it.
            e->accept();
            return true;
        }
    }
    return QOpenGLWidget::event(e);
}

void CKovrelView::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    switch (e->button()) {
    case Qt::LeftButton: OnLButtonDown(e->modifiers(), p); break;
    case Qt::RightButton: OnRButtonDown(p); break;
    case Qt::MiddleButton: OnMButtonDown(p); break;
    default: QOpenGLWidget::mousePressEvent(e); break;
    }
}

void CKovrelView::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        OnLButtonUp(e->modifiers(), p);
    else if (e->button() == Qt::RightButton)
        OnRButtonUp(p, e->globalPosition().toPoint());
    else
        QOpenGLWidget::mouseReleaseEvent(e);
}

// Qt sends a double click in place of the second press. The left branch does not set buttonDown,
// so OnLButtonUp ignores the release that follows and nothing is handled twice.
void CKovrelView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDblClk(e->modifiers(), e->position().toPoint());
    else
        mousePressEvent(e); // a quick second right or middle press is a press
}

void CKovrelView::mouseMoveEvent(QMouseEvent* e)
{
    OnMouseMove(e->modifiers(), e->buttons(), e->position().toPoint());
}

void CKovrelView::wheelEvent(QWheelEvent* e)
{
    OnMouseWheel(e->angleDelta().y(), e->position().toPoint());
    e->accept();
}

void CKovrelView::keyPressEvent(QKeyEvent* e)
{
    if (!e->isAutoRepeat()) {
        if (e->key() == Qt::Key_X)
            xKeyDown = true;
        if (e->key() == Qt::Key_Y)
            yKeyDown = true;
    }
    OnKeyDown(e->key());
}

void CKovrelView::keyReleaseEvent(QKeyEvent* e)
{
    // Qt reports a held key as repeated release and press pairs. Dropping the repeats keeps the X
    // and Y flags set until the real release and forwards Space just once.
    if (e->isAutoRepeat())
        return;
    if (e->key() == Qt::Key_X)
        xKeyDown = false;
    if (e->key() == Qt::Key_Y)
        yKeyDown = false;
    OnKeyUp(e->key(), e->modifiers());
}

void CKovrelView::focusOutEvent(QFocusEvent* e)
{
    // A key released in another window never reaches the view.
    xKeyDown = yKeyDown = false;
    QOpenGLWidget::focusOutEvent(e);
}

// --- buttons -----------------------------------------------------------------------------------

void CKovrelView::OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point)
{
    // The press only decides what a drag will do, in order of priority: an axis, scale or gizmo
    // handle under the cursor, then a Shift rubber band, else a camera move. Selection and tool
    // clicks wait for OnLButtonUp, which can tell a click from a drag.
    const ModelEditScope edit(*this);
    buttonDown = true;
    pressPoint = point;
    lastPoint = point;
    // Tests the axis again at the press point, as grabbedVertexAxis may be left over from an
    // earlier hover position. The test below reads it.
    if (g_modelEditMode == 4 && g_shapeEditTool == 0 && selectedVertex != nullptr) {
        hoveredVertex = nullptr;
        hoverVertexAxis(point);
    }
    bool scaleTaken = false, gizmoTaken = false;
    if (g_modelEditMode == 5 && hasModel()) {
        // A negative index means no handle was hit. Otherwise the index marks the running drag for
        // OnMouseMove, OnLButtonUp and the Esc key.
        draggedScaleHandle = pickScaleHandle(point);
        if (draggedScaleHandle >= 0)
            startScaleDrag();
        scaleTaken = draggedScaleHandle >= 0;
    }
    if (g_modelEditMode == 6 && hasModel()) {
        draggedGizmoHandle = pickGizmoHandle(point);
        if (draggedGizmoHandle >= 0)
            startGizmoDrag(point);
        gizmoTaken = draggedGizmoHandle >= 0;
    }
    if ((g_modelEditMode == 4 && selectedVertex != nullptr && grabbedVertexAxis != 0) || scaleTaken || gizmoTaken) {
        rubberBandActive = false;
        return;
    }
    if (hasModel() && (g_modelEditMode == 5 || g_modelEditMode == 6) && (modifiers & Qt::ShiftModifier)) {
        rubberBandActive = true;
        rubberBandStartX = rubberBandX = point.x();
        rubberBandStartY = rubberBandY = point.y();
        return;
    }
    rubberBandActive = false;
    // Ctrl and Alt drags pan and zoom, so they leave the rotation centre alone; a plain press may
    // start a rotation.
    if (hasModel() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        setRotationCentreAt(point.x(), point.y());
}

void CKovrelView::OnLButtonUp(Qt::KeyboardModifiers modifiers, QPoint point)
{
    const ModelEditScope edit(*this);
    if (!hasModel() || !buttonDown)
        return;
    buttonDown = false;
    // A handle drag is finished whatever its length, so this comes before the click test;
    // otherwise a tiny handle move would count as a click on an object.
    if (draggedScaleHandle >= 0) {
        finishScaleDrag();
        setupCamera();
        update();
        return;
    }
    if (draggedGizmoHandle >= 0) {
        finishGizmoDrag();
        setupCamera();
        update();
        return;
    }
    const bool click = isClick(pressPoint, point);
    if (rubberBandActive) {
        rubberBandActive = false;
        if (click)
            clickSelectObject(modifiers, point);
        else
            selectObjectsInBand(pressPoint, point);
        return;
    }
    if (!click) {
        if (!hasPattern() && g_modelEditMode == 4 && g_shapeEditTool == 0 && vertexMoved)
            finishVertexDrag();
        return;
    }
    if (g_modelEditMode == 5 || g_modelEditMode == 6) {
        clickSelectObject(modifiers, point);
        return;
    }
    // Part selection comes before the viewer mode test, so it works there too; the tools below it
    // do not.
    if (hasPattern() && (g_editMode == 1 || g_editMode == 6)) {
        selectPartByFace(modifiers, point);
        return;
    }
    if (viewerMode)
        return;
    if (hasPattern()) {
        if (g_editMode == 4)
            joinOrSplitAtHoveredEdge();
        else if (g_editMode == 8)
            measureClick(modifiers, point);
        return;
    }
    if (g_modelEditMode == 4) {
        applyShapeEditClick(point);
        return;
    }
    if (g_edgeSelectMethod == 0)
        toggleHoveredEdge();
    else
        clickPathVertex(point);
}

void CKovrelView::OnLButtonDblClk(Qt::KeyboardModifiers, QPoint point)
{
    const ModelEditScope edit(*this);
    GFdoc* doc = currentDocument();
    if (hasPattern()) {
        if (g_editMode == 6 || g_editMode == 1) {
            clearCheckedFaces(doc->pattern);
            if (CFace* face = pickFace(point.x(), point.y()); face != nullptr && face->part != nullptr) {
                doc->selectOnly(face->part);
                face->highlighted = true;
                coreUi().updateAllViews(kRepaintHint);
            }
        }
        return;
    }
    // The first click of the pair may already have toggled the hovered edge through OnLButtonUp,
    // with its own undo step; the loop is marked on top of that.
    if (g_edgeSelectMethod == 0 && !viewerMode && hasModel())
        selectEdgeLoop(point);
}

void CKovrelView::OnRButtonDown(QPoint point)
{
    buttonDown = true;
    pressPoint = point;
    lastPoint = point;
}

void CKovrelView::OnRButtonUp(QPoint point, QPoint globalPoint)
{
    if (!viewerMode && hasPattern() && isClick(pressPoint, point)) {
        const ModelEditScope edit(*this);
        showPartsMenu(globalPoint);
    }
}

void CKovrelView::showPartsMenu(QPoint globalPoint)
{
    if (host_ == nullptr)
        return;
    if (QMenu* menu = host_->contextMenu(kPartsMenu)) {
        const QSize size = menu->sizeHint();
        menu->popup(globalPoint - QPoint(size.width() / 2, 0)); // centred on the cursor
    }
}

void CKovrelView::OnMButtonDown(QPoint point)
{
    lastPoint = point;
}

// --- moves -------------------------------------------------------------------------------------

double CKovrelView::pixelAtCentreDepth() const
{
    // By similar triangles, the width 2b at distance 0.1 x nearPlaneFactor is scaled to the eye's
    // distance and divided by the pixels across. With eyeOffset.z -1000, both factors 1 and a
    // width of 800, b is 0.05 and a pixel is worth 100 / 80 = 1.25 units.
    const double b = 0.05 * camera_.perspectiveFactor();
    if (clientWidth_ <= 0)
        return 0.0;
    return std::fabs(camera_.eyeOffset.z) * 2.0 * b / (0.1 * camera_.nearPlaneFactor * clientWidth_);
}

void CKovrelView::panBy(QPoint point)
{
    const double s = pixelAtCentreDepth();
    camera_.panX += (point.x() - lastPoint.x()) * s;
    camera_.panY += (lastPoint.y() - point.y()) * s;
    lastPoint = point;
    setupCamera();
    update();
}

// Shifts the pan so the spot under the anchor stays there while offsets from the centre grow by
// newZoom / oldZoom. With panX and eyeOffset.x 0 and an anchor 100 pixels right of the centre at
// 1.25 units each, going from zoom 1 to 2 gives k = -1 and panX = -125: the spot moves out to 250
// and back to 125. The caller must run setupCamera afterwards.
void CKovrelView::zoomKeepingPoint(double newZoom, QPoint anchor)
{
    const double oldZoom = camera_.zoom;
    camera_.zoom = newZoom;
    if (newZoom == oldZoom || oldZoom == 0.0)
        return;
    const double k = 1.0 - newZoom / oldZoom;
    const double s = pixelAtCentreDepth();
    const int halfWidth = clientWidth_ / 2, halfHeight = clientHeight_ / 2;
    camera_.panX += ((anchor.x() - halfWidth) * s - camera_.eyeOffset.x - camera_.panX) * k;
    camera_.panY += ((halfHeight - anchor.y()) * s - camera_.eyeOffset.y - camera_.panY) * k;
}

void CKovrelView::rotateBy(QPoint point)
{
    if (!buttonDown)
        return;
    const double dx = (point.x() - lastPoint.x()) * camera_.rotationDragSpeed;
    const double dy = (point.y() - lastPoint.y()) * camera_.rotationDragSpeed;
    // Equal flags mean neither or both keys are held, and the drag turns about both axes. X alone
    // keeps the horizontal movement, which changes rotationY; Y alone keeps the vertical one,
    // which changes rotationX.
    const bool both = xKeyDown == yKeyDown;
    if (xKeyDown || both)
        camera_.rotationY += dx;
    if (yKeyDown || both)
        camera_.rotationX += dy;
    lastPoint = point;
    setupCamera();
    update();
}

// Tries the meanings of a move from the most specific to the least: band, handle drag, pan, zoom,
// rotation, then hover. Steps are measured from lastPoint, so a branch that uses a step must store
// the new point, or the next move would count the same distance twice.
void CKovrelView::OnMouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point)
{
    if (!hasModel())
        return;
    if (rubberBandActive) {
        rubberBandX = point.x();
        rubberBandY = point.y();
        update();
        return;
    }
    const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton, middle = buttons & Qt::MiddleButton;
    const bool ctrl = modifiers & Qt::ControlModifier, alt = modifiers & Qt::AltModifier;
    if (left) {
        // Handle drags are tested before the Ctrl and Alt combinations, so a modifier held during
        // a gizmo drag reaches dragGizmo instead of panning or zooming.
        if (g_modelEditMode == 5 && draggedScaleHandle >= 0) {
            dragScaleHandle(point);
            lastPoint = point;
            return;
        }
        if (g_modelEditMode == 6 && draggedGizmoHandle >= 0) {
            dragGizmo(point, modifiers);
            lastPoint = point;
            return;
        }
    }
    if (middle || (right && ctrl) || (left && ctrl) || (right && left)) {
        panBy(point);
        return;
    }
    if (alt && (right || left)) {
        // Right and down zoom in, 100 pixels adding 1: from zoom 2, a move of 30 right and 20 down
        // gives 2.5. The anchor below is the press point, so the zoom centre does not wander with
        // the cursor.
        const double zoom = std::clamp((point.x() - lastPoint.x() + point.y() - lastPoint.y()) / 100.0 + camera_.zoom,
                                       kMinZoom, kMaxZoom);
        lastPoint = point;
        zoomKeepingPoint(zoom, pressPoint);
        setupCamera();
        update();
        return;
    }
    if (right) {
        rotateBy(point);
        return;
    }
    if (viewerMode) {
        if (left) {
            rotateBy(point);
            return;
        }
        if (hasPattern()) {
            CHalfEdge* corner = pickCorner(point.x(), point.y());
            if (corner != hoveredCorner) {
                hoveredCorner = corner;
                update();
            }
        }
        lastPoint = point;
        return;
    }
    if (left) {
        if (g_modelEditMode == 4 && g_shapeEditTool == 0 && selectedVertex != nullptr && grabbedVertexAxis != 0) {
            vertexDragStep(point);
            update();
            lastPoint = point;
            return;
        }
        rotateBy(point);
        return;
    }
    // Hover.
    if (g_modelEditMode == 5) {
        hoverScaleHandle(point);
    } else if (g_modelEditMode == 6) {
        hoverGizmo(point);
    } else if (hasPattern()) {
        if (g_editMode == 4)
            hoverPatternEdge(point);
        else if (g_editMode == 8)
            measureHover(modifiers, point);
        else
            return;
    } else {
        if (g_modelEditMode == 0)
            return;
        hoverForTool(point);
    }
    lastPoint = point;
}

// The mode and tool decide whether an edge, a vertex or a face is looked for. A repaint is asked
// for only when the hovered element or axis changes, since mouse moves arrive far more often than
// that. toggleHoveredEdge later acts on the edge stored here.
void CKovrelView::hoverForTool(QPoint point)
{
    const int x = point.x(), y = point.y();
    if (g_modelEditMode == 1 || g_modelEditMode == 3) {
        if (g_edgeSelectMethod == 0) {
            CEdge* edge = pickEdge(x, y);
            if (edge != hoveredEdge) {
                hoveredEdge = edge;
                update();
            }
        } else {
            CVertex* vertex = pickVertex(x, y);
            if (vertex != hoveredVertex) {
                hoveredVertex = vertex;
                update();
            }
        }
    } else if (g_modelEditMode == 4) {
        if (g_shapeEditTool == 0) {
            CVertex* vertex = pickVertex(x, y);
            if (vertex != hoveredVertex) {
                hoveredVertex = vertex;
                update();
            }
            if (selectedVertex != nullptr) {
                const int axis = grabbedVertexAxis;
                hoverVertexAxis(point);
                if (axis != grabbedVertexAxis)
                    update();
            }
        } else if (g_shapeEditTool >= 1 && g_shapeEditTool <= 3) {
            CEdge* edge = pickEdge(x, y);
            if (edge != hoveredEdge) {
                hoveredEdge = edge;
                update();
            }
        } else if (g_shapeEditTool == 4) {
            CFace* face = pickFace(x, y);
            if (face != hoveredFace) {
                hoveredFace = face;
                update();
            }
        }
    }
}

void CKovrelView::hoverPatternEdge(QPoint point)
{
    CEdge* edge = pickPatternEdge(point.x(), point.y());
    // The early return keeps the signal from being repeated along one edge. Leaving an edge is a
    // change too, and sends null to the pattern view.
    if (edge == hoveredEdge)
        return;
    hoveredEdge = edge;
    update();
    // The pattern view shows the same edge while it is hovered here.
    viewSignals().sendHoverEdge(edge != nullptr ? edge->halfEdgeA : nullptr);
}

// --- wheel -------------------------------------------------------------------------------------

void CKovrelView::OnMouseWheel(int delta, QPoint point)
{
    if (!rect().contains(point)) {
        if (host_ != nullptr)
            if (QWidget* patternView = host_->pane(1);
                patternView != nullptr && patternView->rect().contains(patternView->mapFromGlobal(mapToGlobal(point))))
                patternView->setFocus();
        return;
    }
    const double z = std::clamp(camera_.zoom, kMinZoom, kMaxZoom);
    // t is the zoom's place between the limits on a logarithmic scale, 0 to 1. It shrinks the step
    // from 15% per 120 of delta at the smallest zoom to 3.75% at the largest. At zoom 1, t is
    // about 0.35 and the step about 11%, giving 1.11 with bZoomWheelInvert set and 0.89 without.
    const double t = std::clamp((std::log(z) - std::log(kMinZoom)) / (std::log(kMaxZoom) - std::log(kMinZoom)), 0.0, 1.0);
    const double r = bZoomWheelInvert ? 1.0 : -1.0;
    const double zoom = std::clamp(camera_.zoom * (1.0 + (1.0 - 0.75 * t) * delta * r * 0.00125), kMinZoom, kMaxZoom);
    if (hasModel())
        zoomKeepingPoint(zoom, point);
    else
        camera_.zoom = zoom;
    setupCamera();
    update();
}

// --- keys --------------------------------------------------------------------------------------

void CKovrelView::OnKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Escape: {
        const ModelEditScope edit(*this);
        // One press of Esc takes back one layer: a running scale drag, else the object selection,
        // else the mode's command is run. The selection is left alone during a gizmo drag, so that
        // the drag itself is cancelled first.
        if (draggedScaleHandle >= 0) {
            cancelScaleDrag();
            update();
        } else if ((g_modelEditMode == 5 || g_modelEditMode == 6) && draggedGizmoHandle < 0 && !selectedObjects.empty()) {
            selectedObjects.clear();
            update();
        } else if (g_modelEditMode == 5) {
            if (host_ != nullptr)
                host_->runCommand(33014);
        } else if (draggedGizmoHandle >= 0) {
            cancelGizmoDrag();
            update();
        } else if (g_modelEditMode == 6) {
            if (host_ != nullptr)
                host_->runCommand(33020);
        }
        return;
    }
    case Qt::Key_Left: camera_.rotationY -= 5.0; break;
    case Qt::Key_Right: camera_.rotationY += 5.0; break;
    case Qt::Key_Up: camera_.rotationX -= 5.0; break;
    case Qt::Key_Down: camera_.rotationX += 5.0; break;
    default: return;
    }
    setupCamera();
    update();
}

void CKovrelView::OnKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    const ModelEditScope edit(*this);
    if (key == Qt::Key_Escape) {
        // Forgets a path's start vertex and a first measuring point, so the next click of either
        // tool starts afresh.
        selectedVertex = nullptr;
        measureFirstValid = false;
        update();
    } else if (key == Qt::Key_Space && host_ != nullptr) {
        if (QWidget* patternView = host_->pane(1)) {
            // This view takes Space while it has the focus, so the release is relayed to the
            // pattern pane. sendEvent delivers before returning, so the event can live on the
            // stack.
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, modifiers, QStringLiteral(" "));
            QCoreApplication::sendEvent(patternView, &release);
        }
    }
}

void CKovrelView::playPickSound()
{
    if (!bSoundForPick)
        return;
    // Beside the program in the build tree, in share/plivota6 when installed.
    const QString path = QString::fromStdString(getModuleDirectory()) + QStringLiteral("sound/pick.wav");
    // A missing sound file just means silence. The name is appended without a separator, so
    // getModuleDirectory must return a path ending in one.
    if (!QFileInfo::exists(path))
        return;
#ifdef PLIVOTA_HAVE_MULTIMEDIA
    static QSoundEffect* effect = nullptr;
    if (effect == nullptr) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
#endif
}

// --- 2D tools through the 3D view --------------------------------------------------------------

void CKovrelView::selectPartByFace(Qt::KeyboardModifiers modifiers, QPoint point)
{
    const ModelEditScope edit(*this);
    GFdoc* doc = currentDocument();
    clearCheckedFaces(doc->pattern);
    CFace* face = pickFace(point.x(), point.y());
    if (face == nullptr || face->part == nullptr) {
        // A click that hits no part clears the selection in mode 1 or in viewer mode; in mode 6
        // outside the viewer the selection stays.
        if (g_editMode == 1 || viewerMode) {
            doc->clearSelection(true);
            clearCheckedFaces(doc->pattern);
        }
    } else {
        doc->selectionFrom3D = true;
        TKpart* part = face->part;
        if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (part->selected)
                doc->removeFromSelection(part);
            else
                doc->addToSelection(part, true);
        } else {
            doc->selectOnly(part);
        }
    }
    coreUi().updateAllViews(kRepaintHint);
}

void CKovrelView::joinOrSplitAtHoveredEdge()
{
    const ModelEditScope edit(*this);
    CEdge* edge = hoveredEdge;
    if (edge == nullptr || edge->halfEdgeA == nullptr)
        return;
    hoveredEdge = nullptr;
    GFdoc* doc = currentDocument();
    CHalfEdge* side = edge->halfEdgeA;
    CPartEdge* partEdge = side->partEdge;
    if (partEdge == nullptr)
        return;
    // One click works both ways: a side with a joined partner is split there, one without is
    // joined.
    if (side->joined != nullptr)
        splitPartAtEdge(doc->pattern, partEdge, -1.0);
    else
        joinPartsAtEdge(doc->pattern, partEdge);
    doc->pushUndo(0);
    doc->model->updateDisplayPositions();
    coreUi().updateAllViews(kPartsJoinedHint);
    classifyFoldLines(doc->pattern);
}

// Finds the surface point under a pixel. out is written even when nothing was hit, so callers must
// go by the return value. unproject needs the view's context current; before that context is ready
// the answer is false.
bool CKovrelView::surfacePointAt(QPoint point, qvx::Vec3& out)
{
    if (!contextReady_)
        return false;
    refreshProjector();
    bool hit = false;
    makeCurrent();
    out = projector_.unproject(point.x(), point.y(), hit);
    doneCurrent();
    return hit;
}

// Prefers a vertex, whose exact position makes a precise end point, and falls back to the surface
// under the cursor. Shift turns the snapping off. measureClick follows the same rule, so a click
// takes the point shown here.
void CKovrelView::measureHover(Qt::KeyboardModifiers modifiers, QPoint point)
{
    hoveredVertex = nullptr;
    measureSurfaceValid = false;
    if (!(modifiers & Qt::ShiftModifier))
        hoveredVertex = pickVertex(point.x(), point.y());
    if (hoveredVertex != nullptr) {
        measureSurface = hoveredVertex->pos();
        measureSurfaceValid = true;
    } else {
        measureSurfaceValid = surfacePointAt(point, measureSurface);
    }
    update();
}

void CKovrelView::measureClick(Qt::KeyboardModifiers modifiers, QPoint point)
{
    qvx::Vec3 p;
    CVertex* vertex = (modifiers & Qt::ShiftModifier) ? nullptr : pickVertex(point.x(), point.y());
    if (vertex != nullptr)
        p = vertex->pos();
    else if (!surfacePointAt(point, p))
        return;
    // The first click only stores its point; the second measures from it. Both are kept unscaled,
    // and patternScale is applied just for the message.
    if (!measureFirstValid) {
        measureFirst = p;
        measureFirstValid = true;
        update();
        return;
    }
    measureSecond = p;
    measureSecondValid = true;
    const double s = currentDocument()->pattern->patternScale;
    const qvx::Vec3 a = measureFirst * s, b = measureSecond * s;
    const double d = qvx::distance(measureFirst, measureSecond) * s;
    update();
    if (iLengthUnitID == 1) {
        // Converting a non-finite or too large double to int is undefined, so such a distance
        // becomes 0; 2e9 lies just under the int limit of about 2.147e9. A distance of 50.8 gives
        // 2 inches and the whole number 50.
        const double whole = std::isfinite(d) && std::fabs(d) < 2e9 ? d : 0.0;
        showMessage(kStringMeasureInches, MsgButtons::Ok, MsgIcon::Information,
                    {a.x, a.y, a.z, b.x, b.y, b.z, d / 25.4, static_cast<int>(whole)});
    } else {
        showMessage(kStringMeasureMillimetres, MsgButtons::Ok, MsgIcon::Information,
                    {a.x, a.y, a.z, b.x, b.y, b.z, d});
    }
    measureFirstValid = measureSecondValid = measureSurfaceValid = false;
    update();
}

// --- edge tools --------------------------------------------------------------------------------

void CKovrelView::toggleHoveredEdge()
{
    const ModelEditScope edit(*this);
    CEdge* edge = hoveredEdge;
    if (edge == nullptr)
        return;
    hoveredEdge = nullptr;
    // prepare3DEdit comes before the change and push3DUndo after it; the path and loop tools keep
    // the same order.
    currentDocument()->prepare3DEdit();
    toggleEdgeForTool(edge, g_modelEditMode, g_selectSymmetricEdges);
    playPickSound();
    currentDocument()->push3DUndo();
    update();
}

// Two clicks make a path: the first stores its vertex in selectedVertex, the second, on the same
// object, asks for the shortest way between them. Clicking the start again cancels it; a vertex of
// another object brings a message and keeps the start.
void CKovrelView::clickPathVertex(QPoint point)
{
    const ModelEditScope edit(*this);
    CVertex* vertex = pickVertex(point.x(), point.y());
    if (vertex == nullptr)
        return;
    CModelObject* object = vertexObject(vertex);
    if (object == nullptr)
        return; // a vertex of no face has no object to search
    if (selectedVertex == nullptr) {
        selectedVertex = vertex;
        hoveredVertex = nullptr;
        update();
        return;
    }
    if (object != vertexObject(selectedVertex)) {
        showMessage(kStringOtherObject, MsgButtons::Ok);
        return;
    }
    if (vertex == selectedVertex) {
        selectedVertex = nullptr;
        update();
        return;
    }
    currentDocument()->prepare3DEdit();
    // An undo step is pushed only if a path was found; the start is dropped either way, so the
    // next path needs two new clicks.
    if (findShortestEdgePath(object, selectedVertex, vertex, g_modelEditMode)) {
        currentDocument()->push3DUndo();
    }
    selectedVertex = nullptr;
    hoveredVertex = nullptr;
    update();
}

void CKovrelView::selectEdgeLoop(QPoint point)
{
    const ModelEditScope edit(*this);
    // Picks the edge afresh, since the first click's toggle may have cleared hoveredEdge.
    CEdge* edge = pickEdge(point.x(), point.y());
    if (edge == nullptr)
        return;
    GFdoc* doc = currentDocument();
    doc->prepare3DEdit();
    markEdgeLoop(*doc->model, edge);
    doc->push3DUndo();
    hoveredEdge = nullptr;
    coreUi().updateAllViews(kRepaintHint);
}
