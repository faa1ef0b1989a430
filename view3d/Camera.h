#pragma once

// The orbit camera of the 3D view and the maths behind it: the frustum, the modelview built the
// way OpenGL builds it, the glide towards given angles, and the projector that maps model points
// to window pixels with cached matrices. Nothing here needs a display; only
// GLProjector::refresh and GLProjector::unproject read from the current OpenGL context.

#include <array>
#include <optional>

#include "core/geometry/Geometry.h"

class CModel;

// Column-major 4 x 4 matrix as OpenGL stores it: element (row r, column c) at m[4 c + r].
using GLMatrix = std::array<double, 16>;

GLMatrix glIdentity();
// a x b in OpenGL's sense (b applied first).
GLMatrix glMultiply(const GLMatrix& a, const GLMatrix& b);
// The matrices of glTranslatef (single precision), glScaled and glRotated.
GLMatrix glTranslateFloat(double x, double y, double z);
GLMatrix glScaleUniform(double s);
GLMatrix glRotateDegrees(double angle, double x, double y, double z);
// M (x, y, z, w).
qvx::Vec4 glTransform(const GLMatrix& m, const qvx::Vec4& v);
// Inverse; nothing for a singular matrix.
std::optional<GLMatrix> glInverse(const GLMatrix& m);

// Arguments of glFrustum.
struct Frustum {
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0, nearPlane = 0.0, farPlane = 0.0;
};

// The camera state of the 3D view (angles in degrees).
struct CameraState {
    double viewingAngle = 25.0;  // perspective strength, set from "iModelViewParsSlide"
    double nearPlaneFactor = 1.5;
    double zoom = 0.8;
    double rotationX = 30.0;
    double rotationY = -30.0;
    double panX = 0.0, panY = 0.0;
    qvx::Vec3 rotationCentre;
    qvx::Vec3 eyeOffset{0.0, 0.0, -4.5};
    double rotationDragSpeed = 0.7; // degrees per pixel
    bool centreMarker = false;      // the rotation centre sits on a picked surface point

    // (viewing angle / 25 + 0.5) / 1.5: 1 at the default angle.
    double perspectiveFactor() const { return (viewingAngle / 25.0 + 0.5) / 1.5; }
};

// Eye offset (0, 0, -4.5), zoom 0.8, rotations 30 and -30, no pan, no centre marker; the rotation
// centre becomes the model's centre when a model is given.
void resetCamera(CameraState& camera, const CModel* model);
// The model in view again at the current angles: the default eye and zoom, no pan, the rotation
// centre at the model's centre (undoes the framing of a reference model).
void frameModelCamera(CameraState& camera, const CModel& model);

// The frustum for a client area of width x height; nothing for an empty area.
std::optional<Frustum> cameraFrustum(const CameraState& camera, int width, int height);
GLMatrix frustumMatrix(const Frustum& f);

// Uniform scale of the modelview: 2 / model size x perspective factor x zoom; nothing when the
// model size is not positive and finite (every object hidden) or the result is not finite.
std::optional<double> cameraModelScale(const CameraState& camera, double modelSize);
// The modelview as setupCamera builds it: pan, eye offset, scale, rotation about X, about Y,
// minus the rotation centre (translations in single precision). Identity without a valid scale.
GLMatrix cameraModelview(const CameraState& camera, double modelSize);

// Interval of the glide timer for "iFaceCheckAnimationSpeedIndex".
int glideIntervalMs(int speedIndex);

// The timed turn of the camera towards given angles: ten equal steps along the shorter way.
struct CameraGlide {
    int stepCount = 0;          // ticks done; 0 when no glide has ticked
    double targetX = 0.0, targetY = 0.0;
    double stepX = 0.0, stepY = 0.0;
    bool running = false;

    // Starts a glide from the current angles; false (nothing changes) while a started glide has
    // already ticked.
    bool start(double rotationX, double rotationY, double targetXDegrees, double targetYDegrees);
    // Adds one step to the angles; returns true when this was the tenth (the glide ends).
    bool tick(double& rotationX, double& rotationY);
};

// The modelview, projection and viewport last read from OpenGL, and the mappings between model
// space and window pixels they give (window y measured from the top unless said otherwise).
class GLProjector {
public:
    struct WindowPoint {
        double x = 0.0, y = 0.0, depth = 0.0;
    };

    // Reads the three from the current context.
    void refresh();
    // Stores matrices computed elsewhere.
    void setMatrices(const GLMatrix& modelview, const GLMatrix& projection, const std::array<int, 4>& viewport);

    WindowPoint project(const qvx::Vec3& p) const;
    // Model point under a window pixel through the depth buffer of the current context and the
    // cached matrices; hit is false on the background (depth 1) and outside the viewport.
    qvx::Vec3 unproject(double x, double y, bool& hit) const;
    // Two model points (far, middle) on the line of sight through a window point with y measured
    // from the bottom; uses the cached matrices.
    bool windowRay(double x, double yFromBottom, qvx::Vec3& farPoint, qvx::Vec3& middlePoint) const;

    GLMatrix modelview = glIdentity();
    GLMatrix projection = glIdentity();
    std::array<int, 4> viewport{0, 0, 0, 0};
};

// Model length of one window pixel at the model centre: L = size / 3 along the screen's
// horizontal axis; 0 when it cannot be determined.
double pixelWorldSize(const GLProjector& projector, const CameraState& camera, const qvx::Vec3& modelCentre,
                      double modelSize);

// Moves the rotation centre to `newCentre` without moving the picture: the eye offset becomes the
// centre seen through the current modelview and the pan is cleared.
void recentreCamera(CameraState& camera, const GLMatrix& currentModelview, const qvx::Vec3& newCentre, bool onSurface);
// Before a turn to given angles (the glide of the 2D/3D correspondence): the camera turns about
// the model's centre from now on, which stays where the picture shows it while the angles change.
// Nothing without a valid model size.
void turnAboutModelCentre(CameraState& camera, double modelSize, const qvx::Vec3& modelCentre);

// Centres the camera on the reference model (its size and centre in millimetres) and zooms so it
// fills the view as the model would; false when either size is not positive.
bool frameReferenceCamera(CameraState& camera, double modelSize, double modelScale, const qvx::Vec3& referenceCentre,
                          double referenceSize);
