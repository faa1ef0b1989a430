/*
 * Drives a real CMainFrame through the switch between designer and viewer mode, the restart
 * question and the language choice, and checks the result on widgets and globals alike. A
 * RecordingCoreUi stands in for the user: it counts messages by number and hands out the answers
 * queued in it. The mode flags are globals, so each test starts with a ShellGuard, then builds the
 * frame and the recorder.
 */
#include <QAction>
#include <QDockWidget>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/Options.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

// Declared first in each test and so destroyed last: the second reset runs after the frame and the
// recorder are gone.
struct ShellGuard {
    ShellGuard() { resetShellState(); }
    ~ShellGuard() { resetShellState(); }
};

bool designerBarsShown(CMainFrame& frame)
{
    return frame.toolBar(1000)->isVisible() && frame.toolBar(1001)->isVisible() && frame.toolBar(1002)->isVisible() &&
           frame.dialogBar(1003)->isVisible();
}

// Not the negation of designerBarsShown(): with only some of the bars visible both return false,
// so a half-done switch fails either check.
bool designerBarsHidden(CMainFrame& frame)
{
    return !frame.toolBar(1000)->isVisible() && !frame.toolBar(1001)->isVisible() &&
           !frame.toolBar(1002)->isVisible() && !frame.dialogBar(1003)->isVisible();
}

} // namespace

TEST(ViewerMode, SwitchSwapsTheBarsAndEachModeKeepsItsLayout)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    // Qt reports a child widget as visible only while its window is shown, so the bar checks need
    // this call.
    frame.show();
    bFirstViewerMode = true;
    // The designer puts one bar on the left before switching.
    frame.addToolBar(Qt::LeftToolBarArea, frame.toolBar(1002));

    frame.switchViewerMode();
    EXPECT_TRUE(viewerMode);
    EXPECT_EQ(g_editMode, 6);
    EXPECT_EQ(g_modelEditMode, 0);
    EXPECT_FALSE(bFirstViewerMode);
    EXPECT_TRUE(frame.toolBar(1004)->isVisible());
    EXPECT_EQ(frame.toolBarArea(frame.toolBar(1004)), Qt::TopToolBarArea);
    EXPECT_TRUE(designerBarsHidden(frame));
    EXPECT_EQ(frame.commandAction(32956)->text(), QStringLiteral("Switch to Doderore Mode"));
    // The viewer moves its bar to the bottom.
    frame.addToolBar(Qt::BottomToolBarArea, frame.toolBar(1004));

    frame.switchViewerMode();
    EXPECT_FALSE(viewerMode);
    EXPECT_EQ(g_editMode, 1);
    EXPECT_FALSE(frame.toolBar(1004)->isVisible());
    EXPECT_TRUE(designerBarsShown(frame));
    EXPECT_EQ(frame.toolBarArea(frame.toolBar(1002)), Qt::LeftToolBarArea) << "the designer layout came back";
    EXPECT_EQ(frame.commandAction(32956)->text(), QStringLiteral("Switch to Viewer Mode"));

    // bFirstViewerMode is already cleared here, so the viewer bar must return to the bottom, not
    // to the top as on the first switch.
    frame.switchViewerMode();
    EXPECT_EQ(frame.toolBarArea(frame.toolBar(1004)), Qt::BottomToolBarArea) << "the viewer layout came back";
    EXPECT_TRUE(designerBarsHidden(frame));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ViewerMode, ALockedDocumentKeepsViewerModeButLosesItsToolWindows)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    frame.show();
    frame.setViewerMode(true);
    g_pGFdoc->lockState = 1;
    frame.toolWindow(288)->show();
    frame.toolWindow(285)->show();

    // Viewer mode is already on, so this call tries to leave it; the lock refuses that with
    // message 8.
    frame.switchViewerMode();
    EXPECT_EQ(ui.count(8), 1);
    EXPECT_TRUE(viewerMode);
    EXPECT_EQ(g_editMode, 1);
    EXPECT_FALSE(frame.toolWindow(288)->isVisible());
    EXPECT_FALSE(frame.toolWindow(285)->isVisible());
    EXPECT_TRUE(frame.toolBar(1004)->isVisible());
    EXPECT_TRUE(designerBarsHidden(frame));
    EXPECT_EQ(ui.hints.size(), 0u) << "the views are updated through the frame, not the core";
}

TEST(ViewerMode, RestartStopsAtACancelledSaveQuestion)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    frame.show();
    setModifiedFlag(true);
    ui.answers.push_back(MsgResult::Cancel);
    EXPECT_FALSE(frame.restartProgram());
    EXPECT_EQ(ui.count(221), 1);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(isModified());

    // Large toolbar, cancelled again: the message and the layout flag, but no restart.
    ui.answers.push_back(MsgResult::Ok);
    // Answers are taken in order: Ok for message 2, then this Cancel for the save question, as the
    // document is still modified.
    ui.answers.push_back(MsgResult::Cancel);
    bLargeToolbar = true;
    frame.commandAction(32969)->trigger();
    EXPECT_EQ(ui.count(2), 1) << "shown even when the size does not change";
    EXPECT_TRUE(g_toolbarLayoutReset);
    EXPECT_TRUE(frame.isVisible());
    g_toolbarLayoutReset = false;
}

TEST(ViewerMode, ChoosingTheCurrentLanguageChangesNothing)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    iUI_Language = 0;
    // Set before trigger(), which would otherwise block in the modal dialog; accepting it
    // untouched keeps language 0.
    onNextModal([](QDialog* dialog) { dialog->accept(); });
    frame.commandAction(33001)->trigger();
    EXPECT_EQ(ui.count(17), 0);
    EXPECT_EQ(iUI_Language, 0);
}
