// The stored "bSoftwareRendering" choice decides, before the application object exists, whether
// the 3D view renders through Mesa's software renderer. Each start is a child process of this
// test (the choice holds for a whole run), which reports what the real 3D view's context says.

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "app/MainWindow.h"
#include "app/SoftwareRendering.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/settings/Options.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const char* kSoftwareVariable = "LIBGL_ALWAYS_SOFTWARE";
const char* kChildConfigVariable = "PLIVOTA_TEST_CHILD_CONFIG";

QString rendererOfCurrentContext()
{
    const auto* text = QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER);
    return text ? QString::fromLatin1(reinterpret_cast<const char*>(text)) : QString();
}

// Child: starts as the program does and prints the renderer of the 3D view's context.
int probeProgramStart(int argc, char** argv)
{
    setenv("XDG_CONFIG_HOME", qgetenv(kChildConfigVariable).constData(), 1);
    SettingsStore::resetDefaultStores();
    prepareApplicationAttributes();
    QApplication app(argc, argv);
    restoreNumericLocale();
    const std::unique_ptr<CMainFrame> frame = createProgramWindow(); // loads the options
    frame->resize(900, 600);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) return 3;
    auto* view = qobject_cast<QOpenGLWidget*>(frame->pane(0));
    if (view == nullptr) return 4;
    view->grabFramebuffer();
    view->makeCurrent();
    std::printf("renderer=%s\n", rendererOfCurrentContext().toUtf8().constData());
    std::printf("active=%d\n", bSoftwareRenderingActive ? 1 : 0);
    std::printf("requested=%d\n", softwareRenderingRequested() ? 1 : 0);
    std::printf("restart-keeps-request=%d\n", restartEnvironment().contains(kSoftwareVariable) ? 1 : 0);
    view->doneCurrent();
    return 0;
}

// Child: the renderer a plain context gets on this display, without the program's start-up.
int probePlainContext(int argc, char** argv)
{
    QApplication app(argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return 3;
    std::printf("renderer=%s\n", rendererOfCurrentContext().toUtf8().constData());
    return 0;
}

// Runs this program as a child with a settings folder of its own, in which "bSoftwareRendering"
// is stored as given (or absent), and without the test runner's Mesa variables.
std::map<std::string, std::string> runChild(const char* mode, int stored)
{
    const fs::path config = makeTempFolder("config");
    if (stored >= 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        SettingsStore::resetDefaultStores();
        const std::uint8_t value = static_cast<std::uint8_t>(stored);
        SettingsStore::user().createKey(CRegistryPaths::optionsKey());
        EXPECT_TRUE(SettingsStore::user().writeValue(CRegistryPaths::optionsKey(), "bSoftwareRendering",
                                                     RegValue::binary(&value, 1)));
        SettingsStore::resetDefaultStores();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(kSoftwareVariable);
    environment.remove("GALLIUM_DRIVER");
    // Every test program starts in a fresh home of its own; the child takes this folder instead.
    environment.insert(kChildConfigVariable, QString::fromStdString(config.string()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    std::map<std::string, std::string> report;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) report[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
    }
    return report;
}

bool isMesaSoftwareRenderer(const std::string& renderer)
{
    return QString::fromStdString(renderer).contains(QRegularExpression("llvmpipe|softpipe|swrast"));
}

} // namespace

TEST(SoftwareRendering, StoredChoicePicksTheRendererOfThe3DView)
{
    const auto plain = runChild("--probe-plain", -1);
    ASSERT_FALSE(plain.at("renderer").empty());

    // On: the program asks Mesa for its software renderer; a restart leaves the choice to the
    // next instance's own settings.
    const auto on = runChild("--probe-program", 1);
    ASSERT_TRUE(on.count("renderer"));
    EXPECT_TRUE(isMesaSoftwareRenderer(on.at("renderer"))) << on.at("renderer");
    EXPECT_EQ(on.at("active"), "1");
    EXPECT_EQ(on.at("requested"), "1");
    EXPECT_EQ(on.at("restart-keeps-request"), "0");

    // Off (stored 0, and no setting at all): the display's default renderer, untouched.
    for (int stored : {0, -1}) {
        SCOPED_TRACE(stored);
        const auto off = runChild("--probe-program", stored);
        ASSERT_TRUE(off.count("renderer"));
        EXPECT_EQ(off.at("renderer"), plain.at("renderer"));
        EXPECT_EQ(off.at("active"), "0");
        EXPECT_EQ(off.at("requested"), "0");
    }
}

// A session that already chose the software renderer keeps it, also across a restart.
TEST(SoftwareRendering, SessionChoiceIsLeftAlone)
{
    qputenv(kSoftwareVariable, "1");
    EXPECT_TRUE(restartEnvironment().contains(kSoftwareVariable));
    qunsetenv(kSoftwareVariable);
    EXPECT_FALSE(restartEnvironment().contains(kSoftwareVariable));
}

// This test brings its own main(): a child run must set up OpenGL before QApplication exists.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--probe-program") return probeProgramStart(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--probe-plain") return probePlainContext(argc, argv);
    testHome();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
