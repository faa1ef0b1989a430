// Pattern and document commands of the main window: Scale Up and Down 10 %, Group, Ungroup,
// Select All, Zoom to Selected Objects and Fit All to Window.

#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/ui/ViewHost.h"
#include "patternview/ViewCommands.h"
#include "patternview/ui/VuzovuduView.h"

namespace {

// Up multiplies and down divides by the same step, so one of each returns to the start apart from
// rounding: 2 becomes 2.2 and then 2 again.
constexpr double kScaleStep = 1.1;
constexpr double kLargestExtentMM = 50000.0;

// Switches the 2D tool as the tool commands do; viewer mode knows only 6 and 8.
void switchTool(CMainFrame& frame, int mode)
{
    // In viewer mode a request for 8 is kept and any other becomes 6, so Select All there ends in
    // tool 6 instead of 1.
    g_editMode = viewerMode ? (mode == 8 ? 8 : 6) : mode;
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    frame.refreshStatusBar();
}

// Appends the element (or the outermost group holding it) unless it is selected already.
void selectTopLevel(GFdoc& doc, TKelement* element)
{
    // Several members of one group lead to the same outermost owner; the `selected` test keeps it
    // from being added twice.
    TKelement* top = element ? element->topOwner() : nullptr;
    if (top && !top->selected) doc.addToSelection(top, true);
}

} // namespace

// Returns false when nothing was changed, which tells the caller to skip repainting and undo.
bool scalePatternStep(bool up)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->model) return false;
    const double s = doc->modelScale;
    if (up) {
        const qvx::Vec3 extent = doc->model->boxMax - doc->model->boxMin;
        // Only growing is limited. An extent of 100 units at scale 450 would reach 49,500 mm and
        // passes; at 460 it would reach 50,600 mm and is refused.
        for (double d : {extent.x, extent.y, extent.z})
            if (d * s * kScaleStep > kLargestExtentMM) return false;
    }
    if (!doc->pattern) {
        doc->modelScale = up ? s * kScaleStep : s / kScaleStep;
        return true;
    }
    const double p = doc->pattern->patternScale;
    // scale() takes a relative factor, so the new scale is divided by the old one: from 2 up to
    // 2.2 gives 1.1, while a step down gives about 0.909.
    const double factor = (up ? p * kScaleStep : p / kScaleStep) / p;
    doc->pattern->scale(factor, true, false);
    // Copied back from the pattern, so both scales agree afterwards even if they differed before.
    doc->modelScale = doc->pattern->patternScale;
    return true;
}

void selectAllElements(GFdoc& doc)
{
    if (!doc.pattern) return;
    // Cleared first, so the selection follows the order of the loops below: images behind, images
    // in front, texts, parts.
    doc.clearSelection(true);
    CPattern& pattern = *doc.pattern;
    for (TKimage* image : pattern.imagesBehind) selectTopLevel(doc, image);
    for (TKimage* image : pattern.imagesInFront) selectTopLevel(doc, image);
    for (TKstring* text : pattern.texts) selectTopLevel(doc, text);
    for (TKpart* part : pattern.parts) selectTopLevel(doc, part);
}

void installPatternCommands(CMainFrame& frame)
{
    for (const auto& [command, upward] : {std::pair{32889, true}, std::pair{32890, false}}) {
        frame.setCommandHandler(command, [&frame, up = upward] {
            if (!scalePatternStep(up)) return;
            GFdoc* doc = g_pGFdoc;
            // Without a pattern only the model scale changed: the views repaint and no undo state
            // is pushed.
            if (!doc->pattern) {
                frame.updateAllViews(0);
                return;
            }
            frame.updateAllViews(5);
            frame.updateAllViews(0);
            doc->pushUndo(0);
            frame.refreshStatusBar();
        });
    }
    frame.setCommandHandler(32950, [&frame] {
        GFdoc* doc = g_pGFdoc;
        if (!doc) return;
        doc->groupSelection();
        doc->pushUndo(0);
        frame.updateAllViews(0);
    });
    frame.setCommandHandler(32951, [&frame] {
        GFdoc* doc = g_pGFdoc;
        if (!doc) return;
        doc->ungroupSelection();
        doc->pushUndo(0);
        frame.updateAllViews(0);
    });
    frame.setCommandHandler(33007, [] {
        if (CVuzovuduView* view = CVuzovuduView::instance()) zoomToSelection(view->state());
    });
    frame.setCommandHandler(33008, [&frame] {
        // The tool changes first, so that views reacting to the switch have done so before the
        // elements are selected.
        switchTool(frame, 1);
        if (g_pGFdoc) selectAllElements(*g_pGFdoc);
        frame.updateAllViews(0);
    });
    frame.setCommandHandler(32816, [&frame] { frame.updateAllViews(4); });
}
