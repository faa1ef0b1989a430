// The 3D view inside the real main window: its context menu, and Ctrl+Z after its edits.

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/QtCoreUi.h"
#include "app/ViewPanes.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/Undo.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ModelViewWindow.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "view3d/KovrelView.h"

namespace {

class View3DWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        installProgramViews();
        GFdoc* doc = g_pGFdoc;
        doc->model = fixtures::buildModel(fixtures::cube(1.0)).release();
        doc->model->document = doc;
        doc->model->rebuildVertexAdjacency();
        doc->model->computeVertexShading();
        doc->model->updateDisplayPositions();
        doc->push3DUndo(); // as after opening
        view = showModelViewWindow(frame);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        frame.reset();
        resetShellState();
    }

    QPoint at(const qvx::Vec3& p)
    {
        view->refreshProjector();
        const GLProjector::WindowPoint w = view->projector().project(p);
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    }
    void move(QPoint point, Qt::MouseButtons buttons)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(point), view->mapToGlobal(QPointF(point)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    // A key with Ctrl once its command is enabled (the menus follow the document while idle).
    void ctrlKey(Qt::Key key, int commandId)
    {
        QAction* action = frame->commandAction(commandId);
        ASSERT_TRUE(QTest::qWaitFor([action] { return action->isEnabled(); }, kEventWaitMs));
        QTest::keyClick(view, key, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }

    RecordingCoreUi ui;
    std::unique_ptr<CMainFrame> frame;
    CKovrelView* view = nullptr;
};

// Object names of the menu's items in order, "-" for a separator, submenus flattened.
void listItems(const QMenu* menu, std::vector<std::string>& out)
{
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            out.push_back("-");
        else if (action->menu() != nullptr)
            listItems(action->menu(), out);
        else
            out.push_back(action->objectName().toStdString());
    }
}

} // namespace

TEST_F(View3DWindowTest, RightClickShowsThePartsMenuWithAPattern)
{
    QMenu* menu = frame->contextMenu(119);
    ASSERT_NE(menu, nullptr);
    const QPoint p(60, 60);
    // No pattern yet: no menu.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, p);
    EXPECT_FALSE(menu->isVisible());

    auto* pattern = new CPattern;
    g_pGFdoc->pattern = pattern;
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, p);
    EXPECT_TRUE(menu->isVisible());
    std::vector<std::string> items;
    listItems(menu, items);
    const std::vector<std::string> expected = {"cmd_32829", "cmd_32826", "cmd_32839", "cmd_32812", "cmd_32851", "cmd_32858",
                                               "cmd_32879", "cmd_32944", "-",         "cmd_32950", "cmd_32951"};
    EXPECT_EQ(items, expected);
    menu->hide();

    // A right drag turns the camera and shows nothing.
    const double rotationY = view->camera().rotationY;
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, p);
    move(p + QPoint(40, 0), Qt::RightButton);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, p + QPoint(40, 0));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_NEAR(view->camera().rotationY, rotationY + 28.0, 1e-9);

    // Viewer mode has no menu either.
    viewerMode = true;
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, p);
    EXPECT_FALSE(menu->isVisible());
    viewerMode = false;
}

TEST_F(View3DWindowTest, CtrlZBringsBackACutLineClick)
{
    g_modelEditMode = 1;
    const QPoint mid = at({1.0, 1.0, 0.0});
    move(mid, Qt::NoButton);
    ASSERT_NE(view->hoveredEdge, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, mid);
    auto cutLines = [] {
        int n = 0;
        for (const CEdge* e : g_pGFdoc->model->objects[0]->edges)
            n += e->kind == 1 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(cutLines(), 1);
    ASSERT_EQ(g_pGFdoc->undo3DList.size(), 2u);
    ctrlKey(Qt::Key_Z, 32849);
    EXPECT_EQ(cutLines(), 0);
    ctrlKey(Qt::Key_Y, 57644);
    EXPECT_EQ(cutLines(), 1);
}

TEST_F(View3DWindowTest, MoveRotateDragEscapeAndCtrlZ)
{
    ASSERT_TRUE(frame->runCommand(33020));
    ASSERT_EQ(g_modelEditMode, 6);
    std::vector<qvx::Vec3> before, after;
    collectVertexPositions(before);
    view->grabFramebuffer();
    view->refreshProjector();
    const double q = view->pixelWorldSize();
    const QPoint tip = at({80.0 * q, 0.0, 0.0});
    const QPoint to = tip + (tip - at({0.0, 0.0, 0.0}));

    // The red arrow drags the model along X; Esc mid-drag puts it back.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, tip);
    ASSERT_EQ(view->draggedGizmoHandle, 0);
    move(to, Qt::LeftButton);
    collectVertexPositions(after);
    EXPECT_GT(after[0].x, before[0].x + 40.0 * q);
    EXPECT_EQ(after[0].y, before[0].y);
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    collectVertexPositions(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(g_modelEditMode, 6); // the Esc cancelled the drag only

    // A finished drag, then Ctrl+Z.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, tip);
    move(to, Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    collectVertexPositions(after);
    EXPECT_GT(after[0].x, before[0].x + 40.0 * q);
    EXPECT_TRUE(isModified());
    ctrlKey(Qt::Key_Z, 32849);
    collectVertexPositions(after);
    EXPECT_EQ(after, before);
}

// After opening, the model's first undo step is copied only when the first edit begins: a
// click with a model tool and a drag of the move gizmo are both undone to the opened model.
TEST_F(View3DWindowTest, FirstEditsAfterOpeningAreUndoneToTheOpenedModel)
{
    auto deferFirstStep = [] {
        g_pGFdoc->clear3DUndo();
        g_pGFdoc->push3DUndoDeferred(); // as the open routine does
        EXPECT_TRUE(g_pGFdoc->undo3DList.empty());
    };
    auto cutLines = [] {
        int n = 0;
        for (const CEdge* e : g_pGFdoc->model->objects[0]->edges)
            n += e->kind == 1 ? 1 : 0;
        return n;
    };
    deferFirstStep();
    g_modelEditMode = 1;
    const QPoint mid = at({1.0, 1.0, 0.0});
    move(mid, Qt::NoButton);
    ASSERT_NE(view->hoveredEdge, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, mid);
    EXPECT_EQ(cutLines(), 1);
    ASSERT_EQ(g_pGFdoc->undo3DList.size(), 2u);
    ctrlKey(Qt::Key_Z, 32849);
    EXPECT_EQ(cutLines(), 0);
    g_modelEditMode = 0;

    deferFirstStep();
    ASSERT_TRUE(frame->runCommand(33020));
    std::vector<qvx::Vec3> before, after;
    collectVertexPositions(before);
    view->grabFramebuffer();
    view->refreshProjector();
    const double q = view->pixelWorldSize();
    const QPoint tip = at({80.0 * q, 0.0, 0.0});
    const QPoint to = tip + (tip - at({0.0, 0.0, 0.0}));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, tip);
    move(to, Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    collectVertexPositions(after);
    EXPECT_GT(after[0].x, before[0].x + 40.0 * q);
    ASSERT_EQ(g_pGFdoc->undo3DList.size(), 2u);
    ctrlKey(Qt::Key_Z, 32849);
    collectVertexPositions(after);
    EXPECT_EQ(after, before);
}

// While a model opens, the 3D view draws only while one of the open's dialogs (the axis
// wizard's pages, the scale) waits for its answer, and once when the open is done: never between
// an answer and the open's next step. A dialog that waits shows the new model behind it.
TEST_F(View3DWindowTest, OpeningDrawsTheModelOnlyBehindAWaitingDialogAndOnceAtTheEnd)
{
    const std::filesystem::path cube = writeUnitCubeObj(makeTempFolder("view3d-open"));
    // The geometry builds of one repaint of a new model.
    frame->updateAllViews(UpdateHint::NewDocument);
    int before = view->modelBufferBuilds();
    view->grabFramebuffer();
    const int perRepaint = view->modelBufferBuilds() - before;
    ASSERT_GT(perRepaint, 0);

    // Answers each modal dialog at once, or the first one once the view has drawn behind it;
    // notes the view's drawing while a dialog waited and while none did.
    class Answerer : public QObject {
    public:
        Answerer(CKovrelView* view, bool awaitDrawing)
            : view_(view), awaitDrawing_(awaitDrawing), answeredAt_(view->modelBufferBuilds())
        {
        }
        int dialogs = 0;
        std::vector<bool> drawnBehind; // per dialog: the view drew while it waited
        int drawnBetween = 0;          // builds while no dialog waited (until the open returns)
        void openReturned() { drawnBetween += view_->modelBufferBuilds() - answeredAt_; }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
                ++dialogs;
                const int shownAt = view_->modelBufferBuilds();
                drawnBetween += shownAt - answeredAt_;
                const bool awaitDrawing = awaitDrawing_ && dialogs == 1;
                QTimer::singleShot(0, dialog, [this, dialog, shownAt, awaitDrawing] {
                    if (awaitDrawing)
                        (void)QTest::qWaitFor([&] { return view_->modelBufferBuilds() > shownAt; }, kEventWaitMs);
                    drawnBehind.push_back(view_->modelBufferBuilds() > shownAt);
                    answeredAt_ = view_->modelBufferBuilds();
                    dialog->reject();
                });
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        CKovrelView* view_;
        bool awaitDrawing_;
        int answeredAt_;
    };

    for (const bool awaitDrawing : {false, true}) {
        SCOPED_TRACE(awaitDrawing);
        Answerer answerer(view, awaitDrawing);
        qApp->installEventFilter(&answerer);
        ASSERT_TRUE(frame->document().openDocumentPath(cube.string()));
        answerer.openReturned();
        qApp->removeEventFilter(&answerer);
        ASSERT_GT(answerer.dialogs, 1); // the wizard's page and the scale at least
        EXPECT_EQ(answerer.drawnBetween, 0);
        if (awaitDrawing) {
            ASSERT_FALSE(answerer.drawnBehind.empty());
            EXPECT_TRUE(answerer.drawnBehind.front()); // the wizard's first page
        }
        // The finished open is drawn once.
        before = view->modelBufferBuilds();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->modelBufferBuilds() > before; }, kEventWaitMs));
        QTest::qWait(100);
        EXPECT_EQ(view->modelBufferBuilds() - before, perRepaint);
        EXPECT_TRUE(view->updatesEnabled());
    }
}

// The reading of a model shows its progress window, which draws itself, while the main window
// (disabled meanwhile) keeps its picture unpainted until the new model is there.
TEST_F(View3DWindowTest, ReadingShowsItsProgressWindowWhileTheWindowKeepsItsPicture)
{
    const std::filesystem::path cube = writeUnitCubeObj(makeTempFolder("view3d-progress"));
    QtCoreUi shown(frame.get());
    CoreUi* recording = setCoreUi(&shown);
    // Notes the paints of the progress window and of the main window while the progress window
    // is up, and answers the open's dialogs.
    class Watcher : public QObject {
    public:
        explicit Watcher(QWidget* window) : window_(window) {}
        int progressWindows = 0, progressPaints = 0, windowPaints = 0;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget == nullptr)
                return false;
            if (event->type() == QEvent::Show && widget->inherits("CProgressWnd")) {
                progress_ = widget;
                ++progressWindows;
            } else if (event->type() == QEvent::Hide && widget == progress_) {
                progress_ = nullptr;
            } else if (event->type() == QEvent::Paint && progress_) {
                if (widget->window() == progress_)
                    ++progressPaints;
                else if (widget->window() == window_)
                    ++windowPaints;
            } else if (auto* dialog = qobject_cast<QDialog*>(widget);
                       event->type() == QEvent::Show && dialog && dialog->isModal()) {
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            }
            return false;
        }

    private:
        QWidget* window_;
        QPointer<QWidget> progress_;
    } watcher(frame.get());
    qApp->installEventFilter(&watcher);
    const bool opened = frame->document().openDocumentPath(cube.string());
    qApp->removeEventFilter(&watcher);
    setCoreUi(recording);
    ASSERT_TRUE(opened);
    EXPECT_EQ(watcher.progressWindows, 1);
    EXPECT_GT(watcher.progressPaints, 0);
    EXPECT_EQ(watcher.windowPaints, 0);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(frame->updatesEnabled());
}

TEST_F(View3DWindowTest, HoveredJoinEdgeShowsInThePatternView)
{
    // Every face its own part; every edge's first side shown by a part edge.
    auto* pattern = new CPattern;
    g_pGFdoc->pattern = pattern;
    CModelObject* object = g_pGFdoc->model->objects[0];
    for (CFace* face : object->faces) {
        auto* part = new TKpart(pattern, object);
        part->faces.push_back(face);
        face->part = part;
        pattern->parts.push_back(part);
    }
    for (CEdge* edge : object->edges) {
        auto* record = new CPartEdge;
        record->thisSide = edge->halfEdgeA;
        record->modelEdge = edge;
        edge->halfEdgeA->partEdge = record;
        edge->halfEdgeA->face->part->edges.push_back(record);
    }
    iPartsSeparateIndex = 0;
    g_pGFdoc->model->updateDisplayPositions();
    g_editMode = 4;
    auto* patternView = qobject_cast<CVuzovuduView*>(frame->pane(1));
    ASSERT_NE(patternView, nullptr);

    move(at({1.0, 1.0, 0.0}), Qt::NoButton);
    ASSERT_NE(view->hoveredEdge, nullptr);
    EXPECT_EQ(patternView->state().interaction.hoverEdge, view->hoveredEdge->halfEdgeA->partEdge);
    move(QPoint(3, 3), Qt::NoButton);
    EXPECT_EQ(view->hoveredEdge, nullptr);
    EXPECT_EQ(patternView->state().interaction.hoverEdge, nullptr);
}
