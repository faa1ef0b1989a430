#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <QApplication>
#include <QTest>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternGestures.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ToolOverlay.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

using Kind = PaintRecord::Kind;

const TKpart* partOf(const CHalfEdge* h)
{
    return h->face->part;
}

// Faces of a 20 mm cube laid out as parts (groups of faces chosen by each test), 60 mm apart, in
// an 800 x 600 view at zoom 2 with the correspondence tool.
class SeamScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        doc->model = fixtures::buildModel(fixtures::cube(20.0)).release();
        doc->model->computeBoundingBox();
        doc->pattern = new CPattern;
        faces = patternfix::allFaces(*doc->model);
        view.resize(800, 600);
        state().setClientSize(800, 600);
        state().zoom = 2.0;
        g_editMode = 6;
        view.setEditMode(6);
    }
    void TearDown() override
    {
        setFaceCheckGlide({});
        pvfix::resetViewGlobals();
    }
    TKpart* layOut(const std::vector<CFace*>& group, double x)
    {
        TKpart* part = patternfix::layOutPart(*doc->pattern, group);
        part->move(x - part->x, 10 - part->y);
        doc->pattern->updateExtent(true);
        doc->updatePageCount(false);
        return part;
    }
    // The face across the corner's edge.
    static CFace* across(const CFace* face, int corner) { return face->corners[corner]->partner->face; }
    // The face sharing no vertex with `face`.
    CFace* opposite(const CFace* face)
    {
        for (CFace* f : faces) {
            bool shares = false;
            for (const CHalfEdge* a : f->corners)
                for (const CHalfEdge* b : face->corners)
                    shares = shares || a->vertex == b->vertex;
            if (!shares)
                return f;
        }
        return nullptr;
    }
    // An outline half-edge of `part` whose partner lies on `face`.
    static CHalfEdge* outlineTowards(const TKpart* part, const CFace* face)
    {
        for (CPartEdge* e : part->edges)
            if (e->joinedSide == nullptr && e->thisSide->partner->face == face)
                return e->thisSide;
        return nullptr;
    }
    QPoint middle(const CHalfEdge* h)
    {
        const qvx::Vec2 o = partOf(h)->origin();
        return state().pageToScreen(o + (h->pos2D + h->next->pos2D) / 2.0);
    }
    void hover(const QPoint& at) { pvfix::moveMouse(view, at); }
    PatternViewState& state() { return view.state(); }
    ViewInteractionState& is() { return state().interaction; }

    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    std::vector<CFace*> faces;
    CVuzovuduView view{nullptr};
};

TEST_F(SeamScene, HoveringACutEdgeHighlightsTheRunOfEdgesThatMeetTheSamePart)
{
    // Part a: two faces folded at one edge; part b: the face touching both of them at a corner.
    CFace* f0 = faces[0];
    CFace* f1 = across(f0, 0);
    CFace* top = across(f0, 1);
    TKpart* a = layOut({f0, f1}, 20);
    TKpart* b = layOut({top}, 150);
    CHalfEdge* h = outlineTowards(a, top);
    ASSERT_EQ(h, f0->corners[1]);

    hover(middle(h));
    EXPECT_EQ(is().hoverHalfEdge, h);
    ASSERT_EQ(is().highlightChain.size(), 2u);
    // Boundary order: the edge of f1 that comes before h around part a, then h.
    EXPECT_EQ(is().highlightChain[0]->face, f1);
    EXPECT_EQ(is().highlightChain[1], h);
    for (const CHalfEdge* c : is().highlightChain)
        EXPECT_EQ(partOf(c->partner), b);

    // From part b the same seam, seen from the other side.
    hover(middle(h->partner));
    EXPECT_EQ(is().hoverHalfEdge, h->partner);
    ASSERT_EQ(is().highlightChain.size(), 2u);
    for (const CHalfEdge* c : is().highlightChain) {
        EXPECT_EQ(partOf(c), b);
        EXPECT_EQ(partOf(c->partner), a);
    }

    // Moving along the same edge changes nothing; leaving every edge clears the seam.
    const int repaints = state().repaintRequests;
    hover(middle(h->partner) + QPoint(1, 0));
    EXPECT_EQ(state().repaintRequests, repaints);
    hover(state().pageToScreen({100, 150}));
    EXPECT_EQ(is().hoverHalfEdge, nullptr);
    EXPECT_TRUE(is().highlightChain.empty());
}

TEST_F(SeamScene, APartMetAlongItsWholeBoundaryGivesEveryEdgeOnceAndALoneEdgeOnlyItself)
{
    // An open box of five faces around the top face's opposite, and the lid alone.
    CFace* lid = faces[0];
    CFace* bottom = opposite(lid);
    ASSERT_NE(bottom, nullptr);
    std::vector<CFace*> box{bottom};
    for (CFace* f : faces)
        if (f != lid && f != bottom)
            box.push_back(f);
    TKpart* boxPart = layOut(box, 10);
    TKpart* lidPart = layOut({lid}, 150);

    hover(middle(lid->corners[2]));
    ASSERT_EQ(is().highlightChain.size(), 4u);
    EXPECT_EQ(std::set<CHalfEdge*>(is().highlightChain.begin(), is().highlightChain.end()),
              std::set<CHalfEdge*>(lid->corners.begin(), lid->corners.end()));

    // Each box edge at the lid lies between two edges that meet the box itself.
    CHalfEdge* rim = outlineTowards(boxPart, lid);
    ASSERT_NE(rim, nullptr);
    hover(middle(rim));
    EXPECT_EQ(is().hoverHalfEdge, rim);
    EXPECT_EQ(is().highlightChain, std::vector<CHalfEdge*>{rim});
    EXPECT_EQ(partOf(rim->partner), lidPart);
}

TEST_F(SeamScene, TheSeamIsDrawnOnBothSidesWithItsJoiningArrows)
{
    CFace* f0 = faces[0];
    CFace* top = across(f0, 1);
    layOut({f0, across(f0, 0)}, 20);
    layOut({top}, 150);
    hover(middle(f0->corners[1]));
    const std::size_t n = is().highlightChain.size();
    ASSERT_EQ(n, 2u);
    auto draw = [&] {
        RecordingPainter p;
        view.drawing().draw(p, state());
        int seamLines = 0, arrows = 0;
        for (const PaintRecord* r : p.of(Kind::Line))
            seamLines += r->pen.width == 3.0 && r->pen.colour == toolMarkPen().colour;
        for (const PaintRecord* r : p.of(Kind::Polygon))
            arrows += r->colour == QColor(0, 0x99, 0);
        return std::pair{seamLines, arrows};
    };
    EXPECT_EQ(draw(), (std::pair{static_cast<int>(2 * n), 1}));
    bShowAllJoiningArrows = true;
    EXPECT_EQ(draw(), (std::pair{static_cast<int>(2 * n), static_cast<int>(n)}));
    // Viewer mode shows the same.
    viewerMode = true;
    EXPECT_EQ(draw(), (std::pair{static_cast<int>(2 * n), static_cast<int>(n)}));
}

TEST_F(SeamScene, DoubleClickOnAFaceSelectsItsPartAndTurnsTheCamera)
{
    CFace* f0 = faces[0];
    CFace* f1 = across(f0, 0);
    TKpart* a = layOut({f0, f1}, 20);
    std::vector<std::pair<double, double>> glides;
    setFaceCheckGlide([&](double rx, double ry) { glides.emplace_back(rx, ry); });
    bUseAnimationForFaceCheck = true;
    const CHalfEdge* c = f1->corners[0];
    const qvx::Vec2 inside = a->origin() + (c->pos2D + c->next->pos2D + c->next->next->pos2D) / 3.0;
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, state().pageToScreen(inside));
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{a});
    EXPECT_TRUE(f1->highlighted);
    EXPECT_FALSE(f0->highlighted);
    EXPECT_EQ(glides.size(), 1u);
    // Off the pattern: the marks go, every view is told.
    ui.hints.clear();
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, state().pageToScreen({150, 150}));
    EXPECT_FALSE(f1->highlighted);
    ASSERT_FALSE(ui.hints.empty());
    EXPECT_EQ(ui.hints.back(), 0);
}

TEST_F(SeamScene, DraggingMovesThePartsButNotInViewerMode)
{
    CFace* f0 = faces[0];
    TKpart* a = layOut({f0}, 20);
    const qvx::Vec2 start = a->origin();
    bSnapToGrid = false;
    PatternGestures& g = view.gestures();
    auto drag = [&](const QPoint& from, const QPoint& to) {
        g.lButtonDown(kMouseFlagLeft, from);
        g.mouseMove(kMouseFlagLeft, to);
        g.lButtonUp(0, to);
    };
    const QPoint at = state().pageToScreen(a->centre());
    drag(at, at + QPoint(20, 10));
    EXPECT_NEAR(a->x - start.x, 10.0, 1e-9);
    EXPECT_NEAR(a->y - start.y, 5.0, 1e-9);
    EXPECT_EQ(doc->undoList.size(), 1u);

    viewerMode = true;
    const qvx::Vec2 moved = a->origin();
    const QPoint from = state().pageToScreen(a->centre());
    drag(from, from + QPoint(20, 10));
    EXPECT_EQ(a->origin().x, moved.x);
    EXPECT_EQ(a->origin().y, moved.y);
}

} // namespace
