#pragma once

// The first-start question for the interface language: a list of the seven languages, preselected
// by the desktop's user-interface language, and OK. Its texts are in the language selected in
// the list. Escape closes it without a choice.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class LauncherDialog : public QDialog {
    Q_OBJECT
public:
    // uiLanguageName: the desktop's user-interface language ("de-DE", "ja_JP", ...).
    explicit LauncherDialog(const QString& uiLanguageName, QWidget* parent = nullptr);

    // The chosen list index (the language number).
    int chosenLanguage() const;
    // The note shown before a language whose translation may be inaccurate (2 to 6); empty for
    // the others.
    static QString translationNote(int language);

public slots:
    // Languages 2 to 6 ask first with the note; its Cancel keeps the dialog open.
    void accept() override;

private:
    // Sets the caption, the label, the note and OK in language `language`.
    void showTexts(int language);

    QComboBox* languageList_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    QLabel* laterNote_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
