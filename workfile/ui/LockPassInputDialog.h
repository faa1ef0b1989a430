#pragma once

#include <QDialog>

#include "workfile/Lock.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

// "Export to Read-only File": chooses the lock of a read-only copy. A password is typed twice.
class CLockPassInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit CLockPassInputDialog(QWidget* parent = nullptr);

    // The choices as the export takes them (valid after the dialog was accepted).
    ReadOnlyExportChoice choice() const;

    void accept() override;

private:
    void updatePasswordEnabled();

    QCheckBox* allowTextureChanges_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QCheckBox* showAuthor_;
    QRadioButton* setPassword_;
    QRadioButton* noPassword_;
};

// Shows the dialog; on OK fills `choice` and returns true.
bool askReadOnlyExportChoice(QWidget* parent, ReadOnlyExportChoice& choice);
