// The modified mark in the program's own window: every edit marks the document, File Open then
// asks "Save changes?", and going back to the saved state clears the mark again. Also the merge
// of a second work file as one undo step and the tool windows that Undo Unfold closes.

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/ui/FileDialogs.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ProgramWindow.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "workfile/SaveWorkFile.h"

namespace fs = std::filesystem;

namespace {

// Drives the program window by command numbers, keys and mouse events, and compares isModified()
// with what Ctrl+O does. The fixture first saves two work files, one without and one with a
// pattern; a test opens one of them, edits it and checks the mark, usually also after Undo and
// Redo. The table's rows are pairs of functions that receive the fixture by reference and work
// through its helpers. The document is read through the global g_pGFdoc and the file dialogs are
// replaced through global hooks, so state is reset around each test and hooks must be set before
// the command that uses them.
class ModifiedMark : public ::testing::Test {
public: // the edits of the table below use the helpers
    void SetUp() override
    {
        // The reset comes before the window is created, and the work files come last because
        // making them runs commands on the shown window. A fatal failure in here makes GoogleTest
        // skip the test body.
        resetShellState();
        folder = makeTempFolder("mark");
        frame = createProgramWindow();
        frame->resize(1200, 800);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        makeWorkFiles();
    }
    void TearDown() override
    {
        // The hooks go first: one set by ctrlOAsksToSave() captures this fixture, and an assertion
        // that left a test early may have left another in place. The window is destroyed before
        // the shell state is reset.
        g_openFileDialog = {};
        g_saveFileDialog = {};
        frame.reset();
        resetShellState();
    }

    // The model saved once as it was opened and once unfolded (the dialogs of the open accepted).
    void makeWorkFiles()
    {
        const fs::path model = writeTwoCubes(folder, "paper");
        DialogAnswerer answerer;
        ASSERT_TRUE(frame->document().openDocumentPath(model.string()));
        modelFile = folder / "model.zdk";
        ASSERT_TRUE(saveWorkFile(*g_pGFdoc, modelFile, false));
        // The box is ticked and the command states refreshed before 32781, the command that makes
        // the pattern. The "Unfold" row goes through the same steps on the file that has none.
        frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(32781));
        ASSERT_NE(g_pGFdoc->pattern, nullptr);
        // Other checks build on this count: merging the pattern file into itself must give 2 + 2 =
        // 4 parts.
        ASSERT_EQ(g_pGFdoc->pattern->parts.size(), 2u);
        // The second save has to follow the unfolding. The file saved before it holds no pattern,
        // and the rows and rounds that start from the bare model rely on that.
        patternFile = folder / "pattern.zdk";
        ASSERT_TRUE(saveWorkFile(*g_pGFdoc, patternFile, false));
        answerer.enabled = false;
    }

    // Opens a work file as File Open does.
    void open(const fs::path& path)
    {
        // A failed assertion leaves only this helper, not the test that called it; the same holds
        // for run().
        ASSERT_TRUE(frame->document().openDocumentPath(path.string()));
        frame->updateCommandStates();
        QCoreApplication::processEvents();
    }

    // Ctrl+O: whether the save question came before the file dialog (it is cancelled).
    bool ctrlOAsksToSave()
    {
        // Messages of earlier steps are dropped so that count(221) below sees only the save
        // question of this attempt.
        ui.messages.clear();
        // Cancel ends File Open at the question, so the edited document stays open and the caller
        // can still undo the edit.
        ui.answers = {MsgResult::Cancel};
        openDialogs = 0;
        g_openFileDialog = [this](QWidget*, const OpenDialogRequest&) {
            ++openDialogs;
            return std::string();
        };
        frame->activateWindow();
        // The key goes to the widget that has the focus, as a typed one would, or to the window
        // when no widget has it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
        QCoreApplication::processEvents();
        if (openDialogs + ui.count(221) == 0) // the key did not reach the window's shortcut
            frame->runCommand(57601);
        // An unmarked document never asks, so the Cancel answer would otherwise remain for a later
        // question. The hook is removed for the same reason.
        ui.answers.clear();
        g_openFileDialog = {};
        EXPECT_EQ(openDialogs + ui.count(221), 1) << "File Open either asks or shows its dialog";
        // On a marked document the question is counted once and the dialog not at all, which gives
        // true. On an unmarked one openDialogs is 1 and the count is 0, which gives false. A sum
        // of 2 would mean that Cancel did not stop the open, and fails above.
        return ui.count(221) == 1;
    }

    void run(int command)
    {
        // The states are refreshed before the command so that it is judged by the current
        // document, and again afterwards so that callers read up-to-date enabled flags.
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(command)) << command;
        frame->updateCommandStates();
        QCoreApplication::processEvents();
    }
    void undo(int times)
    {
        // Each step goes through run(), so an Undo that is refused fails with its command number
        // instead of passing unnoticed.
        for (int i = 0; i < times; ++i) run(32849);
    }
    bool undoEnabled()
    {
        frame->updateCommandStates();
        return frame->commandAction(32849)->isEnabled();
    }

    QWidget* pane2D() { return frame->pane(1); }
    PatternViewState& view() { return CVuzovuduView::instance()->state(); }
    // Looks the part up afresh on each call, because opening a file or undoing an unfold replaces
    // the pattern. It needs an open pattern, and at() throws for an index out of range.
    TKpart* part(std::size_t i) { return g_pGFdoc->pattern->parts.at(i); }

    // Sends the event straight to the 2D pane. `button` is the one that changed and `buttons`
    // those held afterwards: a move passes NoButton as the first, a release passes NoButton as the
    // second.
    void mouse(QEvent::Type type, const QPoint& point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* view = pane2D();
        QMouseEvent e(type, QPointF(point), view->mapToGlobal(QPointF(point)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
        QCoreApplication::processEvents();
    }

    // A side of a part that is cut (it has a partner in another place of the pattern), in
    // window coordinates at its middle.
    QPoint cutSideMiddle()
    {
        for (TKpart* p : g_pGFdoc->pattern->parts)
            for (CFace* face : p->faces)
                for (CHalfEdge* h : face->corners)
                    if (h->partner != nullptr && h->joined == nullptr) {
                        // Corner positions are relative to their part, so the part's own position
                        // is added. A part at (100, 50) with a side from (0, 0) to (20, 0) gives
                        // the page point (110, 50), which is then turned into window coordinates.
                        const qvx::Vec2 a = h->pos2D, b = h->next->pos2D;
                        return view().pageToScreen({p->x + (a.x + b.x) / 2.0, p->y + (a.y + b.y) / 2.0});
                    }
        // This failure is not fatal: the caller goes on with the point (0, 0).
        ADD_FAILURE() << "no cut side";
        return {};
    }

    fs::path writePicture(const char* name)
    {
        QImage image(16, 16, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled. The format of the saved file
        // follows from the suffix of the name.
        image.fill(Qt::darkCyan);
        const fs::path path = folder / name;
        image.save(QString::fromStdString(path.string()));
        return path;
    }

    fs::path folder, modelFile, patternFile;
    RecordingCoreUi ui;
    std::unique_ptr<CMainFrame> frame;
    // Counted by the hook that ctrlOAsksToSave() installs, and set to 0 at the start of each call.
    int openDialogs = 0;
};

// How a row's edit is taken back: by Undo (so many steps), by an edit back to the saved values,
// or not at all (the command cannot be undone).
struct EditCase {
    const char* name;
    bool onPattern; // the saved file has a pattern
    // Takes the base fixture as its argument, so a row can use only the public helpers.
    std::function<void(ModifiedMark&)> edit;
    std::function<void(ModifiedMark&)> back; // null: the edit cannot be taken back
};

class ModifiedMarkTable : public ModifiedMark {
protected:
    // Every edit of the table, each on a freshly opened work file.
    std::vector<EditCase> cases()
    {
        // The rows run in this order in one window. What a row leaves open or installed outside
        // the document is still there for the next one.
        return {
            {"arrow nudge", true,
             [](ModifiedMark& t) {
                 t.run(33008); // Select All
                 t.pane2D()->setFocus();
                 // Each key press is an undo step of its own, so eight presses need undo(8).
                 // Select All adds no step.
                 for (int i = 0; i < 8; ++i) QTest::keyClick(t.pane2D(), Qt::Key_Right);
             },
             [](ModifiedMark& t) { t.undo(8); }},
            {"drag", true,
             [](ModifiedMark& t) {
                 t.run(32829); // select and move
                 const QPoint from = t.view().pageToScreen(t.part(0)->centre());
                 const QPoint to = from + QPoint(40, 30);
                 t.mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
                 t.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
                 // Moves in four parts, since a drag arrives as several events. With QPoint's
                 // rounding the offsets are (10, 8), (20, 15), (30, 23) and (40, 30). The whole
                 // drag must still be one undo step.
                 for (int k = 1; k <= 4; ++k)
                     t.mouse(QEvent::MouseMove, from + (to - from) * k / 4, Qt::NoButton, Qt::LeftButton);
                 t.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
             },
             [](ModifiedMark& t) { t.undo(1); }},
            {"rotate", true,
             [](ModifiedMark& t) {
                 // The rotation works on the selection, so everything is selected first. One Undo
                 // is enough for both commands, because selecting is not a step.
                 t.run(33008);
                 t.run(32941); // rotate 90 degrees
             },
             [](ModifiedMark& t) { t.undo(1); }},
            {"flap", true,
             [](ModifiedMark& t) {
                 t.run(32812); // flap tool
                 const QPoint side = t.cutSideMiddle();
                 t.mouse(QEvent::MouseMove, side, Qt::NoButton, Qt::NoButton);
                 t.mouse(QEvent::MouseButtonPress, side, Qt::RightButton, Qt::RightButton);
                 t.mouse(QEvent::MouseButtonRelease, side, Qt::RightButton, Qt::NoButton);
                 auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 ASSERT_NE(menu, nullptr) << "the flap menu of a cut side";
                 QAction* swap = menu->findChild<QAction*>(QStringLiteral("cmd_32881"));
                 // findChild sees only actions owned by the menu. An action that belongs to
                 // another object is merely listed in it, so the menu's list is searched by object
                 // name as well.
                 if (swap == nullptr)
                     for (QAction* action : menu->actions())
                         if (action->objectName() == QStringLiteral("cmd_32881")) swap = action;
                 ASSERT_NE(swap, nullptr);
                 menu->hide();
                 swap->trigger();
                 QCoreApplication::processEvents();
             },
             [](ModifiedMark& t) { t.undo(1); }},
            {"join", true,
             [](ModifiedMark& t) {
                 // Has to be arranged before the command: the dialog is modal and run() does not
                 // return until it is closed.
                 onNextModal([](QDialog* dialog) { dialog->accept(); });
                 t.run(32899); // Join Nearby Edges
             },
             [](ModifiedMark& t) { t.undo(1); }},
            {"text", true,
             [](ModifiedMark& t) {
                 const fs::path note = t.folder / "note.txt";
                 writeAll(note, "glue here\n");
                 // Unlike openDocumentPath in open(), this adds the file to the open document, as
                 // one step that Undo removes.
                 t.frame->document().openDocumentFile(note.string()); // a dropped text file
             },
             [](ModifiedMark& t) { t.undo(1); }},
            {"image", true,
             [](ModifiedMark& t) { t.frame->document().openDocumentFile(t.writePicture("dropped.png").string()); },
             [](ModifiedMark& t) { t.undo(1); }},
            {"part list rename", true,
             [](ModifiedMark& t) {
                 t.run(32858); // part list tool
                 QWidget* list = t.frame->toolWindow(288);
                 ASSERT_NE(list, nullptr);
                 ASSERT_TRUE(list->isVisible());
                 QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("ctl_1131")), Qt::LeftButton);
                 onNextModal([](QDialog* dialog) {
                     dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1200"))->setText(QStringLiteral("leaf#"));
                     dialog->accept();
                 });
                 QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("ctl_1197")), Qt::LeftButton);
                 // rfind with position 0 matches only at the start, so this asks whether the name
                 // begins with "leaf" and leaves the rest of it open.
                 EXPECT_EQ(t.part(0)->name.rfind("leaf", 0), 0u);
             },
             [](ModifiedMark& t) { t.undo(1); }},
            {"Undo Unfold", true,
             [](ModifiedMark& t) {
                 onNextModal([](QDialog* dialog) { dialog->accept(); });
                 t.run(32782);
                 EXPECT_EQ(g_pGFdoc->pattern, nullptr);
             },
             nullptr},
            {"Unfold", false,
             [](ModifiedMark& t) {
                 t.frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
                 t.run(32781);
                 EXPECT_NE(g_pGFdoc->pattern, nullptr);
             },
             nullptr},
            {"Set Scale", true,
             [](ModifiedMark& t) {
                 onNextModal([](QDialog* dialog) {
                     dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1020"))->setText(QStringLiteral("20"));
                     dialog->accept();
                 });
                 t.run(32876);
             },
             [](ModifiedMark& t) { t.undo(1); }},
            {"mirror", true, [](ModifiedMark& t) { t.run(32802); }, [](ModifiedMark& t) { t.undo(1); }},
            {"object list", true,
             [](ModifiedMark& t) {
                 t.run(32832);
                 QWidget* list = t.frame->toolWindow(101);
                 ASSERT_NE(list, nullptr);
                 QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("ctl_1133")), Qt::LeftButton); // hide all
             },
             [](ModifiedMark& t) {
                 // No Undo is used here. The opposite button restores the saved visibility, and
                 // the mark has to clear from that alone.
                 QTest::mouseClick(t.frame->toolWindow(101)->findChild<QPushButton*>(QStringLiteral("ctl_1131")),
                                   Qt::LeftButton); // show all again
             }},
            {"texture window", true,
             [](ModifiedMark& t) {
                 const std::string picture = t.writePicture("texture.png").string();
                 g_openFileDialog = [picture](QWidget*, const OpenDialogRequest&) { return picture; };
                 t.run(32833);
                 QWidget* materials = t.frame->toolWindow(102);
                 ASSERT_NE(materials, nullptr);
                 // The first material is selected before the button is pressed, because the check
                 // below reads material 0.
                 materials->findChild<QListWidget*>(QStringLiteral("ctl_1086"))->setCurrentRow(0);
                 QTest::mouseClick(materials->findChild<QPushButton*>(QStringLiteral("ctl_1088")), Qt::LeftButton);
                 g_openFileDialog = {};
                 EXPECT_NE(g_pGFdoc->model->materials.at(0)->textureImage, nullptr);
             },
             [](ModifiedMark& t) {
                 QTest::mouseClick(t.frame->toolWindow(102)->findChild<QPushButton*>(QStringLiteral("ctl_1089")),
                                   Qt::LeftButton); // remove the texture again
             }},
            {"merge", true,
             [](ModifiedMark& t) {
                 const std::string second = t.patternFile.string();
                 g_openFileDialog = [second](QWidget*, const OpenDialogRequest&) { return second; };
                 t.run(32841);
                 g_openFileDialog = {};
                 EXPECT_EQ(g_pGFdoc->pattern->parts.size(), 4u);
             },
             [](ModifiedMark& t) { t.undo(1); }},
        };
    }
};

} // namespace

TEST_F(ModifiedMarkTable, EveryEditMarksTheDocumentAndGoingBackClearsTheMark)
{
    for (const EditCase& c : cases()) {
        SCOPED_TRACE(c.name);
        open(c.onPattern ? patternFile : modelFile);
        // A fatal check: a file that starts out marked would make the rest of the row meaningless,
        // so the whole test ends. The EXPECT checks let the remaining rows run.
        ASSERT_FALSE(isModified());
        EXPECT_FALSE(ctrlOAsksToSave());

        c.edit(*this);
        frame->updateCommandStates();
        EXPECT_TRUE(isModified());
        EXPECT_TRUE(ctrlOAsksToSave());

        if (c.back) {
            c.back(*this);
            EXPECT_FALSE(isModified()) << "back at the saved state";
            EXPECT_FALSE(ctrlOAsksToSave());
            // Redo leaves the saved state again.
            if (undoEnabled() || frame->commandAction(57644)->isEnabled()) {
                // A row taken back by an opposite button may leave nothing to redo, so Redo
                // (57644) runs only while its action is enabled.
                frame->updateCommandStates();
                if (frame->commandAction(57644)->isEnabled()) {
                    run(57644);
                    EXPECT_TRUE(isModified());
                }
            }
        } else {
            // The discarded state cannot come back: Undo has nothing to undo and the mark stays.
            EXPECT_FALSE(undoEnabled());
            // Called directly and not through run(), which asserts success, while here Undo is
            // expected to be disabled. The call must leave the mark as it is.
            frame->runCommand(32849);
            EXPECT_TRUE(isModified());
        }
        // The object list and texture windows stay open after their rows, so they are hidden
        // before the next one. Either may not exist yet.
        QWidget* list = frame->toolWindow(101);
        if (list) list->hide();
        if (QWidget* materials = frame->toolWindow(102)) materials->hide();
    }
}

// A saved document goes through a read-only export, viewer mode and back; its arrow moves then
// mark it as on any other document.
TEST_F(ModifiedMark, ArrowMovesAfterReadOnlyExportAndViewerModeAreMarked)
{
    open(patternFile);
    const std::string copy = (folder / "locked.zdk").string();
    g_saveFileDialog = [copy](QWidget*, const SaveDialogRequest&) { return copy; };
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("ctl_1143"))->setChecked(true); // no password
        dialog->accept();
    });
    run(32840);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_FALSE(isModified());
    // The same command switches viewer mode on and, run again, off.
    run(32956);
    ASSERT_TRUE(viewerMode);
    run(32956);
    ASSERT_FALSE(viewerMode);

    const double x = part(0)->x;
    run(33008);
    pane2D()->setFocus();
    for (int i = 0; i < 8; ++i) QTest::keyClick(pane2D(), Qt::Key_Right);
    // Eight presses of 2 units each move the part by 16, so no key was lost after viewer mode.
    EXPECT_DOUBLE_EQ(part(0)->x, x + 16.0);
    EXPECT_TRUE(isModified());
    EXPECT_TRUE(ctrlOAsksToSave());
}

// Import Additional ZDK is one undo step: Undo takes the merged objects, materials and parts out,
// Redo brings them back.
TEST_F(ModifiedMark, MergeIsOneUndoStep)
{
    for (const bool withPattern : {true, false}) {
        SCOPED_TRACE(withPattern ? "pattern" : "model only");
        open(withPattern ? patternFile : modelFile);
        const std::size_t objects = g_pGFdoc->model->objects.size();
        const std::size_t materials = g_pGFdoc->model->materials.size();
        const std::size_t parts = withPattern ? g_pGFdoc->pattern->parts.size() : 0;
        // The file is merged into itself, so each count must exactly double and Undo must bring
        // back the first numbers.
        const std::string second = (withPattern ? patternFile : modelFile).string();
        g_openFileDialog = [second](QWidget*, const OpenDialogRequest&) { return second; };
        run(32841);
        g_openFileDialog = {};
        ASSERT_EQ(g_pGFdoc->model->objects.size(), 2 * objects);
        EXPECT_EQ(g_pGFdoc->model->materials.size(), 2 * materials);
        if (withPattern) {
            EXPECT_EQ(g_pGFdoc->pattern->parts.size(), 2 * parts);
        }
        EXPECT_TRUE(isModified());
        ASSERT_TRUE(undoEnabled());

        run(32849);
        EXPECT_EQ(g_pGFdoc->model->objects.size(), objects);
        EXPECT_EQ(g_pGFdoc->model->materials.size(), materials);
        if (withPattern) {
            EXPECT_EQ(g_pGFdoc->pattern->parts.size(), parts);
            // Counts alone would not show a face that still points to a part taken out by Undo, so
            // each face's back pointer is compared with the part that lists it.
            for (TKpart* p : g_pGFdoc->pattern->parts)
                for (CFace* face : p->faces) EXPECT_EQ(face->part, p);
        }
        EXPECT_FALSE(isModified());

        run(57644);
        EXPECT_EQ(g_pGFdoc->model->objects.size(), 2 * objects);
        EXPECT_EQ(g_pGFdoc->model->materials.size(), 2 * materials);
        if (withPattern) {
            EXPECT_EQ(g_pGFdoc->pattern->parts.size(), 2 * parts);
        }
        EXPECT_TRUE(isModified());
    }
}

// Undo Unfold switches the 2D tools off: the flap, edge colour and part list windows close.
TEST_F(ModifiedMark, UndoUnfoldClosesTheWindowsOfThe2DTools)
{
    // Pairs of the command that starts a tool and the number of its window: flap, edge colour,
    // part list.
    const std::pair<int, int> tools[] = {{32812, 293}, {32879, 296}, {32858, 288}};
    for (const auto& [command, window] : tools) {
        SCOPED_TRACE(command);
        // Reopened in each round, because the Undo Unfold at the end of the round discards the
        // pattern the next tool needs.
        open(patternFile);
        run(command);
        QWidget* toolWindow = frame->toolWindow(window);
        ASSERT_NE(toolWindow, nullptr);
        ASSERT_TRUE(toolWindow->isVisible());
        onNextModal([](QDialog* dialog) { dialog->accept(); });
        run(32782);
        ASSERT_EQ(g_pGFdoc->pattern, nullptr);
        EXPECT_EQ(g_editMode, 0);
        EXPECT_FALSE(toolWindow->isVisible());
    }
}
