// A machine where no OpenGL context can be made: the program says "Rendering Context Create
// Failed" and ends cleanly instead of opening a window it cannot draw (and crashing in it).
// The X server of the test has GLX; Qt's XCB platform without its GL integration stands for a
// machine without OpenGL.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "app/Startup.h"
#include "tests/app/XcbDisplay.h"
#include "tests/support/TestDoubles.h"

namespace {

QProcessEnvironment withoutOpenGL()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    return env;
}

} // namespace

TEST(NoOpenGL, CheckPassesWhereOpenGLWorks)
{
    RecordingCoreUi ui;
    EXPECT_TRUE(ensureOpenGLContext());
    EXPECT_TRUE(ui.messages.empty());
}

// Run by the test below in a process of its own, without OpenGL.
TEST(NoOpenGL, CheckReportsTheMissingContext)
{
    if (std::getenv("PLIVOTA_NO_OPENGL_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of TheCheckFailsWithoutOpenGL";
    RecordingCoreUi ui;
    EXPECT_FALSE(ensureOpenGLContext());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Rendering Context Create Failed");
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
}

TEST(NoOpenGL, TheCheckFailsWithoutOpenGL)
{
    QProcess child;
    QProcessEnvironment env = withoutOpenGL();
    env.insert(QStringLiteral("PLIVOTA_NO_OPENGL_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NoOpenGL.CheckReportsTheMissingContext")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(NoOpenGL, TheProgramShowsTheMessageAndEnds)
{
    XcbDisplay display;
    ASSERT_TRUE(display.ok());
    QProcess program;
    program.setProcessEnvironment(withoutOpenGL());
    program.start(QStringLiteral(PLIVOTA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    // The message box: a small window with the program's title, and no main window beside it.
    std::vector<xcb_window_t> boxes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (boxes.empty() && program.state() == QProcess::Running && std::chrono::steady_clock::now() < end) {
        QTest::qWait(100);
        boxes = display.topLevelsTitled("Plivota Doderore 6");
    }
    ASSERT_EQ(boxes.size(), 1u) << program.readAllStandardError().toStdString();
    QTest::qWait(300);
    const QRect box = display.clientRect(boxes[0]);
    EXPECT_LT(box.width(), 600);
    EXPECT_LT(box.height(), 300);
    EXPECT_EQ(display.topLevelsTitled("Plivota Doderore 6").size(), 1u);
    // Closed, the program ends by itself, without a crash.
    display.requestClose(boxes[0]);
    ASSERT_TRUE(program.waitForFinished(60000));
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_FALSE(errors.contains("Sanitizer")) << errors.toStdString();
}
