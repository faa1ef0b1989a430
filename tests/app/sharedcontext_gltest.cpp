/*
 * Checks that the two panes of one main frame share OpenGL objects although each has a context of
 * its own. Bare GL widgets take the place of the real views through the pane factories, which are
 * set before the frame is built and emptied after the inner block has destroyed it.
 */
#include <GL/gl.h>
#include <QOpenGLWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/ui/ViewHost.h"
#include "tests/support/TestEnv.h"

namespace {

class GLPane : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    bool initialised = false;

protected:
    void initializeGL() override { initialised = true; }
    void paintGL() override
    {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

TEST(SharedContexts, TextureOfOnePaneIsValidInTheOther)
{
    delete g_pGFdoc;
    g_pGFdoc = new GFdoc;
    for (ViewPane pane : {ViewPane::Model3D, ViewPane::Pattern2D})
        setViewPaneFactory(pane, [](ViewHost&, QWidget* parent) { return new GLPane(parent); });
    {
        CMainFrame frame;
        frame.resize(800, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        auto* left = static_cast<GLPane*>(frame.pane(0));
        auto* right = static_cast<GLPane*>(frame.pane(1));
        // Qt calls initializeGL once a pane's context exists, so context() can be used from here
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return left->initialised && right->initialised; }, kEventWaitMs));
        ASSERT_NE(left->context(), right->context());

        left->makeCurrent();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const unsigned char pixel[4] = {255, 0, 0, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Completes the upload before the other context asks about the texture.
        glFinish();
        left->doneCurrent();

        right->makeCurrent();
        // A generated name counts as a texture only after its first bind, hence the glBindTexture
        // above.
        EXPECT_EQ(glIsTexture(texture), GL_TRUE);
        glDeleteTextures(1, &texture);
        right->doneCurrent();
    }
    for (ViewPane pane : {ViewPane::Model3D, ViewPane::Pattern2D}) setViewPaneFactory(pane, {});
}
