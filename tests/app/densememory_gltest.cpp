// What the program keeps besides the model and its pattern after a dense mesh is unfolded: the
// 3D view's buffers and the 2D view's caches within a bound per face, and no undo copy until a
// press that may edit comes (turning the 3D view is none).

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/Undo.h"
#include "core/model/Model.h"
#include "patternview/ui/PatternViewDrawing.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/ModelFixtures.h"
#include "view3d/KovrelView.h"

namespace {

class DenseMemory : public ProgramWindowTest {
protected:
    DenseMemory() : ProgramWindowTest("densemem") {}
};

// A closed bumpy surface: an icosphere of 81,920 triangles whose radius rises and falls.
std::filesystem::path writeBumpySphere(const std::filesystem::path& folder)
{
    const fixtures::MeshData sphere = fixtures::icosphere(6);
    std::ostringstream obj;
    for (const qvx::Vec3& p : sphere.positions) {
        const double r = 1.0 + 0.04 * std::sin(7.0 * p.x + 1.0) * std::sin(9.0 * p.y + 2.0) * std::sin(5.0 * p.z + 3.0);
        obj << "v " << p.x * r << ' ' << p.y * r << ' ' << p.z * r << '\n';
    }
    for (const std::vector<int>& face : sphere.faces) {
        obj << 'f';
        for (int v : face)
            obj << ' ' << v + 1;
        obj << '\n';
    }
    const std::filesystem::path path = folder / "bumpy.obj";
    writeAll(path, obj.str());
    return path;
}

} // namespace

TEST_F(DenseMemory, ViewsAndUndoKeepLittleBesideTheModelAfterUnfold)
{
    openAndUnfold(writeBumpySphere(folder));
    ASSERT_NE(g_pGFdoc->pattern, nullptr);
    std::size_t faces = 0;
    for (const CModelObject* object : g_pGFdoc->model->objects)
        faces += object->faces.size();
    ASSERT_EQ(faces, 81920u);

    // Both views draw the unfolded model: the 3D view its opening frame and the frame after it.
    auto* view3d = frame->findChild<CKovrelView*>();
    ASSERT_NE(view3d, nullptr);
    view3d->grabFramebuffer();
    view3d->grabFramebuffer();
    ASSERT_FALSE(view3d->insideFacesPending());
    CVuzovuduView* view2d = CVuzovuduView::instance();
    ASSERT_NE(view2d, nullptr);
    view2d->renderBackBuffer();
    ASSERT_GT(view2d->drawing().geometryBuilds(), 0);

    const double buffers3d = double(view3d->modelBufferBytes()) / double(faces);
    const double caches2d = double(view2d->drawing().cacheBytes()) / double(faces);
    const double undo = double(undoBytes(*g_pGFdoc)) / double(faces);
    std::printf("bytes per face: model records %.0f, pattern %.0f, 3D view %.0f, 2D view %.0f, undo %.0f\n",
                double(modelRecordBytes(*g_pGFdoc->model)) / double(faces),
                double(patternRecordBytes(*g_pGFdoc->pattern)) / double(faces), buffers3d, caches2d, undo);
    // The 3D view: positions and normals of three vertices a face (72 bytes; no texture
    // coordinates without a texture) and the few lines left after flat ones are hidden.
    EXPECT_LE(buffers3d, 90.0);
    // The 2D view: a triangle in page millimetres with its texture coordinates (in single
    // precision) and its face (88 bytes), the edge lines and flaps, each list no longer than it
    // needs.
    EXPECT_LE(caches2d, 190.0);
    // The undo list holds nothing after Unfold: the unfolded pattern is its own first step until
    // an edit is about to change it, and only then its records are copied.
    EXPECT_EQ(undo, 0.0);
    // Looking round the model in the 3D view (turning it with the right button, moving it with
    // the middle one) copies nothing; the first press that may edit, in the 2D view, does.
    const QPoint from = view3d->rect().center(), to = from + QPoint(40, 10);
    QTest::mousePress(view3d, Qt::RightButton, Qt::NoModifier, from);
    QTest::mouseMove(view3d, to);
    QTest::mouseRelease(view3d, Qt::RightButton, Qt::NoModifier, to);
    QTest::mousePress(view3d, Qt::MiddleButton, Qt::NoModifier, to);
    QTest::mouseMove(view3d, from);
    QTest::mouseRelease(view3d, Qt::MiddleButton, Qt::NoModifier, from);
    EXPECT_EQ(undoBytes(*g_pGFdoc), 0u) << "turning the 3D view copied the pattern";
    QTest::mouseClick(view2d, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_GT(undoBytes(*g_pGFdoc), 0u) << "a press in the 2D view left the first step waiting";
    g_pGFdoc->preparePatternEdit();
    const double firstStep = double(undoBytes(*g_pGFdoc)) / double(faces);
    std::printf("bytes per face of the first undo step, once an edit needs it: %.0f\n", firstStep);
    EXPECT_LE(firstStep, 340.0);
}
