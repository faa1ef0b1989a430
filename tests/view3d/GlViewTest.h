// Shared set-up of the OpenGL view tests: a clean state of options, colours and view globals
// (the modified mark cleared) around every test, and a shown 400 x 300 view whose frame and
// pixels can be read back and driven.
#pragma once

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

class GlViewTest : public ::testing::Test {
protected:
    void SetUp() override { resetViewState(); }
    void TearDown() override { resetViewState(); }
    static void resetViewState()
    {
        resetOptionsToDefaults();
        resetDisplayColors();
        resetViewGlobals();
        g_modelEditMode = 0;
        g_editMode = 0;
        setModifiedFlag(false);
    }

public:
    // Shows the view at 400 x 300 the first time and returns its frame.
    static QImage frame(CKovrelView& view)
    {
        if (!view.isVisible()) {
            view.resize(400, 300);
            view.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        }
        return view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    // Shows the view at 400 x 300 and draws one frame (the picks need its depth).
    static void show(CKovrelView& view)
    {
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.grabFramebuffer();
    }
    // The window pixel (y from the top) where the model point is drawn.
    static QPoint at(CKovrelView& view, const qvx::Vec3& p)
    {
        view.refreshProjector();
        const GLProjector::WindowPoint w = view.projector().project(p);
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    }
    // A move with the buttons and modifiers given (QTest's moves carry no modifiers).
    static void move(CKovrelView& view, QPoint point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(point), view.mapToGlobal(QPointF(point)), Qt::NoButton, buttons,
                      modifiers);
        QCoreApplication::sendEvent(&view, &e);
    }
};
