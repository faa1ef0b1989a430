#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/settings/Options.h"
#include "core/ui/FileDialogs.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "workfile/SaveWorkFile.h"

namespace fs = std::filesystem;

namespace {

class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        folder = makeTempFolder("save");
    }
    void TearDown() override
    {
        g_saveFileDialog = {};
        resetShellState();
    }
    fs::path folder;
    RecordingCoreUi ui;
};

} // namespace

TEST_F(FileCommandsTest, BackupsKeepEachPreviousFile)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    bBackUpOldFile = true;
    const fs::path target = folder / "model.zdk";
    ASSERT_TRUE(saveDocumentTo(frame, target.string(), false));
    EXPECT_FALSE(fs::exists(folder / "model_0000.zdk"));
    const std::string first = readAll(target);
    g_pGFdoc->modelScale = 20.0;
    ASSERT_TRUE(saveDocumentTo(frame, target.string(), false));
    const std::string second = readAll(target);
    ASSERT_NE(first, second);
    g_pGFdoc->modelScale = 30.0;
    ASSERT_TRUE(saveDocumentTo(frame, target.string(), false));
    EXPECT_EQ(readAll(folder / "model_0000.zdk"), first);
    EXPECT_EQ(readAll(folder / "model_0001.zdk"), second);
    EXPECT_FALSE(fs::exists(folder / "model_0002.zdk"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("model - Plivota Doderore 6"));
    EXPECT_TRUE(g_pGFdoc->hasWorkFilePath);
    EXPECT_EQ(g_pGFdoc->documentPath, target.string());

    // A locked copy (read-only export) makes no backup and leaves the document as it was.
    setModifiedFlag(true);
    ASSERT_TRUE(saveWorkFile(*g_pGFdoc, target, true));
    EXPECT_FALSE(fs::exists(folder / "model_0002.zdk"));
    EXPECT_TRUE(isModified());
    EXPECT_EQ(g_pGFdoc->documentPath, target.string());

    // Without the option no backup is made.
    bBackUpOldFile = false;
    ASSERT_TRUE(saveDocumentTo(frame, target.string(), false));
    EXPECT_FALSE(fs::exists(folder / "model_0002.zdk"));
    EXPECT_EQ(nextBackupPath(target), folder / "model_0002.zdk");
}

TEST_F(FileCommandsTest, FailedWriteChangesNothing)
{
    CMainFrame frame;
    const auto cube = writeUnitCubeObj(folder);
    ASSERT_TRUE(frame.document().openDocumentPath(cube.string()));
    setModifiedFlag(true);
    const fs::path blocked = folder / "blocked.zdk";
    fs::create_directory(blocked); // a folder where the file should go
    ui.messages.clear();
    EXPECT_FALSE(saveDocumentTo(frame, blocked.string(), false));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error: File write failed");
    EXPECT_TRUE(isModified());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("cube - Plivota Doderore 6"));
    EXPECT_EQ(g_pGFdoc->documentPath, cube.string());
    EXPECT_FALSE(g_pGFdoc->hasWorkFilePath);
    EXPECT_TRUE(fs::is_directory(blocked));
}

TEST_F(FileCommandsTest, SaveAsProposalAndSaveOfANewDocument)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder, "scan.tmp.obj").string()));
    std::vector<SaveDialogRequest> requests;
    std::string answer;
    g_saveFileDialog = [&](QWidget*, const SaveDialogRequest& r) {
        requests.push_back(r);
        return answer;
    };
    frame.updateCommandStates();
    // Save of a document that never was a work file runs Save As.
    ASSERT_TRUE(frame.runCommand(32820));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].defaultName, "No Title.zdk");
    EXPECT_EQ(requests[0].filter, "Plivota Doderore File (*.zdk)|*.zdk||");
    EXPECT_EQ(requests[0].defaultExtension, "zdk");
    EXPECT_EQ(requests[0].folder, folder.string() + "/");

    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder, "box.obj").string()));
    answer = (folder / "box.zdk").string();
    ASSERT_TRUE(frame.runCommand(32821));
    EXPECT_EQ(requests.back().defaultName, "box.zdk");
    EXPECT_TRUE(fs::exists(folder / "box.zdk"));
    EXPECT_TRUE(g_pGFdoc->hasWorkFilePath);
    // Now Save writes without asking.
    const size_t asked = requests.size();
    setModifiedFlag(true);
    ASSERT_TRUE(frame.runCommand(32820));
    EXPECT_EQ(requests.size(), asked);
    EXPECT_FALSE(isModified());

    // The save question: a cancelled Save As counts as Cancel.
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder, "new.obj").string()));
    setModifiedFlag(true);
    answer.clear();
    ui.answers = {MsgResult::Yes};
    EXPECT_FALSE(frame.document().saveModified());
    EXPECT_TRUE(isModified());
}

TEST_F(FileCommandsTest, ViewerModeWritesNothing)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    g_pGFdoc->hasWorkFilePath = true;
    g_pGFdoc->documentPath = (folder / "viewer.zdk").string();
    viewerMode = true;
    EXPECT_TRUE(saveDocumentTo(frame, g_pGFdoc->documentPath, false));
    EXPECT_TRUE(saveWorkFile(*g_pGFdoc, folder / "viewer.zdk", false));
    EXPECT_FALSE(fs::exists(folder / "viewer.zdk"));
}

// Save of a file the program ships (the quick-start guide beside the program) asks for a new
// name in the user's documents folder, as Save As does, and leaves the shipped file as it was.
TEST_F(FileCommandsTest, SaveOfAShippedFileActsAsSaveAs)
{
    const ShippedFolder shipped("templates-save-test");
    const fs::path& documents = shipped.documents;
    const fs::path guide = shipped.path / "guide.zdk";
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
        ASSERT_TRUE(saveDocumentTo(frame, guide.string(), false));
    }
    const std::string before = readAll(guide);
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(guide.string()));
    ASSERT_TRUE(g_pGFdoc->hasWorkFilePath);
    std::vector<SaveDialogRequest> requests;
    std::string answer;
    g_saveFileDialog = [&](QWidget*, const SaveDialogRequest& r) {
        requests.push_back(r);
        return answer;
    };
    frame.updateCommandStates();
    g_pGFdoc->modelScale = 20.0;
    setModifiedFlag(true);
    for (const int command : {32820, 32821}) { // Save, Save As: both ask, cancelled
        SCOPED_TRACE(command);
        requests.clear();
        ASSERT_TRUE(frame.runCommand(command));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].defaultName, "guide.zdk");
        EXPECT_EQ(requests[0].folder, documents.string());
        EXPECT_EQ(readAll(guide), before);
        EXPECT_TRUE(isModified());
    }
    // Saved elsewhere, Save writes that file without asking.
    answer = (documents / "guide.zdk").string();
    requests.clear();
    ASSERT_TRUE(frame.runCommand(32820));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(fs::exists(documents / "guide.zdk"));
    ASSERT_TRUE(frame.runCommand(32820));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(readAll(guide), before);
}

// Yes to the save question (quit, opening another file) makes the same choice as Save: a file the
// program ships is saved under a new name, asked in the user's documents folder. Cancel there
// cancels the quit or the open, and the shipped file stays as it was.
TEST_F(FileCommandsTest, SaveQuestionOfAShippedFileAsksForANewName)
{
    const ShippedFolder shipped("templates-question-test");
    const fs::path& documents = shipped.documents;
    const fs::path guide = shipped.path / "guide.zdk";
    const fs::path other = writeUnitCubeObj(folder, "other.obj");
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
        ASSERT_TRUE(saveDocumentTo(frame, guide.string(), false));
    }
    const std::string before = readAll(guide);
    std::vector<SaveDialogRequest> requests;
    std::string answer;
    g_saveFileDialog = [&](QWidget*, const SaveDialogRequest& r) {
        requests.push_back(r);
        return answer;
    };
    struct Case {
        const char* what;
        std::function<void(CMainFrame&)> run;
        std::function<bool(CMainFrame&)> wentOn; // whether the quit or the open took place
    };
    const std::vector<Case> cases = {
        {"quit", [](CMainFrame& f) { f.runCommand(57665); }, [](CMainFrame& f) { return !f.isVisible(); }},
        {"open another file", [&](CMainFrame& f) { f.document().openDocumentFile(other.string()); },
         [&](CMainFrame&) { return g_pGFdoc->documentPath == other.string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMainFrame frame;
        frame.show();
        ASSERT_TRUE(frame.document().openDocumentPath(guide.string()));
        frame.updateCommandStates();
        g_pGFdoc->modelScale = 20.0;
        setModifiedFlag(true);

        // Save As cancelled: nothing written, nothing closed or replaced.
        requests.clear();
        answer.clear();
        ui.answers = {MsgResult::Yes};
        c.run(frame);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].defaultName, "guide.zdk");
        EXPECT_EQ(requests[0].folder, documents.string());
        EXPECT_FALSE(c.wentOn(frame));
        EXPECT_EQ(g_pGFdoc->documentPath, guide.string());
        EXPECT_TRUE(isModified());
        EXPECT_EQ(readAll(guide), before);

        // A new name: written there, and the quit or the open goes on.
        const fs::path copy = documents / (std::string(c.what) + ".zdk");
        answer = copy.string();
        ui.answers = {MsgResult::Yes};
        c.run(frame);
        EXPECT_EQ(requests.size(), 2u);
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_TRUE(c.wentOn(frame));
        EXPECT_EQ(readAll(guide), before);
    }
}

