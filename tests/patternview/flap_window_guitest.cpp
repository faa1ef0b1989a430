/*
 * Clicks and types in the widgets of the flap tool window and checks that values travel both ways
 * between them and the shared settings. An input goes straight into flapToolSettings() or the two
 * operation globals; a value written there by the tool shows up again through the shapeChanged
 * callback. Visibility follows g_editMode and is refreshed by a view signal. The last two tests do
 * without the fixture and cover the tool's cursor and the view's redrawing after edits.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/EditModes.h"
#include "patternview/FlapEditing.h"
#include "patternview/PatternPicker.h"
#include "patternview/PatternViewState.h"
#include "patternview/ui/FlapToolWindow.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

// The flap tool window with the settings at their start values; a document with one unfolded cube
// face pair for "to All".
class FlapWindow : public ::testing::Test {
protected:
    // The window is created last because it fills its widgets from the settings and globals. Just
    // one face gets a part, so "to All" can be checked on faces without one.
    void SetUp() override
    {
        resetOptionsToDefaults();
        g_editMode = 1;
        flapToolSettings() = FlapToolSettings{};
        g_flapInnerEdgeOperation = kDefaultInnerEdgeOperation;
        g_flapBorderEdgeOperation = kDefaultBorderEdgeOperation;
        doc->model = fixtures::buildModel(fixtures::cube(20.0)).release();
        doc->pattern = new CPattern;
        const std::vector<CFace*> faces = patternfix::allFaces(*doc->model);
        patternfix::layOutPart(*doc->pattern, {faces[0]});
        window = std::make_unique<CFlapToolDialog>();
    }
    void TearDown() override
    {
        // The window goes first, while the settings it is tied to are still in place; the
        // assignment below then drops the shapeChanged callback.
        window.reset();
        g_editMode = 1;
        flapToolSettings() = FlapToolSettings{};
        resetOptionsToDefaults();
    }
    // Finds a widget by object name, ctl_ plus the number. Numbers are not unique in the window:
    // 1099 is the reset button in the position panel and "to All" in the shape panel, so
    // shapeControl searches that panel alone.
    template <class W>
    W* control(int id)
    {
        auto* w = window->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QWidget* shapeControl(int id) { return window->shapePanel()->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id)); }
    // The mode is stored before the signal is sent, since the window looks it up when the refresh
    // arrives.
    void chooseTool(int mode)
    {
        g_editMode = mode;
        viewSignals().requestRefresh(RefreshTarget::EditMode);
    }
    FlapShapeSettings& shape() { return flapToolSettings().shape; }

    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    std::unique_ptr<CFlapToolDialog> window;
};

TEST_F(FlapWindow, ShownWhileToolTwoIsActiveAndItsCloseBoxReturnsToSelectAndMove)
{
    EXPECT_FALSE(window->isVisible());
    chooseTool(2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Edit Flaps"));
    chooseTool(3);
    EXPECT_FALSE(window->isVisible());
    chooseTool(2);
    // Enter does not close it; the close box and Escape leave the tool.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(g_editMode, 1);
    chooseTool(2);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(g_editMode, 1);
}

TEST_F(FlapWindow, TheRadioButtonsAndTheToggleSwitchSubModeAndPanels)
{
    chooseTool(2);
    EXPECT_TRUE(control<QRadioButton>(1143)->isChecked());
    EXPECT_TRUE(window->positionPanel()->isVisible());
    EXPECT_FALSE(window->shapePanel()->isVisible());
    control<QRadioButton>(1145)->click();
    EXPECT_EQ(flapToolSettings().subMode, kFlapSubModeShape);
    EXPECT_EQ(currentFlapSubMode(), kFlapSubModeShape);
    EXPECT_FALSE(window->positionPanel()->isVisible());
    EXPECT_TRUE(window->shapePanel()->isVisible());
    window->toggleSubMode();
    EXPECT_EQ(flapToolSettings().subMode, kFlapSubModePosition);
    EXPECT_TRUE(control<QRadioButton>(1143)->isChecked());
    EXPECT_TRUE(window->positionPanel()->isVisible());
    window->toggleSubMode();
    EXPECT_TRUE(control<QRadioButton>(1145)->isChecked());
}

TEST_F(FlapWindow, TheOperationListsSetTheGlobalsAndResetRestoresThem)
{
    auto* inner = control<QComboBox>(1073);
    auto* border = control<QComboBox>(1236);
    ASSERT_EQ(inner->count(), 6);
    ASSERT_EQ(border->count(), 5);
    EXPECT_EQ(inner->itemText(0), QStringLiteral("Switch Flap Position"));
    EXPECT_EQ(inner->itemText(4), QStringLiteral("ON-ON (Place Flaps on Both Sides)"));
    EXPECT_EQ(border->itemText(3), QStringLiteral("No Flap"));
    EXPECT_EQ(inner->currentIndex(), 0);
    EXPECT_EQ(border->currentIndex(), 4);
    // The list index is the operation number. A change made in code reaches the globals too, so
    // the lists cannot depend on Qt's activated signal, which setCurrentIndex does not send.
    inner->setCurrentIndex(3);
    border->setCurrentIndex(1);
    EXPECT_EQ(g_flapInnerEdgeOperation, 3);
    EXPECT_EQ(g_flapBorderEdgeOperation, 1);
    window->positionPanel()->findChild<QPushButton*>(QStringLiteral("ctl_1099"))->click();
    EXPECT_EQ(g_flapInnerEdgeOperation, 0);
    EXPECT_EQ(g_flapBorderEdgeOperation, 4);
    EXPECT_EQ(inner->currentIndex(), 0);
    EXPECT_EQ(border->currentIndex(), 4);
}

// The rules nest: the height box governs the height field, the angle box the choice of source, and
// the angle fields and swap button need both the angle box and the manual source. "to All" stays
// enabled while at least one box is on.
TEST_F(FlapWindow, ShapePanelEnablesItsControlsByTheBoxesAndTheAngleSource)
{
    auto enabled = [this](int id) { return shapeControl(id)->isEnabled(); };
    EXPECT_TRUE(shape().setHeight);
    EXPECT_EQ(static_cast<QLineEdit*>(shapeControl(1275))->text(), QStringLiteral("5"));
    EXPECT_EQ(static_cast<QLabel*>(shapeControl(32959))->text(), QStringLiteral("mm"));
    EXPECT_TRUE(enabled(1099));
    EXPECT_TRUE(enabled(1275));
    EXPECT_FALSE(enabled(1179));
    EXPECT_FALSE(enabled(1232));
    static_cast<QCheckBox*>(shapeControl(1163))->click(); // Set Angle
    EXPECT_TRUE(shape().setAngle);
    EXPECT_TRUE(enabled(1179));
    EXPECT_TRUE(enabled(1183));
    EXPECT_FALSE(enabled(1232));
    EXPECT_FALSE(enabled(1277));
    static_cast<QRadioButton*>(shapeControl(1183))->click(); // Manual
    EXPECT_EQ(shape().angleSource, 1);
    EXPECT_TRUE(enabled(1232));
    EXPECT_TRUE(enabled(1234));
    EXPECT_TRUE(enabled(1277));
    static_cast<QCheckBox*>(shapeControl(1152))->click(); // Set Height off
    EXPECT_FALSE(enabled(1275));
    EXPECT_TRUE(enabled(1099));
    static_cast<QCheckBox*>(shapeControl(1163))->click(); // Set Angle off
    EXPECT_FALSE(enabled(1099));
    EXPECT_FALSE(enabled(1232));
}

TEST_F(FlapWindow, TypedTextsSwapAndPickedValuesReachTheSettingsAndBack)
{
    auto* height = static_cast<QLineEdit*>(shapeControl(1275));
    auto* first = static_cast<QComboBox*>(shapeControl(1232));
    auto* second = static_cast<QComboBox*>(shapeControl(1234));
    height->selectAll();
    QTest::keyClicks(height, "12.5");
    EXPECT_EQ(shape().heightText, "12.5");
    static_cast<QCheckBox*>(shapeControl(1163))->click();    // Set Angle
    static_cast<QRadioButton*>(shapeControl(1183))->click(); // Manual: the swap button works
    first->setEditText(QStringLiteral("30"));
    second->setEditText(QStringLiteral("60"));
    EXPECT_EQ(shape().firstAngleText, "30");
    static_cast<QToolButton*>(shapeControl(1277))->click();
    EXPECT_EQ(shape().firstAngleText, "60");
    EXPECT_EQ(shape().secondAngleText, "30");
    EXPECT_EQ(first->currentText(), QStringLiteral("60"));
    auto* pick = static_cast<QToolButton*>(shapeControl(1082));
    EXPECT_EQ(pick->toolTip(), QStringLiteral("Pick setting of the clicked flap"));
    pick->click();
    EXPECT_TRUE(shape().pick);
    // What the tool picks shows in the panel.
    shape().heightText = "3.00";
    shape().pick = false;
    // A plain write to the settings does not reach the widgets; the panel reloads when this
    // callback runs, the same one the tool calls after clamping the texts.
    flapToolSettings().shapeChanged();
    EXPECT_EQ(height->text(), QStringLiteral("3.00"));
    EXPECT_FALSE(pick->isChecked());
}

TEST_F(FlapWindow, ToAllAsksFirstAndCancelKeepsOnlyTheClampedTexts)
{
    auto* height = static_cast<QLineEdit*>(shapeControl(1275));
    height->setText(QStringLiteral("4000"));
    // QLineEdit sends textEdited for user input and not for setText, so it is sent by hand to make
    // the text count as typed.
    emit height->textEdited(height->text());
    // The answer is queued before the click because the question is asked inside it. Clamping
    // comes before the question, so 4000 stays 1000 even after Cancel, while the default height
    // and the undo list are untouched.
    ui.answers.push_back(MsgResult::Cancel);
    const double before = doc->settings.defaultFlapHeightMM;
    static_cast<QPushButton*>(shapeControl(1099))->click();
    EXPECT_EQ(ui.count(330), 1);
    EXPECT_EQ(height->text(), QStringLiteral("1000"));
    EXPECT_DOUBLE_EQ(doc->settings.defaultFlapHeightMM, before);
    EXPECT_TRUE(doc->undoList.empty());
    height->setText(QStringLiteral("6"));
    emit height->textEdited(height->text());
    ui.answers.push_back(MsgResult::Ok);
    static_cast<QPushButton*>(shapeControl(1099))->click();
    EXPECT_DOUBLE_EQ(doc->settings.defaultFlapHeightMM, 6.0);
    // The loop runs over the model, not the parts: faces that are in no part get the height as
    // well.
    for (CFace* face : patternfix::allFaces(*doc->model))
        for (CHalfEdge* h : face->corners)
            EXPECT_DOUBLE_EQ(h->flapHeight, 6.0);
    EXPECT_EQ(doc->undoList.size(), 1u);
}

TEST_F(FlapWindow, TheLengthUnitConvertsTheHeight)
{
    iLengthUnitID = 1;
    window->shapePanel()->convertHeightUnit();
    EXPECT_EQ(shape().heightText, "0.197");
    EXPECT_EQ(static_cast<QLabel*>(shapeControl(32959))->text(), QStringLiteral("in"));
    iLengthUnitID = 0;
    window->shapePanel()->convertHeightUnit();
    EXPECT_EQ(shape().heightText, "5");
}

TEST_F(FlapWindow, TheParentsShortcutsWorkInTheWindow)
{
    QWidget frame;
    auto* action = new QAction(&frame);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    frame.addAction(action);
    // The action is added to the frame before the dialog is built. Declared after frame, the
    // dialog is destroyed first and leaves its parent's child list, so the frame does not delete a
    // stack object.
    CFlapToolDialog owned(&frame);
    EXPECT_TRUE(owned.actions().contains(action));
}

TEST(FlapToolView, ThePickToggleGivesTheToolItsOwnCursor)
{
    flapToolSettings() = FlapToolSettings{};
    PatternViewState state;
    // Starts as a shape neither check expects, so a missing call cannot pass for the arrow.
    // BitmapCursor is Qt's shape for a cursor made from an image.
    Qt::CursorShape shown = Qt::BlankCursor;
    state.showCursor = [&shown](const QCursor& cursor) { shown = cursor.shape(); };
    EditMode_Flap tool(&state);
    tool.onSetCursor(1, 0);
    EXPECT_EQ(shown, Qt::ArrowCursor);
    flapToolSettings().shape.pick = true;
    tool.onSetCursor(1, 0);
    EXPECT_EQ(shown, Qt::BitmapCursor);
    flapToolSettings() = FlapToolSettings{};
}

TEST(FlapToolView, EveryClosedFlapEditRebuildsTheDrawingAndAHoverDoesNot)
{
    pvfix::UnfoldedDocument doc;
    flapToolSettings() = FlapToolSettings{};
    CVuzovuduView view(nullptr);
    view.resize(800, 600);
    view.state().setClientSize(800, 600);
    viewSignals().sendHint(4);
    g_editMode = 2;
    view.setEditMode(2);
    // A cut edge of the unfolded cube: its flap moves to the other side, inside the part's box.
    CHalfEdge* cut = nullptr;
    // No joined side but a partner means a cut edge: a fold would have a joined side, a border
    // edge no partner.
    for (CPartEdge* e : doc.pattern().parts[0]->edges)
        if (cut == nullptr && e->joinedSide == nullptr && e->thisSide->partner != nullptr)
            cut = e->thisSide;
    ASSERT_NE(cut, nullptr);
    const QPoint middle =
        view.state().pageToScreen(cut->face->part->origin() + (cut->pos2D + cut->next->pos2D) * 0.5);
    // A first rendering settles builds still due after the set-up, so the count taken next is a
    // steady base.
    view.renderBackBuffer();
    const int builds = view.drawing().geometryBuilds();
    view.gestures().mouseMove(0, middle);
    view.renderBackBuffer();
    EXPECT_EQ(view.drawing().geometryBuilds(), builds);
    const bool had = cut->hasFlap;
    view.gestures().lButtonDown(kMouseFlagLeft, middle);
    view.gestures().lButtonUp(0, middle);
    EXPECT_NE(cut->hasFlap, had);
    // Press and release together cost one rebuild, and it is counted after the next rendering.
    view.renderBackBuffer();
    EXPECT_EQ(view.drawing().geometryBuilds(), builds + 1);
    pvfix::resetViewGlobals();
}

} // namespace
