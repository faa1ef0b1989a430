// Undo and Redo of a deletion from the Object List in the program's own window, on a model of
// many objects opened as a user opens it: the views, the size frame and the status bar show the
// model that each step brings back, and the 3D view draws it as it drew it before.

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "app/MainWindow.h"
#include "app/ObjectListWindow.h"
#include "app/QtCoreUi.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/TestEnv.h"
#include "view3d/KovrelView.h"
#include "view3d/Overlays.h"

namespace {

// Cubes of side 2 in rows of 100, 3 units apart, one object "A-<i>" each.
constexpr int kCubes = 2'000;
constexpr int kKept = 1'050;

qvx::Vec3 cubeCorner(int i)
{
    return {3.0 * (i % 100), 0.0, 3.0 * (i / 100)};
}

// The box of the model's object of that name, as opened (the open moves the model).
std::pair<qvx::Vec3, qvx::Vec3> objectBox(const std::string& name)
{
    qvx::Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const CModelObject* object : g_pGFdoc->model->objects)
        if (object->name == name)
            for (const CVertex* v : object->vertices) {
                const qvx::Vec3 p = v->pos();
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
    return {lo, hi};
}

std::filesystem::path writeCubes(const std::filesystem::path& folder)
{
    std::ostringstream obj;
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int i = 0; i < kCubes; ++i) {
        obj << "o A-" << i << '\n';
        const qvx::Vec3 c = cubeCorner(i);
        for (int k = 0; k < 8; ++k)
            obj << "v " << c.x + 2.0 * (k >> 2 & 1) << ' ' << c.y + 2.0 * (k >> 1 & 1) << ' ' << c.z + 2.0 * (k & 1) << '\n';
        for (const auto& q : quads)
            obj << "f " << 8 * i + q[0] + 1 << ' ' << 8 * i + q[1] + 1 << ' ' << 8 * i + q[2] + 1 << ' ' << 8 * i + q[3] + 1
                << '\n';
    }
    const std::filesystem::path path = folder / "cubes.obj";
    writeAll(path, obj.str());
    return path;
}

class ObjectListUndo : public ProgramWindowTest {
protected:
    ObjectListUndo() : ProgramWindowTest("listundo") {}
    // The program's own CoreUi, as main installs it: refresh requests refill the lists and
    // update hints reach the views.
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        programUi = std::make_unique<QtCoreUi>(frame.get());
        recordingUi = setCoreUi(programUi.get());
    }
    void TearDown() override
    {
        setCoreUi(recordingUi);
        programUi.reset();
        ProgramWindowTest::TearDown();
    }
    std::unique_ptr<QtCoreUi> programUi;
    CoreUi* recordingUi = nullptr;

    CObjectListBox* list() { return qobject_cast<CObjectListDialog*>(frame->toolWindow(101))->list(); }
    int rowOf(const std::string& name)
    {
        const QList<QListWidgetItem*> found = list()->findItems(QString::fromStdString(name), Qt::MatchExactly);
        return found.size() == 1 ? list()->row(found.front()) : -1;
    }
    void clickRow(int row, Qt::MouseButton button)
    {
        list()->scrollToItem(list()->item(row));
        QTest::mouseClick(list()->viewport(), button, Qt::NoModifier, list()->visualItemRect(list()->item(row)).center());
    }
    // The centre of each cube as opened, for the drawing checks.
    void noteCubeCentres()
    {
        for (int cube : {0, 99, kCubes - 1}) {
            const auto [lo, hi] = objectBox("A-" + std::to_string(cube));
            centres[cube] = (lo + hi) * 0.5;
        }
    }
    std::map<int, qvx::Vec3> centres;
    // What the 3D view drew at the last check.
    QImage drawn;
    QImage viewPicture()
    {
        QCoreApplication::processEvents();
        return frame->findChild<CKovrelView*>()->grabFramebuffer();
    }

    // What the window shows of the model between two corners: the model's box, the size frame,
    // the size pane, the shown objects, the listed and selected items, and whether the 3D view
    // draws a face at the centre of each given cube.
    void expectShows(const qvx::Vec3& lo, const qvx::Vec3& hi, std::size_t objects, std::initializer_list<int> drawnCubes)
    {
        QCoreApplication::processEvents();
        const CModel& model = *g_pGFdoc->model;
        ASSERT_EQ(model.objects.size(), objects);
        std::size_t shown = 0;
        for (const CModelObject* object : model.objects)
            shown += object->visible ? 1 : 0;
        EXPECT_EQ(shown, objects);
        EXPECT_EQ(list()->count(), static_cast<int>(objects));
        EXPECT_EQ(list()->selectedItems().size(), static_cast<int>(objects));
        const auto near = [](const qvx::Vec3& a, const qvx::Vec3& b) { return (a - b).length() < 1e-9; };
        EXPECT_TRUE(near(model.boxMin, lo) && near(model.boxMax, hi))
            << "box (" << model.boxMin.x << ' ' << model.boxMin.y << ' ' << model.boxMin.z << ")-(" << model.boxMax.x
            << ' ' << model.boxMax.y << ' ' << model.boxMax.z << ')';
        const DimensionFrame sizeFrame = dimensionFrame(model, 0.0);
        const qvx::Vec3 frameFar = sizeFrame.corner.corner + sizeFrame.corner.edge1 + sizeFrame.corner.edge2 +
                                   qvx::Vec3{0.0, hi.y - lo.y, 0.0};
        EXPECT_TRUE(near(sizeFrame.corner.corner, lo) && near(frameFar, hi));
        EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("status_pane1"))->text().toStdString(),
                  QStringLiteral("H%1mm W%2mm D%3mm").arg(hi.y - lo.y).arg(hi.x - lo.x).arg(hi.z - lo.z).toStdString());

        drawn = viewPicture();
        auto* view = frame->findChild<CKovrelView*>();
        view->refreshProjector();
        for (int cube : drawnCubes) {
            const GLProjector::WindowPoint at = view->projector().project(centres.at(cube));
            const QPoint pixel(static_cast<int>(at.x), static_cast<int>(at.y));
            ASSERT_TRUE(drawn.rect().contains(pixel)) << "cube " << cube << " at " << at.x << ", " << at.y;
            const QColor colour = drawn.pixelColor(pixel);
            EXPECT_GT(colour.blue(), colour.red() + 60) << "cube " << cube << " is not drawn";
        }
    }
};

TEST_F(ObjectListUndo, UndoAndRedoOfDeleteUnselectedShowWhatTheyBringBack)
{
    openModel(writeCubes(folder));
    ASSERT_TRUE(frame->runCommand(32832)); // Show Object List
    ASSERT_EQ(list()->count(), kCubes);
    const qvx::Vec3 allLo = g_pGFdoc->model->boxMin;
    const qvx::Vec3 allHi = g_pGFdoc->model->boxMax;
    ASSERT_NEAR(allHi.x - allLo.x, 3.0 * 99 + 2.0, 1e-9);
    ASSERT_NEAR(allHi.z - allLo.z, 3.0 * (kCubes / 100 - 1) + 2.0, 1e-9);
    const auto [keptLo, keptHi] = objectBox("A-" + std::to_string(kKept));
    noteCubeCentres();
    const QImage opened = viewPicture();

    // The user clicks the object to keep (the others are hidden), then deletes the unselected ones
    // from the item's context menu.
    const int row = rowOf("A-" + std::to_string(kKept));
    ASSERT_GE(row, 0);
    clickRow(row, Qt::LeftButton);
    clickRow(row, Qt::RightButton);
    auto* menu = list()->findChild<QMenu*>(QStringLiteral("menu_objectlist"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("cmd_32976"))->trigger();
    menu->close();
    {
        SCOPED_TRACE("after the deletion");
        expectShows(keptLo, keptHi, 1, {});
    }
    const QImage afterDeletion = drawn;

    // Each step draws its model as it was drawn before, line for line, though the records it
    // brings back lie elsewhere in memory.
    ASSERT_TRUE(frame->runCommand(32849)); // Undo (Ctrl+Z)
    {
        SCOPED_TRACE("after Undo");
        expectShows(allLo, allHi, kCubes, {0, 99, kCubes - 1});
        EXPECT_TRUE(drawn == opened) << "the model is drawn otherwise than before the deletion";
    }
    ASSERT_TRUE(frame->runCommand(57644)); // Redo (Ctrl+Y)
    {
        SCOPED_TRACE("after Redo");
        expectShows(keptLo, keptHi, 1, {});
        EXPECT_TRUE(drawn == afterDeletion) << "the kept cube is drawn otherwise than after the deletion";
    }
}

} // namespace
