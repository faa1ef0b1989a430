/*
 * Asks for the password of a locked document and turns the outcome into a LockReleaseResult.
 * installLockReleaseDialog() registers a callback that runs the dialog modally; each button ends
 * it with its own result code, which the callback maps back to the enum.
 */
#include "workfile/ui/LockReleaseDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/hooks/CoreUi.h"
#include "platform/Strings.h"

namespace {

constexpr int kDialogId = 184;
// Must differ from the integer values of Unlocked and Cancelled, since all three share the return
// value of exec().
constexpr int kViewOnlyResult = 100;

QString controlText(int control, const char* english)
{
    return QString::fromStdString(loadControlText(kDialogId, control, english));
}

} // namespace

CLockReleaseDialog::CLockReleaseDialog(GFdoc* document, int mode, QWidget* parent)
    : QDialog(parent), document_(document), mode_(mode)
{
    setObjectName("dlg_184");
    setWindowTitle(controlText(0, "This file is read-only"));

    auto* prompt = new QLabel(controlText(-1, "Enter the password to unlock"), this);
    password_ = new QLineEdit(this);
    password_->setObjectName("ctl_1149");
    password_->setMaxLength(kMaxLockPasswordLength);
    password_->setEchoMode(QLineEdit::Password);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName("ctl_1");
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("ctl_2");
    auto* viewOnly = buttons->addButton(controlText(1150, "Open for Viewing Only"), QDialogButtonBox::ActionRole);
    viewOnly->setObjectName("ctl_1150");
    connect(ok, &QPushButton::clicked, this, &CLockReleaseDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CLockReleaseDialog::reject);
    // A button with ActionRole neither accepts nor rejects the dialog, so it closes it itself with
    // its own code.
    connect(viewOnly, &QPushButton::clicked, this, [this] { done(kViewOnlyResult); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(password_);
    layout->addWidget(buttons);
}

// Closes the dialog only on a match. A null document counts as a wrong password: the message
// appears and the text is selected, so that typing replaces it.
void CLockReleaseDialog::accept()
{
    const std::string password = password_->text().left(kMaxLockPasswordLength).toStdString();
    if (document_ && lockPasswordMatches(*document_, mode_, password)) {
        done(int(LockReleaseResult::Unlocked));
        return;
    }
    showMessage(179, MsgButtons::Ok);
    password_->selectAll();
    password_->setFocus();
}

// Escape and the window's close button also arrive here, so they give the same code as Cancel
// instead of QDialog::Rejected, which is 0.
void CLockReleaseDialog::reject()
{
    done(int(LockReleaseResult::Cancelled));
}

void installLockReleaseDialog(QWidget* parent)
{
    // The callback can outlive the parent widget; QPointer then becomes null and the dialog opens
    // without a parent.
    QPointer<QWidget> owner(parent);
    setLockReleasePrompt([owner](GFdoc& doc, int mode) {
        CLockReleaseDialog dialog(&doc, mode, owner.data());
        switch (dialog.exec()) {
        case int(LockReleaseResult::Unlocked):
            return LockReleaseResult::Unlocked;
        case kViewOnlyResult:
            return LockReleaseResult::ViewOnly;
        default:
            return LockReleaseResult::Cancelled;
        }
    });
}
