/*
 * Computes the positions, directions and label anchors of the 3D view's helpers from the model,
 * the selection and the camera angle. Nothing is drawn and no state is kept, so a result depends
 * on the arguments alone. Scale handles come from orientationAxes through computeSelectionBox to
 * scaleHandleGeometry; dimensions come from dimensionCorner, whose edges dimensionFrame turns into
 * three lines.
 */
#include "view3d/Overlays.h"

#include <cmath>
#include <limits>

#include "core/model/Model.h"

namespace {

qvx::Vec3 column(const qvx::Mat3& m, int c) { return {m(0, c), m(1, c), m(2, c)}; }

// A squared length, so axes of length 1e-6 or less count as missing.
constexpr double kShortSquared = 1e-12;

} // namespace

// Orthonormalizes the columns in order: the first keeps its direction, the second loses its part
// along the first, the third its parts along both. Columns (2, 0, 0), (1, 1, 0) and (0, 0, 0) give
// the standard axes, the third from the cross product.
std::array<qvx::Vec3, 3> orientationAxes(const qvx::Mat3& orientation)
{
    const std::array<qvx::Vec3, 3> standard{qvx::Vec3{1, 0, 0}, qvx::Vec3{0, 1, 0}, qvx::Vec3{0, 0, 1}};
    qvx::Vec3 u = column(orientation, 0);
    if (u.squaredLength() <= kShortSquared)
        return standard;
    u = u / u.length();
    qvx::Vec3 v = column(orientation, 1);
    v = v - u * qvx::dot(v, u);
    if (v.squaredLength() <= kShortSquared)
        return standard;
    v = v / v.length();
    qvx::Vec3 w = column(orientation, 2);
    w = w - u * qvx::dot(w, u) - v * qvx::dot(w, v);
    if (w.squaredLength() <= kShortSquared)
        w = qvx::cross(u, v);
    w = w / w.length();
    return {u, v, w};
}

SelectionBox computeSelectionBox(const CModel& model, const std::vector<CModelObject*>& selected)
{
    SelectionBox box;
    box.axes = orientationAxes(model.orientation);
    box.centre = model.centre;
    // Reversed extremes, so the first vertex sets both ends; if no vertex is met, minimum stays
    // above maximum.
    box.minimum = {1e300, 1e300, 1e300};
    box.maximum = {-1e300, -1e300, -1e300};
    auto widen = [&](const CModelObject* object) {
        for (const CVertex* v : object->vertices) {
            const qvx::Vec3 d = v->pos() - model.centre;
            for (int k = 0; k < 3; ++k) {
                const double s = qvx::dot(d, box.axes[static_cast<std::size_t>(k)]);
                box.minimum[static_cast<std::size_t>(k)] = std::min(box.minimum[static_cast<std::size_t>(k)], s);
                box.maximum[static_cast<std::size_t>(k)] = std::max(box.maximum[static_cast<std::size_t>(k)], s);
            }
        }
    };
    if (selected.empty()) {
        for (const CModelObject* object : model.objects)
            widen(object);
    } else {
        for (const CModelObject* object : selected)
            if (object != nullptr)
                widen(object);
        // Skipped when the selection holds no vertices. The reversed extents then remain, and
        // scaleHandleGeometry refuses all six handles.
        if (box.minimum[0] <= box.maximum[0]) {
            for (std::size_t k = 0; k < 3; ++k) {
                // Moves the centre to the middle of the selection and makes the extents symmetric:
                // 2 to 10 along an axis shifts the centre by 6 and leaves -4 to 4. With no
                // selection the model's centre stays and the extents may be uneven.
                box.centre += box.axes[k] * ((box.minimum[k] + box.maximum[k]) / 2.0);
                const double half = (box.maximum[k] - box.minimum[k]) / 2.0;
                box.minimum[k] = -half;
                box.maximum[k] = half;
            }
        }
    }
    box.valid = true;
    return box;
}

bool scaleHandleGeometry(const SelectionBox& box, double modelSize, int i, qvx::Vec3& position, qvx::Vec3& direction)
{
    if (!box.valid || i < 0 || i > 5)
        return false;
    // Even handles are the positive ends, odd ones the negative: handle 3 is the negative end of
    // axis 1.
    const std::size_t k = static_cast<std::size_t>(i / 2);
    const bool positive = i % 2 == 0;
    const double side = positive ? box.maximum[k] : box.minimum[k];
    // A side this close to the centre gets no handle, so a flat model has none across its
    // thickness.
    const double limit = 1e-9 * modelSize;
    if (positive ? !(side > limit) : !(side < -limit))
        return false;
    position = box.centre + box.axes[k] * side;
    direction = positive ? box.axes[k] : -box.axes[k];
    return true;
}

qvx::Vec3 gizmoCentreOf(const CModel& model, const std::vector<CModelObject*>& selected)
{
    if (selected.empty())
        return model.centre;
    qvx::Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    // Without this flag, a selection with no vertices would average 1e300 and -1e300 to the world
    // origin.
    bool any = false;
    for (const CModelObject* object : selected) {
        if (object == nullptr)
            continue;
        for (const CVertex* v : object->vertices) {
            lo = {std::min(lo.x, v->x), std::min(lo.y, v->y), std::min(lo.z, v->z)};
            hi = {std::max(hi.x, v->x), std::max(hi.y, v->y), std::max(hi.z, v->z)};
            any = true;
        }
    }
    return any ? (lo + hi) / 2.0 : model.centre;
}

DimensionCorner dimensionCorner(const CModel& model, double rotationYDegrees)
{
    const double X = model.boxMax.x - model.boxMin.x, Y = model.boxMax.y - model.boxMin.y,
                 Z = model.boxMax.z - model.boxMin.z;
    const double x0 = model.centre.x - X / 2.0, y0 = model.centre.y - Y / 2.0, z0 = model.centre.z - Z / 2.0;
    // Whole degrees towards zero, then into 0..359.
    const double truncated = std::isfinite(rotationYDegrees) ? std::trunc(std::fmod(rotationYDegrees, 360.0)) : 0.0;
    // The fmod above keeps the value within int range. An angle of -30.5 becomes -30, then 330,
    // and selects row 0; 450 becomes 90 and selects row 1.
    int q = static_cast<int>(truncated) % 360;
    if (q < 0)
        q += 360;
    DimensionCorner c;
    if (q == 0 || q >= 270) {
        c = {0, {x0, y0, z0}, {0, 0, Z}, {X, 0, 0}};
    } else if (q <= 90) {
        c = {1, {x0 + X, y0, z0}, {-X, 0, 0}, {0, 0, Z}};
    } else if (q <= 180) {
        c = {2, {x0 + X, y0, z0 + Z}, {0, 0, -Z}, {-X, 0, 0}};
    } else {
        c = {3, {x0, y0, z0 + Z}, {X, 0, 0}, {0, 0, -Z}};
    }
    return c;
}

DimensionLine dimensionLine(const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& offsetIn, double modelSize)
{
    DimensionLine line;
    const double f = 0.05 * modelSize;
    qvx::Vec3 offset = offsetIn;
    const double offsetLength = offset.length();
    qvx::Vec3 across; // unit direction of the offset
    if (offsetLength > 0.0) {
        across = offset / offsetLength;
        // Just the direction of offsetIn counts. For a model size of 100 the extension lines are
        // 20 long and the dimension line runs 10 from the edge.
        offset = across * (0.2 * modelSize);
    }
    const qvx::Vec3 d = b - a;
    const qvx::Vec3 ma = a + offset / 2.0, mb = b + offset / 2.0;
    line.extensionA = {a, a + offset};
    line.extensionB = {b, b + offset};
    line.anchor = ma + d / 2.0;
    const double length = d.length();
    if (!(length > 0.0) || !std::isfinite(length)) {
        // No direction for arrowheads: extension lines only.
        line.halfA = {ma, ma};
        line.halfB = {mb, mb};
        return line;
    }
    const qvx::Vec3 u = d / length;
    // Each half runs from the arrowhead's base to 30% of the length, leaving the middle 40% free
    // around the anchor.
    line.halfA = {ma + u * f, ma + d * 0.3};
    line.halfB = {mb - u * f, mb - d * 0.3};
    line.arrowA = {ma, ma + u * f + across * (0.3 * f), ma + u * f - across * (0.3 * f)};
    line.arrowB = {mb, mb - u * f + across * (0.3 * f), mb - u * f - across * (0.3 * f)};
    line.hasArrows = true;
    return line;
}

DimensionFrame dimensionFrame(const CModel& model, double rotationYDegrees)
{
    DimensionFrame frame;
    frame.corner = dimensionCorner(model, rotationYDegrees);
    const qvx::Vec3 P = frame.corner.corner, e1 = frame.corner.edge1, e2 = frame.corner.edge2;
    const qvx::Vec3 H{0.0, model.boxMax.y - model.boxMin.y, 0.0};
    // Offsets point away from the box, along e1 or against e2, so the lines stay clear of it.
    frame.lines[0] = dimensionLine(P + e1, P + e1 + e2, e1, model.size);
    frame.lines[1] = dimensionLine(P + e1, P + e1 + H, -e2, model.size);
    frame.lines[2] = dimensionLine(P + H, P + H + e1, -e2, model.size);
    // Line 1 runs along e2, line 3 along e1: whichever runs along X carries the x label.
    const bool firstAlongX = frame.corner.row == 0 || frame.corner.row == 2;
    frame.anchors = {firstAlongX ? frame.lines[0].anchor : frame.lines[2].anchor, frame.lines[1].anchor,
                     firstAlongX ? frame.lines[2].anchor : frame.lines[0].anchor};
    return frame;
}
