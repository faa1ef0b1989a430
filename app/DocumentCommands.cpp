#include <QUrl>

#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"

namespace {

// Undo and Redo end the same way: the views drop their tool state, then recount the pages after
// restored vertex positions or reset the camera after a mirror; objects or materials that came or
// went (a merge, a texture layout) reach the views as a new document.
void afterUndoStep(CMainFrame& frame, UndoResult result)
{
    frame.updateAllViews(8);
    if (result == UndoResult::PositionsRestored)
        frame.updateAllViews(UpdateHint::LayoutChanged);
    else if (result == UndoResult::Mirrored)
        frame.updateAllViews(3);
    else if (result == UndoResult::ModelReplaced)
        viewSignals().sendHint(UpdateHint::NewDocument);
    frame.refreshStatusBar();
}

} // namespace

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
    frame.setCommandHandler(32849, [&frame] {
        if (g_pGFdoc != nullptr)
            afterUndoStep(frame, g_pGFdoc->undo());
    });
    frame.setCommandHandler(57644, [&frame] {
        if (g_pGFdoc != nullptr)
            afterUndoStep(frame, g_pGFdoc->redo());
    });
    // How to Create Your Own Avatar Model: the help page in the default browser.
    frame.setCommandHandler(33022, [] {
        const std::string page = "overview-3d-data-to-paper-craft/how_to_use_reference_model.html#advanced";
        openProductPage(productPageUrl(page));
    });
}
