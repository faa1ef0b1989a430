#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/ModelScale.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "platform/Format.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/ui/UnfoldDialogs.h"

namespace {

class UnfoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        folder = makeTempFolder("unfold");
    }
    void TearDown() override { resetShellState(); }
    QString pane1(CMainFrame& frame)
    {
        return frame.findChild<QLabel*>(QStringLiteral("status_pane1"))->text();
    }
    // Opens the unit cube and unfolds it in the automatic mode.
    void openAndUnfold(CMainFrame& frame)
    {
        ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
        frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        frame.updateCommandStates();
        ASSERT_TRUE(frame.runCommand(32781));
        ASSERT_TRUE(g_pGFdoc->pattern);
    }
    std::filesystem::path folder;
    RecordingCoreUi ui;
};

} // namespace

TEST_F(UnfoldTest, RealWindowUnfoldAndUndoUnfold)
{
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
    frame.updateCommandStates();
    auto* button = frame.findChild<QPushButton*>(QStringLiteral("ctl_1078"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(g_pGFdoc->pattern);
    EXPECT_TRUE(pane1(frame).endsWith(QStringLiteral(" / 1 part"))) << pane1(frame).toStdString();
    frame.updateCommandStates();
    EXPECT_EQ(button->text(), QStringLiteral("Undo Unfold"));
    EXPECT_TRUE(isModified());
    // The first step is the new pattern itself: no copy until an edit needs one.
    EXPECT_EQ(g_pGFdoc->undoStepCount(), 1);
    EXPECT_TRUE(g_pGFdoc->undoList.empty());

    setModifiedFlag(false);
    bool keepEnabled = true;
    onNextModal([&keepEnabled](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("dlg_123"));
        keepEnabled = dialog->findChild<QCheckBox*>(QStringLiteral("ctl_1001"))->isEnabled();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(keepEnabled);
    EXPECT_EQ(g_pGFdoc->pattern, nullptr);
    frame.updateCommandStates();
    EXPECT_EQ(button->text(), QStringLiteral("Unfold"));
    EXPECT_FALSE(frame.commandAction(32849)->isEnabled());
    // The discarded pattern cannot come back: the document is no longer the saved one.
    EXPECT_TRUE(isModified());
    EXPECT_EQ(g_pGFdoc->undo3DList.size(), 1u);
}

namespace {

// Everything an undo step of the pattern restores, as text: each part's box and, for every
// corner of its faces, the 2D position, the flap block, the line colour and the fold link.
std::string patternPrint(const CPattern& pattern)
{
    std::string print = formatMessage("%.17g %.17g %.17g %.17g\n", {pattern.extent.x, pattern.extent.y, pattern.extent.width,
                                                             pattern.extent.height});
    for (const TKpart* part : pattern.parts) {
        print += formatMessage("part %.17g %.17g %.17g %.17g %d\n", {part->x, part->y, part->width, part->height,
                                                             static_cast<int>(part->edges.size())});
        for (const CFace* face : part->faces)
            for (const CHalfEdge* c : face->corners)
                print += formatMessage("%.17g %.17g %.17g %.17g %.17g %d %d %d %d %d %d\n",
                                {c->pos2D.x, c->pos2D.y, c->flapHeight, c->flapAngleStart, c->flapAngleEnd,
                                 static_cast<int>(c->hasFlap), static_cast<int>(c->flapFlag),
                                 static_cast<int>(c->lineColourIndex()), static_cast<int>(c->flapColourIndex()),
                                 static_cast<int>(c->joined != nullptr), static_cast<int>(c->partEdge != nullptr)});
    }
    return print;
}

} // namespace

// The pattern Unfold makes is the first undo step without a copy until the first edit: a
// command, or a press of a key or a button in any window, takes the copy before anything can
// change the pattern, and Undo then restores the unfolded pattern exactly. An edit that reaches the pattern by no input
// (a program's own call) makes its state the first step: Undo never restores another state.
TEST_F(UnfoldTest, UndoAfterUnfoldAndAfterTheFirstEditRestoresTheUnfoldedPattern)
{
    struct Edit {
        const char* how;
        std::function<void(CMainFrame&)> run;
    };
    const Edit edits[] = {
        {"Scale Up command", [](CMainFrame& frame) { ASSERT_TRUE(frame.runCommand(32889)); }},
        {"a press in the 2D view, then a move of the part",
         [](CMainFrame& frame) {
             QTest::mousePress(frame.pane(1), Qt::LeftButton);
             ASSERT_EQ(g_pGFdoc->undoList.size(), 1u); // the copy of the unfolded pattern
             QTest::mouseRelease(frame.pane(1), Qt::LeftButton);
             g_pGFdoc->pattern->parts[0]->move(5.0, 0.0);
             g_pGFdoc->pushUndo(kUndoPatternEdit);
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.how);
        CMainFrame frame;
        frame.show();
        openAndUnfold(frame);
        GFdoc& doc = *g_pGFdoc;
        const std::string unfolded = patternPrint(*doc.pattern);
        EXPECT_FALSE(frame.runCommand(32849)); // nothing to undo yet
        EXPECT_TRUE(doc.undoList.empty());
        EXPECT_EQ(patternPrint(*doc.pattern), unfolded);

        edit.run(frame);
        const std::string edited = patternPrint(*doc.pattern);
        ASSERT_NE(edited, unfolded);
        EXPECT_EQ(doc.undoList.size(), 2u);
        ASSERT_TRUE(frame.runCommand(32849));
        EXPECT_EQ(patternPrint(*doc.pattern), unfolded);
        ASSERT_TRUE(frame.runCommand(57644));
        EXPECT_EQ(patternPrint(*doc.pattern), edited);
    }

    CMainFrame frame;
    frame.show();
    openAndUnfold(frame);
    GFdoc& doc = *g_pGFdoc;
    doc.pattern->parts[0]->move(5.0, 0.0);
    doc.pushUndo(kUndoPatternEdit);
    const std::string moved = patternPrint(*doc.pattern);
    EXPECT_EQ(doc.undoStepCount(), 1);
    EXPECT_FALSE(frame.runCommand(32849));
    EXPECT_EQ(patternPrint(*doc.pattern), moved);
}

TEST_F(UnfoldTest, CancelInTheProgressWindowLeavesTheDocumentAsBefore)
{
    // A sphere of 1,280 faces, hidden, with flaps off, one model edit on the 3D undo list and
    // saved: the automatic mode shows the object, switches the flaps on and the run clears the
    // 3D undo list, which a cancel must all take back. The window's Cancel comes part-way
    // through the flaps, and then part-way through the preparation of the parts.
    const std::filesystem::path path = folder / "sphere.obj";
    {
        const fixtures::MeshData mesh = fixtures::icosphere(3);
        std::ofstream out(path);
        for (const qvx::Vec3& p : mesh.positions) out << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
        for (const std::vector<int>& face : mesh.faces) out << "f " << face[0] + 1 << ' ' << face[1] + 1 << ' ' << face[2] + 1 << '\n';
    }
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(path.string()));
    GFdoc& doc = *g_pGFdoc;
    doc.prepare3DEdit();
    doc.push3DUndo();
    doc.model->objects.front()->visible = false;
    doc.settings.drawFlaps = false;
    doc.markClean();
    const std::size_t undo3D = doc.undo3DList.size();
    ASSERT_GE(undo3D, 1u);
    frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);

    for (int step : {721, 720}) {
        SCOPED_TRACE(step);
        ui.messages.clear();
        ui.progressLogs.clear();
        ui.cancelProgressFromMessage = loadString(step);
        ui.cancelProgressAfterPumps = 2;
        frame.updateCommandStates();
        ASSERT_TRUE(frame.runCommand(32781));
        ASSERT_FALSE(ui.progressLogs.empty());
        EXPECT_TRUE(ui.progressLogs.back().cancelSeen);
        EXPECT_EQ(ui.count(126), 1);
        EXPECT_EQ(doc.pattern, nullptr);
        EXPECT_FALSE(doc.isModified());
        EXPECT_EQ(doc.undo3DList.size(), undo3D);
        EXPECT_TRUE(doc.undoList.empty());
        EXPECT_FALSE(doc.model->objects.front()->visible);
        EXPECT_FALSE(doc.settings.drawFlaps);
        frame.updateCommandStates();
        EXPECT_EQ(frame.findChild<QPushButton*>(QStringLiteral("ctl_1078"))->text(), QStringLiteral("Unfold"));
    }

    // Without a cancel the same command unfolds.
    ui.cancelProgressAfterPumps = -1;
    ASSERT_TRUE(frame.runCommand(32781));
    ASSERT_NE(doc.pattern, nullptr);
    EXPECT_TRUE(doc.isModified());
}

TEST_F(UnfoldTest, AutomaticModeRestoresTheOptions)
{
    CMainFrame frame;
    bPackPartsTightly = true;
    bUnfoldFitOnePage = true;
    bNotCrossPaperBorder = false;
    iUnfoldMethod = 1;
    bUnfoldSymmetrically = false;
    g_pGFdoc->settings.drawFlaps = false;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    g_pGFdoc->settings.drawFlaps = false;
    frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32781));
    ASSERT_TRUE(g_pGFdoc->pattern);
    EXPECT_TRUE(bPackPartsTightly);
    EXPECT_TRUE(bUnfoldFitOnePage);
    EXPECT_FALSE(bNotCrossPaperBorder);
    EXPECT_EQ(iUnfoldMethod, 1);
    EXPECT_FALSE(bUnfoldSymmetrically);
    EXPECT_TRUE(g_pGFdoc->settings.drawFlaps); // the document's flaps stay on
    EXPECT_TRUE(bUnfoldAuto);
    EXPECT_TRUE(g_pGFdoc->undo3DList.empty());
}

TEST_F(UnfoldTest, FaceFitWarning)
{
    struct {
        int faces, notFitting;
        bool warns;
    } cases[] = {{100, 10, true}, {100, 9, false}, {0, 0, false}, {6, 6, true}, {11, 1, false}, {10, 1, true}};
    for (const auto& c : cases) EXPECT_EQ(faceFitWarns(c.faces, c.notFitting), c.warns) << c.faces << "/" << c.notFitting;
    EXPECT_EQ(suggestedPercent(0.5), 50);
    EXPECT_EQ(suggestedPercent(0.001), 1);
    EXPECT_EQ(suggestedPercent(0.0), 1);
    EXPECT_EQ(formatString(526, {10, 100, 10, 50}).rfind("10 of 100 faces do not fit on the paper even on their own.", 0), 0u);

    // A cube of 1 m on A4: every face is too large. Cancel leaves no pattern and the options.
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    g_pGFdoc->modelScale = 1000.0;
    bPackPartsTightly = true;
    frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
    frame.updateCommandStates();
    QString text;
    onNextModal([&text](QDialog* dialog) {
        text = dialog->findChild<QLabel*>(QStringLiteral("facefit_text"))->text();
        dialog->reject();
    });
    ASSERT_TRUE(frame.runCommand(32781));
    EXPECT_TRUE(text.startsWith(QStringLiteral("6 of 6 faces do not fit on the paper even on their own."))) << text.toStdString();
    EXPECT_EQ(g_pGFdoc->pattern, nullptr);
    EXPECT_TRUE(bPackPartsTightly);

    // "Change the settings" shows the layout dialog with the forced values; its Cancel ends.
    bool tightShown = true;
    onNextModal([&tightShown](QDialog* warning) {
        onNextModal([&tightShown](QDialog* layout) {
            EXPECT_EQ(layout->objectName(), QStringLiteral("dlg_501"));
            tightShown = layout->findChild<QCheckBox*>(QStringLiteral("ctl_1286"))->isChecked();
            layout->reject();
        });
        QTest::mouseClick(warning->findChild<QPushButton*>(QStringLiteral("ctl_1001")), Qt::LeftButton);
    });
    ASSERT_TRUE(frame.runCommand(32781));
    EXPECT_FALSE(tightShown);
    EXPECT_TRUE(bPackPartsTightly);
    EXPECT_EQ(g_pGFdoc->pattern, nullptr);
}

TEST_F(UnfoldTest, UndoUnfoldCarriesCutsAndTexts)
{
    CMainFrame frame;
    openAndUnfold(frame);
    int cuts = 0;
    for (CModelObject* object : g_pGFdoc->model->objects)
        for (CFace* face : object->faces)
            for (CHalfEdge* corner : face->corners)
                if (corner->partner && !corner->joined) ++cuts;
    EXPECT_EQ(cuts, 14); // 7 cut edges of a cube, two sides each
    auto* text = new TKstring;
    g_pGFdoc->pattern->texts.push_back(text);
    onNextModal([](QDialog* dialog) { dialog->accept(); });
    ASSERT_TRUE(frame.runCommand(32782));
    int kind1 = 0;
    for (CModelObject* object : g_pGFdoc->model->objects)
        for (CEdge* edge : object->edges) kind1 += edge->kind == 1 ? 1 : 0;
    EXPECT_EQ(kind1, 7);
    ASSERT_EQ(g_pGFdoc->keptTexts.size(), 1u);
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32781));
    ASSERT_TRUE(g_pGFdoc->pattern);
    EXPECT_EQ(g_pGFdoc->pattern->texts.size(), 1u);
    EXPECT_TRUE(g_pGFdoc->keptTexts.empty());
}

TEST_F(UnfoldTest, RelayoutDialogWithoutUnfoldOptions)
{
    CMainFrame frame;
    openAndUnfold(frame);
    std::vector<int> hints;
    QObject::connect(&viewSignals(), &ViewSignals::updateHint, &frame, [&hints](int h, QWidget*) { hints.push_back(h); });
    iUnfoldMethod = 1;
    bool unfoldOptionsHidden = false;
    onNextModal([&unfoldOptionsHidden](QDialog* dialog) {
        unfoldOptionsHidden = true;
        for (int id : {1318, 1319, 1320, 1321, 1322, 1323})
            unfoldOptionsHidden = unfoldOptionsHidden && !dialog->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id))->isVisible();
        dialog->findChild<QRadioButton*>(QStringLiteral("ctl_1319"))->setChecked(true);
        dialog->accept();
    });
    const int steps = g_pGFdoc->undoStepCount();
    setModifiedFlag(false);
    ASSERT_TRUE(frame.runCommand(32827));
    EXPECT_TRUE(unfoldOptionsHidden);
    EXPECT_EQ(iUnfoldMethod, 1);
    EXPECT_EQ(g_pGFdoc->undoStepCount(), steps + 1);
    EXPECT_TRUE(isModified());
    EXPECT_NE(std::find(hints.begin(), hints.end(), 5), hints.end());
}

TEST_F(UnfoldTest, ApplyModelScale)
{
    CMainFrame frame;
    openAndUnfold(frame);
    const double patternScale = g_pGFdoc->pattern->patternScale;
    const qvx::Vec3 boxMax = g_pGFdoc->model->boxMax;
    const int steps = g_pGFdoc->undoStepCount();
    ASSERT_TRUE(applyModelScale(2, 2, 2, false));
    EXPECT_DOUBLE_EQ(g_pGFdoc->pattern->patternScale, 2 * patternScale);
    EXPECT_DOUBLE_EQ(g_pGFdoc->modelScale, 2 * patternScale);
    EXPECT_EQ(g_pGFdoc->undoStepCount(), steps + 1);
    EXPECT_EQ(g_pGFdoc->undoList.back()->kind, kUndoPatternEdit);
    EXPECT_EQ(g_pGFdoc->model->boxMax.x, boxMax.x);

    const double heightBefore = g_pGFdoc->model->boxMax.y - g_pGFdoc->model->boxMin.y;
    const double widthBefore = g_pGFdoc->model->boxMax.x - g_pGFdoc->model->boxMin.x;
    ASSERT_TRUE(applyModelScale(1, 2, 1, false));
    EXPECT_NEAR(g_pGFdoc->model->boxMax.y - g_pGFdoc->model->boxMin.y, 2 * heightBefore, 1e-9);
    EXPECT_NEAR(g_pGFdoc->model->boxMax.x - g_pGFdoc->model->boxMin.x, widthBefore, 1e-9);
    EXPECT_EQ(g_pGFdoc->undoList.back()->kind, kUndoShape);
    EXPECT_FALSE(g_pGFdoc->undoList.back()->positionsBefore.empty());

    g_pGFdoc->animationActive = true;
    EXPECT_FALSE(applyModelScale(2, 2, 2, false));
    g_pGFdoc->animationActive = false;
}

// A stretch that makes neighbouring parts overlap moves them apart onto free places.
TEST_F(UnfoldTest, StretchMovesOverlappingPartsApart)
{
    CMainFrame frame;
    std::string obj;
    for (double x0 : {0.0, 1.2}) {
        for (double z : {0.0, 1.0})
            for (double y : {0.0, 1.0})
                for (double x : {0.0, 1.0}) obj += "v " + std::to_string(x0 + x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    }
    obj += "o a\nf 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 2 4 8 6\nf 4 3 7 8\nf 3 1 5 7\n";
    obj += "o b\nf 9 11 12 10\nf 13 14 16 15\nf 9 10 14 13\nf 10 12 16 14\nf 12 11 15 16\nf 11 9 13 15\n";
    writeAll(folder / "pair.obj", obj);
    ASSERT_TRUE(frame.document().openDocumentPath((folder / "pair.obj").string()));
    frame.findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32781));
    ASSERT_TRUE(g_pGFdoc->pattern);
    const auto& parts = g_pGFdoc->pattern->parts;
    ASSERT_EQ(parts.size(), 2u);
    std::vector<qvx::Vec2> before;
    for (const TKpart* part : parts) before.emplace_back(part->x, part->y);

    ui.messages.clear();
    ASSERT_TRUE(applyModelScale(4, 1, 1, false));
    bool moved = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_FALSE(parts[i]->overlapping) << i;
        moved = moved || parts[i]->x != before[i].x || parts[i]->y != before[i].y;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(ui.count(502), 0);
}

TEST_F(UnfoldTest, SetScaleKeepAspectWithoutPattern)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    setSizeSetDialog([](QWidget*, SizeSetRequest& r) {
        EXPECT_EQ(r.scaleText, "10");
        EXPECT_EQ(r.widthText, "10");
        r.scaleText = "25";
        r.resultKeepAspect = true;
        return true;
    });
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32876));
    setSizeSetDialog({});
    EXPECT_DOUBLE_EQ(g_pGFdoc->modelScale, 25.0);
    EXPECT_TRUE(isModified()); // an undo step: a save writes the new scale
}

// A turn of the whole model that is undone gives Set Scale the model's own box again, and a
// kept-aspect scale without a pattern is one step that Undo takes back.
TEST_F(UnfoldTest, SetScaleAfterAnUndoneTurnReadsTheRestoredBoxAndIsOneUndoStep)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    GFdoc& doc = *g_pGFdoc;
    ASSERT_FALSE(doc.pattern);
    const double scale = doc.modelScale;
    ASSERT_GT(scale, 0.0);
    ASSERT_GE(doc.undo3DStepCount(), 1);

    // The move/rotate tool's finish of a 45 degree turn about Z: vertices and orientation.
    const double c = std::sqrt(0.5), s = std::sqrt(0.5);
    doc.prepare3DEdit();
    rotateAboutAxis(*doc.model, 3, c, s);
    updateGeometry(*doc.model);
    qvx::Mat3 turn;
    turn(0, 0) = c, turn(0, 1) = -s, turn(1, 0) = s, turn(1, 1) = c;
    premultiplyOrientation(*doc.model, turn);
    doc.push3DUndo();
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32849)); // Undo
    EXPECT_EQ(doc.model->orientation, qvx::Mat3::identity());

    std::string shownWidth, shownHeight;
    setSizeSetDialog([&](QWidget*, SizeSetRequest& r) {
        shownWidth = r.widthText;
        shownHeight = r.heightText;
        r.scaleText = formatMessage("%.6f", {scale * 3.0});
        r.resultKeepAspect = true;
        return true;
    });
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32876));
    setSizeSetDialog({});
    EXPECT_EQ(shownWidth, formatUiNumber(scale, 1));
    EXPECT_EQ(shownHeight, formatUiNumber(scale, 1));
    EXPECT_DOUBLE_EQ(doc.modelScale, 3.0 * scale);

    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32849)); // Undo takes the scale back in one step
    EXPECT_DOUBLE_EQ(doc.modelScale, scale);
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(57644)); // Redo
    EXPECT_DOUBLE_EQ(doc.modelScale, 3.0 * scale);

    // A stretch without a pattern is one step too.
    const double height = doc.model->boxMax.y - doc.model->boxMin.y;
    ASSERT_TRUE(applyModelScale(1, 2, 1, false));
    EXPECT_NEAR(doc.model->boxMax.y - doc.model->boxMin.y, 2 * height, 1e-9);
    frame.updateCommandStates();
    ASSERT_TRUE(frame.runCommand(32849));
    EXPECT_NEAR(doc.model->boxMax.y - doc.model->boxMin.y, height, 1e-9);
    EXPECT_DOUBLE_EQ(doc.modelScale, 3.0 * scale);
}

TEST(UnfoldDialogs, PageSettings)
{
    resetShellState();
    RecordingCoreUi ui;
    CConfigPageDialog::Values v;
    CConfigPageDialog dialog(v, false, false);
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("ctl_1009"));
    auto* width = dialog.findChild<QLineEdit*>(QStringLiteral("ctl_1027"));
    auto* height = dialog.findChild<QLineEdit*>(QStringLiteral("ctl_1041"));
    ASSERT_EQ(list->count(), 12);
    list->setCurrentIndex(4); // Letter
    EXPECT_EQ(dialog.values().paperType, 9);
    EXPECT_EQ(width->text(), QStringLiteral("215.9"));
    EXPECT_EQ(height->text(), QStringLiteral("279.4"));
    EXPECT_TRUE(width->isReadOnly());
    {
        CConfigPageDialog inch(v, true, false);
        inch.findChild<QComboBox*>(QStringLiteral("ctl_1009"))->setCurrentIndex(4);
        EXPECT_EQ(inch.findChild<QLineEdit*>(QStringLiteral("ctl_1027"))->text(), QStringLiteral("8.5"));
        EXPECT_EQ(inch.findChild<QLineEdit*>(QStringLiteral("ctl_1041"))->text(), QStringLiteral("11"));
        EXPECT_EQ(inch.findChild<QLineEdit*>(QStringLiteral("ctl_1012"))->text(), QStringLiteral("0.590551"));
        EXPECT_NEAR(inch.values().sideMarginMM, 15.0, 1e-4);
    }
    // A custom size outside 50..100000 mm is refused and the dialog stays open.
    list->setCurrentIndex(11);
    EXPECT_FALSE(width->isReadOnly());
    width->setText(QStringLiteral("49"));
    height->setText(QStringLiteral("300"));
    dialog.show();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Please specify a valid value (50mm - 100000mm) as the paper size");
    width->setText(QStringLiteral("50"));
    height->setText(QStringLiteral("100000"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Margins: 200 mm on A4 becomes 94 (portrait) or 133 (landscape).
    for (bool landscape : {false, true}) {
        CConfigPageDialog::Values m;
        m.landscape = landscape;
        m.sideMarginMM = 200;
        m.topMarginMM = -3;
        applyPageSettings(m);
        EXPECT_EQ(g_pGFdoc->settings.paper.marginSide, landscape ? 133 : 94);
        EXPECT_EQ(g_pGFdoc->settings.paper.marginTop, 0);
        EXPECT_EQ(g_optionPaper.marginSide, landscape ? 133 : 94);
    }
    CConfigPageDialog viewer(v, false, true);
    EXPECT_TRUE(viewer.findChild<QLineEdit*>(QStringLiteral("ctl_1012"))->isReadOnly());
    EXPECT_FALSE(viewer.findChild<QComboBox*>(QStringLiteral("ctl_1009"))->isEnabled());
    resetShellState();
}

TEST(UnfoldDialogs, LayoutSettings)
{
    CLayoutSettingDialog::Values v;
    v.spacingMM = 5.7;
    v.flapHeightMM = 3.14;
    v.autoFlapHeight = true;
    CLayoutSettingDialog mm(v, true, false);
    // The fields show what the options hold, so that OK keeps it.
    EXPECT_EQ(mm.findChild<QLineEdit*>(QStringLiteral("ctl_1284"))->text(), QStringLiteral("5.7"));
    EXPECT_EQ(mm.findChild<QLineEdit*>(QStringLiteral("ctl_1290"))->text(), QStringLiteral("3.14"));
    EXPECT_DOUBLE_EQ(mm.values().spacingMM, 5.7);
    EXPECT_DOUBLE_EQ(mm.values().flapHeightMM, 3.14);
    EXPECT_FALSE(mm.findChild<QLineEdit*>(QStringLiteral("ctl_1290"))->isEnabled());
    mm.findChild<QRadioButton*>(QStringLiteral("ctl_1289"))->setChecked(true);
    EXPECT_TRUE(mm.findChild<QLineEdit*>(QStringLiteral("ctl_1290"))->isEnabled());
    mm.findChild<QCheckBox*>(QStringLiteral("ctl_1287"))->setChecked(false);
    EXPECT_FALSE(mm.findChild<QRadioButton*>(QStringLiteral("ctl_1288"))->isEnabled());
    EXPECT_FALSE(mm.findChild<QLineEdit*>(QStringLiteral("ctl_1290"))->isEnabled());

    v.spacingMM = 5.0;
    CLayoutSettingDialog inch(v, true, true);
    EXPECT_EQ(inch.findChild<QLineEdit*>(QStringLiteral("ctl_1284"))->text(), QStringLiteral("0.19685"));
    EXPECT_NEAR(inch.values().spacingMM, 5.0, 1e-4);

}
