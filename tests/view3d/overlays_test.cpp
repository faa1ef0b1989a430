/*
 * Checks the geometry drawn over a 3D view: orientation axes, the selection box with its scale
 * handles and gizmo centre, dimension lines and label anchors. The tests build small models,
 * refresh the bounding box and compare the computed points with values worked out by hand. That
 * refresh has to follow every change of the geometry, because the expected centres, sizes and
 * corners come from the box.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/view3d/ViewFixtures.h"
#include "view3d/Overlays.h"

namespace {

void expectNear(const qvx::Vec3& a, const qvx::Vec3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

std::unique_ptr<CModel> boxModel(double half, qvx::Vec3 centre = {})
{
    std::unique_ptr<CModel> model = fixtures::buildModel(fixtures::cube(half, centre));
    model->computeBoundingBox();
    return model;
}

} // namespace

TEST(Overlays, AxesFromOrientationColumnsWithFallbacks)
{
    // Entries 0, 3 and 6 of the array form the first column, so the array runs row by row.
    qvx::Mat3 m;
    auto axes = orientationAxes(m);
    expectNear(axes[0], {1, 0, 0}, "identity U");
    expectNear(axes[2], {0, 0, 1}, "identity W");

    // Columns (0, 2, 0), (3, 0, 0), (0, 0, 0): U = Y, V = X, W = U x V = -Z.
    m.m[0] = 0; m.m[3] = 2; m.m[6] = 0;
    m.m[1] = 3; m.m[4] = 0; m.m[7] = 0;
    m.m[2] = 0; m.m[5] = 0; m.m[8] = 0;
    axes = orientationAxes(m);
    expectNear(axes[0], {0, 1, 0}, "U");
    expectNear(axes[1], {1, 0, 0}, "V");
    expectNear(axes[2], {0, 0, -1}, "W from the cross product");

    // A second column along the first: the plain axes.
    m.m[1] = 0; m.m[4] = 5;
    // The columns are now (0, 2, 0) and (0, 5, 0). Their cross product is zero, so they span no
    // plane.
    axes = orientationAxes(m);
    expectNear(axes[1], {0, 1, 0}, "fallback V");
}

TEST(Overlays, SelectionBoxHandlesAndGizmoCentre)
{
    std::unique_ptr<CModel> model = boxModel(1.0);
    CModelObject* second = fixtures::addObject(*model, fixtures::cube(0.5, {4.0, 0.0, 0.0}));
    // boxModel() measured the first cube only. With the second one, reaching from 3.5 to 4.5, X
    // runs from -1 to 4.5, which gives the 5.5 below.
    model->computeBoundingBox();

    // Everything, about the model centre.
    SelectionBox box = computeSelectionBox(*model, {});
    ASSERT_TRUE(box.valid);
    expectNear(box.centre, model->centre, "centre");
    EXPECT_NEAR(box.maximum[0] - box.minimum[0], 5.5, 1e-12);
    // The selected object alone: centred on it, symmetric.
    box = computeSelectionBox(*model, {second});
    expectNear(box.centre, {4.0, 0.0, 0.0}, "selection centre");
    EXPECT_NEAR(box.minimum[1], -0.5, 1e-12);
    EXPECT_NEAR(box.maximum[1], 0.5, 1e-12);
    qvx::Vec3 position, direction;
    // Handle 1 sits on the low X side, at 4.0 - 0.5 = 3.5, and points outwards. Handle 4 sits on
    // the high Z side. Valid indices end at 5.
    ASSERT_TRUE(scaleHandleGeometry(box, model->size, 1, position, direction));
    expectNear(position, {3.5, 0.0, 0.0}, "handle 1");
    expectNear(direction, {-1, 0, 0}, "handle 1 direction");
    ASSERT_TRUE(scaleHandleGeometry(box, model->size, 4, position, direction));
    expectNear(position, {4.0, 0.0, 0.5}, "handle 4");
    EXPECT_FALSE(scaleHandleGeometry(box, model->size, 6, position, direction));

    expectNear(gizmoCentreOf(*model, {}), model->centre, "gizmo without selection");
    expectNear(gizmoCentreOf(*model, {second}), {4.0, 0.0, 0.0}, "gizmo of the selection");
}

TEST(Overlays, FlatAxisHasNoHandles)
{
    std::unique_ptr<CModel> model = fixtures::buildModel(fixtures::squarePair());
    model->computeBoundingBox();
    // The squares lie in the plane z = 0, so the box has no depth and the two Z handles, 4 and 5,
    // are refused.
    const SelectionBox box = computeSelectionBox(*model, {});
    qvx::Vec3 position, direction;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(scaleHandleGeometry(box, model->size, i, position, direction)) << i;
    EXPECT_FALSE(scaleHandleGeometry(box, model->size, 4, position, direction));
    EXPECT_FALSE(scaleHandleGeometry(box, model->size, 5, position, direction));
}

TEST(Overlays, DimensionCornerByTruncatedRotationAboutY)
{
    std::unique_ptr<CModel> model = boxModel(1.0);
    struct Case {
        double angle;
        int row;
    } cases[] = {{0, 0},   {-30, 0},  {0.9, 0},  {1, 1},     {90, 1},   {90.9, 1}, {91, 2},
                 {180, 2}, {181, 3},  {269, 3},  {270, 0},   {359.9, 0}, {450, 1}, {-90, 0}, {-91, 3}};
    // The angle loses its fraction and is wrapped to a full turn before the row is chosen: 90.9
    // becomes 90 and stays in row 1, 450 becomes 90 as well, and -91 becomes 269, row 3.
    for (const Case& c : cases)
        EXPECT_EQ(dimensionCorner(*model, c.angle).row, c.row) << c.angle;
    const DimensionCorner first = dimensionCorner(*model, -30.0);
    expectNear(first.corner, {-1, -1, -1}, "corner of row 0");
    expectNear(first.edge1, {0, 0, 2}, "e1");
    expectNear(first.edge2, {2, 0, 0}, "e2");
}

TEST(Overlays, DimensionLineOffsetArrowsAndGap)
{
    const double size = 10.0;
    // The offset direction counts by its direction only: its length 7 does not show in the
    // extension end, 0.2 x 10 = 2. The dimension line itself runs halfway along the extension, at
    // z = 1.
    const DimensionLine line = dimensionLine({0, 0, 0}, {10, 0, 0}, {0, 0, 7}, size);
    ASSERT_TRUE(line.hasArrows);
    expectNear(line.extensionA[1], {0, 0, 2}, "offset 0.2 S");
    expectNear(line.halfA[0], {0.5, 0, 1}, "arrow length 0.05 S");
    expectNear(line.halfA[1], {3, 0, 1}, "gap starts at 30 %");
    expectNear(line.halfB[1], {7, 0, 1}, "gap ends at 70 %");
    expectNear(line.arrowA[0], {0, 0, 1}, "tip");
    expectNear(line.arrowA[1], {0.5, 0, 1.15}, "base corner");
    expectNear(line.anchor, {5, 0, 1}, "anchor");

    // Coinciding end points give no direction to divide out, yet the anchor must stay finite.
    const DimensionLine flat = dimensionLine({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, size);
    EXPECT_FALSE(flat.hasArrows);
    EXPECT_TRUE(std::isfinite(flat.anchor.x));
    expectNear(flat.extensionA[1], {1, 1, 3}, "extension line of a zero-length line");
}

TEST(Overlays, LabelAnchorsInTheOrderXYZ)
{
    std::unique_ptr<CModel> model = fixtures::buildModel(fixtures::cube(1.0));
    for (CModelObject* o : model->objects)
        for (CVertex* v : o->vertices) {
            v->x *= 3.0; // 6 wide, 2 high, 4 deep
            v->z *= 2.0;
        }
    model->computeBoundingBox();
    // One angle for each of the four corner rows, 0 to 3. The box is centred on the origin, so the
    // middle of an edge has coordinate 0 along that edge.
    for (double angle : {-30.0, 45.0, 135.0, 200.0}) {
        const DimensionFrame frame = dimensionFrame(*model, angle);
        // The x anchor sits in the middle of an edge along X, the z anchor of one along Z.
        EXPECT_NEAR(frame.anchors[0].x, 0.0, 1e-9) << angle;
        EXPECT_NEAR(frame.anchors[2].z, 0.0, 1e-9) << angle;
        EXPECT_NEAR(frame.anchors[1].y, 0.0, 1e-9) << angle; // halfway up
    }
}
