#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/PatternGestures.h"
#include "patternview/ui/NumberInputDlg.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

// The unfolded cube in an 800 x 600 view fitted to the sheet, tool 1.
class CubeGestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_editMode = 1;
        setModifiedFlag(false);
        view.resize(800, 600);
        view.state().setClientSize(800, 600);
        viewSignals().sendHint(4);
        part = doc.pattern().parts[0];
    }
    void TearDown() override { pvfix::resetViewGlobals(); }
    PatternViewState& state() { return view.state(); }
    PatternGestures& gestures() { return view.gestures(); }
    std::size_t undoSteps() { return doc->undoList.size(); }
    // A corner of the part on the page.
    qvx::Vec2 corner() { return part->origin() + part->faces[0]->corners[0]->pos2D; }
    TKstring* addText(double x, double y, const std::string& line = "note")
    {
        return pvfix::addText(doc.pattern(), x, y, 20, 8, line);
    }

    pvfix::UnfoldedDocument doc;
    CVuzovuduView view{nullptr};
    TKpart* part = nullptr;
};

void sendWheel(QWidget& widget, const QPoint& at, int delta)
{
    QWheelEvent wheel(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

TEST_F(CubeGestures, WheelZoomsAboutTheCursorWithinItsLimits)
{
    const double z0 = state().zoom;
    const QPoint at(610, 143);
    const qvx::Vec2 under = state().screenToPage(at);
    gestures().mouseWheel(120, at);
    EXPECT_DOUBLE_EQ(state().zoom, z0 * 0.88);
    EXPECT_NEAR(state().screenToPage(at).x, under.x, 1e-9);
    EXPECT_NEAR(state().screenToPage(at).y, under.y, 1e-9);
    gestures().mouseWheel(-120, at);
    EXPECT_DOUBLE_EQ(state().zoom, z0 * 0.88 * 1.12);

    bZoomWheelInvert = true;
    state().zoom = 2.0;
    gestures().mouseWheel(120, at);
    EXPECT_DOUBLE_EQ(state().zoom, 2.0 * 1.12);
    bZoomWheelInvert = false;

    state().zoom = 999.0;
    gestures().mouseWheel(-120, at);
    EXPECT_DOUBLE_EQ(state().zoom, 1000.0);
    state().zoom = state().minimumZoom() * 1.01;
    gestures().mouseWheel(120 * 8, at); // factor clamped to 0.2, then the lower limit
    EXPECT_DOUBLE_EQ(state().zoom, state().minimumZoom());
}

TEST_F(CubeGestures, AWheelNotchOverACornerKeepsItUnderTheCursor)
{
    const QPoint at = state().pageToScreen(corner());
    const double z0 = state().zoom;
    for (int notch = 0; notch < 3; ++notch)
        sendWheel(view, at, -120);
    EXPECT_DOUBLE_EQ(state().zoom, z0 * 1.12 * 1.12 * 1.12);
    const QPoint after = state().pageToScreen(corner());
    EXPECT_LE(std::abs(after.x() - at.x()), 1);
    EXPECT_LE(std::abs(after.y() - at.y()), 1);
}

TEST_F(CubeGestures, AltRightDragZoomsAboutThePressAndRightOrMiddleDragPans)
{
    const QPoint press(300, 200);
    const qvx::Vec2 anchor = state().screenToPage(press);
    const double z0 = state().zoom;
    gestures().rButtonDown(kMouseFlagRight, press);
    gestures().mouseMove(kMouseFlagRight | kKeyFlagAlt, {320, 200}); // (20 + 0) * 0.005 + 1
    EXPECT_DOUBLE_EQ(state().zoom, z0 * 1.1);
    gestures().mouseMove(kMouseFlagRight | kKeyFlagAlt, {320, 2200}); // clamped to 5
    EXPECT_DOUBLE_EQ(state().zoom, z0 * 1.1 * 5.0);
    gestures().mouseMove(kMouseFlagRight | kKeyFlagAlt, {320, 0}); // clamped to 0.2
    EXPECT_DOUBLE_EQ(state().zoom, z0 * 1.1 * 5.0 * 0.2);
    EXPECT_NEAR(state().screenToPage(press).x, anchor.x, 1e-9);
    EXPECT_NEAR(state().screenToPage(press).y, anchor.y, 1e-9);

    // Right and middle drags pan by the travel; the left button does not outside viewer mode.
    const double panX = state().panX, panY = state().panY, z = state().zoom;
    gestures().mouseMove(kMouseFlagRight, {350, 10});
    EXPECT_DOUBLE_EQ(state().panX, panX + 30 / z);
    EXPECT_DOUBLE_EQ(state().panY, panY + 10 / z);
    gestures().mButtonDown();
    gestures().mouseMove(kMouseFlagMiddle, {340, 10});
    EXPECT_DOUBLE_EQ(state().panX, panX + 20 / z);
    viewerMode = true;
    gestures().mouseMove(kMouseFlagLeft, {345, 10});
    EXPECT_DOUBLE_EQ(state().panX, panX + 25 / z);
}

TEST_F(CubeGestures, PanningNeedsAPressInTheView)
{
    const double panX = state().panX;
    gestures().mouseMove(kMouseFlagRight, {350, 10});
    EXPECT_EQ(state().panX, panX);
    EXPECT_EQ(state().interaction.lastMousePoint, QPoint(0, 0)); // not even the point is kept
}

TEST_F(CubeGestures, ArrowsNudgeTheSelectionThroughTheWidget)
{
    doc->selectOnly(part);
    const double x = part->x, y = part->y;
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(part->x, x + 1.0);
    EXPECT_DOUBLE_EQ(part->y, y + 1.0);
    EXPECT_EQ(undoSteps(), 3u);
}

TEST_F(CubeGestures, SpaceAndDeleteInTool1)
{
    TKstring* a = addText(10, 10);
    TKstring* b = addText(40, 10);
    doc->addToSelection(a, false);
    doc->addToSelection(part, false);
    doc->addToSelection(b, false);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_EQ(doc.pattern().texts.size(), 4u);
    TKstring* copyA = doc.pattern().texts[2];
    EXPECT_DOUBLE_EQ(copyA->x, 15.0);
    EXPECT_DOUBLE_EQ(copyA->y, 15.0);
    EXPECT_EQ(doc->selection, (std::vector<TKelement*>{copyA, doc.pattern().texts[3]}));
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(isModified());

    doc->addToSelection(part, false);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(doc.pattern().texts, (std::vector<TKstring*>{a, b}));
    EXPECT_EQ(doc.pattern().parts.size(), 1u);
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_EQ(undoSteps(), 2u);

    g_editMode = 2; // other tools: nothing
    doc->selectOnly(a);
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(doc.pattern().texts.size(), 2u);
}

TEST_F(CubeGestures, XInTool4ClicksUnlessAUserShortcutOwnsPlainX)
{
    RecordingCoreUi ui;
    g_editMode = 4;
    view.setEditMode(4);
    ui.hints.clear();
    EXPECT_FALSE(gestures().keyUp(Qt::Key_X, {10, 10}).has_value());
    EXPECT_EQ(ui.hints, std::vector<int>{0});
    const UserAccel saved = g_userAccelTable[0];
    g_userAccelTable[0] = {FVIRTKEY | FCONTROL, 0, 'X', saved.cmd};
    gestures().keyUp(Qt::Key_X, {10, 10});
    EXPECT_EQ(ui.hints.size(), 2u);
    g_userAccelTable[0] = {FVIRTKEY, 0, 'X', saved.cmd};
    gestures().keyUp(Qt::Key_X, {10, 10});
    EXPECT_EQ(ui.hints.size(), 2u);
    g_userAccelTable[0] = saved;
}

TEST_F(CubeGestures, TypedRotationTurnsEachSelectedElementAboutItsCentre)
{
    TKstring* text = addText(10, 10);
    doc->addToSelection(part, false);
    doc->addToSelection(text, false);
    const double w = part->width, h = part->height;
    const qvx::Vec2 c = part->centre();
    const qvx::Vec2 textCentre = text->centre();
    for (const double ignored : {0.000001, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()}) {
        gestures().applyTypedRotation(ignored);
        EXPECT_EQ(undoSteps(), 0u);
        EXPECT_DOUBLE_EQ(part->width, w);
    }
    gestures().applyTypedRotation(90);
    EXPECT_NEAR(part->width, h, 1e-9);
    EXPECT_NEAR(part->height, w, 1e-9);
    EXPECT_NEAR(part->centre().x, c.x, 1e-9);
    EXPECT_NEAR(part->centre().y, c.y, 1e-9);
    EXPECT_NEAR(text->centre().x, textCentre.x, 1e-9);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(isModified());
    for (const CFace* f : part->faces)
        for (const CHalfEdge* corner : f->corners)
            EXPECT_TRUE(std::isfinite(corner->pos2D.x) && std::isfinite(corner->pos2D.y));
}

// --- the number popup -------------------------------------------------------------------------

struct PopupRun {
    int result = -1;
    std::optional<double> value;
};

// Opens the popup at a screen point, lets `act` drive it, returns how it ended.
template <typename Act>
PopupRun runPopup(Act act)
{
    CNumberInputDlg popup;
    popup.setPosition(QPoint(123, 77));
    PopupRun run;
    QObject::connect(&popup, &QDialog::finished, [&](int result) { run.result = result; });
    popup.open();
    QApplication::processEvents();
    EXPECT_EQ(popup.pos(), QPoint(123, 77));
    act(popup);
    run.value = popup.value();
    return run;
}

TEST(NumberInputPopup, EnterReadsTheNumberAndNothingTypedCancels)
{
    const struct {
        const char* typed;
        int result;
        std::optional<double> value;
    } cases[] = {{"45", QDialog::Accepted, 45.0},     {"-7.25", QDialog::Accepted, -7.25},
                 {"12.5abc", QDialog::Accepted, {}},  {"abc", QDialog::Accepted, {}},
                 {"1,5", QDialog::Accepted, {}},      {"", QDialog::Rejected, {}}};
    for (const auto& c : cases) {
        const PopupRun run = runPopup([&](CNumberInputDlg& popup) {
            QTest::keyClicks(popup.edit(), c.typed);
            QTest::keyClick(popup.edit(), Qt::Key_Return);
        });
        EXPECT_EQ(run.result, c.result) << c.typed;
        EXPECT_EQ(run.value, c.value) << c.typed;
    }
}

TEST(NumberInputPopup, AClickOutsideWithEitherButtonAcceptsAndEscCancels)
{
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        const PopupRun run = runPopup([&](CNumberInputDlg& popup) {
            QTest::keyClicks(popup.edit(), "30");
            const QPoint outside(-40, 60);
            QMouseEvent press(QEvent::MouseButtonPress, outside, popup.mapToGlobal(outside), button, button,
                              Qt::NoModifier);
            QApplication::sendEvent(&popup, &press);
            EXPECT_TRUE(popup.isVisible()); // not yet: the release accepts
            QMouseEvent release(QEvent::MouseButtonRelease, outside, popup.mapToGlobal(outside), button,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&popup, &release);
        });
        EXPECT_EQ(run.result, QDialog::Accepted);
        EXPECT_EQ(run.value, 30.0);
    }
    const PopupRun cancelled = runPopup([](CNumberInputDlg& popup) {
        QTest::keyClicks(popup.edit(), "30");
        QTest::keyClick(popup.edit(), Qt::Key_Escape);
    });
    EXPECT_EQ(cancelled.result, QDialog::Rejected);
}

} // namespace
