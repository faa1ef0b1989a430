/*
 * Draws a red sphere on blue with the old fixed-function calls inside a Qt widget and checks that
 * the pixels arrive. The test shows the widget and waits until paintGL has set its flag. During
 * that paint, one pixel at the centre and one near the corner are read back into the widget's
 * fields, which the test then compares with the two colours.
 */
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <QOpenGLWidget>
#include <QTest>
#include <gtest/gtest.h>
#include "tests/support/TestEnv.h"

namespace {

// Fixed-function drawing as the views do it: a red sphere in front of a blue background.
class SphereWidget : public QOpenGLWidget {
public:
    unsigned char centre[4] = {0, 0, 0, 0};
    unsigned char corner[4] = {0, 0, 0, 0};
    bool painted = false;

protected:
    void initializeGL() override
    {
        static bool glutReady = false;
        // glutInit may run once per process, while initializeGL runs for each new widget.
        if (!glutReady) {
            int argc = 1;
            char name[] = "test";
            char* argv[] = {name, nullptr};
            glutInit(&argc, argv);
            glutReady = true;
        }
    }
    void paintGL() override
    {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(30.0, 1.0, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(0, 0, -10);
        glColor3f(1.0f, 0.0f, 0.0f);
        glutSolidSphere(1.0, 24, 24);
        glFinish();
        int w = width() * devicePixelRatio(), h = height() * devicePixelRatio();
        // Read inside paintGL, while the widget's context and framebuffer are current.
        glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        painted = true;
    }
};

} // namespace

TEST(OpenGL, FixedFunctionSphereReadsBack)
{
    SphereWidget w;
    w.resize(200, 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.painted; }, kEventWaitMs));
    EXPECT_GT(w.centre[0], 200);
    EXPECT_LT(w.centre[2], 50);
    EXPECT_EQ(w.corner[0], 0);
    EXPECT_GT(w.corner[2], 200);
}
