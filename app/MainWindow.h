#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

#include "app/CommandRules.h"
#include "app/CommandTable.h"
#include "core/settings/Options.h"
#include "core/ui/ViewHost.h"

class CKovrelDoc;
class QAction;
class QCheckBox;
class QDockWidget;
class QLabel;
class StatusMessagePane;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTimer;
class QToolBar;

// The designer's main window: menus, toolbars, the Unfold and Display Options bars, the status
// bar, the splitter with the 3D view on the left and the 2D view on the right, and the hidden
// tool windows. Every command is one QAction (objectName "cmd_<id>") whose enabled and checked
// state follows the pure rules of CommandRules.h.
class CMainFrame : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // ---- ViewHost
    QWidget* mainWindow() override { return this; }
    QWidget* pane(int index) override;
    void refreshStatusBar() override;
    void showCommandPrompt(int commandId) override;
    QAction* commandAction(int commandId) override;
    bool runCommand(int commandId) override;
    QMenu* contextMenu(int menuId) override;
    QWidget* toolWindow(int templateId) override;
    void setCommandHandler(int commandId, std::function<void()> handler) override;

    // ---- commands
    // Replaces the enabling rule of a command (the table's rule otherwise).
    void setCommandRule(int commandId, std::function<bool(const CommandState&)> rule);
    // Whether the command's rule allows it now.
    bool commandEnabled(int commandId) const;
    // Brings every action, bar control and the status bar up to date with the program's state.
    void updateCommandStates();

    // ---- views
    // Sends an update hint to both views.
    void updateAllViews(int hint);
    // Lays the splitter out with the 3D pane at `ratio` of its width (0 2D only, 1 3D only).
    void applySplitRatio(double ratio);
    QSplitter* splitter() const { return splitter_; }

    // ---- bars
    QToolBar* toolBar(int barId) const;
    QDockWidget* dialogBar(int barId) const;

    AppSettingsHost& settingsHost() { return settingsHost_; }

    // ---- document
    CKovrelDoc& document() { return *document_; }
    // "<title> - Plivota Doderore 6", or the product name alone before a file was opened.
    void updateTitle();
    // Switches viewer mode (the bars follow through the viewer-mode hook).
    void setViewerMode(bool on);
    // The Switch to Viewer Mode command: hides the tool windows, stops the animation and the
    // file watch, then enters viewer mode, or leaves it unless the document is locked.
    void switchViewerMode();
    // Hides the ten tool windows, stops the file watch and the animation, 2D tool 1.
    void closeToolWindowsAndStop();
    // Restarts the program with the current document after the save question; false when the
    // question was cancelled (nothing changes then).
    bool restartProgram();
    // Builds the user shortcut table from the nine user shortcuts (after loading or editing them).
    void rebuildUserAccelerators();
    // The clean state after a new document became current: tool windows hidden, the watch
    // stopped, lists refilled, tools reset, guide lines centred on the first page, hint 1000.
    void resetForNewDocument();
    // While a file is opened (`path` not empty) the status bar names it and a note covers the
    // views: the document they would show is the one the open replaces, not the one its questions
    // are about. "" ends it and shows the current document again.
    void showOpeningFile(const std::string& path);
    // Timer 101: the watch on the source model file (started by the reload command).
    QTimer* watchTimer() const { return watchTimer_; }
    // One tick of the watch: reloads the source model (not interactively) when its file is newer
    // than when it was read. Skipped in viewer mode and while a modal dialog, a command or
    // another reload runs (the tick then comes again).
    void watchTick();

    // ---- window placement and bar layout
    // Applies the stored placement ("Window"/"Placement") unless `ignoreStored`; returns the
    // show state to use (1 normal, 3 maximised).
    int restorePlacement(bool ignoreStored);
    // Restores the stored bar layout, or puts the default one in place and stores it.
    void restoreBarLayout(bool shiftHeld);
    // Viewer bar shown and the four designer bars hidden, or the other way round.
    void showViewerBars(bool viewer);
    void saveBarState(const char* section);
    bool restoreBarState(const char* section);
    // Writes the bar layout and the placement (not after "Reset to Default").
    void saveWindowState();
    // Writes the window state and the options; a settings file they could not be written to is
    // said once in the window's life.
    void saveSettings();

protected:
    // Keys for this window are tried against the user shortcuts before the standard ones.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createStatusBar();
    void createControlBars();
    void createSplitter();
    void createToolWindows();
    void installShellCommands();
    void installCommandHandlers();
    void fillRecentFiles(QMenu* fileMenu);
    void buildMenu(const std::vector<MenuEntry>& entries, QMenu* contextTarget);
    void onSplitterMoved();
    void unfoldButtonClicked();

    AppSettingsHost settingsHost_;
    bool unsavedSettingsTold_ = false;
    std::unique_ptr<CKovrelDoc> document_;
    QTimer* watchTimer_ = nullptr;
    int commandDepth_ = 0; // commands running (nested event loops included)
    int buttonImage_ = 20;
    std::vector<QAction*> recentActions_;
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
    std::map<int, std::function<bool(const CommandState&)>> rules_;
    std::map<int, QWidget*> toolWindows_;
    std::map<int, QToolBar*> toolBars_;
    std::map<int, QDockWidget*> dialogBars_;
    std::map<int, QCheckBox*> displayChecks_;
    QMenu* contextMenu119_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* panes_[2] = {nullptr, nullptr};
    StatusMessagePane* messagePane_ = nullptr;
    QLabel* sizePane_ = nullptr;
    QString openingText_;            // the status text while a file is opened, else empty
    int idleHintShown_ = -1;         // the idle hint the message pane shows; -1 while it shows another text
    QLabel* openingNote_ = nullptr;  // covers the views while a file is opened
    QPushButton* unfoldButton_ = nullptr;
    QCheckBox* unfoldAuto_ = nullptr;
    QSpinBox* thresholdSpin_ = nullptr;
    int thresholdShown_ = -1;
    QTimer* updateTimer_ = nullptr;
};
