// The shipped language catalogs as the program uses them: every catalog loads through the
// program's own reader, the main window and the settings sheet show its texts, and Qt's own
// dialogs follow the language.
#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTranslator>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>
#include <sstream>

#include "app/AppDialogs.h"
#include "app/KovrelDoc.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/NewVersionNoticeDialog.h"
#include "app/QtCoreUi.h"
#include "app/SettingsSheet.h"
#include "app/StatusPane.h"
#include "app/StatusText.h"
#include "app/TextureWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/settings/Options.h"
#include "platform/Strings.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestEnv.h"

namespace {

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

// The program's message boxes with a check box speak the language, whatever their buttons.
TEST_F(Languages, MessageCheckBoxesFollowTheLanguage)
{
    ASSERT_EQ(setUiLanguage(LangGerman, catalogFolder()), LangGerman);
    QtCoreUi ui(nullptr);
    QStringList seen;
    auto answerNextBox = [&seen] {
        QTimer::singleShot(0, [&seen] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    seen << (box->checkBox() ? box->checkBox()->text() : QString());
                    box->button(QMessageBox::Ok)->click();
                    return;
                }
        });
    };
    answerNextBox();
    ui.messageWithCheckBox(0, "Hinweis");
    bool ticked = true;
    answerNextBox();
    EXPECT_EQ(ui.messageWithCheckBoxOkCancel(0, "Hinweis", ticked), MsgResult::Ok);
    EXPECT_EQ(seen.join(QLatin1Char('|')).toStdString(),
              "Diese Meldung nicht mehr anzeigen|Diese Meldung nicht mehr anzeigen");
}

// A catalog whose every text is markup: an entry "<img src=...>" would draw a picture (and read
// any file it names) and "<b>" would make the text bold. Every label shows such texts as they are.
TEST_F(Languages, CatalogMarkupIsShownLiterally)
{
    const std::filesystem::path folder = makeTempFolder("markup");
    const std::filesystem::path picture = folder / "picture.png";
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    const std::string imageTag = "<img src=\"" + picture.string() + "\">";
    // The German catalog, every text wrapped in markup; the status bar's first text shows a picture.
    std::ifstream german(catalogFolder() / "plivota6_German.lang");
    std::ostringstream markup;
    for (std::string line; std::getline(german, line);) {
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab);
        markup << key << "\t" << (key == "259" ? imageTag : std::string("<b>")) << line.substr(tab + 1) << "\n";
    }
    writeAll(folder / "plivota6_German.lang", markup.str());
    ASSERT_EQ(setUiLanguage(LangGerman, folder), LangGerman);
    ASSERT_EQ(loadString(259).rfind(imageTag, 0), 0u);

    CMainFrame frame;
    frame.show();
    frame.refreshStatusBar();
    auto* status = frame.findChild<QLabel*>(QStringLiteral("status_pane0"));
    ASSERT_NE(status, nullptr);
    // The text as it stands (cut to the pane's width at most), never a picture.
    const QString literal = QString::fromStdString(loadString(259));
    const QString shown = status->text();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(literal.startsWith(shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : shown)) << shown.toStdString();
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_FALSE(status->toolTip().contains(QStringLiteral("<img"))) << status->toolTip().toStdString();

    // Every label of the window and of dialogs built from the catalog.
    CSettingPropertySheet sheet(340, &frame, 0);
    CNewVersionNoticeDialog notice(1);
    CMaterialListDialog textures(nullptr, &frame);
    CAboutDlg about(&frame);
    int checked = 0;
    QStringList rich;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || !Qt::mightBeRichText(label->text())) continue;
        ++checked;
        if (label->textFormat() != Qt::PlainText) rich << label->objectName() + QStringLiteral(": ") + label->text();
    }
    EXPECT_GE(checked, 20);
    EXPECT_TRUE(rich.isEmpty()) << rich.join(QLatin1Char('\n')).toStdString();
    // A tool tip takes markup as markup: a command's tip is escaped for it.
    QAction* open = frame.findChild<QAction*>(QStringLiteral("cmd_57601"));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->toolTip().contains(QStringLiteral("<b>"))) << open->toolTip().toStdString();
    EXPECT_TRUE(open->toolTip().contains(QStringLiteral("&lt;b&gt;"))) << open->toolTip().toStdString();

    // An advanced setting's description: the program sets the name apart, the catalog's own
    // markup stays text.
    sheet.findChild<QTabWidget*>()->setCurrentIndex(3);
    sheet.show();
    auto* advanced = sheet.findChild<CPPAdvance*>();
    ASSERT_NE(advanced, nullptr);
    ASSERT_NE(advanced->row(476), nullptr);
    advanced->grid()->setCurrentItem(advanced->row(476));
    auto* description = sheet.findChild<QLabel*>(QStringLiteral("description"));
    ASSERT_NE(description, nullptr);
    QString described = description->text();
    if (description->textFormat() != Qt::PlainText) {
        QTextDocument drawn;
        drawn.setHtml(described);
        described = drawn.toPlainText();
    }
    EXPECT_EQ(described.toStdString(), loadString(476) + "\n" + loadString(475));
}

namespace {

// Every hint the status bar's message pane shows for a mode: what idleMessageId picks for every
// state of the document and the 2D and 3D tools (each tool number one beyond its ends too).
std::set<int> everyModeHint()
{
    std::set<int> ids;
    StatusInput in;
    for (bool model : {false, true})
        for (bool pattern : {false, true})
            for (bool viewer : {false, true})
                for (int modelTool = -1; modelTool <= 7; ++modelTool)
                    for (int tool = -1; tool <= 9; ++tool)
                        for (int method = -1; method <= 2; ++method)
                            for (bool symmetric : {false, true})
                                for (int shapeTool = -1; shapeTool <= 5; ++shapeTool) {
                                    in.model = model;
                                    in.pattern = pattern;
                                    in.viewerMode = viewer;
                                    in.modelEditMode = modelTool;
                                    in.editMode = tool;
                                    in.edgeSelectMethod = method;
                                    in.selectSymmetricEdges = symmetric;
                                    in.shapeEditTool = shapeTool;
                                    if (const int id = idleMessageId(in)) ids.insert(id);
                                }
    return ids;
}

// The interface languages measured in this run, each in the font its own desktop draws it with:
// under a Japanese or Chinese locale the system font is that language's and draws its Latin
// letters as well, so that language alone; under any other locale every language.
std::vector<int> languagesOfThisDesktop()
{
    switch (QLocale::system().language()) {
    case QLocale::Japanese: return {LangJapanese};
    case QLocale::Chinese: return {LangChinese};
    default: break;
    }
    std::vector<int> every;
    for (int language = LangEnglish; language < LangCount; ++language) every.push_back(language);
    return every;
}

} // namespace

// Every hint of every mode, 3D and 2D, is shown whole beside the size pane of a window 1,024
// pixels wide (a hint pane of some 600 pixels), in every language and in millimetres and inches:
// a hint that ran beyond the pane would lose its end, and with it the keys and the way out of the
// mode. Run once more under a Japanese and a Chinese locale, whose desktops draw these languages'
// hints in fonts of their own.
TEST_F(Languages, EveryModeHintFitsAWindowOf1024Pixels)
{
    const std::set<int> hints = everyModeHint();
    // The no-model hint, the viewer's, the 3D tools' (with the two drag modes) and the 2D tools'.
    ASSERT_EQ(hints.size(), 24u);
    const std::filesystem::path folder = makeTempFolder("hint");
    const std::filesystem::path guide = folder / "guide.zdk";
    std::filesystem::copy_file(testDataFolder() / ".." / ".." / "app" / "templates" / "quick_start_guide_en.zdk", guide);
    for (int language : languagesOfThisDesktop()) {
        ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
        CMainFrame frame;
        frame.resize(1024, 768);
        frame.show();
        ASSERT_TRUE(frame.document().openDocumentPath(guide.string()));
        auto* hint = frame.findChild<StatusMessagePane*>(QStringLiteral("status_pane0"));
        auto* size = frame.findChild<QLabel*>(QStringLiteral("status_pane1"));
        ASSERT_NE(hint, nullptr);
        ASSERT_NE(size, nullptr);
        for (int unit : {0, 1}) {
            SCOPED_TRACE(languageCatalogName(language) + " unit " + std::to_string(unit));
            // The Select tool's hint, as the window puts it up once the guide's pattern is there.
            iLengthUnitID = unit;
            frame.refreshStatusBar();
            QCoreApplication::sendPostedEvents(); // the status bar's layout, for the new texts
            ASSERT_FALSE(size->text().isEmpty());
            ASSERT_EQ(hint->message().toStdString(), hintInLengthUnit(loadString(273), unit));
            ASSERT_GT(hint->contentsRect().width(), 580);
            for (int id : hints) {
                const QString whole = QString::fromStdString(hintInLengthUnit(loadString(id), unit));
                hint->setMessage(whole);
                EXPECT_EQ(hint->text().toStdString(), whole.toStdString())
                    << id << ": " << hint->fontMetrics().horizontalAdvance(whole) << " pixels in "
                    << hint->contentsRect().width();
            }
        }
        setModifiedFlag(false);
    }
}
