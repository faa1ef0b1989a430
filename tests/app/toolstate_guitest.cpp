// The tools' hover and pick marks in the real main window with its pattern view: every change
// of the document (a new document, Undo Unfold, Undo) leaves none of them behind.

#include <QCheckBox>
#include <QDialog>
#include <gtest/gtest.h>

#include <typeinfo>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/ui/ViewHost.h"
#include "patternview/EditModes.h"
#include "patternview/ui/VuzovuduView.h"
#include "patternview/ui/VuzovuduViewPane.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

class ToolStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        registerVuzovuduViewPane();
        folder = makeTempFolder("toolstate");
    }
    void TearDown() override { resetShellState(); }
    // Opens the unit cube and unfolds it in the automatic mode.
    void openAndUnfold(CMainFrame& frame)
    {
        ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
        frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        frame.updateCommandStates();
        ASSERT_TRUE(frame.runCommand(32781));
        ASSERT_TRUE(g_pGFdoc->pattern);
    }
    std::filesystem::path folder;
    RecordingCoreUi ui;
};

} // namespace

// Each change of the document leaves no tool's hover or pick marks behind, and the pattern view's
// tool object is the one of the tool now chosen.
TEST_F(ToolStateTest, DocumentChangesClearEveryToolsHoverAndPickState)
{
    struct Tool {
        int command;
        int mode;
    };
    const Tool tools[] = {{32812, 2}, {32826, 3}, {32839, 4}, {32858, 6}, {32879, 7}, {32944, 8}};
    enum class Change { NewDocument, UndoUnfold, Undo };
    const std::pair<Change, const char*> changes[] = {
        {Change::NewDocument, "new document"}, {Change::UndoUnfold, "Undo Unfold"}, {Change::Undo, "Undo"}};
    const std::filesystem::path other = writeUnitCubeObj(folder, "other.obj");
    for (const auto& [change, changeName] : changes)
        for (const Tool& tool : tools) {
            SCOPED_TRACE(std::string(changeName) + ", tool " + std::to_string(tool.mode));
            resetShellState();
            CMainFrame frame;
            openAndUnfold(frame);
            frame.updateCommandStates();
            ASSERT_TRUE(frame.runCommand(tool.command));
            ASSERT_EQ(g_editMode, tool.mode);
            CVuzovuduView* view = CVuzovuduView::instance();
            ASSERT_NE(view, nullptr);
            PatternViewState& state = view->state();
            ASSERT_NE(state.currentTool, nullptr);

            // What a hover and a press of the tool leave in the view.
            TKpart* part = g_pGFdoc->pattern->parts.front();
            ViewInteractionState& s = state.interaction;
            s.hoverEdge = s.markedEdge = part->edges.front();
            s.hoverHalfEdge = part->edges.front()->thisSide;
            s.highlightChain = {part->edges.front()->thisSide};
            s.highlightElements = {part};
            s.rotationElement = part;
            s.rotationActivePart = part;
            s.rotationArmShown = true;
            s.vertexHoverShown = false;
            s.elementJustAdded = part;
            part->faces.front()->highlighted = true;

            switch (change) {
            case Change::NewDocument:
                ASSERT_TRUE(frame.document().openDocumentPath(other.string()));
                frame.updateCommandStates();
                ASSERT_TRUE(frame.runCommand(32781));
                break;
            case Change::UndoUnfold:
                onNextModal([](QDialog* dialog) { dialog->accept(); });
                ASSERT_TRUE(frame.runCommand(32782));
                break;
            case Change::Undo:
                g_pGFdoc->pushUndo(kUndoPatternEdit);
                frame.updateCommandStates();
                ASSERT_TRUE(frame.runCommand(32849));
                break;
            }

            const std::unique_ptr<IEditMode> expected = createEditMode(g_editMode, &state);
            if (expected == nullptr)
                EXPECT_EQ(state.currentTool, nullptr) << "tool " << g_editMode;
            else {
                ASSERT_NE(state.currentTool, nullptr) << "tool " << g_editMode;
                const IEditMode &current = *state.currentTool, &wanted = *expected;
                ASSERT_TRUE(typeid(current) == typeid(wanted)) << "tool " << g_editMode;
            }
            EXPECT_EQ(s.hoverEdge, nullptr);
            EXPECT_EQ(s.markedEdge, nullptr);
            EXPECT_EQ(s.hoverHalfEdge, nullptr);
            EXPECT_TRUE(s.highlightChain.empty());
            EXPECT_TRUE(s.highlightElements.empty());
            EXPECT_EQ(s.rotationElement, nullptr);
            EXPECT_EQ(s.rotationActivePart, nullptr);
            EXPECT_FALSE(s.rotationArmShown);
            EXPECT_TRUE(s.vertexHoverShown);
            EXPECT_EQ(s.elementJustAdded, nullptr);
            for (const CModelObject* object : g_pGFdoc->model->objects)
                for (const CFace* face : object->faces)
                    EXPECT_FALSE(face->highlighted);
        }
}
