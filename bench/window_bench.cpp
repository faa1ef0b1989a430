// What a person waits for in the real main window (offscreen, nothing shown on a screen) beside
// what the engine takes for the same work in the same run, on an icosphere of 327,680 faces
// (argument: the subdivisions, 7 by default):
//   open    the OBJ opened through the shell until the 3D view has shown its first frame of it,
//           the dialogs of the opening closed as they appear; beside the import with the join of
//           loose edges ("complete": until the window has nothing left to do, the frame of the
//           inside faces that follows the first one included)
//   unfold  the Unfold command until the views have drawn the pattern; beside CUnfolder alone
//   wheel   one wheel step in the 2D view with the pattern, until it is drawn again (steps out
//           and in by turns, WINDOW_BENCH_WHEEL_STEPS of them, 2 by default; the slowest, the
//           fastest and the median are printed, by wall time and by the main thread's processor
//           time)
//   rotate  one right-button drag step in the 3D view, until it is drawn again
// The OpenGL view needs a GL context: run it under a display (for example
// `xvfb-run -a -s "-screen 0 1400x900x24" bench/window_bench` with QT_QPA_PLATFORM=xcb; where the
// offscreen platform has no OpenGL the main window cannot be made there). Time spent inside the
// answered dialogs is not counted.
// A second argument "open" (`window_bench 7 open`) runs the open and the engine's import alone,
// for repeated runs of that row; "wheel" stops after the wheel steps (no rotation, no engine run).
#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QCheckBox>
#include <QWheelEvent>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "bench/ProgramWindow.h"
#include "bench/TempFolder.h"
#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "tests/support/ModelFixtures.h"
#include "unfold/Unfolder.h"

namespace fs = std::filesystem;
using benchsupport::Clock;
using benchsupport::secondsSince;
using benchsupport::settle;
using benchsupport::threadCpuSeconds;

namespace {

fs::path writeSphere(const fs::path& folder, int subdivisions)
{
    const fs::path file = folder / "sphere.obj";
    benchsupport::writeObjFile(file, "Sphere", fixtures::icosphere(subdivisions));
    return file;
}

double peakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void row(const char* what, double program, const char* engineWhat, double engine, const char* goal)
{
    if (engine > 0.0)
        std::printf("%-8s %10.3f s   %-22s %8.3f s   ratio %5.2f   goal %s\n", what, program, engineWhat, engine,
                    program / engine, goal);
    else
        std::printf("%-8s %10.1f ms  %-22s %10s   %13s goal %s\n", what, program * 1000.0, engineWhat, "-", "", goal);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = benchsupport::plainArguments(argc, argv);
    const int subdivisions = !arguments.empty() ? std::atoi(arguments[0].c_str()) : 7;
    const std::string only = arguments.size() > 1 ? arguments[1] : std::string();
    benchsupport::TempFolder folder("plivota-window-bench");
    benchsupport::useBenchHome(folder.path);

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    restoreNumericLocale();
    startUiLanguage(getModuleDirectory());

    const fs::path file = writeSphere(folder.path, subdivisions);
    std::printf("model: icosphere, %d subdivisions, %.0f faces; platform %s\n", subdivisions,
                20.0 * static_cast<double>(1 << (2 * subdivisions)), qPrintable(QGuiApplication::platformName()));

    benchsupport::ShownProgramWindow window;
    CMainFrame* frame = &window.frame();
    benchsupport::DialogAnswerer& answerer = window.answerer;
    QWidget* view3d = frame->pane(0);
    QWidget* view2d = frame->pane(1);

    // ---- open
    double dialogsBefore = answerer.secondsInDialogs;
    Clock::time_point start = Clock::now();
    // The first frame the 3D view shows of the new document.
    const GFdoc* docBefore = g_pGFdoc;
    double firstFrameSeconds = -1.0;
    QMetaObject::Connection frames;
    if (auto* glView = qobject_cast<QOpenGLWidget*>(view3d))
        frames = QObject::connect(glView, &QOpenGLWidget::frameSwapped, glView, [&] {
            const GFdoc* doc = g_pGFdoc;
            if (firstFrameSeconds < 0.0 && doc != docBefore && doc && doc->model && !doc->model->objects.empty())
                firstFrameSeconds = secondsSince(start) - (answerer.secondsInDialogs - dialogsBefore);
        });
    if (!frame->document().openDocumentPath(file.string())) {
        std::fprintf(stderr, "the sphere did not open\n");
        return 1;
    }
    settle();
    for (int i = 0; i < 100 && firstFrameSeconds < 0.0; ++i)
        settle();
    QObject::disconnect(frames);
    const double completeSeconds = secondsSince(start) - (answerer.secondsInDialogs - dialogsBefore);
    const double openSeconds = firstFrameSeconds >= 0.0 ? firstFrameSeconds : completeSeconds;
    const double rssAfterOpen = peakRssMB();
    const double modelScale = g_pGFdoc->modelScale;
    // The engine's import with the join of loose edges, same file, same run (silent progress).
    // `keep` takes the engine's document when the caller goes on with it.
    auto engineImport = [&file](std::unique_ptr<GFdoc>* keep = nullptr) {
        CoreUi* shown = setCoreUi(nullptr);
        GFdoc* programDoc = g_pGFdoc;
        auto doc = std::make_unique<GFdoc>();
        doc->model = new CModel(doc.get());
        g_pGFdoc = doc.get();
        const Clock::time_point begin = Clock::now();
        if (importModelFile(file, doc.get(), false) != 0) {
            std::fprintf(stderr, "the engine's import failed\n");
            std::exit(1);
        }
        doc->model->joinIsolatedEdges(false);
        doc->model->linkMirrorEdges();
        const double seconds = secondsSince(begin);
        g_pGFdoc = programDoc;
        setCoreUi(shown);
        if (keep) *keep = std::move(doc);
        return seconds;
    };
    // "open": the open alone beside the engine's import, for repeated runs.
    if (only == "open") {
        const double importSeconds = engineImport();
        row("open", openSeconds, "import and join", importSeconds, "<= 2x");
        row("complete", completeSeconds, "import and join", importSeconds, "");
        std::printf("dialogs answered %d (%.2f s left out); peak RSS %.0f MB after open\n", answerer.answered,
                    answerer.secondsInDialogs, rssAfterOpen);
        return 0;
    }
    // The engine unfolds the very model the window opened.
    CModel* engineModel = copyModel(*g_pGFdoc->model);

    // ---- Unfold (the automatic mode, as the Unfold bar's button)
    if (auto* automatic = frame->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))) automatic->setChecked(true);
    frame->updateCommandStates();
    dialogsBefore = answerer.secondsInDialogs;
    start = Clock::now();
    if (!frame->runCommand(32781) || !g_pGFdoc->pattern) {
        std::fprintf(stderr, "the sphere did not unfold\n");
        return 1;
    }
    settle();
    const double unfoldSeconds = secondsSince(start) - (answerer.secondsInDialogs - dialogsBefore);
    const std::size_t parts = g_pGFdoc->pattern->parts.size();
    const double rssAfterUnfold = peakRssMB();

    // ---- wheel steps in the 2D view at its centre, out and back in by turns
    double wheelSeconds = 0.0;
    std::vector<double> wheelSteps, wheelCpu; // wall time; processor time of this thread
    if (view2d) {
        const char* stepsText = std::getenv("WINDOW_BENCH_WHEEL_STEPS");
        const int steps = std::max(2, stepsText ? std::atoi(stepsText) : 2);
        const QPointF centre(view2d->width() / 2.0, view2d->height() / 2.0);
        for (int i = 0; i < steps; ++i) {
            const int delta = i % 2 == 0 ? 120 : -120;
            QWheelEvent wheel(centre, view2d->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            start = Clock::now();
            const double cpuStart = threadCpuSeconds();
            QCoreApplication::sendEvent(view2d, &wheel);
            settle();
            wheelSteps.push_back(secondsSince(start));
            wheelCpu.push_back(threadCpuSeconds() - cpuStart);
        }
        wheelSeconds = *std::max_element(wheelSteps.begin(), wheelSteps.end());
        if (steps > 2) {
            std::printf("wheel steps (ms, out and in by turns):");
            for (double s : wheelSteps) std::printf(" %.0f", s * 1000.0);
            std::printf("\n");
        }
        std::vector<double> sorted = wheelSteps;
        std::sort(sorted.begin(), sorted.end());
        std::printf("wheel steps: %zu, fastest %.1f ms, median %.1f ms, slowest %.1f ms\n", sorted.size(),
                    sorted.front() * 1000.0, sorted[sorted.size() / 2] * 1000.0, sorted.back() * 1000.0);
        // The main thread's own processor time depends less on what else the machine runs.
        std::sort(wheelCpu.begin(), wheelCpu.end());
        std::printf("wheel steps, main thread processor time: fastest %.1f ms, median %.1f ms, slowest %.1f ms\n",
                    wheelCpu.front() * 1000.0, wheelCpu[wheelCpu.size() / 2] * 1000.0, wheelCpu.back() * 1000.0);
    }
    if (only == "wheel")
        return 0;

    // ---- one rotation step in the 3D view (right-button drag)
    double rotateSeconds = 0.0;
    if (view3d) {
        const QPointF centre(view3d->width() / 2.0, view3d->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, centre, view3d->mapToGlobal(centre), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view3d, &press);
        settle();
        for (int step = 1; step <= 3; ++step) {
            const QPointF to = centre + QPointF(8.0 * step, 0.0);
            QMouseEvent move(QEvent::MouseMove, to, view3d->mapToGlobal(to), Qt::NoButton, Qt::RightButton,
                             Qt::NoModifier);
            start = Clock::now();
            QCoreApplication::sendEvent(view3d, &move);
            settle();
            const double s = secondsSince(start);
            if (step > 1) rotateSeconds = rotateSeconds > 0.0 ? std::min(rotateSeconds, s) : s;
        }
        const QPointF end = centre + QPointF(24.0, 0.0);
        QMouseEvent release(QEvent::MouseButtonRelease, end, view3d->mapToGlobal(end), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view3d, &release);
        settle();
    }

    // ---- the engine alone, same options, same run (silent progress, no window involved)
    setCoreUi(nullptr);
    GFdoc* programDoc = g_pGFdoc;
    double importSeconds = 0.0, engineUnfoldSeconds = 0.0;
    std::size_t engineParts = 0;
    {
        std::unique_ptr<GFdoc> doc;
        importSeconds = engineImport(&doc);
        g_pGFdoc = doc.get();
        delete doc->model;
        doc->model = engineModel;
        engineModel->document = doc.get();
        doc->modelScale = modelScale;
        // The options the Unfold button's automatic mode uses, and the command's preparation.
        applyAutomaticUnfoldOptions(*doc);
        for (CModelObject* object : engineModel->objects) object->visible = true;
        engineModel->computeBoundingBox();
        initFlapAngles(*engineModel);
        updateAllEdges(*engineModel);
        start = Clock::now();
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        engineUnfoldSeconds = secondsSince(start);
        engineParts = doc->pattern ? doc->pattern->parts.size() : 0;
        g_pGFdoc = programDoc;
    }

    std::printf("%-8s %12s   %-22s %10s\n", "step", "program", "engine, same work", "");
    row("open", openSeconds, "import and join", importSeconds, "<= 2x");
    row("complete", completeSeconds, "import and join", importSeconds, "");
    row("unfold", unfoldSeconds, "CUnfolder::unfold", engineUnfoldSeconds, "<= 1.3x");
    row("wheel", wheelSeconds, "(2D view repaint)", 0.0, "<= 100 ms");
    row("rotate", rotateSeconds, "(3D view frame)", 0.0, "<= 33 ms at 100k faces");
    std::printf("parts: program %zu, engine %zu; dialogs answered %d (%.2f s left out); peak RSS %.0f MB after "
                "open, %.0f MB after Unfold\n",
                parts, engineParts, answerer.answered, answerer.secondsInDialogs, rssAfterOpen, rssAfterUnfold);

    return 0;
}
