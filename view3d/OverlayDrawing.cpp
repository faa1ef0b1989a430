// The 3D view's helpers drawn over the model: Move Vertex arrows, scale handles, the move/rotate
// gizmo, the reference figure, the dimension frame and the axis marker of the coordinates wizard.

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "view3d/KovrelView.h"
#include "view3d/Overlays.h"
#include "view3d/ViewGlobals.h"

namespace {

constexpr float kHighlight[3] = {1.0f, 0.8f, 0.0f};

// The parameter is a reference to an array of exactly three floats, so an RGBA array does not
// compile here.
void colour(const float (&c)[3]) { glColor3f(c[0], c[1], c[2]); }

void vertex(const qvx::Vec3& p) { glVertex3d(p.x, p.y, p.z); }

// A solid cone along +Z from the origin (base radius, height) with the disc closing its base.
void cone(GLUquadric* quadric, double radius, double height)
{
    gluCylinder(quadric, radius, 0.0, height, 16, 1);
    glPushMatrix();
    // gluCylinder leaves its ends open, and gluDisk faces +Z. The half turn about X makes the disc
    // face -Z, outwards from the cone.
    glRotated(180.0, 1.0, 0.0, 0.0);
    gluDisk(quadric, 0.0, radius, 16, 1);
    glPopMatrix();
}

// A cone at `tip` turned from +Z onto `direction`.
void coneAlong(GLUquadric* quadric, const qvx::Vec3& tip, const qvx::Vec3& direction, double radius, double height)
{
    glPushMatrix();
    glTranslated(tip.x, tip.y, tip.z);
    const qvx::Vec3 z{0.0, 0.0, 1.0};
    // The cross product gives the rotation axis, and its length is the sine of the angle times the
    // length of direction, while direction.z is the cosine times the same length. atan2 therefore
    // gives the right angle even for a direction that is not of unit length. For (1, 0, 0) the
    // axis is (0, 1, 0) and the angle 90 degrees, which carries +Z onto +X.
    const qvx::Vec3 axis = qvx::cross(z, direction);
    const double axisLength = axis.length();
    // Along the Z axis the cross product vanishes and gives no axis to turn about: +Z then needs
    // no rotation, and -Z takes a half turn about Y.
    if (axisLength > 1e-12)
        glRotated(std::atan2(axisLength, direction.z) * 180.0 / std::numbers::pi, axis.x, axis.y, axis.z);
    else if (direction.z < 0.0)
        glRotated(180.0, 0.0, 1.0, 0.0);
    cone(quadric, radius, height);
    glPopMatrix();
}

// Owns one GLU quadric for the scope it is declared in, so it is released on each way out of a
// drawing method. A copy would delete the same quadric twice.
struct Quadric {
    GLUquadric* q = gluNewQuadric();
    ~Quadric() { gluDeleteQuadric(q); }
};

} // namespace

// Caches the box in selectionBox_ for getScaleHandle. Without a model the cache is marked invalid,
// so that an old box is not used for a later model.
void CKovrelView::updateSelectionBox()
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr) {
        selectionBox_.valid = false;
        return;
    }
    selectionBox_ = computeSelectionBox(*doc->model, selectedObjects);
}

bool CKovrelView::getScaleHandle(int handle, qvx::Vec3& position, qvx::Vec3& direction)
{
    const GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr || handle < 0 || handle > 5)
        return false;
    // A valid cached box is used as it stands, even if the selection has changed since;
    // drawScaleHandles recomputes it on each draw. Code that needs the handles for a new selection
    // before the next draw must call updateSelectionBox first.
    if (!selectionBox_.valid)
        updateSelectionBox();
    return scaleHandleGeometry(selectionBox_, doc->model->size, handle, position, direction);
}

qvx::Vec3 CKovrelView::gizmoCentre() const
{
    const GFdoc* doc = g_pGFdoc;
    return doc != nullptr && doc->model != nullptr ? gizmoCentreOf(*doc->model, selectedObjects) : qvx::Vec3();
}

void CKovrelView::drawScaleHandles()
{
    // Refreshed before the loop, since getScaleHandle by itself recomputes the box just when it is
    // invalid.
    updateSelectionBox();
    refreshProjector();
    const double s = pixelWorldSize();
    glDisable(GL_LIGHTING);
    // Without the depth test the handles show through the model and stay visible when they lie
    // behind it.
    glDisable(GL_DEPTH_TEST);
    Quadric quadric;
    const float axisColours[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 6; ++i) {
        qvx::Vec3 position, direction;
        if (!getScaleHandle(i, position, direction))
            continue;
        // A dragged handle takes precedence: while one is dragged, hovering lights no other.
        // Handles come in pairs for each axis, so i / 2 picks the colour; handle 3 belongs to axis
        // 1 and is green.
        const bool lit = draggedScaleHandle == i || (draggedScaleHandle < 0 && hoveredScaleHandle == i);
        colour(lit ? kHighlight : axisColours[i / 2]);
        // All lengths are multiples of s: the shaft takes 80 and the cone on its end another 32,
        // so a handle reaches 112 * s from the face of the box.
        const qvx::Vec3 tip = position + direction * (80.0 * s);
        glLineWidth(4.0f);
        glBegin(GL_LINES);
        vertex(position);
        vertex(tip);
        glEnd();
        coneAlong(quadric.q, tip, direction, 8.0 * s, 32.0 * s);
    }
    glEnable(GL_DEPTH_TEST);
}

void CKovrelView::drawMoveRotateGizmo()
{
    refreshProjector();
    const double s = pixelWorldSize();
    const qvx::Vec3 c = gizmoCentre();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    Quadric quadric;
    // Handle numbers as used below: 0 to 2 are the axis arrows, 3 is the centre sphere and 4 to 6
    // are the rings. They must agree with the numbers isGizmoHandleHighlighted expects.
    auto lit = [this](int handle) { return isGizmoHandleHighlighted(handle); };
    const float grey[3] = {0.4f, 0.4f, 0.4f};
    colour(lit(3) ? kHighlight : grey);
    glPushMatrix();
    glTranslated(c.x, c.y, c.z);
    gluSphere(quadric.q, 12.0 * s, 12, 12);
    glPopMatrix();

    const float axisColours[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // These are the world axes, unlike the scale handles, which follow the axes of the selection
    // box.
    const qvx::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        colour(lit(k) ? kHighlight : axisColours[k]);
        const qvx::Vec3 tip = c + axes[k] * (80.0 * s);
        glLineWidth(4.0f);
        glBegin(GL_LINES);
        vertex(c);
        vertex(tip);
        glEnd();
        coneAlong(quadric.q, tip, axes[k], 8.0 * s, 32.0 * s);
    }
    // The arrows end at 80 + 32 = 112 times s, so rings of radius 140 * s pass outside their
    // points.
    const double r = 140.0 * s;
    for (int k = 0; k < 3; ++k) {
        colour(lit(4 + k) ? kHighlight : axisColours[k]);
        glLineWidth(4.0f);
        glBegin(GL_LINE_LOOP);
        // Ring k lies in the plane perpendicular to axis k. The 64 points stop one step short of
        // the full circle because GL_LINE_LOOP joins the last to the first.
        for (int j = 0; j < 64; ++j) {
            const double a = 2.0 * std::numbers::pi * j / 64.0;
            const double u = r * std::cos(a), v = r * std::sin(a);
            if (k == 0)
                glVertex3d(c.x, c.y + u, c.z + v);
            else if (k == 1)
                glVertex3d(c.x + u, c.y, c.z + v);
            else
                glVertex3d(c.x + u, c.y + v, c.z);
        }
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
}

void CKovrelView::drawVertexAxes(const CVertex* p)
{
    const GFdoc* doc = g_pGFdoc;
    if (p == nullptr || doc == nullptr || doc->model == nullptr)
        return;
    refreshProjector();
    const double l = doc->model->size / 3.0;
    const double t = camera_.rotationY * std::numbers::pi / 180.0;
    const GLProjector::WindowPoint a = projector_.project(p->pos());
    // A second point at distance l, turned by the camera's rotation about Y, is projected to
    // measure how many window units l covers at this vertex.
    const GLProjector::WindowPoint b = projector_.project(p->pos() + qvx::Vec3(l * std::cos(t), 0.0, l * std::sin(t)));
    // A model of size 0 gives l = 0 and so a distance of 0, which the test below rejects before it
    // is used as a divisor. The negated comparison also rejects NaN.
    const double pixels = std::hypot(b.x - a.x, b.y - a.y);
    // Skipped when the offset point falls on the vertex's own pixel (no scale to draw at).
    if (!(pixels >= 1e-10) || !std::isfinite(pixels))
        return;
    // One local unit covers two window units: with l = 100 and 200 pixels, k is -1, and an arrow
    // of 40 units has a shaft 80 pixels long along the measured direction. The minus sign mirrors
    // all three axes, so the tip (0, -40, 0) points to world +Y, while the X and Z tips point to
    // -X and -Z.
    const double k = -2.0 * l / pixels;
    glPushMatrix();
    glTranslated(p->x, p->y, p->z);
    glScaled(k, k, k);
    glDisable(GL_LIGHTING);
    // The negative scale reverses the winding of the cones, so front faces are clockwise until the
    // matrix is restored.
    glFrontFace(GL_CW);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    Quadric quadric;
    struct Arrow {
        qvx::Vec3 tip;
        double angle, ax, ay, az;
        float rgb[3];
    } arrows[3] = {
        {{40, 0, 0}, 90.0, 0, 1, 0, {1.0f, 0.0f, 0.0f}},
        {{0, -40, 0}, 90.0, 1, 0, 0, {0.0f, 1.0f, 0.0f}},
        {{0, 0, 40}, -90.0, 0, 0, 1, {0.0f, 0.0f, 1.0f}},
    };
    for (int i = 0; i < 3; ++i) {
        const Arrow& arrow = arrows[i];
        if (grabbedVertexAxis == i + 1)
            colour(kHighlight);
        else
            colour(arrow.rgb);
        glBegin(GL_LINES);
        glVertex3d(0.0, 0.0, 0.0);
        vertex(arrow.tip);
        glEnd();
        glPushMatrix();
        glTranslated(arrow.tip.x, arrow.tip.y, arrow.tip.z);
        glRotated(arrow.angle, arrow.ax, arrow.ay, arrow.az);
        cone(quadric.q, 4.0, 16.0);
        glPopMatrix();
    }
    glFrontFace(GL_CCW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

namespace {

// Draws each object with smooth shading: a first pass sums the normals of the faces around each
// vertex, a second emits the polygons with the normalized sums. Faces with fewer than three
// corners are left out of both passes.
void drawReferenceGeometry(CModel& figure)
{
    for (CModelObject* object : figure.objects) {
        std::vector<qvx::Vec3> normals(object->vertices.size());
        std::unordered_map<const CVertex*, std::size_t> index;
        for (std::size_t i = 0; i < object->vertices.size(); ++i)
            index.emplace(object->vertices[i], i);
        for (const CFace* face : object->faces) {
            if (face->corners.size() < 3)
                continue;
            for (const CHalfEdge* c : face->corners)
                if (auto it = index.find(c->vertex); it != index.end())
                    normals[it->second] += face->normal;
        }
        for (qvx::Vec3& n : normals)
            if (n.squaredLength() > 1e-24)
                n = n / n.length();
        for (const CFace* face : object->faces) {
            if (face->corners.size() < 3)
                continue;
            glBegin(GL_POLYGON);
            for (const CHalfEdge* c : face->corners) {
                const auto it = index.find(c->vertex);
                // A corner whose vertex is not in the object's own list has no summed normal and
                // uses that of its face.
                const qvx::Vec3 n = it != index.end() ? normals[it->second] : face->normal;
                glNormal3d(n.x, n.y, n.z);
                vertex(c->vertex->pos());
            }
            glEnd();
        }
    }
}

} // namespace

// Keeps the figure in a display list and recompiles it when referenceModelGeneration changes, so a
// change to the reference model must change that number to be seen. The list is freed once the
// document has no reference model, but kept while the figure is merely hidden. frameDoc_ must be
// set and the GL context current.
void CKovrelView::drawReferenceModel()
{
    GFdoc* doc = frameDoc_;
    if (doc->referenceModel == nullptr) {
        if (referenceList_ != 0)
            glDeleteLists(referenceList_, 1);
        referenceList_ = 0;
        referenceListId_ = -1;
        return;
    }
    if (doc->model == nullptr || !bShowReferenceModel || iRefModelOpacityPercent <= 0)
        return;
    if (referenceList_ == 0 || doc->referenceModelGeneration != referenceListId_) {
        if (referenceList_ != 0)
            glDeleteLists(referenceList_, 1);
        referenceList_ = glGenLists(1);
        glNewList(referenceList_, GL_COMPILE);
        drawReferenceGeometry(*doc->referenceModel);
        glEndList();
        referenceListId_ = doc->referenceModelGeneration;
    }
    // The inverse of modelScale: a scale of 2 draws the figure at half size. A scale that is not
    // positive counts as 1.
    const double s = doc->modelScale > 0.0 ? 1.0 / doc->modelScale : 1.0;
    glPushMatrix();
    glScaled(s, s, s);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    // The first pass writes depth alone. The second then blends colour with depth writes off, so
    // just the nearest surface shows and hidden parts of the figure do not add up through it. This
    // needs a depth function that passes equal depths, such as GL_LEQUAL, and the same geometry in
    // both passes.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glCallList(referenceList_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Percent to alpha: 40 gives 0.4. With lighting on, OpenGL takes the alpha of the result from
    // the diffuse material, so d has to be in that array.
    const float d = static_cast<float>(iRefModelOpacityPercent) * 0.01f;
    if (g_lightingOn) {
        glEnable(GL_LIGHTING);
        const GLfloat ambient[4] = {0.45f, 0.47f, 0.5f, d}, diffuse[4] = {0.55f, 0.57f, 0.62f, d},
                      none[4] = {0.0f, 0.0f, 0.0f, d};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    } else {
        glDisable(GL_LIGHTING);
        glColor4f(0.55f, 0.57f, 0.62f, d);
    }
    glCallList(referenceList_);
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

// Draws the dimension lines and part of the model's box, and passes the label positions on. It
// reads frameDoc_ and its model unchecked, so both must be set before the call.
void CKovrelView::drawDimensionLines()
{
    const CModel* model = frameDoc_->model;
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Black on the light background, light on Dark Mode's near-black one.
    const float ink = bDarkMode ? 0.85f : 0.0f;
    glColor3f(ink, ink, ink);
    glLineWidth(1.0f);
    const DimensionFrame frame = dimensionFrame(*model, camera_.rotationY);
    glEnable(GL_POLYGON_SMOOTH);
    for (const DimensionLine& line : frame.lines) {
        glBegin(GL_LINES);
        for (const auto* segment : {&line.extensionA, &line.extensionB})
            for (const qvx::Vec3& p : *segment)
                vertex(p);
        if (line.hasArrows)
            for (const auto* segment : {&line.halfA, &line.halfB})
                for (const qvx::Vec3& p : *segment)
                    vertex(p);
        glEnd();
        if (line.hasArrows) {
            glBegin(GL_TRIANGLES);
            for (const auto* arrow : {&line.arrowA, &line.arrowB})
                for (const qvx::Vec3& p : *arrow)
                    vertex(p);
            glEnd();
        }
    }
    glDisable(GL_POLYGON_SMOOTH);
    setLabelAnchors(frame.anchors);

    // Draws nine of the twelve box edges. The three left out meet at P + e1 + e2 + H, the top
    // corner diagonally opposite P.
    const qvx::Vec3 P = frame.corner.corner, e1 = frame.corner.edge1, e2 = frame.corner.edge2;
    const qvx::Vec3 H{0.0, model->boxMax.y - model->boxMin.y, 0.0};
    const qvx::Vec3 edges[9][2] = {
        {P, P + e2},           {P, P + H},         {P, P + e1},
        {P + e1 + e2, P + e1}, {P + e1 + e2, P + e2}, {P + e2 + H, P + H},
        {P + e2 + H, P + e2},  {P + e1 + H, P + H}, {P + e1 + H, P + e1},
    };
    glBegin(GL_LINES);
    for (const auto& edge : edges) {
        vertex(edge[0]);
        vertex(edge[1]);
    }
    glEnd();
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
}

void CKovrelView::drawAxisMarker()
{
    const CModel* model = frameDoc_->model;
    if (model == nullptr || g_axisMarkerStep == -1)
        return;
    glPushMatrix();
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glTranslated(model->centre.x, model->centre.y, model->centre.z);
    // After this scale the coordinates -1 to 1 span the model's size about its centre: for a size
    // of 200, the arrow's point at 1.5 lies 150 units from the centre.
    const double half = model->size / 2.0;
    glScaled(half, half, half);
    // The marker's faces lie on the model's box, often in the plane of a model face: they are
    // drawn a little towards the eye so that they do not flicker against it.
    auto quad = [](const float (&rgba)[4], const qvx::Vec3 (&corners)[4]) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -2.0f);
        glColor4fv(rgba);
        glBegin(GL_QUADS);
        for (const qvx::Vec3& c : corners)
            vertex(c);
        glEnd();
        // The offset stays enabled with these values after each quad, so they also apply to filled
        // polygons drawn later until other code changes them.
        glPolygonOffset(2.0f, 5.0f);
    };
    if (g_axisMarkerStep == 1 || g_axisMarkerStep == 2) {
        glPushMatrix();
        // The arrow is built on the +Z side; a quarter turn about X carries it to the -Y side for
        // step 2.
        if (g_axisMarkerStep == 2)
            glRotated(90.0, 1.0, 0.0, 0.0);
        glColor3f(1.0f, 0.0f, 0.0f);
        glLineWidth(1.0f);
        glBegin(GL_POLYGON);
        glVertex3d(-0.1, 0, 1);
        // The shaft runs to 1.21, slightly past the base of the head at 1.2, so that no gap shows
        // between them.
        glVertex3d(-0.1, 0, 1.21);
        glVertex3d(0.1, 0, 1.21);
        glVertex3d(0.1, 0, 1);
        glEnd();
        glBegin(GL_TRIANGLES);
        glVertex3d(-0.25, 0, 1.2);
        glVertex3d(0, 0, 1.5);
        glVertex3d(0.25, 0, 1.2);
        glEnd();
        glBegin(GL_LINES);
        glVertex3d(-1, 0, 1);
        glVertex3d(1, 0, 1);
        glVertex3d(0, -1, 1);
        glVertex3d(0, 1, 1);
        glEnd();
        glPopMatrix();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        quad({1, 0, 0, 0.5f}, {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}});
        quad({0, 1, 0, 0.5f}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}});
        quad({0, 0, 1, 0.5f}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}});
        // Step 1 tints five faces and leaves +Z open, where the arrow stands. Step 2 tints the two
        // X faces and +Y, leaving -Y open for its arrow along with both Z faces.
        if (g_axisMarkerStep == 1) {
            quad({1, 1, 0, 0.5f}, {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}});
            quad({1, 0, 1, 0.5f}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}});
        }
    } else if (g_axisMarkerStep == 3) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Step 3 shows a single plane through the centre, perpendicular to X, and no arrow.
        quad({1, 1, 0, 0.5f}, {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}});
    }
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}
