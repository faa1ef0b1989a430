#include <QApplication>
#include <QGuiApplication>

#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/QtCoreUi.h"
#include "app/Startup.h"
#include "app/ViewPanes.h"
#include "core/Document.h"
#include "core/PathUtils.h"
#include "core/ui/DialogTitleFit.h"
#include "importers/ui/STLFormatSelectDialog.h"
#include "workfile/ui/LockReleaseDialog.h"

int main(int argc, char** argv)
{
    prepareApplicationAttributes();
    QApplication app(argc, argv);
    restoreNumericLocale();
    installDialogTitleFit(app);

    // The interface language: the stored choice, else the user's locale; English when the
    // language's catalog is missing.
    startUiLanguage(getModuleDirectory());

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool shiftHeld = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;

    installProgramViews();
    CMainFrame frame; // loads the options
    createFirstDocument();
    installFaceMaterialLookup();
    QtCoreUi ui(&frame);
    setCoreUi(&ui);
    installStlFormatDialog(&frame);
    installLockReleaseDialog(&frame);
    startMainWindow(frame, rawCommandLine(arguments), shiftHeld, commandLineShowsSplash(arguments));
    const int rc = app.exec();
    setCoreUi(nullptr);
    return rc;
}
