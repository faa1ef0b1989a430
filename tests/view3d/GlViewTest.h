// Shared set-up of the OpenGL view tests: a clean state of options, colours and view globals
// around every test, and a shown 400 x 300 view whose frame can be read back.
#pragma once

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "core/DisplayColors.h"
#include "core/Document.h"
#include "core/ModelGlobals.h"
#include "core/Options.h"
#include "core/ShellState.h"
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
    }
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
};
