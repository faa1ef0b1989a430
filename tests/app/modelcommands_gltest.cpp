// The 3D side's commands in the real main window: tools, edge selection, model edits, display
// switches, the Object List and Texture windows and the folding animation window.

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>

#include "app/MainWindow.h"
#include "app/ObjectListWindow.h"
#include "app/TextureWindow.h"
#include "app/ViewPanes.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/FileDialogs.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ModelViewWindow.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "view3d/KovrelView.h"
#include "view3d/Overlays.h"
#include "view3d/RenderSettingDialog.h"
#include "view3d/UnfoldAnimation.h"
#include "view3d/ViewGlobals.h"

namespace {

// Gives each test a real main window over a cube of half size 1 in the global document. The cube
// has 6 four-sided faces and 12 edges, which the counts in the tests rely on. Commands run through
// frame->runCommand, and their effects are read from the document, the globals, the tool windows,
// the recorded messages and the recorded hints.
class ModelCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Document, options and view settings are process-wide, so they are reset before anything
        // is built on them. The reset has to leave a document in g_pGFdoc, because the model is
        // put into it a few lines below.
        resetShellState();
        resetViewGlobals();
        // Comes before the window is made, because a frame takes its view panes from the
        // registered factories while it is constructed.
        installProgramViews();
        GFdoc* doc = g_pGFdoc;
        // The document keeps a plain pointer, so the unique_ptr gives up its ownership here.
        doc->model = fixtures::buildModel(fixtures::cube(1.0)).release();
        prepareModel();
        view = showModelViewWindow(frame);
        ASSERT_NE(view, nullptr);
        // Connected after the window is up, so hints sent while it was being built are not
        // recorded.
        hintConnection = QObject::connect(&viewSignals(), &ViewSignals::updateHint,
                                          [this](int hint, QWidget*) { hints.push_back(hint); });
    }
    void TearDown() override
    {
        // Cut first, because the lambda writes into this fixture and hints sent while the frame
        // closes are of no interest.
        QObject::disconnect(hintConnection);
        g_openFileDialog = {};
        // The window goes before the document and the view globals are reset, so its views do not
        // outlive the state they draw.
        frame.reset();
        resetViewGlobals();
        resetShellState();
    }
    // Fills in what is derived from the bare geometry: the link to the document, adjacency, mirror
    // edges, bounding box, shading and display positions. A test that adds objects to the model
    // must run it again, or at least recompute the box. The scale of 10 makes the cube's side of 2
    // units 20 mm.
    void prepareModel()
    {
        CModel* model = g_pGFdoc->model;
        model->document = g_pGFdoc;
        model->rebuildVertexAdjacency();
        model->linkMirrorEdges();
        model->computeBoundingBox();
        model->computeVertexShading();
        model->updateDisplayPositions();
        g_pGFdoc->modelScale = 10.0;
    }
    // Unfolds through the Unfold command in the automatic mode.
    void unfold()
    {
        // The box selects the automatic mode and has to be checked before the command reads it. A
        // failed ASSERT in here leaves only this helper, and the calling test goes on.
        frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        ASSERT_TRUE(frame->runCommand(32781));
        ASSERT_NE(g_pGFdoc->pattern, nullptr);
    }
    // Turns a model point into the widget pixel where it is drawn. The projector is refreshed
    // first so that it matches the current camera and view size, and each coordinate is rounded to
    // the nearest pixel.
    QPoint at(const qvx::Vec3& p)
    {
        view->refreshProjector();
        const GLProjector::WindowPoint w = view->projector().project(p);
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    }
    // Sends the move event straight to the view, so the hovered edge or vertex is up to date when
    // the call returns and does not depend on where the real pointer is.
    void move(QPoint point)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(point), view->mapToGlobal(QPointF(point)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    bool visible(int windowId) { return frame->toolWindow(windowId)->isVisible(); }
    // Opens the Object List: its list when it shows `count` objects, else null.
    CObjectListBox* openObjectList(int count)
    {
        // Null stands for a refused command, a missing window or a wrong row count, so callers
        // that can only return false need a single check.
        if (!frame->runCommand(32832))
            return nullptr;
        auto* window = qobject_cast<CObjectListDialog*>(frame->toolWindow(101));
        return window != nullptr && window->list()->count() == count ? window->list() : nullptr;
    }
    // Counts over the whole model. In these tests kind 0 is what resetting the cut lines leaves
    // and kind 1 is what marking an edge as cut gives.
    int edgesOfKind(unsigned kind)
    {
        int n = 0;
        for (const CModelObject* o : g_pGFdoc->model->objects)
            for (const CEdge* e : o->edges)
                n += e->kind == kind ? 1 : 0;
        return n;
    }

    // Declared before the frame and therefore destroyed after it, so messages the window sends
    // while closing still find their recorder.
    RecordingCoreUi ui;
    std::unique_ptr<CMainFrame> frame;
    // Belongs to the frame's widgets; the pointer is dead once the frame is reset.
    CKovrelView* view = nullptr;
    // Holds the hints that arrive through the view signal. Those that core code sends through the
    // test's CoreUi are in ui.hints instead.
    std::vector<int> hints;
    QMetaObject::Connection hintConnection;
};

// One row of the command table: the state before, the command, what must hold after it and
// the update hints it sends (in order; empty: none).
struct CommandRow {
    const char* what;
    int command;
    // May be empty: the row then starts from the state the previous row left.
    std::function<void()> before;
    std::function<bool()> after;
    std::vector<int> hints;
};

} // namespace

// The rows are one sequence on one document, not separate cases. "Texture to white", for example,
// has no preparation and relies on the face mode 0 left by the row before it, and the undo counts
// add up from row to row. A new or moved row can therefore change what later rows see.
TEST_F(ModelCommandsTest, TheCommandsOfTheThreeDSideAsOneTableWithoutAndWithAPattern)
{
    auto* display = qobject_cast<CRenderSettingDialog*>(frame->toolWindow(285));
    ASSERT_NE(display, nullptr);
    const std::size_t undoAtStart = g_pGFdoc->undo3DList.size();
    const std::vector<CommandRow> withoutPattern = {
        {"cut lines off", 32813, [] { g_modelEditMode = 1; }, [] { return g_modelEditMode == 0; }, {13}},
        {"cut lines on", 32813, [] { g_modelEditMode = 0; }, [] { return g_modelEditMode == 1; }, {13}},
        {"non-cutting on", 32814, [] { g_modelEditMode = 1; }, [] { return g_modelEditMode == 2; }, {}},
        {"non-cutting off", 32814, [] { g_modelEditMode = 2; }, [] { return g_modelEditMode == 0; }, {}},
        {"scale on", 33014, [] { g_modelEditMode = 1; },
         [this] { return g_modelEditMode == 5 && ui.count(504) == 1; }, {13}},
        {"scale off without pattern", 33014, [] { g_modelEditMode = 5; }, [] { return g_modelEditMode == 1; }, {13}},
        {"subdivide", 32823, [] { g_edgeSelectMethod = 1; },
         [this] { return g_modelEditMode == 3 && g_edgeSelectMethod == 0 && visible(206) && !visible(176); }, {0}},
        {"shape editing", 32836, {}, [this] { return g_modelEditMode == 4 && visible(176) && !visible(206); }, {13}},
        {"cut lines hides both windows", 32813, {}, [this] { return !visible(176) && !visible(206); }, {13}},
        {"shortest path", 32830, {}, [] { return g_edgeSelectMethod == 1; }, {13}},
        {"single edge", 32828, {}, [] { return g_edgeSelectMethod == 0; }, {13}},
        {"symmetric", 32819, {}, [] { return g_selectSymmetricEdges; }, {}},
        {"texture from shade", 32837, [] { g_faceDrawMode = 2; },
         [display] { return g_faceDrawMode == 0 && display->faceMode() == 0; }, {0}},
        {"texture to white", 32837, {}, [display] { return g_faceDrawMode == 1 && display->faceMode() == 1; }, {0}},
        {"lighting off", 32779, {}, [display] { return !g_lightingOn && display->lightMode() == 1; }, {0}},
        {"hide faces", 32825, {}, [] { return !g_showFaces; }, {0}},
        {"dimension lines", 32958, [] { bShowAssembledSizeOnScreen = false; },
         [] { return bShowAssembledSizeOnScreen; }, {0}},
        {"reset cut lines", 32850,
         [] {
             // Gives the edges a kind and a mark that the command must clear; on the untouched
             // cube it would have nothing to do and the check would pass anyway.
             for (CEdge* e : g_pGFdoc->model->objects[0]->edges) {
                 e->kind = 2;
                 e->subdivMark = true;
             }
             setModifiedFlag(false);
         },
         [this, undoAtStart] {
             // The flag was cleared just before, so a modified document can only come from the
             // command. Resetting, separating and inverting add one undo step each, which makes
             // the expected totals 1, 2 and 3 above the start.
             return edgesOfKind(0) == 12 && !g_pGFdoc->model->objects[0]->edges[3]->subdivMark && isModified() &&
                    g_pGFdoc->undo3DList.size() == undoAtStart + 1;
         },
         {0}},
        {"separate all faces", 32936, [] { setModifiedFlag(false); },
         [this, undoAtStart] {
             // An undo step of its own: the document counts as changed.
             return edgesOfKind(1) == 12 && isModified() && g_pGFdoc->undo3DList.size() == undoAtStart + 2;
         },
         {0}},
        {"invert faces", 32784, [] { setModifiedFlag(false); },
         [undoAtStart] {
             return g_pGFdoc->model->invertedFaces && isModified() && g_pGFdoc->undo3DList.size() == undoAtStart + 3;
         },
         {0}},
        {"object list", 32832, {}, [this] { return visible(101); }, {}},
    };
    // Command 33014 leaves edit mode 5 for mode 0 here, but for mode 1 in the table above, because
    // a pattern exists. The two gap rows show that switching on again gives index 3, not the 2
    // that was set before switching off.
    const std::vector<CommandRow> withPattern = {
        {"scale off with pattern", 33014, [] { g_modelEditMode = 5; }, [] { return g_modelEditMode == 0; }, {13}},
        {"gap 2 off", 32843, [] { iPartsSeparateIndex = 2; },
         [display] { return iPartsSeparateIndex == 0 && display->gapValue() == 0; }, {0}},
        {"gap on", 32843, {}, [display] { return iPartsSeparateIndex == 3 && display->gapValue() == 3; }, {0}},
        {"fold line emphasis", 32954, {}, [] { return g_foldLineEmphasis; }, {0}},
        {"part list", 32912, {}, [this] { return visible(288); }, {}},
    };
    auto runRows = [this](const std::vector<CommandRow>& rows) {
        for (const CommandRow& row : rows) {
            if (row.before)
                row.before();
            // Cleared after the preparation and right before the command, so the comparison sees
            // the command's own hints and none from the unfolding between the two tables.
            hints.clear();
            EXPECT_TRUE(frame->runCommand(row.command)) << row.what;
            EXPECT_TRUE(row.after()) << row.what;
            EXPECT_EQ(hints, row.hints) << row.what;
        }
    };
    runRows(withoutPattern);
    // Changes the document's stage between the tables; what the first table left in the globals
    // stays in force.
    unfold();
    runRows(withPattern);
    // With a pattern the design-stage commands are not run.
    for (int command : {32813, 32814, 32823, 32836, 32850, 32869, 32784, 32875, 32936})
        EXPECT_FALSE(frame->runCommand(command)) << command;
}

TEST_F(ModelCommandsTest, InvertUTwiceRestoresEveryUAndLeavesTwoUndoSteps)
{
    std::vector<double> before;
    double u = 0.0;
    for (CFace* face : g_pGFdoc->model->objects[0]->faces)
        for (CHalfEdge* c : face->corners) {
            // Gives the 24 corners distinct values from 0.00 to 0.69, so a value written to the
            // wrong corner is noticed.
            c->u = u;
            u += 0.03;
            before.push_back(c->u);
        }
    g_pGFdoc->undo3DList.clear();
    ASSERT_TRUE(frame->runCommand(32869));
    EXPECT_TRUE(g_pGFdoc->model->uFlipped);
    // The flip is u to 1 - u: corner 1 goes from 0.03 to 0.97.
    EXPECT_NEAR(g_pGFdoc->model->objects[0]->faces[0]->corners[1]->u, 1.0 - before[1], 1e-15);
    ASSERT_TRUE(frame->runCommand(32869));
    EXPECT_FALSE(g_pGFdoc->model->uFlipped);
    std::size_t i = 0;
    // Visits the corners in the order in which they were filled, so before[i] belongs to the same
    // corner. The tolerance is for 1 - (1 - u), which need not give back the last bit of u.
    for (CFace* face : g_pGFdoc->model->objects[0]->faces)
        for (CHalfEdge* c : face->corners)
            EXPECT_NEAR(c->u, before[i++], 1e-15);
    EXPECT_EQ(g_pGFdoc->undo3DList.size(), 2u);
    EXPECT_TRUE(isModified());
}

TEST_F(ModelCommandsTest, JoiningIsolatedEdgesEmptiesTheUndoListAndReportsEvenNoJoins)
{
    // Two steps are put in first, so the empty list afterwards is the command's doing.
    g_pGFdoc->push3DUndo();
    g_pGFdoc->push3DUndo();
    ASSERT_TRUE(frame->runCommand(32875));
    EXPECT_TRUE(g_pGFdoc->undo3DList.empty());
    // The cube has nothing to join, and the result message must still appear, with a count of 0.
    EXPECT_EQ(ui.count(236), 1);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "0 edges were merged.");
}

TEST_F(ModelCommandsTest, TextureCommandNeedsAMaterialAndAnEditableTexture)
{
    // The command returns true because its handler ran. That the window did not open shows only in
    // the message and in the window's visibility.
    ASSERT_TRUE(frame->runCommand(32833));
    EXPECT_EQ(ui.count(298), 1);
    EXPECT_FALSE(visible(102));

    g_pGFdoc->model->materials.push_back(new CMaterial);
    // With a material present, the lock state together with viewer mode is now what keeps the
    // window closed, with a different message.
    g_pGFdoc->lockState = 2;
    viewerMode = true;
    ASSERT_TRUE(frame->runCommand(32833));
    EXPECT_EQ(ui.count(175), 1);
    EXPECT_FALSE(visible(102));
    viewerMode = false;
    g_pGFdoc->lockState = 0;
}

TEST_F(ModelCommandsTest, CtrlWPutsTheCameraBackToItsStart)
{
    view->camera().rotationX = 75.0;
    view->camera().rotationY = 12.0;
    view->camera().zoom = 2.5;
    view->camera().panX = 0.4;
    QAction* action = frame->commandAction(32857);
    // The action's state is brought up to date from the event loop, and Qt does not fire the
    // shortcut of a disabled action, so the key must wait for it.
    ASSERT_TRUE(QTest::qWaitFor([action] { return action->isEnabled(); }, kEventWaitMs));
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // A default-constructed state holds the starting camera, so the expected values are not
    // repeated here.
    const CameraState start;
    EXPECT_EQ(view->camera().rotationX, start.rotationX);
    EXPECT_EQ(view->camera().rotationY, start.rotationY);
    EXPECT_EQ(view->camera().zoom, start.zoom);
    EXPECT_EQ(view->camera().panX, 0.0);
}

TEST_F(ModelCommandsTest, ShortestPathMarksThePathWithOneUndoStepAndSymmetricalMarksMirrors)
{
    ASSERT_TRUE(frame->runCommand(32813));
    ASSERT_EQ(g_modelEditMode, 1);
    ASSERT_TRUE(frame->runCommand(32830));
    // Paints a frame at once instead of waiting for the window system to ask for one.
    view->grabFramebuffer();
    // Two vertices of one visible face that no edge joins: a path of two edges.
    CModelObject* object = g_pGFdoc->model->objects[0];
    std::vector<CVertex*> shown;
    for (CVertex* v : object->vertices) {
        const QPoint p = at(v->pos());
        // A vertex counts as visible when picking at its own pixel returns it. One behind the cube
        // gives another vertex or none.
        if (view->pickVertex(p.x(), p.y()) == v)
            shown.push_back(v);
    }
    CVertex* from = nullptr;
    CVertex* to = nullptr;
    for (CFace* face : object->faces) {
        // Corners 0 and 2 of a four-sided face lie diagonally opposite, so no edge joins them and
        // the shortest path between them has two edges.
        CVertex* a = face->corners[0]->vertex;
        CVertex* c = face->corners[2]->vertex;
        if (std::count(shown.begin(), shown.end(), a) && std::count(shown.begin(), shown.end(), c)) {
            from = a;
            to = c;
            break;
        }
    }
    ASSERT_NE(from, nullptr);
    const std::size_t undo = g_pGFdoc->undo3DList.size();
    // The first click sets the start of the path and the second its end. Each click follows a move
    // to the same pixel, as with a real mouse, so the vertex is already hovered.
    for (CVertex* v : {from, to}) {
        move(at(v->pos()));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(v->pos()));
    }
    EXPECT_EQ(edgesOfKind(1), 2);
    // The two marked edges together are a single undo step.
    EXPECT_EQ(g_pGFdoc->undo3DList.size(), undo + 1);
    // Collects the end points of the marked edges; both clicked vertices must be among them, or
    // the two edges would not be the path between them.
    std::set<CVertex*> ends;
    for (CEdge* e : object->edges)
        if (e->kind == 1) {
            ends.insert(e->vertexA);
            ends.insert(e->vertexB);
        }
    EXPECT_TRUE(ends.count(from) && ends.count(to));

    // Single edge with Also Select Symmetrical Edges: the mirror edge follows.
    ASSERT_TRUE(frame->runCommand(32850));
    ASSERT_TRUE(frame->runCommand(32828));
    ASSERT_TRUE(frame->runCommand(32819));
    view->grabFramebuffer();
    CEdge* clicked = nullptr;
    for (CEdge* e : object->edges) {
        // An edge without a mirror, or one that is its own mirror, could not show that a second
        // edge is marked.
        if (e->mirror == nullptr || e->mirror == e)
            continue;
        const QPoint mid = at((e->vertexA->pos() + e->vertexB->pos()) / 2.0);
        move(mid);
        // Only an edge that can be hovered at its projected midpoint is clicked; for one on the
        // far side the view reports something else there.
        if (view->hoveredEdge == e) {
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, mid);
            clicked = e;
            break;
        }
    }
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->kind, 1u);
    EXPECT_EQ(clicked->mirror->kind, 1u);
    // The clicked edge and its mirror, and no third one.
    EXPECT_EQ(edgesOfKind(1), 2);
}

TEST_F(ModelCommandsTest, AnimationWindowPlaysWithItsPausesAndCloseEndsIt)
{
    unfold();
    // Set to 1 so that the change to 0 on opening, and the return to 1 on closing, can be seen.
    g_editMode = 1;
    ASSERT_TRUE(frame->runCommand(32953));
    auto* window = qobject_cast<CUnfoldAnimationDialog*>(frame->toolWindow(347));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(g_pGFdoc->animationActive);
    EXPECT_EQ(g_pGFdoc->animationRatio, 0.0);
    EXPECT_EQ(g_pGFdoc->animationStep, 0.01);
    EXPECT_EQ(g_editMode, 0);
    EXPECT_EQ(g_modelEditMode, 0);
    EXPECT_EQ(window->speedSlider()->value(), 1);

    // The whole layout lies flat at ratio 0, every corner at its layout place.
    const CPattern& pattern = *g_pGFdoc->pattern;
    const qvx::Vec3 centre = g_pGFdoc->model->centre;
    // Sets the pose that the face matrices are read from below.
    setUnfoldAnimationRatio(0.0);
    const PatternExtent& e = pattern.extent;
    // The middle is that of a span which always includes 0. With x = 10 and width = 100 it is (110
    // + 0) / 2 = 55, the middle of 0 to 110; with x = -10 it is (90 - 10) / 2 = 40, the middle of
    // -10 to 90.
    const double cx = (e.x + e.width + std::min(e.x, 0.0)) / 2.0;
    const double cy = (e.y + e.height + std::min(e.y, 0.0)) / 2.0;
    for (const TKpart* part : pattern.parts)
        for (const CFace* face : part->faces) {
            for (const CHalfEdge* c : face->corners) {
                // The matrix carries the corner from its place on the solid to its place in the
                // flat layout. Dividing by the pattern scale brings layout lengths back to model
                // units, y changes its sign because the two systems run in opposite directions,
                // and the sheet lies in the plane through the model's centre.
                const qvx::Vec3 p = face->animMatrix().transformPoint(c->vertex->pos());
                const double k = 1.0 / pattern.patternScale;
                EXPECT_NEAR(p.x, centre.x + (part->x + c->pos2D.x - cx) * k, 1e-9);
                EXPECT_NEAR(p.y, centre.y + (cy - part->y - c->pos2D.y) * k, 1e-9);
                EXPECT_NEAR(p.z, centre.z, 1e-9);
            }
        }
    view->grabFramebuffer(); // the posed frame draws

    window->OnPlay();
    EXPECT_TRUE(window->timer().isActive());
    EXPECT_EQ(window->timer().interval(), 40);
    // Starts with the ratio before the first tick, so ratios[n] is the value after tick n.
    std::vector<double> ratios(1, 0.0);
    for (int tick = 1; tick <= 170; ++tick) {
        // Called directly instead of waiting for the 40 ms timer, so the 170 ticks take no real
        // time and cannot be missed on a slow machine.
        window->OnTimer();
        ratios.push_back(g_pGFdoc->animationRatio);
        // The slider shows the percent cut down to a whole number, so a ratio just below 0.29
        // shows 28.
        EXPECT_EQ(window->ratioSlider()->value(), static_cast<int>(g_pGFdoc->animationRatio * 100.0)) << tick;
    }
    // At 0.01 a tick, tick 50 reaches 0.5 and the pause lasts through tick 59. Tick 60 moves on to
    // 0.51, tick 108 is at 0.99 and tick 109 reaches 1.0, which is held through tick 158. Tick 159
    // is the first one back. The pause values are compared exactly, so rounding gathered by the
    // summed steps must not remain in them.
    EXPECT_LT(ratios[49], 0.5);
    EXPECT_EQ(ratios[50], 0.5);
    for (int tick = 51; tick <= 59; ++tick)
        EXPECT_EQ(ratios[tick], 0.5) << tick;
    EXPECT_GT(ratios[60], 0.5);
    EXPECT_LT(ratios[108], 1.0);
    EXPECT_EQ(ratios[109], 1.0);
    for (int tick = 110; tick <= 158; ++tick)
        EXPECT_EQ(ratios[tick], 1.0) << tick;
    EXPECT_LT(ratios[159], 1.0);
    EXPECT_EQ(window->direction(), -1);

    // Stop keeps the pose; the user's slider sets the ratio to its percent.
    window->OnStop();
    EXPECT_FALSE(window->timer().isActive());
    // Setting the value in code emits the same signal as dragging the slider, so this follows the
    // user's path: 37 percent becomes 0.37.
    window->ratioSlider()->setValue(37);
    EXPECT_DOUBLE_EQ(g_pGFdoc->animationRatio, 0.37);
    // Speed position 0 halves the step of 0.01 that position 1 had given.
    window->speedSlider()->setValue(0);
    EXPECT_EQ(g_pGFdoc->animationStep, 0.005);

    // Close: 2D tool 1, the flag off, the timer stopped.
    window->OnPlay();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(g_pGFdoc->animationActive);
    EXPECT_FALSE(window->timer().isActive());
    EXPECT_EQ(g_editMode, 1);

    // Esc acts as Close; the command again while running does the same.
    ASSERT_TRUE(frame->runCommand(32953));
    window->OnPlay();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(g_pGFdoc->animationActive);
    EXPECT_FALSE(window->timer().isActive());
    ASSERT_TRUE(frame->runCommand(32953));
    window->OnPlay();
    ASSERT_TRUE(frame->runCommand(32953));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(g_pGFdoc->animationActive);
    EXPECT_FALSE(window->timer().isActive());
    EXPECT_EQ(g_editMode, 1);
}

namespace {

// Three objects named "b", "B" and "a" (cubes side by side), the first the test's cube.
void addNamedObjects()
{
    // The cubes are centred at x = 0, 3 and 6 and are 2 wide, so they do not touch. Two names
    // differ only in case, which the sorting and renaming checks need. The box is computed again
    // because it still covered the first cube alone.
    CModel* model = g_pGFdoc->model;
    model->objects[0]->name = "b";
    fixtures::addObject(*model, fixtures::cube(1.0, {3.0, 0.0, 0.0}), true, "B");
    fixtures::addObject(*model, fixtures::cube(1.0, {6.0, 0.0, 0.0}), true, "a");
    model->computeBoundingBox();
}

// Reads the rows from top to bottom as the list shows them, which need not be the model's order
// once the list is sorted.
std::vector<std::string> listedNames(const CObjectListDialog& window)
{
    std::vector<std::string> names;
    for (int row = 0; row < window.list()->count(); ++row)
        names.push_back(window.list()->item(row)->text().toStdString());
    return names;
}

} // namespace

TEST_F(ModelCommandsTest, ObjectListOrdersRenamesHidesAndDeletes)
{
    addNamedObjects();
    CModel* model = g_pGFdoc->model;
    ASSERT_TRUE(frame->runCommand(32832));
    auto* window = qobject_cast<CObjectListDialog*>(frame->toolWindow(101));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Unsorted, the rows follow the model's objects.
    EXPECT_EQ(listedNames(*window), (std::vector<std::string>{"b", "B", "a"}));
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("ctl_1135"))->isVisible());
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("ctl_1283"))->isEnabled());
    QTest::mouseClick(window->findChild<QCheckBox*>(QStringLiteral("ctl_1152")), Qt::LeftButton);
    // Sorting goes by character code, capitals first. From here on row 0 is objects[1], row 1 is
    // objects[2] and row 2 is objects[0], which the checks below depend on.
    EXPECT_EQ(listedNames(*window), (std::vector<std::string>{"B", "a", "b"}));

    // Only a click applies the selection to the shown flags.
    CObjectListBox* list = window->list();
    list->item(0)->setSelected(false);
    EXPECT_TRUE(model->objects[1]->visible);
    const QRect second = list->visualItemRect(list->item(1));
    // A plain click selects row 1 alone and deselects the others, so two objects become hidden at
    // once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_TRUE(model->objects[2]->visible);  // "a"
    EXPECT_FALSE(model->objects[0]->visible); // "b"
    EXPECT_FALSE(model->objects[1]->visible); // "B"

    // Another object's exact name is refused with 305; a name differing in case is taken.
    list->renameTarget = model->objects[2];
    // Registered before OnRename, because that call stays inside the modal dialog until this
    // function has closed it.
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1173"))->setText(QStringLiteral("B"));
        dialog->accept();
    });
    list->OnRename();
    EXPECT_EQ(ui.count(305), 1);
    EXPECT_EQ(model->objects[2]->name, "a");
    list->renameTarget = model->objects[2];
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1173"))->setText(QStringLiteral("A"));
        dialog->accept();
    });
    list->OnRename();
    EXPECT_EQ(model->objects[2]->name, "A");
    // The renamed row keeps its place, although "A" would sort before the "B" above it.
    EXPECT_EQ(list->item(1)->text().toStdString(), "A");
    EXPECT_TRUE(list->item(1)->isSelected());

    // Deleting every object is refused; deleting the unselected ones is a 3D edit.
    list->selectAll();
    // The argument chooses what goes: true deletes the selected objects, false the others. With
    // everything selected, nothing would be left, and message 482 refuses it.
    list->deleteObjects(true);
    EXPECT_EQ(ui.count(482), 1);
    EXPECT_EQ(model->objects.size(), 3u);
    list->clearSelection();
    list->item(1)->setSelected(true); // "A"
    const std::size_t undo = g_pGFdoc->undo3DList.size();
    // Emptied so that the comparison below sees the deletion's hints alone.
    ui.hints.clear();
    list->deleteObjects(false);
    ASSERT_EQ(model->objects.size(), 1u);
    EXPECT_EQ(model->objects[0]->name, "A");
    EXPECT_EQ(g_pGFdoc->undo3DList.size(), undo + 1);
    EXPECT_EQ(listedNames(*window), (std::vector<std::string>{"A"}));
    EXPECT_EQ(ui.hints, std::vector<int>{15}); // the 3D view forgets its picks and selected objects
    EXPECT_TRUE(isModified());
}

// Twenty thousand objects, one in a hundred hidden, fill the Object List with the shown ones
// selected, and the list's selection goes back to the shown flags, within seconds: selecting the
// items one by one and looking for every listed object in the model's list took minutes.
TEST_F(ModelCommandsTest, ObjectListOfManyObjectsFillsAndAppliesInLinearTime)
{
    CModel* model = g_pGFdoc->model;
    constexpr int kObjects = 20'000;
    // Starts at 1 because the fixture's cube is object 0. The added objects have no faces, so the
    // time measured is the list's and not the geometry's.
    for (int i = 1; i < kObjects; ++i) {
        auto* object = new CModelObject(model);
        object->name = "A-" + std::to_string(i);
        // Hides objects 100, 200 and so on up to 19,900, which makes 199 of them.
        object->visible = i % 100 != 0;
        model->objects.push_back(object);
    }
    // The work runs in a child process with a CPU limit, so it reports through its return value; a
    // failed EXPECT in there would not reach this process.
    expectWithinCpuSeconds(20, [&] {
        CObjectListBox* list = openObjectList(kObjects);
        if (list == nullptr)
            return false;
        // The list is unsorted here, so the row number is also the object's index.
        for (int row = 0; row < kObjects; ++row)
            if (list->item(row)->isSelected() != model->objects[static_cast<std::size_t>(row)]->visible)
                return false;
        // Leaves a single row unselected, so applying the selection must show the 199 hidden
        // objects as well as hide object 1.
        list->selectAll();
        list->item(1)->setSelected(false);
        list->applySelectionToShownFlags();
        for (int i = 0; i < kObjects; ++i)
            if (model->objects[static_cast<std::size_t>(i)]->visible != (i != 1))
                return false;
        return true;
    });
}

namespace {

// An assembly of `count` cubes of 12 triangles in rows of 100, 3 units apart; the first is the
// fixture's cube at the origin. Returns the object at `kept`.
CModelObject* buildAssembly(int count, int kept)
{
    CModel* model = g_pGFdoc->model;
    model->objects[0]->name = "A-0";
    for (int i = 1; i < count; ++i) {
        // Integer division and remainder place the cubes on a grid: object 5,050 is at column 50
        // of row 50, so its centre is x = 150, z = 150. The model's derived data are not updated
        // here; the caller runs prepareModel.
        const qvx::Vec3 at{3.0 * (i % 100), 0.0, 3.0 * (i / 100)};
        fixtures::addObject(*model, fixtures::cube(1.0, at), true, "A-" + std::to_string(i));
    }
    return model->objects[static_cast<std::size_t>(kept)];
}

// The CPU seconds the deletion and its checks may take from now on, in the child of
// expectWithinCpuSeconds (an object at a time took minutes).
constexpr rlim_t kDeletionCpuSeconds = 60;
// The system's CPU limit counts from the start of the process, so the time already used is added
// to the allowance. Call it only in a child process, because a lowered hard limit cannot normally
// be raised again.
void limitCpuFromNow(rlim_t seconds)
{
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    // The extra second covers the fractions dropped from both times. With 12 s of user and 3 s of
    // system time, 60 more seconds give a soft limit of 76 and a hard one of 81.
    const auto spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1);
    const rlimit cpu{spent + seconds, spent + seconds + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
}

// The model's box, the 3D view's size frame and the status bar's size pane show the cube of
// half size 1 (20 mm at the model scale of 10) centred at `centre`.
bool showsOneCube(const CMainFrame& frame, const qvx::Vec3& centre, const QString& partsText)
{
    const CModel& model = *g_pGFdoc->model;
    const qvx::Vec3 lo = centre - qvx::Vec3{1.0, 1.0, 1.0};
    const qvx::Vec3 hi = centre + qvx::Vec3{1.0, 1.0, 1.0};
    const auto near = [](const qvx::Vec3& a, const qvx::Vec3& b) { return (a - b).length() < 1e-9; };
    // With the second argument 0 the frame lies directly on the model's box, so its corner must be
    // the box's low corner.
    const DimensionFrame sizeFrame = dimensionFrame(model, 0.0);
    const qvx::Vec3 corner = sizeFrame.corner.corner;
    // The two edges lead across the base, and the 2 units added in y are the cube's height, so the
    // sum must be the opposite corner of the box.
    const qvx::Vec3 far = corner + sizeFrame.corner.edge1 + sizeFrame.corner.edge2 + qvx::Vec3{0.0, 2.0, 0.0};
    const QString sizePane = frame.findChild<QLabel*>(QStringLiteral("status_pane1"))->text();
    const bool ok = near(model.boxMin, lo) && near(model.boxMax, hi) && near(corner, lo) && near(far, hi)
                    && sizePane == QStringLiteral("H20mm W20mm D20mm") + partsText;
    // The caller learns only true or false from the child process, so the values that did not
    // match are printed.
    if (!ok)
        std::fprintf(stderr, "box (%g %g %g)-(%g %g %g), frame corner (%g %g %g), size pane \"%s\"\n",
                     model.boxMin.x, model.boxMin.y, model.boxMin.z, model.boxMax.x, model.boxMax.y, model.boxMax.z,
                     corner.x, corner.y, corner.z, sizePane.toStdString().c_str());
    return ok;
}

} // namespace

// Deleting all but one of 20,000 objects of 12 triangles from the Object List is one pass over
// the model and the pattern (an object at a time, each scanned every edge of the model and every
// part: minutes here), before and after an unfold. The size frame and the status bar then show
// the object that is left; without a pattern Undo brings the whole assembly back.
TEST_F(ModelCommandsTest, DeletingAllButOneOfManyObjectsIsOnePassAndShowsWhatIsLeft)
{
    constexpr int kObjects = 20'000;
    // An object inside the grid, so the box must shrink on both sides in x and z when the others
    // go.
    constexpr int kKept = 5'050;
    const qvx::Vec3 keptCentre{3.0 * (kKept % 100), 0.0, 3.0 * (kKept / 100)};
    // Each pass builds its assembly in its own child process, so the second again starts from the
    // fixture's single cube.
    for (bool unfolded : {false, true}) {
        SCOPED_TRACE(unfolded ? "unfolded" : "not unfolded");
        // The assembly is built and unfolded in the child only; the CPU limit starts after that.
        expectWithinCpuSeconds(1800, [&] {
            CModelObject* kept = buildAssembly(kObjects, kKept);
            // Needed after the objects were added: the box and the other derived data were
            // computed for the first cube only.
            prepareModel();
            g_pGFdoc->push3DUndoDeferred(); // the first step of an opened model
            if (unfolded) {
                frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
                if (!frame->runCommand(32781) || g_pGFdoc->pattern == nullptr)
                    return false;
                // Queued in advance, because the deletion asks for confirmation when parts would
                // go too.
                ui.answers.push_back(MsgResult::Ok); // the parts go with their objects
            }
            CObjectListBox* list = openObjectList(kObjects);
            if (list == nullptr)
                return false;
            list->clearSelection();
            // Finds the row by its object and not by its number, so the selection does not depend
            // on the list's order.
            for (int row = 0; row < list->count(); ++row)
                if (list->objectAt(row) == kept)
                    list->item(row)->setSelected(true);
            const int undoSteps = g_pGFdoc->undo3DStepCount();

            // Set here so that building, unfolding and filling the list do not use up the
            // deletion's time.
            limitCpuFromNow(kDeletionCpuSeconds);
            list->deleteObjects(false);
            CModel* model = g_pGFdoc->model;
            std::fprintf(stderr, "after the deletion: %zu objects, %d listed, %d undo steps (%d before)\n",
                         model->objects.size(), list->count(), g_pGFdoc->undo3DStepCount(), undoSteps);
            // Compares the pointer as well as the count: the object that stays must be the
            // original one, not a copy.
            if (model->objects.size() != 1 || model->objects[0] != kept || list->count() != 1)
                return false;
            if (unfolded) {
                const CPattern* pattern = g_pGFdoc->pattern;
                for (const TKpart* part : pattern->parts)
                    if (part->sourceObject != kept)
                        return false;
                // A selected element that is no longer among the parts would be a pointer to a
                // freed part.
                for (const TKelement* element : g_pGFdoc->selection)
                    if (std::find(pattern->parts.begin(), pattern->parts.end(), element) == pattern->parts.end())
                        return false;
                // One pattern step, as after any deletion with a pattern: nothing to undo.
                const QString parts = pattern->parts.size() == 1 ? QStringLiteral(" / 1 part")
                                                                  : QStringLiteral(" / %1 parts").arg(pattern->parts.size());
                return g_pGFdoc->undoList.size() == 1 && g_pGFdoc->undoList.back()->kind == kUndoPatternEdit
                       && showsOneCube(*frame, keptCentre, parts);
            }
            // All 19,999 deletions together are one undo step.
            if (g_pGFdoc->undo3DStepCount() != undoSteps + 1 || !showsOneCube(*frame, keptCentre, {}))
                return false;
            // Emptied so that the count below holds the refreshes sent by Undo alone.
            ui.refreshes.clear();
            if (!frame->runCommand(32849)) // Undo
                return false;
            // The centres run from 0 to 3 * 99 = 297 in x, and half a cube on each side makes 299
            // units or 2990 mm. In z, 200 rows give 3 * 199 + 2 = 599 units or 5990 mm.
            const double width = 3.0 * 99 + 2.0;
            const double depth = 3.0 * (kObjects / 100 - 1) + 2.0;
            const QString sizePane = frame->findChild<QLabel*>(QStringLiteral("status_pane1"))->text();
            std::fprintf(stderr, "after Undo: %zu objects, size pane \"%s\"\n", model->objects.size(),
                         sizePane.toStdString().c_str());
            // The list refills on the refresh it is sent (the test's CoreUi only records it).
            return model->objects.size() == static_cast<std::size_t>(kObjects)
                   && std::count(ui.refreshes.begin(), ui.refreshes.end(), RefreshTarget::ObjectList) == 1
                   && std::abs(model->boxMax.x - model->boxMin.x - width) < 1e-9
                   && std::abs(model->boxMax.z - model->boxMin.z - depth) < 1e-9
                   && sizePane == QStringLiteral("H20mm W%1mm D%2mm").arg(width * 10).arg(depth * 10);
        });
    }
}

TEST_F(ModelCommandsTest, MergeIntoOneKeepsTheFirstNameAndNeedsNoPattern)
{
    addNamedObjects();
    CModel* model = g_pGFdoc->model;
    ASSERT_TRUE(frame->runCommand(32832));
    auto* window = qobject_cast<CObjectListDialog*>(frame->toolWindow(101));
    const std::size_t undo = g_pGFdoc->undo3DList.size();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ctl_1135")), Qt::LeftButton);
    ASSERT_EQ(model->objects.size(), 1u);
    EXPECT_EQ(model->objects[0]->name, "b");
    // Three cubes of 6 faces each: merging moves the faces together and drops none.
    EXPECT_EQ(model->objects[0]->faces.size(), 18u);
    EXPECT_EQ(g_pGFdoc->undo3DList.size(), undo + 1);
    EXPECT_EQ(listedNames(*window), (std::vector<std::string>{"b"}));
}

TEST_F(ModelCommandsTest, DeletingAnObjectWithAPatternRemovesItsPartsAndLeavesOneUndoStep)
{
    addNamedObjects();
    // The window stays open while the model is unfolded: its buttons follow.
    ASSERT_TRUE(frame->runCommand(32832));
    auto* window = qobject_cast<CObjectListDialog*>(frame->toolWindow(101));
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("ctl_1135"))->isVisible());
    // Unfolding happens with the list already open, so the button states checked next come from an
    // update and not from opening the window.
    unfold();
    CModel* model = g_pGFdoc->model;
    CPattern* pattern = g_pGFdoc->pattern;
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("ctl_1135"))->isVisible());
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("ctl_1283"))->isEnabled());
    // Merge into One would free faces the parts use: it does nothing with a pattern.
    window->OnMergeIntoOne();
    EXPECT_EQ(model->objects.size(), 3u);

    // Select Parts in 2D View selects the parts of the shown objects.
    window->OnSelectPartsIn2DView();
    EXPECT_EQ(g_editMode, 1);
    // The three objects are all shown, so the whole pattern is selected. The deletion below thus
    // meets parts that are in the selection.
    EXPECT_EQ(g_pGFdoc->selection.size(), pattern->parts.size());

    // After the deletion this pointer serves only for comparing addresses and must not be
    // followed.
    CModelObject* doomed = model->objects[0];
    const std::size_t partsBefore = pattern->parts.size();
    const auto partsOfDoomed = static_cast<std::size_t>(std::count_if(
        pattern->parts.begin(), pattern->parts.end(), [doomed](const TKpart* p) { return p->sourceObject == doomed; }));
    // Without parts of its own the object would leave the pattern checks below with nothing to
    // show.
    ASSERT_GT(partsOfDoomed, 0u);
    CObjectListBox* list = window->list();
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row)
        if (list->objectAt(row) == doomed)
            list->item(row)->setSelected(true);
    // Declined: nothing goes.
    ui.answers.push_back(MsgResult::Cancel);
    // The queued Cancel answers question 367, and the objects stay as they were.
    list->deleteObjects(true);
    EXPECT_EQ(ui.count(367), 1);
    EXPECT_EQ(model->objects.size(), 3u);

    ui.answers.push_back(MsgResult::Ok);
    list->deleteObjects(true);
    EXPECT_EQ(model->objects.size(), 2u);
    for (const TKpart* part : pattern->parts)
        EXPECT_NE(part->sourceObject, doomed);
    // Exactly the deleted object's parts are gone; the count was taken before, while they could
    // still be examined.
    EXPECT_EQ(pattern->parts.size(), partsBefore - partsOfDoomed);
    // The deleted parts left the selection before they were freed.
    EXPECT_EQ(g_pGFdoc->selection.size(), pattern->parts.size());
    for (const TKelement* element : g_pGFdoc->selection)
        EXPECT_NE(std::find(pattern->parts.begin(), pattern->parts.end(), element), pattern->parts.end());
    // The list holds the deletion's entry alone.
    ASSERT_EQ(g_pGFdoc->undoList.size(), 1u);
    EXPECT_EQ(g_pGFdoc->undoList.back()->kind, kUndoPatternEdit);
    const QString sizePane = frame->findChild<QLabel*>(QStringLiteral("status_pane1"))->text();
    EXPECT_TRUE(sizePane.endsWith(QStringLiteral(" / %1 parts").arg(pattern->parts.size()))) << sizePane.toStdString();
    view->grabFramebuffer(); // the 3D view draws what is left
}

namespace {

// Saves a picture of one colour and of the given size, and returns its path. The name is fixed, so
// a second call for the same folder replaces the first picture.
std::filesystem::path writePicture(const std::filesystem::path& folder, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(QColor(200, 40, 30));
    const std::filesystem::path path = folder / "skin.png";
    EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
    return path;
}

} // namespace

TEST_F(ModelCommandsTest, TextureWindowListsOutlinesSetsAndRemovesTextures)
{
    CModel* model = g_pGFdoc->model;
    // Three materials have no name, and their listed names number the unnamed ones alone: the
    // fourth material appears as "Pattern-3", not "Pattern-4".
    for (const char* name : {"", "Skin", "", ""}) {
        auto* material = new CMaterial;
        material->name = name;
        model->materials.push_back(material);
    }
    // A material that has a picture but no OpenGL texture yet is uploaded with the new one.
    model->materials[3]->setTextureImage(std::make_unique<CRGBImage>(4, 4));
    ASSERT_TRUE(frame->runCommand(32833));
    auto* window = qobject_cast<CMaterialListDialog*>(frame->toolWindow(102));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    std::vector<std::string> names;
    for (int row = 0; row < window->list()->count(); ++row)
        names.push_back(window->list()->item(row)->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Pattern-1", "Skin", "Pattern-2", "Pattern-3"}));
    // Opening the window selects the first material and marks it for highlighting in the 3D view
    // at the same time.
    EXPECT_EQ(window->selectedMaterial(), model->materials[0]);
    EXPECT_EQ(model->highlightMaterial, model->materials[0]);
    EXPECT_EQ(window->sizeText(), QStringLiteral("No Texture"));
    auto* remove = window->findChild<QPushButton*>(QStringLiteral("ctl_1089"));
    EXPECT_FALSE(remove->isEnabled());
    QTest::mouseClick(window->findChild<QCheckBox*>(QStringLiteral("ctl_1308")), Qt::LeftButton);
    // Sorting moves the rows and not the model's materials, so "Skin" is still materials[1] while
    // its row is now 3.
    EXPECT_EQ(window->list()->item(3)->text(), QStringLiteral("Skin"));
    EXPECT_EQ(window->selectedMaterial(), model->materials[0]); // kept selected

    const std::filesystem::path picture = writePicture(makeTempFolder("texture"), 3, 2);
    // Stands in for the file dialog until it is replaced or TearDown clears it, and therefore
    // holds its own copy of the path.
    g_openFileDialog = [picture](QWidget*, const OpenDialogRequest&) { return picture.string(); };
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ctl_1088")), Qt::LeftButton);
    CMaterial* material = model->materials[0];
    ASSERT_NE(material->textureImage, nullptr);
    // A texture number of -1 means that nothing has been uploaded to OpenGL.
    EXPECT_NE(material->glTexture, -1);
    EXPECT_NE(model->materials[3]->glTexture, -1);
    EXPECT_EQ(window->sizeText(), QStringLiteral("3 x 2"));
    EXPECT_EQ(window->pathText().toStdString(), picture.string());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(isModified());
    view->grabFramebuffer(); // the textured, outlined model draws

    // A picture that does not load (damaged, not a picture, a device, a pipe) leaves the
    // texture, the window and the document's mark as they were, and says why.
    {
        const std::filesystem::path folder = makeTempFolder("badtexture");
        writeAll(folder / "notes.png", "just text\n");
        const std::filesystem::path pipe = folder / "pipe.png";
        // Opening a pipe for reading waits until something writes to it, and /dev/zero never ends,
        // so a loader that simply read such a file would hang the test.
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const auto image = material->textureImage;
        setModifiedFlag(false);
        for (const std::filesystem::path& bad : {folder / "notes.png", std::filesystem::path("/dev/zero"), pipe}) {
            SCOPED_TRACE(bad.string());
            // A new recorder for each file hides the fixture's one, so the message count starts
            // from zero in each pass.
            RecordingCoreUi ui;
            g_openFileDialog = [bad](QWidget*, const OpenDialogRequest&) { return bad.string(); };
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ctl_1088")), Qt::LeftButton);
            // The very same image must still be set: the new file has to load completely before
            // the old one is given up.
            EXPECT_EQ(material->textureImage, image);
            EXPECT_EQ(window->sizeText(), QStringLiteral("3 x 2"));
            EXPECT_EQ(window->pathText().toStdString(), picture.string());
            EXPECT_FALSE(isModified());
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].text.find(bad.string()), std::string::npos) << ui.messages[0].text;
        }
    }

    // A material without a picture shows no path, neither the one shown before nor its own name of
    // a picture found nowhere.
    model->materials[1]->texturePath = "/elsewhere/gone.png";
    // Switches away from the textured material and back, so a path left over from the previous row
    // would show.
    for (int row : {3, 0}) { // Skin, then the textured one again
        window->list()->setCurrentRow(row);
        const bool skin = row == 3;
        EXPECT_EQ(window->selectedMaterial(), skin ? model->materials[1] : material);
        EXPECT_EQ(window->sizeText(), skin ? QStringLiteral("No Texture") : QStringLiteral("3 x 2"));
        EXPECT_EQ(window->pathText().toStdString(), skin ? std::string() : picture.string());
    }

    // Removing takes back all that loading set: the image, the OpenGL texture, both texts and the
    // button's own enabled state.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(material->textureImage, nullptr);
    EXPECT_EQ(material->glTexture, -1);
    EXPECT_EQ(window->sizeText(), QStringLiteral("No Texture"));
    EXPECT_EQ(window->pathText().toStdString(), "");
    EXPECT_FALSE(remove->isEnabled());

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // Closing also ends the highlighting; otherwise the 3D view would go on outlining a material
    // with no window open to choose it.
    EXPECT_EQ(model->highlightMaterial, nullptr);
}
