#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/PartOperations.h"
#include "patternview/ui/EdgeMergeDialog.h"
#include "patternview/ui/FlapToolWindow.h"
#include "patternview/ui/VuzovuduView.h"
#include "view3d/KovrelView.h"

namespace {

// The pattern view's state, or a detached one while the window has no pattern view.
PatternViewState& patternView()
{
    if (CVuzovuduView* view = CVuzovuduView::instance())
        return view->state();
    static PatternViewState detached;
    return detached;
}

} // namespace

void installPartCommands(CMainFrame& frame)
{
    const std::pair<int, int> alignments[] = {{32937, kAlignLeft},    {32938, kAlignRight},   {32939, kAlignTop},
                                              {32940, kAlignBottom},  {32946, kAlignCentreX}, {32947, kAlignCentreY}};
    for (const auto& [command, alignment] : alignments)
        frame.setCommandHandler(command, [mode = alignment] { alignSelected(patternView(), mode); });
    frame.setCommandHandler(33004, [] { distributeSelected(patternView(), true); });
    frame.setCommandHandler(33005, [] { distributeSelected(patternView(), false); });
    frame.setCommandHandler(32941, [] { rotateSelected90(patternView(), 0); });
    frame.setCommandHandler(32942, [] { rotateSelected90(patternView(), 1); });
    frame.setCommandHandler(33011, [] { flipSelectedPartsCommand(patternView()); });
    frame.setCommandHandler(32899, [&frame] { joinNearbyEdgesCommand(patternView(), frame.mainWindow()); });
    // The 2D tools: the pattern view and the tool windows follow the tool number (the part
    // list window shows for 6). In viewer mode only 6 and 8 are taken.
    const std::pair<int, int> tools[] = {{32829, 1}, {32812, 2}, {32826, 3}, {32839, 4},
                                         {32851, 5}, {32858, 6}, {32879, 7}, {32944, 8}};
    for (const auto& [command, tool] : tools)
        frame.setCommandHandler(command, [&frame, mode = tool] {
            if (viewerMode && mode != 6 && mode != 8)
                return;
            // Flaps chosen again while active switches its window between Position and Shape.
            if (mode == 2 && g_editMode == 2)
                if (auto* flaps = qobject_cast<CFlapToolDialog*>(frame.toolWindow(293))) {
                    flaps->toggleSubMode();
                    return;
                }
            g_editMode = mode;
            viewSignals().requestRefresh(RefreshTarget::EditMode);
            frame.refreshStatusBar();
        });
    // Unit of Length: the flap window's height follows.
    for (const auto& [command, unitId] : {std::pair{32962, 0}, std::pair{32964, 1}})
        frame.setCommandHandler(command, [&frame, unit = unitId] {
            if (iLengthUnitID == unit)
                return;
            iLengthUnitID = unit;
            if (auto* flaps = qobject_cast<CFlapToolDialog*>(frame.toolWindow(293)))
                flaps->shapePanel()->convertHeightUnit();
            frame.refreshStatusBar();
            frame.updateAllViews(0);
        });
    frame.setCommandHandler(32802, [&frame] {
        auto* view3d = qobject_cast<CKovrelView*>(frame.pane(0));
        if (view3d)
            view3d->clearPickState();
        mirrorModelAndPatternCommand(patternView());
        // The model moved to the other side of the mirror plane: the camera looks at it again,
        // as after undoing a mirror.
        frame.updateAllViews(3);
    });
}
