/*
 * Drives a shown CKovrelView with synthetic mouse, wheel and key events and checks what they
 * change: the camera, the picked face, the part selection, measured distances, cut lines and undo
 * steps. Tests turn model points into widget positions with at(), send events there and then read
 * the view, the document and the messages or hints caught by RecordingCoreUi. What a click does
 * depends on the globals g_editMode, g_modelEditMode and g_edgeSelectMethod, which therefore have
 * to be set before the event. OnUpdate(3) serves as the camera reset between steps.
 */
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

#include "core/document/ShellState.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "tests/support/TestDoubles.h"
#include "tests/view3d/GlViewTest.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

class InputTest : public GlViewTest {
protected:
    static void wheel(CKovrelView& view, int delta)
    {
        // The delta goes in as the vertical angle delta, with an empty pixel delta; 120 is one
        // notch of an ordinary wheel. sendEvent delivers at once, so the zoom can be read on
        // return.
        QWheelEvent e(QPointF(200, 150), view.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &e);
    }
};

} // namespace

TEST_F(InputTest, ClickWhenWithinThreePixels)
{
    struct Case {
        int dx, dy;
        // The limit is the straight-line distance, 3 included: (2, 2) has the square 8 and counts,
        // while (3, 1) has 10, above 9, and does not.
        bool click;
    } cases[] = {{0, 0, true}, {3, 0, true}, {2, 2, true}, {0, -3, true}, {4, 0, false}, {3, 1, false}, {-2, -3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CKovrelView::isClick({10, 10}, {10 + c.dx, 10 + c.dy}), c.click) << c.dx << " " << c.dy;
}

TEST_F(InputTest, FacePickLeavesTheFrameAndItsDepth)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    CKovrelView view;
    show(view);
    const QPoint top = at(view, {0.0, 0.0, 1.0});
    // Grabbed before the first pick, so that anything the picks leave in the frame shows up in the
    // comparison further down.
    const QImage before = view.grabFramebuffer();
    CFace* face = view.pickFace(top.x(), top.y());
    ASSERT_NE(face, nullptr);
    EXPECT_GT(face->normal.z, 0.5);
    // Two ways to hit nothing: (2, 2) is background in the corner, and (-1, 5) lies outside the
    // widget.
    EXPECT_EQ(view.pickFace(2, 2), nullptr);
    EXPECT_EQ(view.pickFace(-1, 5), nullptr);

    // The depth of the shown frame is still there: the rotation centre lands on the face.
    view.setRotationCentreAt(top.x(), top.y());
    EXPECT_TRUE(view.camera().centreMarker);
    // The marker would be drawn into the picture and the new centre changes the camera, so the
    // marker is switched off and hint 3 restores the start view before comparing with the first
    // frame.
    view.camera().centreMarker = false;
    view.OnUpdate(3);
    EXPECT_EQ(view.grabFramebuffer(), before);

    // A hidden object is never picked.
    doc.model()->objects[0]->visible = false;
    EXPECT_EQ(view.pickFace(top.x(), top.y()), nullptr);
}

TEST_F(InputTest, RotatePanAndAltZoomByDragging)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    CKovrelView view;
    show(view);
    // Right drag of (10, 20): 7 degrees about Y, 14 about X.
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(&view, QPoint(15, 25));
    // Each pixel turns by 0.7 degrees, counted from the start angles of -30 about Y and 30 about
    // X.
    EXPECT_NEAR(view.camera().rotationY, -30.0 + 7.0, 1e-9);
    EXPECT_NEAR(view.camera().rotationX, 30.0 + 14.0, 1e-9);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(15, 25));

    // With the X key held only the rotation about Y changes; with Y only about X.
    QTest::keyPress(&view, Qt::Key_X);
    // The same drag again with X held: Y goes from -23 to -16, while X stays at 44. With the Y key
    // it is the reverse, and X ends at 44 + 14 = 58. The key must be down during the whole drag.
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(&view, QPoint(15, 25));
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(15, 25));
    QTest::keyRelease(&view, Qt::Key_X);
    EXPECT_NEAR(view.camera().rotationY, -30.0 + 14.0, 1e-9);
    EXPECT_NEAR(view.camera().rotationX, 44.0, 1e-9);
    QTest::keyPress(&view, Qt::Key_Y);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(&view, QPoint(15, 25));
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(15, 25));
    QTest::keyRelease(&view, Qt::Key_Y);
    EXPECT_NEAR(view.camera().rotationY, -16.0, 1e-9);
    EXPECT_NEAR(view.camera().rotationX, 58.0, 1e-9);

    // Middle drag pans by the pixel size at the centre's depth.
    const double s = 4.5 * 2.0 * 0.05 / (0.1 * 1.5 * 400);
    QTest::mousePress(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(110, 95));
    QTest::mouseRelease(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(110, 95));
    EXPECT_NEAR(view.camera().panX, 10 * s, 1e-12);
    EXPECT_NEAR(view.camera().panY, 5 * s, 1e-12);

    // Alt with the right button: dx + dy = 100 adds 1.0 to the zoom.
    view.OnUpdate(3);
    QTest::mousePress(&view, Qt::RightButton, Qt::AltModifier, QPoint(200, 150));
    move(view, QPoint(260, 190), Qt::RightButton, Qt::AltModifier);
    EXPECT_NEAR(view.camera().zoom, 1.8, 1e-12);
    // A huge move to the left would drive the zoom far below zero; it stops at the lower limit,
    // which is assigned as it is and can be compared exactly.
    move(view, QPoint(-10000, 190), Qt::RightButton, Qt::AltModifier);
    EXPECT_EQ(view.camera().zoom, 0.01);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::AltModifier, QPoint(260, 190));

    // Arrow keys turn by 5 degrees.
    view.OnUpdate(3);
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(view.camera().rotationY, -35.0);
    EXPECT_DOUBLE_EQ(view.camera().rotationX, 35.0);
}

TEST_F(InputTest, WheelZoomsByTheLogarithmicRuleWithinLimits)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    CKovrelView view;
    show(view);
    struct Case {
        double zoom;
        bool invert;
        int delta;
        double expected;
    } cases[] = {
        {1.0, false, 120, 0.8894808}, {1.0, true, 120, 1.1105192},  {0.01, false, 120, 0.01},
        {0.01, true, 120, 0.0115},    {5000.0, false, 120, 4812.5}, {5000.0, true, 120, 5000.0},
    };
    for (const Case& c : cases) {
        view.camera().zoom = c.zoom;
        bZoomWheelInvert = c.invert;
        wheel(view, c.delta);
        EXPECT_NEAR(view.camera().zoom, c.expected, 1e-7) << c.zoom << " " << c.invert;
    }
}

TEST_F(InputTest, PartSelectionByFaceAndDoubleClickMark)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    // With a part of its own for each face, a click on a face selects exactly one part, and top
    // and side give different ones.
    CPattern* pattern = partPerFace(doc.get());
    (void)pattern;
    g_editMode = 1;
    CKovrelView view;
    show(view);
    const QPoint top = at(view, {0.0, 0.0, 1.0});
    const QPoint side = at(view, {1.0, 0.0, 0.0});
    // The faces are picked up front to learn which parts the clicks below have to select.
    CFace* topFace = view.pickFace(top.x(), top.y());
    CFace* sideFace = view.pickFace(side.x(), side.y());
    ASSERT_NE(topFace, nullptr);
    ASSERT_NE(sideFace, nullptr);

    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, top);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{topFace->part});
    EXPECT_TRUE(doc->selectionFrom3D);
    // The newest hint sent to the shell is 0, which tells that the selection change was passed on.
    EXPECT_EQ(ui.hints.back(), 0);
    // Control adds to the selection: the top part stays and the side part joins it.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, side);
    EXPECT_EQ(doc->selection.size(), 2u);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, top); // toggles off
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{sideFace->part});
    EXPECT_FALSE(topFace->part->selected);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // empty: cleared in tool 1
    EXPECT_TRUE(doc->selection.empty());

    // The selection is empty here, so the one part left after the click on the background is the
    // side part chosen just before it.
    g_editMode = 6;
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, side);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // tool 6 keeps it
    EXPECT_EQ(doc->selection.size(), 1u);

    // The double click also replaces the selection: the side part drops out, and of the two faces
    // the top one alone is highlighted.
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, top);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{topFace->part});
    EXPECT_TRUE(topFace->highlighted);
    EXPECT_FALSE(sideFace->highlighted);
}

TEST_F(InputTest, MeasureTwoVerticesAtPatternScale)
{
    fixtures::MeshData tri;
    // A 3-4-5 triangle, so the first two vertices are 5 units apart. At scale 10 that reads 50 mm,
    // or 50 / 25.4 = 1.97 inches, and the second point reads (30, 40, 0).
    tri.positions = {{0, 0, 0}, {3, 4, 0}, {0, 4, 0}};
    tri.faces = {{0, 1, 2}};
    struct Case {
        int unit;
        int stringId;
        const char* ending;
    } cases[] = {{0, 392, "distance 50.000 mm"}, {1, 391, "distance 1.97in (50mm)"}};
    for (const Case& c : cases) {
        ViewDocument doc(&tri);
        RecordingCoreUi ui;
        // The coordinates and the distance in the message are multiplied by this scale, so it is
        // set before the clicks.
        partPerFace(doc.get())->patternScale = 10.0;
        iLengthUnitID = c.unit;
        g_editMode = 8;
        CKovrelView view;
        show(view);
        const QPoint a = at(view, {0, 0, 0}), b = at(view, {3, 4, 0});
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, a);
        EXPECT_TRUE(view.measureFirstValid);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, b);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, c.stringId);
        const std::string& text = ui.messages[0].text;
        // Compares the end of the text alone, since the part before it holds the points.
        EXPECT_EQ(text.substr(text.size() - std::string(c.ending).size()), c.ending) << text;
        // Holds when the second point starts right after the first line break. Without a line
        // break the right side wraps round to 0, which does not match a text that opens with
        // something else.
        EXPECT_EQ(text.rfind("2nd point (x=30.00, y=40.00, z=0.00)"), text.find('\n') + 1) << text;
        // Both points are dropped once the message is out, so the next click starts a new
        // measurement as a first point.
        EXPECT_FALSE(view.measureFirstValid);
        EXPECT_FALSE(view.measureSecondValid);

        // Esc released clears a first point.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, a);
        EXPECT_TRUE(view.measureFirstValid);
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_FALSE(view.measureFirstValid);
        // The unit is a global and would otherwise keep the value of the last case.
        iLengthUnitID = -1;
    }
}

TEST_F(InputTest, CutlineToolHoverClickAndUndoStep)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    g_modelEditMode = 1;
    CKovrelView view;
    show(view);
    // The middle of the edge between the +X and +Y faces, well away from the corners where other
    // edges would compete for the hover.
    const QPoint mid = at(view, {1.0, 1.0, 0.0});
    move(view, mid, Qt::NoButton, Qt::NoModifier);
    ASSERT_NE(view.hoveredEdge, nullptr);
    // Kept in a local because the click clears view.hoveredEdge.
    CEdge* edge = view.hoveredEdge;
    // Green while hovered.
    QImage image = view.grabFramebuffer();
    // 153 is 0.6 of 255, the green used for a hovered edge.
    EXPECT_EQ(QColor(image.pixel(mid)).green(), 153);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, mid);
    EXPECT_EQ(edge->kind, 1u);
    EXPECT_EQ(view.hoveredEdge, nullptr);
    EXPECT_TRUE(isModified());
    // One click gives one undo step, and the document counts as modified.
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    // Orange (colour 4) once the cursor has left.
    QTest::qWait(50); // moves the click left queued
    move(view, QPoint(2, 2), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(view.hoveredEdge, nullptr);
    image = view.grabFramebuffer();
    const std::uint32_t c4 = getDisplayColor(4);
    // Away from the centre marker the press put on the edge.
    const QColor drawn(image.pixel(at(view, {1.0, 1.0, 0.6})));
    // Smoothed 3-pixel line: near colour 4 (255, 100, 0).
    EXPECT_NEAR(drawn.red(), colorRed(c4), 30);
    EXPECT_NEAR(drawn.green(), colorGreen(c4), 30);
    EXPECT_NEAR(drawn.blue(), colorBlue(c4), 40);

    // Tool 0 shows no hover.
    g_modelEditMode = 0;
    move(view, mid, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(view.hoveredEdge, nullptr);
}

TEST_F(InputTest, PathClicksAcrossObjectsAndOnTheStartVertex)
{
    const fixtures::MeshData cube = fixtures::cube(0.5, {-1.0, 0.0, 0.0});
    ViewDocument doc(&cube);
    fixtures::addObject(*doc.model(), fixtures::cube(0.5, {1.0, 0.0, 0.0}));
    // The box has to take in the second object before the view is set up, because the camera
    // matrix is built from the model's size.
    doc.model()->computeBoundingBox();
    RecordingCoreUi ui;
    g_modelEditMode = 1;
    // With this method a click picks a vertex, and two clicks name the ends of a path, instead of
    // toggling the edge under the cursor.
    g_edgeSelectMethod = 1;
    CKovrelView view;
    view.OnUpdate(3);
    show(view);
    CVertex* a = doc.model()->objects[0]->vertices[6];
    CVertex* b = doc.model()->objects[1]->vertices[6];
    CVertex* c = doc.model()->objects[0]->vertices[4];
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, a->pos()));
    EXPECT_EQ(view.selectedVertex, a);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, b->pos()));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Select two points on the same object.");
    EXPECT_EQ(view.selectedVertex, a); // the start stays
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, a->pos()));
    EXPECT_EQ(view.selectedVertex, nullptr); // a second click on it deselects
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, a->pos()));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at(view, c->pos()));
    EXPECT_EQ(view.selectedVertex, nullptr);
    // The finished path is the one click sequence that leaves an undo step; the refused click and
    // the deselection left none.
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    int cut = 0;
    for (const CEdge* e : doc.model()->objects[0]->edges)
        cut += e->kind == 1 ? 1 : 0;
    // The number of edges between the two corners does not matter here, just that the path marked
    // some.
    EXPECT_GE(cut, 1);
}
