#pragma once

// A small popup without caption or border that takes one typed number: Enter, or a press and
// release of either mouse button outside it, accepts the text (the point or the interface
// language's decimal comma); Esc, or accepting with nothing typed, cancels. Its top-left corner is
// placed at a given screen point.

#include <QDialog>

#include <optional>

class QLineEdit;

class CNumberInputDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNumberInputDlg(QWidget* parent = nullptr);

    // The popup's top-left corner in screen pixels; set before exec().
    void setPosition(const QPoint& screenPoint) { position_ = screenPoint; }
    // The number read when the popup was accepted; none when the text was not a number.
    std::optional<double> value() const { return value_; }
    QLineEdit* edit() const { return edit_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void acceptTypedValue();

    QLineEdit* edit_;
    QPoint position_;
    std::optional<double> value_;
    bool acceptOnRelease_ = false;
};
