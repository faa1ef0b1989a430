#include "app/QtCoreUi.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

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

} // namespace

QtCoreUi::QtCoreUi(QWidget* mainWindow) : mainWindow_(mainWindow) {}

MsgResult QtCoreUi::message(int, const std::string& text, MsgButtons buttons, MsgIcon icon)
{
    QMessageBox box(boxIcon(icon), productName(), QString::fromStdString(text), standardButtons(buttons),
                    mainWindow_.data());
    box.setTextFormat(Qt::PlainText);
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
    QMessageBox box(QMessageBox::Information, productName(), QString::fromStdString(text), QMessageBox::Ok,
                    mainWindow_.data());
    box.setTextFormat(Qt::PlainText);
    auto* check = new QCheckBox(QString::fromStdString(loadControlText(283, 1152, "Do not show this message again")), &box);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
}

MsgResult QtCoreUi::messageWithCheckBoxOkCancel(int, const std::string& text, bool& ticked)
{
    QMessageBox box(QMessageBox::Information, productName(), QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, mainWindow_.data());
    box.setObjectName(QStringLiteral("dlg_327"));
    box.setTextFormat(Qt::PlainText);
    auto* check = new QCheckBox(QStringLiteral("Do not show this message again"), &box);
    box.setCheckBox(check);
    const int answer = box.exec();
    ticked = check->isChecked();
    return answer == QMessageBox::Ok ? MsgResult::Ok : MsgResult::Cancel;
}

bool QtCoreUi::askPassword(const std::string& prompt, std::string& password)
{
    bool ok = false;
    QString text = QInputDialog::getText(mainWindow_.data(), productName(), QString::fromStdString(prompt),
                                         QLineEdit::Password, QString(), &ok);
    if (!ok) return false;
    password = text.toStdString();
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
    return std::make_unique<CProgressWnd>(mainWindow_.data(), title);
}
