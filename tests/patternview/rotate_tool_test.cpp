#include <gtest/gtest.h>

#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternGestures.h"
#include "patternview/PatternViewState.h"
#include "patternview/RecordingPainter.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The difference of two angles in degrees brought into -180..180.
double angleBetween(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

// Two square parts of 40 mm (neighbouring cube faces laid flat one by one) in an 800 x 600 view at
// zoom 2, tool 3.
class RotateTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        setModifiedFlag(false);
        const pvfix::NeighbourParts parts = pvfix::layOutNeighbourParts(*doc);
        a = parts.a;
        b = parts.b;
        pvfix::showInToolView(*doc, view, 3);
    }
    void TearDown() override
    {
        g_editMode = 1;
        resetOptionsToDefaults();
    }
    QPoint px(const qvx::Vec2& page) { return view.pageToScreen(page); }
    qvx::Vec2 corner(const TKpart* part, int k) { return part->origin() + part->faces[0]->corners[k]->pos2D; }
    std::size_t undoSteps() { return doc->undoList.size(); }
    void click(const QPoint& at, unsigned flags = 0)
    {
        g.lButtonDown(flags | kMouseFlagLeft, at);
        g.lButtonUp(flags, at);
    }
    // Press at `from`, one move to `to`, release there.
    void drag(const QPoint& from, const QPoint& to, unsigned flags = 0)
    {
        g.lButtonDown(flags | kMouseFlagLeft, from);
        g.mouseMove(flags | kMouseFlagLeft, to);
        g.lButtonUp(flags, to);
    }
    // The client point at `degrees` (clockwise on screen from the x axis) and 1000 mm from the pivot.
    QPoint towards(const qvx::Vec2& pivot, double degrees)
    {
        return px(pivot + qvx::Vec2(1000.0 * std::cos(degrees * kDeg), 1000.0 * std::sin(degrees * kDeg)));
    }

    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    PatternViewState view;
    PatternGestures g{view};
    TKpart* a = nullptr;
    TKpart* b = nullptr;
};

TEST_F(RotateTool, AClickNearACornerActivatesThePartThenADragTurnsItAndTheReleaseRecordsOneStep)
{
    for (const bool keepCentre : {true, false}) {
        SCOPED_TRACE(keepCentre);
        bKeepCenterAfterRotate = keepCentre;
        const qvx::Vec2 pivot = corner(a, 0);
        const qvx::Vec2 centre = a->centre();
        const std::size_t steps = undoSteps();
        // 10 px away from the corner still picks it; the press selected the part, the click clears that.
        click(px(pivot) + QPoint(6, 8));
        ASSERT_EQ(view.interaction.rotationElement, a);
        EXPECT_EQ(view.interaction.rotationActivePart, a);
        EXPECT_EQ(view.interaction.rotationPivot, pivot);
        EXPECT_TRUE(doc->selection.empty());
        EXPECT_EQ(undoSteps(), steps);

        // Grab the opposite corner and pull it 40 degrees further round (Alt: no snap).
        const qvx::Vec2 grab = corner(a, 2);
        const double start = std::atan2(grab.y - pivot.y, grab.x - pivot.x) / kDeg;
        g.lButtonDown(kMouseFlagLeft | kKeyFlagAlt, px(grab));
        EXPECT_TRUE(view.interaction.rotationArmShown);
        EXPECT_EQ(view.interaction.rotationGrabPoint, grab);
        g.mouseMove(kMouseFlagLeft | kKeyFlagAlt, towards(pivot, start + 40.0));
        EXPECT_NEAR(view.interaction.rotationAngleTotal / kDeg, 40.0, 0.1);
        EXPECT_EQ(undoSteps(), steps);
        // The arm follows the grabbed corner.
        EXPECT_NEAR(qvx::distance(view.interaction.rotationArmEnd, corner(a, 2)), 0.0, 1e-9);
        g.lButtonUp(kKeyFlagAlt, towards(pivot, start + 40.0));
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(view.interaction.rotationElement, nullptr);
        EXPECT_FALSE(view.interaction.rotationArmShown);
        EXPECT_TRUE(isModified());
        if (keepCentre) {
            EXPECT_NEAR(a->centre().x, centre.x, 1e-9);
            EXPECT_NEAR(a->centre().y, centre.y, 1e-9);
        } else {
            EXPECT_NEAR(qvx::distance(corner(a, 0), pivot), 0.0, 1e-9);
        }
        a->rotate(a->centre(), -view.interaction.rotationAngleTotal);
        a->move(20 - a->x, 20 - a->y);
    }
}

TEST_F(RotateTool, TheCursorDirectionSnapsToFifteenDegreesWithinThreeCtrlAlwaysAltNever)
{
    struct Case {
        double offDegrees; // cursor direction from the pivot, past 45 degrees
        unsigned flags;
        double snappedTo; // the grabbed direction after the step; NAN when it follows the cursor
    };
    const Case cases[] = {
        {2.9, 0, 45.0},
        {-2.9, 0, 45.0},
        {3.1, 0, NAN},
        {7.0, kMouseFlagControl, 45.0},
        {8.0, kMouseFlagControl, 60.0},
        {2.0, kKeyFlagAlt, NAN},
        {7.0, kMouseFlagControl | kKeyFlagAlt, 45.0},
    };
    const qvx::Vec2 pivot = corner(a, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offDegrees);
        SCOPED_TRACE(c.flags);
        click(px(pivot));
        ASSERT_EQ(view.interaction.rotationElement, a);
        const qvx::Vec2 grab = corner(a, 2);
        const double start = std::atan2(grab.y - pivot.y, grab.x - pivot.x) / kDeg;
        g.lButtonDown(c.flags | kMouseFlagLeft, px(grab));
        g.mouseMove(c.flags | kMouseFlagLeft, towards(pivot, 45.0 + c.offDegrees));
        const double total = view.interaction.rotationAngleTotal / kDeg;
        if (std::isnan(c.snappedTo))
            EXPECT_NEAR(angleBetween(total, 45.0 + c.offDegrees - start), 0.0, 0.05);
        else
            EXPECT_NEAR(angleBetween(total, c.snappedTo - start), 0.0, 1e-9);
        g.lButtonUp(c.flags, towards(pivot, 45.0 + c.offDegrees));
        a->rotate(a->centre(), -total * kDeg);
        a->move(20 - a->x, 20 - a->y);
    }
}

TEST_F(RotateTool, APartInAGroupTurnsTheWholeOutermostGroupAboutThePivot)
{
    doc->selectOnly(a);
    doc->addToSelection(b, false);
    doc->groupSelection();
    doc->clearSelection(false);
    TKelement* group = a->topOwner();
    ASSERT_NE(group, a);
    const qvx::Vec2 pivot = corner(a, 0);
    click(px(pivot));
    EXPECT_EQ(view.interaction.rotationElement, group);
    EXPECT_EQ(view.interaction.rotationActivePart, a);
    bKeepCenterAfterRotate = false;
    const qvx::Vec2 bCorner = corner(b, 0);
    const qvx::Vec2 grab = corner(a, 2);
    const double start = std::atan2(grab.y - pivot.y, grab.x - pivot.x) / kDeg;
    drag(px(grab), towards(pivot, start + 90.0), kKeyFlagAlt);
    EXPECT_NEAR(view.interaction.rotationAngleTotal / kDeg, 90.0, 0.1);
    // b turned by the same angle about a's corner.
    const qvx::Vec2 expected = pivot + rotateVector(bCorner - pivot, view.interaction.rotationAngleTotal);
    EXPECT_NEAR(qvx::distance(corner(b, 0), expected), 0.0, 1e-6);
}

TEST_F(RotateTool, ADoubleClickOnAnEdgeAlignsItWithOneStepAndTheReleaseAfterItDoesNothing)
{
    // A diamond whose second edge points exactly halfway between (1, 0) and (0, 1).
    TKpart* diamond = patternfix::squarePart(*doc->pattern, *doc->model->objects.front(), 200, 20, 40);
    const qvx::Vec2 corners[4] = {{20, 0}, {0, 20}, {20, 40}, {40, 20}};
    for (int k = 0; k < 4; ++k)
        diamond->faces[0]->corners[k]->pos2D = corners[k];
    diamond->updateBounds();
    const CHalfEdge* diagonal = diamond->faces[0]->corners[1];
    const qvx::Vec2 before = diagonal->next->pos2D - diagonal->pos2D;
    ASSERT_EQ(before.x, before.y);
    const QPoint middle = px(diamond->origin() + (diagonal->pos2D + diagonal->next->pos2D) * 0.5);
    const std::size_t steps = undoSteps();
    click(middle); // the first click of the double click: no corner within 15 px
    EXPECT_EQ(view.interaction.rotationElement, nullptr);
    g.mouseMove(0, middle);
    EXPECT_FALSE(view.interaction.vertexHoverShown);
    g.lButtonDblClk(kMouseFlagLeft, middle);
    g.lButtonUp(0, middle);
    EXPECT_EQ(undoSteps(), steps + 1);
    const qvx::Vec2 d = diagonal->next->pos2D - diagonal->pos2D;
    EXPECT_NEAR(d.y, 0.0, 1e-9);
    EXPECT_GT(d.x, 0.0);
    EXPECT_EQ(view.interaction.rotationElement, nullptr);
    EXPECT_FALSE(view.interaction.suppressNextClick);
    EXPECT_TRUE(view.interaction.vertexHoverShown);
    // The next move finds the edge again and a double click may follow.
    g.mouseMove(0, px(diamond->origin() + (diagonal->pos2D + diagonal->next->pos2D) * 0.5));
    EXPECT_FALSE(view.interaction.vertexHoverShown);
}

TEST_F(RotateTool, WithoutAnActiveElementAClickAwayOnlyClearsAndADragMovesThePart)
{
    // 30 px from every corner inside a: the press selects a, the click clears it, nothing turns.
    const QPoint inside = px(corner(a, 0)) + QPoint(30, 30);
    const std::size_t steps = undoSteps();
    click(inside);
    EXPECT_EQ(view.interaction.rotationElement, nullptr);
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_EQ(undoSteps(), steps);
    // A drag moves the part under the cursor by 20 px (10 mm at zoom 2) with one step.
    const double x = a->x;
    drag(inside, inside + QPoint(20, 0));
    EXPECT_NEAR(a->x, x + 10.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(doc->selection.empty());
}

TEST_F(RotateTool, TheOverlayMarksEveryCornerWhileIdleAndOnlyTheActivePartWithItsPivotOnceActive)
{
    auto circles = [this] {
        RecordingPainter p;
        view.currentTool->drawOverlay(p);
        return p.of(PaintRecord::Polygon).size();
    };
    EXPECT_EQ(circles(), 8u);
    const QPoint at = px(corner(a, 0));
    g.mouseMove(0, at);
    EXPECT_EQ(circles(), 9u); // the hovered corner filled again
    click(at);
    RecordingPainter p;
    view.currentTool->drawOverlay(p);
    EXPECT_EQ(p.of(PaintRecord::Polygon).size(), 5u);
    // The pivot mark: a cross of two 16 px lines through the pivot.
    const auto lines = p.of(PaintRecord::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->points[0], QPointF(at.x() - 8, at.y()));
    EXPECT_EQ(lines[1]->points[1], QPointF(at.x(), at.y() + 8));
}

} // namespace
