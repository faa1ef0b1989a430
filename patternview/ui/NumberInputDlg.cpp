/*
 * Takes one typed number in a popup and closes itself on Enter, Esc or a click outside. Keys are
 * caught by an event filter on the edit field, clicks by the dialog's own mouse handlers, and both
 * ways of accepting meet in acceptTypedValue. A cancel leaves value_ untouched, so the result of
 * exec() has to be checked before value() is used.
 */
#include "patternview/ui/NumberInputDlg.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "platform/MessageNumbers.h"

CNumberInputDlg::CNumberInputDlg(QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), edit_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("dlg_489"));
    edit_->setObjectName(QStringLiteral("ctl_1056"));
    edit_->setAlignment(Qt::AlignRight);
    edit_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    // 28 x 15 dialog units: a quarter of the average character width, an eighth of its height.
    const QFontMetrics metrics(font());
    // Multiplied before dividing, to lose less in whole numbers: a character of 6 x 16 pixels
    // gives 42 x 30.
    setFixedSize(28 * metrics.averageCharWidth() / 4, 15 * metrics.height() / 8);
}

void CNumberInputDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(position_);
    // A press left over from an earlier showing must not accept this one.
    acceptOnRelease_ = false;
    edit_->setFocus();
}

void CNumberInputDlg::acceptTypedValue()
{
    if (edit_->text().trimmed().isEmpty()) {
        reject();
        return;
    }
    // Text that is not a number still accepts, with an empty value_; blank text has already
    // cancelled above.
    value_ = parseUiNumber(edit_->text().toStdString());
    accept();
}

bool CNumberInputDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            acceptTypedValue();
            // The key ends here; passed on, QDialog would handle Enter or Esc as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The popup holds the mouse: a press anywhere outside it arms the accepting release.
void CNumberInputDlg::mousePressEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint())) {
        QDialog::mousePressEvent(event);
        return;
    }
    acceptOnRelease_ = true;
    event->accept();
}

void CNumberInputDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Waiting for the release lets the popup take both halves of the outside click.
    if (acceptOnRelease_) {
        acceptOnRelease_ = false;
        acceptTypedValue();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
