/*
 * Tests reloading the source model, by command or by the watch timer, and merging a work file into
 * the open document. The tests open a cube in a CMainFrame and run commands by number, while
 * g_openFileDialog supplies the path and the installed CoreUi answers questions and records
 * messages. A successful reload shows as g_pGFdoc pointing to another document, a failed one as
 * the same pointer. To trigger the watch, tests move the cube's write time on from the time the
 * document recorded.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/FileDialogs.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "workfile/SaveWorkFile.h"

namespace fs = std::filesystem;

namespace {

// Sets the file's last-write time to the document's recorded time plus `nanoseconds`.
void touchAfterRecorded(const fs::path& path, std::int64_t nanoseconds)
{
    // Counts from the current document's recorded time, so a document must be open, and after a
    // reload the next call starts from the new one. The sum is split for timespec: 5000000100
    // becomes 5 s and 100 ns. The file's bytes stay as they are.
    const std::int64_t t = g_pGFdoc->sourceModelWriteTime + nanoseconds;
    const struct timespec times[2] = {{0, UTIME_NOW}, {time_t(t / 1000000000), long(t % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A triangle that shares no face with the cube.
fs::path writeOtherShape(const fs::path& path)
{
    writeAll(path, "v 100 0 0\nv 140 0 0\nv 100 5 0\nf 1 2 3\n");
    return path;
}

class ReloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        folder = makeTempFolder("reload");
        cube = writeUnitCubeObj(folder);
    }
    void TearDown() override
    {
        g_openFileDialog = {};
        resetShellState();
    }
    // Leaves the open document with a pattern. The ASSERTs end only this helper, so after a
    // failure here the calling test still goes on.
    void openAndUnfold(CMainFrame& frame, const fs::path& path)
    {
        ASSERT_TRUE(frame.document().openDocumentPath(path.string()));
        frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        frame.updateCommandStates();
        ASSERT_TRUE(frame.runCommand(32781));
        ASSERT_TRUE(g_pGFdoc->pattern);
    }
    // Reload 3D Model (32907) with the file dialog answering `path`.
    void reloadCommand(CMainFrame& frame, const fs::path& path)
    {
        g_openFileDialog = [path](QWidget*, const OpenDialogRequest& request) {
            EXPECT_EQ(request.filter.rfind("All supported 3D files|*.obj;", 0), 0u);
            return path.string();
        };
        frame.updateCommandStates();
        ASSERT_TRUE(frame.runCommand(32907));
    }
    fs::path folder, cube;
    RecordingCoreUi ui;
};

} // namespace

TEST_F(ReloadTest, KeepsTheWorkFileAndTurnsTheModelAsBefore)
{
    CMainFrame frame;
    openAndUnfold(frame, cube);
    const fs::path work = folder / "design.zdk";
    ASSERT_TRUE(saveWorkFile(*g_pGFdoc, work.string(), false));
    // Turned by 90 degrees about Z in this program, U flipped.
    CModel& model = *g_pGFdoc->model;
    rotateAboutAxis(model, 3, 0.0, 1.0);
    // The vertices and the stored orientation are turned separately and must agree: rz takes (1,
    // 0, 0) to (0, 1, 0), the same quarter turn.
    qvx::Mat3 rz;
    rz(0, 0) = 0, rz(0, 1) = -1, rz(1, 0) = 1, rz(1, 1) = 0;
    premultiplyOrientation(model, rz);
    updateGeometry(model);
    model.toggleTextureFlip('u');
    const qvx::Mat3 orientation = model.orientation;
    // Positions are copied out now because the reload puts a different document, with its own
    // vertices, in g_pGFdoc.
    std::vector<qvx::Vec3> turned;
    for (CVertex* v : model.objects[0]->vertices) turned.push_back(v->pos());
    GFdoc* before = g_pGFdoc;
    const std::string modelBytes = readAll(cube);

    ui.answers = {MsgResult::No};
    reloadCommand(frame, cube);
    ASSERT_NE(g_pGFdoc, before);
    ASSERT_TRUE(g_pGFdoc->pattern);
    EXPECT_EQ(ui.count(321), 1);
    EXPECT_FALSE(frame.watchTimer()->isActive()); // No leaves the stopped watch stopped
    EXPECT_EQ(g_pGFdoc->documentPath, work.string());
    EXPECT_TRUE(g_pGFdoc->hasWorkFilePath);
    EXPECT_EQ(g_pGFdoc->sourceModelPath, cube.string());
    EXPECT_TRUE(isModified());
    EXPECT_TRUE(g_pGFdoc->model->orientation == orientation);
    EXPECT_TRUE(g_pGFdoc->model->uFlipped);
    EXPECT_FALSE(g_pGFdoc->model->vFlipped);
    const auto& vertices = g_pGFdoc->model->objects[0]->vertices;
    ASSERT_EQ(vertices.size(), turned.size());
    for (std::size_t i = 0; i < turned.size(); ++i) {
        EXPECT_NEAR(vertices[i]->x, turned[i].x, 1e-9) << i;
        EXPECT_NEAR(vertices[i]->y, turned[i].y, 1e-9) << i;
        EXPECT_NEAR(vertices[i]->z, turned[i].z, 1e-9) << i;
    }
    ASSERT_EQ(g_pGFdoc->undoList.size(), 1u);
    EXPECT_EQ(g_pGFdoc->undoList.back()->kind, kUndoPatternEdit);

    // Save writes the work file, not the model.
    fs::remove(work);
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32820));
    // The work file was deleted above, so finding it shows that Save wrote it anew under the path
    // kept across the reload.
    EXPECT_TRUE(fs::exists(work));
    EXPECT_EQ(readAll(cube), modelBytes);
    EXPECT_FALSE(isModified());
}

TEST_F(ReloadTest, FailuresKeepTheDocument)
{
    CMainFrame frame;
    openAndUnfold(frame, cube);
    GFdoc* before = g_pGFdoc;
    struct Case {
        fs::path path;
        int message;
    };
    writeAll(folder / "notes.xyz", "x");
    // A path with no file gives 195, notes.xyz gives 189, and a triangle that matches no face of
    // the cube gives 339.
    for (const Case& c : {Case{folder / "missing.obj", 195}, Case{folder / "notes.xyz", 189},
                          Case{writeOtherShape(folder / "other.obj"), 339}}) {
        ui.messages.clear();
        setModifiedFlag(false);
        reloadCommand(frame, c.path);
        EXPECT_EQ(g_pGFdoc, before) << c.path;
        EXPECT_EQ(ui.count(c.message), 1) << c.path;
        EXPECT_EQ(ui.count(321), 0);
        EXPECT_FALSE(isModified());
    }
}

TEST_F(ReloadTest, WatchReloadsOnChangeOnlyWhenAllowed)
{
    CMainFrame frame;
    frame.show();
    openAndUnfold(frame, cube);
    ui.answers = {MsgResult::Yes};
    reloadCommand(frame, cube);
    QTimer* watch = frame.watchTimer();
    ASSERT_TRUE(watch->isActive());
    EXPECT_EQ(watch->interval(), 1000);

    // The watch's ticks, and the tick at which the document was last seen replaced.
    GFdoc* before = g_pGFdoc;
    int ticks = 0, reloadedAtTick = 0;
    // Qt runs slots in the order they were connected, so this counter comes after the watch's own
    // handler and sees a reload in the very tick that made it. Only the first change is noted, as
    // reloadedAtTick is 0 until then.
    QObject::connect(watch, &QTimer::timeout, &frame, [&] {
        ++ticks;
        if (reloadedAtTick == 0 && g_pGFdoc != before)
            reloadedAtTick = ticks;
    });
    // A change within the same second (100 ns later) is reloaded without a question, at the
    // watch's next tick.
    touchAfterRecorded(cube, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloadedAtTick != 0; }, kEventWaitMs));
    EXPECT_EQ(reloadedAtTick, 1);
    EXPECT_EQ(ui.count(321), 1);
    EXPECT_TRUE(watch->isActive());

    // While a modal dialog is open the ticks are skipped; after it closes the reload comes.
    before = g_pGFdoc;
    touchAfterRecorded(cube, 100);
    // Starts true so that the check below fails if the slot in the dialog never runs.
    bool reloadedWhileModal = true;
    // Queued because modal.exec() blocks: the dialog opens inside the event loop of the wait
    // below, which can finish only after the dialog has closed.
    QTimer::singleShot(0, [&] {
        QDialog modal(&frame);
        // Open over two ticks of the watch.
        const int shownAtTick = ticks;
        // With `modal` as context the connection ends with the dialog. Opened at tick 3, it stays
        // through tick 4 and closes at tick 5, first noting whether the document was replaced.
        QObject::connect(watch, &QTimer::timeout, &modal, [&, shownAtTick] {
            if (ticks < shownAtTick + 2)
                return;
            reloadedWhileModal = g_pGFdoc != before;
            modal.accept();
        });
        modal.exec();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_pGFdoc != before; }, kEventWaitMs));
    EXPECT_FALSE(reloadedWhileModal);

    // Interactive reload answered No leaves the running watch running.
    ui.answers = {MsgResult::No};
    reloadCommand(frame, cube);
    EXPECT_TRUE(watch->isActive());

    // A model that cannot be mapped: 339, the document stays and the watch stops.
    before = g_pGFdoc;
    writeOtherShape(cube);
    touchAfterRecorded(cube, 1000);
    // No earlier step of this test raises 339, so a count of 1 is the watch's own attempt. Once
    // the watch has stopped, the message cannot return every second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.count(339) == 1; }, kEventWaitMs));
    EXPECT_EQ(g_pGFdoc, before);
    EXPECT_FALSE(watch->isActive());
}

// A CoreUi whose answer to the watch question waits (as a message box does) while the model
// file changes again: no second reload starts inside the first.
class SlowAnswerUi final : public CoreUi {
public:
    // Takes the place of the current CoreUi and keeps the old one for the destructor to put back,
    // so the old one must outlive this object and nested instances must end in reverse order.
    SlowAnswerUi() { previous_ = setCoreUi(this); }
    ~SlowAnswerUi() override { setCoreUi(previous_); }
    MsgResult message(int stringId, const std::string&, MsgButtons, MsgIcon) override
    {
        // Runs before the answer is returned, so the reload is still under way while onQuestion
        // spins the event loop.
        if (stringId == 321 && onQuestion) onQuestion();
        return MsgResult::Yes;
    }
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string& title) override
    {
        return previous_->createProgress(title);
    }
    std::function<void()> onQuestion;

private:
    CoreUi* previous_ = nullptr;
};

TEST_F(ReloadTest, NoReloadStartsDuringAReload)
{
    CMainFrame frame;
    frame.show();
    openAndUnfold(frame, cube);
    ui.answers = {MsgResult::Yes};
    reloadCommand(frame, cube);
    ASSERT_TRUE(frame.watchTimer()->isActive());

    // Installed only after the first reload, whose Yes from the fixture's `ui` started the watch.
    // As a local it is destroyed before `ui`, which gets its place back.
    SlowAnswerUi slow;
    GFdoc* during = nullptr;
    int changes = 0, ticks = 0;
    QObject::connect(frame.watchTimer(), &QTimer::timeout, &frame, [&] { ++ticks; });
    slow.onQuestion = [&] {
        during = g_pGFdoc;
        touchAfterRecorded(cube, 100);
        // Two ticks of the watch (where it runs) pass while the question waits.
        const int askedAtTick = ticks;
        // A stopped timer never advances `ticks`, so waiting then would only use up kEventWaitMs.
        // Asked at tick 4, a running watch gets until tick 6.
        if (frame.watchTimer()->isActive())
            (void)QTest::qWaitFor([&] { return ticks >= askedAtTick + 2; }, kEventWaitMs);
        changes += g_pGFdoc != during;
    };
    reloadCommand(frame, cube);
    // Shows that the question was really asked; otherwise 0 changes would prove nothing.
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------------------------------------

namespace {

class MergeTest : public ReloadTest {
protected:
    // Writes the cube (unfolded when `unfold`, its pattern flipped when `flipped`) as a work file.
    fs::path writeCubeWorkFile(const char* name, bool unfold, bool flipped)
    {
        // `flipped` needs `unfold`, since the pattern it marks comes from unfolding. Failures use
        // EXPECT because gtest's ASSERT cannot stand in a function that returns a value.
        const fs::path path = folder / name;
        {
            CMainFrame frame;
            if (unfold)
                openAndUnfold(frame, cube);
            else
                EXPECT_TRUE(frame.document().openDocumentPath(cube.string()));
            if (flipped) g_pGFdoc->pattern->mirrored = true;
            EXPECT_TRUE(saveWorkFile(*g_pGFdoc, path.string(), false));
        }
        // The helper's frame is gone by now; if no document is left, an empty one is put in place
        // so that g_pGFdoc is not null on return.
        if (!g_pGFdoc) g_pGFdoc = new GFdoc;
        return path;
    }
    void importCommand(CMainFrame& frame, const fs::path& path)
    {
        g_openFileDialog = [path](QWidget*, const OpenDialogRequest& request) {
            EXPECT_EQ(request.filter, "Plivota Doderore File (*.zdk)|*.zdk||");
            return path.string();
        };
        frame.updateCommandStates();
        ASSERT_TRUE(frame.runCommand(32841));
    }
};

} // namespace

TEST_F(MergeTest, RefusalsChangeNothing)
{
    // The work files come first, since writing one opens the cube in a frame of its own and
    // changes the global document.
    const fs::path plain = writeCubeWorkFile("plain.zdk", false, false);
    const fs::path flipped = writeCubeWorkFile("flipped.zdk", true, true);
    const fs::path unflipped = writeCubeWorkFile("unflipped.zdk", true, false);
    CMainFrame frame;
    openAndUnfold(frame, cube);
    setModifiedFlag(false);
    struct Case {
        fs::path path;
        bool currentFlipped;
        int message;
    };
    // A model file is refused with 189, a work file without a pattern with 210. If only one of the
    // two patterns is flipped a question comes, 390 when it is the imported one and 389 when it is
    // the current one, and No declines the merge.
    for (const Case& c : {Case{cube, false, 189}, Case{plain, false, 210}, Case{flipped, false, 390},
                          Case{unflipped, true, 389}}) {
        g_pGFdoc->pattern->mirrored = c.currentFlipped;
        ui.messages.clear();
        ui.answers = {MsgResult::No};
        importCommand(frame, c.path);
        EXPECT_EQ(ui.messages.size(), 1u) << c.path;
        EXPECT_EQ(ui.count(c.message), 1) << c.path;
        EXPECT_EQ(g_pGFdoc->model->objects.size(), 1u);
        EXPECT_EQ(g_pGFdoc->pattern->parts.size(), 1u);
        EXPECT_FALSE(isModified());
    }
}

TEST_F(MergeTest, MergeIsOneUndoStep)
{
    const fs::path other = writeCubeWorkFile("other.zdk", true, true);
    CMainFrame frame;
    openAndUnfold(frame, cube);
    g_pGFdoc->pattern->mirrored = true; // both flipped: no question
    setModifiedFlag(false);
    importCommand(frame, other);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(g_pGFdoc->model->objects.size(), 2u);
    EXPECT_EQ(g_pGFdoc->pattern->parts.size(), 2u);
    EXPECT_TRUE(isModified());
    frame.updateCommandStates();
    ASSERT_TRUE(frame.commandEnabled(32849));
    ASSERT_TRUE(frame.runCommand(32849));
    EXPECT_EQ(g_pGFdoc->model->objects.size(), 1u);
    EXPECT_EQ(g_pGFdoc->pattern->parts.size(), 1u);
    // The flag was cleared just before the merge, so undoing back to that state must clear it
    // again.
    EXPECT_FALSE(isModified());
}
