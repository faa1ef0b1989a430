/*
 * Draws the view into images and checks the overlays by their pixels: the dimension frame, the
 * reference figure, the axis marker plane and the scale handles. A test sets globals or document
 * fields, takes a frame, and either compares it with an earlier frame or samples chosen spots. To
 * find the spot of a model point, it draws a frame, calls refreshProjector and then projects the
 * point. Where single colours or dark pixels count, faces and edges are switched off so that the
 * model cannot supply them.
 */
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/ModelGlobals.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "tests/view3d/GlViewTest.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/KovrelView.h"
#include "view3d/Overlays.h"
#include "view3d/ViewGlobals.h"

namespace {

class OverlayTest : public GlViewTest {
protected:
    // Counts the pixels with a grey value below 80. The loops include bottom() and right() because
    // QRect gives the last row and column inside the area; parts of the area outside the image are
    // skipped.
    static int darkPixels(const QImage& image, QRect area)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 80)
                    ++n;
        return n;
    }
};

} // namespace

TEST_F(OverlayTest, DimensionFrameAndLabelsOnlyWithAScale)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    g_showFaces = false;
    g_showEdges = false;
    CKovrelView view;
    view.OnUpdate(3);
    // A negative scale means that none is set. The zero count also shows that the background has
    // no dark pixels of its own, which the later counts rely on.
    doc->modelScale = -1.0;
    QImage image = frame(view);
    EXPECT_EQ(darkPixels(image, image.rect()), 0) << "no frame without a scale";

    // The cube reaches from -1 to 1, so each side is 2 units long, and 2 x 10 mm gives the 20.
    doc->modelScale = 10.0; // "20mm" on each side
    image = frame(view);
    EXPECT_GT(darkPixels(image, image.rect()), 100);
    // The dimension lines' black and the label text sit around the anchors.
    const DimensionFrame frameGeometry = dimensionFrame(*doc.model(), view.camera().rotationY);
    view.refreshProjector();
    int labelsSeen = 0;
    for (const qvx::Vec3& anchor : frameGeometry.anchors) {
        const GLProjector::WindowPoint w = view.projector().project(anchor);
        // The box is centred on the anchor across and starts at its height: an anchor at (200,
        // 150) gives columns 180 to 219 and rows 150 to 165.
        const QRect label(static_cast<int>(w.x) - 20, static_cast<int>(w.y), 40, 16);
        if (!image.rect().contains(label))
            continue; // this anchor lies outside the 400 x 300 view
        ++labelsSeen;
        EXPECT_GT(darkPixels(image, label), 5) << w.x << " " << w.y;
    }
    // Skipped anchors check nothing, so this keeps the loop from passing without having looked at
    // any label.
    EXPECT_GE(labelsSeen, 2);
    // Hidden while the folding animation runs.
    doc->animationActive = true;
    g_showFaces = false;
    image = frame(view);
    doc->animationActive = false;
    EXPECT_EQ(darkPixels(image, image.rect()), 0);
}

TEST_F(OverlayTest, ReferenceFigureBlendsByOpacityAndZeroDrawsNothing)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    // The scale changes after the plain frame is taken; with the size frame on, its lines could
    // make later frames differ for a reason other than the figure.
    bShowAssembledSizeOnScreen = false;
    CKovrelView view;
    view.OnUpdate(3);
    const QImage plain = frame(view);
    // A figure of 3 mm half size around the model at scale 1 mm per unit.
    doc->modelScale = 1.0;
    doc->referenceModel = fixtures::buildModel(fixtures::cube(3.0)).release();
    doc->referenceModel->computeBoundingBox();
    doc->referenceModelGeneration = 1;
    iRefModelOpacityPercent = 0;
    EXPECT_EQ(frame(view), plain);
    iRefModelOpacityPercent = 50;
    const QImage veiled = frame(view);
    EXPECT_NE(veiled, plain);
    bShowReferenceModel = false;
    EXPECT_EQ(frame(view), plain);
    bShowReferenceModel = true;
    // Removing the figure deletes its list and shows the plain model again.
    delete doc->referenceModel;
    // Cleared before the next frame, so that drawing does not reach the deleted model.
    doc->referenceModel = nullptr;
    EXPECT_EQ(frame(view), plain);
}

TEST_F(OverlayTest, AxisMarkerPlaneOfStepThree)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    bShowAssembledSizeOnScreen = false;
    g_showFaces = false;
    g_showEdges = false;
    setDisplayColor(7, 0);
    setDisplayColor(8, 0);
    CKovrelView view;
    view.OnUpdate(3);
    frame(view);
    view.refreshProjector();
    // The point lies in the plane x = 0 but off the Y and Z axes, so a line drawn along an axis
    // would not colour it.
    const GLProjector::WindowPoint c = view.projector().project({0.0, 0.5, 0.5});
    g_axisMarkerStep = 3;
    const QImage image = frame(view);
    const QColor p(image.pixel(static_cast<int>(c.x), static_cast<int>(c.y)));
    // Over the black view, equal red and green without blue make a half-strength yellow: 255 x 0.5
    // = 127.5, with 2 allowed for rounding.
    EXPECT_NEAR(p.red(), 128, 2);
    EXPECT_NEAR(p.green(), 128, 2);
    EXPECT_EQ(p.blue(), 0);
    g_axisMarkerStep = -1;
    EXPECT_EQ(qGray(frame(view).pixel(static_cast<int>(c.x), static_cast<int>(c.y))), 0);
}

TEST_F(OverlayTest, ScaleHandlesDrawnAtTheirPixelSize)
{
    const fixtures::MeshData cube = fixtures::cube(1.0);
    ViewDocument doc(&cube);
    bShowAssembledSizeOnScreen = false;
    setDisplayColor(7, 0);
    setDisplayColor(8, 0);
    g_showFaces = false;
    g_showEdges = false;
    g_modelEditMode = 5;
    CKovrelView view;
    view.OnUpdate(3);
    frame(view);
    view.refreshProjector();
    qvx::Vec3 position, direction;
    ASSERT_TRUE(view.getScaleHandle(0, position, direction));
    // The size of one pixel in model units turns a pixel distance into a model distance: with s =
    // 0.02, 40 pixels are 0.8 units along the arrow.
    const double s = view.pixelWorldSize();
    ASSERT_GT(s, 0.0);
    // Halfway along the +U arrow: red; highlighted (1, 0.8, 0) when hovered.
    const GLProjector::WindowPoint w = view.projector().project(position + direction * (40.0 * s));
    QImage image = frame(view);
    QColor p(image.pixel(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))));
    EXPECT_GT(p.red(), 200);
    EXPECT_LT(p.green(), 60);
    // The same index 0 as asked of getScaleHandle above. Highlighting raises green from under 60
    // to about 0.8 x 255 = 204, while red stays high in both states, so green is what tells them
    // apart.
    view.hoveredScaleHandle = 0;
    image = frame(view);
    p = QColor(image.pixel(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))));
    EXPECT_GT(p.red(), 200);
    EXPECT_GT(p.green(), 150);
}
