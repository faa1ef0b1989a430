// The 3D view's picks: faces by colour in an offscreen framebuffer, edges, vertices and corners
// geometrically through the projector.

#include <GL/gl.h>

#include <QOpenGLFramebufferObject>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/Options.h"
#include "view3d/DrawBuffers.h"
#include "view3d/KovrelView.h"
#include "view3d/Picking.h"
#include "view3d/ViewGlobals.h"

CFace* CKovrelView::pickFace(int x, int y)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr || !contextReady_ || clientWidth_ <= 0 || clientHeight_ <= 0)
        return nullptr;
    if (x < 0 || y < 0 || x >= clientWidth_ || y >= clientHeight_)
        return nullptr;
    const bool displayPositions = doc->pattern != nullptr && g_editMode != 8;

    makeCurrent();
    if (!pickBuffer_ || pickBuffer_->width() != clientWidth_ || pickBuffer_->height() != clientHeight_)
        pickBuffer_ = std::make_unique<QOpenGLFramebufferObject>(clientWidth_, clientHeight_,
                                                                   QOpenGLFramebufferObject::Depth);
    pickBuffer_->bind();
    glViewport(0, 0, clientWidth_, clientHeight_);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection_.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelview_.data());
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_POLYGON_OFFSET_FILL);

    // Face number i in the colour (i >> 16, (i >> 8) & 255, i & 255); triangles in one array.
    VertexStream& stream = buffers_->faces;
    int number = 0;
    const CModel& model = *doc->model;
    for (CModelObject* object : model.objects) {
        if (!object->visible)
            continue;
        for (CFace* face : object->faces) {
            const int i = number++;
            if (i >= kFacePickLimit)
                continue;
            const GLubyte r = static_cast<GLubyte>(i >> 16), g = static_cast<GLubyte>((i >> 8) & 255),
                          b = static_cast<GLubyte>(i & 255);
            if (face->corners.size() == 3) {
                for (const CHalfEdge* c : face->corners) {
                    stream.addColour(r / 255.0f, g / 255.0f, b / 255.0f);
                    stream.addVertex(displayPositions ? model.displayPosition(c) : c->vertex->pos());
                }
                continue;
            }
            stream.draw(GL_TRIANGLES);
            glColor3ub(r, g, b);
            glBegin(GL_POLYGON);
            for (const CHalfEdge* c : face->corners) {
                const qvx::Vec3 p = displayPositions ? model.displayPosition(c) : c->vertex->pos();
                glVertex3d(p.x, p.y, p.z);
            }
            glEnd();
        }
    }
    stream.draw(GL_TRIANGLES);

    GLubyte pixel[3] = {255, 255, 255};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, clientHeight_ - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    glEnable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    pickBuffer_->release();
    doneCurrent();

    const int index = pixel[0] * 65536 + pixel[1] * 256 + pixel[2];
    if (index >= kFacePickLimit)
        return nullptr;
    number = 0;
    for (CModelObject* object : doc->model->objects) {
        if (!object->visible)
            continue;
        if (index < number + static_cast<int>(object->faces.size()))
            return object->faces[static_cast<std::size_t>(index - number)];
        number += static_cast<int>(object->faces.size());
    }
    return nullptr;
}

CEdge* CKovrelView::pickEdge(int x, int y)
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return nullptr;
    refreshProjector();
    return pickEdgeAt(projector_, *doc->model, x, y, g_modelEditMode, g_shapeEditTool);
}

CVertex* CKovrelView::pickVertex(int x, int y)
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return nullptr;
    refreshProjector();
    return pickVertexAt(projector_, *doc->model, x, y);
}

CHalfEdge* CKovrelView::pickCorner(int x, int y)
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return nullptr;
    refreshProjector();
    return pickCornerAt(projector_, *doc->model, x, y, doc->pattern != nullptr);
}

CEdge* CKovrelView::pickPatternEdge(int x, int y)
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return nullptr;
    refreshProjector();
    return pickPatternEdgeAt(projector_, *doc->model, x, y, iPartsSeparateIndex != 0);
}
