/*
 * Drives the progress window as a long operation would: set the range, advance the position, pump
 * events, and look for a cancel. The tests cover how the caption follows the percentage, how
 * pumping is limited by the clock, when the window is hidden and shown again, and how it disables
 * and frees its owner. Its screen position passes from one window to the next through the stored
 * settings.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <thread>

#include "core/ui/ProgressWindow.h"
#include "platform/SettingsStore.h"

namespace {

TEST(ProgressWindow, CaptionBarAndMessage)
{
    CProgressWnd w(nullptr, "T");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "T");
    EXPECT_EQ(w.cancelButton()->text(), "Cancel");
    // With a range of 3 the percentage is cut off, not rounded: 2 / 3 shows as 66%.
    w.setRangeUpper(3);
    const char* captions[] = {"T [33%]", "T [66%]", "T [100%]"};
    for (int pos = 1; pos <= 3; ++pos) {
        w.setPosition(pos);
        EXPECT_EQ(w.windowTitle().toStdString(), captions[pos - 1]);
        EXPECT_EQ(w.bar()->value(), pos);
    }
    // The percent signs must come through literally, so the text may not be used as a format
    // string. Plain text format also keeps Qt from reading a file name as markup.
    w.setMessageText("file %s%n.obj");
    EXPECT_EQ(w.messageLabel()->text().toStdString(), "file %s%n.obj");
    EXPECT_EQ(w.messageLabel()->textFormat(), Qt::PlainText);
}

TEST(ProgressWindow, ManyStepsChangeTheCaptionOnlyWithThePercentageAndPumpByTheClock)
{
    CProgressWnd w(nullptr, "T");
    int titleChanges = 0;
    QObject::connect(&w, &QWidget::windowTitleChanged, [&] { ++titleChanges; });
    w.setRangeUpper(100000);
    for (int pos = 1; pos <= 100000; ++pos)
        w.setPosition(pos);
    // Each of 1% to 100% changes the caption once. Positions 1 to 999 are still at 0% and must not
    // add a change.
    EXPECT_EQ(titleChanges, 100);
    EXPECT_EQ(w.windowTitle(), "T [100%]");
    EXPECT_EQ(w.bar()->value(), 100000);

    // The first pump lets events through; the next ones only after the interval has passed.
    int delivered = 0;
    // A zero timer fires only when events are processed, so delivered shows whether a pump really
    // let events through.
    auto post = [&] { QTimer::singleShot(0, &w, [&] { ++delivered; }); };
    EXPECT_TRUE(w.updateDue());
    post();
    w.pumpMessages();
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(w.updateDue());
    post();
    // These pumps fall within the interval, so the event just posted has to wait until after the
    // sleep.
    for (int i = 0; i < 1000; ++i)
        w.pumpMessages();
    EXPECT_EQ(delivered, 1);
    std::this_thread::sleep_for(CProgressWnd::kUpdateInterval + std::chrono::milliseconds(20));
    EXPECT_TRUE(w.updateDue());
    w.pumpMessages();
    EXPECT_EQ(delivered, 2);
}

// Shown, the window is drawn at the operation's first pump, whatever the time since the last
// one: an operation that ends before the display's answer would come through still showed its
// window with its texts.
TEST(ProgressWindow, IsDrawnEachTimeItShows)
{
    // Installed on the application, the filter sees the events of every widget, so it counts only
    // paints inside a window whose class is CProgressWnd. Returning false lets each event go on to
    // its widget.
    class PaintCounter : public QObject {
    public:
        int paints = 0;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget && widget->window()->inherits("CProgressWnd"))
                ++paints;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    CProgressWnd w(nullptr, "T");
    w.pumpMessages();
    // The paints so far are subtracted later, so the second check stands for the repeated showing
    // alone.
    const int whenMade = counter.paints;
    w.hideWindow();
    w.setPosition(1); // shows it again
    w.pumpMessages(); // within the update interval
    const int whenShownAgain = counter.paints - whenMade;
    qApp->removeEventFilter(&counter);
    EXPECT_GT(whenMade, 0);
    EXPECT_GT(whenShownAgain, 0);
}

TEST(ProgressWindow, EscCancelsOnceAndHides)
{
    QMainWindow main;
    main.show();
    CProgressWnd w(&main, "Unfolding...");
    EXPECT_TRUE(w.beginModal());
    // beginModal disables the owner, yet Esc sent to it must still cancel.
    EXPECT_FALSE(main.isEnabled());
    QTest::keyClick(&main, Qt::Key_Escape); // typed in another window
    w.pumpMessages();
    EXPECT_TRUE(w.cancelled());
    EXPECT_FALSE(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    w.pumpMessages();
    EXPECT_TRUE(w.cancelled());

    // Hiding does not clear the cancelled state; only after reset does the window report a fresh
    // start.
    w.reset();
    EXPECT_FALSE(w.cancelled());
    w.setPosition(1); // the next update shows it again
    EXPECT_TRUE(w.isVisible());
}

TEST(ProgressWindow, CancelButtonCancelsAndDestructionEndsModal)
{
    QMainWindow main;
    main.show();
    {
        // The inner scope destroys the window without an explicit end of the modal state, and that
        // alone must enable the owner again.
        CProgressWnd w(&main, "Loading");
        w.beginModal();
        QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(w.cancelled());
    }
    EXPECT_TRUE(main.isEnabled());
}

TEST(ProgressWindow, SavedPositionUsedOnlyOnTheScreen)
{
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    WriteProfileInt("Settings", "X", screen.x() + 40);
    WriteProfileInt("Settings", "Y", screen.y() + 50);
    {
        CProgressWnd w(nullptr, "T");
        EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(screen.x() + 40, screen.y() + 50));
        // The new place is written to the settings when the window is destroyed at the end of this
        // block.
        w.move(screen.x() + 60, screen.y() + 70);
    }
    EXPECT_EQ(GetProfileInt("Settings", "X", -1), screen.x() + 60);
    EXPECT_EQ(GetProfileInt("Settings", "Y", -1), screen.y() + 70);

    // Off every screen: centred over the owner instead.
    WriteProfileInt("Settings", "X", screen.right() + 500);
    QMainWindow main;
    main.setGeometry(screen.x() + 100, screen.y() + 100, 600, 400);
    main.show();
    CProgressWnd w(&main, "T");
    // Allows 2 pixels for rounding when the sizes are halved.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - main.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - main.frameGeometry().center().y()), 2);
}

} // namespace
