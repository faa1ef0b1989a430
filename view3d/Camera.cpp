/*
 * Turns a CameraState into the projection and modelview matrices of the 3D view, moves that state
 * for framing, recentring and animated turns, and maps points between model and window. Matrices
 * are column-major as in OpenGL, with row r of column c at 4 * c + r, and act on column vectors.
 * GLProjector works on stored matrices, so refresh() or setMatrices() must run after a camera
 * change before points are mapped. Input that allows no usable result is reported through an empty
 * optional, false or zero, except that cameraModelview() falls back to the identity.
 */
#include "view3d/Camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/model/Model.h"

GLMatrix glIdentity()
{
    GLMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

// The result applies b first and then a, so chains of calls read like a sequence of OpenGL matrix
// calls.
GLMatrix glMultiply(const GLMatrix& a, const GLMatrix& b)
{
    GLMatrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = sum;
        }
    return r;
}

// Offsets are rounded to single precision, as glTranslatef takes them, although the matrix holds
// doubles. They sit in the last column, elements 12 to 14.
GLMatrix glTranslateFloat(double x, double y, double z)
{
    GLMatrix m = glIdentity();
    m[12] = static_cast<float>(x);
    m[13] = static_cast<float>(y);
    m[14] = static_cast<float>(z);
    return m;
}

GLMatrix glScaleUniform(double s)
{
    GLMatrix m = glIdentity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// The axis need not have unit length; a zero axis gives the identity instead of a division by
// zero. Positive angles turn counterclockwise when the axis points at the viewer: 90 degrees about
// z gives m[1] = 1 and m[4] = -1, which takes (1, 0, 0) to (0, 1, 0).
GLMatrix glRotateDegrees(double angle, double x, double y, double z)
{
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len == 0.0)
        return glIdentity();
    x /= len;
    y /= len;
    z /= len;
    const double a = angle * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    GLMatrix m = glIdentity();
    m[0] = x * x * t + c;
    m[1] = y * x * t + z * s;
    m[2] = x * z * t - y * s;
    m[4] = x * y * t - z * s;
    m[5] = y * y * t + c;
    m[6] = y * z * t + x * s;
    m[8] = x * z * t + y * s;
    m[9] = y * z * t - x * s;
    m[10] = z * z * t + c;
    return m;
}

// Leaves w as computed; callers that need a point divide by it themselves.
qvx::Vec4 glTransform(const GLMatrix& m, const qvx::Vec4& v)
{
    double r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * v.x + m[4 + row] * v.y + m[8 + row] * v.z + m[12 + row] * v.w;
    return {r[0], r[1], r[2], r[3]};
}

std::optional<GLMatrix> glInverse(const GLMatrix& m)
{
    // Gauss-Jordan with partial pivoting on [m | I].
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The work array is indexed [row][column], so the column-major input is transposed
            // here and the result is transposed back at the end.
            a[r][c] = m[4 * c + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        // Taking the largest remaining entry as pivot keeps rounding errors small and avoids a
        // zero on the diagonal when a row swap can cure it.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // No usable pivot means the matrix is singular or holds values that are not finite. The
        // test is for exact zero, so a nearly singular matrix is still inverted.
        if (a[pivot][col] == 0.0 || !std::isfinite(a[pivot][col]))
            return std::nullopt;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[col][c], a[pivot][c]);
        // Taken before the loop, because the loop overwrites a[col][col] with 1 partway through
        // the row. The factor f below is copied for the same reason.
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col];
            if (f != 0.0)
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
        }
    }
    GLMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = a[r][c + 4];
    return out;
}

// Without a model the old rotationCentre stays. The offset of -4.5 puts the centre in front of the
// eye, which looks along negative z.
void resetCamera(CameraState& camera, const CModel* model)
{
    camera.eyeOffset = {0.0, 0.0, -4.5};
    camera.zoom = 0.8;
    camera.rotationX = 30.0;
    camera.rotationY = -30.0;
    camera.panX = 0.0;
    camera.panY = 0.0;
    camera.centreMarker = false;
    if (model != nullptr)
        camera.rotationCentre = model->centre;
}

void frameModelCamera(CameraState& camera, const CModel& model)
{
    // The angles are saved first because resetCamera() overwrites them.
    const double rotationX = camera.rotationX;
    const double rotationY = camera.rotationY;
    resetCamera(camera, &model);
    camera.rotationX = rotationX;
    camera.rotationY = rotationY;
}

std::optional<Frustum> cameraFrustum(const CameraState& camera, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // The width of the frustum is fixed and its height follows the window: with a factor of 1, an
    // 800 x 400 window gives 0.05 to each side and 0.025 up and down.
    const double b = 0.05 * camera.perspectiveFactor();
    const double aspect = static_cast<double>(height) / static_cast<double>(width);
    Frustum f;
    f.left = -b;
    f.right = b;
    f.bottom = -b * aspect;
    f.top = b * aspect;
    f.nearPlane = 0.1 * camera.nearPlaneFactor;
    f.farPlane = 2000.0;
    // Written as negated comparisons so that NaN is refused too.
    if (!(f.right > 0.0) || !std::isfinite(f.right) || !(f.nearPlane > 0.0))
        return std::nullopt;
    return f;
}

// The matrix glFrustum would build. The -1 in m[11] puts the distance in front of the eye into w,
// which makes the later division shrink distant points. The opposite planes must differ, or the
// divisions fail.
GLMatrix frustumMatrix(const Frustum& f)
{
    GLMatrix m{};
    m[0] = 2.0 * f.nearPlane / (f.right - f.left);
    m[5] = 2.0 * f.nearPlane / (f.top - f.bottom);
    m[8] = (f.right + f.left) / (f.right - f.left);
    m[9] = (f.top + f.bottom) / (f.top - f.bottom);
    m[10] = -(f.farPlane + f.nearPlane) / (f.farPlane - f.nearPlane);
    m[11] = -1.0;
    m[14] = -2.0 * f.farPlane * f.nearPlane / (f.farPlane - f.nearPlane);
    return m;
}

std::optional<double> cameraModelScale(const CameraState& camera, double modelSize)
{
    if (!(modelSize > 0.0) || !std::isfinite(modelSize))
        return std::nullopt;
    // Brings the model to 2 units times zoom: size 100 with factor 1 and zoom 0.8 gives 0.016, so
    // the model spans 1.6 units. The perspective factor also widens the frustum, and the two
    // cancel at the depth of the rotation centre when that lies at a fixed eye distance.
    const double s = 2.0 / modelSize * camera.perspectiveFactor() * camera.zoom;
    if (!std::isfinite(s) || s == 0.0)
        return std::nullopt;
    return s;
}

GLMatrix cameraModelview(const CameraState& camera, double modelSize)
{
    const std::optional<double> scale = cameraModelScale(camera, modelSize);
    if (!scale)
        return glIdentity();
    // A point goes through these in reverse: the rotation centre moves to the origin, then come
    // the turns about y and x, the scale, the eye offset and the pan. Offset and pan are therefore
    // in eye units and unaffected by zoom.
    GLMatrix m = glTranslateFloat(camera.panX, camera.panY, 0.0);
    m = glMultiply(m, glTranslateFloat(camera.eyeOffset.x, camera.eyeOffset.y, camera.eyeOffset.z));
    m = glMultiply(m, glScaleUniform(*scale));
    m = glMultiply(m, glRotateDegrees(camera.rotationX, 1.0, 0.0, 0.0));
    m = glMultiply(m, glRotateDegrees(camera.rotationY, 0.0, 1.0, 0.0));
    m = glMultiply(m, glTranslateFloat(-camera.rotationCentre.x, -camera.rotationCentre.y, -camera.rotationCentre.z));
    return m;
}

// A glide takes ten ticks, so 25 ms per tick makes about a quarter of a second. Any index other
// than 0 to 2 gives 75.
int glideIntervalMs(int speedIndex)
{
    switch (speedIndex) {
    case 0: return 25;
    case 1: return 60;
    case 2: return 110;
    default: return 75;
    }
}

namespace {

// Folds once, which is enough for differences between -360 and 360: 350 becomes -10 and -200
// becomes 160. Exactly 180 either way is kept.
double shorterTurn(double delta)
{
    if (delta > 180.0)
        delta -= 360.0;
    if (delta < -180.0)
        delta += 360.0;
    return delta;
}

} // namespace

bool CameraGlide::start(double rotationX, double rotationY, double targetXDegrees, double targetYDegrees)
{
    if (stepCount != 0)
        return false;
    if (targetXDegrees < 0.0)
        targetXDegrees += 360.0;
    if (targetYDegrees < 0.0)
        targetYDegrees += 360.0;
    // Puts the target into the same full turn as the current angle, so that accumulated turns are
    // not unwound. From 350 to a target of 10 the difference is -340, folded to 20; ten steps of 2
    // end at 370, the same direction as 10.
    targetX = std::floor(rotationX / 360.0) * 360.0 + targetXDegrees;
    targetY = std::floor(rotationY / 360.0) * 360.0 + targetYDegrees;
    stepX = shorterTurn(targetX - rotationX) / 10.0;
    stepY = shorterTurn(targetY - rotationY) / 10.0;
    stepCount = 0;
    running = true;
    return true;
}

// Returns true when the glide has ended or none is running, and false while steps remain. The
// caller's angles are advanced in place, and the tenth step is still applied before true is
// returned.
bool CameraGlide::tick(double& rotationX, double& rotationY)
{
    if (!running)
        return true;
    ++stepCount;
    rotationX += stepX;
    rotationY += stepY;
    if (stepCount >= 10) {
        stepCount = 0;
        running = false;
        return true;
    }
    return false;
}

// Needs a current OpenGL context whose matrix stacks hold the view's matrices.
void GLProjector::refresh()
{
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    for (int i = 0; i < 16; ++i) {
        modelview[i] = mv[i];
        projection[i] = pr[i];
    }
    for (int i = 0; i < 4; ++i)
        viewport[i] = vp[i];
}

// Needs no OpenGL context, and neither do project() and windowRay(). The viewport is x, y, width,
// height.
void GLProjector::setMatrices(const GLMatrix& mv, const GLMatrix& pr, const std::array<int, 4>& vp)
{
    modelview = mv;
    projection = pr;
    viewport = vp;
}

GLProjector::WindowPoint GLProjector::project(const qvx::Vec3& p) const
{
    const qvx::Vec4 e = glTransform(modelview, {p.x, p.y, p.z, 1.0});
    const qvx::Vec4 c = glTransform(projection, e);
    // The perspective division gives coordinates from -1 to 1 inside the view. A point in the
    // plane of the eye has w = 0 and yields values that are not finite, which pixelWorldSize()
    // filters out.
    const double nx = c.x / c.w, ny = c.y / c.w, nz = c.z / c.w;
    WindowPoint w;
    w.x = (nx + 1.0) * viewport[2] / 2.0 + viewport[0];
    w.depth = (nz + 1.0) / 2.0;
    w.y = viewport[3] - ((ny + 1.0) * viewport[3] / 2.0 + viewport[1]);
    return w;
}

qvx::Vec3 GLProjector::unproject(double x, double y, bool& hit) const
{
    hit = false;
    // OpenGL counts rows from the bottom while y counts from the top: in a viewport 600 high, y =
    // 0 becomes row 599.
    const double row = viewport[3] - 1 - y;
    if (x < 0.0 || row < 0.0 || x >= viewport[2] || row >= viewport[3])
        return {};
    GLfloat depth = 1.0f;
    // Reads the depth buffer, so the scene must have been drawn and its context be current.
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(row), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    GLdouble ox = 0, oy = 0, oz = 0;
    GLint vp[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    if (gluUnProject(x, row, depth, modelview.data(), projection.data(), vp, &ox, &oy, &oz) != GL_TRUE)
        return {};
    // Depth near 1 means that nothing was drawn there. The returned point then lies at the far end
    // of the view, so callers must look at `hit` before using it as a surface point.
    hit = depth < 0.9999f;
    return {ox, oy, oz};
}

bool GLProjector::windowRay(double x, double yFromBottom, qvx::Vec3& farPoint, qvx::Vec3& middlePoint) const
{
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return false;
    // Inverts both steps at once, from clip space straight back to model space. Unlike unproject()
    // this uses no depth buffer, and y already counts from the bottom.
    const std::optional<GLMatrix> inverse = glInverse(glMultiply(projection, modelview));
    if (!inverse)
        return false;
    const double nx = 2.0 * x / viewport[2] - 1.0;
    const double ny = 2.0 * yFromBottom / viewport[3] - 1.0;
    auto through = [&](double nz, qvx::Vec3& out) {
        const qvx::Vec4 p = glTransform(*inverse, {nx, ny, nz, 1.0});
        if (p.w == 0.0)
            return false;
        out = {p.x / p.w, p.y / p.w, p.z / p.w};
        return true;
    };
    // Depth 1 is the far plane and 0 the middle of the normalized depth range, giving two points
    // on the line of sight. On false the outputs are not to be used, since the first may already
    // be written.
    return through(1.0, farPoint) && through(0.0, middlePoint);
}

double pixelWorldSize(const GLProjector& projector, const CameraState& camera, const qvx::Vec3& modelCentre,
                      double modelSize)
{
    // Measures a probe of a third of the model size. Its direction undoes the turn about y, so it
    // lies along the screen's x axis at any rotation and is not foreshortened. A probe of 100 that
    // covers 200 pixels gives 0.5 per pixel.
    const double l = modelSize / 3.0;
    const double t = camera.rotationY * std::numbers::pi / 180.0;
    const GLProjector::WindowPoint a = projector.project(modelCentre);
    const GLProjector::WindowPoint b = projector.project(modelCentre + qvx::Vec3(l * std::cos(t), 0.0, l * std::sin(t)));
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    // A probe that covers no measurable distance, or NaN, gives 0, which callers must not divide
    // by.
    if (!(d >= 1e-10) || !std::isfinite(d))
        return 0.0;
    return l / d;
}

// Changes the centre of rotation without moving the picture: the new centre's present eye position
// becomes the eye offset. `currentModelview` must therefore come from the camera as it was before
// the change.
void recentreCamera(CameraState& camera, const GLMatrix& currentModelview, const qvx::Vec3& newCentre, bool onSurface)
{
    const qvx::Vec4 e = glTransform(currentModelview, {newCentre.x, newCentre.y, newCentre.z, 1.0});
    if (e.w == 0.0)
        return;
    camera.rotationCentre = newCentre;
    camera.centreMarker = onSurface;
    camera.eyeOffset = {e.x / e.w, e.y / e.w, e.z / e.w};
    // The pan is already contained in the eye position just stored; keeping it would count it
    // twice.
    camera.panX = 0.0;
    camera.panY = 0.0;
}

void turnAboutModelCentre(CameraState& camera, double modelSize, const qvx::Vec3& modelCentre)
{
    // Without a valid scale cameraModelview() returns the identity, and the eye offset would be
    // taken from raw model coordinates.
    if (!cameraModelScale(camera, modelSize))
        return;
    recentreCamera(camera, cameraModelview(camera, modelSize), modelCentre, false);
}

bool frameReferenceCamera(CameraState& camera, double modelSize, double modelScale, const qvx::Vec3& referenceCentre,
                          double referenceSize)
{
    if (!(modelSize > 0.0) || !(referenceSize > 0.0))
        return false;
    // Converts reference units into model units; a scale that is not positive counts as 1.
    const double s = modelScale > 0.0 ? 1.0 / modelScale : 1.0;
    camera.eyeOffset = {0.0, 0.0, -4.5};
    camera.rotationCentre = referenceCentre * s;
    camera.panX = 0.0;
    camera.panY = 0.0;
    camera.centreMarker = false;
    // Cancels the model size in cameraModelScale(), so the reference appears as large as
    // resetCamera() would show a model. Model size 100, scale 2 and reference size 400 give 0.8 *
    // 100 / 200 = 0.4. The rotation angles are left alone.
    const double zoom = 0.8 * modelSize / (s * referenceSize);
    camera.zoom = std::isfinite(zoom) ? std::clamp(zoom, 0.01, 5000.0) : 0.01;
    return true;
}
