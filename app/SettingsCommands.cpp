// Printer Setup, Reset to Default and the export and import of the settings file.

#include <QPageSetupDialog>
#include <QPointer>

#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "core/settings/Options.h"
#include "core/settings/SettingsFile.h"
#include "core/ui/FileDialogs.h"
#include "output/ui/PatternPrinting.h"
#include "platform/Strings.h"

namespace {

constexpr int kSettingsFilter = 521;

} // namespace

void installSettingsCommands(CMainFrame& frame)
{
    frame.setCommandHandler(57606, [&frame] {
        QPageSetupDialog dialog(&programPrinter(), &frame);
        dialog.exec();
    });
    frame.setCommandHandler(32859, [] { resetSettingsToDefault(); });
    frame.setCommandHandler(33002, [&frame] {
        SaveDialogRequest request;
        request.filter = loadString(kSettingsFilter);
        request.defaultExtension = "settings";
        request.folder = sLastDataOpenedDir;
        const std::string path = runSaveFileDialog(&frame, request);
        if (!path.empty()) exportSettingsFile(path);
    });
    frame.setCommandHandler(33003, [&frame] {
        OpenDialogRequest request;
        request.filter = loadString(kSettingsFilter);
        request.folder = sLastDataOpenedDir;
        const std::string path = runOpenFileDialog(&frame, request);
        if (!path.empty()) importSettingsFile(path);
    });
    // A settings file that changes the toolbar size or the language restarts the program.
    setSettingsRestartHandler([window = QPointer<CMainFrame>(&frame)] {
        if (window) window->restartProgram();
    });
}
