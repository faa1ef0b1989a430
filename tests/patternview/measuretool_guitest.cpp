/*
 * Drives the measure tool with simulated mouse events on a view and checks what it reports and
 * what it marks. A first click near a corner puts an edge into the interaction state's markedEdge;
 * a second click near a different corner reports both positions and their distance in one message
 * and clears the edge. Mouse moves set hoverEdge in the same state, and the drawing turns both
 * edges into marks. Messages are read from a recording UI, marks from a recording painter.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ToolOverlay.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

using Kind = PaintRecord::Kind;

// A square part of 25.4 mm at (10, 10) and one of 20 mm at (60, 10), in an 800 x 600 view with
// the measure tool.
class MeasureScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        doc->model = new CModel(doc.get());
        object = new CModelObject(doc->model);
        doc->model->objects.push_back(object);
        doc->pattern = new CPattern;
        // Corners are at 10 and 10 + 25.4 = 35.4 on both axes here, and at x 60 and 80, y 10 and
        // 30 for the second part; the clicks below rely on these numbers.
        square = patternfix::squarePart(*doc->pattern, *object, 10, 10, 25.4);
        other = patternfix::squarePart(*doc->pattern, *object, 60, 10, 20);
        view.resize(800, 600);
        state().setClientSize(800, 600);
        state().zoom = 2.0;
        g_editMode = 8;
        view.setEditMode(8);
        ui.hints.clear();
    }
    void TearDown() override { pvfix::resetViewGlobals(); }
    PatternViewState& state() { return view.state(); }
    QPoint px(double x, double y) { return state().pageToScreen({x, y}); }
    void click(const QPoint& at) { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at); }
    ViewInteractionState& is() { return state().interaction; }

    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    CModelObject* object = nullptr;
    TKpart* square = nullptr;
    TKpart* other = nullptr;
    // Declared last, so the view is built after the document and the recording UI and destroyed
    // before them.
    CVuzovuduView view{nullptr};
};

TEST_F(MeasureScene, TwoCornersReportPositionsAndDistanceInTheLengthUnit)
{
    // The same side is measured twice: 35.4 - 10 = 25.4 mm is 1.00 inch, with whole millimetres in
    // brackets. The unit changes only the distance, not the coordinates.
    struct Case {
        int unit;
        int stringId;
        const char* text;
    } cases[] = {
        {1, 397, "1st point (x=10.00, y=10.00)\n2nd point (x=10.00, y=35.40)\ndistance 1.00in (25mm)"},
        {0, 398, "1st point (x=10.00, y=10.00)\n2nd point (x=10.00, y=35.40)\ndistance 25.400 mm"},
    };
    for (const Case& c : cases) {
        iLengthUnitID = c.unit;
        ui.messages.clear();
        // Near the corners, not on them: the nearest corner counts.
        click(px(10, 10) + QPoint(3, -2));
        EXPECT_EQ(is().markedEdge, square->edges[0]);
        EXPECT_TRUE(ui.messages.empty());
        click(px(10, 35.4) + QPoint(-4, 4));
        ASSERT_EQ(ui.messages.size(), 1u) << c.unit;
        EXPECT_EQ(ui.messages[0].stringId, c.stringId);
        EXPECT_EQ(ui.messages[0].text, c.text);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
        // Both edges are cleared after the report, so the next click starts a new measurement.
        EXPECT_EQ(is().markedEdge, nullptr);
        EXPECT_EQ(is().hoverEdge, nullptr);
    }
    // Between two parts.
    iLengthUnitID = 0;
    ui.messages.clear();
    // From (35.4, 10) to (60, 30) is 24.6 across and 20 down: the root of 605.16 + 400 is 31.704.
    click(px(35.4, 10));
    click(px(60, 30));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "1st point (x=35.40, y=10.00)\n2nd point (x=60.00, y=30.00)\ndistance 31.704 mm");
    // Measuring changes nothing in the document.
    EXPECT_TRUE(doc->undoList.empty());
}

TEST_F(MeasureScene, SameCornerCancelsAndEmptyPaperKeepsWaiting)
{
    click(px(10, 10));
    ASSERT_EQ(is().markedEdge, square->edges[0]);
    // One pixel off still finds the same corner, which cancels instead of reporting a distance of
    // zero.
    click(px(10, 10) + QPoint(1, 1));
    EXPECT_EQ(is().markedEdge, nullptr);
    EXPECT_TRUE(ui.messages.empty());

    click(px(10, 10));
    click(px(200, 200)); // no corner within 15 px
    EXPECT_EQ(is().markedEdge, square->edges[0]);
    EXPECT_TRUE(ui.messages.empty());
    // The message appears after this single click, which shows that the miss before it kept the
    // first corner.
    click(px(35.4, 35.4));
    EXPECT_EQ(ui.messages.size(), 1u);

    // A click on empty paper with no first corner stays idle; a tool switch forgets the first
    // corner.
    click(px(200, 200));
    EXPECT_EQ(is().markedEdge, nullptr);
    click(px(10, 10));
    view.setEditMode(1);
    EXPECT_EQ(is().markedEdge, nullptr);
}

TEST_F(MeasureScene, HoverAndFirstCornerAreMarkedWithALineBetween)
{
    // Counts marks by the tool's pen colour, and lines also by width 3, so that other drawing is
    // left out. Each comparison adds 0 or 1.
    auto marks = [&] {
        RecordingPainter p;
        view.drawing().draw(p, state());
        int dots = 0, lines = 0;
        for (const PaintRecord* r : p.of(Kind::Polygon))
            dots += r->colour == toolMarkPen().colour;
        for (const PaintRecord* r : p.of(Kind::Line))
            lines += r->pen.width == 3.0 && r->pen.colour == toolMarkPen().colour;
        return std::pair{dots, lines};
    };
    EXPECT_EQ(marks(), (std::pair{0, 0}));
    const int repaints = state().repaintRequests;
    pvfix::moveMouse(view, px(35.4, 35.4) + QPoint(2, 2));
    EXPECT_EQ(is().hoverEdge, square->edges[2]);
    EXPECT_GT(state().repaintRequests, repaints);
    EXPECT_EQ(marks(), (std::pair{1, 0}));
    click(px(35.4, 35.4));
    pvfix::moveMouse(view, px(60, 10));
    EXPECT_EQ(is().hoverEdge, other->edges[0]);
    EXPECT_EQ(marks(), (std::pair{2, 1}));
    // Far from every corner: only the first corner stays marked.
    pvfix::moveMouse(view, px(200, 200));
    EXPECT_EQ(is().hoverEdge, nullptr);
    EXPECT_EQ(marks(), (std::pair{1, 0}));
    // Viewer mode shows the same marks.
    viewerMode = true;
    // The first corner was marked before the switch, so only hovering and drawing are tried in
    // viewer mode.
    pvfix::moveMouse(view, px(60, 10));
    EXPECT_EQ(marks(), (std::pair{2, 1}));
}

} // namespace
