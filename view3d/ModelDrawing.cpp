// One frame of the 3D view: the background, the model's faces and edges in the current face
// mode, the highlights that tie the model to the pattern and the tools, and the marks of hovered
// and picked elements.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/records/ParallelRanges.h"
#include "core/records/RecordPool.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "view3d/DrawBuffers.h"
#include "view3d/KovrelView.h"
#include "view3d/UnfoldAnimation.h"
#include "view3d/ViewGlobals.h"

namespace {

inline float channel(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }

void glColorRef(std::uint32_t c)
{
    glColor3ub(colorRed(c), colorGreen(c), colorBlue(c));
}

inline qvx::Vec3 cornerPosition(const CModel& model, const CHalfEdge* c, bool displayPositions)
{
    return displayPositions ? model.displayPosition(c) : c->vertex->pos();
}

inline void vertex(const qvx::Vec3& p) { glVertex3d(p.x, p.y, p.z); }

// True when the corner draws its edge's line rather than its partner (defined below).
bool drawsEdgeLine(const CHalfEdge* c, bool apart, bool inAnimation);

// Three floats of a vertex array from a point or direction.
inline void put3(float* to, const qvx::Vec3& p)
{
    to[0] = static_cast<float>(p.x);
    to[1] = static_cast<float>(p.y);
    to[2] = static_cast<float>(p.z);
}

// The face as a polygon, corners in order or reversed, at display or vertex positions.
void facePolygon(const CModel& model, const CFace* face, bool displayPositions, bool reversed)
{
    glBegin(GL_POLYGON);
    const std::size_t n = face->corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        vertex(cornerPosition(model, face->corners[reversed ? n - 1 - i : i], displayPositions));
    }
    glEnd();
}

bool anyPartSelected(const CPattern* pattern)
{
    for (TKpart* part : pattern->parts)
        if (isPartSelected(part))
            return true;
    return false;
}

// Faces of visible objects, in model order.
template <typename F>
void forEachShownFace(const CModel* model, F&& f)
{
    for (CModelObject* object : model->objects) {
        if (!object->visible)
            continue;
        for (CFace* face : object->faces)
            f(face);
    }
}

} // namespace

// --- kept geometry ---------------------------------------------------------------------------

void KeptGeometry::upload(QOpenGLFunctions* f)
{
    if (filledInPlace_) {
        filledInPlace_ = false;
        stream.release();
        valid = true;
        return;
    }
    closeRun();
    const std::size_t n = stream.vertexCount();
    vertexCount_ = static_cast<GLsizei>(n);
    normalsAt_ = texCoordsAt_ = coloursAt_ = 0;
    if (n == 0) {
        stream.release();
        valid = true;
        return;
    }
    const std::vector<float>& positions = stream.positions();
    const std::vector<float>& normals = stream.normals();
    const std::vector<float>& texCoords = stream.texCoords();
    const std::vector<float>& colours = stream.colours();
    const bool hasNormals = normals.size() == positions.size();
    const bool hasTexCoords = texCoords.size() / 2 == n && !texCoords.empty();
    const bool hasColours = colours.size() == positions.size();
    std::size_t bytes = positions.size() * sizeof(float);
    if (hasNormals) {
        normalsAt_ = bytes;
        bytes += normals.size() * sizeof(float);
    }
    if (hasTexCoords) {
        texCoordsAt_ = bytes;
        bytes += texCoords.size() * sizeof(float);
    }
    if (hasColours) {
        coloursAt_ = bytes;
        bytes += colours.size() * sizeof(float);
    }
    if (buffer_ == 0)
        f->glGenBuffers(1, &buffer_);
    f->glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    bufferBytes_ = bytes;
    auto part = [&](std::size_t at, const std::vector<float>& v) {
        f->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(v.size() * sizeof(float)),
                           v.data());
    };
    part(0, positions);
    if (hasNormals)
        part(normalsAt_, normals);
    if (hasTexCoords)
        part(texCoordsAt_, texCoords);
    if (hasColours)
        part(coloursAt_, colours);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    stream.release();
    valid = true;
}

namespace {

// Buffer mapping of OpenGL 1.5, looked up in the current context (null where it has none).
using MapBufferFn = void*(QOPENGLF_APIENTRYP)(GLenum, GLenum);
using UnmapBufferFn = GLboolean(QOPENGLF_APIENTRYP)(GLenum);

struct BufferMapping {
    MapBufferFn map = nullptr;
    UnmapBufferFn unmap = nullptr;
};

BufferMapping bufferMapping()
{
    BufferMapping m;
    if (QOpenGLContext* context = QOpenGLContext::currentContext(); context != nullptr && !context->isOpenGLES()) {
        m.map = reinterpret_cast<MapBufferFn>(context->getProcAddress("glMapBuffer"));
        m.unmap = reinterpret_cast<UnmapBufferFn>(context->getProcAddress("glUnmapBuffer"));
    }
    if (m.map == nullptr || m.unmap == nullptr)
        m = BufferMapping();
    return m;
}

} // namespace

float* const* KeptGeometry::mapForFill(QOpenGLFunctions* f, std::size_t count, bool texCoords, bool colours)
{
    const BufferMapping mapping = bufferMapping();
    if (!fillInPlace || f == nullptr || count == 0 || mapping.map == nullptr)
        return nullptr;
    std::size_t bytes = 3 * count * sizeof(float);
    const std::size_t normalsAt = bytes;
    bytes += 3 * count * sizeof(float);
    const std::size_t texCoordsAt = texCoords ? bytes : 0;
    if (texCoords)
        bytes += 2 * count * sizeof(float);
    const std::size_t coloursAt = colours ? bytes : 0;
    if (colours)
        bytes += 3 * count * sizeof(float);
    if (buffer_ == 0)
        f->glGenBuffers(1, &buffer_);
    f->glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    bufferBytes_ = bytes;
    auto* base = static_cast<unsigned char*>(mapping.map(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (base == nullptr) {
        vertexCount_ = 0;
        return nullptr;
    }
    vertexCount_ = static_cast<GLsizei>(count);
    normalsAt_ = normalsAt;
    texCoordsAt_ = texCoordsAt;
    coloursAt_ = coloursAt;
    mapped_[0] = reinterpret_cast<float*>(base);
    mapped_[1] = reinterpret_cast<float*>(base + normalsAt);
    mapped_[2] = texCoords ? reinterpret_cast<float*>(base + texCoordsAt) : nullptr;
    mapped_[3] = colours ? reinterpret_cast<float*>(base + coloursAt) : nullptr;
    return mapped_;
}

bool KeptGeometry::finishFill(QOpenGLFunctions* f)
{
    const BufferMapping mapping = bufferMapping();
    f->glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const bool kept = mapping.unmap(GL_ARRAY_BUFFER) == GL_TRUE;
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    std::fill(std::begin(mapped_), std::end(mapped_), nullptr);
    if (!kept)
        vertexCount_ = 0;
    filledInPlace_ = kept;
    return kept;
}

void KeptGeometry::bindArrays(QOpenGLFunctions* f)
{
    auto offset = [](std::size_t at) { return reinterpret_cast<const void*>(at); };
    f->glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, offset(0));
    if (normalsAt_ != 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, offset(normalsAt_));
    }
    if (texCoordsAt_ != 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, offset(texCoordsAt_));
    }
    if (coloursAt_ != 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, offset(coloursAt_));
    }
}

void KeptGeometry::unbindArrays(QOpenGLFunctions* f)
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void KeptGeometry::releaseBuffer(QOpenGLFunctions* f)
{
    if (buffer_ != 0 && f != nullptr)
        f->glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    vertexCount_ = 0;
    bufferBytes_ = 0;
    clear();
}

namespace {

QOpenGLFunctions* currentFunctions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context != nullptr ? context->functions() : nullptr;
}

// A digest of the object list: which objects, shown or not, with how many faces and vertices.
std::size_t objectsDigest(const CModel* model)
{
    std::size_t h = model->objects.size() * 0x9E3779B97F4A7C15ull + model->materials.size();
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    for (const CModelObject* object : model->objects) {
        mix(reinterpret_cast<std::uintptr_t>(object));
        mix(object->visible ? 1 : 2);
        mix(object->faces.size());
        mix(reinterpret_cast<std::uintptr_t>(object->faces.data()));
        mix(object->vertices.size());
    }
    return h;
}

// A digest of which materials have a texture to draw with (see texturedMaterial).
std::size_t texturesDigest(const CModel* model)
{
    auto textured = [](const CMaterial* m) {
        return m != nullptr && m->powerOfTwoImage && !m->powerOfTwoImage->empty() && m->glTexture >= 0;
    };
    std::size_t h = textured(&model->defaultMaterial) ? 1 : 0;
    for (std::size_t i = 0; i < model->materials.size(); ++i)
        if (textured(model->materials[i]))
            h ^= (i + 2) * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

void CKovrelView::invalidateModelBuffers()
{
    buffers_->frontFaces.valid = false;
    buffers_->backFaces.valid = false;
    buffers_->edges.valid = false;
}

std::size_t CKovrelView::modelBufferBytes() const
{
    return buffers_->heldBytes();
}

void CKovrelView::releaseModelBuffers()
{
    QOpenGLFunctions* f = currentFunctions();
    buffers_->frontFaces.releaseBuffer(f);
    buffers_->backFaces.releaseBuffer(f);
    buffers_->edges.releaseBuffer(f);
}

bool CKovrelView::holdsModelBuffers() const
{
    return buffers_->frontFaces.hasBuffer() || buffers_->backFaces.hasBuffer() || buffers_->edges.hasBuffer();
}

// --- lines -----------------------------------------------------------------------------------

void CKovrelView::setLineStyle(float width, float r, float g, float b)
{
    if (width != lineWidth_) {
        if (recordingEdges_) {
            buffers_->edges.beginRun(GL_LINES, GeometryRun::kSameMaterial, width);
        } else {
            flushLines();
            glLineWidth(width);
        }
        lineWidth_ = width;
    }
    lineColour_[0] = r;
    lineColour_[1] = g;
    lineColour_[2] = b;
}

void CKovrelView::lineTo(const qvx::Vec3& from, const qvx::Vec3& to)
{
    VertexStream& lines = recordingEdges_ ? buffers_->edges.stream : buffers_->lines;
    lines.addVertex(from);
    lines.addColour(lineColour_[0], lineColour_[1], lineColour_[2]);
    lines.addVertex(to);
    lines.addColour(lineColour_[0], lineColour_[1], lineColour_[2]);
}

void CKovrelView::flushLines()
{
    buffers_->lines.draw(GL_LINES);
}

// --- scene -----------------------------------------------------------------------------------

void CKovrelView::drawBackground()
{
    if (bDarkMode) {
        glClearColor(30.0f / 255.0f, 30.0f / 255.0f, 30.0f / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const std::uint32_t top = getDisplayColor(7);
    const std::uint32_t bottom = getDisplayColor(8);
    if (top == bottom) {
        glClearColor(channel(colorRed(top)), channel(colorGreen(top)), channel(colorBlue(top)), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColorRef(bottom);
    glVertex2d(-1.0, -1.0);
    glVertex2d(1.0, -1.0);
    glColorRef(top);
    glVertex2d(1.0, 1.0);
    glVertex2d(-1.0, 1.0);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void CKovrelView::renderScene()
{
    drawBackground();
    GFdoc* doc = frameDoc_;
    if (doc == nullptr || doc->model == nullptr)
        return;
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glPolygonOffset(2.0f, 5.0f);
    if (doc->animationActive)
        drawUnfoldAnimation();
    else
        drawModel(bSetSelectedModelFaceRed && g_editMode != 6);
}

// --- the model -------------------------------------------------------------------------------

void CKovrelView::drawModel(bool redMode)
{
    GFdoc* doc = frameDoc_;
    CModel* model = doc->model;
    const bool hasPattern = doc->pattern != nullptr;
    const bool patternPositions = hasPattern && g_editMode != 8;
    const bool partsSelected = hasPattern && (g_editMode == 1 || g_editMode == 6) && anyPartSelected(doc->pattern);
    glDisable(GL_BLEND);

    if (g_showFaces) {
        // Smoothing applies to lines and points only, but while it is on a software renderer
        // takes every triangle through its slow general path.
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POINT_SMOOTH);
        drawFaces(patternPositions, partsSelected, redMode);
        if (redMode) {
            if (g_foldLineEmphasis && g_faceDrawMode == 0)
                drawWhiteOverlay(patternPositions);
            if (partsSelected)
                drawSelectedPartFaces(patternPositions);
        } else {
            if (g_foldLineEmphasis && g_faceDrawMode == 0 && !partsSelected)
                drawWhiteOverlay(patternPositions);
            drawCheckedFaces(patternPositions);
        }
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
    }

    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);

    if (g_showEdges)
        drawEdges(!redMode && partsSelected);

    if (!redMode && partsSelected)
        drawUnselectedPartVeil(patternPositions);

    drawReferenceModel();

    if (camera_.centreMarker) {
        glPointSize(10.0f);
        glColor3f(1.0f, 0.6f, 0.0f);
        glBegin(GL_POINTS);
        vertex(camera_.rotationCentre);
        glEnd();
    }

    drawMaterialOutline();

    if (viewerMode)
        return;

    if (!hasPattern && ((g_modelEditMode == 4 && g_shapeEditTool == 0) ||
                        ((g_modelEditMode == 1 || g_modelEditMode == 3) && g_edgeSelectMethod == 1))) {
        glPointSize(5.0f);
        glColor3f(0.0f, 0.0f, 0.0f);
        glBegin(GL_POINTS);
        for (CModelObject* object : model->objects)
            if (object->visible)
                for (CVertex* v : object->vertices)
                    glVertex3d(v->x, v->y, v->z);
        glEnd();
    }

    if (g_editMode == 8)
        drawMeasureMarks();

    if (hoveredVertex != nullptr) {
        glPointSize(8.0f);
        glColor3f(0.0f, 0.6f, 0.0f);
        glBegin(GL_POINTS);
        glVertex3d(hoveredVertex->x, hoveredVertex->y, hoveredVertex->z);
        glEnd();
    }
    if (hoveredCorner != nullptr) {
        glPointSize(8.0f);
        glColor3f(0.0f, 0.6f, 0.0f);
        glBegin(GL_POINTS);
        vertex(cornerPosition(*frameDoc_->model, hoveredCorner, hasPattern));
        glEnd();
    }
    if (selectedVertex != nullptr) {
        glPointSize(8.0f);
        glColor3f(1.0f, 0.0f, 0.0f);
        glBegin(GL_POINTS);
        glVertex3d(selectedVertex->x, selectedVertex->y, selectedVertex->z);
        glEnd();
        if (g_modelEditMode == 4 && g_shapeEditTool == 0)
            drawVertexAxes(selectedVertex);
    }

    bool drawHandles = true;
    if (hoveredFace != nullptr && g_modelEditMode == 4) {
        if (g_shapeEditTool == 4) {
            glLineWidth(3.0f);
            glColor3f(0.0f, 0.6f, 0.0f);
            glBegin(GL_LINE_LOOP);
            for (const CHalfEdge* c : hoveredFace->corners)
                glVertex3d(c->vertex->x, c->vertex->y, c->vertex->z);
            glEnd();
        } else {
            drawHandles = false;
        }
    }
    if (drawHandles && (g_modelEditMode == 5 || g_modelEditMode == 6)) {
        if (!selectedObjects.empty())
            drawSelectedObjects(patternPositions);
        if (g_modelEditMode == 5)
            drawScaleHandles();
        else
            drawMoveRotateGizmo();
    }

    if (rubberBandActive)
        drawRubberBand();
}

void CKovrelView::applyFaceMaterial(int materialIndex)
{
    CModel* model = frameDoc_->model;
    const CMaterial* material = materialIndex >= 0 && materialIndex < static_cast<int>(model->materials.size())
                                    ? model->materials[static_cast<std::size_t>(materialIndex)]
                                    : &model->defaultMaterial;
    if (material == nullptr)
        material = &model->defaultMaterial;
    if (material->powerOfTwoImage && !material->powerOfTwoImage->empty() && material->glTexture >= 0) {
        frameDoc_->plainMaterial.applyGL();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(material->glTexture));
    } else {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        material->applyGL();
    }
}

ModelGeometryKey CKovrelView::modelGeometryKey() const
{
    const GFdoc* doc = frameDoc_;
    ModelGeometryKey key;
    key.document = doc;
    key.model = doc->model;
    key.pattern = doc->pattern;
    key.objects = objectsDigest(doc->model);
    key.faceDrawMode = g_faceDrawMode;
    key.textures = texturesDigest(doc->model);
    key.partsSeparate = iPartsSeparateIndex;
    key.editMode = g_editMode;
    return key;
}

namespace {

// The back side's lighting colours, as CMaterial::applyGL sets them for both sides.
void applyBackMaterial(const CMaterial& material)
{
    glMaterialfv(GL_BACK, GL_AMBIENT, material.ambient);
    glMaterialfv(GL_BACK, GL_DIFFUSE, material.diffuse);
    glMaterialfv(GL_BACK, GL_SPECULAR, material.specular);
    glMaterialfv(GL_BACK, GL_EMISSION, material.emission);
    glMaterialf(GL_BACK, GL_SHININESS, material.shininess);
}

bool texturedMaterial(const CModel* model, int materialIndex)
{
    const CMaterial* material = materialIndex >= 0 && materialIndex < static_cast<int>(model->materials.size())
                                    ? model->materials[static_cast<std::size_t>(materialIndex)]
                                    : &model->defaultMaterial;
    if (material == nullptr)
        material = &model->defaultMaterial;
    return material->powerOfTwoImage && !material->powerOfTwoImage->empty() && material->glTexture >= 0;
}

} // namespace

void CKovrelView::drawFaces(bool patternPositions, bool partsSelected, bool redMode)
{
    GFdoc* doc = frameDoc_;
    CModel* model = doc->model;
    const bool colourMode = g_faceDrawMode == 0;
    const bool shadeMode = g_faceDrawMode == 2;
    const bool texturedBacks = colourMode && bTextureBackside;
    const bool lit = g_lightingOn && !shadeMode;
    if (lit)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    if (g_faceDrawMode == 1)
        doc->plainMaterial.applyGL();

    const bool skipUnselected = !redMode && partsSelected;
    ModelGeometryKey key = modelGeometryKey();
    key.texturedBacks = texturedBacks;
    key.patternPositions = patternPositions;
    key.skipUnselected = skipUnselected;
    KovrelDrawBuffers& kept = *buffers_;
    QOpenGLFunctions* f = currentFunctions();
    if (f == nullptr)
        return;
    if (!kept.frontFaces.valid || !(kept.faceKey == key)) {
        // The first frame of a large new model shows it from what is ready at once: the faces
        // seen from outside, culled at their backs (which keeps a software renderer on its fast
        // path), of those the ones that face the camera, drawn from the memory they were written
        // to. The kept faces and the inside come with the next frame, which this one asks for.
        if (openingFrame_ && drawOpeningFaces(patternPositions, skipUnselected)) {
            insidePending_ = true;
            if (!texturedBacks) {
                glDisable(GL_TEXTURE_2D);
                glColor3f(0.7f, 0.7f, 0.7f);
                model->greyMaterial.applyGL();
            }
            return;
        }
        buildFaceGeometry(kept.frontFaces, false, patternPositions, skipUnselected);
        kept.frontFaces.upload(f);
        kept.backFaces.valid = false;
        kept.faceKey = key;
        ++modelBufferBuilds_;
    }
    // The first frame of a large new model shows it from what is ready: the faces seen from
    // outside, culled at their backs (which keeps a software renderer on its fast path). The
    // inside faces come with the next frame, which this one asks for.
    const bool outsideOnly = openingFrame_ && kept.frontFaces.vertexCount() >= 3 * kOpeningFrameFaces;
    insidePending_ = outsideOnly;

    // Lit faces whose backs need no texture of their own are drawn once, each side lit with its
    // own material (the back one with the reversed normal, as the second pass would light it).
    // That halves the vertices to transform.
    bool onePass = lit;
    if (onePass && !texturedBacks) {
        if (colourMode) {
            for (const GeometryRun& run : kept.frontFaces.runs)
                if (run.material != GeometryRun::kSameMaterial && texturedMaterial(model, run.material)) {
                    onePass = false;
                    break;
                }
        } else {
            onePass = glIsEnabled(GL_TEXTURE_2D) == GL_FALSE;
        }
    }
    const GLfloat dark[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    // A software renderer sorts every triangle of its calls into the screen's tiles, in memory,
    // before it draws any: a dense model's faces go in flushed slices so that this memory holds
    // one slice instead of the whole model (a model of fewer faces goes in one call as ever).
    const GLsizei slice = softwareRenderer_ ? kKeptFaceSlice : 0;
    if (onePass && !outsideOnly) {
        glDisable(GL_CULL_FACE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        if (!texturedBacks)
            applyBackMaterial(model->greyMaterial);
        bool applied = false;
        kept.frontFaces.draw(f, [&](const GeometryRun& run) {
            if (colourMode && run.material != GeometryRun::kSameMaterial) {
                applyFaceMaterial(run.material);
                if (texturedBacks)
                    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, dark);
                else
                    applyBackMaterial(model->greyMaterial);
                applied = true;
            }
        }, slice);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glEnable(GL_CULL_FACE);
        // Leave the state the pass over the backs would have left.
        if (!texturedBacks) {
            glDisable(GL_TEXTURE_2D);
            glColor3f(0.7f, 0.7f, 0.7f);
            model->greyMaterial.applyGL();
        } else if (applied) {
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, dark);
        }
        return;
    }

    // Front pass.
    kept.frontFaces.draw(f, [&](const GeometryRun& run) {
        if (colourMode && run.material != GeometryRun::kSameMaterial)
            applyFaceMaterial(run.material);
    }, slice);

    if (!texturedBacks) {
        glDisable(GL_TEXTURE_2D);
        glColor3f(0.7f, 0.7f, 0.7f);
        model->greyMaterial.applyGL();
    }
    if (outsideOnly)
        return;

    // Back pass: the same faces reversed, seen from inside.
    if (!kept.backFaces.valid) {
        buildFaceGeometry(kept.backFaces, true, patternPositions, skipUnselected);
        kept.backFaces.upload(f);
        ++modelBufferBuilds_;
    }
    kept.backFaces.draw(f, [&](const GeometryRun& run) {
        if (texturedBacks && run.material != GeometryRun::kSameMaterial) {
            applyFaceMaterial(run.material);
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, dark);
        }
    }, slice);
}

namespace {

// The faces one build draws, in face order, each with the place of its first vertex, and the
// runs of triangles they make with the face each run starts at.
struct DrawnFaces {
    std::vector<const CFace*> faces;
    std::vector<std::size_t> firstVertex;
    std::vector<GeometryRun> runs;
    std::vector<std::size_t> runFirstFace;
    std::size_t vertexCount = 0;
    std::size_t highlighted = 0; // shown faces marked as highlighted (drawn apart)
};

// Faces go in runs of triangles in the order of the faces; a run that starts with a new material
// applies it (`materials`). A larger face becomes the triangles OpenGL cuts a polygon into:
// corners (i - 1, i, 0) for i = 2 .. n - 1.
DrawnFaces listDrawnFaces(const CModel& model, bool materials, bool skipUnselected)
{
    DrawnFaces list;
    std::size_t shownFaces = 0;
    for (const CModelObject* object : model.objects)
        if (object->visible)
            shownFaces += object->faces.size();
    list.faces.reserve(shownFaces);
    list.firstVertex.reserve(shownFaces);
    int appliedMaterial = -2;
    forEachShownFace(&model, [&](CFace* face) {
        if (face->highlighted)
            ++list.highlighted;
        const std::size_t n = face->corners.size();
        if (n < 3 || face->highlighted || (skipUnselected && !isPartSelected(face->part)))
            return;
        int material = GeometryRun::kSameMaterial;
        if (materials && face->materialIndex != appliedMaterial) {
            material = face->materialIndex;
            appliedMaterial = face->materialIndex;
        }
        if (list.runs.empty() || material != GeometryRun::kSameMaterial) {
            if (!list.runs.empty())
                list.runs.back().count = static_cast<GLsizei>(list.vertexCount) - list.runs.back().first;
            GeometryRun run;
            run.first = static_cast<GLint>(list.vertexCount);
            run.material = material;
            list.runs.push_back(run);
            list.runFirstFace.push_back(list.faces.size());
        }
        list.faces.push_back(face);
        list.firstVertex.push_back(list.vertexCount);
        list.vertexCount += 3 * (n - 2);
    });
    if (!list.runs.empty())
        list.runs.back().count = static_cast<GLsizei>(list.vertexCount) - list.runs.back().first;
    return list;
}

// What the vertices of the faces carry.
struct FaceVertexLayout {
    bool back = false; // the faces reversed, seen from inside
    bool texCoords = false;
    bool colours = false; // the shade colours of the corners
    bool patternPositions = false;
};

// Writes the triangles of faces[begin .. end) from vertex first[k] of face k on into the arrays
// (positions, normals, texture coordinates, colours; the last two where the layout has them).
// `keep(a, b, c)` tells for each triangle, given its corners' positions in the order drawn, whether
// it goes in; one left out takes no room.
template <typename Keep>
void writeFaceVertices(const CModel& model, const std::vector<const CFace*>& faces, const std::vector<std::size_t>& first,
                       std::size_t begin, std::size_t end, float* const* arrays, const FaceVertexLayout& layout,
                       Keep&& keep)
{
    float* const positions = arrays[0];
    float* const normals = arrays[1];
    float* const uvs = arrays[2];
    float* const colours = arrays[3];
    const bool back = layout.back;
    const float dim = back ? 0.7f : 1.0f;
    for (std::size_t k = begin; k < end; ++k) {
        const CFace* face = faces[k];
        std::size_t at = first[k];
        const std::size_t n = face->corners.size();
        const qvx::Vec3 normal = back ? -face->normal : face->normal;
        auto corner = [&](std::size_t i) -> const CHalfEdge* { return face->corners[back ? n - 1 - i : i]; };
        auto add = [&](const CHalfEdge* c, const qvx::Vec3& p) {
            put3(normals + 3 * at, normal);
            if (layout.texCoords) {
                uvs[2 * at] = static_cast<float>(c->u);
                uvs[2 * at + 1] = static_cast<float>(c->v);
            }
            if (layout.colours) {
                const RGBf shade = c->shadeColour();
                colours[3 * at] = dim * shade.r;
                colours[3 * at + 1] = dim * shade.g;
                colours[3 * at + 2] = dim * shade.b;
            }
            put3(positions + 3 * at, p);
            ++at;
        };
        auto triangle = [&](const CHalfEdge* a, const CHalfEdge* b, const CHalfEdge* c) {
            const qvx::Vec3 pa = cornerPosition(model, a, layout.patternPositions);
            const qvx::Vec3 pb = cornerPosition(model, b, layout.patternPositions);
            const qvx::Vec3 pc = cornerPosition(model, c, layout.patternPositions);
            if (!keep(pa, pb, pc))
                return;
            add(a, pa);
            add(b, pb);
            add(c, pc);
        };
        if (n == 3) {
            triangle(corner(0), corner(1), corner(2));
            continue;
        }
        for (std::size_t i = 2; i < n; ++i)
            triangle(corner(i - 1), corner(i), corner(0));
    }
}

// Tells the triangles surely seen from behind through a camera (culled by OpenGL at their backs)
// from the others, in model coordinates: the eye's place there and the sense the modelview gives
// to the turn of the corners. Triangles seen nearly edge-on count as seen from the front: OpenGL
// decides on them itself.
class FacingTest {
public:
    // False when the modelview cannot be inverted.
    bool setUp(const GLMatrix& modelview)
    {
        const GLMatrix& m = modelview; // column-major
        const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
        const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        if (!(std::fabs(det) > 0.0) || !std::isfinite(det))
            return false;
        // eye = -M^-1 t with M the linear part and t the translation.
        const double inv[9] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                               (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                               (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
        const double t[3] = {m[12], m[13], m[14]};
        eye_ = {-(inv[0] * t[0] + inv[1] * t[1] + inv[2] * t[2]), -(inv[3] * t[0] + inv[4] * t[1] + inv[5] * t[2]),
                -(inv[6] * t[0] + inv[7] * t[1] + inv[8] * t[2])};
        sense_ = det > 0.0 ? 1.0 : -1.0;
        return std::isfinite(eye_.x) && std::isfinite(eye_.y) && std::isfinite(eye_.z);
    }
    // False for a triangle (corners in the order drawn) whose back surely faces the eye.
    bool seenFromFront(const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& c) const
    {
        const qvx::Vec3 u = b - a, v = c - a, w = eye_ - a;
        const qvx::Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const double side = sense_ * (n.x * w.x + n.y * w.y + n.z * w.z);
        if (side >= 0.0)
            return true;
        // Within a thousandth of edge-on (or not finite): left to OpenGL.
        const double bound = 1e-3 * std::sqrt((n.x * n.x + n.y * n.y + n.z * n.z) * (w.x * w.x + w.y * w.y + w.z * w.z));
        return !(-side > bound);
    }

private:
    qvx::Vec3 eye_;
    double sense_ = 1.0;
};

} // namespace

void CKovrelView::buildFaceGeometry(KeptGeometry& geometry, bool back, bool patternPositions, bool skipUnselected)
{
    CModel* model = frameDoc_->model;
    const bool colourMode = g_faceDrawMode == 0;
    const bool texturedBacks = colourMode && bTextureBackside;
    FaceVertexLayout layout;
    layout.back = back;
    layout.colours = g_faceDrawMode == 2;
    layout.patternPositions = patternPositions;

    // The runs and each drawn face's first vertex are found in face order first; the vertices
    // are then written on several threads, each face into its own place.
    geometry.clear();
    DrawnFaces list = listDrawnFaces(*model, back ? texturedBacks : colourMode, skipUnselected);
    // Texture coordinates only where a run's material has a texture (or, for the faces seen from
    // outside, a face mode may draw one): an untextured model keeps none. The geometry key holds
    // the materials' textures, so a texture that comes later builds the geometry again.
    layout.texCoords = !back && !colourMode;
    if (!back || texturedBacks)
        for (const GeometryRun& run : list.runs)
            if (run.material != GeometryRun::kSameMaterial && texturedMaterial(model, run.material))
                layout.texCoords = true;
    if (!back)
        buffers_->highlightedFaces = list.highlighted;
    geometry.runs = list.runs;
    const std::size_t vertexCount = list.vertexCount;
    // Straight into the buffer object where it can be mapped, else into the stream.
    VertexStream& stream = geometry.stream;
    QOpenGLFunctions* const f = currentFunctions();
    float* const* arrays = geometry.mapForFill(f, vertexCount, layout.texCoords, layout.colours);
    float* streamArrays[4] = {nullptr, nullptr, nullptr, nullptr};
    if (arrays == nullptr) {
        stream.grow(vertexCount, layout.texCoords, layout.colours);
        streamArrays[0] = stream.positionData();
        streamArrays[1] = stream.normalData();
        streamArrays[2] = stream.texCoordData();
        streamArrays[3] = stream.colourData();
        arrays = streamArrays;
    }
    const auto all = [](const qvx::Vec3&, const qvx::Vec3&, const qvx::Vec3&) { return true; };
    const auto fill = [&](std::size_t begin, std::size_t end) {
        writeFaceVertices(*model, list.faces, list.firstVertex, begin, end, arrays, layout, all);
    };
    parallelRanges(list.faces.size(), kMinRecordsPerThread, fill);
    if (arrays != streamArrays && !geometry.finishFill(f)) {
        // The driver lost what was written: the stream takes it again.
        stream.grow(vertexCount, layout.texCoords, layout.colours);
        float* const again[4] = {stream.positionData(), stream.normalData(), stream.texCoordData(), stream.colourData()};
        arrays = again;
        parallelRanges(list.faces.size(), kMinRecordsPerThread, fill);
    }
    geometry.closeRun(vertexCount);
}

bool CKovrelView::drawOpeningFaces(bool patternPositions, bool skipUnselected)
{
    CModel* model = frameDoc_->model;
    FacingTest facing;
    if (!frustumValid_ || !facing.setUp(modelview_))
        return false;
    const bool colourMode = g_faceDrawMode == 0;
    DrawnFaces list = listDrawnFaces(*model, colourMode, skipUnselected);
    if (list.vertexCount < 3 * kOpeningFrameFaces)
        return false;
    buffers_->highlightedFaces = list.highlighted;
    FaceVertexLayout layout;
    layout.colours = g_faceDrawMode == 2;
    layout.patternPositions = patternPositions;
    // Texture coordinates only where a run's material has a texture (or a face mode may draw one).
    layout.texCoords = !colourMode;
    for (const GeometryRun& run : list.runs)
        if (run.material != GeometryRun::kSameMaterial && texturedMaterial(model, run.material))
            layout.texCoords = true;
    const bool skipBacks = openingFrameSkipsBacks;
    const auto seen = [&facing, skipBacks](const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& c) {
        return !skipBacks || facing.seenFromFront(a, b, c);
    };

    // The triangles each face keeps, counted on several threads; their places follow in order.
    const std::size_t faceCount = list.faces.size();
    std::vector<std::size_t> first(faceCount + 1, 0);
    parallelRanges(faceCount, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const CFace* face = list.faces[k];
            const std::size_t n = face->corners.size();
            std::size_t kept = 0;
            auto count = [&](std::size_t i, std::size_t j, std::size_t l) {
                if (seen(cornerPosition(*model, face->corners[i], patternPositions),
                         cornerPosition(*model, face->corners[j], patternPositions),
                         cornerPosition(*model, face->corners[l], patternPositions)))
                    kept += 3;
            };
            if (n == 3)
                count(0, 1, 2);
            else
                for (std::size_t i = 2; i < n; ++i)
                    count(i - 1, i, 0);
            first[k + 1] = kept;
        }
    });
    for (std::size_t k = 0; k < faceCount; ++k)
        first[k + 1] += first[k];
    const std::size_t vertexCount = first[faceCount];
    for (std::size_t r = 0; r < list.runs.size(); ++r) {
        const std::size_t from = first[list.runFirstFace[r]];
        const std::size_t to = r + 1 < list.runs.size() ? first[list.runFirstFace[r + 1]] : vertexCount;
        list.runs[r].first = static_cast<GLint>(from);
        list.runs[r].count = static_cast<GLsizei>(to - from);
    }

    // The arrays are fresh memory in large pages, written first by the threads that fill them
    // (each its own part), and OpenGL reads them where they are: nothing is copied for this one
    // frame.
    const std::size_t perVertex = 6 + (layout.texCoords ? 2 : 0) + (layout.colours ? 3 : 0);
    struct Block {
        explicit Block(std::size_t count) : count(count), data(LargeTableAllocator<float>().allocate(count)) {}
        ~Block() { LargeTableAllocator<float>().deallocate(data, count); }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        std::size_t count;
        float* data;
    };
    const Block block(std::max<std::size_t>(1, perVertex * vertexCount));
    float* const base = block.data;
    float* const arrays[4] = {base, base + 3 * vertexCount, layout.texCoords ? base + 6 * vertexCount : nullptr,
                              layout.colours ? base + (layout.texCoords ? 8 : 6) * vertexCount : nullptr};
    parallelRanges(faceCount, kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
        writeFaceVertices(*model, list.faces, first, begin, end, arrays, layout, seen);
    });
    ++modelBufferBuilds_;
    // Client memory: no buffer object may be bound for the pointers.
    if (QOpenGLFunctions* const f = currentFunctions())
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, arrays[0]);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, arrays[1]);
    if (arrays[2] != nullptr) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, arrays[2]);
    }
    if (arrays[3] != nullptr) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, arrays[3]);
    }
    // A software renderer takes the triangles in slices, each sent on its way before the next:
    // it then sorts a slice into the screen's tiles in memory that the slice before it used and
    // gave back, where one call for all of them would first fill that much fresh memory (each new
    // page costing far more than the sorting). This frame only: in the frames that draw the kept
    // buffers again and again (camera moves) each slice would cost a round of its own.
    constexpr GLsizei kSlice = 3 * 4096;
    for (const GeometryRun& run : list.runs) {
        if (colourMode && run.material != GeometryRun::kSameMaterial)
            applyFaceMaterial(run.material);
        const GLsizei slice = softwareRenderer_ ? kSlice : run.count;
        for (GLsizei done = 0; done < run.count; done += slice) {
            glDrawArrays(GL_TRIANGLES, run.first + done, std::min(slice, run.count - done));
            if (softwareRenderer_)
                glFlush();
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    return true;
}

void CKovrelView::drawEdges(bool skipUnselected)
{
    GFdoc* doc = frameDoc_;
    ModelGeometryKey key = modelGeometryKey();
    key.skipUnselected = skipUnselected;
    key.hoveredEdge = hoveredEdge;
    key.modelEditMode = g_modelEditMode;
    key.symmetricEdges = g_selectSymmetricEdges;
    key.edgeColours = bUseEdgeColor;
    key.foldLineEmphasis = g_foldLineEmphasis;
    key.omitFlatEdges = doc->settings.omitFlatEdges;
    key.flatEdgeAngle = doc->settings.flatEdgeAngle;
    for (int i = 0; i < 4; ++i)
        key.colours[i] = getDisplayColor(i + 1);
    KovrelDrawBuffers& kept = *buffers_;
    QOpenGLFunctions* f = currentFunctions();
    if (f == nullptr)
        return;
    if (!kept.edges.valid || !(kept.edgeKey == key)) {
        kept.edges.clear();
        lineWidth_ = -1.0f;
        lineColour_[0] = -1.0f;
        recordingEdges_ = true;
        // Most corners of a large smooth model draw no line (their partner draws it, or the edge
        // is flat). The faces with a corner that may draw one are found on several threads
        // first; drawEdge then walks those alone, in order, and decides as ever.
        const bool hasPattern = doc->pattern != nullptr;
        const bool apart = hasPattern && iPartsSeparateIndex != 0 && g_editMode != 8 && !doc->animationActive;
        const DocumentSettings& settings = doc->settings;
        auto surelyNoLine = [&](const CHalfEdge* c) {
            const CEdge* e = c->edge;
            if (e == nullptr || c->next == nullptr || !drawsEdgeLine(c, apart, doc->animationActive))
                return true;
            if (e == hoveredEdge || (e->mirror != nullptr && e->mirror == hoveredEdge) || e->kind == 1 || e->subdivMark)
                return false;
            if (settings.omitFlatEdges && e->foldAngle > settings.flatEdgeAngle && (!hasPattern || c->joined != nullptr))
                return true;
            return hasPattern && c->partEdge != nullptr && c->partEdge->forcedFlat && c->joined != nullptr;
        };
        // Each object's faces have their place in one list of flags; the corners of the faces
        // that may draw a line give the room the line list takes at once.
        std::size_t listed = 0;
        for (const CModelObject* object : doc->model->objects)
            if (object->visible)
                listed += object->faces.size();
        std::vector<unsigned char> mayDraw(listed, 0);
        std::size_t at = 0;
        for (const CModelObject* object : doc->model->objects) {
            if (!object->visible)
                continue;
            const std::vector<CFace*>& faces = object->faces;
            unsigned char* flags = mayDraw.data() + at;
            parallelRanges(faces.size(), kMinRecordsPerThread, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    for (const CHalfEdge* c : faces[i]->corners)
                        if (!surelyNoLine(c)) {
                            flags[i] = static_cast<unsigned char>(std::min<std::size_t>(faces[i]->corners.size(), 255));
                            break;
                        }
            });
            at += faces.size();
        }
        std::size_t lineCorners = 0;
        for (unsigned char corners : mayDraw)
            lineCorners += corners;
        kept.edges.stream.reserveColoured(2 * lineCorners);
        at = 0;
        for (CModelObject* object : doc->model->objects) {
            if (!object->visible)
                continue;
            const std::vector<CFace*>& faces = object->faces;
            for (std::size_t i = 0; i < faces.size(); ++i) {
                CFace* face = faces[i];
                if (!mayDraw[at + i] || (skipUnselected && !isPartSelected(face->part)))
                    continue;
                for (CHalfEdge* c : face->corners)
                    drawEdge(c, false);
            }
            at += faces.size();
        }
        recordingEdges_ = false;
        kept.edges.upload(f);
        // The line list of a dense model was as large as the buffer it went to: the heap gives
        // its pages back now rather than keep them beside the buffer.
        recordpool::giveBackAfterLargeBuild(kept.edges.heldBytes(), kept.edgesGivenBackAt);
        kept.edgeKey = key;
        ++modelBufferBuilds_;
    }
    // The runs change the width as the lines were styled; colours go with the vertices.
    lineWidth_ = -1.0f;
    lineColour_[0] = -1.0f;
    // A software renderer holds the lines of its calls in memory until it draws them (see
    // drawFaces): a dense model's lines go flushed.
    kept.edges.draw(f, [&](const GeometryRun& run) {
        if (run.width != lineWidth_) {
            glLineWidth(run.width);
            lineWidth_ = run.width;
        }
    }, softwareRenderer_ ? kKeptFaceSlice : 0);
}

void CKovrelView::drawCheckedFaces(bool patternPositions)
{
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColorRef(getDisplayColor(9));
    // The kept faces were built for this frame and counted the highlighted ones.
    if (buffers_->highlightedFaces == 0)
        return;
    forEachShownFace(frameDoc_->model, [&](CFace* face) {
        if (!face->highlighted)
            return;
        facePolygon(*frameDoc_->model, face, patternPositions, false);
        facePolygon(*frameDoc_->model, face, patternPositions, true);
    });
}

void CKovrelView::drawWhiteOverlay(bool patternPositions)
{
    glPolygonOffset(2.0f, 2.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(1.0f, 1.0f, 1.0f);
    frameDoc_->plainMaterial.applyGL();
    glDisable(GL_TEXTURE_2D);
    forEachShownFace(frameDoc_->model, [&](CFace* face) {
        if (face->highlighted)
            return;
        glNormal3d(face->normal.x, face->normal.y, face->normal.z);
        facePolygon(*frameDoc_->model, face, patternPositions, false);
    });
    glPolygonOffset(2.0f, 5.0f);
}

namespace {

void setOverlayMaterial(const GLfloat (&ambientDiffuse)[4])
{
    const GLfloat dark[4] = {0.0f, 0.0f, 0.0f, 0.8f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambientDiffuse);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, ambientDiffuse);
    glMaterialfv(GL_FRONT, GL_EMISSION, dark);
    glMaterialfv(GL_FRONT, GL_SPECULAR, dark);
}

void twoSidedFace(const CModel& model, const CFace* face, bool patternPositions)
{
    glNormal3d(face->normal.x, face->normal.y, face->normal.z);
    facePolygon(model, face, patternPositions, false);
    glNormal3d(-face->normal.x, -face->normal.y, -face->normal.z);
    facePolygon(model, face, patternPositions, true);
}

} // namespace

void CKovrelView::drawSelectedPartFaces(bool patternPositions)
{
    glPolygonOffset(2.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glColor3f(1.0f, 0.0f, 0.0f);
    const GLfloat red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    setOverlayMaterial(red);
    glDisable(GL_TEXTURE_2D);
    forEachShownFace(frameDoc_->model, [&](CFace* face) {
        if (!isPartGroupSelected(face->part))
            return;
        if (face->highlighted) {
            glDisable(GL_LIGHTING);
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_LIGHTING);
            glEnable(GL_BLEND);
        }
        twoSidedFace(*frameDoc_->model, face, patternPositions);
    });
    glPolygonOffset(2.0f, 5.0f);
}

void CKovrelView::drawSelectedObjects(bool patternPositions)
{
    glPolygonOffset(2.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    const GLfloat orange[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    setOverlayMaterial(orange);
    glDisable(GL_TEXTURE_2D);
    for (const CModelObject* object : selectedObjects) {
        if (object == nullptr || !object->visible)
            continue;
        for (const CFace* face : object->faces)
            twoSidedFace(*frameDoc_->model, face, patternPositions);
    }
    glDisable(GL_LIGHTING);
    glPolygonOffset(2.0f, 5.0f);
}

void CKovrelView::drawUnselectedPartVeil(bool patternPositions)
{
    glDisable(GL_CULL_FACE);
    const float alpha = 1.0f - static_cast<float>(iOpacityOfUnselectedParts) * 0.01f;
    for (TKpart* part : frameDoc_->pattern->parts) {
        if (isPartSelected(part))
            continue;
        glColor4f(0.5f, 0.5f, 0.8f, alpha);
        for (const CFace* face : part->faces)
            if (face->object != nullptr && face->object->visible && !face->highlighted)
                facePolygon(*frameDoc_->model, face, patternPositions, false);
    }
    glEnable(GL_CULL_FACE);
}

void CKovrelView::drawMaterialOutline()
{
    CModel* model = frameDoc_->model;
    const CMaterial* outlined = model->highlightMaterial;
    if (outlined == nullptr)
        return;
    const bool displayPositions = frameDoc_->pattern != nullptr;
    glDisable(GL_LIGHTING);
    glLineWidth(3.0f);
    forEachShownFace(model, [&](CFace* face) {
        if (&model->faceMaterial(*face) != outlined)
            return;
        bool mapped = false;
        for (const CHalfEdge* c : face->corners)
            if (c->u != 0.0 || c->v != 0.0)
                mapped = true;
        if (mapped)
            glColor3f(1.0f, 1.0f, 0.0f);
        else
            glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_LINE_LOOP);
        for (const CHalfEdge* c : face->corners)
            vertex(cornerPosition(*model, c, displayPositions));
        glEnd();
    });
}

void CKovrelView::drawMeasureMarks()
{
    glColor3f(1.0f, 0.0f, 0.0f);
    glPointSize(8.0f);
    glLineWidth(2.0f);
    auto point = [](const qvx::Vec3& p) {
        glBegin(GL_POINTS);
        vertex(p);
        glEnd();
    };
    auto line = [](const qvx::Vec3& a, const qvx::Vec3& b) {
        glBegin(GL_LINES);
        vertex(a);
        vertex(b);
        glEnd();
    };
    if (measureFirstValid)
        point(measureFirst);
    if (measureSecondValid) {
        point(measureSecond);
        line(measureFirst, measureSecond);
    }
    if (measureSurfaceValid)
        point(measureSurface);
    if (measureFirstValid) {
        if (hoveredVertex != nullptr)
            line(measureFirst, hoveredVertex->pos());
        if (measureSurfaceValid)
            line(measureFirst, measureSurface);
    }
}

void CKovrelView::drawRubberBand()
{
    if (clientWidth_ <= 0 || clientHeight_ <= 0)
        return;
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const double w = clientWidth_, h = clientHeight_;
    auto toNdc = [&](int x, int y) { glVertex2d(2.0 * x / w - 1.0, 2.0 * (h - y) / h - 1.0); };
    auto corners = [&] {
        toNdc(rubberBandStartX, rubberBandStartY);
        toNdc(rubberBandX, rubberBandStartY);
        toNdc(rubberBandX, rubberBandY);
        toNdc(rubberBandStartX, rubberBandY);
    };
    glDisable(GL_CULL_FACE);
    glColor4f(0.2f, 0.5f, 1.0f, 0.15f);
    glBegin(GL_QUADS);
    corners();
    glEnd();
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glLineWidth(1.5f);
    glColor3f(0.2f, 0.5f, 1.0f);
    glBegin(GL_LINE_LOOP);
    corners();
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// --- edges -----------------------------------------------------------------------------------

namespace {

// The corner draws the line of its edge (see drawEdgeLine).
bool drawsEdgeLine(const CHalfEdge* c, bool apart, bool inAnimation)
{
    if (apart || inAnimation || c->partner == nullptr)
        return true;
    // The edge's first side draws the shared line, so that the picture is the same whatever
    // addresses the records got (a line drawn the other way round covers other pixels). Both
    // sides name the same edge record: the partner's need not be read.
    const CHalfEdge* first = c->edge != nullptr ? c->edge->halfEdgeA : nullptr;
    if (first == c)
        return true;
    if (first == c->partner)
        return false;
    return std::less<const CHalfEdge*>()(c, c->partner);
}

} // namespace

void CKovrelView::drawEdge(CHalfEdge* corner, bool inAnimation)
{
    const CEdge* e = corner->edge;
    if (e == nullptr || corner->next == nullptr)
        return;
    GFdoc* doc = frameDoc_;
    const bool hasPattern = doc->pattern != nullptr;
    const bool apart = hasPattern && iPartsSeparateIndex != 0 && g_editMode != 8 && !doc->animationActive;
    // A corner whose partner draws the shared line sets no style either.
    if (!drawsEdgeLine(corner, apart, inAnimation || doc->animationActive))
        return;

    if (!inAnimation) {
        const bool hovered = e == hoveredEdge ||
                             (!hasPattern && g_selectSymmetricEdges && e->mirror != nullptr && e->mirror == hoveredEdge);
        if (hovered) {
            if (e == hoveredEdge && hasPattern && g_editMode == 4 && corner->joined != nullptr)
                setLineStyle(5.0f, 1.0f, 0.0f, 0.0f);
            else
                setLineStyle(5.0f, 0.0f, 0.6f, 0.0f);
            drawEdgeLine(corner);
            return;
        }
        if (!hasPattern) {
            if ((g_modelEditMode == 0 || g_modelEditMode == 1 || g_modelEditMode == 2 || g_modelEditMode == 4) &&
                e->kind == 1) {
                const std::uint32_t c4 = getDisplayColor(4);
                setLineStyle(3.0f, channel(colorRed(c4)), channel(colorGreen(c4)), channel(colorBlue(c4)));
                drawEdgeLine(corner);
                return;
            }
            if (g_modelEditMode == 3 && e->subdivMark) {
                setLineStyle(3.0f, 1.0f, 0.0f, 1.0f);
                drawEdgeLine(corner);
                return;
            }
        }
    }

    const DocumentSettings& settings = doc->settings;
    if (settings.omitFlatEdges && e->foldAngle > settings.flatEdgeAngle && (!hasPattern || corner->joined != nullptr))
        return;
    if (hasPattern && corner->partEdge != nullptr && corner->partEdge->forcedFlat && corner->joined != nullptr)
        return;

    if (g_faceDrawMode == 2) {
        setLineStyle(1.0f, 0.6f, 0.6f, 0.5f);
    } else if (corner->partner == nullptr) {
        if (bUseEdgeColor) {
            const std::uint32_t c3 = getDisplayColor(3);
            setLineStyle(inAnimation ? 1.0f : 3.0f, channel(colorRed(c3)), channel(colorGreen(c3)),
                         channel(colorBlue(c3)));
        } else {
            setLineStyle(1.0f, 0.0f, 0.0f, 0.0f);
        }
    } else if (bUseEdgeColor) {
        const std::uint32_t c = getDisplayColor(e->convex ? 1 : 2);
        setLineStyle(g_foldLineEmphasis ? 3.0f : 1.0f, channel(colorRed(c)), channel(colorGreen(c)),
                     channel(colorBlue(c)));
    } else {
        setLineStyle(1.0f, 0.0f, 0.0f, 0.0f);
    }
    drawEdgeLine(corner);
}

void CKovrelView::drawEdgeLine(CHalfEdge* corner)
{
    GFdoc* doc = frameDoc_;
    const bool animating = doc->animationActive;
    if (doc->pattern != nullptr && iPartsSeparateIndex != 0 && g_editMode != 8 && !animating) {
        lineTo(doc->model->displayPosition(corner), doc->model->displayPosition(corner->next));
        return;
    }
    if (!drawsEdgeLine(corner, false, animating))
        return;
    lineTo(corner->vertex->pos(), corner->next->vertex->pos());
}

// --- folding animation -----------------------------------------------------------------------

namespace {

void applyFaceAnimationMatrix(const CFace* face)
{
    // The face keeps its matrix row by row; OpenGL wants columns.
    GLdouble m[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * c + r] = face->animMatrix()(r, c);
    glMultMatrixd(m);
}

} // namespace

void CKovrelView::drawUnfoldAnimation()
{
    GFdoc* doc = frameDoc_;
    CModel* model = doc->model;
    if (doc->pattern != nullptr)
        setUnfoldAnimationRatio(*doc->pattern, *model, doc->animationRatio);
    const bool colourMode = g_faceDrawMode == 0;
    const bool shadeMode = g_faceDrawMode == 2;
    if (g_lightingOn && !shadeMode)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    // As in drawModel: no smoothing while the faces are drawn.
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);

    for (CModelObject* object : model->objects) {
        if (!object->visible)
            continue;
        if (g_faceDrawMode == 1)
            doc->plainMaterial.applyGL();
        for (const CFace* face : object->faces) {
            if (colourMode)
                applyFaceMaterial(face->materialIndex);
            glPushMatrix();
            applyFaceAnimationMatrix(face);
            glNormal3d(face->normal.x, face->normal.y, face->normal.z);
            glBegin(GL_POLYGON);
            for (const CHalfEdge* c : face->corners) {
                glTexCoord2d(c->u, c->v);
                if (shadeMode) {
                    const RGBf shade = c->shadeColour();
                    glColor3f(shade.r, shade.g, shade.b);
                }
                glVertex3d(c->vertex->x, c->vertex->y, c->vertex->z);
            }
            glEnd();
            glPopMatrix();
        }
    }

    glDisable(GL_TEXTURE_2D);
    glColor3f(0.7f, 0.7f, 0.7f);
    model->greyMaterial.applyGL();
    forEachShownFace(model, [&](CFace* face) {
        glPushMatrix();
        applyFaceAnimationMatrix(face);
        glNormal3d(-face->normal.x, -face->normal.y, -face->normal.z);
        glBegin(GL_POLYGON);
        for (auto it = face->corners.rbegin(); it != face->corners.rend(); ++it) {
            const CHalfEdge* c = *it;
            if (shadeMode) {
                const RGBf shade = c->shadeColour();
                glColor3f(0.7f * shade.r, 0.7f * shade.g, 0.7f * shade.b);
            }
            glVertex3d(c->vertex->x, c->vertex->y, c->vertex->z);
        }
        glEnd();
        glPopMatrix();
    });

    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    lineWidth_ = -1.0f;
    lineColour_[0] = -1.0f;
    forEachShownFace(model, [&](CFace* face) {
        glPushMatrix();
        applyFaceAnimationMatrix(face);
        for (CHalfEdge* c : face->corners)
            drawEdge(c, true);
        flushLines();
        glPopMatrix();
    });
}
