#include "view3d/KovrelView.h"

#include <GL/gl.h>

#include <cmath>

#include <QFont>
#include <QTimer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QFontMetrics>
#include <QPainter>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "platform/Strings.h"
#include "view3d/DimensionLabels.h"
#include "view3d/DrawBuffers.h"
#include "view3d/ViewGlobals.h"

namespace {

constexpr int kStringLabelFont = 158;

} // namespace

QSurfaceFormat programSurfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}

bool isPartSelected(TKpart* part)
{
    return part != nullptr && (part->selected != 0 || part->topOwner()->selected != 0);
}

bool isPartGroupSelected(TKpart* part)
{
    return part != nullptr && part->topOwner()->selected != 0;
}

CKovrelView::CKovrelView(ViewHost* host, QWidget* parent)
    : QOpenGLWidget(parent), host_(host), buffers_(std::make_unique<KovrelDrawBuffers>())
{
    setFormat(programSurfaceFormat());
    setObjectName("view3d");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // hover highlights follow the cursor without a button
    glideTimer_.setObjectName("timer10");
    connect(&glideTimer_, &QTimer::timeout, this, &CKovrelView::onGlideTick);
    resetCamera();
    clearPickState();
    connect(&viewSignals(), &ViewSignals::updateHint, this, [this](int hint, QWidget*) { OnUpdate(hint); });
}

CKovrelView::~CKovrelView()
{
    // The base class destroys the context after this view is gone: its signal must not reach us.
    if (QOpenGLContext* c = context())
        disconnect(c, nullptr, this, nullptr);
    if ((pickBuffer_ || holdsModelBuffers()) && contextReady_) {
        makeCurrent();
        pickBuffer_.reset();
        releaseModelBuffers();
        doneCurrent();
    }
}

// --- OpenGL context --------------------------------------------------------------------------

void CKovrelView::initGLState()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_POINT_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat position[4] = {0.0f, 0.0f, 100.0f, 0.0f};
    // The light's position is taken through the modelview current when it is set: identity here,
    // so the light shines along +Z in eye space.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
}

void CKovrelView::initializeGL()
{
    initGLState();
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    if (size > 0)
        maxTextureSize = size;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const QByteArray name = renderer != nullptr ? QByteArray(renderer) : QByteArray();
    softwareRenderer_ = name.contains("llvmpipe") || name.contains("softpipe") || name.contains("Software Rasterizer");
    contextReady_ = true;
    // A new context starts without the kept geometry; the old one's buffers go with it.
    invalidateModelBuffers();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseModelBuffers();
        doneCurrent();
    });
    // A document opened before the view was first shown gets its textures now.
    uploadMissingTextures();
}

void CKovrelView::resizeGL(int w, int h)
{
    if (w == 0 || h == 0 || (w == clientWidth_ && h == clientHeight_))
        return;
    clientWidth_ = w;
    clientHeight_ = h;
    setupCamera();
}

void CKovrelView::paintGL()
{
    // Text drawn with QPainter over the previous frame may have changed the fixed state.
    initGLState();
    frameDoc_ = g_pGFdoc;
    insidePending_ = false;
    glViewport(0, 0, clientWidth_, clientHeight_);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection_.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelview_.data());
    refreshProjector();
    labelAnchorsValid_ = false;

    renderScene();
    GFdoc* doc = frameDoc_;
    if (doc != nullptr && doc->model != nullptr && g_axisMarkerStep != -1)
        drawAxisMarker();
    // The size frame and its labels wait for the frame that completes an opening frame.
    const bool dimensions = bShowAssembledSizeOnScreen && doc != nullptr && doc->model != nullptr &&
                            doc->modelScale >= 0.0 && !doc->animationActive && !insidePending_;
    if (dimensions)
        drawDimensionLines();
    glFlush();

    if (dimensions)
        drawSizeLabels();
    frameDoc_ = nullptr;
    // Only the first frame after the document came may leave the inside faces out.
    openingFrame_ = false;
    if (insidePending_)
        QTimer::singleShot(0, this, [this] { update(); });
}

void CKovrelView::setLabelAnchors(const std::array<qvx::Vec3, 3>& anchors)
{
    labelAnchors_ = anchors;
    labelAnchorsValid_ = true;
}

void CKovrelView::drawSizeLabels()
{
    if (!labelAnchorsValid_)
        return;
    const CModel* model = frameDoc_->model;
    const double scale = frameDoc_->modelScale;
    const double extents[3] = {model->boxMax.x - model->boxMin.x, model->boxMax.y - model->boxMin.y,
                               model->boxMax.z - model->boxMin.z};
    // Hand QPainter the state it expects: the frame's fixed-function switches would otherwise
    // cull, offset and smooth the glyph quads.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    QPainter painter(this);
    QFont font(QString::fromStdString(loadString(kStringLabelFont)));
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(bDarkMode ? QColor(217, 217, 217) : QColor(Qt::black));
    const QFontMetrics metrics(font);
    const double ratio = devicePixelRatioF() > 0.0 ? devicePixelRatioF() : 1.0;
    std::vector<QString> labels;
    std::vector<LabelBox> boxes;
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::string> text = dimensionLabelText(extents[i] * scale, iLengthUnitID);
        if (!text)
            continue;
        const GLProjector::WindowPoint at = projector_.project(labelAnchors_[i]);
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::fabs(at.x) > 1e6 || std::fabs(at.y) > 1e6)
            continue;
        const QString label = QString::fromStdString(*text);
        // Centred on the anchor, the top of the text at its height.
        const double x = at.x / ratio - metrics.horizontalAdvance(label) / 2.0;
        const double y = at.y / ratio + metrics.ascent();
        // A label near the pane's edge moves inside rather than being cut off.
        const LabelPlace place = keepLabelInPane(x, y, metrics.horizontalAdvance(label), metrics.ascent(),
                                                 metrics.descent(), width(), height());
        labels.push_back(label);
        boxes.push_back({place.x, place.baseline, double(metrics.horizontalAdvance(label)), double(metrics.ascent()),
                         double(metrics.descent())});
    }
    // A model drawn small (beside a large reference figure, say) brings its anchors together:
    // its labels move apart instead of writing over one another.
    separateLabels(boxes, height());
    for (std::size_t i = 0; i < labels.size(); ++i)
        painter.drawText(QPointF(boxes[i].x, boxes[i].baseline), labels[i]);
}

// --- update hints ----------------------------------------------------------------------------

void CKovrelView::OnUpdate(int hint)
{
    // Any hint may come with a change of the model or of what the drawing shows.
    invalidateModelBuffers();
    switch (hint) {
    case 2:
        setupCamera();
        update();
        break;
    case 3:
    case 10:
        resetCamera();
        setupCamera();
        update();
        break;
    case 6:
    case 8:
    case 15:
        clearPickState();
        setupCamera();
        update();
        break;
    case 11:
        resetCamera();
        camera_.rotationX = -30.0;
        setupCamera();
        update();
        break;
    case 13:
        clearPickState();
        update();
        break;
    case 14:
        applyTextureFilter();
        coreUi().updateAllViews(0);
        break;
    case 1000:
        openingFrame_ = true;
        uploadMissingTextures();
        resetCamera();
        setupCamera();
        clearPickState();
        buttonDown = false;
        update();
        break;
    default:
        update();
        break;
    }
}

void CKovrelView::uploadMissingTextures()
{
    GFdoc* doc = g_pGFdoc;
    if (!contextReady_ || doc == nullptr || doc->model == nullptr)
        return;
    makeCurrent();
    for (CMaterial* material : doc->model->materials)
        if (material != nullptr && material->powerOfTwoImage && !material->powerOfTwoImage->empty() &&
            material->glTexture == -1)
            material->uploadTexture();
    doneCurrent();
}

void CKovrelView::applyTextureFilter()
{
    if (!contextReady_)
        return;
    makeCurrent();
    const GLint filter = bTextureSmooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    doneCurrent();
}

// --- camera ----------------------------------------------------------------------------------

void CKovrelView::setupCamera()
{
    if (const std::optional<Frustum> frustum = cameraFrustum(camera_, clientWidth_, clientHeight_)) {
        projection_ = frustumMatrix(*frustum);
        frustumValid_ = true;
    }
    const GFdoc* doc = g_pGFdoc;
    modelview_ = doc != nullptr && doc->model != nullptr ? cameraModelview(camera_, doc->model->size) : glIdentity();
}

void CKovrelView::resetCamera()
{
    const GFdoc* doc = g_pGFdoc;
    ::resetCamera(camera_, doc != nullptr ? doc->model : nullptr);
    // Called when a model comes or changes shape.
    invalidateModelBuffers();
}

void CKovrelView::refreshProjector()
{
    projector_.setMatrices(modelview_, projection_, {0, 0, clientWidth_, clientHeight_});
}

void CKovrelView::glideRotationTo(double targetX, double targetY)
{
    if (!glide_.start(camera_.rotationX, camera_.rotationY, targetX, targetY))
        return;
    // A rotation centre picked elsewhere would swing the model out of the pane.
    if (const GFdoc* doc = g_pGFdoc; doc != nullptr && doc->model != nullptr)
        turnAboutModelCentre(camera_, doc->model->size, doc->model->centre);
    glideTimer_.start(glideIntervalMs(iFaceCheckAnimationSpeedIndex));
}

void CKovrelView::onGlideTick()
{
    const bool finished = glide_.tick(camera_.rotationX, camera_.rotationY);
    setupCamera();
    update();
    if (finished)
        glideTimer_.stop();
}

double CKovrelView::pixelWorldSize() const
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return 0.0;
    return ::pixelWorldSize(projector_, camera_, doc->model->centre, doc->model->size);
}

void CKovrelView::setRotationCentreAt(int x, int y)
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return;
    refreshProjector();
    bool hit = false;
    qvx::Vec3 point;
    if (contextReady_) {
        makeCurrent();
        point = projector_.unproject(x, y, hit);
        doneCurrent();
    }
    recentreCamera(camera_, modelview_, hit ? point : doc->model->centre, hit);
    setupCamera();
}

void CKovrelView::frameReferenceModel()
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr || doc->referenceModel == nullptr)
        return;
    if (!frameReferenceCamera(camera_, doc->model->size, doc->modelScale, doc->referenceModel->centre,
                              doc->referenceModel->size))
        return;
    setupCamera();
    update();
}

void CKovrelView::frameModel()
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return;
    frameModelCamera(camera_, *doc->model);
    setupCamera();
    update();
}

// --- picks -----------------------------------------------------------------------------------

void CKovrelView::clearPickState()
{
    invalidateModelBuffers();
    hoveredFace = nullptr;
    hoveredEdge = nullptr;
    hoveredCorner = nullptr;
    hoveredVertex = nullptr;
    selectedVertex = nullptr;
    grabbedVertexAxis = 0;
    hoveredScaleHandle = draggedScaleHandle = -1;
    hoveredGizmoHandle = draggedGizmoHandle = -1;
    selectedObjects.clear();
    measureFirstValid = measureSecondValid = measureSurfaceValid = false;
    rubberBandActive = false;
    // The marker of a rotation centre picked on the surface may stand where no face is now.
    camera_.centreMarker = false;
}
