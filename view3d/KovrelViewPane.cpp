#include "view3d/KovrelViewPane.h"

#include <algorithm>

#include "core/Options.h"
#include "core/ui/ViewHost.h"
#include "view3d/KovrelView.h"
#include "view3d/RenderSettingDialog.h"

void registerKovrelViewPane()
{
    setViewPaneFactory(ViewPane::Model3D, [](ViewHost& host, QWidget* parent) -> QWidget* {
        auto* view = new CKovrelView(&host, parent);
        // The stored viewing angle, held to the trackbar's range.
        view->setViewingAngle(std::clamp(iModelViewParsSlide, 0, 100));
        view->setupCamera();
        return view;
    });
    setToolWindowFactory(285, [](ViewHost&, QWidget* parent) -> QWidget* {
        auto* dialog = new CRenderSettingDialog(nullptr, parent);
        dialog->loadFromOptions();
        return dialog;
    });
}
