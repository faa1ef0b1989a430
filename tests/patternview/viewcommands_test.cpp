/*
 * Runs the pattern view's editing commands without a window. Tests that edit build a fresh Sheet,
 * place parts, texts or images straight on its pattern, select or mark something, and call a
 * command with the view state. The commands receive the view, while the results are read from the
 * Sheet's document: positions, flap flags, groups, the length of the undo list and the modified
 * flag. The zoom and centring tests read the view itself, since they move the picture and not the
 * elements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternViewState.h"
#include "patternview/ViewCommands.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

using patternfix::CurrentDocument;

// A document with a pattern of its own parts (no unfolding), an 800 x 600 view at zoom 1.
struct Sheet {
    Sheet()
    {
        // Options are global, so they are reset here and again in the destructor; otherwise one
        // test's settings would reach the next.
        resetOptionsToDefaults();
        // release() gives up the unique_ptr's hold, so from here the document's raw pointer is the
        // one that refers to the model.
        doc->model = fixtures::buildModel(fixtures::cube()).release();
        doc->pattern = new CPattern;
        view.clientWidth = 800;
        view.clientHeight = 600;
        setModifiedFlag(false); // the sheet as opened
    }
    ~Sheet()
    {
        // The commit test turns this global on. Clearing it in the destructor also covers a test
        // that leaves early through a failed ASSERT.
        g_checkOverlaps = false;
        resetOptionsToDefaults();
    }
    CModelObject& object() { return *doc->model->objects.front(); }
    // Puts a 20 x 10 text at the end of the pattern's list. The order of creation is therefore the
    // order in texts, which the delete tests compare exactly.
    TKstring* addText(double x, double y)
    {
        auto* text = new TKstring;
        text->x = x;
        text->y = y;
        text->width = 20;
        text->height = 10;
        text->lines = {"a"};
        doc->pattern->texts.push_back(text);
        return text;
    }
    TKimage* addImage(double x, double y)
    {
        auto* image = new TKimage;
        image->x = x;
        image->y = y;
        image->width = 30;
        image->height = 20;
        doc->pattern->imagesInFront.push_back(image);
        return image;
    }
    // The cube's faces 0 and f laid out as two one-face parts; returns the part edge of the
    // first part whose other side lies in the second.
    CPartEdge* sharedEdgeOfTwoParts(TKpart*& a, TKpart*& b)
    {
        const std::vector<CFace*> faces = patternfix::allFaces(*doc->model);
        for (CFace* f : faces) {
            if (f == faces[0])
                continue;
            for (CHalfEdge* h : faces[0]->corners)
                if (h->partner != nullptr && h->partner->face == f) {
                    a = patternfix::layOutPart(*doc->pattern, {faces[0]});
                    b = patternfix::layOutPart(*doc->pattern, {f});
                    return h->partEdge;
                }
        }
        return nullptr;
    }
    std::size_t undoSteps() { return doc->undoList.size(); }

    RecordingCoreUi ui;
    CurrentDocument doc;
    PatternViewState view;
};

// Midpoint of a side in page coordinates. pos2D is relative to the part, hence the added origin,
// and the side ends where the next half-edge starts. The face must already belong to a part. Since
// the origin is read at each call, the result follows a part that has been moved.
qvx::Vec2 sideMid(const CHalfEdge* h)
{
    const TKpart* part = h->face->part;
    return part->origin() + (h->pos2D + h->next->pos2D) * 0.5;
}

TEST(ViewCommands, ArrowNudgeMovesBySelectionStepWithOneUndoStepAndLeavesThePageGrid)
{
    Sheet s;
    TKpart* part = patternfix::squarePart(*s.doc->pattern, s.object(), 150, 10, 20);
    TKstring* text = s.addText(0, 0);
    nudgeSelected(s.view, 1, 0, 2.0); // empty selection: nothing
    EXPECT_EQ(s.undoSteps(), 0u);
    EXPECT_FALSE(isModified());

    s.doc->addToSelection(part, false);
    s.doc->addToSelection(text, false);
    // Taken before the moves, so the last check compares with the grid as it was when the part
    // still stood at 150.
    const int columns = s.doc->pagesAcross;
    for (int i = 0; i < 20; ++i) // repeated presses, one step each, far past the first page
        nudgeSelected(s.view, 1, 0, 2.0);
    nudgeSelected(s.view, 0, -1, 1.0);
    // Twenty presses of 2 to the right give 150 + 40 = 190, and one press of 1 upwards gives 10 -
    // 1 = 9. The text starts at 0 and gets the same 40. Presses are not merged, so 20 + 1 makes 21
    // undo steps.
    EXPECT_DOUBLE_EQ(part->x, 190.0);
    EXPECT_DOUBLE_EQ(part->y, 9.0);
    EXPECT_DOUBLE_EQ(text->x, 40.0);
    EXPECT_EQ(s.undoSteps(), 21u);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(s.doc->pagesAcross, columns); // the grid grows only at the next page-grid update
}

// Pins the order inside a commit: classify the lines, refresh the extent, record the undo step,
// then flag overlaps. The recorded copy shows what was done before the step, and the live pattern
// shows what came after.
TEST(ViewCommands, CommitRecordsClassifiedLinesAndExtentThenFlagsOverlaps)
{
    Sheet s;
    TKpart* a = patternfix::squarePart(*s.doc->pattern, s.object(), 10, 10, 20);
    TKpart* b = patternfix::squarePart(*s.doc->pattern, s.object(), 20, 10, 20);
    a->edges[0]->lineKind = kLineValley; // stale kind of an outline edge
    a->x = 25;                          // box moved without the extent: 20..45 with b
    s.view.interaction.hoverEdge = a->edges[1];
    g_checkOverlaps = true;
    // The counter is compared as "greater than", so a commit may ask for more than one repaint
    // without failing here.
    const int repaints = s.view.repaintRequests;

    commitPatternEdit(s.view);
    ASSERT_EQ(s.undoSteps(), 1u);
    const CPattern* recorded = s.doc->undoList.back()->patternCopy;
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(a->edges[0]->lineKind, kLineCut);                  // fold lines classified
    // Part a now spans 25..45 and b spans 20..40, so together they cover 20..45, a width of 25.
    // The boxes before the move covered 10..40 and would have given 30.
    EXPECT_DOUBLE_EQ(recorded->extent.width, 25.0);              // extent refreshed before the step
    EXPECT_FALSE(recorded->parts[1]->overlapping);               // overlaps flagged after it
    EXPECT_TRUE(a->overlapping && b->overlapping);
    EXPECT_TRUE(isModified());
    // The hover edge is a raw pointer into the pattern; the commit must let go of it.
    EXPECT_EQ(s.view.interaction.hoverEdge, nullptr);
    EXPECT_GT(s.view.repaintRequests, repaints);

    // finishMove: no reclassification, still one step.
    a->edges[0]->lineKind = kLineValley;
    finishMove(s.view);
    EXPECT_EQ(s.undoSteps(), 2u);
    EXPECT_EQ(a->edges[0]->lineKind, kLineValley);
}

// Checks the flap commands on an edge whose two sides lie in different parts. Each row gives the
// flags of this side and of the partner, before and after. The first four commands set a fixed
// result; 32881 depends on the flags it finds and flips both sides in the two rows shown.
TEST(ViewCommands, FlapCommandsOnAnEdgeWithPartner)
{
    struct Case {
        int command;
        bool before[2];
        bool after[2];
    };
    const Case cases[] = {
        {32917, {false, true}, {true, false}}, {32916, {true, false}, {false, true}},
        {32919, {true, true}, {false, false}}, {32920, {false, false}, {true, true}},
        {32881, {true, false}, {false, true}}, {32881, {true, true}, {false, false}},
    };
    for (const Case& c : cases) {
        // A new Sheet for each row, so the undo count starts at 0 and no flap is left over from
        // the row before.
        Sheet s;
        TKpart *a = nullptr, *b = nullptr;
        CPartEdge* edge = s.sharedEdgeOfTwoParts(a, b);
        ASSERT_NE(edge, nullptr);
        CHalfEdge* h = edge->thisSide;
        h->hasFlap = c.before[0];
        h->partner->hasFlap = c.before[1];
        runFlapCommand(s.view, c.command); // no marked edge: nothing
        EXPECT_EQ(s.undoSteps(), 0u);
        s.view.interaction.markedEdge = edge;
        EXPECT_TRUE(runFlapCommand(s.view, c.command));
        EXPECT_EQ(h->hasFlap, c.after[0]) << c.command;
        EXPECT_EQ(h->partner->hasFlap, c.after[1]) << c.command;
        EXPECT_EQ(s.undoSteps(), 1u) << c.command;
        // The line kind follows this side alone. After 32916 the partner holds the flap and this
        // side has none, so this edge is drawn as a cut.
        EXPECT_EQ(edge->lineKind, c.after[0] ? kLineFlapMountain : kLineCut) << c.command;
    }
}

// On an edge without partner the flap is described by openEdgeStyle as well as by hasFlap, and the
// line kind must agree with both. Style 0 goes with no flap and a cut line; styles 1, 2 and 3 go
// with the mountain, valley and flap-only kinds. 32881 turns style 0 into 1 and style 3 into 0.
TEST(ViewCommands, FlapCommandsOnABorderEdge)
{
    struct Case {
        int command;
        int styleBefore;
        int styleAfter;
        bool flapAfter;
        int kindAfter;
    };
    const Case cases[] = {
        {32931, 0, 1, true, kLineFlapMountain}, {32932, 0, 2, true, kLineFlapValley},
        {32933, 0, 3, true, kLineFlapOnly},     {32934, 2, 0, false, kLineCut},
        {32881, 0, 1, true, kLineFlapMountain}, {32881, 3, 0, false, kLineCut},
    };
    for (const Case& c : cases) {
        Sheet s;
        TKpart* part = patternfix::squarePart(*s.doc->pattern, s.object(), 10, 10, 20);
        CPartEdge* edge = part->edges[2];
        edge->openEdgeStyle = c.styleBefore;
        // Keeps the rule that a flap is present exactly when the style is not 0, so the command
        // starts from a consistent edge.
        edge->thisSide->hasFlap = c.styleBefore != 0;
        s.view.interaction.markedEdge = edge;
        ASSERT_TRUE(runFlapCommand(s.view, c.command));
        EXPECT_EQ(edge->openEdgeStyle, c.styleAfter) << c.command;
        EXPECT_EQ(edge->thisSide->hasFlap, c.flapAfter) << c.command;
        EXPECT_EQ(edge->lineKind, c.kindAfter) << c.command;
        EXPECT_EQ(s.undoSteps(), 1u);
        // A flap widens the part's box.
        EXPECT_EQ(part->width > 20.0 + 1e-9, c.flapAfter) << c.command;
    }
}

TEST(ViewCommands, DeleteRemovesTextsAndImagesKeepsPartsAndTidiesGroups)
{
    Sheet s;
    TKpart* part = patternfix::squarePart(*s.doc->pattern, s.object(), 10, 10, 20);
    TKstring* text = s.addText(50, 50);
    TKimage* image = s.addImage(80, 50);
    TKstring* kept = s.addText(120, 50);
    // Group {image, kept}: loses the image and dissolves. Group {text}: emptied and removed.
    auto* pair = new TKgroup;
    pair->members = {image, kept};
    image->owner = kept->owner = pair;
    auto* lone = new TKgroup;
    lone->members = {text};
    text->owner = lone;
    s.doc->pattern->groups = {pair, lone};

    s.doc->addToSelection(text, false);
    s.doc->addToSelection(part, false);
    s.doc->addToSelection(image, false);
    // Pushed straight into the list, going round addToSelection, to get a duplicate entry.
    s.doc->selection.push_back(text); // listed twice: destroyed once
    deleteSelectedElements(s.view);

    // This reference is used again after the second delete, so the command has to edit the pattern
    // in place and not swap in another one.
    const CPattern& p = *s.doc->pattern;
    EXPECT_EQ(p.parts.size(), 1u);
    EXPECT_EQ(p.texts, std::vector<TKstring*>{kept});
    EXPECT_TRUE(p.imagesInFront.empty());
    EXPECT_TRUE(p.groups.empty());
    // The group had no owner of its own, so its last member ends up without one too.
    EXPECT_EQ(kept->owner, nullptr);
    EXPECT_TRUE(s.doc->selection.empty());
    // The part survives, but both the selection list and its own flag must be cleared, or the two
    // would disagree.
    EXPECT_FALSE(part->selected);
    EXPECT_EQ(s.undoSteps(), 1u);

    // Only a part selected: nothing removed, no step, but a repaint.
    s.doc->addToSelection(part, false);
    const int repaints = s.view.repaintRequests;
    deleteSelectedElements(s.view);
    EXPECT_EQ(s.undoSteps(), 1u);
    EXPECT_EQ(p.parts.size(), 1u);
    EXPECT_GT(s.view.repaintRequests, repaints);
}

// Deleting text leaves inner with one member, so inner dissolves and other moves up to outer.
// Outer then holds other and third, which is enough for it to stay.
TEST(ViewCommands, DeleteTextCommandDissolvesItsTwoMemberGroupIntoTheOwner)
{
    Sheet s;
    TKstring* text = s.addText(50, 50);
    TKstring* other = s.addText(90, 50);
    TKstring* third = s.addText(10, 80);
    auto* outer = new TKgroup;
    auto* inner = new TKgroup;
    inner->members = {text, other};
    text->owner = other->owner = inner;
    // Each link is set from both ends, members and owner, because nested groups are followed in
    // both directions.
    outer->members = {inner, third};
    inner->owner = third->owner = outer;
    s.doc->pattern->groups = {outer, inner};

    s.doc->selectOnly(inner); // the first selected element is no text: nothing
    deleteSelectedText(s.view);
    EXPECT_EQ(s.undoSteps(), 0u);

    s.doc->selectOnly(text);
    deleteSelectedText(s.view);
    EXPECT_EQ(s.doc->pattern->texts, (std::vector<TKstring*>{other, third}));
    EXPECT_EQ(other->owner, outer);
    EXPECT_EQ(s.doc->pattern->groups, std::vector<TKgroup*>{outer});
    EXPECT_TRUE(s.doc->selection.empty());
    EXPECT_EQ(s.undoSteps(), 1u);
    EXPECT_TRUE(isModified());
}

// Centring puts the midpoint between the two sides in the middle of the client and returns the
// screen position of this side. With a client 400 wide, sides 300 apart fit at zoom 1, while sides
// 1000 apart need about 400 / 1000 = 0.4.
TEST(ViewCommands, CentreOnEdgeKeepsTheZoomWhenThisSideFitsAndZoomsOutOtherwise)
{
    for (const double apart : {300.0, 1000.0}) {
        Sheet s;
        s.view.clientWidth = 400;
        s.view.clientHeight = 300;
        TKpart *a = nullptr, *b = nullptr;
        CPartEdge* edge = s.sharedEdgeOfTwoParts(a, b);
        ASSERT_NE(edge, nullptr);
        const qvx::Vec2 A = sideMid(edge->thisSide);
        const qvx::Vec2 B = sideMid(edge->thisSide->partner);
        // The y difference is taken out, so the two midpoints lie on one horizontal line and the
        // distance is exactly the chosen one.
        b->move(A.x + apart - B.x, A.y - B.y); // the other side 300 or 1000 px right of this one
        const auto cursor = centreViewOnEdge(s.view, edge);
        ASSERT_TRUE(cursor.has_value());
        if (apart == 300.0)
            EXPECT_DOUBLE_EQ(s.view.zoom, 1.0);
        else
            EXPECT_NEAR(s.view.zoom, 0.4, 0.002);
        EXPECT_EQ(*cursor, s.view.pageToScreen(A)); // the cursor lands on this side
        // The partner's midpoint is computed again because its part has moved since B was taken.
        // 200 is half the client width, with one pixel allowed for truncation.
        EXPECT_NEAR(s.view.pageToScreen((A + sideMid(edge->thisSide->partner)) * 0.5).x(), 200, 1);
    }
    // A tiny client only pans; a border edge does nothing.
    Sheet s;
    s.view.clientWidth = 1;
    s.view.clientHeight = 1;
    TKpart *a = nullptr, *b = nullptr;
    CPartEdge* edge = s.sharedEdgeOfTwoParts(a, b);
    b->move(500, 0);
    EXPECT_TRUE(centreViewOnEdge(s.view, edge).has_value());
    EXPECT_DOUBLE_EQ(s.view.zoom, 1.0);
    TKpart* square = patternfix::squarePart(*s.doc->pattern, s.object(), 10, 10, 20);
    // An outline edge has no other side to centre on, so no cursor position comes back.
    EXPECT_FALSE(centreViewOnEdge(s.view, square->edges[0]).has_value());
}

// Checks that the selection's box is centred and scaled by whichever direction is tighter. Here
// that is min(360 / 50, 269.4 / 25) = min(7.2, 10.776), so the width decides. A direction of size
// zero is left out of the choice, and with both zero the zoom stays as it is.
TEST(ViewCommands, ZoomToSelection)
{
    Sheet s;
    TKimage* image = s.addImage(10, 20);
    image->width = 100;
    image->height = 50;
    zoomToSelection(s.view); // nothing selected
    EXPECT_DOUBLE_EQ(s.view.zoom, 1.0);
    s.doc->selectOnly(image);
    zoomToSelection(s.view);
    EXPECT_DOUBLE_EQ(s.view.zoom, 7.2); // min((400 - 40) / 50, (300 - 30.6) / 25), unclamped
    // The image spans 10..110 by 20..70, so its centre (60, 45) belongs at the client centre (400,
    // 300).
    EXPECT_NEAR(s.view.screenToPage({400, 300}).x, 60.0, 1.0);
    EXPECT_NEAR(s.view.screenToPage({400, 300}).y, 45.0, 1.0);

    image->width = 0; // fits the height only
    s.view.zoom = 1.0;
    zoomToSelection(s.view);
    EXPECT_DOUBLE_EQ(s.view.zoom, (300 - 30.6) / 25);
    image->height = 0; // a point: pans only
    // A value no fit above produces, so an unchanged zoom can be told from a recalculated one.
    s.view.zoom = 3.0;
    zoomToSelection(s.view);
    EXPECT_DOUBLE_EQ(s.view.zoom, 3.0);
    EXPECT_NEAR(s.view.screenToPage({400, 300}).x, 10.0, 0.5);

    // Boxes of negative size count by both of their sides.
    image->width = -100;
    image->height = 50;
    s.view.zoom = 1.0;
    // The box now runs from 10 back to -90, still 100 wide, so the zoom is the same 7.2 as for the
    // positive width.
    zoomToSelection(s.view);
    EXPECT_DOUBLE_EQ(s.view.zoom, 7.2);
}

} // namespace
