/*
 * Checks the view state behind the pattern window: mapping between page and screen, fitting, page
 * grid changes, update hints, tool switching, snapping and resizing. The view is built without
 * being given a document, so each test first creates a fixture that makes one current. Most tests
 * set fields such as clientWidth, zoom and panX directly, call one method and read the fields
 * back; repaints are seen through a counter, not a real window.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternViewState.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

// A4 portrait, 15 mm margins, one page, no pattern.
struct EmptyDocument {
    EmptyDocument() { resetOptionsToDefaults(); }
    ~EmptyDocument() { resetOptionsToDefaults(); }
    patternfix::CurrentDocument doc;
};

// The printable area is 180 x 267, so its centre is (90, 133.5). It lands on (350, 250), the
// halves of 701 and 501 without their fractions. Page (0, 0) is therefore at 350 - 90 = 260 and
// 250 - 133.5 = 116.5, which the integer version cuts to 116.
TEST(PatternViewState, TransformsOnAnA4Sheet)
{
    EmptyDocument empty;
    PatternViewState view;
    view.clientWidth = 701;
    view.clientHeight = 501;
    EXPECT_EQ(view.pageToScreen({0, 0}), QPoint(260, 116));
    EXPECT_EQ(view.pageToScreen({90, 133.5}), QPoint(350, 250)); // the sheet grid's centre
    // Rounding down would give -1 here, so this row tells truncation from floor.
    EXPECT_EQ(view.pageToScreen({-260.7, 0}).x(), 0);            // -0.7 px truncates toward zero
    EXPECT_EQ(view.pageToScreen({-254.1, 0}).x(), 5);            // 5.9 px
    EXPECT_EQ(view.pageToScreenF({0, 0}), QPointF(260, 116.5));
    const qvx::Vec2 back = view.screenToPage({260, 116});
    // The way back starts from whole pixels, so the half pixel lost in y returns as 116 - 116.5 =
    // -0.5.
    EXPECT_DOUBLE_EQ(back.x, 0.0);
    EXPECT_DOUBLE_EQ(back.y, -0.5);
    // Pan moves the drawing right; zoom scales about the client centre.
    view.panX = 10;
    view.zoom = 2;
    // Pan is counted in page units and scaled with the zoom: 350 + 10 * 2 = 370.
    EXPECT_EQ(view.pageToScreen({90, 133.5}), QPoint(370, 250));
    // pixelOrigin() is the page point at the client's top left corner. Here x is -95, and (33 +
    // 95) * 2 = 256 agrees with pageToScreenF.
    const qvx::Vec2 o = view.pixelOrigin();
    const QPointF f = view.pageToScreenF({33, 44});
    EXPECT_NEAR((33 - o.x) * view.zoom, f.x(), 1e-4);
    EXPECT_NEAR((44 - o.y) * view.zoom, f.y(), 1e-4);
}

TEST(PatternViewState, FitAndMinimumZoom)
{
    EmptyDocument empty;
    PatternViewState view;
    view.clientWidth = 700;
    view.clientHeight = 500;
    view.panX = 4;
    view.fitToPaper();
    // The height decides: (500 - 60) / 297 is about 1.48, against (700 - 60) / 210, about 3.05.
    // The fit uses the whole sheet, not just the printable area, and sets the pan back to 0.
    EXPECT_DOUBLE_EQ(view.zoom, 440.0 / 297.0);
    EXPECT_EQ(view.panX, 0.0);
    view.clientWidth = 50;
    view.fitToPaper();
    // A client 50 wide leaves nothing after the 60 px border, so the fit ends at its own floor.
    // That floor lies below minimumZoom(), so the fit is not held to the minimum.
    EXPECT_DOUBLE_EQ(view.zoom, 0.0001);
    EXPECT_DOUBLE_EQ(view.minimumZoom(), 5.0 / 210.0);
    // A sheet without size keeps the zoom.
    empty.doc->settings.paper.paperType = kPaperTypeCustom;
    empty.doc->settings.paper.customWidth = 0.0;
    view.zoom = 3.0;
    view.fitToPaper();
    EXPECT_EQ(view.zoom, 3.0);
    // NaN makes every ordered comparison false, so a plain test for "zero or less" would let it
    // through and spoil the zoom.
    empty.doc->settings.paper.customWidth = std::nan("");
    view.fitToPaper();
    EXPECT_EQ(view.zoom, 3.0);
}

TEST(PatternViewState, PageGridChangeKeepsThePictureStill)
{
    pvfix::UnfoldedDocument doc;
    PatternViewState view;
    view.clientWidth = 800;
    view.clientHeight = 600;
    // Settles the document's page count first, so the view's own update below finds no change and
    // must neither pan nor repaint.
    doc->updatePageCount(true);
    ASSERT_EQ(doc->pagesAcross, 1);
    view.updatePageGrid(true);
    EXPECT_EQ(view.panX, 0.0);
    EXPECT_EQ(view.repaintRequests, 0);

    TKpart* part = doc.pattern().parts[0];
    const QPoint before = view.pageToScreen(part->origin());
    // 200 is more than the printable width of 180, which forces a second page across.
    part->move(200, 0);
    const QPoint moved = view.pageToScreen(part->origin() - qvx::Vec2{200, 0});
    EXPECT_NE(before, QPoint()); // sanity
    view.updatePageGrid(true);
    EXPECT_EQ(doc->pagesAcross, 2);
    // Two pages are 360 wide, so the grid's centre shifts from 90 to 180. Without the pan of 90
    // the drawing would jump to the left.
    EXPECT_DOUBLE_EQ(view.panX, 90.0); // Wp / 2
    EXPECT_EQ(view.repaintRequests, 1);
    // The part's old place is where it was on screen.
    EXPECT_EQ(view.pageToScreen(part->origin() - qvx::Vec2{200, 0}), before);
    (void)moved;
}

// Each row sends one update hint to a view that has been put out of its resting state, and checks
// what the hint resets. Hint 8 resets the hover and highlight but keeps the selection and zoom; 6
// also clears the selection and fits; 1000 does all that and reports textures. Unknown values such
// as -1 still cause one repaint.
TEST(PatternViewState, HintTable)
{
    struct Case {
        int hint;
        bool clearsSelection;
        bool fits;
        bool textures;
    } cases[] = {
        {0, false, false, false},  {1, false, false, false},  {3, false, false, false}, {4, false, true, false},
        {5, false, true, false},   {6, true, true, false},    {7, false, false, false}, {8, false, false, false},
        {9, false, false, false},  {12, false, false, false}, {13, false, false, false}, {14, false, false, true},
        {1000, true, true, true},  {1001, false, false, false}, {-1, false, false, false},
    };
    for (const Case& c : cases) {
        pvfix::UnfoldedDocument doc;
        PatternViewState view;
        view.clientWidth = 800;
        view.clientHeight = 600;
        int textureCalls = 0;
        view.onTexturesChanged = [&](int) { ++textureCalls; };
        TKpart* part = doc.pattern().parts[0];
        doc->addToSelection(part, false);
        part->faces[0]->highlighted = true;
        view.interaction.hoverEdge = part->edges[0];
        // Zoom 5 and pan 3 serve as markers: a fit is recognised by both having left these values.
        view.zoom = 5.0;
        view.panX = 3.0;
        view.onUpdate(c.hint);
        EXPECT_EQ(doc->selection.empty(), c.clearsSelection) << c.hint;
        EXPECT_EQ(view.zoom != 5.0, c.fits) << c.hint;
        EXPECT_EQ(view.panX == 0.0, c.fits) << c.hint;
        EXPECT_EQ(textureCalls > 0, c.textures) << c.hint;
        EXPECT_EQ(view.repaintRequests, 1) << c.hint;
        // 6, 8 and 1000 bring the interaction state to rest.
        const bool reset = c.hint == 6 || c.hint == 8 || c.hint == 1000;
        EXPECT_EQ(view.interaction.hoverEdge == nullptr, reset) << c.hint;
        EXPECT_EQ(!part->faces[0]->highlighted, reset) << c.hint;
    }
}

// Modes 2 to 8 create a tool, while 1 and the values outside the range leave none. Only 1 and 8
// keep the selection. Whatever the mode, the marked edge and the selectionFrom3D flag are cleared.
TEST(PatternViewState, ToolSwitching)
{
    struct Case {
        int mode;
        bool keepsSelection;
        bool hasTool;
    } cases[] = {{1, true, false}, {2, false, true}, {3, false, true}, {4, false, true}, {5, false, true},
                 {6, false, true},  {7, false, true}, {8, true, true},  {0, false, false}, {9, false, false},
                 {-3, false, false}};
    for (const Case& c : cases) {
        pvfix::UnfoldedDocument doc;
        // Must exist before setEditMode so that it records the hints sent during the switch.
        RecordingCoreUi ui;
        PatternViewState view;
        doc->addToSelection(doc.pattern().parts[0], false);
        doc->selectionFrom3D = true;
        view.interaction.markedEdge = doc.pattern().parts[0]->edges[0];
        view.setEditMode(c.mode);
        EXPECT_EQ(!doc->selection.empty(), c.keepsSelection) << c.mode;
        EXPECT_EQ(view.currentTool != nullptr, c.hasTool) << c.mode;
        EXPECT_FALSE(doc->selectionFrom3D) << c.mode;
        EXPECT_EQ(view.interaction.markedEdge, nullptr) << c.mode;
        ASSERT_FALSE(ui.hints.empty()) << c.mode;
        EXPECT_EQ(ui.hints.back(), 0) << c.mode;
        if (view.currentTool) {
            // The tool refers back to the view that made it, so it must not be used after that
            // view is gone.
            EXPECT_EQ(view.currentTool->view(), &view);
        }
    }
}

TEST(PatternViewState, SnapToGuidesThenGrid)
{
    EmptyDocument empty;
    PatternViewState view;
    view.zoom = 1.0;
    g_showGuide = true;
    g_guideLinePos = {100, 200};
    // Position and size, then the expected position. The vertical guide is at x = 100 and the
    // horizontal one at y = 200. A side snaps when less than 5 px away: 66 + 30 = 96 moves by 4,
    // while 65 + 30 = 95 stays. In the row starting at 97 both sides are near, but the right one
    // already sits on the guide, so its move of 0 wins over pulling the left side to 100.
    struct Case {
        double x, y, w, h;
        double ex, ey;
    } cases[] = {
        {66, 0, 30, 10, 70, 0},    // right side 4 px before the vertical guide
        {65, 0, 30, 10, 65, 0},    // 5 px: no snap
        {97, 0, 3, 10, 97, 0},     // right side exactly on it: moves by 0
        {103, 0, 30, 10, 100, 0},  // left side 3 px after
        {0, 186, 10, 10, 0, 190},  // bottom 4 px above the horizontal guide
        {80, 0, 19, 10, 81, 0},    // right side wins over the left side (both near)
    };
    for (const Case& c : cases) {
        TKelement e;
        e.x = c.x;
        e.y = c.y;
        e.width = c.w;
        e.height = c.h;
        view.snapElementToGuides(e, false);
        EXPECT_DOUBLE_EQ(e.x, c.ex) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(e.y, c.ey) << c.x << "," << c.y;
    }
    g_showGuide = false;
    bSnapToGrid = true;
    dGridSizeMM = 5.0;
    TKelement e;
    e.x = 7.9;
    e.y = -0.5;
    view.snapElementToGuides(e, true); // Alt held: nothing
    EXPECT_DOUBLE_EQ(e.x, 7.9);
    view.snapElementToGuides(e, false);
    // The grid rounds down, also below zero: 7.9 becomes 5, not 10, and -0.5 becomes -5, not 0.
    EXPECT_DOUBLE_EQ(e.x, 5.0);
    EXPECT_DOUBLE_EQ(e.y, -5.0);
    // The guide position is global and is put back by hand for the tests that follow.
    g_guideLinePos = {};
}

TEST(PatternViewState, SizeChanges)
{
    EmptyDocument empty;
    PatternViewState view;
    // A width of zero is stored like any other, so the next real size counts as a change and
    // triggers the fit.
    view.setClientSize(0, 300);
    EXPECT_EQ(view.clientWidth, 0);
    view.setClientSize(700, 500);
    EXPECT_DOUBLE_EQ(view.zoom, 440.0 / 297.0); // no pattern: fitted
    view.zoom = 2.0;
    view.setClientSize(700, 500);
    EXPECT_EQ(view.zoom, 2.0); // unchanged size: nothing
}

} // namespace
