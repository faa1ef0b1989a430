/*
 * Shows the core's messages, password prompt and progress as Qt windows. Each dialog follows the
 * same path: it is parented to the window dialogOwner() picks, raised by placeAboveProgress(),
 * given its text as plain text and run modally, and the answer is translated back to core types.
 * Refresh requests and update hints open no window and are passed on through viewSignals().
 */
#include "app/QtCoreUi.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "core/ui/OutsideText.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/ViewHost.h"
#include "platform/Strings.h"

namespace {

QMessageBox::StandardButtons standardButtons(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::Ok: break;
    }
    // MsgButtons::Ok breaks out of the switch to here, so a value outside the enumeration also
    // gets a box that can be closed.
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QString productName()
{
    return QString::fromStdString(loadString(57344));
}

// A message box for `text`, which may come from outside: shown as plain text, and within the
// screen. A text too long for it shows its first lines, each elided, and the whole text
// scrolls under "Show Details...".
void setMessageText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    bool cut = false;
    box.setText(fitMessageText(text, box.font(), windowRoom(box.parentWidget()), &cut));
    if (cut) box.setDetailedText(text);
}

} // namespace

QWidget* QtCoreUi::dialogOwner() const
{
    if (CProgressWnd* progress = CProgressWnd::shownWindow())
        return progress;
    // Null once the main window has been destroyed, because the QPointer clears itself; the
    // dialogs then have no parent.
    return mainWindow_.data();
}

// Call it before exec(): changing a window flag hides a window that is already visible. Under the
// main window it changes nothing.
void QtCoreUi::placeAboveProgress(QWidget& dialog)
{
    // The progress window stays on top of the program's windows; a message asked while its
    // operation runs stays on top too, over it, so that it is seen and can be answered.
    if (qobject_cast<CProgressWnd*>(dialog.parentWidget()) != nullptr)
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
}

QtCoreUi::QtCoreUi(QWidget* mainWindow) : mainWindow_(mainWindow) {}

MsgResult QtCoreUi::message(int, const std::string& text, MsgButtons buttons, MsgIcon icon)
{
    // The text starts empty and is set by setMessageText(), so that the plain text format is in
    // force before any text arrives.
    QMessageBox box(boxIcon(icon), productName(), QString(), standardButtons(buttons), dialogOwner());
    placeAboveProgress(box);
    setMessageText(box, QString::fromStdString(text));
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: break;
    }
    // Closing the window of a question counts as its last choice.
    if (buttons == MsgButtons::YesNo) return MsgResult::No;
    if (buttons == MsgButtons::YesNoCancel || buttons == MsgButtons::OkCancel) return MsgResult::Cancel;
    return MsgResult::Ok;
}

bool QtCoreUi::messageWithCheckBox(int, const std::string& text)
{
    QMessageBox box(QMessageBox::Information, productName(), QString(), QMessageBox::Ok, dialogOwner());
    placeAboveProgress(box);
    setMessageText(box, QString::fromStdString(text));
    auto* check = new QCheckBox(QString::fromStdString(loadControlText(283, 1152, "Do not show this message again")), &box);
    box.setCheckBox(check);
    box.exec();
    // The check box is a child of the box, so its state is read before the box is destroyed on
    // return.
    return check->isChecked();
}

MsgResult QtCoreUi::messageWithCheckBoxOkCancel(int, const std::string& text, bool& ticked)
{
    QMessageBox box(QMessageBox::Information, productName(), QString(), QMessageBox::Ok | QMessageBox::Cancel,
                    dialogOwner());
    placeAboveProgress(box);
    box.setObjectName(QStringLiteral("dlg_327"));
    setMessageText(box, QString::fromStdString(text));
    auto* check = new QCheckBox(QString::fromStdString(loadControlText(283, 1152, "Do not show this message again")), &box);
    box.setCheckBox(check);
    const int answer = box.exec();
    // Reported for Cancel as well, so the caller decides whether a tick counts without an Ok.
    ticked = check->isChecked();
    return answer == QMessageBox::Ok ? MsgResult::Ok : MsgResult::Cancel;
}

bool QtCoreUi::askPassword(const std::string& prompt, std::string& password)
{
    QInputDialog dialog(dialogOwner());
    placeAboveProgress(dialog);
    dialog.setWindowTitle(productName());
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextEchoMode(QLineEdit::Password);
    // This follows setLabelText(), when the label exists, and keeps a prompt that looks like
    // markup from being formatted.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    // On Cancel the caller's password is left untouched; an accepted empty entry returns true with
    // an empty string.
    if (dialog.exec() != QDialog::Accepted) return false;
    password = dialog.textValue().toStdString();
    return true;
}

void QtCoreUi::refresh(RefreshTarget target)
{
    viewSignals().requestRefresh(target);
}

void QtCoreUi::updateAllViews(int hint)
{
    viewSignals().sendHint(hint, nullptr);
}

std::unique_ptr<ProgressSink> QtCoreUi::createProgress(const std::string& title)
{
    // The parent is the main window itself, not dialogOwner(), even while another progress window
    // is shown. The caller owns the result.
    return std::make_unique<CProgressWnd>(mainWindow_.data(), title);
}
