#pragma once

// The notice the start-up update check shows: a newer version (mode 0) or an announcement
// (mode 1), each with a check box that turns its start-up check off.

#include <QDialog>
#include <QUrl>

class QCheckBox;
class QLabel;
class QPushButton;

// Dialog 208 "Update Information": the text 1324, the check box 1156, "Yes" and "No" (default:
// Enter never opens the browser). In mode 1 the caption, the check box and the buttons read
// "Announcement", "Do not show announcements in the future.", "View Details" and "Close". A
// non-empty title replaces the caption and a non-empty text the text 1324; both are shown as
// plain text, the text scrolling and the title elided where the screen has no room for them.
class CNewVersionNoticeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CNewVersionNoticeDialog(int mode = 0, const QString& title = {}, const QString& text = {},
                                     QWidget* parent = nullptr);

    int mode() const { return mode_; }
    // The check box as it stood when the dialog closed, whichever way it was closed.
    bool doNotShowAgain() const { return doNotShowAgain_; }

    void accept() override;
    void reject() override;

private:
    int mode_;
    bool doNotShowAgain_ = false;
    QLabel* text_ = nullptr;
    QCheckBox* check_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
};

// Runs the notice modally. A ticked check box sets `startupOption` to false whatever button
// closed the dialog; "Yes" / "View Details" opens `address` when it is not empty.
void showUpdateNoticeDialog(QWidget* parent, int mode, const std::string& title, const std::string& text,
                            const QUrl& address, bool* startupOption);
