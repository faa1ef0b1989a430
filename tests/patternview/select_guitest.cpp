#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/PatternGestures.h"
#include "patternview/ui/NumberInputDlg.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Two square parts of 40 mm (neighbouring cube faces laid flat one by one), a text and an image in front of
// the pattern, in an 800 x 600 view at zoom 2, tool 1.
class Scene : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        setModifiedFlag(false);
        g_editMode = 1;
        // b is a neighbour of a: one model edge joins their outlines.
        const pvfix::NeighbourParts parts = pvfix::layOutNeighbourParts(*doc);
        a = parts.a;
        b = parts.b;
        text = pvfix::addText(*doc->pattern, 20, 120, 30, 10);
        image = new TKimage;
        image->x = 100;
        image->y = 120;
        image->width = 40;
        image->height = 20;
        doc->pattern->imagesInFront.push_back(image);
        doc->pattern->updateExtent(true);
        doc->updatePageCount(false);
        view.resize(800, 600);
        state().setClientSize(800, 600);
        state().zoom = 2.0;
        view.gestures().sendCommand = [this](int id) { commands.push_back(id); };
    }
    void TearDown() override { pvfix::resetViewGlobals(); }
    PatternViewState& state() { return view.state(); }
    PatternGestures& g() { return view.gestures(); }
    QPoint px(const qvx::Vec2& page) { return state().pageToScreen(page); }
    QPoint centre(const TKelement* e) { return px(e->centre()); }
    std::size_t undoSteps() { return doc->undoList.size(); }
    // A whole left-button gesture: press, optional move, release.
    void drag(unsigned flags, const QPoint& from, const QPoint& to)
    {
        g().lButtonDown(flags | kMouseFlagLeft, from);
        if (to != from)
            g().mouseMove(flags | kMouseFlagLeft, to);
        g().lButtonUp(flags, to);
    }
    // The rotation handle of a part or group: 10 px above the middle of its top side.
    QPoint handleOf(const TKelement* e)
    {
        const QPoint lt = px({e->x, e->y}), rb = px({e->x + e->width, e->y + e->height});
        return {(lt.x() + rb.x()) / 2, lt.y() - 10};
    }

    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    CVuzovuduView view{nullptr};
    TKpart* a = nullptr;
    TKpart* b = nullptr;
    TKstring* text = nullptr;
    TKimage* image = nullptr;
    std::vector<int> commands;
};

TEST_F(Scene, AReleaseThreePixelsAwayIsAClickAndAtThreeOneADrag)
{
    // Ctrl on a selected element: a click releases it, a drag (here without any move) does not.
    doc->selectOnly(a);
    const QPoint at = centre(a);
    g().lButtonDown(kMouseFlagLeft | kMouseFlagControl, at);
    g().lButtonUp(kMouseFlagControl, at + QPoint(3, 1));
    EXPECT_TRUE(a->selected);
    g().lButtonDown(kMouseFlagLeft | kMouseFlagControl, at);
    g().lButtonUp(kMouseFlagControl, at + QPoint(3, 0));
    EXPECT_FALSE(a->selected);
}

TEST_F(Scene, PressCases)
{
    const double ax = a->x, bx = b->x;
    struct Case {
        const char* name;
        std::vector<TKelement*> before;
        unsigned flags;
        TKelement* pressOn; // null: empty space
        QPoint travel;      // release offset; a move is sent when not zero
        std::vector<TKelement*> after;
        bool rubberBandAtPress;
        double aMoved, bMoved; // mm along x
    };
    const QPoint still(0, 0), right(40, 0);
    const Case cases[] = {
        {"shift on empty space", {a}, kMouseFlagShift, nullptr, still, {a}, false, 0, 0},
        {"ctrl on empty space", {a}, kMouseFlagControl, nullptr, still, {a}, true, 0, 0},
        {"plain press on empty space", {a}, 0, nullptr, still, {}, true, 0, 0},
        {"ctrl click on a selected element", {a, b}, kMouseFlagControl, a, still, {b}, false, 0, 0},
        {"ctrl press on an unselected one then click", {b}, kMouseFlagControl, a, still, {b, a}, false, 0, 0},
        {"dragging an unselected element", {b}, 0, a, right, {a}, false, 20, 0},
        {"dragging one of several", {a, b}, 0, a, right, {a, b}, false, 20, 20},
        {"X held: only across", {a}, kKeyFlagX, a, QPoint(40, 30), {a}, false, 20, 0},
        {"Y held: only down", {a}, kKeyFlagY, a, QPoint(40, 30), {a}, false, 0, 0},
        {"X and Y held: across", {a}, kKeyFlagX | kKeyFlagY, a, QPoint(40, 30), {a}, false, 20, 0},
    };
    for (const Case& c : cases) {
        a->move(ax - a->x, 20 - a->y);
        b->move(bx - b->x, 20 - b->y);
        doc->clearSelection(false);
        for (TKelement* e : c.before)
            doc->addToSelection(e, false);
        const std::size_t steps = undoSteps();
        const QPoint from = c.pressOn ? centre(c.pressOn) : QPoint(700, 500);
        g().lButtonDown(c.flags | kMouseFlagLeft, from);
        EXPECT_EQ(state().interaction.rubberBandActive, c.rubberBandAtPress) << c.name;
        if (c.travel != QPoint(0, 0))
            g().mouseMove(c.flags | kMouseFlagLeft, from + c.travel);
        g().lButtonUp(c.flags, from + c.travel);
        EXPECT_EQ(doc->selection, c.after) << c.name;
        EXPECT_NEAR(a->x - ax, c.aMoved, 1e-9) << c.name;
        EXPECT_NEAR(b->x - bx, c.bMoved, 1e-9) << c.name;
        const double down = c.name[0] == 'Y' ? 15.0 : 0.0;
        EXPECT_NEAR(a->y - 20, down, 1e-9) << c.name;
        EXPECT_EQ(undoSteps() - steps, c.travel != QPoint(0, 0) ? 1u : 0u) << c.name; // one step per drag
        EXPECT_FALSE(state().interaction.rubberBandActive) << c.name;
    }
}

TEST_F(Scene, RubberBandSelectsThenCtrlTogglesAndToolSixClearsAfterADrag)
{
    // Left to right around part a only.
    drag(0, px({10, 10}), px({70, 70}));
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{a});
    // Ctrl rubber band over a and b toggles: a leaves, b joins.
    drag(kMouseFlagControl, px({10, 10}), px({150, 70}));
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{b});
    // Tool 6: the selection is cleared after a drag.
    g_editMode = 6;
    drag(0, centre(b), centre(b) + QPoint(10, 0));
    EXPECT_TRUE(doc->selection.empty());
}

TEST_F(Scene, ASingleMovedElementSnapsToTheGuideLinesOrTheGrid)
{
    g_showGuide = true;
    g_guideLinePos = {200, 200};
    struct Case {
        double rightGap; // px between the text's right side and the guide after the move
        double leftGap;  // px between its left side and the guide, when it is the nearer one
        double expectRight;
    };
    // Right side 4 px from the guide snaps, 5 px does not; right before left.
    for (const auto& [gapPx, snaps] : {std::pair{4.0, true}, std::pair{5.0, false}}) {
        doc->selectOnly(text);
        text->move(200 - gapPx / 2.0 - 30 - 10 - text->x, 150 - text->y); // 10 mm short of it before the drag
        const std::size_t steps = undoSteps();
        drag(0, centre(text), centre(text) + QPoint(20, 0));
        EXPECT_NEAR(text->x + 30, snaps ? 200.0 : 200.0 - gapPx / 2.0, 1e-9) << gapPx;
        EXPECT_EQ(undoSteps(), steps + 1);
    }
    // Left side 2 px (1 mm) and right side 4 px (2 mm) from the line: the right side wins.
    text->width = 3;
    text->move(200 - 1 - text->x - 10, 150 - text->y);
    drag(0, centre(text), centre(text) + QPoint(20, 0));
    EXPECT_NEAR(text->x + 3, 200.0, 1e-9);
    text->width = 30;
    // Two selected elements: nothing snaps.
    doc->selectOnly(text);
    doc->addToSelection(image, false);
    text->move(200 - 1 - 30 - 10 - text->x, 0);
    drag(0, centre(text), centre(text) + QPoint(20, 0));
    EXPECT_NEAR(text->x + 30, 199.0, 1e-9);

    // Grid by floor: x 7.9 with a 5 mm grid gives 5.
    g_showGuide = false;
    bSnapToGrid = true;
    dGridSizeMM = 5.0;
    doc->selectOnly(text);
    text->move(7.9 - 10 - text->x, 52.3 - text->y);
    drag(0, centre(text), centre(text) + QPoint(20, 0));
    EXPECT_NEAR(text->x, 5.0, 1e-9);
    EXPECT_NEAR(text->y, 50.0, 1e-9);
}

TEST_F(Scene, RotationHandleSnapsToFifteenDegreesAndTurnsTheOthersAboutTheirCentres)
{
    struct Case {
        double degrees;
        unsigned flags;
        double expect;
    };
    const Case cases[] = {
        {12.5, 0, 15},  {17.5, 0, 15},   {11.5, 0, 11.5}, {18.5, 0, 18.5},
        {12.5, kMouseFlagControl, 15}, {7, kMouseFlagControl, 0}, {12.5, kKeyFlagAlt, 12.5},
    };
    for (const Case& c : cases) {
        doc->clearSelection(false);
        doc->addToSelection(a, false);
        doc->addToSelection(b, false);
        const qvx::Vec2 bCentre = b->centre();
        const double bWidth = b->width;
        const QPoint handle = handleOf(a);
        g().lButtonDown(c.flags | kMouseFlagLeft, handle);
        ASSERT_EQ(state().interaction.rotationElement, a);
        const qvx::Vec2 pivot = state().interaction.rotationPivot;
        const double r = 1000.0; // mm: a pixel of rounding moves the angle by 0.03 degree
        const QPoint to = px(pivot + qvx::Vec2(r * std::sin(c.degrees * kDeg), -r * std::cos(c.degrees * kDeg)));
        g().mouseMove(c.flags | kMouseFlagLeft, to);
        const double total = state().interaction.rotationAngleTotal / kDeg;
        if (c.expect != c.degrees)
            EXPECT_NEAR(total, c.expect, 1e-9) << c.degrees << " flags " << c.flags;
        else
            EXPECT_NEAR(total, c.expect, 0.1) << c.degrees << " flags " << c.flags;
        // The other selected part turned by the same angle about its own centre.
        EXPECT_NEAR(b->centre().x, bCentre.x, 1e-9);
        if (std::fabs(total) > 1) {
            EXPECT_GT(b->width, bWidth + 1);
        }
        const std::size_t steps = undoSteps();
        g().lButtonUp(c.flags, to);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(state().interaction.rotationElement, nullptr);
        // Turn back for the next case.
        a->rotate(a->centre(), -total * kDeg);
        b->rotate(b->centre(), -total * kDeg);
    }
}

TEST_F(Scene, ImageHandlesResizeAsTheirTableSays)
{
    struct Case {
        int code;
        unsigned flags;
        QPoint handleOffsetMM; // handle position from the box's top-left, in half-sizes
        qvx::Vec2 to;          // page point the handle is dragged to
        double x, y, w, h;
    };
    // Box (100, 120) 40 x 20; corners keep the ratio 1 : 2.
    const Case cases[] = {
        {2, 0, {0, 1}, {90, 125}, 90, 120, 50, 20},                  // left: width only
        {2, kMouseFlagShift, {0, 1}, {90, 125}, 90, 120, 50, 25},    // left with Shift: ratio kept
        {7, 0, {2, 1}, {150, 100}, 100, 120, 50, 20},                // right
        {4, 0, {1, 2}, {0, 150}, 100, 120, 40, 30},                  // bottom
        {5, 0, {1, 0}, {0, 110}, 100, 110, 40, 30},                  // top
        {6, 0, {2, 2}, {160, 150}, 100, 120, 60, 30},                // bottom-right, exact ratio
        {6, 0, {2, 2}, {180, 150}, 100, 120, 80, 40},                // wider: height follows
        {3, 0, {0, 0}, {80, 100}, 60, 100, 80, 40},                  // top-left: the bottom-right stays
        {8, 0, {2, 0}, {160, 130}, 100, 110, 60, 30},                // top-right: height grows upwards
        {1, 0, {0, 2}, {90, 160}, 60, 120, 80, 40},                  // bottom-left: width grows leftwards
    };
    for (const Case& c : cases) {
        image->x = 100;
        image->y = 120;
        image->width = 40;
        image->height = 20;
        doc->selectOnly(image);
        const QPoint handle = px({100 + c.handleOffsetMM.x() * 20.0, 120 + c.handleOffsetMM.y() * 10.0});
        g().lButtonDown(c.flags | kMouseFlagLeft, handle);
        ASSERT_EQ(state().interaction.imageHandle, c.code);
        const qvx::Vec2 to = {c.to.x != 0 ? c.to.x : 120, c.to.y};
        g().mouseMove(c.flags | kMouseFlagLeft, px(to));
        g().lButtonUp(c.flags, px(to));
        EXPECT_NEAR(image->x, c.x, 0.5) << c.code;
        EXPECT_NEAR(image->y, c.y, 0.5) << c.code;
        EXPECT_NEAR(image->width, c.w, 0.5) << c.code;
        EXPECT_NEAR(image->height, c.h, 0.5) << c.code;
        if (c.code == 6 || c.code == 3 || c.code == 8 || c.code == 1) {
            EXPECT_NEAR(image->height / image->width, 0.5, 1e-9) << c.code;
        }
    }
}

TEST_F(Scene, AnImageHandlePressedWithoutMovingStillRecordsOneStepAndZeroSizesStayFinite)
{
    doc->selectOnly(image);
    const QPoint corner = px({140, 140});
    drag(0, corner, corner);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(isModified());
    image->height = 0; // every handle of a flat picture: no ratio to keep
    drag(0, px({100, 120}), px({80, 130}));
    EXPECT_TRUE(std::isfinite(image->width) && std::isfinite(image->height));
    EXPECT_TRUE(std::isfinite(image->x) && std::isfinite(image->y));
}

TEST_F(Scene, RightButtonMenus)
{
    auto rightClick = [&](const QPoint& at) {
        g().rButtonDown(kMouseFlagRight, at);
        return g().rButtonUp(0, at);
    };
    ContextMenuRequest r = rightClick(centre(image));
    EXPECT_EQ(r.menuId, 125);
    EXPECT_TRUE(r.imageInFront);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{image});
    QMenu* menu = view.contextMenu(r);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>("cmd_32808"), nullptr);
    EXPECT_NE(menu->findChild<QAction*>("cmd_32803"), nullptr);
    EXPECT_EQ(menu->actions().size(), 7);
    // The same pixel again opens nothing; a pixel further on opens the menu again.
    EXPECT_EQ(rightClick(centre(image)).menuId, 0);
    EXPECT_EQ(rightClick(centre(image) + QPoint(1, 0)).menuId, 125);
    // Behind the pattern: the other move is offered.
    doc->pattern->imagesInFront.clear();
    doc->pattern->imagesBehind.push_back(image);
    r = rightClick(centre(image));
    menu = view.contextMenu(r);
    EXPECT_NE(menu->findChild<QAction*>("cmd_32808"), nullptr);
    EXPECT_EQ(menu->findChild<QAction*>("cmd_32803"), nullptr);

    EXPECT_EQ(rightClick(centre(text)).menuId, 121);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{text});
    EXPECT_EQ(rightClick(centre(a)).menuId, 119);
    // A right drag (a pan) opens nothing.
    g().rButtonDown(kMouseFlagRight, {300, 300});
    EXPECT_EQ(g().rButtonUp(0, {304, 300}).menuId, 0);

    // Tool 2 on a hovered edge: 291 with a partner, 294 on a border edge.
    g_editMode = 2;
    CPartEdge* shared = nullptr;
    for (CPartEdge* e : a->edges)
        if (e->thisSide->partner != nullptr)
            shared = e;
    ASSERT_NE(shared, nullptr);
    state().interaction.hoverEdge = shared;
    EXPECT_EQ(rightClick({700, 500}).menuId, 291);
    EXPECT_EQ(state().interaction.markedEdge, shared);
    CHalfEdge* partner = shared->thisSide->partner;
    shared->thisSide->partner = nullptr;
    EXPECT_EQ(rightClick({701, 500}).menuId, 294);
    shared->thisSide->partner = partner;
    // Tools 3 and 4 first drop a marked edge.
    g_editMode = 4;
    EXPECT_EQ(rightClick({702, 500}).menuId, 0);
    EXPECT_EQ(state().interaction.markedEdge, nullptr);
    EXPECT_EQ(rightClick({703, 500}).menuId, 119);
    // Viewer mode: nothing.
    viewerMode = true;
    EXPECT_EQ(rightClick({704, 500}).menuId, 0);
}

TEST_F(Scene, DoubleClicks)
{
    std::vector<TKstring*> edited;
    g().editTextElement = [&](TKstring* t, const QPoint&) { edited.push_back(t); };
    std::vector<std::pair<double, double>> glides;
    setFaceCheckGlide([&](double x, double y) { glides.emplace_back(x, y); });
    bUseAnimationForFaceCheck = true;

    g_editMode = 2; // text only
    EXPECT_FALSE(g().lButtonDblClk(0, {700, 500}));
    EXPECT_FALSE(g().lButtonDblClk(0, centre(text)));
    EXPECT_EQ(edited, std::vector<TKstring*>{text});

    g_editMode = 1;
    doc->selectOnly(a);
    EXPECT_TRUE(g().lButtonDblClk(0, handleOf(a) + QPoint(3, 3))); // the popup opens here
    // Elsewhere on a part: the face is checked and the part selected alone.
    doc->selectOnly(text);
    EXPECT_FALSE(g().lButtonDblClk(0, centre(b)));
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{b});
    EXPECT_TRUE(b->faces[0]->highlighted);
    EXPECT_FALSE(a->faces[0]->highlighted);
    ASSERT_EQ(glides.size(), 1u);
    setFaceCheckGlide({});
    viewerMode = true; // tool 1 in viewer mode: nothing
    EXPECT_FALSE(g().lButtonDblClk(0, centre(a)));
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{b});
}

TEST_F(Scene, TheViewerCornerSendsItsCommandOnlyWhenPressedAndReleasedInside)
{
    drag(0, {790, 10}, {600, 20});
    EXPECT_TRUE(commands.empty());
    drag(0, {790, 10}, {780, 20});
    EXPECT_EQ(commands, std::vector<int>{32956});
}

TEST_F(Scene, CursorRules)
{
    doc->selectOnly(a);
    const QPoint handle = handleOf(a);
    EXPECT_EQ(g().cursorAt(handle + QPoint(6, 7)), ViewCursor::Rotate);
    EXPECT_EQ(g().cursorAt(handle + QPoint(6, 8)), ViewCursor::Default); // exactly 10 px: the next rule
    EXPECT_EQ(g().cursorAt(handle + QPoint(0, -10)), ViewCursor::Default);
    doc->selectOnly(image);
    EXPECT_EQ(g().cursorAt(px({100, 120})), ViewCursor::SizeNWSE);
    EXPECT_EQ(g().cursorAt(px({140, 120})), ViewCursor::SizeNESW);
    EXPECT_EQ(g().cursorAt(px({100, 130})), ViewCursor::SizeWE);
    EXPECT_EQ(g().cursorAt(px({120, 140})), ViewCursor::SizeNS);

    g_showGuide = true;
    g_guideLinePos = {250, 250};
    const QPoint guide = px(g_guideLinePos);
    EXPECT_EQ(g().cursorAt(guide + QPoint(2, 2)), ViewCursor::SizeAll);
    EXPECT_EQ(g().cursorAt(guide + QPoint(3, 2)), ViewCursor::SizeNS);
    EXPECT_EQ(g().cursorAt(guide + QPoint(2, 40)), ViewCursor::SizeWE);

    text->lines = {"HTTPS://example.org", "second"};
    EXPECT_EQ(g().cursorAt(centre(text)), ViewCursor::Hand);
    text->lines = {"see", "https://example.org"};
    EXPECT_EQ(g().cursorAt(centre(text)), ViewCursor::Default);
    EXPECT_EQ(g().cursorAt({790, 10}), ViewCursor::Hand);
    g_editMode = 2;
    text->lines = {"http://example.org"};
    EXPECT_EQ(g().cursorAt(centre(text)), ViewCursor::Tool);
}

TEST_F(Scene, AClickOnALinkAsksBeforeOpeningIt)
{
    std::vector<std::string> opened;
    g().openLink = [&](const std::string& url) { opened.push_back(url); };
    text->lines = {"Https://example.org/a b"};
    ui.answers = {MsgResult::No, MsgResult::Yes};
    drag(0, centre(text), centre(text));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{text}); // No: the click goes on
    drag(0, centre(text), centre(text));
    EXPECT_EQ(opened, std::vector<std::string>{"Https://example.org/a b"});
    ASSERT_EQ(ui.count(346), 2);
    EXPECT_NE(ui.messages.back().text.find("Https://example.org/a b"), std::string::npos);
    EXPECT_TRUE(doc->selection.empty()); // Yes: the state was reset with the selection
}

// The part edge of `from` whose other side lies in `to`.
CPartEdge* edgeTowards(const TKpart* from, const TKpart* to)
{
    for (CPartEdge* e : from->edges)
        if (e->thisSide->partner != nullptr && e->thisSide->partner->face->part == to)
            return e;
    return nullptr;
}

qvx::Vec2 sideMidpoint(const CPartEdge* e)
{
    const CHalfEdge* h = e->thisSide;
    return h->face->part->origin() + (h->pos2D + h->next->pos2D) * 0.5;
}

TEST_F(Scene, SpaceInToolFourCentresOnTheMarkedEdgeBeforeTheHoveredOne)
{
    g_editMode = 4;
    CPartEdge* marked = edgeTowards(a, b);
    CPartEdge* hovered = edgeTowards(b, a);
    ASSERT_TRUE(marked != nullptr && hovered != nullptr);
    state().interaction.markedEdge = marked;
    state().interaction.hoverEdge = hovered;
    auto target = g().keyUp(Qt::Key_Space, {0, 0});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, px(sideMidpoint(marked)));
    state().interaction.markedEdge = nullptr;
    target = g().keyUp(Qt::Key_Space, {0, 0});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, px(sideMidpoint(hovered)));
    // Tool 6 uses the hovered half-edge; other tools do nothing.
    g_editMode = 6;
    state().interaction.hoverHalfEdge = marked->thisSide;
    target = g().keyUp(Qt::Key_Space, {0, 0});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, px(sideMidpoint(marked)));
    g_editMode = 2;
    EXPECT_FALSE(g().keyUp(Qt::Key_Space, {0, 0}).has_value());
}

TEST_F(Scene, MenuActionsRunTheViewsCommands)
{
    CPartEdge* shared = edgeTowards(a, b);
    ASSERT_NE(shared, nullptr);
    CHalfEdge* h = shared->thisSide;
    h->hasFlap = false;
    h->partner->hasFlap = true;
    state().interaction.markedEdge = shared;
    view.contextMenu({291})->findChild<QAction*>("cmd_32917")->trigger();
    EXPECT_TRUE(h->hasFlap);
    EXPECT_FALSE(h->partner->hasFlap);
    EXPECT_EQ(undoSteps(), 1u);

    std::vector<QPoint> editedAt;
    g().editTextElement = [&](TKstring*, const QPoint& p) { editedAt.push_back(p); };
    doc->selectOnly(text);
    view.contextMenu({121})->findChild<QAction*>("cmd_32853")->trigger();
    EXPECT_EQ(editedAt, std::vector<QPoint>{QPoint(0, 0)});
    EXPECT_TRUE(doc->selection.empty());

    doc->selectOnly(image); // a text command with an image selected: nothing
    EXPECT_FALSE(view.runViewCommand(32855));
    EXPECT_EQ(doc->pattern->texts.size(), 1u);
    doc->selectOnly(text);
    EXPECT_TRUE(view.runViewCommand(32855));
    EXPECT_TRUE(doc->pattern->texts.empty());
    EXPECT_EQ(undoSteps(), 2u);
}

// A double click beside the rotation handle asks for an angle at the point: 90 turns every
// selected part a quarter turn counter-clockwise about its own centre; a text that is not a
// number turns nothing and is asked again.
TEST_F(Scene, DoubleClickOnTheHandleTurnsByTheTypedAngle)
{
    doc->selectOnly(a);
    doc->addToSelection(b, false);
    const qvx::Vec2 aCorner = a->origin() + a->faces[0]->corners[0]->pos2D - a->centre();
    const qvx::Vec2 aCentre = a->centre(), bCentre = b->centre();
    const QPoint at = handleOf(a) + QPoint(2, 3);
    // First "9O" (a letter O), which is named and asked again with the text kept, then "90".
    ui.messages.clear();
    QPoint popupAt;
    std::vector<QString> shownWith;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<CNumberInputDlg*>(QApplication::activePopupWidget());
        if (popup == nullptr || popup->property("typed").toBool())
            return;
        popup->setProperty("typed", true);
        popupAt = popup->pos();
        shownWith.push_back(popup->edit()->text());
        QTest::keyClicks(popup->edit(), shownWith.size() == 1 ? "9O" : "90");
        QTest::keyClick(popup->edit(), Qt::Key_Return);
    });
    poll.start(0);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &click);
    poll.stop();
    EXPECT_EQ(popupAt, view.mapToGlobal(at));
    ASSERT_EQ(shownWith.size(), 2u);
    EXPECT_EQ(shownWith[1], QStringLiteral("9O")); // kept and selected, so typing replaces it
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Rotation angle: enter a number such as 2.5.");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(undoSteps(), 1u);
    // Counter-clockwise on screen: a corner at (u, v) from the centre goes to (v, -u).
    const qvx::Vec2 turned = a->origin() + a->faces[0]->corners[0]->pos2D - a->centre();
    EXPECT_NEAR(turned.x, aCorner.y, 1e-9);
    EXPECT_NEAR(turned.y, -aCorner.x, 1e-9);
    EXPECT_NEAR(a->centre().x, aCentre.x, 1e-9);
    EXPECT_NEAR(b->centre().y, bCentre.y, 1e-9);
}

// A person drags the unfolded cube 20 px to the right with the mouse.
TEST(PatternViewMouse, DraggingTheCubeMovesItByTwentyPixelsWithOneUndoStep)
{
    g_editMode = 1;
    pvfix::UnfoldedDocument doc;
    setModifiedFlag(false);
    CVuzovuduView view(nullptr);
    view.resize(800, 600);
    view.state().setClientSize(800, 600);
    viewSignals().sendHint(4);
    TKpart* part = doc.pattern().parts[0];
    const double x = part->x, y = part->y;
    // A point inside the first face of the part.
    qvx::Vec2 inside;
    for (const CHalfEdge* h : part->faces[0]->corners)
        inside += h->pos2D;
    inside = inside / static_cast<double>(part->faces[0]->corners.size()) + part->origin();
    const QPoint from = view.state().pageToScreen(inside), to = from + QPoint(20, 0);
    auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, from + QPoint(5 * step, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(part->x - x, 20.0 / view.state().zoom, 1e-9);
    EXPECT_DOUBLE_EQ(part->y, y);
    EXPECT_EQ(doc->undoList.size(), 1u);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{part});
    EXPECT_TRUE(isModified());
}

// The face check turns the model towards the checked face: faces whose normal is mostly
// vertical turn about X, the others about Y.
TEST(PatternViewFaceCheck, GlideAnglesByTheCheckedFacesNormal)
{
    pvfix::resetViewGlobals();
    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    doc->model = fixtures::buildModel(fixtures::cube(20.0)).release();
    doc->model->computeBoundingBox();
    doc->pattern = new CPattern;
    std::vector<TKpart*> parts;
    double x = 10;
    for (CFace* face : patternfix::allFaces(*doc->model)) {
        TKpart* part = patternfix::layOutPart(*doc->pattern, {face});
        part->move(x - part->x, 10 - part->y);
        x += 50;
        parts.push_back(part);
    }
    CVuzovuduView view(nullptr);
    view.resize(800, 600);
    view.state().setClientSize(800, 600);
    view.state().zoom = 2.0;
    std::vector<std::pair<double, double>> glides;
    setFaceCheckGlide([&](double rx, double ry) { glides.emplace_back(rx, ry); });
    bUseAnimationForFaceCheck = true;
    for (TKpart* part : parts) {
        glides.clear();
        view.gestures().checkFaceAt(view.state().pageToScreen(part->centre()));
        ASSERT_EQ(glides.size(), 1u);
        ASSERT_EQ(doc->selection, std::vector<TKelement*>{part});
        const qvx::Vec3 n = part->faces[0]->normal;
        double rx = 0, ry = 0;
        if (n.y > 0.9) rx = 90;
        else if (n.y < -0.9) rx = -90;
        else if (n.x > 0.9) ry = -90;
        else if (n.x < -0.9) ry = 90;
        else if (n.z < -0.9) ry = -180;
        EXPECT_NEAR(glides[0].first, rx, 1e-9) << n.x << " " << n.y << " " << n.z;
        EXPECT_NEAR(std::fabs(glides[0].second), std::fabs(ry), 1e-9) << n.x << " " << n.y << " " << n.z;
    }
    setFaceCheckGlide({});
    pvfix::resetViewGlobals();
}

} // namespace
