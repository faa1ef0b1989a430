/*
 * Builds the program's main window in the test process and checks its menus, tool bars, docks,
 * command states, splitter, status bar and view panes. Most tests put a fresh document into the
 * global g_pGFdoc, make a CMainFrame, change the document or a global directly, and read the
 * result from actions and widgets found by object names such as cmd_57601 or ctl_1078. A direct
 * change does not tell the window anything, so updateCommandStates or a resize follows it. The
 * view tests register a pane factory before the frame exists, because the frame calls it while it
 * is constructed, and clear it afterwards.
 */
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

namespace {

// Commands in a popup and its sub-popups (separators and sub-menu entries not counted).
int commandCount(QMenu* menu)
{
    int count = 0;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            count += commandCount(action->menu());
        else if (!action->isSeparator())
            ++count;
    }
    return count;
}

// Gives one entry per action, with "|" for a separator, so an index in the list is a position on
// the bar and the size counts separators too.
QStringList toolbarLayout(QToolBar* bar)
{
    QStringList out;
    for (QAction* action : bar->actions()) out << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    return out;
}

// Owns the global document for one test. Declare it before the CMainFrame: locals are destroyed in
// reverse order, so the frame then goes while its document still exists.
struct DocumentGuard {
    DocumentGuard()
    {
        delete g_pGFdoc;
        g_pGFdoc = new GFdoc;
    }
    ~DocumentGuard()
    {
        delete g_pGFdoc;
        g_pGFdoc = nullptr;
        viewerMode = false;
        // The splitter test leaves 0.25 here, and a later frame that expects two equal panes would
        // start from that share.
        splitRatio = 0.5;
    }
};

} // namespace

TEST(MainWindow, TitleIsTheProductName)
{
    CMainFrame frame;
    frame.show();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Plivota Doderore 6"));
}

TEST(MainWindow, CommandsMenusAndBars)
{
    DocumentGuard doc;
    CMainFrame frame;
    QList<QAction*> commands;
    // The prefix keeps out actions that Qt or the widgets add themselves. The menu counts expected
    // below add up to 99, so at least 29 of the 128 commands are not in the menu bar.
    for (QAction* a : frame.findChildren<QAction*>())
        if (a->objectName().startsWith(QStringLiteral("cmd_"))) commands << a;
    EXPECT_EQ(commands.size(), 128);

    const QList<QAction*> top = frame.menuBar()->actions();
    // Stops the test on a wrong count, because the loop below indexes seven entries.
    ASSERT_EQ(top.size(), 7);
    const int expected[] = {19, 32, 19, 7, 14, 4, 4};
    const char* titles[] = {"&File", "&3D Model", "&2D Layout", "&Others", "&Settings", "&Cut", "&Help"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(top[i]->text(), QString::fromUtf8(titles[i]));
        EXPECT_EQ(commandCount(top[i]->menu()), expected[i]) << titles[i];
    }
    EXPECT_EQ(commandCount(frame.contextMenu(119)), 10);

    QToolBar* main = frame.toolBar(1000);
    ASSERT_TRUE(main);
    const QStringList layout = toolbarLayout(main);
    EXPECT_EQ(layout.size(), 23);
    // These five positions cut the 23 entries into groups of 2, 5, 2, 5, 2 and 2.
    for (int pos : {2, 8, 11, 17, 20}) EXPECT_EQ(layout[pos], QStringLiteral("|")) << pos;
    EXPECT_EQ(layout[0], QStringLiteral("cmd_57601"));
    EXPECT_EQ(toolbarLayout(frame.toolBar(1001)).size(), 18);
    EXPECT_EQ(toolbarLayout(frame.toolBar(1002)).size(), 14);
    EXPECT_EQ(toolbarLayout(frame.toolBar(1004)).size(), 17);
    // Must come before the visibility checks: a child of a window that was not shown reports
    // itself invisible whatever its own state is.
    frame.show();
    EXPECT_FALSE(frame.toolBar(1004)->isVisible());

    // Display Options: fifteen check boxes in order, the threshold edit and its spin.
    QDockWidget* display = frame.dialogBar(1005);
    ASSERT_TRUE(display);
    // The order compared is that of the object tree, as findChildren returns it, not the boxes'
    // places on the screen.
    QList<QCheckBox*> checks = display->findChildren<QCheckBox*>();
    const int order[] = {32822, 33000, 32815, 32948, 32856, 32927, 32914, 33024, 32915,
                         32837, 32924, 32935, 32954, 32906, 33015};
    ASSERT_EQ(checks.size(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(checks[i]->objectName(), QStringLiteral("ctl_%1").arg(order[i]));
    auto* spin = display->findChild<QSpinBox*>(QStringLiteral("ctl_1301"));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 180);
    EXPECT_TRUE(display->findChild<QLineEdit*>(QStringLiteral("ctl_1052")));

    // The ten tool windows exist, hidden.
    for (int id : {101, 288, 102, 285, 347, 479, 296, 206, 176, 293}) {
        ASSERT_TRUE(frame.toolWindow(id)) << id;
        EXPECT_FALSE(frame.toolWindow(id)->isVisible()) << id;
    }
    // Ctrl+C and Alt+Backspace are left to the views.
    for (QAction* a : commands) {
        EXPECT_NE(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C)) << a->objectName().toStdString();
    }
    EXPECT_EQ(frame.commandAction(32914)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
}

// Takes one document through four states: empty, with a model, with a model and a pattern, and
// back to the model alone. Each change needs updateCommandStates before the actions and the button
// show it.
TEST(MainWindow, EnablingFollowsTheDocument)
{
    DocumentGuard doc;
    CMainFrame frame;
    frame.updateCommandStates();
    auto* unfold = frame.findChild<QPushButton*>(QStringLiteral("ctl_1078"));
    ASSERT_TRUE(unfold);
    EXPECT_FALSE(frame.commandAction(32820)->isEnabled());
    EXPECT_TRUE(frame.commandAction(32773)->isEnabled());
    EXPECT_FALSE(unfold->isEnabled());
    EXPECT_EQ(unfold->text(), QStringLiteral("Unfold"));

    g_pGFdoc->model = new CModel;
    frame.updateCommandStates();
    EXPECT_TRUE(frame.commandAction(32820)->isEnabled());
    EXPECT_TRUE(frame.commandAction(32781)->isEnabled());
    EXPECT_TRUE(unfold->isEnabled());
    // Without a pattern F2 would show the 3D view alone.
    EXPECT_EQ(frame.commandAction(32818)->text(), QStringLiteral("Show 3D &View Only\tF2"));

    g_pGFdoc->pattern = new CPattern;
    frame.updateCommandStates();
    // The Unfold command is off once a pattern exists, while the button stays in use and changes
    // its text to offer the way back.
    EXPECT_FALSE(frame.commandAction(32781)->isEnabled());
    EXPECT_EQ(unfold->text(), QStringLiteral("Undo Unfold"));
    EXPECT_EQ(frame.commandAction(32818)->text(), QStringLiteral("Show 2D &Layout Only\tF2"));

    // A handler runs only while its rule allows it: Show Flaps needs a pattern.
    const bool flaps = g_pGFdoc->settings.drawFlaps;
    EXPECT_TRUE(frame.runCommand(32822));
    EXPECT_EQ(g_pGFdoc->settings.drawFlaps, !flaps);
    delete g_pGFdoc->pattern;
    // The pointer is cleared before the states are updated, which would otherwise look at a freed
    // pattern.
    g_pGFdoc->pattern = nullptr;
    frame.updateCommandStates();
    EXPECT_FALSE(frame.commandAction(32822)->isEnabled());
    EXPECT_FALSE(frame.runCommand(32822));
    // Tries the second way in: Qt ignores trigger() on a disabled action, so the flag keeps the
    // value of the one run that was allowed.
    frame.commandAction(32822)->trigger();
    EXPECT_EQ(g_pGFdoc->settings.drawFlaps, !flaps);
}

TEST(MainWindow, SplitterKeepsItsShare)
{
    DocumentGuard doc;
    CMainFrame frame;
    frame.resize(1000, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QSplitter* splitter = frame.splitter();
    // The handle belongs to neither pane, so the shares are taken of the remaining width; two
    // pixels of tolerance cover rounding.
    const int w = splitter->width() - splitter->handleWidth();
    EXPECT_NEAR(frame.pane(0)->width(), w / 2, 2);

    // F2 without a pattern: 3D only; again: 2D only; Split Window: halves.
    frame.commandAction(32818)->trigger();
    // The ratio is pane 0's share: 1.0 leaves pane 1 no width, and 0.0 leaves pane 0 none.
    EXPECT_EQ(splitRatio, 1.0);
    EXPECT_EQ(frame.pane(1)->width(), 0);
    frame.commandAction(32818)->trigger();
    EXPECT_EQ(splitRatio, 0.0);
    EXPECT_EQ(frame.pane(0)->width(), 0);
    frame.commandAction(32817)->trigger();
    EXPECT_EQ(splitRatio, 0.5);

    // Setting the global moves nothing by itself. The resize that follows applies it, and the
    // short wait lets its events run; with 1396 usable pixels pane 0 would get about 349.
    splitRatio = 0.25;
    frame.resize(1400, 700);
    QTest::qWait(20);
    const int w2 = splitter->width() - splitter->handleWidth();
    EXPECT_NEAR(frame.pane(0)->width(), w2 / 4, 2);
}

TEST(MainWindow, PaneFactoryAndHints)
{
    DocumentGuard doc;
    struct Pane : QWidget {
        using QWidget::QWidget;
        std::vector<int> hints;
    };
    Pane* made = nullptr;
    setViewPaneFactory(ViewPane::Pattern2D, [&made](ViewHost& host, QWidget* parent) {
        auto* pane = new Pane(parent);
        // The host is already registered while the frame constructs its panes, so a pane may use
        // viewHost() from its constructor on.
        EXPECT_EQ(host.mainWindow(), viewHost()->mainWindow());
        // The pane is the connection's context object, so Qt drops the connection when the frame
        // deletes the pane.
        QObject::connect(&viewSignals(), &ViewSignals::updateHint, pane,
                         [pane](int hint, QWidget*) { pane->hints.push_back(hint); });
        made = pane;
        return pane;
    });
    {
        CMainFrame frame;
        EXPECT_EQ(frame.pane(1), made);
        EXPECT_EQ(viewHost(), static_cast<ViewHost*>(&frame));
        frame.updateAllViews(1000);
        viewSignals().sendHint(5);
        // A hint passed to updateAllViews and one sent by sendHint reach the pane through the same
        // signal, in the order they were sent.
        EXPECT_EQ(made->hints, (std::vector<int>{1000, 5}));
    }
    // The inner scope has destroyed the frame by now, and the frame must have withdrawn itself as
    // host.
    EXPECT_EQ(viewHost(), nullptr);
    // The factory holds a reference to the local `made`, so it must not outlive this test.
    setViewPaneFactory(ViewPane::Pattern2D, {});
}

TEST(MainWindow, FocusedViewGetsItsKeysFirst)
{
    DocumentGuard doc;
    // A view that takes Ctrl+A itself and records the keys it receives.
    struct KeyPane : QWidget {
        using QWidget::QWidget;
        std::vector<QKeyCombination> keys;
        // Qt asks the focused widget with ShortcutOverride before it looks for a matching
        // shortcut. Accepting the event makes the key arrive as an ordinary key press, and the
        // window's action for it does not run.
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::ShortcutOverride) {
                auto* key = static_cast<QKeyEvent*>(e);
                if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_A)) {
                    e->accept();
                    return true;
                }
            }
            return QWidget::event(e);
        }
        void keyPressEvent(QKeyEvent* e) override
        {
            // QTest presses the Control key itself before the letter; leaving it out keeps one
            // entry per keyClick.
            if (e->key() != Qt::Key_Control) keys.push_back(e->keyCombination());
        }
    };
    // Clears the factory in a destructor because a failed ASSERT returns from the test early, and
    // the factory refers to the local `pane`.
    struct FactoryGuard {
        ~FactoryGuard() { setViewPaneFactory(ViewPane::Pattern2D, {}); }
    } factoryGuard;
    KeyPane* pane = nullptr;
    setViewPaneFactory(ViewPane::Pattern2D, [&pane](ViewHost&, QWidget* parent) {
        pane = new KeyPane(parent);
        pane->setFocusPolicy(Qt::StrongFocus);
        return pane;
    });
    {
        CMainFrame frame;
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        g_pGFdoc->model = new CModel;
        g_pGFdoc->pattern = new CPattern;
        frame.updateCommandStates();
        g_editMode = 0;
        g_showGrid = false;
        pane->setFocus();
        // Window shortcuts are matched only in the active window, so without this Ctrl+B would not
        // reach the frame's action.
        QApplication::setActiveWindow(&frame);
        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(g_editMode, 0) << "Select All ran although the view took Ctrl+A";
        EXPECT_TRUE(g_showGrid) << "Ctrl+B is the window's";
        g_showGrid = false;
        // Three keys were sent but two arrive: the window's shortcut consumed Ctrl+B, while
        // Ctrl+C, which the view did not claim, belongs to no command and falls through to it.
        ASSERT_EQ(pane->keys.size(), 2u);
        EXPECT_EQ(pane->keys[0], QKeyCombination(Qt::ControlModifier, Qt::Key_A));
        EXPECT_EQ(pane->keys[1], QKeyCombination(Qt::ControlModifier, Qt::Key_C));
    }
}

TEST(MainWindow, DisplayOptionsRouteTheirCommands)
{
    DocumentGuard doc;
    CMainFrame frame;
    frame.show();
    g_pGFdoc->model = new CModel;
    frame.updateCommandStates();
    auto* box = frame.findChild<QCheckBox*>(QStringLiteral("ctl_33015"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isEnabled());
    const bool wasHidden = g_pGFdoc->settings.omitFlatEdges;
    // The click goes through the window's command of the same number, which changes the document's
    // setting and the global bOmitFlatEdge together.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(g_pGFdoc->settings.omitFlatEdges, !wasHidden);
    EXPECT_EQ(bOmitFlatEdge, !wasHidden);
    // The check follows the document, not the click.
    EXPECT_EQ(box->isChecked(), g_pGFdoc->settings.omitFlatEdges);
    // Without hidden flat folds the threshold has nothing to do.
    EXPECT_EQ(frame.dialogBar(1005)->findChild<QSpinBox*>(QStringLiteral("ctl_1301"))->isEnabled(),
              g_pGFdoc->settings.omitFlatEdges);
    auto* flaps = frame.findChild<QCheckBox*>(QStringLiteral("ctl_32822"));
    EXPECT_FALSE(flaps->isEnabled()); // needs a pattern
}

TEST(MainWindow, StatusBarWithoutModel)
{
    DocumentGuard doc;
    CMainFrame frame;
    frame.refreshStatusBar();
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("status_pane0"))->text(), QStringLiteral("Open a file."));
    // Without a model there is no size to write, so the second pane stays empty.
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("status_pane1"))->text(), QString());
}

// Uses Qt classes alone, to show that typed keys reach a field found by its object name and that a
// click on OK ends the dialog as accepted. The dialog is shown, not executed, so the calls run
// straight on.
TEST(Widgets, DialogDrivenByKeysAndClicks)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("ctl_1020");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    dialog.show();
    QTest::keyClicks(dialog.findChild<QLineEdit*>("ctl_1020"), "12.5");
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
}
