// The shipped language catalogs as the program uses them: every catalog loads through the
// program's own reader, the main window and the settings sheet show its texts, and Qt's own
// dialogs follow the language.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/SettingsSheet.h"
#include "core/Document.h"
#include "core/ShellState.h"
#include "platform/Strings.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestEnv.h"

namespace {

std::filesystem::path catalogFolder()
{
    return testDataFolder() / ".." / ".." / "app" / "resources" / "lang";
}

class Languages : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override
    {
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        setUiLanguage(LangEnglish);
        resetShellState();
    }
};

} // namespace

TEST_F(Languages, EveryCatalogLoadsAndReplacesTheEnglishTexts)
{
    for (int language = LangJapanese; language < LangCount; ++language) {
        SCOPED_TRACE(languageCatalogName(language));
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        // A string, a command's prompt and tooltip, a menu text, a control and a static text.
        EXPECT_NE(loadString(113), "Failed to open the file.");
        EXPECT_NE(loadString(57601), "");
        EXPECT_NE(loadControlText(108, 57601, "&Open...\tCtrl+O"), "&Open...\tCtrl+O");
        EXPECT_NE(loadControlText(141, 1011, "Landscape"), "Landscape");
        EXPECT_NE(loadControlText(141, -1, "Paper Size"), "Paper Size");
        // Formatting with a translated text keeps the program's arguments.
        EXPECT_NE(formatString(236, {12}).find("12"), std::string::npos);
    }
}

TEST_F(Languages, MainWindowAndSettingsSheetShowTheCatalog)
{
    ASSERT_EQ(setUiLanguage(LangGerman, catalogFolder()), LangGerman);
    CMainFrame frame;
    const QList<QAction*> top = frame.menuBar()->actions();
    ASSERT_GE(top.size(), 7);
    EXPECT_EQ(top[0]->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(top[4]->text(), QStringLiteral("&Einstellungen"));
    QAction* open = frame.findChild<QAction*>(QStringLiteral("cmd_57601"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("&Öffnen...\tCtrl+O"));
    EXPECT_EQ(open->toolTip(), QStringLiteral("Datei öffnen"));

    CSettingPropertySheet sheet(340, &frame, 0);
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Linienart"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("Erweitert"));
    auto* reset = sheet.findChild<QPushButton*>(QStringLiteral("ctl_1089"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QStringLiteral("Auf Standard zurücksetzen"));
}

TEST_F(Languages, QtDialogsFollowTheLanguage)
{
    // English needs no translation of Qt's own texts.
    setUiLanguage(LangEnglish);
    EXPECT_FALSE(installQtTranslations());

    struct Case {
        int language;
        const char* cancel;
    } cases[] = {{LangGerman, "Abbrechen"}, {LangJapanese, "キャンセル"}, {LangFrench, "Annuler"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(setUiLanguage(c.language, catalogFolder()), c.language);
        ASSERT_TRUE(installQtTranslations());
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QString::fromUtf8(c.cancel));
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
}
