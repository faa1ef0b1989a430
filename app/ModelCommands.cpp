// The commands of the 3D side: the 3D tools and edge selection methods, the model edits before
// unfolding, the display switches of the 3D view, its tool windows and the folding animation.

#include <QApplication>
#include <QListWidget>

#include "app/CommandHandlers.h"
#include "app/MainWindow.h"
#include "app/ObjectListWindow.h"
#include "app/TextureWindow.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"
#include "patternview/ui/VuzovuduView.h"
#include "view3d/RenderSettingDialog.h"
#include "view3d/UnfoldAnimation.h"

namespace {

constexpr int kSubdivideWindow = 206;
constexpr int kModelEditWindow = 176;

void hideWindow(CMainFrame& frame, int id)
{
    if (QWidget* window = frame.toolWindow(id))
        window->hide();
}

void showWindow(CMainFrame& frame, int id)
{
    if (QWidget* window = frame.toolWindow(id)) {
        window->show();
        window->raise();
    }
}

// The Display Settings window shows the display globals again.
void refreshDisplaySettings(CMainFrame& frame)
{
    if (auto* window = qobject_cast<CRenderSettingDialog*>(frame.toolWindow(285))) {
        window->loadFromOptions();
        window->update();
    }
}

CModel* currentModel()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->model : nullptr;
}

// The model about to be edited: the opened model's undo step is copied first.
CModel* modelForEdit()
{
    g_pGFdoc->prepare3DEdit();
    return currentModel();
}

// Every 3D edit before unfolding ends with its undo step (which marks the document).
void recordModelEdit(CMainFrame& frame)
{
    frame.updateAllViews(UpdateHint::Redraw);
    g_pGFdoc->push3DUndo();
}

void switchCutLineTool(CMainFrame& frame, int tool, bool repaint)
{
    hideWindow(frame, kSubdivideWindow);
    hideWindow(frame, kModelEditWindow);
    g_modelEditMode = g_modelEditMode == tool ? 0 : tool;
    frame.refreshStatusBar();
    if (repaint)
        frame.updateAllViews(UpdateHint::ForgetPicks);
}

void toggleScaleTool(CMainFrame& frame)
{
    if (g_modelEditMode == 5) {
        g_modelEditMode = g_pGFdoc != nullptr && g_pGFdoc->pattern != nullptr ? 0 : 1;
    } else {
        showMessage(504, MsgButtons::Ok, MsgIcon::Information);
        hideWindow(frame, kSubdivideWindow);
        hideWindow(frame, kModelEditWindow);
        g_modelEditMode = 5;
    }
    frame.updateAllViews(UpdateHint::ForgetPicks);
    frame.refreshStatusBar();
}

void invertTextureCoordinate(CMainFrame& frame, char which)
{
    modelForEdit()->toggleTextureFlip(which);
    recordModelEdit(frame);
}

void setEveryEdgeKind(unsigned kind)
{
    for (CModelObject* object : modelForEdit()->objects)
        for (CEdge* edge : object->edges)
            edge->kind = kind;
}

void joinIsolatedEdgesCommand(CMainFrame& frame)
{
    g_pGFdoc->clear3DUndo();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    currentModel()->joinIsolatedEdges(true);
    QApplication::restoreOverrideCursor();
    frame.updateAllViews(UpdateHint::Redraw);
}

void showObjectList(CMainFrame& frame)
{
    auto* window = qobject_cast<CObjectListDialog*>(frame.toolWindow(101));
    if (window == nullptr)
        return;
    window->prepareForShow();
    window->updateList();
    showWindow(frame, 101);
}

void showTextureSettings(CMainFrame& frame)
{
    CModel* model = currentModel();
    if (model->materials.empty()) {
        showMessage(298, MsgButtons::Ok);
        return;
    }
    if (viewerMode && g_pGFdoc->lockState > 1) {
        showMessage(175, MsgButtons::Ok);
        return;
    }
    auto* window = qobject_cast<CMaterialListDialog*>(frame.toolWindow(102));
    if (window == nullptr)
        return;
    window->prepareForShow();
    window->updateList();
    showWindow(frame, 102);
    if (window->list()->count() > 0) {
        window->list()->setCurrentRow(0);
        window->list()->item(0)->setSelected(true);
        window->OnSelChangeMaterial();
    }
}

void toggleAnimation(CMainFrame& frame)
{
    auto* window = qobject_cast<CUnfoldAnimationDialog*>(frame.toolWindow(347));
    GFdoc* doc = g_pGFdoc;
    if (doc->animationActive) {
        hideWindow(frame, 347);
        if (window != nullptr) {
            window->endAnimation();
        } else {
            g_editMode = 1;
            doc->animationActive = false;
        }
        frame.updateAllViews(UpdateHint::Redraw);
        return;
    }
    g_modelEditMode = 0;
    g_editMode = 0;
    if (CVuzovuduView* view = CVuzovuduView::instance())
        view->state().resetEditState(true);
    else
        doc->clearSelection(false);
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    if (window == nullptr)
        return;
    showWindow(frame, 347);
    window->beginAnimation();
    frame.updateAllViews(UpdateHint::Redraw);
}

} // namespace

void installModelCommands(CMainFrame& frame)
{
    // 3D tools and edge selection.
    frame.setCommandHandler(32813, [&frame] { switchCutLineTool(frame, 1, true); });
    frame.setCommandHandler(32814, [&frame] { switchCutLineTool(frame, 2, false); });
    frame.setCommandHandler(32823, [&frame] {
        hideWindow(frame, kModelEditWindow);
        g_modelEditMode = 3;
        g_edgeSelectMethod = 0;
        frame.updateAllViews(UpdateHint::Redraw);
        showWindow(frame, kSubdivideWindow);
        frame.refreshStatusBar();
    });
    frame.setCommandHandler(32836, [&frame] {
        hideWindow(frame, kSubdivideWindow);
        g_modelEditMode = 4;
        frame.updateAllViews(UpdateHint::ForgetPicks);
        showWindow(frame, kModelEditWindow);
        frame.refreshStatusBar();
    });
    frame.setCommandHandler(33014, [&frame] { toggleScaleTool(frame); });
    for (const auto& [command, method] : {std::pair{32828, 0}, std::pair{32830, 1}})
        frame.setCommandHandler(command, [&frame, method = method] {
            g_edgeSelectMethod = method;
            frame.refreshStatusBar();
            frame.updateAllViews(UpdateHint::ForgetPicks);
        });
    frame.setCommandHandler(32819, [] { g_selectSymmetricEdges = !g_selectSymmetricEdges; });

    // Model edits before unfolding.
    frame.setCommandHandler(32869, [&frame] { invertTextureCoordinate(frame, 'u'); });
    frame.setCommandHandler(32868, [&frame] { invertTextureCoordinate(frame, 'v'); });
    frame.setCommandHandler(32784, [&frame] {
        modelForEdit()->invertFaces(false);
        recordModelEdit(frame);
    });
    frame.setCommandHandler(32850, [&frame] {
        modelForEdit()->resetEdgeMarks();
        recordModelEdit(frame);
    });
    frame.setCommandHandler(32936, [&frame] {
        setEveryEdgeKind(1);
        recordModelEdit(frame);
    });
    frame.setCommandHandler(32875, [&frame] { joinIsolatedEdgesCommand(frame); });

    // Display switches.
    frame.setCommandHandler(32779, [&frame] {
        g_lightingOn = !g_lightingOn;
        refreshDisplaySettings(frame);
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32837, [&frame] {
        g_faceDrawMode = g_faceDrawMode == 0 ? 1 : 0;
        refreshDisplaySettings(frame);
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32825, [&frame] {
        g_showFaces = !g_showFaces;
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32958, [&frame] {
        bShowAssembledSizeOnScreen = !bShowAssembledSizeOnScreen;
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32954, [&frame] {
        g_foldLineEmphasis = !g_foldLineEmphasis;
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32843, [&frame] {
        iPartsSeparateIndex = iPartsSeparateIndex == 0 ? 3 : 0;
        currentModel()->updateDisplayPositions();
        refreshDisplaySettings(frame);
        frame.updateAllViews(UpdateHint::Redraw);
    });
    frame.setCommandHandler(32857, [&frame] {
        frame.updateAllViews(UpdateHint::ResetCamera);
        if (viewerMode)
            frame.updateAllViews(UpdateHint::FitAll);
    });

    // Tool windows.
    frame.setCommandHandler(32832, [&frame] { showObjectList(frame); });
    frame.setCommandHandler(32912, [&frame] { showWindow(frame, 288); });
    frame.setCommandHandler(32833, [&frame] { showTextureSettings(frame); });

    // The folding animation.
    frame.setCommandHandler(32953, [&frame] { toggleAnimation(frame); });
}

void registerModelToolWindows()
{
    setToolWindowFactory(101, [](ViewHost& host, QWidget* parent) -> QWidget* {
        return new CObjectListDialog(&host, parent);
    });
    setToolWindowFactory(102, [](ViewHost& host, QWidget* parent) -> QWidget* {
        return new CMaterialListDialog(&host, parent);
    });
}
