#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "launcher/LauncherDialog.h"

namespace {

// Answers the next note box with the given button once it is shown.
void answerNextNote(QMessageBox::StandardButton button, QString* seenText)
{
    QTimer::singleShot(0, [button, seenText] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                *seenText = box->text();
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
    EXPECT_EQ(dialog.chosenLanguage(), 5);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Plivota Doderore 6 Initial Setup"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(LauncherDialog, EnglishAndJapaneseCloseAtOnce)
{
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
    dialog.setResult(-1);

    QString seen;
    answerNextNote(QMessageBox::Cancel, &seen);
    dialog.accept();
    EXPECT_EQ(dialog.result(), -1) << "still open";
    EXPECT_EQ(dialog.chosenLanguage(), 4);
    EXPECT_TRUE(seen.startsWith(QString::fromUtf8("Die Genauigkeit der Übersetzung")));

    answerNextNote(QMessageBox::Ok, &seen);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
