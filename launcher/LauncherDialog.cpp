/*
 * Shows a small dialog in which the user picks the interface language, with its own texts
 * switching to the selected language at once. The position in the list is the language number
 * everywhere here: it selects the launcher's texts, the translation note and the result of
 * chosenLanguage(). The constructor measures the texts of every language before settling the size,
 * so that switching does not make the title or the note outgrow it. Pressing OK may first bring up
 * a note about the translation, which the user can decline to return to the list.
 */
#include "launcher/LauncherDialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "launcher/LauncherSetup.h"
#include "launcher/LauncherTexts.h"

// The customised window hints leave a title bar without a close button, and the window stays above
// others.
LauncherDialog::LauncherDialog(const QString& uiLanguageName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    languageList_ = new QComboBox(this);
    languageList_->setObjectName(QStringLiteral("languageList"));
    // The order must match the language numbers of launcherText, languageIndexForUiName and
    // translationNote: 0 is English, 2 Chinese, 6 Portuguese. An entry inserted in the middle
    // would shift the texts of those after it.
    for (const char* entry : {"English", "日本語", "中文(簡体字)", "Español", "Deutsch", "Français", "Português"})
        languageList_->addItem(QString::fromUtf8(entry));
    languageList_->setCurrentIndex(languageIndexForUiName(uiLanguageName.toStdString()));

    languageLabel_ = new QLabel(this);
    languageLabel_->setObjectName(QStringLiteral("languageLabel"));
    auto* row = new QHBoxLayout;
    row->addWidget(languageLabel_);
    row->addWidget(languageList_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    // Connected to this class's accept(), so that OK passes through the translation note before
    // the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &LauncherDialog::accept);

    laterNote_ = new QLabel(this);
    laterNote_->setObjectName(QStringLiteral("laterNote"));
    laterNote_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(laterNote_);
    layout->addWidget(buttons);

    // The dialog speaks the language selected in its list.
    showTexts(chosenLanguage());
    // Connected after the starting language is set, so the constructor fills in the first texts
    // itself instead of relying on the signal.
    connect(languageList_, &QComboBox::currentIndexChanged, this, &LauncherDialog::showTexts);

    // Wide enough for the title in every language, so that the window system need not cut it
    // short and the dialog keeps its width when another language is chosen: the title bar's
    // font is the window system's (the bold application font is a close match), beside it the
    // window menu, the frame's buttons and the frame (120 pixels, as the designer's dialogs).
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    int titleWidth = 0;
    for (int language = 0; language < languageList_->count(); ++language)
        titleWidth = std::max(titleWidth, titleMetrics.horizontalAdvance(QString::fromStdString(
                                              launcherText(LauncherText::Title, language))));
    setMinimumWidth(titleWidth + 120);

    // At the narrowest the note wraps: its lines in every language keep their room.
    const QMargins margins = layout->contentsMargins();
    // The label gets what the layout's side margins leave: a title of 300 pixels gives a dialog
    // 420 wide, and with margins of 10 on each side the note wraps at 400. A narrower label needs
    // more lines, so the minimum width is the worst case for the height.
    const int noteWidth = minimumWidth() - margins.left() - margins.right();
    int noteHeight = 0;
    for (int language = 0; language < languageList_->count(); ++language) {
        laterNote_->setText(QString::fromStdString(launcherText(LauncherText::LaterNote, language)));
        noteHeight = std::max(noteHeight, laterNote_->heightForWidth(noteWidth));
    }
    laterNote_->setMinimumHeight(noteHeight);
    // The measuring loop left the last language's note in the label, so the selected language's
    // texts are put back.
    showTexts(chosenLanguage());

    // The size must be settled before the move, as centring uses width() and height(). On a screen
    // 1920 wide, a dialog of 420 starts 750 from the screen's left edge.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void LauncherDialog::showTexts(int language)
{
    const auto text = [language](LauncherText which) { return QString::fromStdString(launcherText(which, language)); };
    setWindowTitle(text(LauncherText::Title));
    languageLabel_->setText(text(LauncherText::Language));
    laterNote_->setText(text(LauncherText::LaterNote));
    okButton_->setText(text(LauncherText::Ok));
}

int LauncherDialog::chosenLanguage() const
{
    return languageList_->currentIndex();
}

// An empty result means that there is nothing to confirm, as for English (0), Japanese (1) and any
// number outside the list; accept() then closes the dialog directly.
QString LauncherDialog::translationNote(int language)
{
    switch (language) {
    case 2:
        return QString::fromUtf8("您选择的语言可能翻译的不准确。\n如果您可以帮助我们改善，我们将非常感激。\n如果您有任何疑问，请联系支持。\n您可以随时在[设置]-[语言]中更改语言。");
    case 3:
        return QString::fromUtf8("El idioma seleccionado puede tener una precisión de traducción baja. \nAgradeceríamos su colaboración para mejorar. \nSi nota algo, por favor póngase en contacto con soporte. \nPuede cambiar el idioma en cualquier momento desde [Configuración] - [Idioma].");
    case 4:
        return QString::fromUtf8("Die Genauigkeit der Übersetzung kann in der gewählten Sprache gering sein. \nWir würden uns über Ihre Hilfe zur Verbesserung freuen.\nWenn Sie etwas bemerken, kontaktieren Sie bitte den Support. \nDie Sprache kann jederzeit in [Einstellungen] - [Sprache] geändert werden.");
    case 5:
        return QString::fromUtf8("La précision de la traduction peut être faible dans la langue choisie. \nNous apprécierions votre aide pour l'améliorer. \nSi vous remarquez quelque chose, veuillez contacter le support. \nVous pouvez changer la langue à tout moment dans [Paramètres] - [Langue].");
    case 6:
        return QString::fromUtf8("A precisão da tradução pode ser baixa no idioma escolhido. \nAgradeceríamos sua ajuda para melhorar. \nSe notar algo, entre em contato com o suporte. \nVocê pode alterar o idioma a qualquer momento em [Configurações] - [Idioma].");
    default:
        return {};
    }
}

void LauncherDialog::accept()
{
    const QString note = translationNote(chosenLanguage());
    if (!note.isEmpty()) {
        QMessageBox box(QMessageBox::Information, windowTitle(), note, QMessageBox::Ok | QMessageBox::Cancel, this);
        // The buttons are relabelled to follow the language just chosen, which need not be the one
        // Qt's standard button texts use.
        box.button(QMessageBox::Ok)->setText(QString::fromStdString(launcherText(LauncherText::Ok, chosenLanguage())));
        box.button(QMessageBox::Cancel)
            ->setText(QString::fromStdString(launcherText(LauncherText::Cancel, chosenLanguage())));
        // Anything but OK returns without calling the base accept(), so the launcher stays open
        // with its selection and another language can be picked.
        if (box.exec() != QMessageBox::Ok) return;
    }
    QDialog::accept();
}
