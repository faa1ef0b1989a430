#pragma once

// Geometry of the 3D view's helpers, shared by their drawing and by the drag tools: the
// selection box along the model's own axes, the scale-handle positions, the gizmo centre and the
// dimension frame with its label anchors. Nothing here needs a display.

#include <array>
#include <vector>

#include "core/geometry/Geometry.h"

class CModel;
class CModelObject;

// Box along three unit axes (U, V, W) with its extents about a centre.
struct SelectionBox {
    bool valid = false;
    std::array<qvx::Vec3, 3> axes{qvx::Vec3{1, 0, 0}, qvx::Vec3{0, 1, 0}, qvx::Vec3{0, 0, 1}};
    std::array<double, 3> minimum{0, 0, 0};
    std::array<double, 3> maximum{0, 0, 0};
    qvx::Vec3 centre;
};

// U, V, W from the columns of the orientation (row-major), orthonormalised in order; X, Y, Z
// when the first or the orthogonalised second is shorter than 1e-6, U x V for a short third.
std::array<qvx::Vec3, 3> orientationAxes(const qvx::Mat3& orientation);

// The box of all objects (hidden ones included) about the model centre when nothing is selected,
// else of the selected objects, centred on them with symmetric extents.
SelectionBox computeSelectionBox(const CModel& model, const std::vector<CModelObject*>& selected);

// Scale handle i (0/1 +U/-U, 2/3 +V/-V, 4/5 +W/-W): position on the box side and outward
// direction; false for a side within 1e-9 x model size of the centre (a flat axis).
bool scaleHandleGeometry(const SelectionBox& box, double modelSize, int i, qvx::Vec3& position, qvx::Vec3& direction);

// The model centre without a selection, else the centre of the selected objects' vertex box.
qvx::Vec3 gizmoCentreOf(const CModel& model, const std::vector<CModelObject*>& selected);

// The corner of the model box the dimension frame starts from and its two horizontal edges,
// chosen by the rotation about Y (whole degrees, truncated, modulo 360).
struct DimensionCorner {
    int row = 0; // 0: 0 and 270..359, 1: 1..90, 2: 91..180, 3: 181..269
    qvx::Vec3 corner, edge1, edge2;
};
DimensionCorner dimensionCorner(const CModel& model, double rotationYDegrees);

// One dimension line from A to B pushed out along `offset` (rescaled to 0.2 x model size):
// extension lines, the two halves of the dimension line with a gap over the middle 40 %, the two
// arrowheads (none for a line of zero length) and the label anchor.
struct DimensionLine {
    std::array<qvx::Vec3, 2> extensionA, extensionB, halfA, halfB;
    std::array<qvx::Vec3, 3> arrowA, arrowB;
    bool hasArrows = false;
    qvx::Vec3 anchor;
};
DimensionLine dimensionLine(const qvx::Vec3& a, const qvx::Vec3& b, const qvx::Vec3& offset, double modelSize);

// The three dimension lines of the frame and the label anchors in the order x, y, z.
struct DimensionFrame {
    DimensionCorner corner;
    std::array<DimensionLine, 3> lines;
    std::array<qvx::Vec3, 3> anchors;
};
DimensionFrame dimensionFrame(const CModel& model, double rotationYDegrees);
