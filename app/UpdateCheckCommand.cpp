// The update check as the program runs it: Help > Check for Updates..., the first-launch
// question and the silent check at start.
#include <QApplication>
#include <QCursor>

#include "app/CommandHandlers.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/NewVersionNoticeDialog.h"
#include "app/UpdateCheck.h"
#include "core/hooks/CoreUi.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "platform/SettingsStore.h"

namespace {

// Turns CR LF into bare LF for the message box; noticeItemText produces CR LF for each backslash-n
// in the document. Erasing one character at the match removes only the CR, and the next search
// resumes at the LF left in its place: "a\r\nb" matches at 1 and becomes "a\nb".
std::string displayText(std::string text)
{
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

bool downloadWithWaitCursor(const std::string& address, std::string& document)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // A malformed address becomes an invalid QUrl under StrictMode, which downloadUpdateInfo
    // refuses before any request. Qt stacks override cursors, so nothing may return between
    // setting and restoring this one.
    const bool ok = downloadUpdateInfo(QUrl(QString::fromStdString(address), QUrl::StrictMode), document);
    QApplication::restoreOverrideCursor();
    return ok;
}

// Marks the announcement as shown, in the store at once and in the option.
bool rememberNoticeId(const std::string& id)
{
    SettingsStore& store = SettingsStore::user();
    const std::string key = CRegistryPaths::optionsKey();
    // The option changes only after the store has taken the id. On failure sLastNoticeId keeps its
    // old value, so the caller can skip the announcement without it counting as seen.
    if (!store.createKey(key) || !store.writeValue(key, "sLastNoticeId", RegValue::string(id))) return false;
    sLastNoticeId = id;
    return true;
}

} // namespace

bool runUpdateCheck(QWidget* parent, bool interactive, bool reportFailure)
{
    const UpdateCheckSettings settings = updateCheckSettings();
    std::string document;
    // A silent check ends here without a word, and the caller learns of the failure only from the
    // result; message 286 stands for a failed download, 284 below for a refused document.
    if (!downloadWithWaitCursor(settings.infoAddress, document)) {
        if (interactive && reportFailure) showMessage(286);
        return false;
    }
    UpdateNotice notice;
    if (!parseUpdateInfo(document, uiLanguageCode(), settings.trustedDomain, notice)) {
        if (interactive && reportFailure) showMessage(284);
        return false;
    }

    if (interactive) {
        const InteractiveReport report = interactiveReport(notice, settings.trustedDomain);
        if (!report.newVersion) {
            showMessage(282, MsgButtons::Ok, MsgIcon::Information);
            return true;
        }
        const MsgResult answer = report.text.empty()
                                     ? showMessage(289, MsgButtons::YesNo)
                                     : coreUi().message(0, displayText(report.text), MsgButtons::YesNo);
        // The address is parsed again because trustedNoticeUrl returns the exact QUrl that may be
        // opened. Yes with no page address opens nothing and still counts as a completed check.
        if (answer == MsgResult::Yes && !report.pageUrl.empty())
            openUrlInBrowser(trustedNoticeUrl(report.pageUrl, settings.trustedDomain));
        return true;
    }

    // At most one notice appears per silent check. Each dialog receives a pointer to the same
    // start-up option that was passed in here for its kind of notice.
    switch (chooseSilentNotice(notice, bCheckNewVersionAtStart, bCheckNewsAtStart, sLastNoticeId)) {
    case SilentNotice::Update:
        showUpdateNoticeDialog(parent, 0, notice.update.title, notice.update.text,
                               trustedNoticeUrl(updatePageUrl(notice, settings.trustedDomain), settings.trustedDomain),
                               &bCheckNewVersionAtStart);
        break;
    case SilentNotice::Announcement:
        // Marked as shown before it shows; when that cannot be recorded it is not shown at all.
        if (rememberNoticeId(notice.newsId))
            showUpdateNoticeDialog(parent, 1, notice.news.title, notice.news.text,
                                   trustedNoticeUrl(notice.news.url, settings.trustedDomain), &bCheckNewsAtStart);
        break;
    case SilentNotice::None:
        break;
    }
    // True means the document was read, even if nothing was shown or the announcement's id could
    // not be recorded.
    return true;
}

void installUpdateCommands(CMainFrame& frame)
{
    // A default argument does not travel with a function's address, so calls through this hook
    // must pass reportFailure themselves.
    setUpdateCheck(runUpdateCheck);
    frame.setCommandHandler(32888, [&frame] { checkForUpdates(&frame, true); });
}
