#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/StatusPane.h"
#include "app/ViewPanes.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/FlapEditing.h"
#include "patternview/PatternPicker.h"
#include "patternview/ui/FlapToolWindow.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"

namespace {

// A document with a model and a pattern, the flap tool window installed, tool 1.
struct ToolScene {
    ToolScene()
    {
        resetOptionsToDefaults();
        iLengthUnitID = 0;
        g_editMode = 1;
        flapToolSettings() = FlapToolSettings{};
        registerFlapToolWindow();
        delete g_pGFdoc;
        g_pGFdoc = new GFdoc;
        g_pGFdoc->model = new CModel;
        g_pGFdoc->pattern = new CPattern;
    }
    ~ToolScene()
    {
        delete g_pGFdoc;
        g_pGFdoc = nullptr;
        setToolWindowFactory(293, {});
        g_editMode = 1;
        viewerMode = false;
        flapToolSettings() = FlapToolSettings{};
        resetOptionsToDefaults();
    }
};

TEST(ToolCommands, TheToolCommandsSwitchAndFlapsChosenAgainTogglesItsWindow)
{
    ToolScene scene;
    CMainFrame frame;
    frame.updateCommandStates();
    auto* flaps = qobject_cast<CFlapToolDialog*>(frame.toolWindow(293));
    ASSERT_NE(flaps, nullptr);
    EXPECT_FALSE(flaps->isVisible());
    EXPECT_TRUE(frame.runCommand(32812));
    EXPECT_EQ(g_editMode, 2);
    EXPECT_TRUE(flaps->isVisible());
    EXPECT_EQ(flapToolSettings().subMode, kFlapSubModePosition);
    frame.updateCommandStates();
    EXPECT_TRUE(frame.runCommand(32812));
    EXPECT_EQ(g_editMode, 2);
    EXPECT_EQ(flapToolSettings().subMode, kFlapSubModeShape);
    EXPECT_TRUE(flaps->shapePanel()->isVisible());
    EXPECT_TRUE(frame.runCommand(32826));
    EXPECT_EQ(g_editMode, 3);
    EXPECT_FALSE(flaps->isVisible());
    // Its close box returns to Select and Move.
    EXPECT_TRUE(frame.runCommand(32812));
    flaps->close();
    EXPECT_EQ(g_editMode, 1);
}

TEST(ToolCommands, TheLengthUnitCommandsConvertTheFlapHeight)
{
    ToolScene scene;
    CMainFrame frame;
    auto* flaps = qobject_cast<CFlapToolDialog*>(frame.toolWindow(293));
    ASSERT_NE(flaps, nullptr);
    EXPECT_EQ(flapToolSettings().shape.heightText, "5");
    EXPECT_TRUE(frame.runCommand(32964));
    EXPECT_EQ(iLengthUnitID, 1);
    EXPECT_EQ(flapToolSettings().shape.heightText, "0.197");
    EXPECT_TRUE(frame.runCommand(32964)); // already inches: nothing converts twice
    EXPECT_EQ(flapToolSettings().shape.heightText, "0.197");
    EXPECT_TRUE(frame.runCommand(32962));
    EXPECT_EQ(iLengthUnitID, 0);
    EXPECT_EQ(flapToolSettings().shape.heightText, "5");
}

// The Model Edit window of Simple Shape Editing as the program makes it: the tool follows the
// ticked button however it was ticked (a click, or an assistive technology's toggle action or
// setChecked), the status bar names the tool chosen, and no tool once the window is closed.
TEST(ToolCommands, ShapeEditToolFollowsItsButtonAndClosingEndsItsHint)
{
    installProgramToolWindows();
    resetOptionsToDefaults();
    delete g_pGFdoc;
    g_pGFdoc = new GFdoc;
    g_pGFdoc->model = new CModel;
    g_modelEditMode = 0;
    g_shapeEditTool = 0;
    {
        CMainFrame frame;
        frame.updateCommandStates();
        const auto* pane = frame.findChild<StatusMessagePane*>(QStringLiteral("status_pane0"));
        ASSERT_NE(pane, nullptr);
        const auto hint = [](int id) { return QString::fromStdString(loadString(id)); };
        ASSERT_TRUE(frame.runCommand(32836));
        QWidget* window = frame.toolWindow(176);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(g_modelEditMode, 4);
        EXPECT_EQ(pane->message().toStdString(), hint(271).toStdString()) << "Move Vertex";
        const auto radio = [window](int id) { return window->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(id)); };

        // A screen reader's toggle action on Divide Edge.
        QAccessibleInterface* divide = QAccessible::queryAccessibleInterface(radio(1146));
        ASSERT_NE(divide, nullptr);
        ASSERT_NE(divide->actionInterface(), nullptr);
        ASSERT_TRUE(divide->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        divide->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(radio(1146)->isChecked());
        EXPECT_EQ(g_shapeEditTool, 3);
        EXPECT_EQ(pane->message().toStdString(), hint(269).toStdString());
        // Ticked as the accessibility bridge sets a checked state.
        radio(1143)->setChecked(true);
        EXPECT_EQ(g_shapeEditTool, 1);
        EXPECT_EQ(pane->message().toStdString(), hint(270).toStdString());
        // And by the mouse.
        QTest::mouseClick(radio(1147), Qt::LeftButton);
        EXPECT_EQ(g_shapeEditTool, 4);
        EXPECT_EQ(pane->message().toStdString(), hint(272).toStdString());

        // Close ends the mode; the status bar follows once the program is idle.
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(g_modelEditMode, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->message() == hint(261); }, kEventWaitMs))
            << pane->message().toStdString();
    }
    delete g_pGFdoc;
    g_pGFdoc = nullptr;
    g_shapeEditTool = 0;
    resetOptionsToDefaults();
}

} // namespace
