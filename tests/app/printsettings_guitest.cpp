/*
 * Drives two settings dialogs through the main window's commands and checks what reaches the
 * global options. A test sets the globals, leaves a handler with onNextModal and then triggers the
 * command; the handler works the controls while the dialog is open, and the checks run once it has
 * closed. Messages raised by wrong input land in the fixture's recording interface. The options
 * are shared by the whole process, so the fixture resets them around each test.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "output/PrintLayout.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

class PrintSettingsCommands : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override
    {
        // Cleared by hand because the menu test ends with it true.
        printWithoutFoldLines = false;
        resetShellState();
    }
    template <typename T>
    static T* control(QDialog* dialog, int id)
    {
        // Controls carry their id in the object name, so 1043 is looked up as ctl_1043. The result
        // is null unless a child has both that name and type T, so id and type must match the
        // dialog.
        return dialog->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
    }
    RecordingCoreUi ui;
};

} // namespace

TEST_F(PrintSettingsCommands, PrintSettingsFromTheMenuStoreTheOptions)
{
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(makeTempFolder("printsettings")).string()));
    // Set on the document only; accepting the dialog must carry it into both g_defaultMarginSide
    // and g_optionPaper.
    g_pGFdoc->settings.paper.marginSide = 12;
    iLineWidthID = 3;
    bLineAlpha = false;
    QSignalSpy hints(&viewSignals(), &ViewSignals::updateHint);

    QString dialogName;
    int shownThickness = -1;
    onNextModal([&](QDialog* dialog) {
        dialogName = dialog->objectName();
        auto* thickness = control<QComboBox>(dialog, 1043);
        shownThickness = thickness->currentIndex();
        thickness->setCurrentIndex(10);
        auto* bitmap = control<QRadioButton>(dialog, 1034);
        // Clicked near the left edge, because a radio button reacts only over its indicator and
        // label, and the middle of a wide one may be empty.
        QTest::mouseClick(bitmap, Qt::LeftButton, {}, QPoint(5, bitmap->height() / 2));
        dialog->accept();
    });
    frame.commandAction(32773)->trigger();
    EXPECT_EQ(dialogName, QStringLiteral("dlg_331"));
    EXPECT_EQ(shownThickness, 3);
    EXPECT_EQ(iLineWidthID, 9); // the item "10" stores 9
    EXPECT_TRUE(bLineAlpha);
    EXPECT_FALSE(printWithoutFoldLines);
    EXPECT_EQ(g_defaultMarginSide, 12);
    EXPECT_EQ(g_optionPaper.marginSide, 12);
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_EQ(hints.last().at(0).toInt(), UpdateHint::Redraw);

    onNextModal([](QDialog* dialog) {
        control<QComboBox>(dialog, 1043)->setCurrentIndex(0);
        dialog->accept();
    });
    frame.commandAction(32773)->trigger();
    EXPECT_EQ(iLineWidthID, 0);
    EXPECT_TRUE(printWithoutFoldLines);

    // Cancel keeps everything.
    onNextModal([](QDialog* dialog) {
        control<QComboBox>(dialog, 1043)->setCurrentIndex(5);
        dialog->reject();
    });
    frame.commandAction(32773)->trigger();
    EXPECT_EQ(iLineWidthID, 0);
    EXPECT_TRUE(printWithoutFoldLines);
}

TEST_F(PrintSettingsCommands, RegistrationMarksInInches)
{
    CMainFrame frame;
    iLengthUnitID = 1;
    CutTomboSizeMM = 15.88;
    QString dialogName, shownLength;
    bool openAfterX = false, openAfterZero = false;
    onNextModal([&](QDialog* dialog) {
        dialogName = dialog->objectName();
        shownLength = control<QLineEdit>(dialog, 1177)->text();
        control<QComboBox>(dialog, 1274)->setCurrentIndex(1);
        control<QLineEdit>(dialog, 1177)->setText("0.5");
        control<QLineEdit>(dialog, 1175)->setText("x"); // not a number: named, and the dialog stays
        dialog->accept();
        openAfterX = dialog->isVisible();
        control<QLineEdit>(dialog, 1175)->setText("0"); // below the least inset: named with the limits
        dialog->accept();
        openAfterZero = dialog->isVisible();
        // 0.19685 * 25.4 is 4.99999 mm, just under the limit of 5, yet it must be accepted and
        // stored as exactly 5.0.
        control<QLineEdit>(dialog, 1175)->setText("0.19685"); // the least inset as the message shows it
        dialog->accept();
    });
    frame.commandAction(32883)->trigger();
    EXPECT_EQ(dialogName, QStringLiteral("dlg_211"));
    // 15.88 / 25.4, rounded to six decimals.
    EXPECT_EQ(shownLength, QStringLiteral("0.625197"));
    EXPECT_TRUE(openAfterX);
    EXPECT_TRUE(openAfterZero);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Left Inset: enter a number such as 2.5.");
    EXPECT_EQ(ui.messages[1].text, "Left Inset: enter a number from 0.19685 to 11.811024.");
    EXPECT_EQ(cutTomboType, 1);
    EXPECT_DOUBLE_EQ(CutTomboSizeMM, 12.7);
    EXPECT_DOUBLE_EQ(CutTomboLeftMM, 5.0);
}

// Mark lengths shown in inches and confirmed as shown keep their millimetres.
TEST_F(PrintSettingsCommands, InchMarksConfirmedUnchangedKeepTheirMillimetres)
{
    CMainFrame frame;
    iLengthUnitID = 1;
    CutTomboSizeMM = 15.88;
    onNextModal([&](QDialog* dialog) { dialog->accept(); });
    frame.commandAction(32883)->trigger();
    // Converting the shown 0.625197 back would give 15.8800038, which this comparison rejects, so
    // an unedited field must leave the stored value alone.
    EXPECT_DOUBLE_EQ(CutTomboSizeMM, 15.88);
}
