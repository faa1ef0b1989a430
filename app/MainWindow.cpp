/*
 * Builds the main window and runs its commands, bars, panes, tool windows and document life cycle.
 * Menu entries, toolbar buttons and user shortcuts lead to runCommand, which checks the rule,
 * takes a waiting undo step and calls the handler registered for the number. A timer keeps
 * actions, boxes and the status bar in step with the global state, which the window shares with
 * the document and the views through g_pGFdoc, g_editMode and the options. Actions must exist
 * before the menus and bars that show them, and settings are saved both before a restart and on
 * closing.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <vector>

#include "app/AppDialogs.h"
#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/RecentFiles.h"
#include "app/SettingsSheet.h"
#include "app/SoftwareRendering.h"
#include "app/Startup.h"
#include "app/StatusPane.h"
#include "app/StatusText.h"
#include "app/ToolbarImages.h"
#include "app/UserShortcuts.h"
#include "app/WindowPlacement.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/settings/Options.h"
#include "core/settings/Paper.h"
#include "core/ui/OutsideText.h"
#include "platform/SettingsStore.h"
#include "platform/Strings.h"
#include "view3d/KovrelView.h"

namespace {

// The saved toolbar layouts of the two modes.
const char* const kDesignerBarState = "ControlBars\\DoderoreState";
const char* const kViewerBarState = "ControlBars\\ViewerState";
// The client size of the window at the first start (and with the stored placement ignored),
// made smaller on a screen that has not the room.
constexpr QSize kFirstClientSize(1200, 800);


QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The two halves of a command's string: the status-bar prompt and the tooltip.
std::pair<QString, QString> commandStrings(const CommandDef& def)
{
    // The string table has the first say; its text has the form "prompt\ntooltip".
    const std::string text = loadString(def.id);
    if (!text.empty()) {
        const auto nl = text.find('\n');
        // Without a line break the whole text serves as both prompt and tooltip.
        if (nl == std::string::npos) return {qs(text), qs(text)};
        return {qs(text.substr(0, nl)), qs(text.substr(nl + 1))};
    }
    QString tip = def.tooltip ? QString::fromUtf8(def.tooltip) : QString::fromUtf8(def.text);
    // The menu text loses its shortcut part and its mnemonic marks: "&Open\tCtrl+O" becomes
    // "Open".
    tip = tip.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    return {tip, tip};
}

// The menu text is looked up by the command's number in menu 108, with the table's own text handed
// over as well.
QString menuText(const CommandDef& def)
{
    return qs(loadControlText(108, def.id, def.text));
}

// A popup has no id of its own: its title is looked up by its English text in menu 108.
QString popupText(const MenuEntry& entry)
{
    return qs(loadControlText(108, -1, entry.text));
}

// The splitter keeps the 3D pane's share of its width when it is resized.
class CMySplitter : public QSplitter {
public:
    using QSplitter::QSplitter;
    // Called after each resize of the splitter. It may be empty, as it is until createSplitter
    // sets it.
    std::function<void()> onResized;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        // The base class has already laid out the panes, so the callback's sizes are the ones that
        // stay.
        if (onResized) onResized();
    }
};

// The threshold spin of the Display Options bar; its text field is the number edit 1052.
class ThresholdSpin : public QSpinBox {
public:
    // The fixed object names let other code find the spin and its inner edit by control number;
    // the limits come from the same constants as the option itself.
    explicit ThresholdSpin(QWidget* parent) : QSpinBox(parent)
    {
        setObjectName(QStringLiteral("ctl_1301"));
        lineEdit()->setObjectName(QStringLiteral("ctl_1052"));
        setRange(OptionLimits::flatEdgeAngleMin, OptionLimits::flatEdgeAngleMax);
    }
    QLineEdit* edit() const { return lineEdit(); }

    // The edit keeps what is typed (a decimal sign too): applying it takes a whole number from
    // 0 to 180 and refuses anything else by name.
    QValidator::State validate(QString& text, int&) const override
    {
        // Invalid makes the edit refuse the keystroke, so this caps the text at 32 characters;
        // Intermediate lets a wrong text stand until it is applied.
        if (text.size() > 32) return QValidator::Invalid;
        bool whole = !text.isEmpty();
        for (const QChar c : text)
            if (!c.isDigit()) whole = false;
        // "90" is Acceptable; "200", "12.5" and an empty text are Intermediate. The limit of three
        // characters is tested before toInt, so a long row of digits never reaches the conversion.
        return whole && text.size() <= 3 && text.toInt() <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }

protected:
    // The spin box puts its value back into the edit as the focus leaves; a text it cannot take
    // stays for its refusal and correction instead.
    void focusOutEvent(QFocusEvent* event) override
    {
        // Text, selection and cursor are read before the base class runs, because its handling may
        // replace all three.
        QLineEdit* edit = lineEdit();
        const QString typed = edit->text();
        const int selectedFrom = edit->selectionStart();
        const int selected = edit->selectionLength();
        const int cursor = edit->cursorPosition();
        QSpinBox::focusOutEvent(event);
        // validate takes its arguments by reference, so it gets a copy and "typed" stays as it
        // was.
        QString checked = typed;
        int at = 0;
        // The base class's result stands for an empty text, for a valid one and where nothing
        // changed. Otherwise, with a value of 45 and "12.5" typed, the edit would fall back to 45
        // and the typed text would be lost before it could be refused.
        if (typed.trimmed().isEmpty() || validate(checked, at) == QValidator::Acceptable || edit->text() == typed) return;
        // The text as it was, with its selection (a refusal selects it for correction).
        edit->setText(typed);
        // selectionStart returns -1 when nothing was selected; then only the cursor is put back.
        if (selectedFrom >= 0) edit->setSelection(selectedFrom, selected);
        else edit->setCursorPosition(cursor);
    }
};

// A tool window's template number and its English title. The title is used only for the plain
// dialog that createToolWindows makes when no factory supplies the window.
struct ToolWindowDef {
    int templateId;
    const char* title;
};
// In the order the main window creates them.
const ToolWindowDef kToolWindows[] = {
    {101, "Object List"},
    {288, "Part List"},
    {102, "Texture Configuration"},
    {285, "Display Settings"},
    {347, "Folding/Unfolding Animation"},
    {479, "Find Text"},
    {296, "Edge Color"},
    {206, "Divide edges and make them smooth"},
    {176, "Model Edit"},
    {293, "Edit Flaps"},
};

} // namespace

// The order of the steps matters. The view host and the document are set before the panes are
// created, the actions before the menus and bars that contain them, and the tool windows before
// the command handlers. The application-wide event filter comes after the splitter and the opening
// note, because eventFilter uses both.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainframe"));
    // Options are loaded before the panes and bars are built.
    loadAppSettings(&settingsHost_);
    setWindowTitle(qs(loadString(57344)));
    setViewHost(this);
    document_ = std::make_unique<CKovrelDoc>(this);
    // The timer is only set up here, with one tick a second; it is not started in the constructor.
    watchTimer_ = new QTimer(this);
    watchTimer_->setObjectName(QStringLiteral("timer_101"));
    watchTimer_->setInterval(1000);
    connect(watchTimer_, &QTimer::timeout, this, &CMainFrame::watchTick);

    createActions();
    createMenus();
    createStatusBar();
    createControlBars();
    createSplitter();
    createToolWindows();
    installShellCommands();
    installCommandHandlers();
    setAcceptDrops(true);
    qApp->installEventFilter(this);

    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::StatusBar) refreshStatusBar();
        if (target == RefreshTarget::EditMode) updateCommandStates();
    });

    // Menus and bars follow the state while the program is idle.
    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(200);
    connect(updateTimer_, &QTimer::timeout, this, &CMainFrame::updateCommandStates);
    updateTimer_->start();

    resize(kFirstClientSize);
    // The toolbar size is kept with the options (after the layout rule compared it).
    iToolbarSize = buttonImage_;
    updateCommandStates();
    refreshStatusBar();
}

CMainFrame::~CMainFrame()
{
    // The views go first: they may still look at the document while they are destroyed.
    delete splitter_;
    // applySplitRatio tests this pointer and does nothing once it is null.
    splitter_ = nullptr;
    document_.reset();
    // The host is cleared only if it is still this window, so another window that has registered
    // itself keeps its place.
    if (viewHost() == this) setViewHost(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CMainFrame::createActions()
{
    // emplace keeps the first key found for a command. Further accelerators of the same command do
    // not become shortcuts of its action.
    std::map<int, int> keys;
    for (const AcceleratorDef& accel : acceleratorTable())
        if (!isUnhandledAccelerator(accel.commandId)) keys.emplace(accel.commandId, accel.key);

    for (const CommandDef& def : commandTable()) {
        auto* action = new QAction(menuText(def), this);
        action->setObjectName(QStringLiteral("cmd_%1").arg(def.id));
        const auto [prompt, tip] = commandStrings(def);
        action->setToolTip(plainToolTip(tip));
        // The prompt travels with the action as its data, and showCommandPrompt reads it from
        // there.
        action->setData(prompt);
        // A default state is enough here: what counts is whether the command has a check state at
        // all. The real value is set by updateCommandStates.
        if (commandCheckState(def.id, CommandState()).has_value()) action->setCheckable(true);
        if (auto it = keys.find(def.id); it != keys.end()) action->setShortcut(QKeySequence(it->second));
        // The lambdas hold the number by value, since they outlive the loop variable.
        const int id = def.id;
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        connect(action, &QAction::hovered, this, [this, id] { showCommandPrompt(id); });
        addAction(action); // keys work while the menu bar or a bar is hidden
        actions_.emplace(def.id, action);
    }
}

// Turns a flat list of entries into nested menus. Outermost popups go to the menu bar, or into
// contextTarget when one is given, in which case the title of the outermost popup is not used.
void CMainFrame::buildMenu(const std::vector<MenuEntry>& entries, QMenu* contextTarget)
{
    // Holds the open popups, the innermost last. Separators, commands and popup ends use the last
    // element without a test, so they may occur only between a PopupBegin and its matching
    // PopupEnd.
    std::vector<QMenu*> stack;
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::PopupBegin: {
            QMenu* menu = nullptr;
            if (stack.empty()) {
                menu = contextTarget ? contextTarget : menuBar()->addMenu(popupText(entry));
            } else {
                menu = stack.back()->addMenu(popupText(entry));
            }
            // States are brought up to date just before the menu appears, and the idle hint
            // returns when it closes, since hovering over entries has replaced it with prompts.
            connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
            connect(menu, &QMenu::aboutToHide, this, &CMainFrame::refreshStatusBar);
            stack.push_back(menu);
            break;
        }
        case MenuEntry::PopupEnd: stack.pop_back(); break;
        case MenuEntry::Separator: stack.back()->addSeparator(); break;
        // at() throws for a number that has no action, so each command in the menu table must also
        // be in the command table.
        case MenuEntry::Command: stack.back()->addAction(actions_.at(entry.id)); break;
        }
    }
}

void CMainFrame::createMenus()
{
    buildMenu(mainMenuEntries(), nullptr);
    // Print Settings sits in two menus under two texts.
    const QList<QAction*> top = menuBar()->actions();
    QAction* print = actions_.at(32773);
    // Both menus share one action, so only one text can be set at a time. Each menu sets its own
    // text as it is about to open.
    const QString fileText = print->text();
    const QString settingsText = qs(loadControlText(108, -1, "Pri&nt..."));
    // The menus are found by position: the first one is treated as the file menu, the fifth as the
    // settings menu. Changing the order of the top-level menus means changing these indexes.
    if (top.size() >= 5) {
        QMenu* fileMenu = top[0]->menu();
        connect(fileMenu, &QMenu::aboutToShow, this, [this, fileMenu] { fillRecentFiles(fileMenu); });
        connect(fileMenu, &QMenu::aboutToShow, this, [print, fileText] { print->setText(fileText); });
        connect(top[4]->menu(), &QMenu::aboutToShow, this, [print, settingsText] { print->setText(settingsText); });
    }
    contextMenu119_ = new QMenu(this);
    contextMenu119_->setObjectName(QStringLiteral("menu_119"));
    buildMenu(contextMenuEntries(), contextMenu119_);
}

// Returns null for a number that is not in the command table.
QAction* CMainFrame::commandAction(int commandId)
{
    auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

// Replaces any earlier handler of the command. An empty function removes it, and runCommand then
// returns false for that number.
void CMainFrame::setCommandHandler(int commandId, std::function<void()> handler)
{
    if (handler)
        handlers_[commandId] = std::move(handler);
    else
        handlers_.erase(commandId);
}

// A rule set here takes the place of the command table's rule; it is not combined with it. An
// empty function brings the table's rule back.
void CMainFrame::setCommandRule(int commandId, std::function<bool(const CommandState&)> rule)
{
    if (rule)
        rules_[commandId] = std::move(rule);
    else
        rules_.erase(commandId);
}

namespace {

// Looks for a rule set at run time first, then for the one in the command table. A number unknown
// to both is allowed, but runCommand still needs a handler for it.
bool allowedBy(const std::map<int, std::function<bool(const CommandState&)>>& rules, int id, const CommandState& s)
{
    if (auto it = rules.find(id); it != rules.end()) return it->second(s);
    const CommandDef* def = findCommand(id);
    return def ? ruleAllows(def->rule, s) : true;
}

} // namespace

// Captures the state afresh at each call, so the answer does not depend on when the timer last
// ran. A part list that has not been created counts as hidden.
bool CMainFrame::commandEnabled(int commandId) const
{
    const QWidget* partList = toolWindows_.count(288) ? toolWindows_.at(288) : nullptr;
    return allowedBy(rules_, commandId, captureCommandState(partList && partList->isVisible()));
}

namespace {

// The events with which a person can start an edit in any window of the program.
bool mayStartEdit(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

// A right or middle press in the 3D view turns or moves the camera; a right click there opens
// the parts menu, whose commands take the waiting step as every command does. Neither changes
// the pattern, so looking round the model after Unfold copies nothing.
bool movesThe3DCameraOnly(const QObject* watched, const QEvent* event)
{
    // Presses of other devices and keys are not camera moves, and the cast to QMouseEvent below is
    // valid only for these two types.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (qobject_cast<const CKovrelView*>(watched) == nullptr)
        return false;
    const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
    return button == Qt::RightButton || button == Qt::MiddleButton;
}

// Pattern edits record their undo step after the change: a first step still waiting for its
// copy is taken before anything that may change the pattern reaches its window or command.
void takeDeferredPatternStep()
{
    // Without a document there is no step to take; the filter also runs for events that arrive
    // before one is open.
    if (g_pGFdoc != nullptr)
        g_pGFdoc->preparePatternEdit();
}

} // namespace

// The common way into a command. It returns false if the rule forbids the command or no handler is
// registered; true says that the handler ran, not that its work succeeded. States and the status
// bar are refreshed afterwards, because the handler may have changed the document or the mode.
bool CMainFrame::runCommand(int commandId)
{
    if (!commandEnabled(commandId)) return false;
    auto it = handlers_.find(commandId);
    if (it == handlers_.end()) return false;
    // Copy: a handler may replace itself.
    std::function<void()> handler = it->second;
    // Counts commands in progress, nested ones included. The destructor lowers the count even if
    // the handler throws; a count left too high would keep watchTick from ever reloading a changed
    // file.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } running(commandDepth_);
    // Taken only after both refusals, so a command that cannot run copies nothing, and before the
    // handler, so the copy shows the pattern as it was.
    takeDeferredPatternStep();
    handler();
    updateCommandStates();
    refreshStatusBar();
    return true;
}

// Brings actions, captions, boxes and the threshold into line with the current state. It runs from
// a timer five times a second, after each command and as menus open, so it has to stay cheap and
// must not start any command itself.
void CMainFrame::updateCommandStates()
{
    const QWidget* partList = toolWindows_.count(288) ? toolWindows_.at(288) : nullptr;
    const CommandState s = captureCommandState(partList && partList->isVisible());
    for (auto& [id, action] : actions_) {
        action->setEnabled(allowedBy(rules_, id, s));
        // setChecked on an action emits toggled but not triggered, and only triggered is connected
        // to runCommand.
        if (auto checked = commandCheckState(id, s)) action->setChecked(*checked);
    }
    // These two captions name what the command would do next, so they change with the state.
    actions_.at(32818)->setText(qs(loadString(nextSingleViewTarget(s) == 1 ? 523 : 522)));
    actions_.at(32956)->setText(qs(loadString(s.viewerMode ? 21 : 22)));

    // The bar controls are tested for null because they are made after the actions and menus.
    if (unfoldButton_) {
        unfoldButton_->setEnabled(ruleAllows(CommandRule::M, s));
        unfoldButton_->setText(qs(loadString(s.pattern ? 156 : 155)));
    }
    if (unfoldAuto_) unfoldAuto_->setEnabled(ruleAllows(CommandRule::D, s));
    // The boxes copy their actions, so the loop over the actions must have run before. setChecked
    // does not emit clicked, so no command is started from here.
    for (auto& [id, box] : displayChecks_) {
        QAction* action = actions_.at(id);
        box->setEnabled(action->isEnabled());
        box->setChecked(action->isChecked());
    }
    if (thresholdSpin_) {
        const bool on = ruleAllows(CommandRule::T, s);
        thresholdSpin_->setEnabled(on);
        // With no document open the field shows 0.
        const int threshold = g_pGFdoc ? g_pGFdoc->settings.flatEdgeAngle : 0;
        // The document's value is compared with the one last shown, not with the field. A typed
        // text that has not been applied therefore survives the timer as long as the document's
        // value stays the same, and a field in use is left alone altogether.
        if (threshold != thresholdShown_ && !thresholdSpin_->hasFocus()) {
            // The value comes from the document, so no change signal may go out as if a person had
            // entered it.
            QSignalBlocker block(thresholdSpin_);
            thresholdSpin_->setValue(threshold);
            thresholdShown_ = threshold;
        }
    }
    // The idle hint follows the tools whichever way they changed (a tool window closed, a command,
    // a key in a view); a command's prompt on show stays until its menu or button is left.
    if (idleHintShown_ >= 0 && idleMessageId(captureStatusInput()) != idleHintShown_) refreshStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Status bar

void CMainFrame::createStatusBar()
{
    messagePane_ = new StatusMessagePane(this);
    messagePane_->setObjectName(QStringLiteral("status_pane0"));
    sizePane_ = plainLabel(qs(loadString(1)), this);
    sizePane_->setObjectName(QStringLiteral("status_pane1"));
    sizePane_->setFixedWidth(380);
    // The message pane takes all the spare width; the size pane keeps its fixed width at the
    // right, where temporary messages do not cover it.
    statusBar()->addWidget(messagePane_, 1);
    statusBar()->addPermanentWidget(sizePane_);
}

// Shows the size of the model and the idle hint, or the opening text while a file is being read.
// idleHintShown_ records what is on show: a number of 0 or more is an idle hint, with 0 for none,
// and -1 is an opening text or a prompt that the timer must leave alone.
void CMainFrame::refreshStatusBar()
{
    if (!openingText_.isEmpty()) {
        // The current document's size and hints are not those of the file being opened.
        sizePane_->clear();
        messagePane_->setMessage(openingText_);
        idleHintShown_ = -1;
        return;
    }
    const StatusInput in = captureStatusInput();
    // No value means that the size text stays as it is; a missing model clears it two lines
    // further on.
    if (auto size = sizePaneText(in)) sizePane_->setText(qs(*size));
    const int hint = idleMessageId(in);
    if (!in.model) sizePane_->clear();
    messagePane_->setMessage(hint ? qs(hintInLengthUnit(loadString(hint), in.lengthUnit)) : QString());
    idleHintShown_ = hint;
}

// Shows a command's prompt while the pointer is on its menu entry or button. A number without an
// action gets its text straight from the string table.
void CMainFrame::showCommandPrompt(int commandId)
{
    const StatusInput in = captureStatusInput();
    // While a file is being opened the size pane stays empty, as refreshStatusBar left it.
    if (openingText_.isEmpty())
        if (auto size = sizePaneText(in)) sizePane_->setText(qs(*size));
    QAction* action = commandAction(commandId);
    messagePane_->setMessage(action ? action->data().toString() : qs(loadString(commandId)));
    // Marks the message as a prompt, so that updateCommandStates does not replace it with the idle
    // hint at its next tick.
    idleHintShown_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Bars

void CMainFrame::createControlBars()
{
    // The resolution of the window's screen and the large-button option together decide the
    // picture size; 96 is used when there is no screen.
    const double dpi = screen() ? screen()->logicalDotsPerInchX() : 96.0;
    const int image = buttonImageSize(dpi, bLargeToolbar);
    buttonImage_ = image;

    // Builds one bar from its button table, where the command number 0 stands for a separator. The
    // buttons are the same QAction objects as in the menus, so text, state and pictures are shared
    // between them.
    auto makeToolBar = [this, image, dpi](int barId, const char* title) {
        auto* bar = new QToolBar(qs(loadControlText(barId, 0, title)), this);
        // QMainWindow's saveState and restoreState recognise bars and docks by object name. A
        // changed name would make a saved layout lose track of that bar.
        bar->setObjectName(QStringLiteral("bar_%1").arg(barId));
        for (const ToolbarButton& button : toolbarButtons(barId)) {
            if (button.commandId == 0)
                bar->addSeparator();
            else
                bar->addAction(actions_.at(button.commandId));
        }
        loadToolbarImages(bar, barId, image, dpi);
        toolBars_.emplace(barId, bar);
        return bar;
    };

    addToolBar(Qt::TopToolBarArea, makeToolBar(1000, "Main"));

    // Bar 1003: the Unfold button and the automatic choice.
    auto* unfoldDock = new QDockWidget(qs(loadControlText(1003, 0, "Unfold")), this);
    unfoldDock->setObjectName(QStringLiteral("bar_1003"));
    unfoldDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    unfoldDock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    // An empty widget in place of the title bar makes the dock look like a toolbar.
    unfoldDock->setTitleBarWidget(new QWidget(unfoldDock));
    auto* unfoldPanel = new QWidget(unfoldDock);
    auto* unfoldLayout = new QHBoxLayout(unfoldPanel);
    unfoldLayout->setContentsMargins(4, 2, 4, 2);
    unfoldButton_ = new QPushButton(qs(loadString(155)), unfoldPanel);
    unfoldButton_->setObjectName(QStringLiteral("ctl_1078"));
    unfoldAuto_ = new QCheckBox(qs(loadControlText(407, 1079, "Auto")), unfoldPanel);
    unfoldAuto_->setObjectName(QStringLiteral("ctl_1079"));
    unfoldAuto_->setChecked(bUnfoldAuto);
    unfoldLayout->addWidget(unfoldButton_);
    unfoldLayout->addWidget(unfoldAuto_);
    unfoldLayout->addStretch(1);
    unfoldDock->setWidget(unfoldPanel);
    addDockWidget(Qt::TopDockWidgetArea, unfoldDock);
    dialogBars_.emplace(1003, unfoldDock);
    connect(unfoldButton_, &QPushButton::clicked, this, &CMainFrame::unfoldButtonClicked);

    // Starts a second row, so bars 1001, 1002 and 1004 go below the main bar.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, makeToolBar(1001, "2D Tools"));
    addToolBar(Qt::TopToolBarArea, makeToolBar(1002, "Align"));
    QToolBar* viewer = makeToolBar(1004, "Viewer");
    addToolBar(Qt::TopToolBarArea, viewer);
    // The window starts with the design bars; showViewerBars brings this one in for viewer mode.
    viewer->hide();
    // Commands on both the design and the viewer bars show the design bars' pictures.
    for (int id : {1000, 1001, 1002}) loadToolbarImages(toolBars_.at(id), id, image, dpi);

    // Bar 1005: Display Options.
    auto* displayDock = new QDockWidget(qs(loadControlText(506, 0, "Display Options")), this);
    displayDock->setObjectName(QStringLiteral("bar_1005"));
    displayDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    displayDock->setAllowedAreas(Qt::RightDockWidgetArea);
    auto* displayPanel = new QWidget(displayDock);
    auto* displayLayout = new QVBoxLayout(displayPanel);
    auto* group = new QGroupBox(qs(loadControlText(506, 0, "Display Options")), displayPanel);
    auto* groupLayout = new QVBoxLayout(group);
    for (const CheckBoxDef& check : displayOptionsChecks()) {
        auto* box = new QCheckBox(qs(loadControlText(506, check.commandId, check.text)), group);
        box->setObjectName(QStringLiteral("ctl_%1").arg(check.commandId));
        const int id = check.commandId;
        // Clicking has already toggled the box by the time this runs. If the command is refused,
        // runCommand returns without a refresh, so the extra update puts the box back to the state
        // of its action.
        connect(box, &QCheckBox::clicked, this, [this, id] {
            runCommand(id);
            updateCommandStates();
        });
        groupLayout->addWidget(box);
        displayChecks_.emplace(check.commandId, box);
    }
    groupLayout->addWidget(plainLabel(qs(loadControlText(506, 1053, "Threshold (deg.)")), group));
    thresholdSpin_ = new ThresholdSpin(group);
    groupLayout->addWidget(thresholdSpin_);
    // Enter calls handler 1052 directly, without runCommand and its enabled check; the spin itself
    // is enabled or disabled by updateCommandStates.
    connect(static_cast<ThresholdSpin*>(thresholdSpin_)->edit(), &QLineEdit::returnPressed, this, [this] {
        if (auto it = handlers_.find(1052); it != handlers_.end()) it->second();
    });
    displayLayout->addWidget(group);
    displayLayout->addStretch(1);
    displayDock->setWidget(displayPanel);
    addDockWidget(Qt::RightDockWidgetArea, displayDock);
    dialogBars_.emplace(1005, displayDock);
}

// Returns null for an unknown number. The docks 1003 and 1005 are kept apart and are found through
// dialogBar.
QToolBar* CMainFrame::toolBar(int barId) const
{
    auto it = toolBars_.find(barId);
    return it == toolBars_.end() ? nullptr : it->second;
}

QDockWidget* CMainFrame::dialogBar(int barId) const
{
    auto it = dialogBars_.find(barId);
    return it == dialogBars_.end() ? nullptr : it->second;
}

// One button serves two commands: 32782 while the document has a pattern, otherwise 32781. The
// automatic choice is copied into the option first, so the handler already sees the new setting.
void CMainFrame::unfoldButtonClicked()
{
    bUnfoldAuto = unfoldAuto_->isChecked();
    runCommand(g_pGFdoc && g_pGFdoc->pattern ? 32782 : 32781);
}

// ---------------------------------------------------------------------------------------------
// Panes

void CMainFrame::createSplitter()
{
    auto* splitter = new CMySplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    // A pane must be able to shrink to nothing, because a ratio of 0 or 1 shows a single pane.
    splitter->setChildrenCollapsible(true);
    splitter_ = splitter;
    panes_[0] = createViewPane(ViewPane::Model3D, *this, splitter_);
    panes_[1] = createViewPane(ViewPane::Pattern2D, *this, splitter_);
    // The order of insertion gives the order on screen: the 3D pane is at the left, and splitRatio
    // is its share.
    splitter_->addWidget(panes_[0]);
    splitter_->addWidget(panes_[1]);
    setCentralWidget(splitter_);
    // Each resize applies the stored ratio again, so the share stays the same instead of whatever
    // Qt would make of the old sizes.
    splitter->onResized = [this] { applySplitRatio(splitRatio); };

    // Stacked above the splitter (not in it: a splitter takes its children as panes).
    openingNote_ = plainLabel(QString(), this);
    openingNote_->setObjectName(QStringLiteral("opening_note"));
    openingNote_->setAlignment(Qt::AlignCenter);
    openingNote_->setAutoFillBackground(true);
    openingNote_->hide();
    connect(splitter_, &QSplitter::splitterMoved, this, &CMainFrame::onSplitterMoved);
}

QWidget* CMainFrame::pane(int index)
{
    return index == 0 || index == 1 ? panes_[index] : nullptr;
}

// Divides the width without the handle between the panes. With 1001 usable pixels and a ratio of
// 0.5 the left pane gets 500, as the fraction is cut off, and the right pane the remaining 501.
// The stored splitRatio is not touched, so callers that choose a new ratio have to set it
// themselves.
void CMainFrame::applySplitRatio(double ratio)
{
    if (!splitter_) return;
    const int total = splitter_->width() - splitter_->handleWidth();
    // Before the first layout the width can be zero; the next resize applies the ratio again.
    if (total <= 0) return;
    const int left = std::max(0, static_cast<int>(std::trunc(total * ratio)));
    splitter_->setSizes({left, std::max(0, total - left)});
}

// Shows that a file is being opened, in the status bar and on a note over both panes; an empty
// path ends it. openingText_ also serves as the flag that makes refreshStatusBar hold back the
// size and the hints.
void CMainFrame::showOpeningFile(const std::string& path)
{
    openingText_ = path.empty()
                       ? QString()
                       : qs(formatString(630, {std::filesystem::path(path).filename().string()}));
    refreshStatusBar();
    if (openingText_.isEmpty()) {
        openingNote_->hide();
        return;
    }
    openingNote_->setText(openingText_);
    // The note has the window as its parent, just like the splitter, so the splitter's geometry
    // can be used as it is. eventFilter keeps the two together when the splitter moves or is
    // resized.
    openingNote_->setGeometry(splitter_->geometry());
    openingNote_->raise();
    openingNote_->show();
    // Shown at once, before the reading holds back the window's repaints.
    statusBar()->repaint();
    openingNote_->repaint();
}

// splitterMoved comes from dragging the handle, not from setSizes, so the stored ratio changes
// here only when a person moves the handle. The width is tested first, to keep the division from
// dividing by zero.
void CMainFrame::onSplitterMoved()
{
    const int width = splitter_->width();
    if (width > 0) splitRatio = static_cast<double>(panes_[0]->width()) / static_cast<double>(width);
}

void CMainFrame::updateAllViews(int hint)
{
    viewSignals().sendHint(hint, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Tool windows

void CMainFrame::createToolWindows()
{
    for (const ToolWindowDef& def : kToolWindows) {
        QWidget* window = nullptr;
        // A template without a factory, or a factory that returns null, leads to the empty dialog
        // below, so each number in the table has a window.
        if (ToolWindowFactory factory = toolWindowFactory(def.templateId)) window = factory(*this, this);
        if (!window) {
            auto* dialog = new QDialog(this);
            dialog->setWindowTitle(qs(loadControlText(def.templateId, 0, def.title)));
            dialog->setModal(false);
            window = dialog;
        }
        window->setObjectName(QStringLiteral("dlg_%1").arg(def.templateId));
        window->hide();
        // A factory may also return a widget that is not a window of its own; only real windows
        // have a place on the screen to keep.
        if (window->isWindow()) keepPlaceWhenShownAgain(*window);
        toolWindows_.emplace(def.templateId, window);
    }
}

QWidget* CMainFrame::toolWindow(int templateId)
{
    auto it = toolWindows_.find(templateId);
    return it == toolWindows_.end() ? nullptr : it->second;
}

QMenu* CMainFrame::contextMenu(int menuId)
{
    return menuId == 119 ? contextMenu119_ : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Commands of the window layout

void CMainFrame::installShellCommands()
{
    // setSizes does not emit splitterMoved, so the ratio is stored by hand; otherwise the next
    // resize would bring the old one back.
    setCommandHandler(32817, [this] {
        applySplitRatio(0.5);
        splitRatio = 0.5;
    });
    setCommandHandler(32818, [this] {
        // The target is used directly as the ratio: 1 gives the 3D pane the whole width, 0 gives
        // it to the pattern.
        const int target = nextSingleViewTarget(captureCommandState(false));
        applySplitRatio(target);
        splitRatio = target;
    });
    setCommandHandler(32783, [this] {
        if (viewerMode) {
            addToolBar(Qt::TopToolBarArea, toolBars_.at(1004));
            return;
        }
        // All three bars are taken out before the first is put back, so that they line up in their
        // standard order and rows. removeToolBar also hides a bar, which is why show is called for
        // each afterwards.
        removeToolBar(toolBars_.at(1000));
        removeToolBar(toolBars_.at(1001));
        removeToolBar(toolBars_.at(1002));
        addToolBar(Qt::TopToolBarArea, toolBars_.at(1000));
        addToolBarBreak(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, toolBars_.at(1001));
        addToolBar(Qt::TopToolBarArea, toolBars_.at(1002));
        for (int id : {1000, 1001, 1002}) toolBars_.at(id)->show();
        QDockWidget* unfold = dialogBars_.at(1003);
        // A floating dock has to be docked again before it can take its place in the top area.
        unfold->setFloating(false);
        addDockWidget(Qt::TopDockWidgetArea, unfold);
    });
    setCommandHandler(32956, [this] { switchViewerMode(); });
    setCommandHandler(32778, [this] { runOtherSettings(*this); });
    setCommandHandler(33001, [this] {
        CSelectLanguageDialog dialog(iUI_Language, this);
        // Nothing happens when the dialog is cancelled, when no language is chosen, or when the
        // choice is the language already in use.
        if (dialog.exec() != QDialog::Accepted || dialog.chosenLanguage() < 0 || dialog.chosenLanguage() == iUI_Language)
            return;
        // Set before the restart, because restartProgram writes the options that the new instance
        // reads.
        iUI_Language = dialog.chosenLanguage();
        showMessage(17);
        restartProgram();
    });
    for (const auto& [command, large] : {std::pair{32968, false}, std::pair{32969, true}}) {
        // The copy in the capture is needed because before C++20 a lambda cannot capture a
        // structured binding by its name.
        setCommandHandler(command, [this, large = large] {
            bLargeToolbar = large;
            showMessage(2);
            g_toolbarLayoutReset = true;
            restartProgram();
        });
    }
    setCommandHandler(57665, [this] { close(); });
    setCommandHandler(57664, [this] { showAboutDialog(this); });
}



// ---------------------------------------------------------------------------------------------
// Document

void CMainFrame::updateTitle()
{
    // With a title the caption reads "title - product"; without one, the product name stands
    // alone.
    const QString product = qs(loadString(57344));
    const std::string& title = document_ ? document_->title() : std::string();
    setWindowTitle(title.empty() ? product : qs(title) + QStringLiteral(" - ") + product);
}

// Switches between designing and viewing, and does nothing if the mode is already the wanted one.
// Each mode has its own saved bar layout: the current one is stored before the other is brought
// in, so the order of saving and restoring must stay as it is. Tool windows are not handled here;
// switchViewerMode closes them first.
void CMainFrame::setViewerMode(bool on)
{
    if (on == viewerMode) return;
    viewerMode = on;
    // The watch on the model file is for design mode only; watchTick also returns at once in
    // viewer mode.
    if (on) watchTimer_->stop();
    g_editMode = on ? 6 : 1;
    // Requested after the mode is set, since its receivers read the new state; this window answers
    // with updateCommandStates.
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    g_modelEditMode = 0;
    if (on) {
        saveBarState(kDesignerBarState);
        // The first time (or after the button size changed) the viewer bar goes to the top.
        const bool fresh = buttonImage_ != iToolbarSize || bFirstViewerMode || !restoreBarState(kViewerBarState);
        // A restored layout also brings back which bars were visible, so the visibility of this
        // mode is set after it.
        showViewerBars(true);
        if (fresh) {
            // Taking the bar out first makes addToolBar place it anew at the top, wherever it was
            // before.
            removeToolBar(toolBars_.at(1004));
            addToolBar(Qt::TopToolBarArea, toolBars_.at(1004));
            toolBars_.at(1004)->show();
            bFirstViewerMode = false;
        }
    } else {
        saveBarState(kViewerBarState);
        restoreBarState(kDesignerBarState);
        showViewerBars(false);
    }
    updateCommandStates();
}

// Shows either the viewer bar or the design bars with the Unfold dock. The Display Options dock
// belongs to both modes and is left as it is.
void CMainFrame::showViewerBars(bool viewer)
{
    toolBars_.at(1004)->setVisible(viewer);
    for (int id : {1000, 1001, 1002}) toolBars_.at(id)->setVisible(!viewer);
    dialogBars_.at(1003)->setVisible(!viewer);
}

void CMainFrame::saveBarState(const char* section)
{
    const QByteArray state = saveState();
    WriteProfileBinary(section, "State", std::vector<std::uint8_t>(state.begin(), state.end()));
}

// Returns false if nothing is stored under the section or if Qt does not accept the stored bytes;
// the callers then fall back to a standard layout.
bool CMainFrame::restoreBarState(const char* section)
{
    const auto state = GetProfileBinary(section, "State");
    return state && restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), int(state->size())));
}

// Hides the tool windows, stops the file watch and the animation, and sets the edit mode back to
// 1. It is used both when the mode is switched and when the document is replaced. toolWindow may
// return null, so each window is tested.
void CMainFrame::closeToolWindowsAndStop()
{
    if (QWidget* w = toolWindow(176)) w->hide();
    watchTimer_->stop();
    for (int id : {101, 102, 288}) {
        if (QWidget* w = toolWindow(id)) w->hide();
    }
    if (g_pGFdoc) g_pGFdoc->animationActive = false;
    g_editMode = 1;
    for (int id : {347, 293, 296, 206, 285, 479}) {
        if (QWidget* w = toolWindow(id)) w->hide();
    }
}

// The way back to design mode is barred for a document whose lockState is not 0; message 8 is
// shown instead and the viewer bars stay.
void CMainFrame::switchViewerMode()
{
    // Every tool window goes away and the animation stops, whichever way the switch goes.
    closeToolWindowsAndStop();
    if (!viewerMode) {
        setViewerMode(true);
    } else if (g_pGFdoc && g_pGFdoc->lockState != 0) {
        showMessage(8);
    } else {
        setViewerMode(false);
    }
    updateAllViews(0);
}

// Has to be called after the user's shortcuts have changed, since eventFilter reads only this
// table and not the settings.
void CMainFrame::rebuildUserAccelerators()
{
    settingsHost_.userAccelerators = buildUserAcceleratorTable();
}

// Sees the events of all objects in the program, as it is installed on the application. It first
// takes a waiting undo step before input that may edit, then keeps the opening note over the
// splitter, and last turns user-defined keys into commands. Only the keys are ever held back;
// everything else goes on to its receiver.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // This comes before any return below, so that edits made in dialogs and tool windows are
    // covered too.
    if (mayStartEdit(event->type()) && !movesThe3DCameraOnly(watched, event))
        takeDeferredPatternStep();
    if (watched == splitter_ && openingNote_->isVisible() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        openingNote_->setGeometry(splitter_->geometry());
    // Most events leave here, before the costlier tests for shortcuts.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    // Qt also sends key events to window objects that are not widgets; the cast passes them on.
    // Keys typed in other windows, dialogs included, are not taken as user shortcuts.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || settingsHost_.userAccelerators.empty())
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A result of 0 means that no user shortcut fits, and the key goes its normal way.
    const int command = userShortcutCommand(settingsHost_.userAccelerators, key->key(), key->modifiers());
    if (command == 0) return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here so that no standard shortcut fires; the key press that follows runs it.
        event->accept();
        return true;
    }
    // The key press counts as used even when the command is disabled, so it does not end up as
    // typed text in the widget.
    runCommand(command);
    return true;
}

// Starts a second instance with the same document and then closes this one. It returns false, with
// nothing started, when saving the modified document is cancelled.
bool CMainFrame::restartProgram()
{
    if (!document_->saveModified()) return false;
    // The new instance reads the options at its start: they are written before it is started.
    saveSettings();
    const std::string source = g_pGFdoc ? g_pGFdoc->documentPath : std::string();
    QStringList arguments;
    // The new instance gets the path as its only argument, or none if the document has no path.
    if (!source.empty()) arguments << QString::fromStdString(source);
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(arguments);
    process.setProcessEnvironment(restartEnvironment()); // the new instance picks its own renderer
    process.startDetached();
    // Queued, because a restart usually begins inside a command handler: the window closes only
    // after the handler and runCommand have finished with it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return true;
}

// Checks each second whether the model file has changed on disk, and loads it again. A tick that
// comes at a bad moment is simply dropped; the timer goes on, so the change is noticed at a later
// one.
void CMainFrame::watchTick()
{
    if (viewerMode || !g_pGFdoc) return;
    // A reload inside a nested event loop would replace the document under the running work.
    if (commandDepth_ > 0 || document_->busy() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    if (!g_pGFdoc->isFileChangedOnDisk()) return;
    raise();
    activateWindow();
    // Stopped before the reload, so that no further tick comes in while the reload is still
    // running or asking something.
    watchTimer_->stop();
    document_->reloadSourceModel(g_pGFdoc->sourceModelPath, false);
}

// Brings the window into line with a document that has just been replaced: tool windows closed,
// lists refreshed, modes and guide lines set to their starting values, and then the views told.
void CMainFrame::resetForNewDocument()
{
    closeToolWindowsAndStop();
    viewSignals().requestRefresh(RefreshTarget::ObjectList);
    viewSignals().requestRefresh(RefreshTarget::MaterialList);
    viewSignals().requestRefresh(RefreshTarget::PartList);
    // closeToolWindowsAndStop has set the edit mode to 1, so viewer mode has to get its 6 back.
    g_editMode = viewerMode ? 6 : 1;
    viewSignals().requestRefresh(RefreshTarget::RenderSettings);
    const bool pattern = g_pGFdoc && g_pGFdoc->pattern;
    // Model editing is 1 for a document without a pattern and 0 as soon as there is one.
    g_modelEditMode = pattern ? 0 : 1;
    if (g_pGFdoc) {
        const CPaper& paper = g_pGFdoc->settings.paper;
        // The guide lines start in the middle of the printable area: 190 by 270 gives the point
        // (95, 135).
        g_guideLinePos = qvx::Vec2(paper.getPrintableWidth() / 2.0, paper.getPrintableHeight() / 2.0);
    }
    updateAllViews(UpdateHint::NewDocument);
    updateCommandStates();
    // The status bar tells of the new document from now on, also while its import questions wait.
    refreshStatusBar();
}

// Rebuilds the recent files each time the file menu is about to open, so the list needs no update
// when it changes elsewhere. The entries go in front of action 57616, which stays in the menu as a
// marker for the place.
void CMainFrame::fillRecentFiles(QMenu* fileMenu)
{
    for (QAction* action : recentActions_) {
        fileMenu->removeAction(action);
        // The entry leaves the menu at once, while the object itself is deleted later by the event
        // loop.
        action->deleteLater();
    }
    recentActions_.clear();
    QAction* placeholder = actions_.at(57616);
    const std::vector<std::string> files = recentFileList();
    int n = 0;
    for (const std::string& path : files) {
        ++n;
        // The digit is the mnemonic: entries 1 to 9 get their own number, the tenth gets 0, and
        // from the eleventh on the digits repeat.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(n % 10).arg(qs(path)), fileMenu);
        action->setObjectName(QStringLiteral("recent_%1").arg(n));
        connect(action, &QAction::triggered, this, [this, path] {
            // An entry that opens nothing as a document (in viewer mode, say) leaves the list.
            if (!document_->openDocumentFile(path)) removeFromRecentFileList(path);
        });
        fileMenu->insertAction(placeholder, action);
        recentActions_.push_back(action);
    }
    // The marker is visible only while there are no files, and it cannot be chosen.
    placeholder->setVisible(files.empty());
    placeholder->setEnabled(false);
}

// Takes any drag that carries addresses; whether they are local files is looked at only in
// dropEvent.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    for (const QUrl& url : urls) {
        // Files are opened one after the other in the order of the list; addresses that are not
        // local are passed over.
        if (url.isLocalFile()) document_->openDocumentFile(url.toLocalFile().toStdString());
    }
    updateCommandStates();
    refreshStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Placement and bar layout

namespace {


// Returns the work area of the screen that holds the middle of the rectangle, or of the nearest
// screen if that point is on none, as after a monitor has been removed. With no screen at all the
// rectangle itself comes back.
QRect workAreaNear(const QRect& rect)
{
    QScreen* best = QGuiApplication::screenAt(rect.center());
    if (!best) {
        // -1 means that no screen has been measured yet, so the first one is always taken.
        long long bestDistance = -1;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->availableGeometry();
            const QPoint d = area.center() - rect.center();
            // Squared distances are enough for a comparison. For a middle at (5000, 500), a screen
            // centred on (960, 540) gives 16323200 and one on (2880, 540) gives 4496000, so the
            // second wins. The factor 1LL keeps the products out of int range trouble.
            const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = screen;
            }
        }
    }
    return best ? best->availableGeometry() : rect;
}

} // namespace

// Sets size and position from the stored record and returns the state in which the caller should
// show the window: 3 for maximised, 1 for normal. A missing record, or one that decodePlacement
// rejects, is treated as a first start.
int CMainFrame::restorePlacement(bool ignoreStored)
{
    std::optional<WindowPlacementRecord> record;
    if (!ignoreStored)
        if (const std::optional<std::vector<std::uint8_t>> bytes = GetProfileBinary("Window", "Placement"))
            record = decodePlacement(*bytes);
    if (!record) {
        // The first size, where the window manager places the window: no larger than the screen.
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) sizeWindowClient(*this, kFirstClientSize, screen->availableGeometry());
        return 1;
    }
    // The record holds the client area; with its frame it has to fit the work area.
    placeWindowClient(*this, record->normal, workAreaNear(record->normal));
    // A window that was minimised when it was saved has state 2 and comes back as normal, not
    // minimised.
    return record->showState == 3 ? 3 : 1;
}

// Brings back the design layout at start, unless the settings forbid it or the Shift key is held.
void CMainFrame::restoreBarLayout(bool shiftHeld)
{
    bool restored = false;
    if (settingsHost_.allowToolbarLayoutRestore && iToolbarSize == buttonImage_ && !shiftHeld)
        restored = restoreBarState(kDesignerBarState);
    // The window starts in design mode, so the visibility is set whatever the stored layout says
    // about it.
    for (int id : {1000, 1001, 1002}) toolBars_.at(id)->setVisible(true);
    dialogBars_.at(1003)->setVisible(true);
    dialogBars_.at(1005)->setVisible(true);
    toolBars_.at(1004)->setVisible(false);
    // Stores the standard layout in place of the one not used, so the section holds a layout that
    // fits the present bars.
    if (!restored) saveBarState(kDesignerBarState);
}

// Writes nothing after the options have been reset, as that would put the old layout and placement
// back into the store.
void CMainFrame::saveWindowState()
{
    if (g_optionsResetDone) return;
    saveBarState(kDesignerBarState);
    WindowPlacementRecord record;
    record.showState = isMaximized() ? 3 : isMinimized() ? 2 : 1;
    // normalGeometry is the size that a maximised window returns to; saving the maximised size
    // instead would lose it. The current geometry serves when Qt has no valid one.
    record.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    WriteProfileBinary("Window", "Placement", encodePlacement(record));
}

// Saves on each call, but tells of a failure only once per window, since a restart saves here and
// then again on closing.
void CMainFrame::saveSettings()
{
    saveWindowState();
    if (saveAppSettings() || unsavedSettingsTold_) return;
    unsavedSettingsTold_ = true;
    reportUnsavedSettings();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    saveSettings();
    // Ignoring the event keeps the window open when the question about unsaved changes is
    // cancelled; the settings have been written by then.
    if (!document_->saveModified()) {
        event->ignore();
        return;
    }
    // The program ends with this window. Its other windows go first: the quit that follows asks
    // every window still shown to close, and one that refuses (a tool window that hides itself
    // instead) would stop the quit and leave the program running with the windows after it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible()) window->hide();
    QMainWindow::closeEvent(event);
}

// Each call registers the handlers of one field through setCommandHandler. A later registration
// replaces an earlier one for the same number, including those of installShellCommands, so the
// order decides if two of them ever share a command.
void CMainFrame::installCommandHandlers()
{
    installUpdateCommands(*this);
    installDocumentCommands(*this);
    installOutputCommands(*this);
    installPrintSettingsCommands(*this);
    installFileCommands(*this);
    installUnfoldCommands(*this);
    installPartCommands(*this);
    installDisplayCommands(*this);
    installPatternCommands(*this);
    installDocumentInfoCommands(*this);
    installHelpCommands(*this);
    installSettingsCommands(*this);
    installModelCommands(*this);
}
