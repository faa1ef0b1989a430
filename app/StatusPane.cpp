/*
 * Keeps the full message apart from the label's visible text, so the cut can be worked out afresh
 * whenever the text or the width changes.
 */
#include "app/StatusPane.h"

#include <QResizeEvent>

StatusMessagePane::StatusMessagePane(QWidget* parent) : QLabel(parent)
{
    // With an ignored width and zero-width hints, a long message cannot widen the window.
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
    // A negative indent means the label chooses its own, so only a positive one is subtracted:
    // width 200, margin 2 and indent 10 leave 186.
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    // Not laid out yet: the whole text, cut when the pane gets its width.
    const QString shown = room > 0 ? fontMetrics().elidedText(message_, Qt::ElideRight, room) : message_;
    setText(shown);
    setToolTip(shown == message_ ? QString() : message_);
}
