#include "app/NewVersionNoticeDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/ui/OutsideText.h"
#include "core/ui/ShellHooks.h"
#include "platform/Strings.h"

namespace {

QString ctl(int control, const char* english)
{
    return QString::fromStdString(loadControlText(208, control, english));
}

QString str(int id)
{
    return QString::fromStdString(loadString(id));
}

// Texts from the server carry CR LF line breaks; the label breaks at LF.
QString displayText(const std::string& text)
{
    return QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

CNewVersionNoticeDialog::CNewVersionNoticeDialog(int mode, const QString& title, const QString& text,
                                                 QWidget* parent)
    : QDialog(parent), mode_(mode)
{
    setObjectName(QStringLiteral("dlg_208"));
    setWindowTitle(ctl(0, "Update Information"));
    text_ = plainLabel(ctl(1324, "A new version of the software has been released.\nWould you like to open the web page?"),
                       this);
    text_->setObjectName(QStringLiteral("ctl_1324"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The server's text scrolls when it is longer or wider than the screen allows.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("noticeTextArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(text_);
    check_ = new QCheckBox(ctl(1156, "Do not show this dialog in the future."), this);
    check_->setObjectName(QStringLiteral("ctl_1156"));
    yes_ = new QPushButton(ctl(1, "Yes"), this);
    yes_->setObjectName(QStringLiteral("ctl_1"));
    // Enter never opens the browser: "No" / "Close" is the default button.
    yes_->setAutoDefault(false);
    no_ = new QPushButton(ctl(2, "No"), this);
    no_->setObjectName(QStringLiteral("ctl_2"));
    no_->setDefault(true);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(check_);
    layout->addLayout(buttons);

    if (mode_ == 1) {
        setWindowTitle(str(530));
        check_->setText(str(531));
        yes_->setText(str(532));
        no_->setText(str(533));
    }
    if (!text.isEmpty()) text_->setText(text);

    // The whole dialog stays on the screen; a title longer than the screen's width is elided.
    const QSize room = windowRoom(parent);
    setMaximumSize(room);
    if (!title.isEmpty()) setWindowTitle(elideOneLine(title, font(), room.width() * 3 / 4));
    const QSize wanted = sizeHint();
    resize(std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height()));
}

void CNewVersionNoticeDialog::accept()
{
    doNotShowAgain_ = check_->isChecked();
    QDialog::accept();
}

void CNewVersionNoticeDialog::reject()
{
    // "No", "Close", Escape and the close box: the check box counts all the same.
    doNotShowAgain_ = check_->isChecked();
    QDialog::reject();
}

void showUpdateNoticeDialog(QWidget* parent, int mode, const std::string& title, const std::string& text,
                            const QUrl& address, bool* startupOption)
{
    CNewVersionNoticeDialog dialog(mode, displayText(title), displayText(text), parent);
    const int result = dialog.exec();
    if (dialog.doNotShowAgain() && startupOption) *startupOption = false;
    if (result == QDialog::Accepted && !address.isEmpty()) openUrlInBrowser(address);
}
