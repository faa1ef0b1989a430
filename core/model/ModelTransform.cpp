/*
 * Moves a model's vertices in place and rebuilds what depends on them. The orientation matrix can
 * carry stretch and shear besides rotation, so orthonormalFrame first draws three unit axes from
 * its columns; measuring and scaling both work in that frame. Scaling writes the vertices, runs
 * the full refresh and folds its own matrix into the orientation last. Turning about an axis and
 * fitting a reference figure leave the orientation alone and refresh less.
 */
#include "core/model/ModelTransform.h"

#include <algorithm>
#include <cfloat>

#include "core/model/Model.h"

namespace {

// Compared with squared lengths, so a vector of length 1e-6 or less counts as having no direction.
constexpr double kDegenerate = 1e-12;

qvx::Vec3 column(const qvx::Mat3& m, int c)
{
    return {m(0, c), m(1, c), m(2, c)};
}

// The orthonormal frame u0, u1, u2 of the orientation's columns; false when it is degenerate
// (the caller then uses the identity frame).
bool orthonormalFrame(const qvx::Mat3& m, qvx::Vec3 (&u)[3])
{
    const qvx::Vec3 c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2);
    if (c0.squaredLength() <= kDegenerate)
        return false;
    u[0] = c0 / c0.length();
    // Gram-Schmidt step: taking away the part along u0 leaves what is perpendicular to it. Columns
    // (2, 0, 0) and (3, 4, 0) give u0 = (1, 0, 0), w1 = (0, 4, 0) and u1 = (0, 1, 0).
    const qvx::Vec3 w1 = c1 - qvx::dot(c1, u[0]) * u[0];
    if (w1.squaredLength() <= kDegenerate)
        return false;
    u[1] = w1 / w1.length();
    const qvx::Vec3 w2 = c2 - qvx::dot(c2, u[0]) * u[0] - qvx::dot(c2, u[1]) * u[1];
    // Normalising w2 keeps the side the third column lies on, so a mirrored orientation gives a
    // left-handed frame. The cross product steps in only when that column lies in the plane of the
    // other two.
    u[2] = w2.squaredLength() > kDegenerate ? w2 / w2.length() : qvx::cross(u[0], u[1]);
    return true;
}

void identityFrame(qvx::Vec3 (&u)[3])
{
    u[0] = {1, 0, 0};
    u[1] = {0, 1, 0};
    u[2] = {0, 0, 1};
}

} // namespace

qvx::Mat3 multiply(const qvx::Mat3& a, const qvx::Mat3& b)
{
    // Built apart from the operands, because premultiplyOrientation passes in the very matrix it
    // then overwrites.
    qvx::Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += a(i, k) * b(k, j);
            r(i, j) = sum;
        }
    return r;
}

qvx::Mat3 transpose(const qvx::Mat3& a)
{
    qvx::Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = a(j, i);
    return r;
}

qvx::Mat3 getInverseRotation(const CModel& model)
{
    qvx::Vec3 u[3];
    if (!orthonormalFrame(model.orientation, u))
        return qvx::Mat3::identity();
    // With the axes as rows, the product with an offset gives its components along the model's
    // axes.
    qvx::Mat3 r;
    for (int row = 0; row < 3; ++row) {
        r(row, 0) = u[row].x;
        r(row, 1) = u[row].y;
        r(row, 2) = u[row].z;
    }
    return r;
}

void getOrientedSize(const CModel& model, double& x, double& y, double& z)
{
    qvx::Vec3 u[3];
    if (!orthonormalFrame(model.orientation, u))
        identityFrame(u);
    // The limits start reversed, so the first vertex sets both. Without vertices hi stays below
    // lo, which the extent below turns into 0.
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const CModelObject* o : model.objects) {
        for (const CVertex* v : o->vertices) {
            const qvx::Vec3 d = v->pos() - model.centre;
            for (int i = 0; i < 3; ++i) {
                const double p = qvx::dot(d, u[i]);
                lo[i] = std::min(lo[i], p);
                hi[i] = std::max(hi[i], p);
            }
        }
    }
    double extent[3];
    for (int i = 0; i < 3; ++i)
        extent[i] = hi[i] < lo[i] ? 0.0 : hi[i] - lo[i];
    x = extent[0];
    y = extent[1];
    z = extent[2];
}

void premultiplyOrientation(CModel& model, const qvx::Mat3& m)
{
    model.orientation = multiply(m, model.orientation);
}

void scaleAboutCentre(CModel& model, double sx, double sy, double sz)
{
    const qvx::Mat3 r = getInverseRotation(model);
    const double s[3] = {sx, sy, sz};
    // m = transpose(r) * diag(s) * r: into the model's axes, scale, and back. If the model's first
    // axis points along Y, sx = 2 with sy = sz = 1 gives m(1, 1) = 2, so the model grows along Y.
    qvx::Mat3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += r(k, i) * s[k] * r(k, j);
            m(i, j) = sum;
        }
    const qvx::Vec3 c = model.centre;
    for (CModelObject* o : model.objects) {
        for (CVertex* v : o->vertices) {
            const qvx::Vec3 d = v->pos() - c;
            v->setPos({c.x + m(0, 0) * d.x + m(0, 1) * d.y + m(0, 2) * d.z,
                       c.y + m(1, 0) * d.x + m(1, 1) * d.y + m(1, 2) * d.z,
                       c.z + m(2, 0) * d.x + m(2, 1) * d.y + m(2, 2) * d.z});
        }
    }
    updateGeometry(model);
    model.linkMirrorEdges();
    // m multiplies each frame axis by its own factor, so with positive factors the axes keep their
    // directions and a later scaling acts along the same ones.
    premultiplyOrientation(model, m);
}

void updateGeometry(CModel& model)
{
    for (CModelObject* o : model.objects)
        for (CFace* f : o->faces)
            f->computePlane();
    updateAllEdges(model);
    model.computeBoundingBox();
    initFlapAngles(model);
}

void rotateAboutAxis(CModel& model, int axis, double c, double s)
{
    const qvx::Vec3 centre = model.centre;
    for (CModelObject* o : model.objects) {
        for (CVertex* v : o->vertices) {
            // Offsets are read before setPos, since each new coordinate mixes two old ones. With c
            // = 0 and s = 1, axis 3 takes (1, 0, 0) to (0, 1, 0).
            const double u = v->x - centre.x, w0 = v->y - centre.y, w = v->z - centre.z;
            qvx::Vec3 r(u, w0, w);
            switch (axis) {
            case 1:
                r = {u, w0 * c - w * s, w * c + w0 * s};
                break;
            case 2:
                r = {u * c + w * s, w0, w * c - u * s};
                break;
            case 3:
                r = {u * c - w0 * s, w0 * c + u * s, w};
                break;
            default:
                break;
            }
            v->setPos(centre + r);
        }
    }
    for (CModelObject* o : model.objects)
        for (CFace* f : o->faces)
            f->computePlane();
}

void fitAsReferenceModel(CModel& model, double heightMM, bool rotateZupToYup)
{
    // This is a quarter turn about X, not a mirroring, and it must precede the box, whose Y extent
    // is taken as the height.
    if (rotateZupToYup)
        for (CModelObject* o : model.objects)
            for (CVertex* v : o->vertices)
                v->setPos({v->x, v->z, -v->y});
    model.computeBoundingBox();
    const double height = model.boxMax.y - model.boxMin.y;
    // A flat model keeps factor 1 instead of dividing by zero. For a box from (0, 0, 0) to (2, 4,
    // 2) and heightMM 100 the factor is 25, foot is (1, 0, 1), and corner (2, 4, 2) lands on (25,
    // 100, 25).
    const double factor = height > 0.0 && heightMM > 0.0 ? heightMM / height : 1.0;
    const qvx::Vec3 foot{(model.boxMin.x + model.boxMax.x) / 2.0, model.boxMin.y, (model.boxMin.z + model.boxMax.z) / 2.0};
    for (CModelObject* o : model.objects)
        for (CVertex* v : o->vertices)
            v->setPos((v->pos() - foot) * factor);
    // Faces with fewer than three corners span no plane and are passed over.
    for (CModelObject* o : model.objects)
        for (CFace* f : o->faces)
            if (f->corners.size() >= 3)
                f->computePlane();
    model.computeBoundingBox();
}
