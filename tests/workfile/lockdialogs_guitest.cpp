/*
 * Drives the two lock dialogs with simulated clicks and key presses and checks what they accept,
 * refuse and return. Controls are found by number through control, so the tests depend on the
 * object names in the dialogs and not on captions or layout. CLockPassInputDialog hands its
 * answers over through choice() once it is accepted, while CLockReleaseDialog reports through its
 * result code. RecordingCoreUi collects the messages the dialogs show, and the tests count them by
 * string number.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/document/Document.h"
#include "tests/support/TestDoubles.h"
#include "workfile/Lock.h"
#include "workfile/ui/LockPassInputDialog.h"
#include "workfile/ui/LockReleaseDialog.h"

namespace {

// Looks a control up by object name, so id 1149 finds "ctl_1149". A missing or differently typed
// control records a failure but still returns null, because ASSERT cannot be used in a function
// that returns a value. Callers that go on to dereference the result should assert on it first.
template <typename T>
T* control(QWidget& dialog, int id)
{
    T* widget = dialog.findChild<T*>(QString("ctl_%1").arg(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// Clicks a check box or radio button on its indicator (the middle of a wide button is no hit).
void clickIndicator(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

} // namespace

TEST(LockPassInputDialog, PasswordChoiceAndItsChecks)
{
    RecordingCoreUi ui;
    CLockPassInputDialog dialog;
    dialog.show();
    auto* password = control<QLineEdit>(dialog, 1149);
    auto* setPassword = control<QRadioButton>(dialog, 1246);
    auto* noPassword = control<QRadioButton>(dialog, 1143);
    // Stops here if a control is missing, since the lines below dereference all three.
    ASSERT_TRUE(password && setPassword && noPassword);
    EXPECT_TRUE(setPassword->isChecked());
    EXPECT_TRUE(password->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(dialog, 1148)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(dialog, 1244)->isChecked());

    // The password field follows the radio buttons: off for no password, on again when a password
    // is chosen.
    clickIndicator(noPassword);
    EXPECT_FALSE(password->isEnabled());
    clickIndicator(setPassword);
    EXPECT_TRUE(password->isEnabled());

    // "Set Password" with an empty password: string 350, the dialog stays open.
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(ui.count(350), 1);
    EXPECT_TRUE(dialog.isVisible());

    // A 17th character is refused.
    QTest::keyClicks(password, "abcdefghijklmnopq");
    // 17 keys were sent and 16 characters stay; the final "q" is dropped.
    EXPECT_EQ(password->text(), "abcdefghijklmnop");
    // The two entries have to match for the dialog to accept, so the same 17 keys go into the
    // second field.
    QTest::keyClicks(control<QLineEdit>(dialog, 1250), "abcdefghijklmnopq");
    clickIndicator(control<QCheckBox>(dialog, 1148));
    clickIndicator(control<QCheckBox>(dialog, 1244));
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The choice is read after the dialog has closed, so it must not depend on the window still
    // being visible.
    const ReadOnlyExportChoice choice = dialog.choice();
    EXPECT_TRUE(choice.withPassword);
    EXPECT_EQ(choice.password, "abcdefghijklmnop");
    EXPECT_TRUE(choice.allowTextureChanges);
    EXPECT_TRUE(choice.showAuthor);
}

// Each row types two entries and presses the accepting button. The entries must be identical,
// including case and length, and the first must not be empty.
TEST(LockPassInputDialog, PasswordIsTypedTwice)
{
    struct Case {
        const char* password;
        const char* again;
        bool accepted;
    } cases[] = {
        {"secret", "secret", true},
        {"secret", "", false},
        {"secret", "secreT", false},
        {"secret", "secret1", false},
        {"", "secret", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.again);
        // A new recorder and dialog for each row keep the message counts and field contents of one
        // row out of the next.
        RecordingCoreUi ui;
        CLockPassInputDialog dialog;
        dialog.show();
        auto* again = control<QLineEdit>(dialog, 1250);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->echoMode(), QLineEdit::Password);
        QTest::keyClicks(control<QLineEdit>(dialog, 1149), c.password);
        QTest::keyClicks(again, c.again);
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
        // The dialog closes exactly when the entries are accepted.
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(dialog.choice().password, c.password);
        } else {
            // An empty first entry gives 350 even though the entries also differ, as in the row ""
            // / "secret". A mismatch with a first entry gives 572.
            EXPECT_EQ(ui.count(*c.password ? 572 : 350), 1);
            // Clearing is required after a mismatch only; with an empty first entry the second may
            // keep its text.
            EXPECT_TRUE(again->text().isEmpty() || !*c.password) << "the second entry starts afresh";
        }
    }
    // Without a password the second entry is off and not asked for.
    RecordingCoreUi ui;
    CLockPassInputDialog dialog;
    dialog.show();
    clickIndicator(control<QRadioButton>(dialog, 1143));
    EXPECT_FALSE(control<QLineEdit>(dialog, 1250)->isEnabled());
}

// With the no-password choice the empty field is fine, so message 350 must not appear.
TEST(LockPassInputDialog, NoPasswordNeedsNoText)
{
    RecordingCoreUi ui;
    CLockPassInputDialog dialog;
    dialog.show();
    clickIndicator(control<QRadioButton>(dialog, 1143));
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(dialog.choice().withPassword);
    EXPECT_EQ(dialog.choice().password, "");
}

TEST(LockReleaseDialog, AcceptsOnlyTheRightPassword)
{
    RecordingCoreUi ui;
    GFdoc doc;
    doc.lockState = kLockFull;
    doc.lockHasPassword = true;
    // The digest covers the state as well as the password, so it is built with the same state as
    // lockState above. With another state even "abc" would be refused.
    doc.lockDigest = lockPasswordDigest("abc", kLockFull);

    CLockReleaseDialog dialog(&doc, kLockReleaseModePassword);
    dialog.show();
    auto* password = control<QLineEdit>(dialog, 1149);
    ASSERT_NE(password, nullptr);
    QTest::keyClicks(password, "abd");
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(ui.count(179), 1);
    EXPECT_TRUE(dialog.isVisible());

    // keyClicks adds to the text already there, so the field is emptied before the second try.
    password->clear();
    QTest::keyClicks(password, "abc");
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // The result holds a LockReleaseResult value, not QDialog::Accepted or Rejected.
    EXPECT_EQ(dialog.result(), int(LockReleaseResult::Unlocked));
    EXPECT_EQ(doc.lockPassword, ""); // the dialog keeps no copy of the password
}

// Neither way out touches the lock. The document is shared by both rows, so the second row also
// relies on the first leaving it locked.
TEST(LockReleaseDialog, ViewOnlyAndCancel)
{
    RecordingCoreUi ui;
    GFdoc doc;
    doc.lockState = kLockFull;
    doc.lockDigest = lockPasswordDigest("abc", kLockFull);
    const struct {
        // 1150 is the view-only button and 2 is the cancel button.
        int button;
        LockReleaseResult result;
    } cases[] = {{1150, LockReleaseResult::ViewOnly}, {2, LockReleaseResult::Cancelled}};
    for (const auto& c : cases) {
        CLockReleaseDialog dialog(&doc, kLockReleaseModePassword);
        dialog.show();
        QTest::mouseClick(control<QPushButton>(dialog, c.button), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(c.result));
        EXPECT_EQ(doc.lockState, kLockFull);
    }
}
