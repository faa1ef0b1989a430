#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QDockWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/AppDialogs.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "app/WindowPlacement.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/paths/PathUtils.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "platform/SettingsStore.h"
#include "platform/Strings.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/LocalHttpServer.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override
    {
        setUpdateCheck({});
        setUiLanguage(LangEnglish);
        resetShellState();
    }
    std::vector<int> shown() const
    {
        std::vector<int> ids;
        for (const auto& m : ui.messages) ids.push_back(m.stringId);
        return ids;
    }
    RecordingCoreUi ui;
};

// Closes the next modal dialog with Escape (or accepts it).
void closeNextModal(bool accept)
{
    QTimer::singleShot(0, [accept] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        }
    });
}

void storeLanguage(const RegValue& value)
{
    SettingsStore::user().createKey(CRegistryPaths::optionsKey());
    SettingsStore::user().writeValue(CRegistryPaths::optionsKey(), "iUI_Language", value);
}

} // namespace

TEST_F(StartupTest, LanguageChoice)
{
    const std::int32_t german = 4;
    storeLanguage(RegValue::binary(&german, 4));
    EXPECT_EQ(chooseUiLanguage(storedLanguageNumber(SettingsStore::user()), "C"), 4);
    EXPECT_EQ(chooseUiLanguage(storedLanguageNumber(SettingsStore::user()), "fr_FR.UTF-8"), 4);
    storeLanguage(RegValue::string("4"));
    EXPECT_EQ(storedLanguageNumber(SettingsStore::user()), std::nullopt);
    EXPECT_EQ(chooseUiLanguage(std::nullopt, "de_DE.UTF-8"), 4);
    EXPECT_EQ(chooseUiLanguage(std::nullopt, "C"), 0);
    struct {
        const char* name;
        int language;
    } locales[] = {{"de_DE.UTF-8", 4}, {"C", 0}, {"POSIX", 0}, {"ja_JP.UTF-8", 1}, {"zh_CN", 2}, {"pt_BR.UTF-8", 6},
                   {"German_Germany.1252", 4}, {"Germanic", 4}, {"Japanese_Japan.932", 1}, {"en_US.UTF-8", 0},
                   {"dex", 0}};
    for (const auto& l : locales) EXPECT_EQ(languageFromLocaleName(l.name), l.language) << l.name;

    // 7 and -1 are English, and 0 is what the options save then.
    for (std::int32_t stored : {7, -1}) {
        storeLanguage(RegValue::binary(&stored, 4));
        iUI_Language = 3;
        EXPECT_EQ(startUiLanguage(), 0);
        EXPECT_EQ(iUI_Language, 0);
        saveAppSettings();
        EXPECT_EQ(storedLanguageNumber(SettingsStore::user()), 0);
    }
    // A stored language with its catalog beside the program is used.
    const std::int32_t french = 5;
    storeLanguage(RegValue::binary(&french, 4));
    EXPECT_EQ(startUiLanguage(testDataFolder() / "pseudo"), 5);
    EXPECT_EQ(iUI_Language, 5);
    // A stored language whose catalog is missing falls back to English.
    const std::int32_t japanese = 1;
    storeLanguage(RegValue::binary(&japanese, 4));
    EXPECT_EQ(startUiLanguage(testDataFolder() / "pseudo"), 0);
}

TEST_F(StartupTest, FirstLaunchQuestions)
{
    CMainFrame frame;
    bFirstLaunch = true;
    bCheckNewVersionAtStart = false;
    bCheckNewsAtStart = true;
    int checks = 0;
    setUpdateCheck([&checks](QWidget*, bool interactive, bool) {
        EXPECT_TRUE(interactive);
        ++checks;
        return false;
    });
    ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::Yes};
    runStartupQuestionsAndOpen(frame, "");
    EXPECT_EQ(shown(), (std::vector<int>{362, 364, 366}));
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(bCheckNewVersionAtStart);
    EXPECT_TRUE(bCheckNewsAtStart);

    // No to the first question: the start-up option stays, the news option follows it.
    ui.messages.clear();
    bFirstLaunch = true;
    bCheckNewVersionAtStart = false;
    bCheckNewsAtStart = true;
    ui.answers = {MsgResult::No};
    runStartupQuestionsAndOpen(frame, "");
    EXPECT_EQ(shown(), (std::vector<int>{362}));
    EXPECT_FALSE(bCheckNewsAtStart);

    // Not the first launch: the silent check runs when enabled.
    ui.messages.clear();
    bFirstLaunch = false;
    bCheckNewsAtStart = true;
    bool silent = false;
    setUpdateCheck([&silent](QWidget*, bool interactive, bool) {
        silent = !interactive;
        return false;
    });
    runStartupQuestionsAndOpen(frame, "");
    EXPECT_TRUE(silent);
    EXPECT_TRUE(ui.messages.empty());
}

// A settings file found damaged is set aside, and the start says so once, in the interface
// language (the user's locale's when the stored one cannot be read): which file, where it was
// kept, that the defaults are used. So also when another program (the launcher) found it.
TEST_F(StartupTest, ADamagedSettingsFileIsReportedOnThatStart)
{
    const std::filesystem::path file = SettingsStore::user().file();
    const auto keptFiles = [&file] {
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind("registry.dat.damaged-", 0) == 0) kept.push_back(entry.path().string());
        return kept;
    };
    CMainFrame frame;
    bFirstLaunch = false;
    bCheckNewVersionAtStart = bCheckNewsAtStart = false;
    for (const bool byAnotherProgram : {false, true}) {
        SCOPED_TRACE(byAnotherProgram ? "found by another program" : "found by the designer");
        for (const std::string& kept : keptFiles()) std::filesystem::remove(kept);
        // As on a first start with a damaged file: no lock file beside it yet.
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::remove(file.string() + ".lock");
        writeAll(file, "garbage\n");
        if (byAnotherProgram) {
            SettingsStore launcher(file);
            const std::int32_t german = 4;
            EXPECT_TRUE(launcher.writeValue(CRegistryPaths::optionsKey(), "iUI_Language", RegValue::binary(&german, 4)));
        }
        SettingsStore::resetDefaultStores();
        const int language = chooseUiLanguage(storedLanguageNumber(SettingsStore::user()), "de_DE.UTF-8");
        EXPECT_EQ(language, LangGerman);
        saveAppSettings(); // the options written before the report comes
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), LangGerman);
        ui.messages.clear();
        runStartupQuestionsAndOpen(frame, "");
        const std::vector<std::string> kept = keptFiles();
        ASSERT_EQ(kept.size(), 1u);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, 1112);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(ui.messages[0].text, formatString(1112, {file.string(), kept[0]}));
        EXPECT_NE(ui.messages[0].text.find(file.string()), std::string::npos);
        // Once.
        ui.messages.clear();
        runStartupQuestionsAndOpen(frame, "");
        EXPECT_TRUE(ui.messages.empty());
        setUiLanguage(LangEnglish);
    }
}

TEST_F(StartupTest, FirstLaunchCheckReportsOnlyItsOwnFailure)
{
    // The real check, against a local server; the window installs it.
    LocalHttpServer server;
    WriteProfileString("UpdateCheck", "InfoAddress", server.url().toString().toStdString());
    CMainFrame frame;
    struct {
        const char* name;
        int status;
        QByteArray document;
        std::vector<int> messages;
    } cases[] = {
        {"no document", 404, "", {362, 364, 366}},
        {"unreadable document", 200, "2 400 x https://www.example.test/dl", {362, 364, 366}},
        {"up to date", 200, "1 337 x https://www.example.test/dl", {362, 282, 366}},
    };
    for (const auto& c : cases) {
        server.setAnswer({LocalHttpServer::response(c.status, c.document)});
        ui.messages.clear();
        ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
        bFirstLaunch = true;
        runStartupQuestionsAndOpen(frame, "");
        EXPECT_EQ(shown(), c.messages) << c.name;
    }
    // Help > Check for Updates... still reports the failure itself.
    server.setAnswer({LocalHttpServer::response(404, "")});
    ui.messages.clear();
    ui.answers = {MsgResult::Ok};
    EXPECT_FALSE(checkForUpdates(&frame, true));
    EXPECT_EQ(shown(), (std::vector<int>{286}));
}

TEST_F(StartupTest, LengthUnitQuestion)
{
    CMainFrame frame;
    iLengthUnitID = -1;
    closeNextModal(false); // Escape
    runStartupQuestionsAndOpen(frame, "");
    EXPECT_EQ(iLengthUnitID, 0);

    CLengthUnitDialog dialog(1);
    EXPECT_EQ(dialog.unit(), 1);
}

TEST_F(StartupTest, QuickStartGuideOnlyOnFirstLaunchWithoutArgument)
{
    const std::filesystem::path templates = std::filesystem::path(getModuleDirectory()) / "templates";
    std::filesystem::create_directories(templates);
    // A guide that exists but cannot be read: opening it shows 113.
    writeZdkHeader(templates, "quick_start_guide_ja.zdk", 3);
    CMainFrame frame;
    struct {
        bool first;
        int language;
        const char* line;
        std::vector<int> messages;
    } cases[] = {
        {true, 1, "", {362, 113}},
        {true, 0, "", {362}},            // the English guide is missing
        {false, 1, "", {}},
        {true, 1, "/nowhere.obj", {362, 195}},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        ui.answers = {MsgResult::No};
        bFirstLaunch = c.first;
        iUI_Language = c.language;
        runStartupQuestionsAndOpen(frame, c.line);
        EXPECT_EQ(shown(), c.messages) << c.first << c.language << c.line;
    }
    std::filesystem::remove_all(templates);
}

TEST_F(StartupTest, ShiftIgnoresStoredLayoutAndPlacement)
{
    const std::string bars = "ControlBars\\DoderoreState";
    {
        CMainFrame frame;
        frame.restoreBarLayout(false);
        frame.setGeometry(100, 120, 300, 200);
        frame.saveWindowState();
        saveAppSettings(); // the toolbar size is on record from now on
    }
    const auto storedPlacement = GetProfileBinary("Window", "Placement");
    ASSERT_TRUE(storedPlacement);
    EXPECT_EQ(storedPlacement->size(), 44u);
    // Put a different layout on record: the 2D bar moved to the bottom.
    {
        CMainFrame frame;
        frame.restoreBarLayout(false);
        frame.addToolBar(Qt::BottomToolBarArea, frame.toolBar(1001));
        frame.setGeometry(100, 120, 300, 200);
        frame.saveWindowState();
    }
    const auto moved = GetProfileBinary(bars, "State");
    {
        CMainFrame frame;
        frame.restoreBarLayout(false);
        EXPECT_EQ(frame.toolBarArea(frame.toolBar(1001)), Qt::BottomToolBarArea);
        EXPECT_EQ(frame.restorePlacement(false), 1);
        EXPECT_EQ(frame.geometry().topLeft(), QPoint(100, 120));
    }
    {
        CMainFrame frame;
        frame.restoreBarLayout(true); // Shift held: default layout, stored over the old one
        EXPECT_EQ(frame.toolBarArea(frame.toolBar(1001)), Qt::TopToolBarArea);
        EXPECT_FALSE(frame.toolBar(1004)->isVisibleTo(&frame));
        EXPECT_NE(GetProfileBinary(bars, "State"), moved);
        frame.move(300, 300);
        EXPECT_EQ(frame.restorePlacement(true), 1);
        EXPECT_EQ(frame.pos(), QPoint(300, 300));
    }
    // After "Reset to Default" closing writes neither.
    WriteProfileBinary("Window", "Placement", {1, 2, 3});
    g_optionsResetDone = true;
    {
        CMainFrame frame;
        frame.restoreBarLayout(true);
        const auto before = GetProfileBinary(bars, "State");
        frame.addToolBar(Qt::BottomToolBarArea, frame.toolBar(1001));
        frame.saveWindowState();
        EXPECT_EQ(GetProfileBinary(bars, "State"), before);
        EXPECT_EQ(GetProfileBinary("Window", "Placement"), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    g_optionsResetDone = false;
}

// The stored placement is the client area: restored, the window with its frame fits the work
// area (a window as large as the desktop or larger keeps its title bar on the screen), and a
// placement inside the work area comes back as it was saved. (The offscreen platform has no
// frame; tests/app/placement_gltest.cpp restarts the program under a window manager.)
TEST_F(StartupTest, RestoredPlacementFitsTheWholeFrameIntoTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside = area.adjusted(10, 20, -30, -5);
    const QRect stored[] = {
        QRect(area.left() - 50, area.top() - 40, area.width() + 400, area.height() + 300),
        QRect(area.topLeft(), area.size()),
        inside,
    };
    for (const QRect& client : stored) {
        WindowPlacementRecord record;
        record.normal = client;
        WriteProfileBinary("Window", "Placement", encodePlacement(record));
        CMainFrame frame;
        frame.restoreBarLayout(false);
        ASSERT_EQ(frame.restorePlacement(false), 1);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        const QMargins margins = windowFrameMargins(frame);
        // Too large: the frame covers the work area. Inside it: the client area as stored.
        const QRect expectedFrame = client == inside ? inside.marginsAdded(margins) : area;
        EXPECT_EQ(frame.frameGeometry(), expectedFrame) << client.width() << "x" << client.height();
        EXPECT_TRUE(area.contains(frame.frameGeometry()));
        // Saved again, the record holds the client area it shows, which restores the same.
        frame.saveWindowState();
        const auto saved = decodePlacement(*GetProfileBinary("Window", "Placement"));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->normal, frame.geometry());
        EXPECT_EQ(saved->normal, expectedFrame.marginsRemoved(margins));
    }
}

// Without a stored placement (the first start, or with it ignored) the window takes its first
// size where the screen has the room, and no more than the screen where it has not.
TEST_F(StartupTest, TheFirstSizeFitsTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(area.width() < 1200 || area.height() < 800) << "a screen smaller than the first size";
    for (bool ignoreStored : {false, true}) {
        CMainFrame frame;
        frame.restoreBarLayout(false);
        ASSERT_EQ(frame.restorePlacement(ignoreStored), 1);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        const QRect shown = frame.frameGeometry();
        EXPECT_EQ(shown.width(), std::min(area.width(), 1200)) << ignoreStored;
        EXPECT_EQ(shown.height(), std::min(area.height(), 800)) << ignoreStored;
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                          << shown.height();
    }
}

TEST_F(StartupTest, DialogsAndAddresses)
{
    for (int current : {3, 9}) {
        CSelectLanguageDialog dialog(current);
        auto* list = dialog.findChild<QComboBox*>(QStringLiteral("ctl_1073"));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), 7);
        EXPECT_EQ(dialog.chosenLanguage(), current == 3 ? 3 : -1);
        if (current == 3) {
            EXPECT_EQ(list->currentText(), QStringLiteral("Español (Spanish)"));
        }
    }
    EXPECT_EQ(CAboutDlg::pictureSize(400, 200, 297), QSize(297, 148));

    iUI_Language = 6;
    EXPECT_EQ(productPageUrl("contact-form/"),
              std::string("https://") + kProductSiteHost + "/plivota_doderore_pt/contact-form/");
    iUI_Language = 0;
    EXPECT_EQ(productPageUrl("contact-form/"),
              std::string("https://") + kProductSiteHost + "/plivota_doderore/contact-form/");
    const char* codes[] = {"en", "ja", "cn", "es", "de", "fr", "pt", "en"};
    for (int language = 0; language <= 7; ++language) {
        iUI_Language = language;
        EXPECT_EQ(uiLanguageCode(), codes[language]);
    }
    iUI_Language = 0;
}

TEST_F(StartupTest, SplashClosesOnTimerOrFirstPress)
{
    CMainFrame frame;
    frame.show();
    CSplashWnd* splash = CSplashWnd::showSplash(&frame);
    ASSERT_TRUE(splash);
    EXPECT_EQ(g_splashWnd, splash);
    EXPECT_EQ(CSplashWnd::showSplash(&frame), splash); // only one
    EXPECT_NE(g_splashWnd, nullptr); // until its timer ends it
    EXPECT_TRUE(QTest::qWaitFor([] { return g_splashWnd == nullptr; }, kEventWaitMs));

    ASSERT_TRUE(CSplashWnd::showSplash(&frame));
    QTest::keyClick(&frame, Qt::Key_A);
    EXPECT_EQ(g_splashWnd, nullptr);
}
