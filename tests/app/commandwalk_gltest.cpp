// Every row of the command table, run in the program's own window with a model open and
// unfolded: a command its rule enables has a handler, and running it changes the document, a
// view, an option, the window, or opens a window or dialog (which this test answers).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/CommandHandlers.h"
#include "app/CommandRules.h"
#include "app/CommandTable.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/settings/SettingsFile.h"
#include "core/ui/ShellHooks.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/SettingsStore.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ProgramWindow.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "view3d/KovrelView.h"

namespace {

// Commands enabled by their rule that are known to do nothing yet: none. A command listed here
// is skipped by the walk, and the walk fails once it starts to act.
const std::set<int> kExpectedGaps = {};

class CommandWalk : public ProgramWindowTest {
protected:
    CommandWalk() : ProgramWindowTest("walk") {}
    void beforeWindow() override
    {
        // Check for Updates asks a port nobody listens on and reports the failure.
        WriteProfileString("UpdateCheck", "InfoAddress", "http://127.0.0.1:9/version");
    }

    // The model opened through the open routine and unfolded by the Unfold command.
    void openAndUnfold()
    {
        answerer.accept = true;
        frame->document().openDocumentPath(writeTwoCubes(folder).string());
        ASSERT_TRUE(g_pGFdoc->model);
        frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(32781));
        ASSERT_TRUE(g_pGFdoc->pattern);
        ASSERT_GE(g_pGFdoc->pattern->parts.size(), 2u);
        answerer.accept = false;
    }

    // Everything a command may change, as text, plus the two views' pictures.
    std::string fingerprint()
    {
        QCoreApplication::processEvents();
        std::ostringstream out;
        const CommandState s = captureCommandState(frame->toolWindow(288)->isVisible());
        out << "state " << s.model << s.pattern << s.viewerMode << s.animation << " sel " << s.selectionCount
            << s.selectionHasGroup << s.selectionHasPart << " undo " << s.undoSteps << "/" << s.redoSteps << "/"
            << s.undo3DSteps << "/" << s.redo3DSteps << " tools " << s.editMode << s.modelEditMode
            << s.edgeSelectMethod << s.selectSymmetricEdges << " 3d " << s.lightingOn << s.showFaces << s.showEdges
            << s.foldLineEmphasis << s.faceDrawMode << " 2d " << s.showGrid << s.showGuide << s.showPageNumbers
            << s.checkOverlaps << s.drawFlaps << s.showEdgeIds << s.showFoldAngles << s.bleed << s.autoMergeFlaps
            << s.hideFlatFolds << " opt " << s.showAssembledSize << s.showReferenceModel << s.dispPartsName
            << s.snapToGrid << s.applyTransparencyToEdgeDraw << s.showRegistrationMark << s.partsSeparateIndex
            << s.lengthUnit << s.largeToolbar << s.darkMode << s.splitRatio << "\n";
        if (const GFdoc* doc = g_pGFdoc) {
            out << "doc " << isModified() << " " << doc->modelScale << " " << doc->settings.flatEdgeAngle << " "
                << doc->settings.paper.marginSide << "/" << doc->settings.paper.marginTop << " " << doc->author << "|"
                << doc->comment << " " << doc->pagesAcross << "x" << doc->pagesDown << " cut " << g_cuttingScalePercent
                << " lock " << doc->lockState << "\n";
            if (doc->pattern)
                for (const TKpart* part : doc->pattern->parts)
                    out << "part " << part->x << "," << part->y << "," << part->width << "," << part->height << "\n";
        }
        // Every option, as the settings file writes them.
        const std::filesystem::path options = folder / "options.settings";
        exportSettingsFile(options);
        std::ifstream in(options);
        out << in.rdbuf() << "\n";
        // The window: splitter, bars, tool windows and other windows shown.
        for (int size : frame->splitter()->sizes()) out << "split " << size << "\n";
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            out << bar->objectName().toStdString() << bar->isVisible() << " " << bar->x() << "," << bar->y() << "\n";
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                out << "window " << window->objectName().toStdString() << " " << window->metaObject()->className()
                    << "\n";
        if (auto* view = CVuzovuduView::instance())
            out << "view2d " << view->state().zoom << " " << view->state().panX << " " << view->state().panY << "\n";
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        if (clip)
            for (const QString& format : clip->formats())
                out << "clip " << format.toStdString() << " " << digest(clip->data(format)).toStdString() << "\n";
        out << "dialogs " << answerer.count << " messages " << ui.messages.size() << " urls " << urls.size() << "\n";
        out << "grab2d " << imageDigest(frame->pane(1)->grab().toImage()).toStdString() << "\n";
        if (auto* view3d = qobject_cast<CKovrelView*>(frame->pane(0))) {
            // The camera as well: the 3D pane may be folded away when a command runs.
            const auto& camera = view3d->camera();
            out << "camera " << camera.rotationX << " " << camera.rotationY << " " << camera.zoom << " "
                << camera.panX << " " << camera.panY << "\n";
            out << "grab3d " << imageDigest(view3d->grabFramebuffer()).toStdString() << "\n";
        }
        return out.str();
    }

    // Puts the program into a state in which the command has something to do, the way a user
    // would before choosing it.
    void prepareFor(int id)
    {
        GFdoc* doc = g_pGFdoc;
        // A selection of the two parts; a group of them before Ungroup.
        if (doc->pattern) {
            doc->clearSelection(false);
            for (TKpart* part : doc->pattern->parts) doc->addToSelection(part->topOwner(), false);
            if (id == 32951) doc->groupSelection();
        }
        // Choices that are already made would have nothing to do.
        if (id == 32962) iLengthUnitID = 1;
        if (id == 32964) iLengthUnitID = 0;
        if (id == 32817) {
            splitRatio = 1.0;
            frame->applySplitRatio(1.0);
        }
        if (id == 32783) frame->toolBar(1002)->hide();
        // A turned 3D camera for Reset Model View.
        if (auto* view3d = qobject_cast<CKovrelView*>(frame->pane(0)); view3d && id == 32857) {
            view3d->camera().rotationX += 30.0;
            view3d->update();
        }
        if (auto* view = CVuzovuduView::instance(); view && id == 32816) {
            view->state().zoom *= 3.0;
            view->state().requestRepaint();
        }
        const int tools[] = {32829, 32812, 32826, 32839, 32851, 32858, 32879, 32944};
        if (std::find(std::begin(tools), std::end(tools), id) != std::end(tools)) g_editMode = 0;
        // Restarting commands stop at the save question.
        if (id == 32968 || id == 32969 || id == 57665) {
            setModifiedFlag(true);
            ui.answers = {MsgResult::Ok, MsgResult::Cancel};
            if (id == 57665) ui.answers = {MsgResult::Cancel};
        }
        if (id == 32859) ui.answers = {MsgResult::Cancel};
        frame->updateCommandStates();
        answerer.forget();
    }

    // Back to a designer window after commands that leave it.
    void restoreAfter()
    {
        if (viewerMode) frame->switchViewerMode();
        ui.answers.clear();
        if (!frame->isVisible()) frame->show();
    }
};


} // namespace

TEST_F(CommandWalk, EveryEnabledCommandHasAHandlerThatDoesSomething)
{
    openAndUnfold();
    // Nothing changes while nothing is done, so a change can only come from the command.
    prepareFor(0);
    ASSERT_EQ(fingerprint(), fingerprint());

    std::vector<std::string> failures;
    std::vector<int> gapsNowHandled;
    int walked = 0;
    for (const CommandDef& def : commandTable()) {
        const int id = def.id;
        prepareFor(id);
        if (!frame->commandEnabled(id)) continue;
        EXPECT_TRUE(frame->commandAction(id)->isEnabled()) << id;
        ++walked;
        if (std::getenv("WALK_TRACE")) std::fprintf(stderr, "walk %d\n", id);
        const std::string before = fingerprint();
        const bool handled = frame->runCommand(id);
        QTest::qWait(30);
        const std::string after = fingerprint();
        restoreAfter();
        const bool acted = handled && after != before;
        const std::string text = QString::fromUtf8(def.text).toStdString();
        if (kExpectedGaps.count(id)) {
            if (acted) gapsNowHandled.push_back(id);
            continue;
        }
        if (!handled)
            failures.push_back(std::to_string(id) + " \"" + text + "\": enabled without a handler");
        else if (!acted)
            failures.push_back(std::to_string(id) + " \"" + text + "\": enabled and nothing happened");
    }
    EXPECT_GT(walked, 90);
    std::string list;
    for (const std::string& f : failures) list += "  " + f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " commands fail:\n" << list;
    std::string handled;
    for (int id : gapsNowHandled) handled += " " + std::to_string(id);
    EXPECT_TRUE(gapsNowHandled.empty()) << "handled now, remove from kExpectedGaps:" << handled;
}
