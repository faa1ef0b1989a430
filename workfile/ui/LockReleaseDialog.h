#pragma once

#include <QDialog>

#include "workfile/Lock.h"

class GFdoc;
class QLineEdit;

// "This file is read-only": asks for the password of a locked document. exec() returns 1 when
// the password matched, 2 on Cancel and 100 for "Open for Viewing Only".
class CLockReleaseDialog : public QDialog {
    Q_OBJECT
public:
    CLockReleaseDialog(GFdoc* document, int mode, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

private:
    GFdoc* document_;
    int mode_;
    QLineEdit* password_;
};

// Makes askLockRelease() show CLockReleaseDialog over `parent`.
void installLockReleaseDialog(QWidget* parent);
