/*
 * The language dialog is checked for its list, its texts and the way it closes. Choosing a list
 * entry retranslates the dialog at once, and accept() then either closes it or first shows a note
 * box that the user must confirm. Since that box blocks accept(), answerNextNote has to be called
 * beforehand.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "launcher/LauncherDialog.h"

namespace {

// Answers the next note box with the given button once it is shown; the note's text and its
// OK and Cancel texts are kept.
void answerNextNote(QMessageBox::StandardButton button, QString* seenText, QStringList* buttonTexts = nullptr)
{
    // The zero timer runs inside the note's own event loop. Both pointers are written at that
    // moment, so their targets must live until accept() returns.
    QTimer::singleShot(0, [button, seenText, buttonTexts] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                *seenText = box->text();
                if (buttonTexts)
                    *buttonTexts = {box->button(QMessageBox::Ok)->text(), box->button(QMessageBox::Cancel)->text()};
                // The texts are read before this click, because it ends the note and lets accept()
                // go on.
                box->button(button)->click();
                return;
            }
        }
    });
}

} // namespace

TEST(LauncherDialog, ShowsTheSevenLanguagesPreselectedByTheUiLanguage)
{
    LauncherDialog dialog(QStringLiteral("fr-FR"));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("languageList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->itemText(1), QString::fromUtf8("日本語"));
    EXPECT_EQ(list->itemText(6), QString::fromUtf8("Português"));
    // "fr-FR" selects index 5, between German at 4 and Portuguese at 6.
    EXPECT_EQ(dialog.chosenLanguage(), 5);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(LauncherDialog, SpeaksTheSelectedLanguage)
{
    LauncherDialog dialog(QStringLiteral("ja_JP"));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("languageList"));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("languageLabel"));
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("laterNote"));
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_TRUE(list && label && note && ok);

    // Preselected from the desktop, and then whatever the user picks.
    const struct { int language; const char* title; const char* label; const char* note; const char* ok; } cases[] = {
        {-1, "Plivota Doderore 6 初期設定", "言語", "[設定]", "OK"},
        {0, "Plivota Doderore 6 Initial Setup", "Language", "[Settings] menu", "OK"},
        {2, "Plivota Doderore 6 初始设置", "语言", "[设置]", "确定"},
        {3, "Configuración inicial de Plivota Doderore 6", "Idioma", "[Configuración]", "Aceptar"},
        {4, "Plivota Doderore 6 – Ersteinrichtung", "Sprache", "[Einstellungen]", "OK"},
    };
    for (const auto& c : cases) {
        // The entry with -1 leaves the list alone and so checks the texts that "ja_JP" gave at
        // construction.
        if (c.language >= 0) list->setCurrentIndex(c.language);
        SCOPED_TRACE(list->currentIndex());
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(label->text(), QString::fromUtf8(c.label));
        // The note is a whole sentence, so it is searched for the menu name instead of compared.
        EXPECT_TRUE(note->text().contains(QString::fromUtf8(c.note))) << note->text().toStdString();
        EXPECT_EQ(ok->text(), QString::fromUtf8(c.ok));
    }
}

TEST(LauncherDialog, EnglishAndJapaneseCloseAtOnce)
{
    // No answer is queued here: if one of these languages showed a note, accept() would wait in
    // it.
    for (int language : {0, 1}) {
        LauncherDialog dialog(QStringLiteral("en-US"));
        dialog.findChild<QComboBox*>(QStringLiteral("languageList"))->setCurrentIndex(language);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << language;
    }
}

TEST(LauncherDialog, CancelInTheNoteKeepsTheDialogAndTheChoice)
{
    LauncherDialog dialog(QStringLiteral("en-US"));
    dialog.findChild<QComboBox*>(QStringLiteral("languageList"))->setCurrentIndex(4);
    // -1 is neither Accepted (1) nor Rejected (0), so finding it again proves that accept() did
    // not finish the dialog.
    dialog.setResult(-1);

    QString seen;
    QStringList buttons;
    answerNextNote(QMessageBox::Cancel, &seen, &buttons);
    dialog.accept();
    EXPECT_EQ(dialog.result(), -1) << "still open";
    EXPECT_EQ(dialog.chosenLanguage(), 4);
    EXPECT_TRUE(seen.startsWith(QString::fromUtf8("Die Genauigkeit der Übersetzung")));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));

    // The same dialog is accepted again, which shows that a cancelled note does not block a later
    // OK.
    answerNextNote(QMessageBox::Ok, &seen);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
