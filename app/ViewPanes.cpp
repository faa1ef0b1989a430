#include "app/ViewPanes.h"

#include "app/CommandHandlers.h"

// Each view library offers one registration function; it is called when the library is part
// of the build.
#if __has_include("view3d/KovrelViewPane.h")
#include "view3d/KovrelViewPane.h"
#define PLIVOTA_HAVE_VIEW3D 1
#endif
#if __has_include("patternview/ui/VuzovuduViewPane.h")
#include "patternview/ui/VuzovuduViewPane.h"
#define PLIVOTA_HAVE_PATTERNVIEW 1
#endif
#if defined(PLIVOTA_HAVE_VIEW3D) && defined(PLIVOTA_HAVE_PATTERNVIEW)
#include "core/ui/ViewHost.h"
#include "patternview/PatternGestures.h"
#include "view3d/KovrelView.h"
#endif

void installProgramViews()
{
#ifdef PLIVOTA_HAVE_VIEW3D
    registerKovrelViewPane();
#endif
#ifdef PLIVOTA_HAVE_PATTERNVIEW
    registerVuzovuduViewPane();
#endif
    registerModelToolWindows();
#if defined(PLIVOTA_HAVE_VIEW3D) && defined(PLIVOTA_HAVE_PATTERNVIEW)
    // A face checked in the pattern turns the model towards it.
    setFaceCheckGlide([](double rotationX, double rotationY) {
        if (ViewHost* host = viewHost())
            if (auto* view = dynamic_cast<CKovrelView*>(host->pane(0)))
                view->glideRotationTo(rotationX, rotationY);
    });
#endif
}

void installProgramToolWindows()
{
#ifdef PLIVOTA_HAVE_VIEW3D
    registerModelViewToolWindows();
#endif
#ifdef PLIVOTA_HAVE_PATTERNVIEW
    registerPatternToolWindows();
#endif
    registerModelToolWindows();
}
