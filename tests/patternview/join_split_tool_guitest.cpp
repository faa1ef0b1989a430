#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/PatternGestures.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ToolOverlay.h"
#include "patternview/ui/EdgeMergeDialog.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

using Kind = PaintRecord::Kind;

// The unfolded cube in an 800 x 600 view fitted to the sheet, tool 4.
class JoinSplitTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        setModifiedFlag(false);
        view.resize(800, 600);
        view.state().setClientSize(800, 600);
        viewSignals().sendHint(4);
        g_editMode = 4;
        view.setEditMode(4);
    }
    void TearDown() override { pvfix::resetViewGlobals(); }

    PatternViewState& state() { return view.state(); }
    PatternGestures& gestures() { return view.gestures(); }
    std::size_t undoSteps() { return doc->undoList.size(); }
    CPattern& pattern() { return doc.pattern(); }

    static qvx::Vec2 middle(const CHalfEdge* h)
    {
        return h->face->part->origin() + (h->pos2D + h->next->pos2D) / 2.0;
    }
    QPoint pixelOf(const qvx::Vec2& page) { return state().pageToScreen(page); }
    // A point 2 px inside the half-edge's face from the middle of the edge.
    QPoint justInside(const CHalfEdge* h)
    {
        qvx::Vec2 centre;
        for (const CHalfEdge* c : h->face->corners)
            centre += c->pos2D;
        centre = h->face->part->origin() + centre / static_cast<double>(h->face->corners.size());
        qvx::Vec2 towards = centre - middle(h);
        towards.normalize();
        return pixelOf(middle(h) + towards * (2.0 / state().zoom));
    }
    // The first fold of the first part.
    CPartEdge* firstFold()
    {
        for (CPartEdge* e : pattern().parts[0]->edges)
            if (e->thisSide != nullptr && e->thisSide->joined != nullptr)
                return e;
        return nullptr;
    }
    void click(const QPoint& at, unsigned flags = 0)
    {
        gestures().mouseMove(flags, at);
        gestures().lButtonDown(kMouseFlagLeft | flags, at);
        gestures().lButtonUp(flags, at);
    }
    void hover(const QPoint& at) { gestures().mouseMove(0, at); }
    // Splits the cube at its first fold; returns the half-edge on the clicked side.
    CHalfEdge* splitAtFirstFold()
    {
        CPartEdge* fold = firstFold();
        EXPECT_NE(fold, nullptr);
        CHalfEdge* side = fold->thisSide;
        click(pixelOf(middle(side)));
        return side;
    }
    RecordingPainter overlay()
    {
        RecordingPainter p;
        if (state().currentTool)
            state().currentTool->drawOverlay(p);
        return p;
    }

    pvfix::UnfoldedDocument doc;
    CVuzovuduView view{nullptr};
};

TEST_F(JoinSplitTool, ClickOnAFoldSplitsThePartWithOneUndoStep)
{
    ASSERT_EQ(pattern().parts.size(), 1u);
    const std::size_t steps = undoSteps();
    CHalfEdge* side = splitAtFirstFold();
    ASSERT_EQ(pattern().parts.size(), 2u);
    EXPECT_EQ(side->joined, nullptr);
    EXPECT_NE(side->face->part, side->partner->face->part);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(isModified());
    // The two sides moved apart; the cut edges now have a partner in the other part.
    EXPECT_GT(qvx::distance(middle(side), middle(side->partner)), 1.0);
    ASSERT_NE(side->partEdge, nullptr);
    EXPECT_EQ(side->partEdge->joinedSide, nullptr);
}

TEST_F(JoinSplitTool, TheSplitGapIsTheSameOnScreenAtAnyZoom)
{
    auto gapAtZoom = [](double zoom) {
        pvfix::UnfoldedDocument fresh;
        CVuzovuduView v{nullptr};
        v.resize(800, 600);
        v.state().setClientSize(800, 600);
        v.state().fitToPaper();
        v.state().zoom = zoom;
        g_editMode = 4;
        v.setEditMode(4);
        CPartEdge* fold = nullptr;
        for (CPartEdge* e : fresh.pattern().parts[0]->edges)
            if (e->thisSide->joined != nullptr && fold == nullptr)
                fold = e;
        CHalfEdge* side = fold->thisSide;
        const TKpart* part = side->face->part;
        const qvx::Vec2 before = part->origin() + (side->pos2D + side->next->pos2D) / 2.0;
        const QPoint at = v.state().pageToScreen(before);
        v.gestures().lButtonDown(kMouseFlagLeft, at);
        v.gestures().lButtonUp(0, at);
        EXPECT_EQ(fresh.pattern().parts.size(), 2u);
        return qvx::distance(middle(side), middle(side->partner));
    };
    const double atOne = gapAtZoom(1.0), atTwo = gapAtZoom(2.0);
    EXPECT_GT(atOne, 0.0);
    EXPECT_NEAR(atTwo, atOne / 2.0, 1e-6);
}

TEST_F(JoinSplitTool, MarkThenJoinKeepsTheSideNearerTheCursor)
{
    // Two runs: the cursor near the partner's anchor keeps the partner's part in place, near the
    // marked side's anchor it keeps the marked side's part.
    for (const bool nearPartner : {true, false}) {
        SCOPED_TRACE(nearPartner ? "near partner" : "near marked side");
        pvfix::UnfoldedDocument fresh;
        CVuzovuduView v{nullptr};
        v.resize(800, 600);
        v.state().setClientSize(800, 600);
        v.state().fitToPaper();
        g_editMode = 4;
        v.setEditMode(4);
        CPartEdge* fold = nullptr;
        for (CPartEdge* e : fresh.pattern().parts[0]->edges)
            if (e->thisSide->joined != nullptr && fold == nullptr)
                fold = e;
        CHalfEdge* side = fold->thisSide;
        auto at = [&](const qvx::Vec2& page) { return v.state().pageToScreen(page); };
        v.gestures().lButtonDown(kMouseFlagLeft, at(middle(side)));
        v.gestures().lButtonUp(0, at(middle(side)));
        ASSERT_EQ(fresh.pattern().parts.size(), 2u);
        const std::size_t steps = fresh->undoList.size();

        // Marking: nothing changes and no undo step.
        CPartEdge* cut = side->partEdge;
        v.gestures().mouseMove(0, at(middle(side)));
        v.gestures().lButtonDown(kMouseFlagLeft, at(middle(side)));
        v.gestures().lButtonUp(0, at(middle(side)));
        EXPECT_EQ(v.state().interaction.markedEdge, cut);
        EXPECT_EQ(fresh->undoList.size(), steps);
        EXPECT_EQ(fresh.pattern().parts.size(), 2u);

        const qvx::Vec2 markedBefore = middle(side), partnerBefore = middle(side->partner);
        const qvx::Vec2 target = nearPartner ? partnerBefore : markedBefore;
        const QPoint cursor = at(target) + QPoint(3, 2);
        v.gestures().mouseMove(0, cursor);
        v.gestures().lButtonDown(kMouseFlagLeft, cursor);
        v.gestures().lButtonUp(0, cursor);

        EXPECT_EQ(v.state().interaction.markedEdge, nullptr);
        ASSERT_EQ(fresh.pattern().parts.size(), 1u);
        EXPECT_EQ(fresh->undoList.size(), steps + 1);
        EXPECT_EQ(side->face->part, side->partner->face->part);
        EXPECT_NE(side->joined, nullptr);
        const qvx::Vec2 stayed = nearPartner ? middle(side->partner) : middle(side);
        EXPECT_NEAR(stayed.x, target.x, 1e-6);
        EXPECT_NEAR(stayed.y, target.y, 1e-6);
        // The moved side now lies on the kept one.
        EXPECT_NEAR(qvx::distance(middle(side), middle(side->partner)), 0.0, 1e-6);
    }
}

TEST_F(JoinSplitTool, ShiftPressOnAnEdgeSelectsThePartForADrag)
{
    CHalfEdge* side = splitAtFirstFold();
    TKpart* part = side->face->part;
    const QPoint onEdge = justInside(side);
    ASSERT_EQ(state().picker.nearestEdge(onEdge), side->partEdge);
    // Without Shift a press on an edge selects nothing, so a drag moves nothing.
    gestures().lButtonDown(kMouseFlagLeft, onEdge);
    EXPECT_TRUE(doc->selection.empty());
    gestures().lButtonUp(0, onEdge);
    ASSERT_EQ(state().interaction.markedEdge, side->partEdge);
    // The right button drops the mark.
    gestures().rButtonDown(kMouseFlagRight, onEdge);
    gestures().rButtonUp(0, onEdge);
    EXPECT_EQ(state().interaction.markedEdge, nullptr);

    const std::size_t steps = undoSteps();
    const qvx::Vec2 origin = part->origin();
    gestures().lButtonDown(kMouseFlagLeft | kMouseFlagShift, onEdge);
    ASSERT_EQ(doc->selection.size(), 1u);
    EXPECT_EQ(doc->selection[0], part);
    const QPoint end = onEdge + QPoint(40, 10);
    gestures().mouseMove(kMouseFlagLeft | kMouseFlagShift, onEdge + QPoint(20, 5));
    gestures().mouseMove(kMouseFlagLeft | kMouseFlagShift, end);
    gestures().lButtonUp(kMouseFlagShift, end);
    EXPECT_NEAR(part->x - origin.x, 40 / state().zoom, 1e-9);
    EXPECT_NEAR(part->y - origin.y, 10 / state().zoom, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_EQ(state().interaction.markedEdge, nullptr);
}

TEST_F(JoinSplitTool, ClicksOnNothingOrABorderChangeNothing)
{
    const std::size_t steps = undoSteps();
    click(QPoint(5, 300)); // empty paper
    EXPECT_EQ(state().interaction.markedEdge, nullptr);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_FALSE(isModified());
    EXPECT_EQ(pattern().parts.size(), 1u);
    // A switch of tools forgets a marked edge.
    CHalfEdge* side = splitAtFirstFold();
    click(pixelOf(middle(side)));
    ASSERT_NE(state().interaction.markedEdge, nullptr);
    view.setEditMode(1);
    EXPECT_EQ(state().interaction.markedEdge, nullptr);
}

TEST_F(JoinSplitTool, OverlayShowsCutMarksJoinLinesAndTheArrowTowardsTheKeptSide)
{
    // A fold under the cursor: its line in colour 9 and two triangles.
    CPartEdge* fold = firstFold();
    hover(pixelOf(middle(fold->thisSide)));
    ASSERT_EQ(state().interaction.hoverEdge, fold);
    {
        const RecordingPainter p = overlay();
        EXPECT_EQ(p.of(Kind::Line).size(), 1u);
        ASSERT_EQ(p.of(Kind::Polygon).size(), 2u);
        EXPECT_EQ(p.of(Kind::Line)[0]->pen, toolMarkPen());
        EXPECT_EQ(p.of(Kind::Polygon)[0]->colour, toolMarkPen().colour);
    }
    CHalfEdge* side = splitAtFirstFold();
    // A cut edge with a partner: both lines in green and one arrow towards the hovered side.
    hover(pixelOf(middle(side)));
    ASSERT_EQ(state().interaction.hoverEdge, side->partEdge);
    auto arrowTip = [&] {
        const RecordingPainter p = overlay();
        std::vector<const PaintRecord*> heads = p.of(Kind::Polygon);
        EXPECT_EQ(heads.size(), 1u);
        EXPECT_EQ(p.of(Kind::Line).size(), 3u);
        return heads.empty() ? QPointF() : heads[0]->points[0];
    };
    auto nearer = [&](const QPointF& tip, const CHalfEdge* h) {
        const QPointF a = state().pageToScreenF(middle(h)), b = state().pageToScreenF(middle(h->partner));
        return QLineF(tip, a).length() < QLineF(tip, b).length();
    };
    EXPECT_TRUE(nearer(arrowTip(), side));
    // Marked: the arrow follows the cursor to the side a click would keep.
    click(pixelOf(middle(side)));
    ASSERT_EQ(state().interaction.markedEdge, side->partEdge);
    hover(pixelOf(middle(side->partner)));
    EXPECT_TRUE(nearer(arrowTip(), side->partner));
    hover(pixelOf(middle(side)));
    EXPECT_TRUE(nearer(arrowTip(), side));
}

TEST_F(JoinSplitTool, NearbyEdgesThresholdAcceptsZeroToTenMillimetres)
{
    RecordingCoreUi ui;
    CoreUi* previous = setCoreUi(&ui);
    const struct {
        const char* text;
        int message;  // 0: the dialog closes with the value
        double value;
    } cases[] = {{"2.5", 0, 2.5},  {"0", 0, 0.0},           {"10", 0, 10.0},       {"abc", 820, 0.0},
                 {"", 820, 0.0},   {" 3.25mm", 820, 0.0},   {"10.01", 313, 10.01}, {"-1", 313, -1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CEdgeMergeEPSInputDialog dialog;
        dialog.show();
        dialog.setText(QString::fromLatin1(c.text));
        ui.messages.clear();
        dialog.accept();
        EXPECT_EQ(dialog.isVisible(), c.message != 0);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message == 0);
        EXPECT_DOUBLE_EQ(dialog.value(), c.value);
        ASSERT_EQ(ui.messages.size(), c.message == 0 ? 0u : 1u);
        if (c.message != 0) {
            EXPECT_EQ(ui.messages[0].stringId, c.message);
        }
    }
    setCoreUi(previous);
}

TEST_F(JoinSplitTool, JoinNearbyEdgesStoresTheThresholdAndRecordsOneStep)
{
    dMergeNearEdgeOnVuzovuduEPSMMByDialog = 0.1;
    auto answer = [](const char* text) {
        QTimer::singleShot(0, [text] {
            auto* dialog = dynamic_cast<CEdgeMergeEPSInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1190"));
            EXPECT_EQ(edit->text(), QStringLiteral("0.1"));
            if (text == nullptr) {
                dialog->reject();
                return;
            }
            edit->setText(QString::fromLatin1(text));
            dialog->accept();
        });
    };
    doc->selectOnly(pattern().parts[0]);
    const std::size_t steps = undoSteps();
    answer(nullptr);
    joinNearbyEdgesCommand(state(), nullptr);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(doc->selection.size(), 1u);
    EXPECT_DOUBLE_EQ(dMergeNearEdgeOnVuzovuduEPSMMByDialog, 0.1);

    answer("0.5");
    joinNearbyEdgesCommand(state(), nullptr);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_DOUBLE_EQ(dMergeNearEdgeOnVuzovuduEPSMMByDialog, 0.5);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(pattern().parts.size(), 1u);
}

} // namespace
