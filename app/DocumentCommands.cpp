#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/ShellState.h"
#include "core/ui/ViewHost.h"

void installDocumentCommands(CMainFrame& frame)
{
    frame.setCommandHandler(57601, [&frame] { frame.document().onFileOpen(); });
    frame.setCommandHandler(32772, [&frame] {
        g_showFaces = !g_showFaces;
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32771, [&frame] {
        g_showEdges = !g_showEdges;
        frame.updateAllViews(UpdateHint::Redraw);
    });
}
