/*
 * Takes the program from the settings Qt needs early to a shown window with its document, and
 * reports trouble with the user's settings file. prepareApplicationAttributes runs before the
 * application object and restoreNumericLocale after it. createProgramWindow then builds the hidden
 * frame, which startMainWindow shows and hands to runStartupQuestionsAndOpen. The steps share the
 * global option variables and the user's SettingsStore, whose read failure matters both at the
 * start and when saving fails.
 */
#include "app/Startup.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <filesystem>

#include "app/AppDialogs.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/SoftwareRendering.h"
#include "app/ViewPanes.h"
#include "app/WindowColormap.h"
#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/paths/PathUtils.h"
#include "core/settings/Options.h"
#include "core/settings/SettingsFile.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "importers/ui/STLFormatSelectDialog.h"
#include "platform/FileReasons.h"
#include "platform/SettingsStore.h"
#include "platform/Strings.h"
#include "workfile/ui/LockReleaseDialog.h"

void prepareApplicationAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    // Contexts created later without a format of their own take this one, the trial context in
    // ensureOpenGLContext included.
    QSurfaceFormat::setDefaultFormat(format);
    applyStoredRenderingChoice();
}

std::unique_ptr<CMainFrame> createProgramWindow()
{
    installProgramViews();
    useScreenColormapForWindows();
    // The frame must exist before the two dialog installers below, which get a raw pointer to it;
    // the caller owns it through the returned unique_ptr.
    auto frame = std::make_unique<CMainFrame>(); // loads the options
    createFirstDocument();
    installFaceColorSink();
    installStlFormatDialog(frame.get());
    installLockReleaseDialog(frame.get());
    return frame;
}

bool ensureOpenGLContext()
{
    QOpenGLContext context;
    bool usable = context.create();
    if (usable) {
        QOffscreenSurface surface;
        // The context may have got another format than the one asked for, and makeCurrent needs a
        // surface compatible with what it really got.
        surface.setFormat(context.format());
        surface.create();
        usable = surface.isValid() && context.makeCurrent(&surface);
        if (usable)
            context.doneCurrent();
    }
    if (!usable)
        coreUi().message(0, "Rendering Context Create Failed", MsgButtons::Ok, MsgIcon::Error);
    return usable;
}

void restoreNumericLocale()
{
    // On Unix the application object adopts the user's locale, so an earlier call would be
    // overwritten.
    std::setlocale(LC_NUMERIC, "C");
}

// No quotes are added: "my" and "file.zdk" give "my file.zdk", so a path split at its blank is
// whole again.
std::string rawCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += argument;
    }
    return line;
}

std::string commandLinePath(const std::string& commandLine)
{
    // A lone quote gives an empty path; the size test keeps size() - 2 from wrapping around.
    if (!commandLine.empty() && commandLine.front() == '"')
        return commandLine.size() >= 2 ? commandLine.substr(1, commandLine.size() - 2) : std::string();
    return commandLine;
}

bool commandLineShowsSplash(const std::vector<std::string>& arguments)
{
    for (std::string argument : arguments) {
        if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) continue;
        // Only one switch character is removed: "/Embedding" becomes "embedding" and matches,
        // while "--embedding" keeps a dash and does not.
        argument.erase(0, 1);
        std::transform(argument.begin(), argument.end(), argument.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (argument == "embedding" || argument == "automation") return false;
    }
    return true;
}

void reportSetAsideSettings()
{
    SettingsStore& store = SettingsStore::user();
    const std::string keptAs = store.takeSetAsideNote();
    if (keptAs.empty()) return;
    coreUi().message(kSettingsSetAsideString, formatString(kSettingsSetAsideString, {store.file().string(), keptAs}),
                     MsgButtons::Ok, MsgIcon::Warning);
}

void reportUnreadableSettings()
{
    SettingsStore& store = SettingsStore::user();
    const int error = store.takeReadFailure();
    if (error == 0) return;
    coreUi().message(kSettingsUnreadableString,
                     formatString(kSettingsUnreadableString, {store.file().string(), systemErrorReason(error)}),
                     MsgButtons::Ok, MsgIcon::Warning);
}

void reportUnsavedSettings()
{
    SettingsStore& store = SettingsStore::user();
    // A file this run could not read is left as it is on purpose, as the start said.
    const int unreadUntold = store.takeReadFailure();
    // A read failure still on record but no longer handed out by takeReadFailure was told at the
    // start, so nothing is said again. An untold one goes on and takes precedence over the store's
    // last error.
    if (store.readFailure() != 0 && unreadUntold == 0) return;
    const int error = unreadUntold != 0 ? unreadUntold : store.lastErrorCode();
    // EIO stands in when no error code was recorded, so the message still names a reason.
    coreUi().message(kSettingsNotSavedString,
                     formatString(kSettingsNotSavedString, {store.file().string(), systemErrorReason(error != 0 ? error : EIO)}),
                     MsgButtons::Ok, MsgIcon::Warning);
}

void runStartupQuestionsAndOpen(CMainFrame& frame, const std::string& commandLine)
{
    reportSetAsideSettings();
    reportUnreadableSettings();
    reportSettingsLeftOut(takeStoredValuesLeftOut());
    // Read once, so the questions, the choice of guide and the update check below all follow the
    // same answer, even if the option changes meanwhile.
    const bool firstLaunch = bFirstLaunch;
    if (firstLaunch) {
        if (showMessage(362, MsgButtons::YesNo) == MsgResult::Yes) {
            // A failure is told once, by the question's own message.
            if (!checkForUpdates(&frame, true, false)) showMessage(364);
            if (showMessage(366, MsgButtons::YesNo) == MsgResult::Yes) bCheckNewVersionAtStart = true;
        }
        // News follows the version setting: only a first launch copies it, and a later start uses
        // the two options separately.
        bCheckNewsAtStart = bCheckNewVersionAtStart;
    }
    if (iLengthUnitID == -1) {
        // Set before the dialog opens, so cancelling leaves unit 0 (millimetres in the size pane)
        // and not -1, which would bring the question back.
        iLengthUnitID = 0;
        CLengthUnitDialog dialog(0, &frame);
        if (dialog.exec() == QDialog::Accepted) iLengthUnitID = dialog.unit();
        frame.updateAllViews(UpdateHint::Redraw);
    }
    // A path on the command line wins over the guide, even on a first launch. A guide that is not
    // on disk is skipped silently.
    if (!commandLine.empty()) {
        frame.document().openDocumentPath(commandLinePath(commandLine));
    } else if (firstLaunch) {
        const std::string guide = quickStartGuidePath(iUI_Language == 1);
        if (fileExists(guide)) frame.document().openDocumentPath(guide);
    }
    // A first launch has already offered its check above, so a Yes given there takes effect from
    // the next start.
    if ((bCheckNewVersionAtStart || bCheckNewsAtStart) && !firstLaunch) checkForUpdates(&frame, false);
    frame.refreshStatusBar();
}

std::string quickStartGuidePath(bool japanese)
{
    return getModuleDirectory() + "templates/" + (japanese ? "quick_start_guide_ja.zdk" : "quick_start_guide_en.zdk");
}

bool isQuickStartGuide(const std::string& path)
{
    // Both sides are normalised as text, so "templates/./x" equals "templates/x"; the disk is not
    // consulted and symbolic links are not resolved.
    const std::filesystem::path file = std::filesystem::path(path).lexically_normal();
    return file == std::filesystem::path(quickStartGuidePath(false)).lexically_normal() ||
           file == std::filesystem::path(quickStartGuidePath(true)).lexically_normal();
}

void startMainWindow(CMainFrame& frame, const std::string& commandLine, bool shiftHeld, bool showSplash)
{
    // Bars and placement are restored while the window is still hidden; the splash and the
    // questions follow once it is shown, as they use it as their parent.
    frame.restoreBarLayout(shiftHeld);
    if (frame.restorePlacement(shiftHeld) == 3)
        frame.showMaximized();
    else
        frame.show();
    g_showSplash = showSplash;
    if (showSplash) CSplashWnd::showSplash(&frame);
    runStartupQuestionsAndOpen(frame, commandLine);
}
