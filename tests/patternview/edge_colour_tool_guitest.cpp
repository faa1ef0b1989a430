/*
 * Drives the edge colour tool with mouse gestures on an unfolded cube and checks what each
 * operation leaves behind. Clicks and drags enter through the view's gestures, while the operation
 * and the filters are chosen by pressing the tool window's own buttons and check boxes. Results
 * are read from the half-edge colours, the undo list, the window's paint colour and the ring of
 * custom colours. The edit mode and the ring are globals, so the fixture sets them before each
 * test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QTimer>
#include <QToolButton>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/EdgeColourTool.h"
#include "patternview/PatternGestures.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ToolOverlay.h"
#include "patternview/ui/EdgeColourToolWindow.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"

namespace {

using Kind = PaintRecord::Kind;

RGBf rgb(float r, float g, float b)
{
    return {r, g, b};
}

// The colour a pick reads: each float times 255, truncated.
std::uint32_t picked(const RGBf& c)
{
    auto byte = [](float v) { return static_cast<std::uint32_t>(v * 255.0f); };
    // Red takes the low byte: pure red packs to 0x0000FF and pure blue to 0xFF0000, the reverse of
    // the usual RRGGBB order.
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16);
}

bool sameColour(const RGBf& a, const RGBf& b)
{
    // The tolerance is far below one colour step of 1/255, so two colours that differ by a step
    // never count as the same.
    return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6;
}

// The unfolded cube in an 800 x 600 view fitted to the sheet, tool 7 with its window.
class EdgeColourTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        setModifiedFlag(false);
        // A widget that is not shown gets no resize event yet, so the state is given the same size
        // directly. Both are set before the hint goes out, so that whatever answers it works with
        // 800 x 600.
        view.resize(800, 600);
        view.state().setClientSize(800, 600);
        viewSignals().sendHint(4);
        g_editMode = 7;
        view.setEditMode(7);
        // White marks a slot as untouched, which lets the tests tell filled slots from the rest.
        for (int i = 0; i < kCustomColorCount; ++i)
            iCustomColors[i] = 0xFFFFFF;
        iCustomColorIndex = 0;
    }
    void TearDown() override { pvfix::resetViewGlobals(); }

    PatternViewState& state() { return view.state(); }
    PatternGestures& gestures() { return view.gestures(); }
    std::size_t undoSteps() { return doc->undoList.size(); }
    TKpart& part() { return *doc.pattern().parts[0]; }
    static qvx::Vec2 middle(const CHalfEdge* h)
    {
        // Half-edge positions are relative to their part, so the part's origin is added to get
        // page coordinates.
        return h->face->part->origin() + (h->pos2D + h->next->pos2D) / 2.0;
    }
    QPoint pixelOf(const CPartEdge* e) { return state().pageToScreen(middle(e->thisSide)); }
    // Part edges: folds (a joined side) or cut edges (a partner elsewhere).
    std::vector<CPartEdge*> edges(bool folds)
    {
        // Edges without a partner are left out of both lists, so callers may follow
        // thisSide->partner without a check.
        std::vector<CPartEdge*> out;
        for (CPartEdge* e : part().edges)
            if ((e->joinedSide != nullptr) == folds && e->thisSide->partner != nullptr)
                out.push_back(e);
        return out;
    }
    void click(const QPoint& at)
    {
        // The move without a button comes first, as with a real mouse, so the hover state belongs
        // to this point when the press arrives.
        gestures().mouseMove(0, at);
        gestures().lButtonDown(kMouseFlagLeft, at);
        gestures().lButtonUp(0, at);
    }
    // Pressing the real button lets the window's own handler update the current filters, which the
    // tool then works from.
    void choose(int operation) { window.findChild<QToolButton*>(QStringLiteral("ctl_%1").arg(operationButton(operation)))->click(); }
    // Any operation other than paint and pick ends at button 1233; the tests use that for hide.
    static int operationButton(int operation) { return operation == kEdgeColorPaint ? 1235 : operation == kEdgeColorPick ? 1231 : 1233; }

    // Declaration order matters: the document becomes the current one before the view and the
    // window are built, and it is destroyed after both.
    pvfix::UnfoldedDocument doc;
    CVuzovuduView view{nullptr};
    CEdgeColorToolDialog window;
};

TEST_F(EdgeColourTool, PaintColoursBothSidesOfAFoldButOneSideOfACut)
{
    // The clicks below expect pure red, so the window has to start with that paint colour.
    ASSERT_EQ(window.paintColor(), 0x0000FFu);
    CPartEdge* fold = edges(true).at(0);
    CPartEdge* cut = edges(false).at(0);
    const std::size_t steps = undoSteps();
    click(pixelOf(fold));
    EXPECT_TRUE(sameColour(fold->thisSide->lineColour(), rgb(1, 0, 0)));
    EXPECT_TRUE(sameColour(fold->joinedSide->lineColour(), rgb(1, 0, 0)));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(isModified());

    // Read before the click, because the test is that painting one side of a cut leaves this
    // colour as it was.
    const RGBf otherSide = cut->thisSide->partner->lineColour();
    click(pixelOf(cut));
    EXPECT_TRUE(sameColour(cut->thisSide->lineColour(), rgb(1, 0, 0)));
    EXPECT_TRUE(sameColour(cut->thisSide->partner->lineColour(), otherSide));
    EXPECT_EQ(undoSteps(), steps + 2);
    // A click on empty paper changes nothing.
    click(QPoint(3, 300));
    EXPECT_EQ(undoSteps(), steps + 2);
}

TEST_F(EdgeColourTool, HideThenPaintShowsTheLineAgain)
{
    CPartEdge* fold = edges(true).at(0);
    const QPoint at = pixelOf(fold);
    choose(kEdgeColorHide);
    EXPECT_EQ(currentEdgeColorFilters().operation, kEdgeColorHide);
    click(at);
    EXPECT_TRUE(fold->forcedFlat);
    // A hidden line is out of reach until "Hidden Line" is ticked.
    choose(kEdgeColorPaint);
    // Counted after the hide, so only the paint clicks below can change the number.
    const std::size_t steps = undoSteps();
    click(at);
    EXPECT_TRUE(fold->forcedFlat);
    EXPECT_EQ(undoSteps(), steps);
    window.findChild<QCheckBox*>(QStringLiteral("ctl_1103"))->click();
    EXPECT_TRUE(currentEdgeColorFilters().hiddenLine);
    click(at);
    EXPECT_FALSE(fold->forcedFlat);
    // Showing the line and painting it are one action for undo: a single step is added.
    EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(EdgeColourTool, PicksFillTheEightRingSlotsAndTheNinthOverwritesTheFirst)
{
    std::vector<CPartEdge*> all = edges(true);
    for (CPartEdge* e : edges(false))
        all.push_back(e);
    // The ring has eight slots, so nine different edges are needed to see it wrap.
    ASSERT_GE(all.size(), 9u);
    choose(kEdgeColorPick);
    for (int i = 0; i < 9; ++i) {
        // A flap of the edge lies close to its middle and is reached first.
        const RGBf c = rgb((i + 0.5f) / 255.0f, 0.5f, 1.0f);
        // The added half keeps rounding away from the truncation: for i = 3, 3.5 / 255 reads back
        // as 3. Green 0.5 gives 127.5, cut to 127, and blue 1.0 gives 255.
        all[i]->thisSide->setLineColour(c);
        all[i]->thisSide->setFlapColour(c);
        click(pixelOf(all[i]));
        const std::uint32_t expected = static_cast<std::uint32_t>(i) | (127u << 8) | (255u << 16);
        EXPECT_EQ(window.paintColor(), expected) << i;
    }
    // The ring starts at index 8. The first pick (red 0) went there, and the ninth (red 8)
    // replaced it; picks two to eight still hold reds 1 to 7 in the slots after it.
    EXPECT_EQ(iCustomColors[8], 8u | (127u << 8) | (255u << 16));
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_EQ(iCustomColors[8 + slot], static_cast<std::uint32_t>(slot) | (127u << 8) | (255u << 16)) << slot;
    // Nine picks from index 0 leave the next slot at 9 % 8 = 1.
    EXPECT_EQ(iCustomColorIndex, 1);
    // The first eight custom colours lie outside the ring, so picking must not touch them.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(iCustomColors[i], 0xFFFFFFu);
}

TEST_F(EdgeColourTool, PickFromEmptyPaperEntersTheRingOnlyWhenPaintIsChosen)
{
    // The expected colour comes from the back buffer, so it has to be drawn before a pixel is
    // read.
    view.renderBackBuffer();
    const QPoint paper(3, 300);
    // With no colourable edge in reach of this point, the pick has to fall back on the pixel's
    // colour.
    ASSERT_TRUE(state().picker.nearestColorableEdge(paper).isNull());
    const QColor pixel = view.backBuffer().pixelColor(paper);
    choose(kEdgeColorPick);
    const std::size_t steps = undoSteps();
    click(paper);
    const std::uint32_t expected = pixel.red() | (pixel.green() << 8) | (pixel.blue() << 16);
    EXPECT_EQ(window.paintColor(), static_cast<std::uint32_t>(expected));
    // The colour already shows as the paint colour but is still pending: the ring and its index
    // stay unchanged until another operation is chosen.
    EXPECT_TRUE(window.screenPickPending());
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(iCustomColorIndex, 0);
    EXPECT_EQ(iCustomColors[8], 0xFFFFFFu);
    choose(kEdgeColorPaint);
    EXPECT_FALSE(window.screenPickPending());
    EXPECT_EQ(iCustomColors[8], static_cast<std::uint32_t>(expected));
    EXPECT_EQ(iCustomColorIndex, 1);
}

TEST_F(EdgeColourTool, RubberBandAppliesTheOperationToEveryTargetWithOneUndoStep)
{
    // Over the whole part: every reachable line and flap.
    const QPoint from = state().pageToScreen(part().origin()) - QPoint(30, 30);
    // The band reaches 30 pixels past the part's box on both corners, so lines on the box's border
    // are well inside it.
    const QPoint to = state().pageToScreen(part().origin() + qvx::Vec2(part().width, part().height)) + QPoint(30, 30);
    const std::size_t steps = undoSteps();
    gestures().mouseMove(0, from);
    gestures().lButtonDown(kMouseFlagLeft, from);
    gestures().mouseMove(kMouseFlagLeft, to);
    EXPECT_TRUE(state().interaction.rubberBandActive);
    // While the button is down the scratch list holds the targets; its size is kept here because
    // the overlay check below compares with it.
    const std::size_t targets = state().interaction.edgeScratchList.size();
    EXPECT_GT(targets, edges(true).size());
    {
        RecordingPainter p;
        state().currentTool->drawOverlay(p);
        // Each target is drawn as one record, either a line or a path, so the two counts together
        // must match the list.
        EXPECT_EQ(p.of(Kind::Line).size() + p.of(Kind::Path).size(), targets);
    }
    gestures().lButtonUp(0, to);
    EXPECT_FALSE(state().interaction.rubberBandActive);
    EXPECT_EQ(undoSteps(), steps + 1);
    for (CPartEdge* e : part().edges) {
        if (e->joinedSide != nullptr) {
            EXPECT_TRUE(sameColour(e->thisSide->lineColour(), rgb(1, 0, 0)));
        }
    }

    // In pick mode every target is picked in turn: the paint colour ends as the last one's.
    choose(kEdgeColorPick);
    int n = 0;
    // Gives the lines different blues so the last pick can be recognised: the first edge gets 1.5
    // / 255, read back as 1. The values repeat only after 200 edges.
    for (CPartEdge* e : part().edges)
        e->thisSide->setLineColour(rgb(0, 0, (++n % 200 + 0.5f) / 255.0f));
    std::vector<PartEdgeOrFlap> expected;
    // edgesInRect takes one corner from buttonDownPoint and the other from its argument, so the
    // press point is set by hand to get the same list as the drag.
    state().interaction.buttonDownPoint = from;
    state().picker.edgesInRect(to, expected);
    ASSERT_FALSE(expected.empty());
    gestures().lButtonDown(kMouseFlagLeft, from);
    gestures().mouseMove(kMouseFlagLeft, to);
    gestures().lButtonUp(0, to);
    const PartEdgeOrFlap& last = expected.back();
    const RGBf c = last.partEdge() ? last.partEdge()->thisSide->lineColour() : last.flap()->flapColour();
    EXPECT_EQ(window.paintColor(), picked(c));
    // Nothing was picked before this drag, so the index starts at 0 and wraps every eight picks:
    // 19 targets, for example, would leave it at 3.
    EXPECT_EQ(iCustomColorIndex, static_cast<int>(expected.size() % 8));
}

TEST_F(EdgeColourTool, HoverMarksTheLineUnderTheCursorAndFiltersApply)
{
    CPartEdge* fold = edges(true).at(0);
    gestures().mouseMove(0, pixelOf(fold));
    ASSERT_EQ(state().interaction.edgeScratchList.size(), 1u);
    EXPECT_EQ(state().interaction.edgeScratchList[0].partEdge(), fold);
    RecordingPainter p;
    state().currentTool->drawOverlay(p);
    ASSERT_EQ(p.of(Kind::Line).size(), 1u);
    EXPECT_EQ(p.of(Kind::Line)[0]->pen, toolMarkPen());
    // Without "Mountain" and "Valley" the fold is out of reach.
    window.findChild<QCheckBox*>(QStringLiteral("ctl_1094"))->click();
    // Both boxes are cleared because the fold is one of the two kinds and the test does not ask
    // which.
    window.findChild<QCheckBox*>(QStringLiteral("ctl_1097"))->click();
    // One pixel further along is still close to the fold, so an empty list comes from the filters
    // and not from the distance.
    gestures().mouseMove(0, pixelOf(fold) + QPoint(1, 0));
    EXPECT_TRUE(state().interaction.edgeScratchList.empty());
}

TEST_F(EdgeColourTool, WindowFollowsTheToolAndClosingReturnsToSelect)
{
    // The edit mode is already 7 from SetUp, so this call is enough to show the window.
    window.followEditMode();
    EXPECT_TRUE(window.isVisible());
    g_editMode = 1;
    // Assigning the global tells nobody; the window hides or shows only once the refresh is
    // requested.
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    EXPECT_FALSE(window.isVisible());
    g_editMode = 7;
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    EXPECT_TRUE(window.isVisible());
    // Enter does not close it.
    window.accept();
    EXPECT_TRUE(window.isVisible());
    // Closing also has to leave the tool: the global goes back to 1 and the view drops its current
    // tool.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(g_editMode, 1);
    EXPECT_EQ(state().currentTool, nullptr);
}

TEST_F(EdgeColourTool, ColourButtonOpensTheColourDialogAndChoosesPaint)
{
    choose(kEdgeColorHide);
    // Queued before the click because the dialog is modal: click() returns only after it closes,
    // and the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
    });
    window.findChild<QToolButton*>(QStringLiteral("ctl_1252"))->click();
    // Red 0x12 ends in the low byte and blue 0x56 in the high one, hence 0x563412.
    EXPECT_EQ(window.paintColor(), 0x563412u);
    EXPECT_EQ(currentEdgeColorFilters().operation, kEdgeColorPaint);
}

TEST_F(EdgeColourTool, ThePaintedColourShowsInTheViewAtOnce)
{
    CPartEdge* fold = edges(true).at(0);
    CPartEdge* source = edges(true).at(1);
    source->thisSide->setLineColour(rgb(0.0f, 1.0f, 0.0f));
    choose(kEdgeColorPick);
    click(pixelOf(source));
    ASSERT_EQ(window.paintColor(), 0x00FF00u);
    choose(kEdgeColorPaint);
    auto greenPixelsOnFold = [&] {
        gestures().mouseMove(0, QPoint(2, 2)); // no hover mark over the line
        view.renderBackBuffer();
        const QImage& shot = view.backBuffer();
        const QPoint a = state().pageToScreen(fold->thisSide->face->part->origin() + fold->thisSide->pos2D);
        const QPoint b = state().pageToScreen(fold->thisSide->face->part->origin() + fold->thisSide->next->pos2D);
        int n = 0;
        // Samples 19 points between the ends, leaving out the corners where other lines meet. Each
        // looks at a 3 x 3 block, since rounding to pixels can put the point beside a thin line;
        // neighbouring blocks may count a pixel twice, so only zero or more than zero is
        // meaningful.
        for (int i = 1; i < 20; ++i) {
            const QPoint p = a + (b - a) * i / 20;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const QColor c = shot.pixelColor(p + QPoint(dx, dy));
                    // The wide limits also accept green that is blended with the paper at the
                    // line's edge.
                    n += c.green() > 150 && c.red() < 100 && c.blue() < 100;
                }
        }
        return n;
    };
    // Shows that no green was there before, so the later count can only come from the paint click.
    EXPECT_EQ(greenPixelsOnFold(), 0);
    click(pixelOf(fold));
    EXPECT_GT(greenPixelsOnFold(), 0);
}

} // namespace
