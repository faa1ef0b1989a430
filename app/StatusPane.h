#pragma once

// The status bar's message pane: it shows as much of its text as its width allows, ended by an
// ellipsis, and the whole text as its tooltip when it is cut, so a long hint never runs into
// the panes beside it.

#include <QLabel>

class StatusMessagePane : public QLabel {
public:
    explicit StatusMessagePane(QWidget* parent = nullptr);

    void setMessage(const QString& text);
    const QString& message() const { return message_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFitted();

    QString message_;
};
