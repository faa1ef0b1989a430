#pragma once

// A test of the program's own window: shown at 1200 x 800 over a fresh shell state, with a
// temporary folder, every modal dialog answered, messages recorded, and the addresses the
// window asks the browser to open kept in `urls` (the browser opens them while browserOpens).

#include <QCheckBox>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/ui/ShellHooks.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ProgramWindow.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

class ProgramWindowTest : public ::testing::Test {
protected:
    explicit ProgramWindowTest(const char* folderPrefix) : folderPrefix_(folderPrefix) {}

    // What a test sets up before the window is made (settings the window reads at start).
    virtual void beforeWindow() {}

    void SetUp() override
    {
        resetShellState();
        folder = makeTempFolder(folderPrefix_);
        beforeWindow();
        setUrlOpener([this](const QUrl& url) {
            urls.push_back(url);
            return browserOpens;
        });
        frame = createProgramWindow();
        frame->resize(1200, 800);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override
    {
        frame.reset();
        setUrlOpener({});
        resetShellState();
    }

    // Opens the model through the open routine, its dialogs accepted.
    void openModel(const std::filesystem::path& model)
    {
        answerer.accept = true;
        ASSERT_TRUE(frame->document().openDocumentPath(model.string()));
        answerer.accept = false;
        frame->updateCommandStates();
    }
    // The same, then the Unfold command; the document counts as unmodified afterwards.
    void openAndUnfold(const std::filesystem::path& model)
    {
        openModel(model);
        answerer.accept = true;
        frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(32781));
        ASSERT_TRUE(g_pGFdoc->pattern);
        answerer.accept = false;
        setModifiedFlag(false);
        frame->updateCommandStates();
    }

    std::filesystem::path folder;
    RecordingCoreUi ui;
    DialogAnswerer answerer;
    std::vector<QUrl> urls;
    bool browserOpens = true;
    std::unique_ptr<CMainFrame> frame;

private:
    const char* folderPrefix_;
};
