/*
 * Connects the 3D view to the application through factories, command handlers and dialog
 * callbacks. The widgets are created inside the factories, not by the registration code itself.
 * Commands find a tool window by number through the host, so that number must match the one its
 * factory is registered under.
 */
#include "view3d/KovrelViewPane.h"

#include <algorithm>

#include <QWidget>

#include "core/document/Document.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "view3d/CoordinatesWizard.h"
#include "view3d/KovrelView.h"
#include "view3d/ModelEditDialogs.h"
#include "view3d/ReferenceModel.h"
#include "view3d/RenderSettingDialog.h"
#include "view3d/SizeSetDialog.h"
#include "view3d/UnfoldAnimation.h"

void registerKovrelViewPane()
{
    // The handlers set in here hold the host by reference, so it must outlive them.
    setViewPaneFactory(ViewPane::Model3D, [](ViewHost& host, QWidget* parent) -> QWidget* {
        auto* view = new CKovrelView(&host, parent);
        // The stored viewing angle, held to the trackbar's range.
        view->setViewingAngle(std::clamp(iModelViewParsSlide, 0, 100));
        view->setupCamera();
        // "View Setup..." shows the Display Settings window.
        host.setCommandHandler(32911, [&host] {
            // A null window leaves the command without effect.
            if (QWidget* window = host.toolWindow(285)) {
                window->show();
                // Showing a window that is already visible does not bring it forward, hence the
                // raise and activation.
                window->raise();
                window->activateWindow();
            }
        });
        // Mo&ve/Rotate Model by Dragging.
        host.setCommandHandler(33020, [&host] { toggleMoveRotateMode(&host); });
        installReferenceModelCommands(host);
        host.setCommandHandler(32809, [&host] { onChangeModelCoordinates(&host); });
        return view;
    });
    registerModelViewToolWindows();
    setSizeSetDialog(runSetScaleDialog);
    setCoordinatesWizard([](QWidget* parent) {
        // Read at each call, not at registration, so the wizard gets the model current then;
        // without one nothing opens.
        if (g_pGFdoc != nullptr && g_pGFdoc->model != nullptr)
            runCoordinatesWizard(*g_pGFdoc->model, parent);
    });
}

void registerModelViewToolWindows()
{
    setToolWindowFactory(176, [](ViewHost& host, QWidget* parent) -> QWidget* {
        return new CModelEditToolDialog(&host, parent);
    });
    setToolWindowFactory(206, [](ViewHost& host, QWidget* parent) -> QWidget* {
        return new CEdgeSubdivDialog(&host, parent);
    });
    setToolWindowFactory(285, [](ViewHost&, QWidget* parent) -> QWidget* {
        auto* dialog = new CRenderSettingDialog(nullptr, parent);
        // Fills the dialog from the options before the caller receives it.
        dialog->loadFromOptions();
        return dialog;
    });
    setToolWindowFactory(347, [](ViewHost& host, QWidget* parent) -> QWidget* {
        return new CUnfoldAnimationDialog(&host, parent);
    });
}
