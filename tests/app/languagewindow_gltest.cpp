// What a person reads and types in the program's window, in German and in English: the document
// information's labels, the description of an advanced setting, the line spacing of a text where
// lengths are shown in inches, the threshold field as a menu opens, and the status bar's inches.
#include <QApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/CommandHandlers.h"
#include "app/SettingsSheet.h"
#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/NumberField.h"
#include "patternview/TextElements.h"
#include "patternview/ui/TextInputDialog.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/ProgramWindowTest.h"

namespace {

class LanguageWindow : public ProgramWindowTest {
protected:
    LanguageWindow() : ProgramWindowTest("langwindow") {}
    void TearDown() override
    {
        iLengthUnitID = 0;
        ProgramWindowTest::TearDown();
        setUiLanguage(LangEnglish);
    }
    void useLanguage(int language) { ASSERT_EQ(setUiLanguage(language, catalogFolder()), language); }
    PatternViewState& view() { return CVuzovuduView::instance()->state(); }
    static const char* languageName(int language) { return language == LangGerman ? "German" : "English"; }
};

// What a label shows: its text, or the text its markup draws.
QString shownText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

} // namespace

// File > Document Information names its fields and line styles in the interface language.
TEST_F(LanguageWindow, DocumentInformationSpeaksTheLanguage)
{
    openAndUnfold(writeUnitCubeObj(folder));
    const struct {
        int language;
        QStringList labels;
        const char* box;
    } cases[] = {
        {LangEnglish,
         {"Paper type", "Faces", "Parts", "Materials", "Objects", "Textures", "UV for texture", "Cut", "Mountain Fold",
          "Valley Fold"},
         "Line Style"},
        {LangGerman,
         {"Papiertyp", "Flächen", "Teile", "Materialien", "Objekte", "Texturen", "UV für Textur", "Schnitt", "Bergfalz",
          "Talfalz"},
         "Linienart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(languageName(c.language));
        ASSERT_NO_FATAL_FAILURE(useLanguage(c.language));
        answerer.enabled = false;
        QStringList labels;
        QString box;
        onNextModal([&](QDialog* dialog) {
            for (const QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
            if (auto* group = dialog->findChild<QGroupBox*>()) box = group->title();
            dialog->reject();
        });
        ASSERT_TRUE(frame->runCommand(32834));
        answerer.enabled = true;
        EXPECT_EQ(labels.join('|').toStdString(), c.labels.join('|').toStdString());
        EXPECT_EQ(box.toStdString(), c.box);
    }
}

// Settings > Advanced: the panel under the grid shows the chosen row's name and description as
// text, without the tags that set the name apart.
TEST_F(LanguageWindow, AdvancedDescriptionShowsTextNotMarkup)
{
    for (int language : {LangEnglish, LangGerman}) {
        SCOPED_TRACE(languageName(language));
        ASSERT_NO_FATAL_FAILURE(useLanguage(language));
        answerer.enabled = false;
        QString shown, raw;
        onNextModal([&](QDialog* dialog) {
            dialog->findChild<QTabWidget*>()->setCurrentIndex(3);
            auto* advanced = dialog->findChild<CPPAdvance*>();
            QTreeWidgetItem* opacity = advanced ? advanced->row(476) : nullptr;
            if (opacity == nullptr) {
                ADD_FAILURE() << "no opacity row";
            } else {
                advanced->grid()->setCurrentItem(opacity);
                const auto* description = dialog->findChild<QLabel*>(QStringLiteral("description"));
                raw = description->text();
                shown = shownText(description);
            }
            dialog->reject();
        });
        ASSERT_TRUE(frame->runCommand(32778));
        answerer.enabled = true;
        const QString expected = QString::fromStdString(loadString(476) + "\n" + loadString(475));
        EXPECT_EQ(shown.toStdString(), expected.toStdString()) << raw.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("<b>")));
        EXPECT_FALSE(shown.contains(QStringLiteral("<br>")));
    }
}

// Where lengths are shown in inches the line spacing is shown in points: a text's spacing as
// shown is taken back unchanged, whatever it is, and the top the refusal names is the top kept.
TEST_F(LanguageWindow, InchLineSpacingTakesBackWhatItShows)
{
    openAndUnfold(writeUnitCubeObj(folder));
    iLengthUnitID = 1;
    TKstring* text = makeTextElementFromText(view(), "label", QPoint(20, 20), nullptr);
    ASSERT_NE(text, nullptr);
    const auto confirm = [&](const std::optional<QString>& typed, QString* shown) {
        answerer.enabled = false;
        bool open = false;
        onNextModal([&](QDialog* dialog) {
            auto* spacing = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1000"));
            if (shown) *shown = spacing->text();
            if (typed) {
                spacing->selectAll();
                QTest::keyClicks(spacing, *typed);
            }
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
            open = dialog->isVisible();
            if (open) dialog->reject();
        });
        editTextElement(view(), text, QPoint(20, 20), frame.get());
        answerer.enabled = true;
        return !open;
    };
    const struct {
        int language;
        const char* top; // 1000 mm in points as the field shows it
    } languages[] = {{LangEnglish, "2834.645668"}, {LangGerman, "2834,645668"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(languageName(l.language));
        ASSERT_NO_FATAL_FAILURE(useLanguage(l.language));
        // Confirmed as opened: each kept spacing stays.
        for (int mm : {0, 1, 2, 999, 1000}) {
            SCOPED_TRACE(mm);
            text->lineSpacing = mm;
            ui.messages.clear();
            QString shown;
            EXPECT_TRUE(confirm(std::nullopt, &shown)) << shown.toStdString();
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(text->lineSpacing, mm);
            if (mm == 1000) {
                EXPECT_EQ(shown.toStdString(), l.top);
            }
        }
        // Above the top: refused, naming the top as the field shows 1000 mm.
        text->lineSpacing = 2;
        ui.messages.clear();
        EXPECT_FALSE(confirm(QStringLiteral("2835"), nullptr));
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string name = fieldName(QString::fromStdString(loadControlText(107, -4, "Line Spacing"))).toStdString();
        EXPECT_EQ(ui.messages[0].text, formatString(1110, {name, "0", std::string(l.top)}));
        EXPECT_EQ(text->lineSpacing, 2);
        // The top typed as named: exactly 1000 mm, which the next dialog takes back.
        ui.messages.clear();
        EXPECT_TRUE(confirm(QString::fromUtf8(l.top), nullptr));
        EXPECT_EQ(text->lineSpacing, 1000);
        EXPECT_TRUE(confirm(std::nullopt, nullptr));
        EXPECT_EQ(text->lineSpacing, 1000);
        EXPECT_TRUE(ui.messages.empty());
    }
}

// The threshold field as a menu of the window is opened: a text it cannot take is refused by
// name, the menu closes and the field keeps the text, selected for correction; a number it takes
// is applied.
TEST_F(LanguageWindow, ThresholdRefusesByNameWhenAMenuOpens)
{
    openAndUnfold(writeUnitCubeObj(folder));
    auto* spin = frame->dialogBar(1005)->findChild<QSpinBox*>(QStringLiteral("ctl_1301"));
    auto* edit = frame->dialogBar(1005)->findChild<QLineEdit*>(QStringLiteral("ctl_1052"));
    ASSERT_TRUE(spin && edit && spin->isEnabled());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    const struct {
        int language;
        const char* typed;
        std::optional<int> applied; // none: refused with `message`
        int message = 0;
    } cases[] = {
        {LangGerman, "172,5", std::nullopt, 821}, {LangGerman, "250", std::nullopt, 1111},
        {LangGerman, "160", 160},                 {LangEnglish, "172.5", std::nullopt, 821},
        {LangEnglish, "250", std::nullopt, 1111}, {LangEnglish, "160", 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(languageName(c.language)) + " '" + c.typed + "'");
        ASSERT_NO_FATAL_FAILURE(useLanguage(c.language));
        applyFlatFoldThreshold(*frame, 175);
        ui.messages.clear();
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, QString::fromUtf8(c.typed));
        ASSERT_EQ(edit->text().toStdString(), c.typed);
        // The first menu of the menu bar, clicked.
        QMenuBar* bar = frame->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().front()).center());
        if (c.applied) {
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kEventWaitMs));
            EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, *c.applied);
            EXPECT_TRUE(ui.messages.empty());
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.messages.empty(); }, kEventWaitMs)) << "no refusal";
        const std::string name = fieldName(QString::fromStdString(loadControlText(506, 1053, "Threshold (deg.)"))).toStdString();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, c.message);
        EXPECT_EQ(ui.messages[0].text, c.message == 821 ? formatString(821, {name}) : formatString(1111, {name, "0", "180"}));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu stays open";
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        EXPECT_EQ(edit->selectedText().toStdString(), c.typed);
        EXPECT_TRUE(spin->hasFocus() || edit->hasFocus());
        EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, 175);
    }
}

// The status bar writes the assembled size in inches with the language's decimal sign.
TEST_F(LanguageWindow, StatusBarWritesInchesInTheLanguage)
{
    openModel(writeUnitCubeObj(folder));
    g_pGFdoc->modelScale = 10.0; // 10 mm a side: 0.39 in
    iLengthUnitID = 1;
    const std::pair<int, const char*> cases[] = {{LangEnglish, "H0.39in W0.39in D0.39in"},
                                                 {LangGerman, "H0,39in W0,39in D0,39in"}};
    for (const auto& [language, size] : cases) {
        SCOPED_TRACE(languageName(language));
        ASSERT_NO_FATAL_FAILURE(useLanguage(language));
        frame->refreshStatusBar();
        const QString shown = frame->findChild<QLabel*>(QStringLiteral("status_pane1"))->text();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(size))) << shown.toStdString();
    }
}
