#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/document/ShellState.h"
#include "core/document/Undo.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/PartRebuild.h"
#include "core/pattern/Pattern.h"
#include "tests/support/TestDoubles.h"
#include "tests/view3d/GlViewTest.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

using DragToolTest = GlViewTest;

std::vector<qvx::Vec3> positions()
{
    std::vector<qvx::Vec3> p;
    collectVertexPositions(p);
    return p;
}

// Presses the left button at `from`, drags to `to` and, unless told otherwise, releases there.
void leftDrag(CKovrelView& view, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              bool release = true)
{
    QTest::mousePress(&view, Qt::LeftButton, modifiers, from);
    GlViewTest::move(view, to, Qt::LeftButton, modifiers);
    if (release)
        QTest::mouseRelease(&view, Qt::LeftButton, modifiers, to);
}

// Pixels travelled along a screen vector, divided by its length squared (the fraction of it).
double along(QPoint travel, const qvx::Vec2& v)
{
    return (travel.x() * v.x + travel.y() * v.y) / (v.x * v.x + v.y * v.y);
}

// Two cubes of side 1 at x = -1.5 and x = +1.5 (objects 0 and 1).
// Both cubes in a shown view of the Scale tool.
struct TwoCubes {
    fixtures::MeshData left = fixtures::cube(0.5, {-1.5, 0.0, 0.0});
    ViewDocument doc{&left};
    CKovrelView view;

    TwoCubes()
    {
        fixtures::addObject(*doc.model(), fixtures::cube(0.5, {1.5, 0.0, 0.0}));
        doc.model()->computeBoundingBox();
        doc.model()->rebuildVertexAdjacency();
        doc.model()->computeVertexShading();
        g_modelEditMode = 5;
        view.OnUpdate(3);
        GlViewTest::show(view);
    }
};

// Lays every part flat and gives each its own place on the page.
void layParts(CPattern* pattern)
{
    double x = 10.0;
    for (TKpart* part : pattern->parts) {
        rebuildPartFromModel(*part, nullptr, 0.0);
        part->updateBounds();
        part->x = x;
        part->y = 2.0 * x;
        x += 30.0;
    }
}

std::vector<qvx::Vec2> corners2D(const CPattern* pattern)
{
    std::vector<qvx::Vec2> out;
    for (const TKpart* part : pattern->parts) {
        out.push_back(part->origin());
        for (const CFace* face : part->faces)
            for (const CHalfEdge* c : face->corners)
                out.push_back(c->pos2D);
    }
    return out;
}

} // namespace

TEST_F(DragToolTest, MoveVertexAlongItsGrabbedArrow)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    g_modelEditMode = 4;
    g_shapeEditTool = 0;
    CKovrelView view;
    show(view);
    CVertex* v = doc.model()->objects[0]->vertices[7]; // (1, 1, 1)
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, v->pos()));
    ASSERT_EQ(view.selectedVertex, v);
    EXPECT_TRUE(doc->undo3DList.empty()); // selecting changes nothing

    // The arrows end 80 pixels from the vertex along -X, +Y and -Z.
    const QPoint p = at(view, v->pos());
    view.refreshProjector();
    const QPoint side = at(view, v->pos() + qvx::Vec3(std::cos(-std::numbers::pi / 6), 0, std::sin(-std::numbers::pi / 6)) *
                                             (2.0 / 3.0));
    const double pixelsPerUnit = std::hypot(side.x() - p.x(), side.y() - p.y()) / (2.0 / 3.0);
    const double d = 80.0 / pixelsPerUnit;
    struct Arrow {
        qvx::Vec3 tip;
        int axis;
    } arrows[] = {{{-d, 0, 0}, 1}, {{0, d, 0}, 2}, {{0, 0, -d}, 3}};
    for (const Arrow& a : arrows) {
        view.hoverVertexAxis(at(view, v->pos() + a.tip));
        EXPECT_EQ(view.grabbedVertexAxis, a.axis);
        // The model length of 80 pixels seen square-on at the vertex.
        EXPECT_NEAR((view.drag.axisModel - a.tip).length(), 0.0, 0.03 * d);
    }
    view.hoverVertexAxis(p);
    EXPECT_EQ(view.grabbedVertexAxis, 0); // 80 px from every tip

    // Two moves along the X arrow: each adds its own travel.
    const QPoint tip = at(view, v->pos() + qvx::Vec3(-d, 0, 0));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, tip);
    ASSERT_EQ(view.grabbedVertexAxis, 1);
    const qvx::Vec2 screen = view.drag.axisScreen;
    const qvx::Vec3 model = view.drag.axisModel;
    const QPoint first(tip.x() + 20, tip.y() - 4), second(tip.x() + 33, tip.y() + 2);
    move(view, first, Qt::LeftButton, Qt::NoModifier);
    move(view, second, Qt::LeftButton, Qt::NoModifier);
    const double expected = 1.0 + model.x * (along(first - tip, screen) + along(second - first, screen));
    EXPECT_NEAR(v->x, expected, 1e-12);
    EXPECT_DOUBLE_EQ(v->y, 1.0);
    EXPECT_DOUBLE_EQ(v->z, 1.0);
    EXPECT_GT(std::fabs(v->x - 1.0), 0.05);
    EXPECT_TRUE(doc->undo3DList.empty());
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    EXPECT_TRUE(isModified());
    EXPECT_FALSE(view.vertexMoved);

    // A release within 3 pixels is a click: it reselects (here nothing: deselects).
    setModifiedFlag(false);
    view.grabFramebuffer();
    const QPoint away(5, 5);
    view.hoverVertexAxis(away);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, away);
    EXPECT_EQ(view.selectedVertex, nullptr);
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    EXPECT_FALSE(isModified());
}

TEST_F(DragToolTest, ShapeEditClicksActOnTheLastHover)
{
    struct Case {
        int tool;
        fixtures::MeshData mesh;
        qvx::Vec3 hover; // an edge midpoint or a face centre
        int faces, vertices;
    } cases[] = {
        {1, fixtures::octahedron(), {0, 0.5, 0.5}, 8, 6},  // Swap Edge
        {2, fixtures::octahedron(), {0, 0.5, 0.5}, 6, 5},  // Delete Edge
        {3, fixtures::octahedron(), {0, 0.5, 0.5}, 10, 7}, // Divide Edge
        {4, fixtures::cube(1.0), {0, 0, 1}, 7, 8},         // Split Quad
        {4, fixtures::octahedron(), {0.33, 0.33, 0.33}, 8, 6}, // a triangle stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ViewDocument doc(&c.mesh);
        RecordingCoreUi ui;
        setModifiedFlag(false);
        g_modelEditMode = 4;
        g_shapeEditTool = c.tool;
        CKovrelView view;
        show(view);
        const QPoint point = at(view, c.hover);
        move(view, point, Qt::NoButton, Qt::NoModifier);
        ASSERT_TRUE(c.tool == 4 ? view.hoveredFace != nullptr : view.hoveredEdge != nullptr);
        const std::vector<qvx::Vec3> before = positions();
        // The click lands two pixels off: the hovered element is the one changed.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, point + QPoint(2, 0));
        const CModelObject& object = *doc.model()->objects[0];
        EXPECT_EQ(static_cast<int>(object.faces.size()), c.faces);
        EXPECT_EQ(static_cast<int>(object.vertices.size()), c.vertices);
        EXPECT_EQ(doc->undo3DList.size(), 1u);
        EXPECT_TRUE(isModified());
        EXPECT_EQ(view.hoveredEdge, nullptr);
        EXPECT_EQ(view.hoveredFace, nullptr);
        EXPECT_TRUE(ui.hints.empty());
        if (c.tool == 1) {
            EXPECT_EQ(positions(), before);
            // The edge between (0, 1, 0) and (0, 0, 1) now joins the two other corners.
            int joining = 0;
            for (const CEdge* e : object.edges)
                joining += (e->vertexA->pos() - e->vertexB->pos()).length() > 1.9 ? 1 : 0;
            EXPECT_EQ(joining, 1);
        }
    }
}

TEST_F(DragToolTest, ScaleHandleDragStretchesTheWholeModel)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    g_modelEditMode = 5;
    CKovrelView view;
    show(view);
    const std::vector<qvx::Vec3> before = positions();
    qvx::Vec3 position, direction;
    ASSERT_TRUE(view.getScaleHandle(0, position, direction));
    EXPECT_EQ(position, qvx::Vec3(1, 0, 0));
    view.refreshProjector();
    const double w = view.pixelWorldSize() * 80.0;
    const QPoint base = at(view, position), tip = at(view, position + direction * w);

    // Dragging handle 0 by its own screen length: the +X face moves out by the arrow's model
    // length, the -X face as far the other way.
    leftDrag(view, tip, tip + (tip - base), Qt::NoModifier, false);
    ASSERT_EQ(view.draggedScaleHandle, 0);
    const double f = 1.0 + along(tip - base, view.drag.arrowScreen) * w;
    EXPECT_NEAR(view.drag.factor, f, 1e-12);
    EXPECT_NEAR(f, 1.0 + w, 0.05 * w);
    for (const CVertex* v : doc.model()->objects[0]->vertices) {
        EXPECT_NEAR(std::fabs(v->x), f, 1e-12);
        EXPECT_EQ(std::fabs(v->y), 1.0);
        EXPECT_EQ(std::fabs(v->z), 1.0);
    }
    // However far the cursor goes, the factor stays within [0.01, 100].
    move(view, tip + (tip - base) * 400, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(view.drag.factor, 100.0);
    move(view, tip - (tip - base) * 400, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(view.drag.factor, 0.01);

    // Esc puts every vertex back exactly and records nothing.
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, tip + (tip - base));
    EXPECT_EQ(positions(), before);
    EXPECT_EQ(view.draggedScaleHandle, -1);
    EXPECT_TRUE(doc->undo3DList.empty());
    EXPECT_FALSE(isModified());

    // A finished drag turns the orientation with the model: S = I + (f - 1) X Xt.
    view.grabFramebuffer();
    leftDrag(view, tip, tip + (tip - base));
    EXPECT_EQ(view.draggedScaleHandle, -1);
    EXPECT_NEAR(doc.model()->orientation(0, 0), f, 1e-12);
    EXPECT_EQ(doc.model()->orientation(1, 1), 1.0);
    EXPECT_EQ(doc.model()->orientation(0, 1), 0.0);
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(ui.hints.back(), 0);
    EXPECT_NEAR(doc.model()->boxMax.x, f, 1e-12);
}

TEST_F(DragToolTest, ScaleSelectedObjectLeavesOrientationAndOthers)
{
    TwoCubes scene;
    ViewDocument& doc = scene.doc;
    CKovrelView& view = scene.view;
    CModelObject* right = doc.model()->objects[1];
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, {1.5, 0.5, 0.0}));
    ASSERT_EQ(view.selectedObjectSet(), std::vector<CModelObject*>{right});
    view.grabFramebuffer();
    qvx::Vec3 position, direction;
    ASSERT_TRUE(view.getScaleHandle(2, position, direction)); // +V: the top of the selection
    EXPECT_EQ(position, qvx::Vec3(1.5, 0.5, 0.0));
    const std::vector<qvx::Vec3> before = positions();
    view.refreshProjector();
    const double w = view.pixelWorldSize() * 80.0;
    const QPoint base = at(view, position), tip = at(view, position + direction * w);
    leftDrag(view, tip, tip + (tip - base));
    const std::vector<qvx::Vec3> after = positions();
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(after[i], before[i]); // the left cube stays
    EXPECT_GT(after[8 + 2].y, 0.5 + 0.5 * w); // the right cube's top went up
    EXPECT_LT(after[8].y, -0.5 - 0.5 * w);    // and its bottom down as far
    EXPECT_EQ(doc.model()->orientation, qvx::Mat3::identity());
    EXPECT_EQ(doc->undo3DList.size(), 1u);
}

TEST_F(DragToolTest, ScaleWithPatternRelaysPartsAndRecordsShapeStep)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    CPattern* pattern = partPerFace(doc.get());
    layParts(pattern);
    doc->pushUndo(kUndoPatternEdit);
    doc->push3DUndo();
    g_modelEditMode = 5;
    CKovrelView view;
    show(view);
    const std::vector<qvx::Vec3> before = positions();
    const std::vector<qvx::Vec2> layout = corners2D(pattern);
    qvx::Vec3 position, direction;
    ASSERT_TRUE(view.getScaleHandle(0, position, direction));
    view.refreshProjector();
    const double w = view.pixelWorldSize() * 80.0;
    const QPoint base = at(view, position), tip = at(view, position + direction * w);

    // The parts follow the model during the drag; Esc brings back the corners and positions.
    leftDrag(view, tip, tip + (tip - base), Qt::NoModifier, false);
    EXPECT_NE(corners2D(pattern), layout);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, tip + (tip - base));
    EXPECT_EQ(corners2D(pattern), layout);
    EXPECT_EQ(positions(), before);
    EXPECT_EQ(doc->undoList.size(), 1u);

    view.grabFramebuffer();
    ui.hints.clear();
    leftDrag(view, tip, tip + (tip - base));
    ASSERT_EQ(doc->undoList.size(), 2u);
    const CUndoSnapshot& step = *doc->undoList.back();
    EXPECT_EQ(step.kind, kUndoShape);
    EXPECT_EQ(step.positionsBefore, before);
    EXPECT_EQ(step.positionsAfter, positions());
    EXPECT_EQ(step.orientationBefore, qvx::Mat3::identity());
    EXPECT_EQ(step.orientationAfter, doc.model()->orientation);
    EXPECT_GT(doc.model()->orientation(0, 0), 1.0);
    EXPECT_TRUE(doc->undo3DList.empty());
    EXPECT_EQ(ui.hints.back(), 5);
    EXPECT_TRUE(isModified());
    // A side face of the +X half got longer in 2D: its part was laid again.
    EXPECT_NE(corners2D(pattern), layout);
}

TEST_F(DragToolTest, MoveGizmoArrowAndCentre)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    g_modelEditMode = 6;
    CKovrelView view;
    show(view);
    const std::vector<qvx::Vec3> before = positions();
    view.refreshProjector();
    const double q = view.pixelWorldSize();
    const QPoint centre = at(view, {0, 0, 0}), tipX = at(view, {80.0 * q, 0, 0});
    EXPECT_EQ(view.pickGizmoHandle(centre), 3);
    EXPECT_EQ(view.pickGizmoHandle(tipX), 0);
    EXPECT_EQ(view.pickGizmoHandle(at(view, {0, 140.0 * q, 0})), 4); // on the ring about X

    // The red arrow: the model follows along X only; Esc puts it back.
    const QPoint to = tipX + (tipX - centre) / 2;
    leftDrag(view, tipX, to, Qt::NoModifier, false);
    ASSERT_EQ(view.draggedGizmoHandle, 0);
    const double travel = along(to - tipX, view.drag.arrowScreen) * 80.0 * q;
    EXPECT_NEAR(travel, 40.0 * q, 4.0 * q);
    std::vector<qvx::Vec3> after = positions();
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x, before[i].x + travel, 1e-12);
        EXPECT_EQ(after[i].y, before[i].y);
        EXPECT_EQ(after[i].z, before[i].z);
    }
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(positions(), before);
    EXPECT_TRUE(doc->undo3DList.empty());

    // The centre moves along the screen's right direction for a horizontal drag.
    view.grabFramebuffer();
    leftDrag(view, centre, centre + QPoint(30, 0));
    const double ay = -30.0 * std::numbers::pi / 180.0;
    after = positions();
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x, before[i].x + 30.0 * q * std::cos(ay), 1e-9);
        EXPECT_NEAR(after[i].y, before[i].y, 1e-9);
        EXPECT_NEAR(after[i].z, before[i].z + 30.0 * q * std::sin(ay), 1e-9);
    }
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(doc.model()->orientation, qvx::Mat3::identity());
}

TEST_F(DragToolTest, RingDragSnapsWithShiftAndRecordsNothingForZero)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    g_modelEditMode = 6;
    CKovrelView view;
    show(view);
    const std::vector<qvx::Vec3> before = positions();
    view.refreshProjector();
    const double r = view.pixelWorldSize() * 140.0;
    const QPoint along = at(view, {r * std::cos(0.8), r * std::sin(0.8), 0});
    ASSERT_EQ(view.pickGizmoHandle(at(view, {r * std::cos(0.3), r * std::sin(0.3), 0})), 6);

    // Turned about Z by about 0.5 radians with Shift: the nearest whole multiple of 15 degrees.
    const QPoint start = at(view, {r * std::cos(0.3), r * std::sin(0.3), 0});
    leftDrag(view, start, along, Qt::ShiftModifier, false);
    ASSERT_EQ(view.draggedGizmoHandle, 6);
    EXPECT_FALSE(view.drag.tangentMode);
    const double steps = view.drag.angle / 0.2617993877991494;
    EXPECT_EQ(steps, std::round(steps));
    EXPECT_NEAR(view.drag.angle, 2 * 0.2617993877991494, 1e-12);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, along);
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    // The whole model turned: the orientation turned with it.
    EXPECT_NEAR(doc.model()->orientation(1, 0), std::sin(2 * 0.2617993877991494), 1e-12);

    // A small turn that snaps to 0 records nothing and moves nothing.
    const std::vector<qvx::Vec3> turned = positions();
    view.grabFramebuffer();
    const QPoint near = at(view, {r * std::cos(0.35), r * std::sin(0.35), 0});
    leftDrag(view, start, near, Qt::ShiftModifier);
    const std::vector<qvx::Vec3> after = positions();
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR((after[i] - turned[i]).length(), 0.0, 1e-12);
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    EXPECT_NE(turned, before);
}

TEST_F(DragToolTest, EdgeOnRingFallsBackToTangentMode)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    g_modelEditMode = 6;
    CKovrelView view;
    show(view);
    view.camera().rotationX = 0.0;
    view.camera().rotationY = 0.0;
    view.setupCamera();
    view.grabFramebuffer();
    view.refreshProjector();
    const double r = view.pixelWorldSize() * 140.0;
    // Seen along Z, the ring about Y is a line; its sample (r, 0, 0) is also the first of the
    // ring about Z, and the earlier ring wins the tie.
    const QPoint p = at(view, {r, 0, 0});
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_EQ(view.draggedGizmoHandle, 5);
    EXPECT_TRUE(view.drag.tangentMode);
    // Dragging along the tangent's screen direction turns about Y.
    move(view, p + QPoint(-20, 0), Qt::LeftButton, Qt::NoModifier);
    EXPECT_NE(view.drag.angle, 0.0);
    EXPECT_NEAR(view.drag.angle, -20.0 * view.drag.tangentScreen.x / view.drag.tangentLength, 1e-12);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, p + QPoint(-20, 0));
}

TEST_F(DragToolTest, GizmoWithPatternMovesOnlyDisplayPositions)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    CPattern* pattern = partPerFace(doc.get());
    layParts(pattern);
    doc->pushUndo(kUndoPatternEdit);
    g_modelEditMode = 6;
    CKovrelView view;
    show(view);
    const std::vector<qvx::Vec2> layout = corners2D(pattern);
    const std::vector<qvx::Vec3> before = positions();
    const qvx::Vec3 shown = doc.model()->displayPosition(doc.model()->objects[0]->faces[0]->corners[0]);
    view.refreshProjector();
    const double q = view.pixelWorldSize();
    const QPoint tip = at(view, {0, 80.0 * q, 0});
    leftDrag(view, tip, tip + QPoint(0, -30));
    EXPECT_EQ(corners2D(pattern), layout);
    const qvx::Vec3 moved = doc.model()->displayPosition(doc.model()->objects[0]->faces[0]->corners[0]);
    EXPECT_GT(moved.y, shown.y + 10.0 * q);
    EXPECT_EQ(moved.x, shown.x);
    ASSERT_EQ(doc->undoList.size(), 2u);
    EXPECT_EQ(doc->undoList.back()->kind, kUndoShape);
    EXPECT_EQ(doc->undoList.back()->positionsBefore, before);
}

TEST_F(DragToolTest, ObjectSelectionClicksAndRubberBand)
{
    TwoCubes scene;
    ViewDocument& doc = scene.doc;
    CKovrelView& view = scene.view;
    CModelObject* a = doc.model()->objects[0];
    CModelObject* b = doc.model()->objects[1];
    const QPoint onA = at(view, {-1.5, 0.5, 0.0}), onB = at(view, {1.5, 0.5, 0.0});
    using Set = std::vector<CModelObject*>;
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onA);
    EXPECT_EQ(view.selectedObjectSet(), Set{a});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onB); // replaces
    EXPECT_EQ(view.selectedObjectSet(), Set{b});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, onA); // toggles in
    EXPECT_EQ(view.selectedObjectSet(), (Set{b, a}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, onB); // toggles out
    EXPECT_EQ(view.selectedObjectSet(), Set{a});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(3, 3)); // nothing
    EXPECT_EQ(view.selectedObjectSet(), Set{a});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // empties
    EXPECT_TRUE(view.selectedObjectSet().empty());

    // The band (Shift) adds every shown object with a vertex inside, never removes.
    view.grabFramebuffer();
    const QPoint corner = at(view, {1.0, 0.5, 0.5});
    leftDrag(view, QPoint(399, 0), corner, Qt::ShiftModifier);
    EXPECT_FALSE(view.rubberBandActive);
    EXPECT_EQ(view.selectedObjectSet(), Set{b});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, onA);
    view.grabFramebuffer();
    leftDrag(view, QPoint(399, 0), corner, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedObjectSet(), (Set{b, a}));

    // Hidden objects leave the set; Esc empties it before it leaves the tool.
    b->visible = false;
    view.dropHiddenFromSelection();
    EXPECT_EQ(view.selectedObjectSet(), Set{a});
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.selectedObjectSet().empty());
}
