/*
 * Checks the render-setting dialog by operating its child widgets and reading back the global
 * options they control. A click or slider move is expected to write the global at once and to send
 * one update hint of 0, which RecordingCoreUi collects. Control travels the other way too:
 * loadFromOptions() and showing the window again copy the globals into the widgets. Because those
 * globals outlive each test, the fixture resets them before and after every one.
 */
#include <QRadioButton>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/support/TestDoubles.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/KovrelView.h"
#include "view3d/RenderSettingDialog.h"
#include "view3d/ViewGlobals.h"

namespace {

class RenderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three assignments together form the starting state that the tests count on: faces 0,
        // lighting and edge colour on, gap 3, angle 25.
        resetOptionsToDefaults();
        resetViewGlobals();
        g_faceDrawMode = 0;
    }
    void TearDown() override
    {
        resetOptionsToDefaults();
        resetViewGlobals();
        g_faceDrawMode = 0;
    }
    // Finds a child by object name and type, so id 1227 as a QSlider means the QSlider named
    // "ctl_1227". A failed EXPECT does not end the test, so a missing control is reported with its
    // id and null is still returned to the caller.
    template <typename T>
    static T* control(QWidget& dialog, int id)
    {
        T* w = dialog.findChild<T*>(QString("ctl_%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
};

} // namespace

TEST_F(RenderSettingsTest, ControlsRangesAndGapEnabledOnlyWithPattern)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    // The mesh is declared before the document that points to it, so it is destroyed after the
    // document.
    ViewDocument doc(&cube);
    CRenderSettingDialog dialog(nullptr);
    dialog.loadFromOptions();
    // The lookups are the test here: control() fails for any id without a radio button.
    for (int id : {1179, 1183, 1188, 1191, 1193, 1199, 1202})
        control<QRadioButton>(dialog, id);
    QSlider* gap = control<QSlider>(dialog, 1227);
    QSlider* angle = control<QSlider>(dialog, 1242);
    EXPECT_EQ(gap->minimum(), 0);
    EXPECT_EQ(gap->maximum(), 9);
    EXPECT_EQ(angle->minimum(), 0);
    EXPECT_EQ(angle->maximum(), 100);
    EXPECT_EQ(gap->value(), 3);
    EXPECT_EQ(angle->value(), 25);
    EXPECT_FALSE(gap->isEnabled());
    EXPECT_TRUE(control<QRadioButton>(dialog, 1179)->isChecked());
    // Qt reads a single ampersand in a button text as a shortcut mark; the doubled one is
    // displayed as "Color & Texture".
    EXPECT_EQ(control<QRadioButton>(dialog, 1179)->text(), "Color && Texture");

    doc->pattern = new CPattern;
    // The pattern was added after the dialog had loaded, so the dialog is told to look again.
    dialog.refreshGapEnabled();
    EXPECT_TRUE(gap->isEnabled());
}

TEST_F(RenderSettingsTest, RadioGroupsApplyAtOnceWithHintZero)
{
    ViewDocument doc;
    RecordingCoreUi ui;
    CRenderSettingDialog dialog(nullptr);
    dialog.loadFromOptions();
    dialog.show();
    // The rows are cumulative: each click changes one group and the expected values carry the
    // other two over from the row before. From 0/on/on, 1188 gives 2/on/on, then 1202 gives
    // 2/off/on, then 1193 gives 2/off/off. Reordering rows means recalculating the expectations.
    struct Case {
        int id;
        int face;
        bool lighting, edgeColour;
    } cases[] = {
        {1188, 2, true, true},  // Shade: the face mode only
        {1202, 2, false, true}, // OFF clears only the lighting
        {1193, 2, false, false},
        {1183, 1, false, false},
        {1199, 1, true, false},
        {1191, 1, true, true},
        {1179, 0, true, true},
    };
    for (const Case& c : cases) {
        ui.hints.clear();
        QTest::mouseClick(control<QRadioButton>(dialog, c.id), Qt::LeftButton);
        EXPECT_EQ(g_faceDrawMode, c.face) << c.id;
        EXPECT_EQ(g_lightingOn, c.lighting) << c.id;
        EXPECT_EQ(bUseEdgeColor, c.edgeColour) << c.id;
        // The braces make a vector with one element, 0, so a second hint from the same click would
        // fail as well as a missing one.
        EXPECT_EQ(ui.hints, std::vector<int>{0}) << c.id;
    }
}

TEST_F(RenderSettingsTest, ShownAgainItReadsTheGlobalsSoOneGroupCannotRevertAnother)
{
    ViewDocument doc;
    CRenderSettingDialog dialog(nullptr);
    dialog.loadFromOptions();
    dialog.show();
    dialog.hide();
    // A work file sets White faces while the window is hidden.
    g_faceDrawMode = 1;
    // The globals now differ from what the hidden dialog last displayed, which was face mode 0
    // with lighting on.
    g_lightingOn = false;
    dialog.show();
    EXPECT_TRUE(control<QRadioButton>(dialog, 1183)->isChecked());
    EXPECT_TRUE(control<QRadioButton>(dialog, 1202)->isChecked());
    // Only the edge group is clicked. Had the buttons kept their old state, applying them together
    // would put back face mode 0 and lighting on.
    QTest::mouseClick(control<QRadioButton>(dialog, 1193), Qt::LeftButton);
    EXPECT_EQ(g_faceDrawMode, 1);
    EXPECT_FALSE(g_lightingOn);
    EXPECT_FALSE(bUseEdgeColor);
}

TEST_F(RenderSettingsTest, TrackbarsSetGapAndViewingAngle)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    CKovrelView view;
    CRenderSettingDialog dialog(&view);
    dialog.loadFromOptions();
    QSlider* gap = control<QSlider>(dialog, 1227);
    QSlider* angle = control<QSlider>(dialog, 1242);

    // Without a pattern the gap trackbar changes nothing.
    gap->setValue(7);
    // setValue() moves a disabled slider too and still emits valueChanged, so this covers the
    // handler and not just the greyed control.
    EXPECT_EQ(iPartsSeparateIndex, 3);
    EXPECT_TRUE(ui.hints.empty());

    // Both ends of the range and a middle value. Each differs from the one before, starting from
    // 25, because QSlider emits valueChanged only on a real change.
    for (int value : {0, 100, 40}) {
        ui.hints.clear();
        angle->setValue(value);
        EXPECT_EQ(iModelViewParsSlide, value);
        EXPECT_EQ(view.viewingAngle(), value);
        // The matrix the view applied must match one computed afresh from its camera, so a stored
        // angle without a refreshed view fails.
        EXPECT_EQ(view.appliedModelview(), cameraModelview(view.camera(), doc.model()->size));
        EXPECT_EQ(ui.hints, std::vector<int>{0});
    }

    // With a pattern the gap moves the corners' display positions.
    doc->pattern = new CPattern;
    dialog.refreshGapEnabled();
    ui.hints.clear();
    // 2 differs from both the option's 3 and the 7 set earlier, so the slider reports a change
    // whichever it holds.
    gap->setValue(2);
    EXPECT_EQ(iPartsSeparateIndex, 2);
    EXPECT_EQ(ui.hints, std::vector<int>{0});
}

TEST_F(RenderSettingsTest, ResetRestoresDefaultsAndClampsStoredOptions)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    CKovrelView view;
    // Out-of-range values from a settings file are held to the controls' ranges.
    iPartsSeparateIndex = 42;
    iModelViewParsSlide = -7;
    g_faceDrawMode = 2;
    g_lightingOn = false;
    bUseEdgeColor = false;
    CRenderSettingDialog dialog(&view);
    dialog.loadFromOptions();
    // Loading also writes the held values back to the options: 42 becomes 9 and -7 becomes 0, in
    // the controls and in the globals.
    EXPECT_EQ(dialog.gapValue(), 9);
    EXPECT_EQ(dialog.viewingAngleValue(), 0);
    EXPECT_EQ(iPartsSeparateIndex, 9);
    EXPECT_EQ(iModelViewParsSlide, 0);

    doc->pattern = new CPattern;
    // 80 matches neither the loaded 0 nor the default 25, so the reset has to reach the view
    // itself to pass.
    view.setViewingAngle(80.0);
    QTest::mouseClick(control<QPushButton>(dialog, 1089), Qt::LeftButton);
    EXPECT_EQ(view.viewingAngle(), 25.0);
    EXPECT_EQ(iPartsSeparateIndex, 3);
    EXPECT_EQ(iModelViewParsSlide, 25);
    EXPECT_EQ(g_faceDrawMode, 0);
    EXPECT_TRUE(g_lightingOn);
    EXPECT_TRUE(bUseEdgeColor);
    EXPECT_EQ(control<QSlider>(dialog, 1227)->value(), 3);
    EXPECT_EQ(control<QSlider>(dialog, 1242)->value(), 25);
    EXPECT_TRUE(control<QRadioButton>(dialog, 1179)->isChecked());
    EXPECT_TRUE(control<QRadioButton>(dialog, 1191)->isChecked());
    EXPECT_TRUE(control<QRadioButton>(dialog, 1199)->isChecked());
    // Just the last hint is compared, since a reset may send more than one.
    EXPECT_EQ(ui.hints.back(), 0);

    // Close hides the window.
    dialog.show();
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}
