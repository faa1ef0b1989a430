#include <QDialog>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/FlapEditing.h"
#include "patternview/PatternPicker.h"
#include "patternview/ui/FlapToolWindow.h"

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

} // namespace
