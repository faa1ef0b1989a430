#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/SettingsSheet.h"
#include "app/UserShortcuts.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/settings/SettingsFile.h"
#include "core/ui/NumberField.h"
#include "output/ui/PrintSettingsDialogs.h"
#include "platform/Strings.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

struct ShellGuard {
    ShellGuard() { resetShellState(); }
    ~ShellGuard() { resetShellState(); }
};

// Runs the Other Settings command; `inSheet` acts on the sheet, then OK or Cancel closes it.
void runSheet(CMainFrame& frame, std::function<void(CSettingPropertySheet&)> inSheet, bool ok)
{
    onNextModal([inSheet, ok](QDialog* dialog) {
        auto* sheet = qobject_cast<CSettingPropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        inSheet(*sheet);
        ok ? sheet->accept() : sheet->reject();
    });
    frame.commandAction(32778)->trigger();
}

std::array<double, 6> dashes(const double v[6]) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

// Types the six texts into the dash editor when it opens, then OK.
void answerDashEditor(std::array<QString, 6> texts)
{
    onNextModal([texts](QDialog* dialog) {
        auto* editor = qobject_cast<CConfigDotLineDialog*>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->setValues(texts);
        editor->accept();
    });
}

} // namespace

TEST(SettingsSheet, LineStylesMapToTheDocumentAndOptions)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    DocumentSettings& s = g_pGFdoc->settings;
    s.mountainLineStyle = 5; // not a page choice: shown as Solid, stored as 0
    s.valleyLineStyle = 2;
    s.cutLineStyle = 1;
    int mountainSeen = -1, valleySeen = -1, cutSeen = -1;
    runSheet(frame, [&](CSettingPropertySheet& sheet) {
        sheet.lineStyle()->storeControls();
        mountainSeen = sheet.lineStyle()->mountainChoice;
        valleySeen = sheet.lineStyle()->valleyChoice;
        cutSeen = sheet.lineStyle()->cutChoice;
        // Dashed mountain lines, white lines under them.
        sheet.lineStyle()->mountainChoice = 2;
        sheet.lineStyle()->whiteLine = true;
        sheet.lineStyle()->loadControls();
    }, true);
    EXPECT_EQ(mountainSeen, 0);
    EXPECT_EQ(valleySeen, 2);
    EXPECT_EQ(cutSeen, 1);
    EXPECT_EQ(s.mountainLineStyle, 3);
    EXPECT_EQ(s.valleyLineStyle, 2);
    EXPECT_EQ(s.cutLineStyle, 1);
    EXPECT_TRUE(s.drawWhiteLineBefore);
    EXPECT_EQ(iMountainLineStyle, 3);
    EXPECT_TRUE(bDrawWhiteLineBefore);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(SettingsSheet, DashEditsAreStoredAtOnceAndReachTheOptionsOnOk)
{
    ShellGuard guard;
    CMainFrame frame;
    DocumentSettings& s = g_pGFdoc->settings;

    // Cancelled sheet: the edited pattern stays in the document, the options keep theirs.
    runSheet(frame, [](CSettingPropertySheet& sheet) {
        answerDashEditor({"3", "1", "0", "2", "1", "1"});
        sheet.lineStyle()->editMountainDashes();
        EXPECT_EQ(sheet.lineStyle()->mountainPreview()->mode(), 0);
        EXPECT_DOUBLE_EQ(sheet.lineStyle()->mountainPreview()->cycleLength(), 4.0);
    }, false);
    EXPECT_EQ(dashes(s.mountainDash), (std::array<double, 6>{3, 1, -1, -1, -1, -1}));
    EXPECT_EQ(dashes(dMountainDot), (std::array<double, 6>{1, 1, -1, -1, -1, -1}));

    // Empty texts give each pattern's own default; 150 is capped, 0.25 rounds half up.
    runSheet(frame, [](CSettingPropertySheet& sheet) {
        answerDashEditor({"", "", "", "", "", ""});
        sheet.lineStyle()->editValleyDashes();
        answerDashEditor({"100", "0.25", "", "", "", ""});
        sheet.lineStyle()->editMountainDashes();
    }, true);
    EXPECT_EQ(dashes(s.valleyDash), (std::array<double, 6>{2, 1, 0.5, 1, -1, -1}));
    EXPECT_DOUBLE_EQ(s.mountainDash[0], 100.0);
    EXPECT_DOUBLE_EQ(s.mountainDash[1], 0.25); // kept as typed
    EXPECT_EQ(dashes(dMountainDot), dashes(s.mountainDash));
    EXPECT_EQ(dashes(dValleyDot), dashes(s.valleyDash));
}

TEST(SettingsSheet, ColoursApplyAtOnceAndResetRestoresAllEleven)
{
    ShellGuard guard;
    CMainFrame frame;
    g_displayColors[5] = 0x123456;
    runSheet(frame, [](CSettingPropertySheet& sheet) {
        onNextModal([](QDialog* dialog) {
            auto* picker = qobject_cast<QColorDialog*>(dialog);
            ASSERT_NE(picker, nullptr);
            picker->setCurrentColor(QColor(10, 20, 30));
            picker->accept();
        });
        sheet.colour()->pickColour(2);
        EXPECT_EQ(sheet.colour()->button(2)->colour, 0x1E140Au);
    }, false);
    EXPECT_EQ(g_displayColors[2], 0x1E140Au) << "a chosen colour outlives a cancelled sheet";

    CPPColor page;
    page.resetToDefault();
    for (int i = 0; i < kDisplayColorCount; ++i) EXPECT_EQ(g_displayColors[i], g_defaultDisplayColors[i]) << i;
    EXPECT_EQ(page.button(2)->colour, g_defaultDisplayColors[2]);
}

TEST(SettingsSheet, UserShortcutsComeBeforeTheStandardOnes)
{
    ShellGuard guard;
    CMainFrame frame;
    frame.show();
    // A document in which both Rotate Parts and Scale Up have something to do.
    g_pGFdoc->model = new CModel;
    g_pGFdoc->pattern = new CPattern;
    g_pGFdoc->modelScale = 1.0;
    g_editMode = 1;
    frame.updateCommandStates();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.pane(1)->setFocus();
    QApplication::setActiveWindow(&frame);
    QTest::keyClick(frame.pane(1), Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(g_editMode, 3) << "the standard shortcut while no user shortcut is set";
    g_editMode = 1;
    frame.updateCommandStates();

    // Ctrl+R for "Scale Up by 10%" (slot 7); slot 0 gets a key and then the space item.
    g_userAccelTable[0].key = 'Q';
    runSheet(frame, [](CSettingPropertySheet& sheet) {
        std::array<ShortcutRow, kUserAccelCount> rows = sheet.shortcuts()->rows();
        EXPECT_EQ(rows[0].key, QStringLiteral("Q"));
        rows[0].key = QStringLiteral(" ");
        rows[0].alt = true;
        rows[7] = {QStringLiteral("R"), false, true, false};
        sheet.shortcuts()->setRows(rows);
    }, true);
    EXPECT_EQ(g_userAccelTable[0].key, 0);
    EXPECT_EQ(g_userAccelTable[7].key, 'R');
    EXPECT_EQ(g_userAccelTable[7].fVirt, FVIRTKEY | FCONTROL);

    QTest::keyClick(frame.pane(1), Qt::Key_R, Qt::ControlModifier);
    EXPECT_NEAR(g_pGFdoc->modelScale, 1.1, 1e-12) << "Ctrl+R scales up";
    EXPECT_EQ(g_editMode, 1) << "and does not choose the rotate tool";
    QTest::keyClick(frame.pane(1), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(g_pGFdoc->modelScale, 1.1, 1e-12) << "modifiers must match exactly";
}

TEST(SettingsSheet, ShortcutMatching)
{
    std::vector<UserAccel> table = {{FVIRTKEY | FCONTROL, 0, 'R', 32889}, {FVIRTKEY | FCONTROL, 0, 'R', 32826},
                                    {FVIRTKEY, 0, 'X', 32829}};
    const struct { int key; Qt::KeyboardModifiers mods; int command; } cases[] = {
        {Qt::Key_R, Qt::ControlModifier, 32889}, // the lower slot wins
        {Qt::Key_R, Qt::NoModifier, 0},
        {Qt::Key_X, Qt::NoModifier, 32829},
        {Qt::Key_X, Qt::MetaModifier, 0},
        {Qt::Key_1, Qt::ControlModifier, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(userShortcutCommand(table, c.key, c.mods), c.command) << c.key;
    EXPECT_EQ(userShortcutCommand({}, Qt::Key_R, Qt::ControlModifier), 0);
}

// A settings file's shortcut line reaches the main window's user shortcuts after the restart that
// brings them in: a line for a command no shortcut has changes no key (Q stays free, X stays Select),
// and one for a known command gives that command its key.
TEST(SettingsSheet, ImportedShortcutsReachTheirCommandsAfterARestart)
{
    const struct {
        const char* lines;
        int qCommand; // what Q runs afterwards
    } cases[] = {
        {"iAccelKey3=81\niAccelVirt3=1\niAccelComm3=12345\n", 0},
        {"iAccelKey4=81\niAccelVirt4=1\niAccelComm4=32851\n", 32851},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        resetShellState();
        RecordingCoreUi ui;
        g_userAccelTable[0].key = 'X';
        const std::array<ShortcutRow, kUserAccelCount> before = shortcutRowsFromTable();
        const std::filesystem::path file = makeTempFolder("shortcuts") / "in.settings";
        writeAll(file, std::string("version=1\n") + c.lines);
        ASSERT_EQ(importSettingsFile(file), 0);
        ASSERT_TRUE(saveAppSettings());
        resetOptionsToDefaults();
        loadAppSettings(nullptr);
        const std::vector<UserAccel> table = buildUserAcceleratorTable();
        EXPECT_EQ(userShortcutCommand(table, Qt::Key_Q, Qt::NoModifier), c.qCommand);
        EXPECT_EQ(userShortcutCommand(table, Qt::Key_X, Qt::NoModifier), 32829);
        const std::array<ShortcutRow, kUserAccelCount> after = shortcutRowsFromTable();
        for (int j = 0; j < kUserAccelCount; ++j) {
            if (kUserAccelCommands[j] == c.qCommand) {
                EXPECT_EQ(after[j].key, QStringLiteral("Q"));
            } else {
                EXPECT_EQ(after[j].key, before[j].key) << j;
            }
        }
    }
    resetShellState();
}

TEST(SettingsSheet, AdvancedRowsConvertAndOnlyApplyWhenShown)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    iLengthUnitID = 1;
    dGridSizeMM = 5.0;
    iEdgeIDfontSizePoint = 12;
    bCheckNewsAtStart = false;
    bool checkedOnce = false;

    // Never opened: OK changes none of its options.
    runSheet(frame, [](CSettingPropertySheet&) {}, true);
    EXPECT_EQ(iEdgeIDfontSizePoint, 12);

    runSheet(frame, [&](CSettingPropertySheet& sheet) {
        sheet.show();
        sheet.tabs()->setCurrentIndex(3);
        CPPAdvance* page = sheet.advance();
        ASSERT_TRUE(page->wasShown());
        QTreeWidgetItem* grid = page->row(462);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->text(0), QStringLiteral("Grid spacing (in)"));
        EXPECT_EQ(grid->text(1), QStringLiteral("0.19685")); // 5 mm
        EXPECT_EQ(page->grid()->topLevelItemCount(), 4);
        EXPECT_FALSE(page->grid()->topLevelItem(0)->isExpanded());
        page->setRowValue(460, 50);   // edge ID font size
        page->setRowValue(476, 0);    // opacity
        page->setRowValue(468, 30);   // flap base angle
        page->setRowValue(464, 0.1 / 25.4); // outline padding, in inches
        page->setRowValue(466, 0);    // near threshold
        page->setRowValue(440, bCheckNewVersionAtStart ? 0 : 1);
        // Hardware rendering off and on again: no change.
        page->setRowValue(452, 0);
        page->setRowValue(452, 1);
        page->setRowValue(460, 4);
        checkedOnce = true;
    }, true);
    ASSERT_TRUE(checkedOnce);
    EXPECT_DOUBLE_EQ(dGridSizeMM, 5.0) << "the exact value goes back, not its rounded text";
    EXPECT_EQ(iEdgeIDfontSizePoint, 4);
    EXPECT_EQ(iOpacityOfUnselectedParts, 0);
    EXPECT_EQ(iMaxFlapBaseAngle, 30);
    EXPECT_DOUBLE_EQ(iVirtualFlapHeightMM, 0.1);
    EXPECT_DOUBLE_EQ(dMergeNearEdgeOnVuzovuduEPSMM, 0.0);
    EXPECT_EQ(bCheckNewsAtStart, bCheckNewVersionAtStart) << "the announcement check follows a changed version check";
    EXPECT_EQ(bSoftwareRendering, bSoftwareRenderingActive);
    EXPECT_EQ(ui.count(385), 0);
    EXPECT_TRUE(ui.messages.empty());
}

// A number outside a row's limits keeps the last value and is refused with a message naming the
// row and its limits, in the unit the grid shows; OK then keeps the option as it was.
TEST(SettingsSheet, AdvancedRowsRefuseNumbersOutsideTheirLimitsByName)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    iLengthUnitID = 1;
    iOpacityOfUnselectedParts = 40;
    iEdgeIDfontSizePoint = 12;
    iMaxFlapBaseAngle = 45;
    iVirtualFlapHeightMM = 2.0;
    dMergeNearEdgeOnVuzovuduEPSMM = 0.5;
    const struct {
        int row;
        const char* typed;
        const char* shown; // the last value, shown again
        int message;
        const char* low;
        const char* high;
    } cases[] = {
        {476, "150", "40", 1111, "0", "100"},      // opacity of unselected parts
        {476, "-1", "40", 1111, "0", "100"},
        {460, "60", "12", 1111, "4", "50"},        // edge ID font size
        {468, "10", "45", 1111, "30", "90"},       // flap base angle
        {466, "-0.5", "0.019685", 1110, "0", "3.937008"},  // near threshold, in inches
        {464, "0", "0.07874", 1110, "0.003937", "3.937008"}, // outline padding, in inches
    };
    runSheet(frame, [&](CSettingPropertySheet& sheet) {
        sheet.show();
        sheet.tabs()->setCurrentIndex(3);
        CPPAdvance* page = sheet.advance();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.row) + " '" + c.typed + "'");
            QTreeWidgetItem* item = page->row(c.row);
            ASSERT_NE(item, nullptr);
            ui.messages.clear();
            item->setText(1, QString::fromUtf8(c.typed));
            EXPECT_EQ(item->text(1).toStdString(), c.shown);
            ASSERT_TRUE(QTest::qWaitFor([&ui] { return !ui.messages.empty(); }, kEventWaitMs));
            EXPECT_EQ(ui.messages[0].stringId, c.message);
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
            EXPECT_EQ(ui.messages[0].text, formatString(c.message, {fieldName(item->text(0)).toStdString(),
                                                                    std::string(c.low), std::string(c.high)}));
        }
    }, true);
    EXPECT_EQ(iOpacityOfUnselectedParts, 40);
    EXPECT_EQ(iEdgeIDfontSizePoint, 12);
    EXPECT_EQ(iMaxFlapBaseAngle, 45);
    EXPECT_DOUBLE_EQ(iVirtualFlapHeightMM, 2.0);
    EXPECT_DOUBLE_EQ(dMergeNearEdgeOnVuzovuduEPSMM, 0.5);
}

// A value typed into the grid takes the point and the interface language's decimal comma; any
// other text keeps the last value, is named in a message and is edited again.
TEST(SettingsSheet, AdvancedRowsTakeTheLanguagesDecimalCommaAndNameOtherText)
{
    ShellGuard guard;
    CMainFrame frame;
    RecordingCoreUi ui;
    ASSERT_EQ(setUiLanguage(LangFrench, catalogFolder()), LangFrench);
    iLengthUnitID = 0;
    dGridSizeMM = 5.0;
    std::string refusal;
    bool editedAgain = false;
    runSheet(frame, [&](CSettingPropertySheet& sheet) {
        sheet.show();
        sheet.tabs()->setCurrentIndex(3);
        CPPAdvance* page = sheet.advance();
        QTreeWidgetItem* grid = page->row(462);
        ASSERT_NE(grid, nullptr);
        grid->setText(1, QStringLiteral("2,5"));
        EXPECT_EQ(grid->text(1), QStringLiteral("2,5"));
        grid->setText(1, QStringLiteral("2 mm"));
        EXPECT_EQ(grid->text(1), QStringLiteral("2,5"));
        EXPECT_TRUE(ui.messages.empty()) << "told once the editor has closed";
        ASSERT_TRUE(QTest::qWaitFor([&ui] { return !ui.messages.empty(); }, kEventWaitMs));
        refusal = ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(refusal, formatString(820, {fieldName(grid->text(0)).toStdString()}));
        editedAgain = page->grid()->currentItem() == grid && page->grid()->findChild<QLineEdit*>() != nullptr;
    }, true);
    setUiLanguage(LangEnglish);
    EXPECT_DOUBLE_EQ(dGridSizeMM, 2.5);
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(refusal.find("saisissez un nombre"), std::string::npos) << refusal;
    EXPECT_TRUE(editedAgain);
}
