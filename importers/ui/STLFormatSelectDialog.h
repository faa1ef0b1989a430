#pragma once

#include <QDialog>

class QButtonGroup;

// "STL Import Options": asks whether an STL file is binary, text (ASCII) or to be recognised
// automatically. exec() returns QDialog::Accepted for OK; choice() then holds 0 binary,
// 1 ASCII or 2 automatic detection (the choice offered when the dialog opens).
class CSTLFormatSelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSTLFormatSelectDialog(QWidget* parent = nullptr);

    int choice() const { return choice_; }
    void setChoice(int choice);

    void accept() override;

private:
    QButtonGroup* group_;
    int choice_ = 2;
};

// Makes the STL loader ask through CSTLFormatSelectDialog over `parent`.
void installStlFormatDialog(QWidget* parent);
