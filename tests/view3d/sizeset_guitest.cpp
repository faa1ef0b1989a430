/*
 * Tests the dialog that sets a model's real size, either by one scale or by a separate factor per
 * axis. The tests build a box, pass the dialog prepared texts, edit its fields and read the
 * resulting texts, scale and factors. Most drive CSizeSetDialog directly: fill it, call prepare()
 * or show(), edit, then accept(). Two go through the blocking modal entry points and press a
 * button from a timer. The length unit and viewer mode are globals that decide how the dialog is
 * set up, so they are set before it is prepared.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "tests/support/TestDoubles.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/SizeSetDialog.h"

namespace {

// A box 100 x 50 x 20 model units (x, y, z); `depth` 0 makes it flat.
fixtures::MeshData box(double depth = 20.0)
{
    // This cube has edges of length 1, so multiplying the coordinates gives the box dimensions
    // directly.
    fixtures::MeshData mesh = fixtures::cube(0.5);
    for (qvx::Vec3& p : mesh.positions)
        p = qvx::Vec3{p.x * 100.0, p.y * 50.0, p.z * depth};
    return mesh;
}

class SizeSetTest : public ::testing::Test {
protected:
    void SetUp() override { resetOptionsToDefaults(); }
    void TearDown() override
    {
        resetOptionsToDefaults();
        // One test turns viewer mode on; without this line it would carry over to the tests that
        // follow.
        viewerMode = false;
    }
    template <typename T>
    static T* control(QWidget& dialog, int id)
    {
        T* w = dialog.findChild<T*>(QString("ctl_%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Replaces a field's text the way a user does, one key at a time. Unlike setText(), this emits
    // textEdited, and the dialog meets every intermediate text: "100" arrives as "1", "10", "100".
    static void type(QWidget& dialog, int id, const QString& text)
    {
        QLineEdit* edit = control<QLineEdit>(dialog, id);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Texts as the callers prepare them for scale g (mm per unit), in the current unit.
    static void fill(CSizeSetDialog& d, double g, double x, double y, double z)
    {
        // With g = 1, a width of 100 units becomes "100.0" in millimetres or "3.94" in inches (100
        // / 25.4), and the scale text becomes "1.000000" or "0.039370".
        const bool inches = iLengthUnitID == 1;
        auto size = [inches](double mm) {
            char buf[64];
            std::snprintf(buf, sizeof buf, inches ? "%.2f" : "%.1f", inches ? mm / 25.4 : mm);
            return std::string(buf);
        };
        char scale[64];
        std::snprintf(scale, sizeof scale, "%.6f", inches ? g / 25.4 : g);
        // The number stays in millimetres per unit whatever the unit; only the texts are
        // converted.
        d.scaleMMPerUnit = g;
        d.widthText = size(x * g);
        d.heightText = size(y * g);
        d.depthText = size(z * g);
        d.scaleText = scale;
    }
};

} // namespace

TEST_F(SizeSetTest, OpeningShowsUnitsAndDisablesFlatAxis)
{
    for (int unit : {0, 1}) {
        // The unit is chosen before fill() and prepare(), since the texts and the labels both
        // depend on it.
        iLengthUnitID = unit;
        const fixtures::MeshData mesh = box(0.0);
        ViewDocument doc(&mesh);
        CSizeSetDialog dialog;
        fill(dialog, 1.0, 100, 50, 0);
        dialog.prepare();
        for (int id : {32959, 32961, 32963, 32965})
            EXPECT_EQ(control<QLabel>(dialog, id)->text(), unit == 1 ? "in" : "mm") << id;
        EXPECT_TRUE(control<QLineEdit>(dialog, 1038)->isEnabled());
        EXPECT_TRUE(control<QLineEdit>(dialog, 1040)->isEnabled());
        // The box has no depth, so no scale could give it one and its field is switched off.
        EXPECT_FALSE(control<QLineEdit>(dialog, 1238)->isEnabled());
        EXPECT_TRUE(control<QLineEdit>(dialog, 1020)->isEnabled());
        // isHidden() tells whether the box itself was hidden. The dialog is never shown here, so
        // isVisible() would be false for every control.
        EXPECT_TRUE(control<QCheckBox>(dialog, 1154)->isHidden());
    }
}

TEST_F(SizeSetTest, OkAtOnceReturnsTheScalePassedIn)
{
    const fixtures::MeshData mesh = box();
    ViewDocument doc(&mesh);
    SizeSetRequest request;
    request.scaleMMPerUnit = 1.234567891;
    // The text is the scale rounded to six decimals, and the sizes are 100, 50 and 20 units times
    // the scale, rounded to one.
    request.scaleText = "1.234568";
    request.widthText = "123.5";
    request.heightText = "61.7";
    request.depthText = "24.7";
    // The timer is queued before the modal call because that call blocks. It fires inside the
    // dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
    });
    EXPECT_TRUE(runSetScaleDialog(nullptr, request));
    EXPECT_TRUE(request.resultKeepAspect);
    EXPECT_EQ(request.scaleText, "1.234568");
    EXPECT_EQ(request.factorX, 1.0);
}

TEST_F(SizeSetTest, TypingASizeRescalesTheOthers)
{
    const fixtures::MeshData mesh = box();
    ViewDocument doc(&mesh);
    {
        CSizeSetDialog dialog;
        fill(dialog, 1.0, 100, 50, 20);
        dialog.prepare();
        // The height is 50 units, so 100 mm means scale 2, and the width and depth follow as 100 x
        // 2 = 200 and 20 x 2 = 40.
        type(dialog, 1040, "100");
        EXPECT_EQ(control<QLineEdit>(dialog, 1020)->text(), "2");
        EXPECT_EQ(control<QLineEdit>(dialog, 1038)->text(), "200");
        EXPECT_EQ(control<QLineEdit>(dialog, 1238)->text(), "40");
        // The keys pass through "0" on the way to "0.5". The height still ends at 50 x 0.5 = 25,
        // so a momentary zero scale must not lose the proportions.
        type(dialog, 1020, "0.5");
        EXPECT_EQ(control<QLineEdit>(dialog, 1040)->text(), "25");
        EXPECT_DOUBLE_EQ(dialog.rememberedMM(0), 50.0);
    }
    iLengthUnitID = 1;
    {
        CSizeSetDialog dialog;
        fill(dialog, 1.0, 100, 50, 20);
        dialog.prepare();
        // 10 inches over 100 units is 0.1 inch per unit, which makes the height 5 inches. The
        // remembered size is kept in millimetres, 5 x 25.4 = 127, while the scale text stays in
        // inches.
        type(dialog, 1038, "10");
        EXPECT_EQ(control<QLineEdit>(dialog, 1020)->text(), "0.1");
        EXPECT_EQ(control<QLineEdit>(dialog, 1040)->text(), "5");
        EXPECT_DOUBLE_EQ(dialog.rememberedMM(1), 5.0 * 25.4);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.scaleText, "0.1");
    }
}

TEST_F(SizeSetTest, OutOfRangeSizesAreRefused)
{
    const fixtures::MeshData mesh = box();
    ViewDocument doc(&mesh);
    // 60000 mm wide at this scale, a size that reads as 0, and text that is not a number (named
    // as the width's).
    struct Case {
        // A null width keeps the texts from fill(), here 100 x 600 = 60000 mm. "nan" and "inf" are
        // included because C's strtod accepts both as numbers.
        double scale;
        const char* width;
        int message;
    } cases[] = {{600.0, nullptr, 197}, {1.0, "0.5", 197}, {1.0, "nan", 820}, {1.0, "inf", 820}, {1.0, "60000", 197}};
    for (const Case& c : cases) {
        // A new recorder for each case, so the message counts start from zero.
        RecordingCoreUi ui;
        CSizeSetDialog dialog;
        fill(dialog, c.scale, 100, 50, 20);
        dialog.prepare();
        // With the aspect ratio released, the sizes are taken from their own fields instead of
        // following one scale.
        control<QCheckBox>(dialog, 1296)->setChecked(false);
        if (c.width) {
            control<QLineEdit>(dialog, 1038)->setText(c.width);
            control<QLineEdit>(dialog, 1040)->setText("0.5");
            control<QLineEdit>(dialog, 1238)->setText("0.5");
        }
        // The dialog is shown first so that still being visible after accept() proves the refusal
        // kept it open.
        dialog.show();
        dialog.accept();
        EXPECT_EQ(ui.count(c.message), 1) << (c.width ? c.width : "60000 at scale");
        // One message in total, even when several fields are bad. For "nan" the 0.5 height and
        // depth add no 197 to the 820.
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.factorX, 1.0);
    }
}

TEST_F(SizeSetTest, WithoutAspectEachAxisGetsItsFactor)
{
    for (double depth : {20.0, 0.0}) {
        const fixtures::MeshData mesh = box(depth);
        ViewDocument doc(&mesh);
        CSizeSetDialog dialog;
        fill(dialog, 2.0, 100, 50, depth);
        // prepare() is not called here; the width found below shows that show() fills the fields
        // by itself.
        dialog.show();
        QTest::mouseClick(control<QCheckBox>(dialog, 1296), Qt::LeftButton);
        EXPECT_FALSE(control<QLineEdit>(dialog, 1020)->isEnabled());
        type(dialog, 1040, "200.0");
        EXPECT_EQ(control<QLineEdit>(dialog, 1038)->text(), "200.0"); // unchanged
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.resultKeepAspect);
        // The height was 50 x 2 = 100 mm, so typing 200 gives factor 2. The untouched axes stay at
        // 1, including a depth of 0, where new size over old would be 0 / 0.
        EXPECT_DOUBLE_EQ(dialog.factorY, 2.0);
        EXPECT_DOUBLE_EQ(dialog.factorX, 1.0);
        EXPECT_DOUBLE_EQ(dialog.factorZ, 1.0);
    }
}

TEST_F(SizeSetTest, ViewerModeAndTextsDecideTheChecks)
{
    const fixtures::MeshData mesh = box();
    ViewDocument doc(&mesh);
    viewerMode = true;
    doc->pattern = new CPattern;
    doc->pattern->texts.push_back(new TKstring);
    CSizeSetDialog dialog;
    // Asks for a free aspect ratio, which viewer mode overrides: the box comes up checked and
    // locked.
    dialog.keepAspectRatio = false;
    fill(dialog, 1.0, 100, 50, 20);
    dialog.prepare();
    EXPECT_TRUE(control<QCheckBox>(dialog, 1296)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(dialog, 1296)->isEnabled());
    // The same box is hidden when there is no pattern; a pattern holding a text brings it up.
    EXPECT_FALSE(control<QCheckBox>(dialog, 1154)->isHidden());
}

TEST_F(SizeSetTest, TheShellRunsThisDialog)
{
    // Registers the dialog function with the shell, so that runSizeSetDialog() reaches it without
    // naming it.
    setSizeSetDialog(runSetScaleDialog);
    const fixtures::MeshData mesh = box();
    ViewDocument doc(&mesh);
    SizeSetRequest request;
    request.scaleMMPerUnit = 1.0;
    request.scaleText = "1.000000";
    request.widthText = "100.0";
    request.heightText = "50.0";
    request.depthText = "20.0";
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>("ctl_2"), Qt::LeftButton);
    });
    // Button 2 cancels, and the false result has to come back through the shell's hook.
    EXPECT_FALSE(runSizeSetDialog(nullptr, request));
    // The hook is global, so it is emptied again for the tests that come after.
    setSizeSetDialog({});
}
