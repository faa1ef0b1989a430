#include <QApplication>
#include <QGuiApplication>

#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/QtCoreUi.h"
#include "app/Startup.h"
#include "core/paths/PathUtils.h"
#include "core/ui/DialogTitleFit.h"

int main(int argc, char** argv)
{
    prepareApplicationAttributes();
    QApplication app(argc, argv);
    restoreNumericLocale();
    installDialogTitleFit(app);

    // The interface language: the stored choice, else the user's locale; English when the
    // language's catalog is missing.
    startUiLanguage(getModuleDirectory());
    installQtTranslations();

    // Without OpenGL the views cannot draw: say so and end rather than show a broken window.
    {
        QtCoreUi ui(nullptr);
        setCoreUi(&ui);
        const bool openGL = ensureOpenGLContext();
        setCoreUi(nullptr);
        if (!openGL) return 1;
    }

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool shiftHeld = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;

    const std::unique_ptr<CMainFrame> frame = createProgramWindow();
    QtCoreUi ui(frame.get());
    setCoreUi(&ui);
    startMainWindow(*frame, rawCommandLine(arguments), shiftHeld, commandLineShowsSplash(arguments));
    const int rc = app.exec();
    setCoreUi(nullptr);
    return rc;
}
