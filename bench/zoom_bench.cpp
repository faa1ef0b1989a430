// What one zoom step (a wheel notch) costs in the real main window on a dense pattern. A rough
// closed torus of 2 x around x 180 triangles (first argument: around, 1500 by default, 540,000
// triangles) is opened as an OBJ through the shell, unfolded by the Unfold command in the
// automatic mode, and then the wheel turns at the centre of the 2D view and at the centre of the
// 3D view, out and in by turns (ZOOM_BENCH_STEPS steps in each, 8 by default), after as many
// repaints of the view as it is. A step counts until the window has nothing left to do: the main
// thread's processor time and the wall time (fastest, median, slowest) and the frames each view
// drew in it. A second argument "2d" or "3d" turns the wheel in that view alone.
//
// The OpenGL view needs a display:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" bench/zoom_bench
// Instructions of the wheel steps alone (of the repaints: '*repaintStep*'):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*wheelStep*' bench/zoom_bench 375 2d
// With ZOOM_BENCH_PICTURES=<folder> the pictures of both views after every step are written there
// (2d-<n>.png, 3d-<n>.png), to compare the drawing of two builds.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QOpenGLWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/KovrelDoc.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "bench/ProgramWindow.h"
#include "bench/TempFolder.h"
#include "core/document/Document.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Pattern.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/unfold/UnfoldFixtures.h"

namespace fs = std::filesystem;
using benchsupport::Clock;

namespace {

fs::path writeTorus(const fs::path& folder, int around)
{
    const fs::path file = folder / "torus.obj";
    benchsupport::writeObjFile(file, "Torus", unfoldfix::bumpyTorus(around, 180, 0.03));
    return file;
}

// Counts the frames a view draws.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QWidget* view) { view->installEventFilter(this); }
    int frames = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++frames;
        return QObject::eventFilter(watched, event);
    }
};

struct StepTimes {
    std::vector<double> cpu, wall;
    int frames2d = 0, frames3d = 0;
};

// One wheel notch at the view's centre, until the window is idle again. Kept out of line so that
// callgrind can collect it alone.
[[gnu::noinline]] void wheelStep(QWidget* view, int delta)
{
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    benchsupport::settle();
}

// A repaint of the view as it is, until the window is idle again.
[[gnu::noinline]] void repaintStep(QWidget* view)
{
    view->update();
    benchsupport::settle();
}

void savePictures(QWidget* view2d, QWidget* view3d, int step)
{
    const char* folder = std::getenv("ZOOM_BENCH_PICTURES");
    if (!folder) return;
    if (auto* pattern = qobject_cast<CVuzovuduView*>(view2d))
        pattern->backBuffer().save(QString::fromStdString((fs::path(folder) / ("2d-" + std::to_string(step) + ".png")).string()));
    if (auto* gl = qobject_cast<QOpenGLWidget*>(view3d))
        gl->grabFramebuffer().save(QString::fromStdString((fs::path(folder) / ("3d-" + std::to_string(step) + ".png")).string()));
}

// Wheel steps out and in by turns; with `repaintOnly` repaints of the view as it is instead.
StepTimes turnWheel(QWidget* view, int steps, bool repaintOnly, FrameCounter& frames2d, FrameCounter& frames3d,
                    QWidget* view2d, QWidget* view3d, int& pictureStep)
{
    StepTimes times;
    const int before2d = frames2d.frames, before3d = frames3d.frames;
    for (int i = 0; i < steps; ++i) {
        const Clock::time_point start = Clock::now();
        const double cpuStart = benchsupport::threadCpuSeconds();
        if (repaintOnly)
            repaintStep(view);
        else
            wheelStep(view, i % 2 == 0 ? 120 : -120);
        times.wall.push_back(benchsupport::secondsSince(start));
        times.cpu.push_back(benchsupport::threadCpuSeconds() - cpuStart);
        savePictures(view2d, view3d, pictureStep++);
    }
    times.frames2d = frames2d.frames - before2d;
    times.frames3d = frames3d.frames - before3d;
    return times;
}

void report(const char* what, StepTimes times, int steps)
{
    std::sort(times.cpu.begin(), times.cpu.end());
    std::sort(times.wall.begin(), times.wall.end());
    const std::size_t mid = times.cpu.size() / 2;
    std::printf("%-10s processor %7.1f %7.1f %7.1f ms   wall %7.1f %7.1f %7.1f ms   frames 2D %.2f, 3D %.2f a step\n",
                what, times.cpu.front() * 1e3, times.cpu[mid] * 1e3, times.cpu.back() * 1e3, times.wall.front() * 1e3,
                times.wall[mid] * 1e3, times.wall.back() * 1e3, static_cast<double>(times.frames2d) / steps,
                static_cast<double>(times.frames3d) / steps);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = benchsupport::plainArguments(argc, argv);
    const int around = !arguments.empty() ? std::max(3, std::atoi(arguments[0].c_str())) : 1500;
    const char* stepsText = std::getenv("ZOOM_BENCH_STEPS");
    const int steps = std::max(2, stepsText ? std::atoi(stepsText) : 8);
    benchsupport::TempFolder folder("plivota-zoom-bench");
    benchsupport::useBenchHome(folder.path);

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    restoreNumericLocale();
    startUiLanguage(getModuleDirectory());

    const fs::path file = writeTorus(folder.path, around);
    benchsupport::ShownProgramWindow window;
    CMainFrame* frame = &window.frame();
    QWidget* view3d = frame->pane(0);
    QWidget* view2d = frame->pane(1);
    if (!view3d || !view2d || !frame->document().openDocumentPath(file.string())) {
        std::fprintf(stderr, "the torus did not open\n");
        return 1;
    }
    benchsupport::settle();
    if (auto* automatic = frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))) automatic->setChecked(true);
    frame->updateCommandStates();
    if (!frame->runCommand(32781) || !g_pGFdoc->pattern) {
        std::fprintf(stderr, "the torus did not unfold\n");
        return 1;
    }
    for (int i = 0; i < 5; ++i) benchsupport::settle();

    std::size_t faces = 0;
    for (const TKpart* part : g_pGFdoc->pattern->parts) faces += part->faces.size();
    std::printf("torus of %d triangles unfolded: %zu parts, %zu faces; platform %s; 2D view %d x %d, 3D view %d x %d\n",
                2 * around * 180, g_pGFdoc->pattern->parts.size(), faces, qPrintable(QGuiApplication::platformName()),
                view2d->width(), view2d->height(), view3d->width(), view3d->height());

    FrameCounter frames2d(view2d), frames3d(view3d);
    int pictureStep = 0;
    std::printf("%d of each; fastest, median, slowest\n", steps);
    const std::string only = arguments.size() > 1 ? arguments[1] : std::string();
    for (QWidget* view : {view2d, view3d}) {
        if ((only == "2d" && view != view2d) || (only == "3d" && view != view3d)) continue;
        const char* name = view == view2d ? "2D" : "3D";
        const StepTimes repaints = turnWheel(view, steps, true, frames2d, frames3d, view2d, view3d, pictureStep);
        const StepTimes wheel = turnWheel(view, steps, false, frames2d, frames3d, view2d, view3d, pictureStep);
        report((std::string(name) + " repaint").c_str(), repaints, steps);
        report((std::string(name) + " wheel").c_str(), wheel, steps);
    }

    return 0;
}
