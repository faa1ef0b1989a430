/*
 * Connects the command numbers for export, clipboard copy, PDF and printing to the functions that
 * carry them out. The handlers read g_pGFdoc when a command runs, not when it is installed, so
 * they act on the document current at that moment. They hold `frame` by reference, so it has to
 * outlive them.
 */
#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "output/ui/CuttingExportCommand.h"
#include "output/ui/PatternExportCommands.h"
#include "output/ui/PatternPrinting.h"
#include "output/ui/PrintToPdfCommand.h"

void installOutputCommands(CMainFrame& frame)
{
    // This command and the next share one function and differ only in its last argument.
    frame.setCommandHandler(32824, [&frame] { exportPatternCommand(&frame, g_pGFdoc, false); });
    frame.setCommandHandler(32893, [&frame] { exportPatternCommand(&frame, g_pGFdoc, true); });
    frame.setCommandHandler(32799, [&frame] { copyPatternToClipboardCommand(&frame, g_pGFdoc); });
    frame.setCommandHandler(32896, [&frame] { exportModelForTextureEditingCommand(&frame, g_pGFdoc); });
    frame.setCommandHandler(32943, [&frame] { exportDxfForCuttingCommand(&frame, g_pGFdoc); });
    frame.setCommandHandler(32955, [&frame] { printToPdfCommand(&frame, g_pGFdoc); });
    // Printing and its preview draw the pattern flat: a running folding animation ends first.
    frame.setCommandHandler(57607, [&frame] {
        frame.document().stopAnimation();
        printPattern(&frame, g_pGFdoc);
    });
    // Does the same as 57607.
    frame.setCommandHandler(57608, [&frame] {
        frame.document().stopAnimation();
        printPattern(&frame, g_pGFdoc);
    });
    frame.setCommandHandler(57609, [&frame] {
        frame.document().stopAnimation();
        previewPattern(&frame, g_pGFdoc);
    });
}
