/*
 * Drives the print-related dialogs and the dash preview button as live widgets, with no print job
 * behind them. Child controls are found by numeric id through one helper; values then go in
 * through the dialog's setters or simulated clicks and are read back from the controls or the
 * getters. The modal test installs its handler before it calls the command, because the command
 * does not return until the handler has closed the dialog. The unit labels depend on a global
 * option, which is put back to its default afterwards.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "core/settings/Options.h"
#include "output/ui/PrintSettingsCommands.h"
#include "output/ui/PrintSettingsDialogs.h"
#include "tests/app/AppDialogDriver.h"

namespace {

// Looks a child up by object name, so id 1029 becomes "ctl_1029". The result is null when no child
// has both that name and type T, so a control of the wrong class counts as missing too.
template <typename T>
T* control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString("ctl_%1").arg(id));
}

} // namespace

TEST(PrintSettingsDialog, SliderFollowsThePrintModeAndTheLists)
{
    CConfigPrintDailog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Print Settings");
    auto* vector = control<QRadioButton>(dialog, 1029);
    auto* bitmap = control<QRadioButton>(dialog, 1034);
    auto* slider = control<QSlider>(dialog, 1037);
    auto* thickness = control<QComboBox>(dialog, 1043);
    auto* resolution = control<QComboBox>(dialog, 1069);
    ASSERT_TRUE(vector && bitmap && slider && thickness && resolution);
    ASSERT_TRUE(control<QCheckBox>(dialog, 1018) && control<QCheckBox>(dialog, 1022));
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 10);

    dialog.setPrintMode(0);
    EXPECT_TRUE(vector->isChecked());
    EXPECT_FALSE(slider->isEnabled());
    dialog.show();
    // The click lands 5 pixels from the left edge, on the round indicator, because a radio button
    // stretched by its layout does not react over its whole width.
    QTest::mouseClick(bitmap, Qt::LeftButton, {}, QPoint(5, bitmap->height() / 2));
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(dialog.printMode(), 1);
    QTest::mouseClick(vector, Qt::LeftButton, {}, QPoint(5, vector->height() / 2));
    EXPECT_FALSE(slider->isEnabled());

    ASSERT_EQ(thickness->count(), 11);
    EXPECT_EQ(thickness->itemText(0), "0");
    EXPECT_EQ(thickness->itemText(10), "10");
    ASSERT_EQ(resolution->count(), 4);
    EXPECT_EQ(resolution->itemText(0), "Highest");
    EXPECT_EQ(resolution->itemText(1), "High");
    EXPECT_EQ(resolution->itemText(2), "Middle");
    EXPECT_EQ(resolution->itemText(3), "Low");

    // The three numbers differ, so a setter wired to the wrong control would be noticed. Alignment
    // marks are not set here and must stay off when the page number is switched on.
    dialog.setLineThicknessIndex(10);
    dialog.setResolutionIndex(2);
    dialog.setOpacityPosition(7);
    dialog.setPageNumber(true);
    EXPECT_EQ(dialog.lineThicknessIndex(), 10);
    EXPECT_EQ(dialog.resolutionIndex(), 2);
    EXPECT_EQ(dialog.opacityPosition(), 7);
    EXPECT_TRUE(dialog.pageNumber());
    EXPECT_FALSE(dialog.alignmentMarks());
}

TEST(RegistrationMarksDialog, TypesWithIconsAndUnitLabels)
{
    for (int unit : {0, 1}) {
        // The unit is set before the dialog is built, and each unit gets a new dialog, since the
        // labels are checked without a refresh in between.
        iLengthUnitID = unit;
        CConfigCutTombo dialog;
        EXPECT_EQ(dialog.windowTitle(), "Registration Marks");
        auto* type = control<QComboBox>(dialog, 1274);
        ASSERT_NE(type, nullptr);
        ASSERT_EQ(type->count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(type->itemText(i), QString("Type %1").arg(i + 1));
            EXPECT_FALSE(type->itemIcon(i).isNull());
        }
        // The icons differ: a square for type 1, four L marks for type 3.
        EXPECT_NE(type->itemIcon(0).pixmap(18, 18).toImage(), type->itemIcon(2).pixmap(18, 18).toImage());
        for (int label : {32966, 32967, 32959, 32961, 32963, 32965}) {
            auto* l = control<QLabel>(dialog, label);
            ASSERT_NE(l, nullptr) << label;
            EXPECT_EQ(l->text(), unit == 1 ? "in" : "mm");
        }
        dialog.setTypeIndex(2);
        dialog.setText(1177, "20.00");
        dialog.setText(1169, "15.88");
        EXPECT_EQ(dialog.typeIndex(), 2);
        EXPECT_EQ(control<QLineEdit>(dialog, 1177)->text(), "20.00");
        EXPECT_EQ(dialog.text(1169), "15.88");
    }
    resetOptionsToDefaults();
}

TEST(DashDialog, SixFieldsEmptyAtFirst)
{
    CConfigDotLineDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Edit Dashed Line Style");
    // The ids are in the order of the values: 1064 is the third field and so receives the third
    // text, "0.5", below.
    for (int id : {1056, 1061, 1064, 1067, 1070, 1072}) {
        auto* edit = control<QLineEdit>(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_TRUE(edit->text().isEmpty());
    }
    dialog.setValues({"2.0", "1.0", "0.5", "1.0", "", ""});
    EXPECT_EQ(control<QLineEdit>(dialog, 1064)->text(), "0.5");
    EXPECT_EQ(dialog.values()[1], "1.0");
}

TEST(DashPreview, CycleUsedCountAndSpans)
{
    CDotLineViewButton button;
    EXPECT_EQ(button.mode(), 3);
    // Entries of -1 are unused. Two are used here, and one cycle is 3 + 1 = 4.
    const double single[6] = {3, 1, -1, -1, -1, -1};
    button.setDashPattern(single);
    EXPECT_EQ(button.mode(), 0);
    EXPECT_EQ(button.usedCount(), 2);
    EXPECT_DOUBLE_EQ(button.cycleLength(), 4.0);
    // The numbers fit 100 pixels shared by 11 units, which is three cycles of 4 without the last
    // gap: about 9.09 pixels a unit. The second dash runs from unit 4 to unit 7, 36.4 to 63.6, cut
    // to 36 and 63.
    EXPECT_EQ(button.dashSpans(100), (std::vector<std::pair<int, int>>{{0, 27}, {36, 63}, {72, 100}}));

    const double full[6] = {2, 1, 1, 1, 0.5, 0.5};
    button.setDashPattern(full);
    EXPECT_EQ(button.usedCount(), 6);
    EXPECT_DOUBLE_EQ(button.cycleLength(), 6.0);

    // Drawn: mode 0 leaves the gaps empty, mode 2 writes "None" in the middle.
    button.resize(100, 20);
    button.setDashPattern(single);
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    button.render(&image);
    // Samples the middle row of the 20 pixel high button. By the spans above, x = 10 and x = 50
    // lie in dashes and x = 31 lies in the gap from 27 to 36.
    auto dark = [&](int x) { return qGray(image.pixel(x, 10)) < 128; };
    EXPECT_TRUE(dark(10));
    EXPECT_FALSE(dark(31));
    EXPECT_TRUE(dark(50));
    button.setMode(2);
    image.fill(Qt::white);
    button.render(&image);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            inked += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(inked, 10);
}

TEST(DashDialog, EditDashPatternStoresAndPreviews)
{
    double values[6] = {3, 1, -1, -1, -1, -1};
    CDotLineViewButton preview;
    std::array<QString, 6> shown;
    // The texts are copied before the handler edits anything, so they show what the dialog opened
    // with: -1 appears as an empty field.
    onNextModal([&shown](QDialog* dialog) {
        shown = static_cast<CConfigDotLineDialog*>(dialog)->values();
        control<QLineEdit>(*dialog, 1064)->setText("0.54");
        control<QLineEdit>(*dialog, 1067)->setText("1.26");
        dialog->accept();
    });
    ASSERT_TRUE(editDashPattern(nullptr, values, &preview));
    EXPECT_EQ(shown, (std::array<QString, 6>{"3", "1", "", "", "", ""}));
    const double expected[6] = {3, 1, 0.54, 1.26, -1, -1};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << i;
    EXPECT_EQ(preview.mode(), 0);
    EXPECT_EQ(preview.usedCount(), 4);

    // After a reject the array must still hold the 1.26 stored by the accepted run.
    onNextModal([](QDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(editDashPattern(nullptr, values, &preview));
    EXPECT_NEAR(values[3], 1.26, 1e-9);
}
