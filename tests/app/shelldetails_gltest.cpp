// Details a person meets in the program's own window: help pages without a browser, the view
// after the reference model is cleared, printing during the folding animation, recent files in
// viewer mode, tool-window titles, Dark Mode colours and the mode picture of the 2D view.

#include <QAction>
#include <QCheckBox>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/RecentFiles.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/DialogTitleFit.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "patternview/PatternViewState.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ui/PatternViewDrawing.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ProgramWindow.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "view3d/KovrelView.h"
#include "view3d/ReferenceModel.h"
#include "view3d/UnfoldAnimation.h"

namespace {

class ShellDetails : public ProgramWindowTest {
protected:
    ShellDetails() : ProgramWindowTest("details") {}

    CKovrelView& view3d() { return *qobject_cast<CKovrelView*>(frame->pane(0)); }
};


// Three boxes side by side along x: a model that is wider than deep, off the origin.
std::filesystem::path writeBox(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "box.obj";
    std::ofstream out(path);
    out << "v 2 0 0\nv 5 0 0\nv 5 1 0\nv 2 1 0\nv 2 0 1\nv 5 0 1\nv 5 1 1\nv 2 1 1\n"
           "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    return path;
}

} // namespace

TEST_F(ShellDetails, AMirroredBoxDrawsLikeTheBoxSeenInAMirror)
{
    // A box symmetric in itself but off the mirror plane: mirrored, it looks the same from the
    // same angles once the camera looks at it again, with the parts shown apart by a gap.
    iPartsSeparateIndex = 3;
    openAndUnfold(writeBox(folder));
    ASSERT_GT(g_pGFdoc->model->movedCornerCount(), 0u);
    auto shot = [this] {
        QCoreApplication::processEvents();
        return view3d().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = shot();
    frame->updateCommandStates();
    const double centreBefore = g_pGFdoc->model->centre.x;
    ASSERT_TRUE(frame->runCommand(32802));
    ASSERT_TRUE(g_pGFdoc->pattern->mirrored);
    EXPECT_EQ(g_pGFdoc->model->centre.x, -centreBefore) << centreBefore;
    const QImage after = shot();
    ASSERT_EQ(after.size(), before.size());
    auto differing = [](const QImage& one, const QImage& other) {
        int count = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x) {
                const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60)
                    ++count;
            }
        return count;
    };
    const int area = after.width() * after.height();
    EXPECT_LT(differing(before, after), area / 100) << "of " << area;
    // Undo gives back the first picture as well.
    ASSERT_TRUE(frame->runCommand(32849));
    EXPECT_LT(differing(before, shot()), area / 100) << "of " << area;
}

TEST_F(ShellDetails, HelpPagesShowTheAddressWhenNoBrowserOpens)
{
    browserOpens = false;
    openModel(writeUnitCubeObj(folder));
    for (int command : {32780, 32874, 32884, 33022}) {
        ui.messages.clear();
        urls.clear();
        ASSERT_TRUE(frame->runCommand(command)) << command;
        ASSERT_EQ(urls.size(), 1u) << command;
        ASSERT_EQ(ui.messages.size(), 1u) << command;
        EXPECT_EQ(ui.messages[0].stringId, 540) << command;
        EXPECT_NE(ui.messages[0].text.find(urls[0].toString().toStdString()), std::string::npos)
            << command << ": " << ui.messages[0].text;
    }
    // With a browser nothing is said.
    browserOpens = true;
    ui.messages.clear();
    ASSERT_TRUE(frame->runCommand(32780));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ShellDetails, ClearingTheReferenceModelFitsTheModelAgain)
{
    openModel(writeBox(folder));
    const CameraState fitted = view3d().camera();
    const std::filesystem::path figure =
        std::filesystem::path(PLIVOTA_TEST_DATA).parent_path().parent_path() / "app/templates/avatar/standing_figure_170cm.obj";
    answerer.accept = true;
    ASSERT_TRUE(loadReferenceModelFrom(frame.get(), figure.string()));
    answerer.accept = false;
    ASSERT_NE(g_pGFdoc->referenceModel, nullptr);
    // The camera looks at the figure now; the user turns the view a little.
    view3d().camera().rotationY += 20.0;
    const double turned = view3d().camera().rotationY;
    ASSERT_NE(view3d().camera().zoom, fitted.zoom);

    frame->updateCommandStates();
    ASSERT_TRUE(frame->runCommand(33018));
    EXPECT_EQ(g_pGFdoc->referenceModel, nullptr);
    const CameraState& now = view3d().camera();
    EXPECT_EQ(now.zoom, fitted.zoom);
    EXPECT_EQ(now.panX, fitted.panX);
    EXPECT_EQ(now.panY, fitted.panY);
    EXPECT_EQ(now.eyeOffset.z, fitted.eyeOffset.z);
    EXPECT_EQ(now.rotationCentre.x, g_pGFdoc->model->centre.x);
    EXPECT_EQ(now.rotationCentre.y, g_pGFdoc->model->centre.y);
    EXPECT_EQ(now.rotationY, turned); // the user's angle stays
}

TEST_F(ShellDetails, PrintAndPreviewFirstStopTheFoldingAnimation)
{
    openAndUnfold(writeUnitCubeObj(folder));
    auto* animation = qobject_cast<CUnfoldAnimationDialog*>(frame->toolWindow(347));
    ASSERT_NE(animation, nullptr);
    for (int command : {57607, 57609}) {
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(32953)) << command; // Folding/Unfolding Animation
        animation->OnPlay();
        ASSERT_TRUE(g_pGFdoc->animationActive);
        ASSERT_TRUE(animation->isVisible());
        // The print dialog or the preview window is cancelled by the answerer.
        answerer.forget();
        frame->updateCommandStates();
        ASSERT_TRUE(frame->runCommand(command)) << command;
        EXPECT_FALSE(g_pGFdoc->animationActive) << command;
        EXPECT_FALSE(animation->isVisible()) << command;
        EXPECT_FALSE(animation->timer().isActive()) << command;
        EXPECT_EQ(g_editMode, 1) << command;
        EXPECT_GE(answerer.count, 1) << command;
    }
}

TEST_F(ShellDetails, ARecentFileChosenInViewerModeLeavesTheList)
{
    const std::filesystem::path other = writeUnitCubeObj(folder, "other.obj");
    openModel(writeUnitCubeObj(folder));
    addToRecentFileList(other.string());
    auto trigger = [this](const std::string& path) {
        QMenu* file = nullptr; // the menu that lists the recent files
        for (QMenu* menu : frame->menuBar()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->objectName() == QStringLiteral("cmd_57616"))
                    file = menu;
        ASSERT_NE(file, nullptr);
        QMetaObject::invokeMethod(file, "aboutToShow");
        for (QAction* action : file->actions())
            if (action->objectName().startsWith(QStringLiteral("recent_")) && action->text().endsWith(QString::fromStdString(path))) {
                action->trigger();
                return;
            }
        FAIL() << "no recent entry for " << path;
    };
    // In designer mode a cancelled save question keeps the entry.
    setModifiedFlag(true);
    ui.answers = {MsgResult::Cancel};
    trigger(other.string());
    std::vector<std::string> list = recentFileList();
    EXPECT_NE(std::find(list.begin(), list.end(), other.string()), list.end());
    setModifiedFlag(false);

    frame->setViewerMode(true);
    trigger(other.string());
    list = recentFileList();
    EXPECT_EQ(std::find(list.begin(), list.end(), other.string()), list.end());
    EXPECT_NE(g_pGFdoc->documentPath, other.string()); // nothing was opened
}

TEST_F(ShellDetails, ToolWindowsShowTheirWholeTitle)
{
    installDialogTitleFit(*qApp); // as main does
    for (int id : {101, 288, 102, 285, 347, 479, 296, 206, 176, 293}) {
        QWidget* window = frame->toolWindow(id);
        ASSERT_NE(window, nullptr) << id;
        window->show();
        // The widened layout takes effect with its next layout pass, later on a busy machine.
        const int needed = dialogWidthForTitle(window->windowTitle());
        (void)QTest::qWaitFor([&] { return window->width() >= needed; }, kEventWaitMs);
        EXPECT_GE(window->width(), needed)
            << id << " " << window->windowTitle().toStdString();
        window->hide();
    }
}

TEST_F(ShellDetails, TheModePictureHasATooltipAndStaysClearOfTheMarkDistance)
{
    openAndUnfold(writeUnitCubeObj(folder));
    bShowRegistrationMark = true;
    auto* view = CVuzovuduView::instance();
    const PatternViewState& state = view->state();
    const QPoint corner(state.clientWidth - kCornerPictureWidth / 2, kCornerPictureHeight / 2);
    for (bool viewer : {false, true}) {
        frame->setViewerMode(viewer);
        QHelpEvent help(QEvent::ToolTip, corner, view->mapToGlobal(corner));
        QApplication::sendEvent(view, &help);
        EXPECT_EQ(QToolTip::text(), viewer ? QStringLiteral("Switch to Doderore Mode") : QStringLiteral("Switch to Viewer Mode"));
        QToolTip::hideText();
    }
    frame->setViewerMode(false);
    // The distance of the registration marks and the mode picture, in a narrow pane too.
    for (int width : {900, 300}) {
        view->resize(width, 400);
        view->state().setClientSize(width, 400);
        RecordingPainter p;
        view->drawing().draw(p, view->state());
        const QRectF picture(width - kCornerPictureWidth, 0, kCornerPictureWidth, kCornerPictureHeight);
        int texts = 0;
        for (const PaintRecord& r : p.records)
            if (r.kind == PaintRecord::Kind::Text && r.text.contains(QStringLiteral("registration"), Qt::CaseInsensitive)) {
                ++texts;
                const QRectF cell(r.points.at(0), p.textExtent(r.text)); // the last font set is the text's
                EXPECT_FALSE(cell.intersects(picture)) << width;
            }
        EXPECT_EQ(texts, 1) << width;
    }
}

TEST_F(ShellDetails, DarkModeDrawsLinesAndLabelsReadably)
{
    openAndUnfold(writeUnitCubeObj(folder));
    bShowAssembledSizeOnScreen = true;
    g_showFaces = false;
    g_showEdges = false;
    g_faceDrawMode = 1; // White: the 2D view draws the faces plain, dark grey in Dark Mode
    for (bool darkMode : {false, true}) {
        bDarkMode = darkMode;
        frame->updateAllViews(0);
        // 3D: the background, the dimension frame and its labels alone.
        const QImage image = view3d().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        int ink = 0; // pixels that stand out from the background as lines and letters do
        int unreadable = 0;
        for (int y = 0; y < image.height(); y += 1)
            for (int x = 0; x < image.width(); x += 1) {
                const int grey = qGray(image.pixel(x, y));
                if (darkMode) {
                    ink += grey > 150;
                    unreadable += grey < 20; // darker than the 30-grey background
                } else {
                    ink += grey < 60;
                }
            }
        EXPECT_GT(ink, 200) << darkMode;
        EXPECT_EQ(unreadable, 0) << darkMode;
        // 2D: every line of the pattern stands out from the sheet.
        RecordingPainter p;
        CVuzovuduView::instance()->drawing().draw(p, CVuzovuduView::instance()->state());
        int lines = 0;
        for (const PaintRecord& r : p.records)
            if (r.kind == PaintRecord::Kind::Line) {
                ++lines;
                const int grey = qGray(r.pen.colour.rgb());
                if (darkMode) {
                    EXPECT_GE(grey, 96) << r.pen.colour.name().toStdString();
                }
            }
        EXPECT_GT(lines, 0);
    }
    bDarkMode = false;
    g_faceDrawMode = 0;
    g_showFaces = true;
    g_showEdges = true;
}

TEST_F(ShellDetails, QuitEndsTheProgramWhateverToolWindowsAreOpen)
{
    openAndUnfold(writeUnitCubeObj(folder));
    for (int id : {101, 288, 102, 285, 347, 479, 296, 206, 176, 293}) frame->toolWindow(id)->show();
    // Notes the windows still shown when the quit reaches the application (each of them may
    // refuse to close, and one that refuses stops the quit).
    class QuitWatcher : public QObject {
    public:
        int quits = 0;
        QStringList shownAtQuit;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == qApp && event->type() == QEvent::Quit) {
                ++quits;
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible()) shownAtQuit << window->objectName();
            }
            return false;
        }
    } watcher;
    qApp->installEventFilter(&watcher);
    QStringList shownAfterQuit;
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        frame->commandAction(57665)->trigger(); // File > Quit
        // Runs after the quit the closing window posted: when the program still runs then, its
        // loop is ended here with a failure rather than left waiting for a window to close.
        QTimer::singleShot(0, &guard, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible()) shownAfterQuit << window->objectName();
            if (watcher.quits == 0 || !shownAfterQuit.isEmpty()) QCoreApplication::exit(1);
        });
    });
    const int result = QApplication::exec();
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(watcher.quits, 1);
    EXPECT_TRUE(watcher.shownAtQuit.isEmpty()) << watcher.shownAtQuit.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(shownAfterQuit.isEmpty()) << shownAfterQuit.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(frame->isVisible());
}
