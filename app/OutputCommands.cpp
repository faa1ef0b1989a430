#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "core/Document.h"
#include "output/ui/CuttingExportCommand.h"

void installOutputCommands(CMainFrame& frame)
{
    frame.setCommandHandler(32943, [&frame] { exportDxfForCuttingCommand(&frame, g_pGFdoc); });
}
