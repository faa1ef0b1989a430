/*
 * Clicks through the model-editing dialogs and calls the move/rotate toggle, then checks what they
 * leave in the globals, the document and the recorded UI calls. Mode, tool and limits live in
 * globals that outlast a test, so the fixture resets them before and after each one. Dialog
 * widgets are found by number through object names such as "ctl_1140", and RecordingCoreUi
 * collects the hint and message ids that the tests compare.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "core/document/ShellState.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "tests/support/TestDoubles.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/ModelEditDialogs.h"
#include "view3d/ViewGlobals.h"

namespace {

class ModelEditTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        resetViewGlobals();
        g_modelEditMode = 0;
        g_divideLimitPercent = 5;
        g_smoothLimitDegrees = 100;
        g_moveRotateHintShown = false;
        setModifiedFlag(false);
    }
    // T must match the widget's real class: findChild returns null for any other type, and
    // EXPECT_NE records that without stopping the test.
    template <typename T>
    static T* control(QWidget& dialog, int id)
    {
        T* w = dialog.findChild<T*>(QString("ctl_%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
};

} // namespace

TEST_F(ModelEditTest, RadiosChooseTheShapeEditToolAndCloseEndsTheMode)
{
    ViewDocument doc;
    RecordingCoreUi ui;
    CModelEditToolDialog dialog(nullptr);
    dialog.show();
    const int ids[] = {1142, 1143, 1145, 1146, 1147};
    const char* tips[] = {"Move vertex", "Swap edge", "Merge end points of an edge", "Divide edge", "Split quad polygon"};
    // Going from 4 down to 0 makes the last click bring the tool from 1 back to 0; going up, the
    // check for 0 could pass on a value that was 0 already.
    for (int i = 4; i >= 0; --i) {
        QRadioButton* radio = control<QRadioButton>(dialog, ids[i]);
        EXPECT_EQ(radio->toolTip().toStdString(), tips[i]);
        ui.hints.clear();
        QTest::mouseClick(radio, Qt::LeftButton);
        EXPECT_EQ(g_shapeEditTool, i);
        EXPECT_EQ(ui.hints, std::vector<int>{13});
    }
    g_modelEditMode = 4;
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(g_modelEditMode, 0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ui.hints.back(), 13);
}

TEST_F(ModelEditTest, SubdivisionGoChecksLimitsThenSubdividesMarkedEdges)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    CEdgeSubdivDialog dialog(nullptr);
    dialog.show();
    // Half height until Details is ticked.
    QWidget* details = control<QLineEdit>(dialog, 1136)->parentWidget();
    EXPECT_FALSE(details->isVisible());
    control<QCheckBox>(dialog, 1132)->setChecked(true);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(control<QSpinBox>(dialog, 1054)->minimum(), 1);
    EXPECT_EQ(control<QSpinBox>(dialog, 1054)->maximum(), 25);
    EXPECT_EQ(control<QSpinBox>(dialog, 1053)->minimum(), 90);
    EXPECT_EQ(control<QSpinBox>(dialog, 1053)->maximum(), 180);

    g_modelEditMode = 3;
    const std::size_t facesBefore = doc.model()->objects[0]->faces.size();
    // Each row breaks one limit by a single step and keeps the other valid: 0 and 26 lie just
    // outside 1 to 25, 89 and 181 just outside 90 to 180. The message id thus tells which field
    // was refused.
    struct Case {
        const char* divide;
        const char* smooth;
        int message;
    } rejected[] = {{"0", "100", 177}, {"26", "100", 177}, {"5", "89", 178}, {"5", "181", 178}};
    for (const Case& c : rejected) {
        ui.messages.clear();
        // Every refusal hides the dialog, so it has to be shown again before the next row is typed
        // in.
        dialog.show();
        control<QLineEdit>(dialog, 1136)->setText(c.divide);
        control<QLineEdit>(dialog, 1138)->setText(c.smooth);
        QTest::mouseClick(control<QPushButton>(dialog, 1140), Qt::LeftButton);
        ASSERT_EQ(ui.messages.size(), 1u) << c.divide << " " << c.smooth;
        EXPECT_EQ(ui.messages[0].stringId, c.message);
        EXPECT_FALSE(dialog.isVisible()); // hidden first
        EXPECT_EQ(g_modelEditMode, 3);    // the tool stays
        EXPECT_EQ(control<QLineEdit>(dialog, 1136)->text().toStdString(), c.divide); // kept for reopening
    }
    // Four refusals must not leave a single undo step behind.
    EXPECT_EQ(doc->undo3DList.size(), 0u);

    // Import the cut lines as marks, then Go subdivides them.
    doc.model()->objects[0]->edges[0]->kind = 1;
    QTest::mouseClick(control<QPushButton>(dialog, 1139), Qt::LeftButton);
    EXPECT_TRUE(doc.model()->objects[0]->edges[0]->subdivMark);
    // The smoothing field still holds 181 from the last refused row; without new text Go would be
    // refused again.
    control<QLineEdit>(dialog, 1136)->setText("5");
    control<QLineEdit>(dialog, 1138)->setText("120");
    ui.hints.clear();
    dialog.show();
    QTest::mouseClick(control<QPushButton>(dialog, 1140), Qt::LeftButton);
    EXPECT_EQ(g_smoothLimitDegrees, 120);
    EXPECT_EQ(g_modelEditMode, 0);
    EXPECT_GT(doc.model()->objects[0]->faces.size(), facesBefore);
    // The whole subdivision is one undo step, however many edges were marked.
    EXPECT_EQ(doc->undo3DList.size(), 1u);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(ui.hints, (std::vector<int>{13, 0}));
}

// The hint appears only while g_moveRotateHintShown is false, which the fixture's reset ensures
// whatever test ran before. The count of message 511 covers all calls so far, so it must stay at
// 1.
TEST_F(ModelEditTest, MoveRotateCommandTogglesModeAndShowsTheHintOnce)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    toggleMoveRotateMode(nullptr);
    EXPECT_EQ(g_modelEditMode, 6);
    EXPECT_EQ(ui.count(511), 1);
    EXPECT_EQ(ui.hints.back(), 13);
    toggleMoveRotateMode(nullptr);
    EXPECT_EQ(g_modelEditMode, 1); // without a pattern: Specify Cutline Edges
    toggleMoveRotateMode(nullptr);
    EXPECT_EQ(ui.count(511), 1);  // once per run
    doc->pattern = new CPattern;
    toggleMoveRotateMode(nullptr);
    EXPECT_EQ(g_modelEditMode, 0); // with a pattern: no tool
}
