// The update check as the user meets it: the notice dialog, the silent check at start, the
// interactive check and Help > Check for Updates... in the main window, against a local server.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/MainWindow.h"
#include "app/NewVersionNoticeDialog.h"
#include "app/QtCoreUi.h"
#include "app/Startup.h"
#include "app/UpdateCheck.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "platform/SettingsStore.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/LocalHttpServer.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// Expected in two places: as the label of the notice dialog and as the question of the interactive
// check when the server sends no update text of its own. A change of wording has to hold for both.
const QString kUpdateText = QStringLiteral("A new version of the software has been released.\nWould you like to open the web page?");

// Acts on every modal dialog that shows while it lives.
class ModalWatcher {
public:
    // Tests that open a modal dialog block inside its event loop, so the action has to come from a
    // timer running in that same loop. A watcher must therefore exist before the call that opens
    // the dialog. The action has to close the dialog, or the blocked call does not return.
    explicit ModalWatcher(std::function<void(QDialog*)> action) : action_(std::move(action))
    {
        timer_.setInterval(10);
        // The lambda uses this without a context object. That holds because timer_ is the sender
        // and a member: it dies with the watcher, and the connection goes with it.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // One dialog stays the active modal widget over many ticks of 10 ms; comparing with
            // handled_ makes the action run once for it instead of at each tick.
            if (!dialog || dialog == handled_) return;
            // Set before the action runs, so the dialog already counts as handled if the action
            // spins the event loop itself, as the long message test does with qWait.
            handled_ = dialog;
            ++seen;
            action_(dialog);
        });
        timer_.start();
    }
    // Number of dialogs handed to the action. Tests read 0 as proof that no modal dialog came up,
    // and 1 that exactly one did.
    int seen = 0;

private:
    std::function<void(QDialog*)> action_;
    // A QPointer turns null when its dialog is destroyed. With a plain pointer, a second dialog
    // created at the same address would be taken for the first and left open.
    QPointer<QDialog> handled_;
    QTimer timer_;
};

// Holds copies of what the dialog showed, because tests compare the values after the call has
// returned, when the dialog may be gone.
struct NoticeSeen {
    QString caption, text, check, yes, no;
    bool yesIsDefault = false;
    std::string storedNoticeId;  // "sLastNoticeId" in the store while the notice shows
};

// Finds the widgets by object name: ctl_1324 is the text, ctl_1156 the check box, ctl_1 the button
// that accepts and ctl_2 the one that rejects. All four must exist in the dialog, since the
// pointers are used at once.
NoticeSeen readNotice(QDialog* dialog)
{
    NoticeSeen seen;
    seen.caption = dialog->windowTitle();
    seen.text = dialog->findChild<QLabel*>(QStringLiteral("ctl_1324"))->text();
    seen.check = dialog->findChild<QCheckBox*>(QStringLiteral("ctl_1156"))->text();
    auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("ctl_1"));
    seen.yes = yes->text();
    seen.yesIsDefault = yes->isDefault();
    seen.no = dialog->findChild<QPushButton*>(QStringLiteral("ctl_2"))->text();
    if (auto value = SettingsStore::user().readValue(CRegistryPaths::optionsKey(), "sLastNoticeId"))
        seen.storedNoticeId = value->asString();
    return seen;
}

// Yes accepts the dialog; the other three all end as Rejected, but reach that result by different
// paths: a button, a key and the window's close request.
enum class Close { Yes, No, Escape, CloseBox };

// The box is set before closing, because the dialog's owner reads it as soon as the dialog ends.
// It is set for false too, so the outcome does not depend on how the box started.
void closeNotice(QDialog* dialog, bool tick, Close how)
{
    dialog->findChild<QCheckBox*>(QStringLiteral("ctl_1156"))->setChecked(tick);
    switch (how) {
    case Close::Yes: dialog->findChild<QPushButton*>(QStringLiteral("ctl_1"))->click(); break;
    case Close::No: dialog->findChild<QPushButton*>(QStringLiteral("ctl_2"))->click(); break;
    case Close::Escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
    case Close::CloseBox: dialog->close(); break;
    }
}

// Points the check at a local server and collects the pages it would open in a browser. A test
// calls serve() first, runs the check, then looks at opened, the settings and the messages.
class UpdateCheckGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the two profile writes, so that it cannot undo them.
        resetShellState();
        WriteProfileString("UpdateCheck", "InfoAddress", server.url().toString().toStdString());
        // Links in the served documents are measured against this domain. The server's own local
        // address lies outside it and is still asked, so the rule concerns the links and not the
        // place the document comes from.
        WriteProfileString("UpdateCheck", "TrustedDomain", "example.test");
        // Records each address in place of starting a browser. The lambda holds this fixture,
        // which is why TearDown has to replace the opener.
        setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // The limits only guard here (no test waits for one to run out): long, so that a local
        // answer slowed by a loaded machine or the sanitizers is still read.
        setUpdateDownloadLimits({kEventWaitMs, kEventWaitMs});
    }
    void TearDown() override
    {
        // The opener still points at this fixture, and the fixture object is destroyed right after
        // TearDown, so the empty one must be installed here.
        setUrlOpener({});
        setUpdateDownloadLimits({});
        setUpdateCheck({});
        resetShellState();
    }
    // The answer stays until the next serve(): SilentCheck runs four checks in a row against one
    // document.
    void serve(const QByteArray& document, int status = 200)
    {
        server.setAnswer({LocalHttpServer::response(status, document)});
    }
    std::string storedNoticeId() const
    {
        auto value = SettingsStore::user().readValue(CRegistryPaths::optionsKey(), "sLastNoticeId");
        return value ? value->asString() : std::string("<none>");
    }

    LocalHttpServer server;
    // Pages in the order they were opened. It grows over the whole test, so tests with several
    // steps clear it between them.
    std::vector<QUrl> opened;
};

QUrl url(const char* text)
{
    return QUrl(QString::fromLatin1(text));
}

} // namespace

// Covers the dialog in its two modes, then with a title and text of its own, then each way of
// closing it, and last showUpdateNoticeDialog, which wraps the dialog and acts on the outcome.
TEST_F(UpdateCheckGuiTest, NoticeDialog)
{
    {
        CNewVersionNoticeDialog dialog;
        EXPECT_EQ(dialog.objectName(), QStringLiteral("dlg_208"));
        const NoticeSeen seen = readNotice(&dialog);
        EXPECT_EQ(seen.caption, QStringLiteral("Update Information"));
        EXPECT_EQ(seen.text, kUpdateText);
        EXPECT_EQ(seen.check, QStringLiteral("Do not show this dialog in the future."));
        EXPECT_EQ(seen.yes, QStringLiteral("Yes"));
        EXPECT_EQ(seen.no, QStringLiteral("No"));
        EXPECT_FALSE(seen.yesIsDefault) << "Enter must not open the browser";
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("ctl_2"))->isDefault());
    }
    {
        // Mode 1 changes the caption, the check box and both button labels. The body keeps the
        // update wording as long as no text is passed.
        CNewVersionNoticeDialog dialog(1);
        const NoticeSeen seen = readNotice(&dialog);
        EXPECT_EQ(seen.caption, QStringLiteral("Announcement"));
        EXPECT_EQ(seen.text, kUpdateText);
        EXPECT_EQ(seen.check, QStringLiteral("Do not show announcements in the future."));
        EXPECT_EQ(seen.yes, QStringLiteral("View Details"));
        EXPECT_EQ(seen.no, QStringLiteral("Close"));
    }
    {
        // Title and text replace the caption and the text, shown as they are (no markup).
        CNewVersionNoticeDialog dialog(0, QStringLiteral("New <b>7</b>"), QStringLiteral("<img src=x>Line 1\nLine 2"));
        const NoticeSeen seen = readNotice(&dialog);
        EXPECT_EQ(seen.caption, QStringLiteral("New <b>7</b>"));
        EXPECT_EQ(seen.text, QStringLiteral("<img src=x>Line 1\nLine 2"));
        // text() returns the same string whether the label draws it as markup or not, so the
        // comparison above cannot show the difference; the format has to be checked as well.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("ctl_1324"))->textFormat(), Qt::PlainText);
    }

    // The check box counts whichever way the dialog closes.
    struct Case {
        // The table serves both loops below. In the second, {true, Escape} means: the option goes
        // from true to false and no page opens; {false, Yes} leaves the option true and opens the
        // page.
        bool tick;
        Close how;
        int result;
    } cases[] = {
        {true, Close::Yes, QDialog::Accepted},     {true, Close::No, QDialog::Rejected},
        {true, Close::Escape, QDialog::Rejected},  {true, Close::CloseBox, QDialog::Rejected},
        {false, Close::Yes, QDialog::Accepted},    {false, Close::Escape, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        CNewVersionNoticeDialog dialog(1);
        ModalWatcher watcher([&c](QDialog* d) { closeNotice(d, c.tick, c.how); });
        EXPECT_EQ(dialog.exec(), c.result) << int(c.how);
        EXPECT_EQ(dialog.doNotShowAgain(), c.tick) << int(c.how);
    }

    // showUpdateNoticeDialog: the ticked box clears the given option; Yes opens the address.
    for (const Case& c : cases) {
        // Each case must start with no recorded pages, or a page opened by an earlier Yes would
        // count against it.
        opened.clear();
        bool option = true;
        ModalWatcher watcher([&c](QDialog* d) { closeNotice(d, c.tick, c.how); });
        showUpdateNoticeDialog(nullptr, 0, "", "", url("https://www.example.test/dl"), &option);
        EXPECT_EQ(option, !c.tick) << int(c.how);
        EXPECT_EQ(opened, c.how == Close::Yes ? std::vector<QUrl>{url("https://www.example.test/dl")} : std::vector<QUrl>{});
    }
    opened.clear();
    bool option = true;
    ModalWatcher watcher([](QDialog* d) { closeNotice(d, false, Close::Yes); });
    showUpdateNoticeDialog(nullptr, 0, "", "", QUrl(), &option);
    EXPECT_TRUE(opened.empty()) << "an update notice without an address opens nothing";
}

// Every case gives one document and one answer and expects exactly one message. The result is
// false only where the document could not be fetched or read; "newer, no" still gives true,
// because the check itself worked.
TEST_F(UpdateCheckGuiTest, InteractiveCheck)
{
    // The doubled backslash puts a backslash and an n into the document, which the check turns
    // into a line break: the message reads "Get it", break, "now". The [NEWS] part is complete, so
    // it would be ready to show if the interactive check looked at announcements.
    const QByteArray withSections = "1 338 x https://www.example.test/dl\nEXT 1\n"
                                    "[UPDATE]\ntext.default=Get it\\nnow\nurl.default=https://example.test/u\n"
                                    "[NEWS]\nid=n1\ntext.default=News\nurl.default=https://example.test/n\n";
    struct Case {
        const char* name;
        int status;
        QByteArray document;
        MsgResult answer;
        bool result;
        // Id of the string the message was made from. It is 0 where the text comes from the
        // server's [UPDATE] section, as no string of the program is used then.
        int message;
        MsgButtons buttons;
        std::string text;
        std::vector<QUrl> opened;
    } cases[] = {
        {"not found", 404, "1 338 x https://www.example.test/dl", MsgResult::Ok, false, 286, MsgButtons::Ok,
         "Failed to get the updated info.", {}},
        {"empty", 200, "", MsgResult::Ok, false, 286, MsgButtons::Ok, "Failed to get the updated info.", {}},
        {"format 2", 200, "2 400 x https://www.example.test/dl", MsgResult::Ok, false, 284, MsgButtons::Ok,
         "Error: Cannot read update Info.", {}},
        {"latest", 200, "1 337 x https://www.example.test/dl\nEXT 1\n[NEWS]\nid=n1\ntext.default=N\n"
                        "url.default=https://example.test/n", MsgResult::Ok, true, 282, MsgButtons::Ok,
         "No updates available. This application is the latest version.", {}},
        {"newer, yes", 200, "1 338 x https://www.example.test/dl", MsgResult::Yes, true, 289, MsgButtons::YesNo,
         kUpdateText.toStdString(), {url("https://www.example.test/dl")}},
        {"newer, no", 200, "1 338 x https://www.example.test/dl", MsgResult::No, true, 289, MsgButtons::YesNo,
         kUpdateText.toStdString(), {}},
        {"untrusted fallback", 200, "1 338 x https://www.example.test.evil.test/dl", MsgResult::Yes, true, 289,
         MsgButtons::YesNo, kUpdateText.toStdString(), {}},
        {"update text", 200, withSections, MsgResult::Yes, true, 0, MsgButtons::YesNo, "Get it\nnow",
         {url("https://example.test/u")}},
    };
    for (const Case& c : cases) {
        RecordingCoreUi ui;
        ui.answers = {c.answer};
        serve(c.document, c.status);
        opened.clear();
        // The recording UI answers the messages, so no real dialog is expected. Should one appear,
        // rejecting it lets the test go on and fail at the count instead of hanging.
        ModalWatcher noDialog([](QDialog* d) { d->reject(); });
        EXPECT_EQ(runUpdateCheck(nullptr, true), c.result) << c.name;
        // An ASSERT, because the lines below index messages[0].
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(ui.messages[0].stringId, c.message) << c.name;
        EXPECT_EQ(ui.messages[0].text, c.text) << c.name;
        EXPECT_EQ(ui.messages[0].buttons, c.buttons) << c.name;
        if (c.message == 282) {
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
        }
        EXPECT_EQ(opened, c.opened) << c.name;
        // Announcements are never part of the interactive check.
        EXPECT_EQ(noDialog.seen, 0) << c.name;
        EXPECT_EQ(storedNoticeId(), "<none>") << c.name;
    }
}

// One story in steps: each check starts from the options and the last notice id that the step
// before left behind, so the steps cannot be reordered or run alone.
TEST_F(UpdateCheckGuiTest, SilentCheck)
{
    // Catches any message box the silent check would raise. Nothing is queued as an answer, and
    // the last line of the test expects the list to be empty.
    RecordingCoreUi ui;
    // Builds a document with one complete announcement. What is passed as extra comes last and so
    // lands in the [NEWS] section.
    auto document = [](const char* version, const char* id, const char* extra = "") {
        return QByteArray("1 ") + version + " x https://www.example.test/dl\nEXT 1\n[NEWS]\nid=" + id +
               "\ntext.default=News\\ntoday\nurl.default=https://example.test/n\n" + extra;
    };
    bCheckNewVersionAtStart = true;
    bCheckNewsAtStart = true;

    // A newer version: the update notice with its own texts, although an announcement is due.
    serve(document("338", "n1"));
    std::vector<NoticeSeen> notices;
    {
        // Each watcher lives in its own block so that it is gone before the next one starts; two
        // at once would both act on the same dialog.
        ModalWatcher watcher([&notices](QDialog* d) {
            notices.push_back(readNotice(d));
            closeNotice(d, false, Close::Yes);
        });
        EXPECT_TRUE(runUpdateCheck(nullptr, false));
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].caption, QStringLiteral("Update Information"));
    EXPECT_EQ(notices[0].text, kUpdateText);
    EXPECT_EQ(opened, std::vector<QUrl>{url("https://www.example.test/dl")});
    // The announcement lost to the update notice and was not shown, so its id must not be
    // recorded, or it would be skipped later.
    EXPECT_EQ(storedNoticeId(), "<none>");
    EXPECT_TRUE(bCheckNewVersionAtStart);

    // Its check box, closed with Escape, turns the update notice off.
    opened.clear();
    {
        ModalWatcher watcher([](QDialog* d) { closeNotice(d, true, Close::Escape); });
        EXPECT_TRUE(runUpdateCheck(nullptr, false));
        EXPECT_EQ(watcher.seen, 1);
    }
    // Ticking the box clears only the option of the notice that was shown; the one for
    // announcements is needed by the next step.
    EXPECT_FALSE(bCheckNewVersionAtStart);
    EXPECT_TRUE(bCheckNewsAtStart);
    EXPECT_TRUE(opened.empty());

    // Now the announcement: marked as shown in the store before it shows.
    notices.clear();
    {
        ModalWatcher watcher([&notices](QDialog* d) {
            notices.push_back(readNotice(d));
            closeNotice(d, false, Close::Yes);
        });
        // The server still offers 338, but the update notice is switched off by now, so
        // announcement n1 gets its turn.
        EXPECT_TRUE(runUpdateCheck(nullptr, false));
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].caption, QStringLiteral("Announcement"));
    EXPECT_EQ(notices[0].text, QStringLiteral("News\ntoday"));
    EXPECT_EQ(notices[0].yes, QStringLiteral("View Details"));
    EXPECT_EQ(notices[0].storedNoticeId, "n1");
    EXPECT_EQ(sLastNoticeId, "n1");
    EXPECT_EQ(opened, std::vector<QUrl>{url("https://example.test/n")});

    // The same id shows once.
    {
        ModalWatcher watcher([](QDialog* d) { d->reject(); });
        // Same document and same options as before; only the recorded id n1 makes the difference.
        EXPECT_TRUE(runUpdateCheck(nullptr, false));
        EXPECT_EQ(watcher.seen, 0);
    }

    // A new id shows again; its title replaces the caption; ticked and closed, the announcements
    // are off.
    serve(document("337", "n2", "title.default=Event"));
    opened.clear();
    notices.clear();
    {
        ModalWatcher watcher([&notices](QDialog* d) {
            notices.push_back(readNotice(d));
            closeNotice(d, true, Close::No);
        });
        EXPECT_TRUE(runUpdateCheck(nullptr, false));
    }
    ASSERT_EQ(notices.size(), 1u);
    // The document's title replaces only the caption. The button label is still the one of the
    // announcement mode.
    EXPECT_EQ(notices[0].caption, QStringLiteral("Event"));
    EXPECT_EQ(notices[0].no, QStringLiteral("Close"));
    EXPECT_FALSE(bCheckNewsAtStart);
    EXPECT_EQ(sLastNoticeId, "n2");
    EXPECT_TRUE(opened.empty());

    // Failures and refused documents stay silent.
    bCheckNewVersionAtStart = true;
    // The steps above switched both options off. They are turned on again because silence would
    // otherwise come from the options and not from the failure.
    bCheckNewsAtStart = true;
    for (int status : {404, 200}) {
        // The 404 answer carries a document that would be due for a notice, so the status alone
        // must stop it. The second answer arrives with 200 but has format 2, which is refused.
        serve(status == 404 ? document("338", "n3") : QByteArray("2 400 x y"), status);
        ModalWatcher watcher([](QDialog* d) { d->reject(); });
        EXPECT_FALSE(runUpdateCheck(nullptr, false));
        EXPECT_EQ(watcher.seen, 0);
    }
    EXPECT_TRUE(ui.messages.empty());
}

// The id has to be stored before an announcement shows. If that fails, the notice is withheld,
// since it would come back at every start.
TEST_F(UpdateCheckGuiTest, AnnouncementNotShownWhenItCannotBeRecorded)
{
    bCheckNewsAtStart = true;
    serve("1 337 x y\nEXT 1\n[NEWS]\nid=n9\ntext.default=News\nurl.default=https://example.test/n\n");
    // While the server answers, the settings folder becomes unwritable (a file stands in its way).
    const std::filesystem::path blocker = makeTempFolder("blocked") / "file";
    writeAll(blocker, "x");
    // The folder is changed only when the request arrives: by then the check has already found the
    // server's address, and only the later write of the id is hit.
    server.onRequest = [&blocker] {
        // The new folder would lie below a regular file, so it cannot be created. The last
        // argument makes setenv replace a value that is already set.
        setenv("XDG_CONFIG_HOME", (blocker / "cfg").c_str(), 1);
        SettingsStore::resetDefaultStores();
    };
    ModalWatcher watcher([](QDialog* d) { d->reject(); });
    EXPECT_TRUE(runUpdateCheck(nullptr, false));
    EXPECT_EQ(watcher.seen, 0);
    // The id is not kept in memory either and the option stays on, so the announcement is still
    // due at a later check.
    EXPECT_EQ(sLastNoticeId, "");
    EXPECT_TRUE(bCheckNewsAtStart);
}

TEST_F(UpdateCheckGuiTest, FirstLaunchQuestionRunsTheInteractiveCheck)
{
    CMainFrame frame;
    RecordingCoreUi ui;
    serve("", 503);
    bFirstLaunch = true;
    // Answers in the order of the messages: Yes to 362 starts the check, Ok closes the failure
    // 364, and No answers 366.
    ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
    runStartupQuestionsAndOpen(frame, "");
    std::vector<int> ids;
    for (const auto& m : ui.messages) ids.push_back(m.stringId);
    // The failure is told once, by the question's own message 364 (not 286 before it).
    EXPECT_EQ(ids, (std::vector<int>{362, 364, 366}));
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(UpdateCheckGuiTest, HelpMenuCheckForUpdatesOpensTheUpdatePage)
{
    serve("1 338 x https://www.example.test/dl");
    CMainFrame frame;
    QtCoreUi qtUi(&frame);
    CoreUi* const previous = setCoreUi(&qtUi);
    frame.show();

    QMenu* help = nullptr;
    // Menu texts keep their "&" mnemonic, so the comparison needs it too.
    for (QAction* entry : frame.menuBar()->actions())
        if (entry->text() == QStringLiteral("&Help")) help = entry->menu();
    ASSERT_NE(help, nullptr);
    QAction* check = nullptr;
    // The entry is found by object name and its label checked separately, so a changed label is
    // reported as such and not as an absent entry.
    for (QAction* entry : help->actions())
        if (entry->objectName() == QStringLiteral("cmd_32888")) check = entry;
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("&Check for Updates..."));
    EXPECT_TRUE(check->isEnabled());

    QString shown;
    ModalWatcher watcher([&shown](QDialog* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        // Any other dialog is rejected and leaves shown empty, which the comparison after
        // trigger() then reports.
        if (!box) return d->reject();
        shown = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    check->trigger();
    EXPECT_EQ(shown, kUpdateText);
    EXPECT_EQ(opened, std::vector<QUrl>{url("https://www.example.test/dl")});
    EXPECT_EQ(server.requests.size(), 1u);
    setCoreUi(previous);
}

namespace {

// Server texts of 60,000 characters: one word, words, and many short lines.
std::vector<std::pair<const char*, QString>> longTexts()
{
    // The loops may overshoot, and left() cuts to the exact length. "lengthy " has 8 characters
    // and meets 60,000 after 7,500 rounds; the line has 37, so 1,622 rounds give 60,014 and 14 are
    // cut. The single long word offers no place to wrap.
    QString words, lines;
    while (words.size() < 60000) words += QStringLiteral("lengthy ");
    while (lines.size() < 60000) lines += QStringLiteral("one line of a long announcement text\n");
    return {{"one word", QString(60000, QLatin1Char('W'))}, {"words", words.left(60000)}, {"lines", lines.left(60000)}};
}

// The window lies on the screen, and so do the buttons in it.
void expectOnScreen(QWidget* window, const char* name)
{
    // The available area leaves out panels and docks, and frameGeometry counts the title bar and
    // borders. Sizes are compared, not the position.
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(window->frameGeometry().width(), screen.width()) << name;
    EXPECT_LE(window->frameGeometry().height(), screen.height()) << name;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisible()) continue;
        // A button may sit in a nested container, so its origin is first mapped into the window's
        // coordinates, where rect() starts at 0,0.
        const QRect onWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(onWindow)) << name << " " << button->text().toStdString();
    }
}

} // namespace

TEST_F(UpdateCheckGuiTest, NoticeWithLongServerTextFitsTheScreen)
{
    for (const auto& [name, text] : longTexts()) {
        for (int mode : {0, 1}) {
            CNewVersionNoticeDialog dialog(mode, text, text);
            dialog.show();
            // Layout and frame size are settled only once the window system has shown the window,
            // so measuring waits for that.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            expectOnScreen(&dialog, name);
            // The whole text is there to scroll through; the title is cut to the screen.
            EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("ctl_1324"))->text(), text) << name;
            EXPECT_LT(dialog.windowTitle().size(), 1000) << name;
            EXPECT_TRUE(dialog.windowTitle().endsWith(QChar(0x2026))) << name;
            // Enter closes the notice without opening anything.
            QTest::keyClick(&dialog, Qt::Key_Return);
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << name;
        }
    }
}

TEST_F(UpdateCheckGuiTest, InteractiveMessageWithLongServerTextFitsTheScreen)
{
    CMainFrame frame;
    QtCoreUi qtUi(&frame);
    CoreUi* const previous = setCoreUi(&qtUi);
    for (const auto& [label, text] : longTexts()) {
        const char* const name = label; // clang 14 lets no lambda capture a structured binding
        QString escaped = text;
        // A value ends with its line, so real line breaks would cut the text short. They travel as
        // backslash and n. The 1,621 breaks of the "lines" text add as many characters, which
        // keeps the document near 61,700 bytes, below the collector's limit of 65,536.
        escaped.replace(QLatin1String("\n"), QLatin1String("\\n"));
        serve("1 338 x https://www.example.test/dl\nEXT 1\n[UPDATE]\ntext.default=" + escaped.toUtf8() +
              "\nurl.default=https://example.test/u\n");
        QString shown, details;
        ModalWatcher watcher([&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (!box) return d->reject();
            expectOnScreen(box, name);
            shown = box->text();
            details = box->detailedText();
            // With the details open the box still fits.
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::ActionRole) button->click();
            // Opening the details changes the box's layout; the short wait lets the event loop
            // carry that out before the second measurement.
            QTest::qWait(20);
            expectOnScreen(box, name);
            box->button(QMessageBox::No)->click();
        });
        EXPECT_TRUE(runUpdateCheck(&frame, true)) << name;
        EXPECT_EQ(watcher.seen, 1) << name;
        // The box's own text is a shortened one; the complete 60,000 characters are expected only
        // in the details.
        EXPECT_LT(shown.size(), 20000) << name;
        // (The document's values lose their surrounding spaces.)
        EXPECT_EQ(details.trimmed(), text.trimmed()) << name << ": the whole text scrolls in the details";
    }
    EXPECT_TRUE(opened.empty());
    setCoreUi(previous);
}
