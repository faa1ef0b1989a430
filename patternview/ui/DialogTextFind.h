#pragma once

// "Find Text": a modeless window of the main window whose "Find Next" selects the next text
// that holds the search text and brings it to the middle of the pattern view. It stays open
// and keeps its text between searches.

#include <QDialog>

class QLineEdit;

class CDialogTextFind : public QDialog {
    Q_OBJECT
public:
    explicit CDialogTextFind(QWidget* parent = nullptr);

    void onFindNext();

private:
    QLineEdit* searchEdit_ = nullptr;
};
