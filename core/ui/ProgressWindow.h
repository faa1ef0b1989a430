#pragma once

#include <QPointer>
#include <chrono>
#include <QWidget>

#include "core/hooks/ProgressSink.h"
#include "core/hooks/ProgressState.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of long operations: a small top-most window with the operation's title
// and percentage in its caption, one message line, a bar and a Cancel button. The operation runs
// on the user-interface thread and lets events through with pumpMessages(); Esc typed in any
// window, or Cancel, sets the cancelled flag and hides the window. Its position is kept in the
// profile (section "Settings", "X" and "Y").
class CProgressWnd : public QWidget, public ProgressSink {
    Q_OBJECT
public:
    // Visible when constructed; `parent` null means the application's main window (the active
    // top-level window).
    CProgressWnd(QWidget* parent, const std::string& title);
    ~CProgressWnd() override;

    // ProgressSink
    bool beginModal() override;
    void setRangeUpper(int upper) override;
    int setPosition(int pos) override;
    void setMessageText(const std::string& text) override;
    void pumpMessages() override;
    bool cancelled() const override { return state_.cancelled(); }
    void reset() override;
    // True at most once every kUpdateInterval of wall time (and at the first ask).
    bool updateDue() override;

    // How often the window takes in updates and lets events through while an operation runs.
    static constexpr std::chrono::milliseconds kUpdateInterval{100};
    // The longest the first pump after a showing waits for the display to put the window on the
    // screen (one that never does, as behind a minimised owner, holds the operation up no longer).
    static constexpr std::chrono::milliseconds kShowWait{5000};

    int offsetPosition(int delta);
    int stepIt();
    int setStep(int step);
    void showWindow();
    void hideWindow();

    // The progress window shown last of those on the screen, null when none is: the window a
    // message asked while its operation runs is shown over (parented to and modal over it), so
    // that the message is seen and answered above it.
    static CProgressWnd* shownWindow();

    const ProgressState& state() const { return state_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* messageLabel() const { return message_; }
    QProgressBar* bar() const { return bar_; }

public slots:
    void onCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeWindow();
    void savePosition();
    void endModal();
    bool intervalPassed() const;
    void waitUntilOnScreen();

    ProgressState state_;
    QPointer<QWidget> owner_;
    QLabel* message_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    // When events were last let through; none yet at the start.
    std::chrono::steady_clock::time_point lastPump_{};
    bool pumped_ = false;
    int shownPercent_ = -1;
    // Ended when the display puts the window on the screen (while a showing waits for that).
    QEventLoop* showWait_ = nullptr;
};
