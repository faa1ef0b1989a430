/*
 * Works the flap tool with simulated presses, moves and releases, and calls its editing functions
 * directly for tables of cases. The gestures pass mouse input to the view, the active tool edits
 * half-edges of the current document, and the tests read the result from flags, heights, angles,
 * line kinds and the undo list. The tool's settings are process-wide, so the fixture resets them
 * before and after a test. Flags written by hand leave the line kinds as they were until
 * classifyFoldLines runs again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/FlapEditing.h"
#include "patternview/PatternGestures.h"
#include "patternview/PatternViewState.h"
#include "patternview/RecordingPainter.h"
#include "platform/Strings.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// Half-edges keep flap angles in radians while the panel texts hold degrees: 30 degrees gives
// about 0.5236.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Two square parts of 40 mm from neighbouring cube faces (one cut edge joins them), a third part
// of both faces folded together, and a square of its own (border edges only), in an 800 x 600
// view at zoom 2, tool 2 in its position sub-mode with the default operations.
class FlapTool : public ::testing::Test {
protected:
    // Settings go back to their start values first. The fold lines are classified after the last
    // part exists, so that the border square gets its line kinds too, and the view is set up on
    // the finished pattern.
    void SetUp() override
    {
        resetOptionsToDefaults();
        setModifiedFlag(false);
        g_flapInnerEdgeOperation = kDefaultInnerEdgeOperation;
        g_flapBorderEdgeOperation = kDefaultBorderEdgeOperation;
        flapToolSettings() = FlapToolSettings{};
        const pvfix::NeighbourParts parts = pvfix::layOutNeighbourParts(*doc);
        a = parts.a;
        b = parts.b;
        shared = parts.shared;
        border = patternfix::squarePart(*doc->pattern, *doc->model->objects.front(), 20, 100, 40);
        classifyFoldLines(doc->pattern);
        pvfix::showInToolView(*doc, view, 2);
    }
    void TearDown() override
    {
        g_editMode = 1;
        // Replacing the whole struct also drops the shapeChanged and refuseText callbacks. Some
        // tests install lambdas that capture their own locals by reference, and those are gone
        // once the test body has returned.
        flapToolSettings() = FlapToolSettings{};
        g_flapInnerEdgeOperation = kDefaultInnerEdgeOperation;
        g_flapBorderEdgeOperation = kDefaultBorderEdgeOperation;
        resetOptionsToDefaults();
    }
    QPoint px(const qvx::Vec2& page) { return view.pageToScreen(page); }
    // The client point in the middle of one side of an edge.
    QPoint middleOf(const CHalfEdge* h) { return px(h->face->part->origin() + (h->pos2D + h->next->pos2D) * 0.5); }
    std::size_t undoSteps() { return doc->undoList.size(); }
    // Press and release at one point with no move in between, which makes it a click and not a
    // band. The release passes 0 because no button is held any more.
    void click(const QPoint& at)
    {
        g.lButtonDown(kMouseFlagLeft, at);
        g.lButtonUp(0, at);
    }
    void drag(const QPoint& from, const QPoint& to)
    {
        g.lButtonDown(kMouseFlagLeft, from);
        g.mouseMove(kMouseFlagLeft, to);
        g.lButtonUp(0, to);
    }
    FlapShapeSettings& shape() { return flapToolSettings().shape; }

    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    PatternViewState view;
    PatternGestures g{view};
    CHalfEdge* shared = nullptr; // a's side of the cut edge between a and b
    TKpart* a = nullptr;
    TKpart* b = nullptr;
    TKpart* border = nullptr;
};

TEST_F(FlapTool, PositionClicksOnACutEdgeSwitchTheFlapSideBackAndForthWithAStepEach)
{
    shared->hasFlap = false;
    shared->partner->hasFlap = true; // the flap sits on b's side
    classifyFoldLines(doc->pattern);
    const std::size_t steps = undoSteps();
    click(middleOf(shared));
    EXPECT_TRUE(shared->hasFlap);
    EXPECT_FALSE(shared->partner->hasFlap);
    EXPECT_GE(shared->partEdge->lineKind, kLineFlapMountain); // reclassified: a flap is drawn here now
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(view.interaction.markedEdge, nullptr);
    click(middleOf(shared));
    EXPECT_FALSE(shared->hasFlap);
    EXPECT_TRUE(shared->partner->hasFlap);
    EXPECT_EQ(shared->partEdge->lineKind, kLineCut);
    EXPECT_EQ(undoSteps(), steps + 2);
}

// The edge decides which of the two operation numbers counts: one with a partner uses the first, a
// border edge the second. The other argument has no effect.
TEST_F(FlapTool, PositionOperationsOnInnerAndBorderEdges)
{
    struct InnerCase {
        int operation;
        bool thisBefore, otherBefore, thisAfter, otherAfter;
    };
    // The flags are those of the clicked side and its partner. Operations 0 and 2 agree from this
    // start; the two clicks of the test above show that 0 also swaps the other way round.
    // Operation 5 leaves its start as it is and still returns true.
    const InnerCase inner[] = {
        {0, true, false, false, true}, {1, false, true, true, false}, {2, true, false, false, true},
        {3, true, true, false, false}, {4, false, false, true, true}, {5, true, false, true, false},
    };
    for (const InnerCase& c : inner) {
        SCOPED_TRACE(c.operation);
        shared->hasFlap = c.thisBefore;
        shared->partner->hasFlap = c.otherBefore;
        EXPECT_TRUE(applyFlapPositionOperation(*shared->partEdge, c.operation, 4));
        EXPECT_EQ(shared->hasFlap, c.thisAfter);
        EXPECT_EQ(shared->partner->hasFlap, c.otherAfter);
    }
    CPartEdge* edge = border->edges[0];
    struct BorderCase {
        int operation, style;
        bool flap;
    };
    // Operations 0 to 2 set styles 1 to 3 together with the flap; operation 3 sets style 0 and
    // removes the flap that the row before it placed.
    const BorderCase cases[] = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 0, false}};
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_TRUE(applyFlapPositionOperation(*edge, 0, c.operation));
        EXPECT_EQ(edge->openEdgeStyle, c.style);
        EXPECT_EQ(edge->thisSide->hasFlap, c.flap);
    }
    // "Do Nothing" (the default) still closes the click as an edit with one undo step.
    edge->openEdgeStyle = 2;
    edge->thisSide->hasFlap = true;
    classifyFoldLines(doc->pattern);
    const std::size_t steps = undoSteps();
    click(middleOf(edge->thisSide));
    EXPECT_EQ(edge->openEdgeStyle, 2);
    EXPECT_TRUE(edge->thisSide->hasFlap);
    EXPECT_EQ(undoSteps(), steps + 1);
}

// A fold is one part edge with two half-edges, thisSide and joinedSide, inside the same part. The
// default swap has to write both flags: false and true become true and false.
TEST_F(FlapTool, PositionClickOnAFoldChangesTheFlagsOfBothItsSides)
{
    // Two more neighbouring faces, folded together in one part.
    const std::vector<CFace*> faces = patternfix::allFaces(*doc->model);
    auto used = [this](const CFace* f) { return f == shared->face || f == shared->partner->face; };
    CFace* first = nullptr;
    CFace* second = nullptr;
    // Keeps the first pair found. Both pointers are set together, so the check on first below
    // covers second as well.
    for (CFace* f : faces)
        for (CHalfEdge* h : f->corners)
            if (first == nullptr && !used(f) && h->partner != nullptr && !used(h->partner->face)) {
                first = f;
                second = h->partner->face;
            }
    ASSERT_NE(first, nullptr);
    TKpart* folded = patternfix::layOutPart(*doc->pattern, {first, second});
    folded->move(200 - folded->x, 20 - folded->y);
    classifyFoldLines(doc->pattern);
    CPartEdge* fold = nullptr;
    for (CPartEdge* e : folded->edges)
        if (e->joinedSide != nullptr)
            fold = e;
    ASSERT_NE(fold, nullptr);
    fold->thisSide->hasFlap = false;
    fold->joinedSide->hasFlap = true;
    click(middleOf(fold->thisSide));
    EXPECT_TRUE(fold->thisSide->hasFlap);
    EXPECT_FALSE(fold->joinedSide->hasFlap);
}

// A shape click may touch the clicked side's height, but not the partner's, nor the angles while
// their box is off. The later blocks go on from the state left by the earlier ones.
TEST_F(FlapTool, ShapeClicksSetTheClickedSidesHeightAndAnglesUnlessMergedThere)
{
    flapToolSettings().subMode = kFlapSubModeShape;
    shared->hasFlap = true;
    shared->partner->hasFlap = false;
    classifyFoldLines(doc->pattern);
    const double partnerHeight = shared->partner->flapHeight;
    const double endAngle = shared->flapAngleEnd, startAngle = shared->flapAngleStart;
    shape().heightText = "7.5";
    const std::size_t steps = undoSteps();
    click(middleOf(shared));
    EXPECT_DOUBLE_EQ(shared->flapHeight, 7.5);
    EXPECT_DOUBLE_EQ(shared->partner->flapHeight, partnerHeight);
    EXPECT_DOUBLE_EQ(shared->flapAngleEnd, endAngle);
    EXPECT_DOUBLE_EQ(shared->flapAngleStart, startAngle);
    EXPECT_EQ(undoSteps(), steps + 1);

    // Manual angles: a side merged at its end keeps its first angle.
    FlapShapeSettings manual;
    manual.setHeight = false;
    manual.setAngle = true;
    manual.angleSource = 1;
    manual.firstAngleText = "30";
    manual.secondAngleText = "200"; // applied up to 179
    // The first angle belongs to the side's end, the second to its start. Merged at its end, the
    // side ignores 30 and keeps endAngle, while 200 arrives as 179. The direct call skips the
    // panel's clamp, which stops at 135.
    shared->mergedAtEnd = true;
    shared->mergedAtStart = false;
    EXPECT_TRUE(applyFlapShape(*shared->partEdge, manual, false));
    EXPECT_DOUBLE_EQ(shared->flapAngleEnd, endAngle);
    EXPECT_DOUBLE_EQ(shared->flapAngleStart, 179.0 * kDeg);

    // Neither box: nothing changes, no undo step.
    shape().setHeight = false;
    shape().heightText = "9";
    const std::size_t before = undoSteps();
    click(middleOf(shared));
    EXPECT_DOUBLE_EQ(shared->flapHeight, 7.5);
    EXPECT_EQ(undoSteps(), before);

    // Inches: the text is taken as inches.
    EXPECT_TRUE(applyFlapShape(*shared->partEdge, FlapShapeSettings{true, "0.5", false, 0, "45", "45", false}, true));
    // Heights are stored in millimetres: 0.5 x 25.4 = 12.7.
    EXPECT_DOUBLE_EQ(shared->flapHeight, 12.7);
}

// The bad angle text does not refuse the click, because the angle box is off and the text would
// not be applied. It is still clamped, to the lower bound 1.
TEST_F(FlapTool, AShapeClickClampsThePanelTexts)
{
    flapToolSettings().subMode = kFlapSubModeShape;
    int shown = 0;
    flapToolSettings().shapeChanged = [&shown] { ++shown; };
    shape().heightText = "2000";
    shape().firstAngleText = "abc";
    click(middleOf(shared));
    EXPECT_EQ(shape().heightText, "1000");
    EXPECT_EQ(shape().firstAngleText, "1");
    EXPECT_GE(shown, 1);
    EXPECT_DOUBLE_EQ(shared->flapHeight, 1000.0);
}

// The panel's texts take the point and the interface language's decimal comma; a text that the
// click would apply and that is not a number is refused: the window is told which, and the edge,
// the panel and the undo list stay as they were.
TEST_F(FlapTool, AShapeClickAppliesTypedNumbersAndRefusesOtherText)
{
    flapToolSettings().subMode = kFlapSubModeShape;
    std::vector<FlapShapeText> refused;
    flapToolSettings().refuseText = [&refused](FlapShapeText text) { refused.push_back(text); };
    const std::filesystem::path catalogs = catalogFolder();
    struct Case {
        int language;
        const char* height;
        const char* angle;    // both angles, set by hand
        FlapShapeText refusal;
        double heightAfter;
    };
    // The rows run in order on one edge: the third leaves 4.5 mm, which the refused rows must find
    // unchanged. In the fifth the height is valid but the angle ends in the letter O, and nothing
    // is applied, not even the height.
    const Case cases[] = {
        {LangFrench, "2,5", "30", FlapShapeText::None, 2.5},
        {LangFrench, "3.5", "30,5", FlapShapeText::None, 3.5},
        {LangEnglish, "4.5", "30", FlapShapeText::None, 4.5},
        {LangEnglish, "2,5", "30", FlapShapeText::Height, 4.5},
        {LangEnglish, "5", "3O", FlapShapeText::FirstAngle, 4.5},
        {LangFrench, "", "30", FlapShapeText::Height, 4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.height) + " / " + c.angle);
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        refused.clear();
        shape().setAngle = true;
        shape().angleSource = 1;
        shape().heightText = c.height;
        shape().firstAngleText = shape().secondAngleText = c.angle;
        const std::size_t steps = undoSteps();
        click(middleOf(shared));
        EXPECT_DOUBLE_EQ(shared->flapHeight, c.heightAfter);
        if (c.refusal == FlapShapeText::None) {
            EXPECT_TRUE(refused.empty());
            EXPECT_EQ(undoSteps(), steps + 1);
            continue;
        }
        EXPECT_EQ(refused, std::vector<FlapShapeText>{c.refusal});
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_EQ(shape().heightText, c.height); // not clamped to "0"
    }
    setUiLanguage(LangEnglish);
}

// Heights are held to 0 to 1000 and angles to 1 to 135; text that is no number becomes the lower
// bound. A value inside the range keeps its text exactly as typed, including the blanks around
// 12.5.
TEST_F(FlapTool, ClampAndTextValueRules)
{
    struct Case {
        const char* height;
        const char* angle;
        const char* heightAfter;
        const char* angleAfter;
    };
    const Case cases[] = {
        {"5", "45", "5", "45"},     {"1000.5", "135.1", "1000", "135"}, {"0", "1", "0", "1"},
        {"-3", "0.5", "0", "1"},    {"x", "abc", "0", "1"},             {" 12.5 ", "1.01", " 12.5 ", "1.01"},
    };
    for (const Case& c : cases) {
        FlapShapeSettings s;
        s.heightText = c.height;
        s.firstAngleText = c.angle;
        s.secondAngleText = c.angle;
        clampShapeTexts(s);
        EXPECT_EQ(s.heightText, c.heightAfter) << c.height;
        EXPECT_EQ(s.firstAngleText, c.angleAfter) << c.angle;
        EXPECT_EQ(s.secondAngleText, c.angleAfter) << c.angle;
    }
    // 5 / 25.4 = 0.19685, shown with three decimals in inches; 0.2 x 25.4 = 5.08, shown with one
    // in millimetres.
    EXPECT_EQ(convertedHeightText("5", true), "0.197");
    EXPECT_EQ(convertedHeightText("0.2", false), "5.1");
}

TEST_F(FlapTool, PickReadsADrawnFlapOnlyAndTheInchTextGivesTheHeightBack)
{
    flapToolSettings().subMode = kFlapSubModeShape;
    shape().pick = true;
    shape().heightText = "5";
    // No flap drawn on the cut edge: nothing changes, the toggle stays on.
    shared->hasFlap = false;
    shared->partner->hasFlap = false;
    classifyFoldLines(doc->pattern);
    const std::size_t steps = undoSteps();
    click(middleOf(shared));
    EXPECT_TRUE(shape().pick);
    EXPECT_EQ(shape().heightText, "5");
    // A drawn flap in inches: mm / 25.4 with two decimals, whole degrees.
    iLengthUnitID = 1;
    shared->hasFlap = true;
    shared->flapHeight = 6.0;
    // The picked degrees are cut off, not rounded: 44.9 reads as 44. The height 6.0 / 25.4 =
    // 0.2362 becomes 0.24.
    shared->flapAngleEnd = 44.9 * kDeg;
    shared->flapAngleStart = 60.2 * kDeg;
    classifyFoldLines(doc->pattern);
    doc->pattern->updateExtent(true);
    click(middleOf(shared));
    EXPECT_FALSE(shape().pick);
    EXPECT_EQ(shape().heightText, "0.24");
    EXPECT_EQ(shape().firstAngleText, "44");
    EXPECT_EQ(shape().secondAngleText, "60");
    // Picking only reads: no step is recorded and the edge keeps its 6 mm. It also turns the
    // toggle off, so the next click on the same edge applies the texts.
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_DOUBLE_EQ(shared->flapHeight, 6.0);
    // Applying the picked text again gives the height back within that rounding.
    click(middleOf(shared));
    // 0.24 x 25.4 = 6.096, which is 0.096 off; rounding to two decimals in inches allows 0.127 mm.
    EXPECT_NEAR(shared->flapHeight, 6.0, 0.005 * 25.4);
    EXPECT_EQ(undoSteps(), steps + 1);
}

// Pick works on a click; a band applies the height and leaves the toggle on.
TEST_F(FlapTool, ADragAppliesThePanelToEveryEdgeInTheBandWithOneStepEvenWithPickOn)
{
    flapToolSettings().subMode = kFlapSubModeShape;
    shape().pick = true;
    shape().heightText = "8";
    const std::size_t steps = undoSteps();
    // A band over the whole of a, past its top-left corner.
    drag(px(a->origin()) - QPoint(10, 10), px({a->x + a->width, a->y + a->height}) + QPoint(10, 10));
    for (const CPartEdge* e : a->edges)
        EXPECT_DOUBLE_EQ(e->thisSide->flapHeight, 8.0);
    // b's side of shared is among these edges, so the band must not pass the height on to a
    // partner.
    for (const CPartEdge* e : b->edges)
        EXPECT_NE(e->thisSide->flapHeight, 8.0);
    EXPECT_TRUE(shape().pick);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(view.interaction.rubberBandEdges.empty());
    // A band over empty paper records nothing.
    drag(QPoint(5, 590), QPoint(30, 595));
    EXPECT_EQ(undoSteps(), steps + 1);
}

// The height text becomes the document's default even with its box off, but the half-edges keep
// their own heights. The angles reach both sides of shared, except the start angle of the side
// merged there.
TEST_F(FlapTool, ToAllSetsTheDefaultHeightEvenWithOnlyTheAnglesSwitchedOn)
{
    FlapShapeSettings s;
    s.setHeight = false;
    s.heightText = "9";
    s.setAngle = true;
    s.angleSource = 1;
    s.firstAngleText = "30";
    s.secondAngleText = "60";
    shared->mergedAtStart = true;
    const double kept = shared->flapAngleStart;
    const double height = shared->flapHeight;
    const std::size_t steps = undoSteps();
    applyFlapShapeToAll(*doc, view, s, false);
    EXPECT_DOUBLE_EQ(doc->settings.defaultFlapHeightMM, 9.0);
    EXPECT_DOUBLE_EQ(shared->flapHeight, height);
    EXPECT_DOUBLE_EQ(shared->flapAngleEnd, 30.0 * kDeg);
    EXPECT_DOUBLE_EQ(shared->flapAngleStart, kept);
    EXPECT_DOUBLE_EQ(shared->partner->flapAngleStart, 60.0 * kDeg);
    EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(FlapTool, TheOverlayShowsTheHoveredEdgeWithItsPartnerAndTheBandsFlaps)
{
    // No button flag makes this a hover. The overlay draws from hoverEdge, so the lookup is
    // asserted first.
    g.mouseMove(0, middleOf(shared));
    ASSERT_EQ(view.interaction.hoverEdge, shared->partEdge);
    RecordingPainter p;
    view.currentTool->drawOverlay(p);
    // Both sides' lines and the line between their midpoints, 3 px wide.
    const auto lines = p.of(PaintRecord::Line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]->points[0], QPointF(middleOf(shared)));
    EXPECT_EQ(lines[2]->points[1], QPointF(middleOf(shared->partner)));
    EXPECT_EQ(lines[0]->pen.width, 3.0);
    // Shape sub-mode: only a drawn flap of the hovered edge is filled.
    flapToolSettings().subMode = kFlapSubModeShape;
    // The pointer does not move again: the hovered edge stays set, and the overlay follows the
    // sub-mode at drawing time.
    shared->hasFlap = true;
    RecordingPainter q;
    view.currentTool->drawOverlay(q);
    EXPECT_EQ(q.of(PaintRecord::Line).size(), 0u);
    EXPECT_EQ(q.of(PaintRecord::Polygon).size(), 1u);
}

} // namespace
