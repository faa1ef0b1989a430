/*
 * Registers two command handlers that each run a print dialog and redraw the views when it returns
 * true.
 */
#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/ui/ViewHost.h"
#include "output/ui/PrintSettingsCommands.h"

void installPrintSettingsCommands(CMainFrame& frame)
{
    frame.setCommandHandler(32773, [&frame] {
        if (!runPrintSettings(&frame)) return;
        // With no document open there is no paper to copy.
        if (g_pGFdoc) copyPaperToOptions(g_pGFdoc->settings.paper);
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32883, [&frame] {
        if (runRegistrationMarkSettings(&frame)) frame.updateAllViews(UpdateHint::Redraw);
    });
}
