/*
 * Collects the options for a read-only copy and hands them over as a ReadOnlyExportChoice. The
 * constructor builds the controls and starts with the password option chosen; the two radio
 * buttons then switch the password fields on and off. OK goes through accept(), which keeps the
 * dialog open until the password entries are usable, and only after that does
 * askReadOnlyExportChoice() read the widgets through choice().
 */
#include "workfile/ui/LockPassInputDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/hooks/CoreUi.h"
#include "platform/Strings.h"

namespace {

constexpr int kDialogId = 182;

// Texts are looked up by dialog and control number; 0 stands for the window title and -1 for the
// group box caption, which has no number of its own.
QString controlText(int control, const char* english)
{
    return QString::fromStdString(loadControlText(kDialogId, control, english));
}

} // namespace

CLockPassInputDialog::CLockPassInputDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg_182");
    setWindowTitle(controlText(0, "Export to Read-only File"));

    allowTextureChanges_ = new QCheckBox(controlText(1148, "Allow texture changes"), this);
    allowTextureChanges_->setObjectName("ctl_1148");

    auto* group = new QGroupBox(controlText(-1, "Password Settings"), this);
    // Both radio buttons have the group box as parent, which makes them exclude each other without
    // a QButtonGroup.
    setPassword_ = new QRadioButton(controlText(1246, "Set Password"), group);
    setPassword_->setObjectName("ctl_1246");
    password_ = new QLineEdit(group);
    password_->setObjectName("ctl_1149");
    password_->setMaxLength(kMaxLockPasswordLength);
    password_->setEchoMode(QLineEdit::Password);
    // The password again, so that a typing error does not lock the copy for good.
    confirmation_ = new QLineEdit(group);
    confirmation_->setObjectName("ctl_1250");
    confirmation_->setMaxLength(kMaxLockPasswordLength);
    confirmation_->setEchoMode(QLineEdit::Password);
    confirmation_->setPlaceholderText(controlText(1250, "Enter the password again"));
    noPassword_ = new QRadioButton(controlText(1143, "No Password (No one can edit this file)"), group);
    noPassword_->setObjectName("ctl_1143");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(setPassword_);
    groupLayout->addWidget(password_);
    groupLayout->addWidget(confirmation_);
    groupLayout->addWidget(noPassword_);

    showAuthor_ = new QCheckBox(controlText(1244, "Show author name and comments when opened"), this);
    showAuthor_->setObjectName("ctl_1244");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ctl_1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("ctl_2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CLockPassInputDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLockPassInputDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(allowTextureChanges_);
    layout->addWidget(group);
    layout->addWidget(showAuthor_);
    layout->addWidget(buttons);

    setPassword_->setChecked(true);
    connect(setPassword_, &QRadioButton::clicked, this, &CLockPassInputDialog::updatePasswordEnabled);
    connect(noPassword_, &QRadioButton::clicked, this, &CLockPassInputDialog::updatePasswordEnabled);
    // clicked() is emitted for user clicks, not for setChecked(), so the starting state has to be
    // applied by hand.
    updatePasswordEnabled();
}

void CLockPassInputDialog::updatePasswordEnabled()
{
    password_->setEnabled(setPassword_->isChecked());
    confirmation_->setEnabled(setPassword_->isChecked());
}

void CLockPassInputDialog::accept()
{
    // The empty test comes first because two empty fields are equal and would pass the comparison
    // below. With "No Password" chosen both tests are skipped, whatever the fields still hold.
    if (setPassword_->isChecked() && password_->text().isEmpty()) {
        showMessage(350, MsgButtons::Ok);
        return;
    }
    if (setPassword_->isChecked() && password_->text() != confirmation_->text()) {
        showMessage(572, MsgButtons::Ok, MsgIcon::Warning);
        // Only the second entry is cleared; the first stays, so the user retypes one field.
        confirmation_->clear();
        confirmation_->setFocus();
        return;
    }
    QDialog::accept();
}

ReadOnlyExportChoice CLockPassInputDialog::choice() const
{
    ReadOnlyExportChoice c;
    c.allowTextureChanges = allowTextureChanges_->isChecked();
    c.withPassword = setPassword_->isChecked();
    // Text left in the disabled field is not passed on: without a password, c.password keeps its
    // default. The cut matches the one in CLockReleaseDialog::accept(), so both sides handle the
    // same characters, converted to UTF-8.
    if (c.withPassword)
        c.password = password_->text().left(kMaxLockPasswordLength).toStdString();
    c.showAuthor = showAuthor_->isChecked();
    return c;
}

bool askReadOnlyExportChoice(QWidget* parent, ReadOnlyExportChoice& choice)
{
    // On Cancel the caller's choice is left untouched.
    CLockPassInputDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice = dialog.choice();
    return true;
}
