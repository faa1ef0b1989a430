/*
 * Keeps a list window, the part selection of the pattern and the current tool in step. Selection
 * runs both ways: a click in the list rebuilds the document's selection, and refresh signals set
 * the items from the parts' selected flags. Items hold bare part pointers, so isCurrent is asked
 * before they are followed, and refillFromPattern rebuilds a list that no longer matches. Renames
 * change the parts first, then refill the list, record an undo step and repaint. Changes of
 * g_editMode show and hide the window; closing it hides it and, outside viewer mode, switches to
 * another tool.
 */
#include "patternview/ui/PartsListDialog.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QDialogButtonBox>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "core/ui/DialogResizer.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "patternview/PartOperations.h"
#include "platform/Strings.h"

namespace {

constexpr int kPartListTool = 6;
constexpr int kSelectAndMoveTool = 1;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString controlText(int dialog, int control, const char* english)
{
    return qs(loadControlText(dialog, control, english));
}

// Null both without a document and for a document without a pattern; callers treat the two alike.
CPattern* currentPattern()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->pattern : nullptr;
}

void repaintViews()
{
    coreUi().updateAllViews(0);
}

// A rename changed the pattern: it is kept by the next save and undone as one step.
void recordRename()
{
    if (g_pGFdoc != nullptr)
        g_pGFdoc->pushUndo(kUndoPatternEdit);
}

// The main window's tool switch: the views and tool windows follow the new number.
void switchTool(int mode)
{
    // Set before the signal, because receivers such as followEditMode read the new tool from
    // g_editMode.
    g_editMode = mode;
    viewSignals().requestRefresh(RefreshTarget::EditMode);
}

// OK and Cancel under a name edit.
QLineEdit* buildNameDialog(QDialog& dialog, int dialogId, int editId, const char* title, QLabel* caption,
                           QLabel* hint)
{
    dialog.setObjectName(QStringLiteral("dlg_%1").arg(dialogId));
    dialog.setWindowTitle(controlText(dialogId, 0, title));
    auto* layout = new QVBoxLayout(&dialog);
    // Widgets are added from top to bottom: caption, edit, hint, buttons. Caption and hint may be
    // null and are then left out.
    if (caption != nullptr)
        layout->addWidget(caption);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("ctl_%1").arg(editId));
    layout->addWidget(edit);
    if (hint != nullptr)
        layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(controlText(dialogId, 1, "OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ctl_1");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(controlText(dialogId, 2, "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("ctl_2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return edit;
}

} // namespace

// ---- name dialogs

CInputObjNameDialog::CInputObjNameDialog(QWidget* parent) : QDialog(parent)
{
    edit_ = buildNameDialog(*this, 277, 1173, "Set Name", nullptr, nullptr);
    // The limit also cuts a longer text passed to setName.
    edit_->setMaxLength(32);
}

void CInputObjNameDialog::setName(const std::string& name)
{
    edit_->setText(qs(name));
}

std::string CInputObjNameDialog::name() const
{
    return edit_->text().toStdString();
}

CPartsNameChangeDialog::CPartsNameChangeDialog(QWidget* parent) : QDialog(parent)
{
    auto* caption = plainLabel(controlText(290, 1199, "Part Name"), this);
    auto* hint = plainLabel(controlText(290, 1201,
                                        "Character # will be replaced with numbers in sequence. \ne.g. [part#] "
                                        "->[part1],[part2],[part3],..."),
                            this);
    edit_ = buildNameDialog(*this, 290, 1200, "Change Name", caption, hint);
}

void CPartsNameChangeDialog::setName(const std::string& name)
{
    edit_->setText(qs(name));
}

std::string CPartsNameChangeDialog::name() const
{
    return edit_->text().toStdString();
}

// ---- the list

CPartsListBox::CPartsListBox(QWidget* parent) : QListWidget(parent)
{
    setObjectName("ctl_1194");
    // In this mode a click toggles one item and leaves the others as they are, without Ctrl or
    // Shift.
    setSelectionMode(QAbstractItemView::MultiSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Reads the pointer back in the form refillFromPattern stored it, a TKpart* as void*. The part
// itself is not touched, so this also works on items whose part is gone.
TKpart* CPartsListBox::partOf(const QListWidgetItem* item)
{
    return item != nullptr ? static_cast<TKpart*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Compares addresses only and never follows an item's pointer, which is what allows it to be asked
// about a stale list. Order counts: items A, C, B against parts A, B, C fail at index 1. Without a
// pattern only an empty list is current.
bool CPartsListBox::isCurrent() const
{
    const CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return count() == 0;
    if (static_cast<std::size_t>(count()) != pattern->parts.size())
        return false;
    for (int i = 0; i < count(); ++i)
        if (partOf(item(i)) != pattern->parts[static_cast<std::size_t>(i)])
            return false;
    return true;
}

void CPartsListBox::refillFromPattern()
{
    // The remembered part may have left the pattern, so it is forgotten with the old items.
    clickedPart_ = nullptr;
    // Keeps the list's own signals quiet while its items are removed, added and selected.
    const QSignalBlocker block(this);
    clear();
    CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return;
    // Must come before the loop: it settles the order and the labels that the items copy, and
    // isCurrent later compares against that order.
    sortAndNumberParts();
    // The list is not drawn while it fills (a hundred thousand parts took seconds), and only
    // the selected items are selected: every item starts unselected.
    setUpdatesEnabled(false);
    std::vector<QListWidgetItem*> selected;
    for (TKpart* part : pattern->parts) {
        auto* entry = new QListWidgetItem(qs(part->label));
        entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(part)));
        addItem(entry);
        if (part->selected != 0)
            selected.push_back(entry);
    }
    for (QListWidgetItem* entry : selected)
        entry->setSelected(true);
    setUpdatesEnabled(true);
}

void CPartsListBox::syncSelectionFromPattern()
{
    if (!isCurrent()) {
        refillFromPattern();
        return;
    }
    const QSignalBlocker block(this);
    // Sets each item either way, so parts deselected elsewhere lose their mark here too.
    for (int i = 0; i < count(); ++i)
        item(i)->setSelected(partOf(item(i))->selected != 0);
}

// Rebuilds the document's selection from nothing, in list order, and repaints once at the end. A
// stale list changes nothing, since its items may point to parts that no longer exist.
void CPartsListBox::applySelectionToPattern()
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr || !isCurrent())
        return;
    doc->clearSelection(false);
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            doc->addToSelection(partOf(item(i)), false);
    repaintViews();
}

void CPartsListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Handled before the base class sees it, so a right click opens the menu without toggling the
    // item under it.
    if (event->button() == Qt::RightButton) {
        openContextMenu(point, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || currentPattern() == nullptr) {
        QListWidget::mousePressEvent(event);
        return;
    }
    if (!isCurrent()) {
        // The items no longer match the pattern: show the parts as they are instead.
        refillFromPattern();
        return;
    }
    // The base class toggles the item first; the result is then copied to the document. With parts
    // 1 and 3 selected, a click on 2 makes the selection 1, 2, 3.
    QListWidget::mousePressEvent(event);
    // A click below the last item leaves the document's selection alone.
    if (itemAt(point) != nullptr)
        applySelectionToPattern();
}

void CPartsListBox::openContextMenu(const QPoint& point, const QPoint& globalPoint)
{
    if (viewerMode || currentPattern() == nullptr)
        return;
    if (!isCurrent()) {
        refillFromPattern();
        return;
    }
    QListWidgetItem* entry = itemAt(point);
    if (entry == nullptr)
        return;
    // renameClickedPart takes its part from here, not from the selection, so the clicked item need
    // not be selected.
    clickedPart_ = partOf(entry);
    QMenu menu(this);
    menu.setObjectName("menu_partlist");
    QAction* rename = menu.addAction(qs(loadString(32974)));
    rename->setObjectName("cmd_32974");
    // The name dialog opens once the menu has closed.
    if (menu.exec(globalPoint) == rename)
        renameClickedPart();
}

void CPartsListBox::renameClickedPart()
{
    // Taken over and cleared at once: one right click serves one rename.
    TKpart* part = clickedPart_;
    clickedPart_ = nullptr;
    const CPattern* pattern = currentPattern();
    bool changed = false;
    // The part is looked up by address before it is read, in case it left the pattern since the
    // click.
    if (part != nullptr && pattern != nullptr &&
        std::find(pattern->parts.begin(), pattern->parts.end(), part) != pattern->parts.end()) {
        CInputObjNameDialog dialog(window());
        dialog.setName(part->name);
        // OK with an unchanged name counts as no change and makes no undo step.
        if (dialog.exec() == QDialog::Accepted && dialog.name() != part->name) {
            part->name = dialog.name();
            changed = true;
        }
    }
    // Runs after Cancel too. After a rename it sorts and numbers the parts again, before the undo
    // step is recorded and the views repaint.
    refillFromPattern();
    if (changed) {
        recordRename();
        repaintViews();
    }
}

// ---- the window

CPartsListDialog::CPartsListDialog(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(controlText(288, 0, "Part List"));
    setModal(false);
    setSizeGripEnabled(true);
    // The designed client area; the resizer takes it as the minimum.
    resize(262, 344);
    list_ = new CPartsListBox(this);
    list_->setGeometry(8, 8, 246, 212);
    displayNames_ = new QCheckBox(controlText(288, 1203, "Display the part names"), this);
    displayNames_->setObjectName("ctl_1203");
    displayNames_->setGeometry(8, 226, 246, 22);
    auto button = [this](int id, const char* text, const QRect& rect) {
        auto* b = new QPushButton(controlText(288, id, text), this);
        b->setObjectName(QStringLiteral("ctl_%1").arg(id));
        b->setGeometry(rect);
        // Buttons in a QDialog otherwise become the default when focused; with this off, Enter in
        // the list presses Close.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* selectAllButton = button(1131, "Select All", QRect(30, 254, 100, 24));
    QPushButton* deselectButton = button(1133, "Deselect", QRect(132, 254, 100, 24));
    renameSelected_ = button(1197, "Rename Selected Parts", QRect(30, 284, 202, 24));
    QPushButton* close = button(1, "Close", QRect(81, 314, 100, 24));
    close->setDefault(true);
    // Done before the resizer is attached, so that it starts from the geometry fitted to the
    // translated texts.
    fitFixedLayoutToTexts(this, {{list_, displayNames_}, selectAllButton, deselectButton, {renameSelected_}, close});
    connect(selectAllButton, &QPushButton::clicked, this, [this] { selectAll(); });
    connect(deselectButton, &QPushButton::clicked, this, [this] { deselect(); });
    connect(renameSelected_, &QPushButton::clicked, this, [this] { renameSelected(); });
    connect(close, &QPushButton::clicked, this, [this] { closeWindow(); });
    // clicked, unlike toggled, is not sent by setChecked, so showForPartListTool can set the box
    // without running displayPartNames.
    connect(displayNames_, &QCheckBox::clicked, this, [this](bool on) { displayPartNames(on); });

    resizer_ = new DialogResizer;
    resizer_->setParent(this);
    resizer_->addAnchor(1194, DialogResizer::StretchDown, DialogResizer::StretchRight);
    resizer_->addAnchor(1131, DialogResizer::MoveDown, DialogResizer::MoveRightByHalf);
    resizer_->addAnchor(1133, DialogResizer::MoveDown, DialogResizer::MoveRightByHalf);
    resizer_->addAnchor(1197, DialogResizer::MoveDown, DialogResizer::MoveRightByHalf);
    resizer_->addAnchor(1203, DialogResizer::MoveDown, DialogResizer::StayHorizontally);
    resizer_->addAnchor(1, DialogResizer::MoveDown, DialogResizer::MoveRightByHalf);
    resizer_->attach(this, "PartsList");

    // Passing this as the context ends the connection when the window is destroyed, so the lambda
    // never runs on a dead window.
    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::PartList)
            list_->refillFromPattern();
        else if (target == RefreshTarget::PartSelection)
            list_->syncSelectionFromPattern();
        else if (target == RefreshTarget::EditMode)
            followEditMode();
    });
    // Whatever changed the pattern, the list never keeps parts that have left it.
    connect(&viewSignals(), &ViewSignals::updateHint, this, [this](int, QWidget*) {
        if (!list_->isCurrent())
            list_->refillFromPattern();
    });
    // Starting from the current tool, the window reacts to the next change of tool, not to the one
    // in force now.
    lastEditMode_ = g_editMode;
    list_->refillFromPattern();
}

CPartsListDialog::~CPartsListDialog() = default;

void CPartsListDialog::selectAll()
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    // The loop below follows the items' pointers, so a stale list is refilled first.
    if (!list_->isCurrent())
        list_->refillFromPattern();
    {
        // Blocked for the list's bulk change alone; the document's selection is set separately
        // below.
        const QSignalBlocker block(list_);
        list_->selectAll();
    }
    doc->clearSelection(false);
    for (int i = 0; i < list_->count(); ++i)
        doc->addToSelection(CPartsListBox::partOf(list_->item(i)), false);
    repaintViews();
}

// Clears the marks without following any part pointer, so it needs no check for a stale list.
void CPartsListDialog::deselect()
{
    {
        const QSignalBlocker block(list_);
        list_->clearSelection();
    }
    if (g_pGFdoc != nullptr)
        g_pGFdoc->clearSelection(true);
    repaintViews();
}

void CPartsListDialog::renameSelected()
{
    CPattern* pattern = currentPattern();
    if (pattern == nullptr)
        return;
    // Collected from the parts' own flags, not from the list's items, so the list need not be
    // current.
    std::vector<TKpart*> selected;
    for (TKpart* part : pattern->parts)
        if (part->selected)
            selected.push_back(part);
    if (selected.empty())
        return;
    // A name shared by the whole selection is offered for editing: door and door give door, while
    // door and roof give an empty field.
    const bool allEqual = std::all_of(selected.begin(), selected.end(),
                                      [&](const TKpart* p) { return p->name == selected.front()->name; });
    CPartsNameChangeDialog dialog(this);
    dialog.setName(allEqual ? selected.front()->name : std::string());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string name = dialog.name();
    bool changed = false;
    for (TKpart* part : selected) {
        // Compared before the assignment; the other way round no change would ever be seen. One
        // differing part is enough for the single undo step.
        changed = changed || part->name != name;
        // The # is stored as typed: after wall# every selected part has that same name, and the
        // running numbers appear in the labels once the refill numbers the parts.
        part->name = name;
    }
    list_->refillFromPattern();
    if (changed)
        recordRename();
    repaintViews();
}

void CPartsListDialog::displayPartNames(bool on)
{
    bDispPartsName = on;
    repaintViews();
}

void CPartsListDialog::closeWindow()
{
    // Viewer mode keeps its tool, so no tool change is announced there and the hide below does the
    // work alone.
    if (!viewerMode)
        switchTool(kSelectAndMoveTool);
    hide();
}

void CPartsListDialog::closeEvent(QCloseEvent* event)
{
    // The close box leaves the tool like "Close" does: a tool number without a tool would leave
    // the pattern view deaf to the mouse.
    event->ignore();
    closeWindow();
}

// Esc arrives here. QDialog's own reject would hide the window but leave the part list tool
// active.
void CPartsListDialog::reject()
{
    closeWindow();
}

void CPartsListDialog::showForPartListTool()
{
    displayNames_->setChecked(bDispPartsName);
    GFdoc* doc = g_pGFdoc;
    if (doc != nullptr) {
        // The selection held before is replaced: parts whose source object is visible are
        // selected, those without a source object or with a hidden one are not.
        doc->clearSelection(false);
        if (doc->pattern != nullptr)
            for (TKpart* part : doc->pattern->parts)
                if (part->sourceObject != nullptr && part->sourceObject->visible)
                    doc->addToSelection(part, false);
    }
    // Comes after the selection is set, because the items take their marks from the parts' flags.
    list_->refillFromPattern();
    // Any lock state but 0 hides the button; without a document it stays visible, and
    // renameSelected then does nothing.
    renameSelected_->setVisible(doc == nullptr || doc->lockState == 0);
    show();
    raise();
    repaintViews();
}

void CPartsListDialog::followEditMode()
{
    const int mode = g_editMode;
    // The refresh can arrive without a change of tool. Acting on it again would run
    // showForPartListTool and replace the user's selection.
    if (mode == lastEditMode_)
        return;
    lastEditMode_ = mode;
    if (mode == kPartListTool)
        showForPartListTool();
    else if (isVisible())
        hide();
}

void registerPartsListWindow()
{
    // The factory builds a new window at each call and gives it to the parent, which deletes it.
    setToolWindowFactory(288, [](ViewHost&, QWidget* parent) -> QWidget* { return new CPartsListDialog(parent); });
}
