#pragma once

// How the two views and the tool windows reach the main window, and how the main window gets
// its two panes. The main window implements ViewHost; the views find it through viewHost().
//
//   - update hints travel on one signal, viewSignals().updateHint(hint, sender);
//   - refresh requests of the model code (CoreUi::refresh) arrive on viewSignals().refreshRequested;
//   - the left (3D) and right (2D) panes are made by the factories installed with
//     setViewPaneFactory(); without one a pane is a plain QWidget.

#include <QMetaType>
#include <QObject>
#include <functional>

#include "core/hooks/CoreUi.h"

class CHalfEdge;
Q_DECLARE_OPAQUE_POINTER(CHalfEdge*)
class QAction;
class QMenu;
class QWidget;

// The update-hint numbers that every view understands.
namespace UpdateHint {
constexpr int Redraw = 0;         // repaint; caches stay
constexpr int ResetCamera = 3;    // the 3D view's camera back to its start values
constexpr int FitAll = 4;         // the 2D view fits the whole pattern into the window
constexpr int LayoutChanged = 5;  // page settings or layout changed
constexpr int PatternChanged = 6; // a new pattern was made (unfold)
constexpr int ForgetPicks = 13;   // the 3D view drops its picked and hovered elements
constexpr int ForgetSelection = 15; // as ForgetPicks, and the 3D camera is set up again
constexpr int NewDocument = 1000; // new model or pattern: textures, camera, tools and pages reset
} // namespace UpdateHint

class ViewSignals : public QObject {
    Q_OBJECT
public:
    // Sends `hint` to every view. `sender` is the view that caused it (null: the main window);
    // a view may skip work for hints it sent itself.
    void sendHint(int hint, QWidget* sender = nullptr) { emit updateHint(hint, sender); }
    void requestRefresh(RefreshTarget target) { emit refreshRequested(target); }
    // The 3D view hovers another model edge in the join/split tool: the pattern view shows the
    // part edge of this half-edge (null: none) as its hover edge.
    void sendHoverEdge(CHalfEdge* halfEdge) { emit hoverEdgeChanged(halfEdge); }

signals:
    void updateHint(int hint, QWidget* sender);
    void refreshRequested(RefreshTarget target);
    void hoverEdgeChanged(CHalfEdge* halfEdge);
};

// The one hub of update hints and refresh requests of the program.
ViewSignals& viewSignals();

// What the main window offers to the views and the tool windows.
class ViewHost {
public:
    virtual ~ViewHost() = default;

    // The main window (parent of dialogs and message boxes).
    virtual QWidget* mainWindow() = 0;
    // The pane widgets: 0 the left (3D) pane, 1 the right (2D) pane; null before they exist.
    virtual QWidget* pane(int index) = 0;
    // Rewrites both status bar panes for the current document and tool (the idle message).
    virtual void refreshStatusBar() = 0;
    // Shows a command's prompt (the first line of its string) in the message pane.
    virtual void showCommandPrompt(int commandId) = 0;
    // The command's action (objectName "cmd_<id>"), shared by menus, toolbars and keys; null
    // for an unknown id. Views put these into their own context menus.
    virtual QAction* commandAction(int commandId) = 0;
    // Runs a command as a menu click would: only when its enabling rule allows it. Returns
    // whether it ran.
    virtual bool runCommand(int commandId) = 0;
    // A context menu of the main window's resources (119: the 2D tools and grouping).
    virtual QMenu* contextMenu(int menuId) = 0;
    // A tool window by its template id (101 object list, 288 part list, ...); null when unknown.
    virtual QWidget* toolWindow(int templateId) = 0;
    // Installs the handler of a command (replacing an earlier one). The handler runs only while
    // the command's enabling rule allows it.
    virtual void setCommandHandler(int commandId, std::function<void()> handler) = 0;
};

// The main window's host; null while no main window exists.
ViewHost* viewHost();
void setViewHost(ViewHost* host);

// The two panes of the main window's splitter.
enum class ViewPane { Model3D = 0, Pattern2D = 1 };
// Makes one pane widget as a child of `parent`.
using ViewPaneFactory = std::function<QWidget*(ViewHost& host, QWidget* parent)>;
// Installs the factory of a pane; an empty function restores the plain default.
void setViewPaneFactory(ViewPane pane, ViewPaneFactory factory);
// Makes the pane with its installed factory, or a plain QWidget when none is installed.
QWidget* createViewPane(ViewPane pane, ViewHost& host, QWidget* parent);

// The ten tool windows of the main window are made hidden when it is created, each by the
// factory installed for its template id (101, 288, 102, 285, 347, 479, 296, 206, 176, 293), or
// as an empty placeholder dialog when none is installed.
using ToolWindowFactory = std::function<QWidget*(ViewHost& host, QWidget* parent)>;
void setToolWindowFactory(int templateId, ToolWindowFactory factory);
// The installed factory of a template id, or an empty function.
ToolWindowFactory toolWindowFactory(int templateId);
