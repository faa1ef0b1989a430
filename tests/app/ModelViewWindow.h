#pragma once

// The main window shown for the 3D view's window tests: on screen, active, with the 3D view
// drawn once from a reset camera.

#include <QTest>
#include <memory>

#include "app/MainWindow.h"
#include "view3d/KovrelView.h"

// Makes and shows the window; the 3D view, or null when the window did not come up.
inline CKovrelView* showModelViewWindow(std::unique_ptr<CMainFrame>& frame)
{
    frame = std::make_unique<CMainFrame>();
    frame->resize(1000, 700);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get()))
        return nullptr;
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame.get()))
        return nullptr;
    auto* view = qobject_cast<CKovrelView*>(frame->pane(0));
    if (view == nullptr)
        return nullptr;
    frame->updateAllViews(3);
    view->grabFramebuffer();
    return view;
}
