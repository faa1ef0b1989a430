#pragma once

// The 3D model view: the left pane of the main window. It draws the current document's model
// with fixed-function OpenGL through an orbit camera, writes the size labels over the frame and
// reacts to the document's update hints.

#include <array>
#include <memory>
#include <vector>

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>

#include "view3d/Camera.h"
#include "view3d/DragTools.h"
#include "view3d/Overlays.h"

class GFdoc;
class CModel;
class CModelObject;
class CFace;
class CEdge;
class CHalfEdge;
class CVertex;
class TKpart;
class QOpenGLFramebufferObject;
class ViewHost;
class KeptGeometry;
struct KovrelDrawBuffers;
struct ModelGeometryKey;

// The surface format every OpenGL view of the program uses: compatibility profile (the views
// draw with the fixed-function pipeline), 24-bit depth, 8-bit stencil, no multisampling.
QSurfaceFormat programSurfaceFormat();

// True when the part counts as selected: its own flag or that of its outermost group.
bool isPartSelected(TKpart* part);
// The outermost group's flag alone (the part's own flag when it is not grouped).
bool isPartGroupSelected(TKpart* part);

class CKovrelView : public QOpenGLWidget {
    Q_OBJECT
public:
    // `host` is the main window (may be null in tests). The view follows the program's update
    // hints from then on.
    explicit CKovrelView(ViewHost* host = nullptr, QWidget* parent = nullptr);
    ~CKovrelView() override;

    ViewHost* host() const { return host_; }

    // Reacts to a document update hint (2 camera, 3/10 reset, 6/8/15 picks and camera,
    // 11 view from below, 13 picks, 14 texture filter, 1000 new document; others repaint).
    void OnUpdate(int hint);

    // The model's faces and edges are kept in buffer objects between frames. They are built
    // again after any update hint, edit or pick in the view, and whenever what they were built
    // from differs; a camera move draws them as they are.
    void invalidateModelBuffers();
    // How many times the kept faces or edges were built.
    int modelBufferBuilds() const { return modelBufferBuilds_; }
    // Memory the view keeps for drawing the model between frames: the buffer objects' stores
    // and the vertex arrays it fills.
    std::size_t modelBufferBytes() const;
    // The first frame of a newly opened large model (at least kOpeningFrameFaces faces drawn)
    // draws the faces seen from outside alone, those of them that face the camera, from memory
    // filled for that frame only; the kept buffers, the sides seen from inside and the size frame
    // with its labels follow in a frame of their own right after it.
    static constexpr std::size_t kOpeningFrameFaces = 50000;
    // Under a software renderer the kept faces go in flushed calls of at most this many vertices.
    static constexpr int kKeptFaceSlice = 3 * 16384;
    // Off: the opening frame sends all those faces and leaves the ones seen from behind to
    // OpenGL's culling alone (the tests draw it both ways).
    static inline bool openingFrameSkipsBacks = true;
    // True while that next frame is still to come.
    bool insideFacesPending() const { return insidePending_; }

    // --- camera ---
    // Applies the camera: the frustum for the client size and the modelview for the model.
    void setupCamera();
    // Default eye, zoom and angles, the rotation centre at the model's centre (no set-up).
    void resetCamera();
    // Turns the camera to the angles (degrees) in ten timer ticks along the shorter way.
    void glideRotationTo(double targetX, double targetY);
    // Model length of one pixel at the model centre (0 when unknown); uses the cached matrices.
    double pixelWorldSize() const;
    // Moves the rotation centre to the surface point under the window point (or the model centre
    // on the background) without moving the picture.
    void setRotationCentreAt(int x, int y);
    // Centres and zooms the camera on the document's reference model.
    void frameReferenceModel();
    // Centres and zooms the camera on the document's model, keeping the angles.
    void frameModel();
    // The viewing angle (0..100, 25 by default) that sets the perspective.
    void setViewingAngle(double angle) { camera_.viewingAngle = angle; }
    double viewingAngle() const { return camera_.viewingAngle; }

    CameraState& camera() { return camera_; }
    const CameraState& camera() const { return camera_; }
    const CameraGlide& glide() const { return glide_; }
    const QTimer& glideTimer() const { return glideTimer_; }
    GLProjector& projector() { return projector_; }
    // The matrices setupCamera applied last.
    const GLMatrix& appliedModelview() const { return modelview_; }
    const GLMatrix& appliedProjection() const { return projection_; }
    bool hasAppliedFrustum() const { return frustumValid_; }

    // Copies the applied matrices and the client viewport into the projector's cache.
    void refreshProjector();

    // --- picking (window points, y from the top) ---
    // The face drawn at the pixel: every face of the visible objects in its own colour into an
    // offscreen framebuffer (the shown frame and its depth stay as they are); null on the
    // background.
    CFace* pickFace(int x, int y);
    CEdge* pickEdge(int x, int y);
    CVertex* pickVertex(int x, int y);
    CHalfEdge* pickCorner(int x, int y);
    CEdge* pickPatternEdge(int x, int y);

    // --- helpers drawn over the model ---
    // The selection box of the Scale tool (all objects or the selected ones).
    void updateSelectionBox();
    const SelectionBox& selectionBox() const { return selectionBox_; }
    // Position and outward direction of scale handle 0..5; false when it does not exist.
    bool getScaleHandle(int handle, qvx::Vec3& position, qvx::Vec3& direction);
    // The move/rotate gizmo's centre.
    qvx::Vec3 gizmoCentre() const;

    // --- picking state (hover and selection marks) ---
    void clearPickState();

    // --- drag tools: Move Vertex, shape-edit clicks, Scale and Move/Rotate by dragging ---
    // Move Vertex: the arrow of the selected vertex under the point (grabbedVertexAxis).
    void hoverVertexAxis(QPoint point);
    void finishVertexDrag();
    // The click of Simple Shape Editing (the hovered element of the last move).
    void applyShapeEditClick(QPoint point);
    // Objects of the Scale and Move/Rotate tools: a click, the rubber band, hidden ones dropped.
    void clickSelectObject(Qt::KeyboardModifiers modifiers, QPoint point);
    void selectObjectsInBand(QPoint pressPoint, QPoint point);
    void dropHiddenFromSelection();
    const std::vector<CModelObject*>& selectedObjectSet() const { return selectedObjects; }
    // Scale by dragging: the handle under the point (-1 none) and the drag from press to release.
    int pickScaleHandle(QPoint point);
    void startScaleDrag();
    void dragScaleHandle(QPoint point);
    void finishScaleDrag();
    void cancelScaleDrag();
    // Move/rotate by dragging: the gizmo handle under the point (-1 none) and its drag.
    int pickGizmoHandle(QPoint point);
    void startGizmoDrag(QPoint point);
    bool gizmoRingAngle(QPoint point, double& angle);
    void dragGizmo(QPoint point, Qt::KeyboardModifiers modifiers);
    qvx::Mat3 gizmoRotation() const;
    void applyGizmoTransform();
    void finishGizmoDrag();
    void cancelGizmoDrag();
    bool isGizmoHandleHighlighted(int handle) const;
    // Puts the part boxes and 2D corners saved at the start of a scale drag back.
    void restorePartPositions();
    DragToolState drag;

    // --- mouse and keys (modifiers and buttons as the event gives them) ---
    void OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point);
    void OnLButtonUp(Qt::KeyboardModifiers modifiers, QPoint point);
    void OnLButtonDblClk(Qt::KeyboardModifiers modifiers, QPoint point);
    void OnRButtonDown(QPoint point);
    void OnRButtonUp(QPoint point, QPoint globalPoint);
    void OnMButtonDown(QPoint point);
    void OnMouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point);
    void OnMouseWheel(int delta, QPoint point);
    void OnKeyDown(int key);
    void OnKeyUp(int key, Qt::KeyboardModifiers modifiers);
    // Plays sound/pick.wav beside the program when "bSoundForPick" is on.
    void playPickSound();

    // --- edge tools before unfolding ---
    void toggleHoveredEdge();
    void clickPathVertex(QPoint point);
    void selectEdgeLoop(QPoint point);

    // A release this close to the press (squared pixels) is a click.
    static bool isClick(QPoint press, QPoint release);

    // Model points where the three size labels stand (set while the dimension frame is drawn).
    void setLabelAnchors(const std::array<qvx::Vec3, 3>& anchors);

    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }

    // Hover and pick state read by the drawing (written by the input code).
    CFace* hoveredFace = nullptr;
    CEdge* hoveredEdge = nullptr;
    CHalfEdge* hoveredCorner = nullptr;
    CVertex* hoveredVertex = nullptr;
    CVertex* selectedVertex = nullptr;
    // 3D measure: first and second point and the surface point under the cursor.
    qvx::Vec3 measureFirst, measureSecond, measureSurface;
    bool measureFirstValid = false, measureSecondValid = false, measureSurfaceValid = false;
    // Rubber band of the object selection: start and current window corners.
    bool rubberBandActive = false;
    int rubberBandStartX = 0, rubberBandStartY = 0, rubberBandX = 0, rubberBandY = 0;
    bool buttonDown = false;
    // Drag tools: the dragged scale and gizmo handles (-1 none), the grabbed Move Vertex axis
    // (0 none, 1 X, 2 Y, 3 Z) and whether the selected vertex moved in the current drag.
    int hoveredScaleHandle = -1, draggedScaleHandle = -1;
    int hoveredGizmoHandle = -1, draggedGizmoHandle = -1;
    int grabbedVertexAxis = 0;
    bool vertexMoved = false;
    // The X and Y keys, tracked by press and release (they limit the rotation drag).
    bool xKeyDown = false, yKeyDown = false;
    QPoint pressPoint, lastPoint;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Objects selected by the Scale and Move/Rotate tools, in selection order.
    std::vector<CModelObject*> selectedObjects;

private:
    void initGLState();
    // --- input helpers ---
    void rotateBy(QPoint point);
    void panBy(QPoint point);
    void zoomKeepingPoint(double newZoom, QPoint anchor);
    double pixelAtCentreDepth() const;
    void selectPartByFace(Qt::KeyboardModifiers modifiers, QPoint point);
    void joinOrSplitAtHoveredEdge();
    void measureHover(Qt::KeyboardModifiers modifiers, QPoint point);
    void measureClick(Qt::KeyboardModifiers modifiers, QPoint point);
    void hoverPatternEdge(QPoint point);
    void hoverForTool(QPoint point);
    bool surfacePointAt(QPoint point, qvx::Vec3& out);
    void showPartsMenu(QPoint globalPoint);
    // Drag tools: the hover of the handles and one step of the Move Vertex drag.
    void hoverScaleHandle(QPoint point);
    void hoverGizmo(QPoint point);
    void vertexDragStep(QPoint point);
    void discardDragData();
    // --- one frame ---
    void renderScene();
    void drawBackground();
    void drawModel(bool redMode);
    void drawFaces(bool patternPositions, bool partsSelected, bool redMode);
    void drawEdges(bool skipUnselected);
    void buildFaceGeometry(KeptGeometry& geometry, bool back, bool patternPositions, bool skipUnselected);
    // The opening frame's faces (see kOpeningFrameFaces); false when the model is too small for it
    // or the camera is not set up (nothing drawn then).
    bool drawOpeningFaces(bool patternPositions, bool skipUnselected);
    ModelGeometryKey modelGeometryKey() const;
    void releaseModelBuffers();
    bool holdsModelBuffers() const;
    void drawEdge(CHalfEdge* corner, bool inAnimation);
    void drawEdgeLine(CHalfEdge* corner);
    void applyFaceMaterial(int materialIndex);
    void drawWhiteOverlay(bool patternPositions);
    void drawSelectedPartFaces(bool patternPositions);
    void drawSelectedObjects(bool patternPositions);
    void drawMeasureMarks();
    void drawCheckedFaces(bool patternPositions);
    void drawUnselectedPartVeil(bool patternPositions);
    void drawMaterialOutline();
    void drawRubberBand();
    void drawUnfoldAnimation();
    void drawVertexAxes(const CVertex* vertex);
    void drawScaleHandles();
    void drawMoveRotateGizmo();
    void drawReferenceModel();
    void drawDimensionLines();
    void drawAxisMarker();

    void onGlideTick();
    void uploadMissingTextures();
    void applyTextureFilter();
    void drawSizeLabels();

    // Lines of one width and colour are sent in one batch; a change of style closes it.
    void setLineStyle(float width, float r, float g, float b);
    void lineTo(const qvx::Vec3& from, const qvx::Vec3& to);
    void flushLines();

    ViewHost* host_ = nullptr;
    GFdoc* frameDoc_ = nullptr;         // the document of the frame being drawn
    std::unique_ptr<KovrelDrawBuffers> buffers_;
    bool recordingEdges_ = false; // lines go into the kept edges instead of being drawn
    int modelBufferBuilds_ = 0;
    bool openingFrame_ = false;  // the next frame is the first of a new document
    bool insidePending_ = false; // the last frame left the inside faces out
    float lineWidth_ = -1.0f;
    float lineColour_[3] = {-1.0f, -1.0f, -1.0f};
    CameraState camera_;
    CameraGlide glide_;
    QTimer glideTimer_;
    GLProjector projector_;
    GLMatrix modelview_ = glIdentity();
    GLMatrix projection_ = glIdentity();
    bool frustumValid_ = false;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    std::array<qvx::Vec3, 3> labelAnchors_{};
    bool labelAnchorsValid_ = false;
    bool contextReady_ = false;
    bool softwareRenderer_ = false; // the context is Mesa's software renderer
    std::unique_ptr<QOpenGLFramebufferObject> pickBuffer_;
    SelectionBox selectionBox_;
    unsigned referenceList_ = 0;   // display list of the reference figure, 0 none
    int referenceListId_ = -1;     // the figure's generation the list was built for
};

// Marks the view's kept model geometry stale when made and again when it goes: for input and
// tools that may change the model, its marks or what the view highlights.
class ModelEditScope {
public:
    explicit ModelEditScope(CKovrelView& view) : view_(view) { view_.invalidateModelBuffers(); }
    ~ModelEditScope() { view_.invalidateModelBuffers(); }
    ModelEditScope(const ModelEditScope&) = delete;
    ModelEditScope& operator=(const ModelEditScope&) = delete;

private:
    CKovrelView& view_;
};
