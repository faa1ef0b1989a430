#pragma once

// The small windows of the shell: the language and length-unit dialogs, the splash window and
// the About box.

#include <QDialog>
#include <QSize>
#include <QWidget>

class QComboBox;
class QRadioButton;
class QTimer;

// Dialog 426 "Select Language": the seven languages, the current one preselected.
class CSelectLanguageDialog : public QDialog {
    Q_OBJECT
public:
    // `current` outside 0..6 leaves the list without a selection.
    explicit CSelectLanguageDialog(int current, QWidget* parent = nullptr);
    // The chosen list index (-1 when none).
    int chosenLanguage() const;

private:
    QComboBox* list_ = nullptr;
};

// Dialog 375 "Unit of Length": millimetres or inches; OK only (Escape counts as not OK).
class CLengthUnitDialog : public QDialog {
    Q_OBJECT
public:
    explicit CLengthUnitDialog(int unit, QWidget* parent = nullptr);
    int unit() const;

private:
    QRadioButton* mm_ = nullptr;
    QRadioButton* inch_ = nullptr;
};

// The splash window: picture 180 centred over the screen for 750 ms, or until the first key
// or mouse-button press anywhere in the program (that press is consumed).
class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    // Shows the splash window when none exists and the picture loads; returns it (or null).
    static CSplashWnd* showSplash(QWidget* owner);
    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSplashWnd(const QImage& picture, QWidget* owner);
    void dismiss();

    QImage picture_;
    QWidget* owner_;
};
// The splash window while it exists.
extern CSplashWnd* g_splashWnd;
// Whether the command line asked for the splash window (set once at start).
extern bool g_showSplash;

// Dialog 100 "About Plivota Doderore" with picture 494 drawn across the picture area's width.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // The drawn size of a w x h picture in an area `areaWidth` pixels wide (aspect kept).
    static QSize pictureSize(int w, int h, int areaWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QRect pictureRect_;
};

// Command 57664.
void showAboutDialog(QWidget* parent);
