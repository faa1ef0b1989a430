#include "app/StatusPane.h"

#include <QResizeEvent>

#include <algorithm>

StatusMessagePane::StatusMessagePane(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusMessagePane::setMessage(const QString& text)
{
    message_ = text;
    showFitted();
}

QSize StatusMessagePane::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize StatusMessagePane::sizeHint() const
{
    return {0, QLabel::sizeHint().height()};
}

void StatusMessagePane::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showFitted();
}

void StatusMessagePane::showFitted()
{
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    const QString shown = fontMetrics().elidedText(message_, Qt::ElideRight, std::max(room, 0));
    setText(shown);
    setToolTip(shown == message_ ? QString() : message_);
}
