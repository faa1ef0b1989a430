#pragma once

// Pieces the benchmarks of the real main window share: a private home for the program's
// settings, a watcher that answers the modal dialogs as they appear, the pumping of the event
// loop until the window has drawn, and the main thread's processor time.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <time.h>

#include "app/MainWindow.h"
#include "app/QtCoreUi.h"
#include "app/Startup.h"
#include "core/geometry/Geometry.h"
#include "core/hooks/CoreUi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The program's own arguments: those that are not options (scripts/bench passes the benchmark
// library's options to every benchmark).
inline std::vector<std::string> plainArguments(int argc, char** argv)
{
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') plain.emplace_back(argv[i]);
    return plain;
}

// Points HOME and the XDG folders into `folder` (the program's settings start at their
// defaults there), and picks the platform: xcb with a display (the OpenGL view needs one where
// the offscreen platform has no OpenGL), else offscreen. Call before QApplication is made.
inline void useBenchHome(const std::filesystem::path& folder)
{
    const std::filesystem::path home = folder / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
}

// Handles the events that are waiting, three rounds, so that the repaints an event asked for
// are drawn.
inline void settle()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Answers every modal dialog as soon as it shows (a message with its default button, any other
// dialog with Cancel or Close) and closes every menu, and counts the time the dialogs were up so
// that it can be left out.
class DialogAnswerer : public QObject {
public:
    double secondsInDialogs = 0.0;
    int answered = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal()) {
                ++answered;
                const Clock::time_point shown = Clock::now();
                QTimer::singleShot(0, dialog, [this, dialog, shown] {
                    if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->defaultButton())
                        box->defaultButton()->click();
                    else
                        dialog->reject(); // the model stays as it was read, the proposed scale is taken
                    secondsInDialogs += secondsSince(shown);
                });
            } else if (auto* menu = qobject_cast<QMenu*>(watched)) {
                QTimer::singleShot(0, menu, [menu] { menu->close(); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Writes the triangles of a mesh (positions, faces of three indices from 0) as an OBJ file of
// one object.
template <typename Mesh>
void writeObjFile(const std::filesystem::path& file, const char* objectName, const Mesh& mesh)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) std::abort();
    std::fprintf(out, "o %s\n", objectName);
    for (const qvx::Vec3& p : mesh.positions) std::fprintf(out, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
    for (const auto& f : mesh.faces) std::fprintf(out, "f %d %d %d\n", f[0] + 1, f[1] + 1, f[2] + 1);
    std::fclose(out);
}

// The program's main window as main assembles it, shown at 1400 x 900 with its messages going
// to the window and its modal dialogs answered, for the life of this object (QApplication made
// first).
class ShownProgramWindow {
public:
    ShownProgramWindow() : frame_(createProgramWindow()), ui_(frame_.get())
    {
        setCoreUi(&ui_);
        qApp->installEventFilter(&answerer);
        frame_->resize(1400, 900);
        frame_->show();
        settle();
    }
    ~ShownProgramWindow()
    {
        qApp->removeEventFilter(&answerer);
        setCoreUi(nullptr);
    }
    ShownProgramWindow(const ShownProgramWindow&) = delete;
    ShownProgramWindow& operator=(const ShownProgramWindow&) = delete;

    CMainFrame& frame() { return *frame_; }
    QtCoreUi& ui() { return ui_; }
    DialogAnswerer answerer;

private:
    std::unique_ptr<CMainFrame> frame_;
    QtCoreUi ui_;
};

} // namespace benchsupport
