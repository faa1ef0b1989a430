/*
 * Checks that QtCoreUi::message turns the clicked button, or a dismissal without one, into the
 * matching MsgResult. The call blocks until the box is answered, so answerWith queues the click
 * beforehand and it runs inside the box's own event loop.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/QtCoreUi.h"

namespace {

// Clicks the message box's button once the box is shown; Escape when `button` is NoButton.
void answerWith(QMessageBox::StandardButton button)
{
    // Must be queued before message() is called. `button` is copied because answerWith has
    // returned by the time the lambda runs.
    QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (button == QMessageBox::NoButton)
            box->reject();
        else
            box->button(button)->click();
    });
}

} // namespace

TEST(QtCoreUiMessage, EachButtonGivesItsAnswer)
{
    using B = QMessageBox;
    struct Case {
        MsgButtons buttons;
        QMessageBox::StandardButton clicked;
        MsgResult result;
    };
    // The NoButton row dismisses the box as Escape does, which has to count as Cancel.
    const Case cases[] = {
        {MsgButtons::Ok, B::Ok, MsgResult::Ok},
        {MsgButtons::OkCancel, B::Ok, MsgResult::Ok},
        {MsgButtons::OkCancel, B::Cancel, MsgResult::Cancel},
        {MsgButtons::OkCancel, B::NoButton, MsgResult::Cancel},
        {MsgButtons::YesNo, B::Yes, MsgResult::Yes},
        {MsgButtons::YesNo, B::No, MsgResult::No},
        {MsgButtons::YesNoCancel, B::Cancel, MsgResult::Cancel},
    };
    QtCoreUi ui(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.clicked));
        answerWith(c.clicked);
        EXPECT_EQ(ui.message(0, "question", c.buttons, MsgIcon::Information), c.result);
    }
}
