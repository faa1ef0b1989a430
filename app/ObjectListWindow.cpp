/*
 * Mirrors two states in both directions: the rows selected in the list and the `visible` flags of
 * the model's objects. updateList() fills the rows and selects those whose object is visible, and
 * releasing the left mouse button writes the selection back to the flags and repaints the views. A
 * row keeps only the address of its object, so renaming, deleting and showing first compare that
 * address with the objects the current model holds. Deleting and merging free objects, which is
 * why both refill the list before control returns to the user. The document is read from g_pGFdoc
 * anew in each handler, because it can change while the window stays open.
 */
#include "app/ObjectListWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <QItemSelection>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/document/Document.h"
#include "core/document/ObjectDeletion.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/DialogResizer.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "patternview/ui/PartsListDialog.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/Strings.h"
#include "view3d/KovrelView.h"

namespace {

QString controlText(int control, const char* english)
{
    return QString::fromStdString(loadControlText(101, control, english));
}

// Null both without a document and without a model, so callers need a single test.
CModel* currentModel()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->model : nullptr;
}

// Compares addresses without dereferencing `object`, so it can be asked about one that no longer
// exists. It scans the whole vector; loops over the rows use the set from objectsOf() instead.
bool ownsObject(const CModel& model, const CModelObject* object)
{
    return std::find(model.objects.begin(), model.objects.end(), object) != model.objects.end();
}

// The model's objects, for asking of each listed item whether it still names one of them.
std::unordered_set<const CModelObject*> objectsOf(const CModel& model)
{
    return {model.objects.begin(), model.objects.end()};
}

} // namespace

void dropHiddenObjectsFrom3DSelection(ViewHost* host)
{
    // A null host, or a pane 0 that is not the 3D view, leaves nothing to do: qobject_cast then
    // gives null.
    if (host == nullptr)
        return;
    if (auto* view = qobject_cast<CKovrelView*>(host->pane(0)))
        view->dropHiddenFromSelection();
}

// --- the list --------------------------------------------------------------------------------

CObjectListBox::CObjectListBox(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("ctl_1080"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy Qt leaves context menu requests to the parent widget; the list opens its
    // own menu from mouseReleaseEvent().
    setContextMenuPolicy(Qt::NoContextMenu);
}

// Reverses what updateList() stores: the address as an integer under Qt::UserRole. A row without
// an item gives null. The address is not checked here, so callers that change the object must
// first make sure the model still owns it.
CModelObject* CObjectListBox::objectAt(int row) const
{
    const QListWidgetItem* it = item(row);
    return it != nullptr ? reinterpret_cast<CModelObject*>(it->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

void CObjectListBox::mousePressEvent(QMouseEvent* event)
{
    // A right click leaves the selection as it is.
    if (event->button() == Qt::RightButton)
        return;
    QListWidget::mousePressEvent(event);
}

void CObjectListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A click below the last row has no valid index and becomes -1, for which
        // showContextMenu() opens nothing.
        const QModelIndex index = indexAt(event->position().toPoint());
        showContextMenu(index.isValid() ? index.row() : -1, event->globalPosition().toPoint());
        return;
    }
    // The base class finishes the click first, so that the flags are taken from the final
    // selection.
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        applySelectionToShownFlags();
}

void CObjectListBox::applySelectionToShownFlags()
{
    CModel* model = currentModel();
    if (model == nullptr)
        return;
    // Built once per call, so that each row costs one hash lookup instead of a scan through all
    // objects.
    const std::unordered_set<const CModelObject*> owned = objectsOf(*model);
    // Everything is hidden first and the selected rows are switched on afterwards, so an object
    // without a row ends up hidden. With rows A, B, C and only B selected, A and C stay off and B
    // comes back on.
    for (CModelObject* object : model->objects)
        object->visible = false;
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            if (CModelObject* object = objectAt(row); object != nullptr && owned.count(object) != 0)
                object->visible = true;
    // Has to follow the loops above, since it goes by the finished flags.
    dropHiddenObjectsFrom3DSelection(viewHost());
    coreUi().updateAllViews(UpdateHint::Redraw);
}

void CObjectListBox::showContextMenu(int row, const QPoint& globalPoint)
{
    CModel* model = currentModel();
    if (viewerMode || model == nullptr || row < 0 || objectAt(row) == nullptr)
        return;
    // Kept in a member because popup() returns at once: the rename action fires later, when `row`
    // is gone.
    renameTarget = objectAt(row);
    auto* menu = new QMenu(this);
    // Without this each right click would leave another menu behind as a child of the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("menu_objectlist"));
    QAction* rename = menu->addAction(QString::fromStdString(loadString(32974) + ": " + renameTarget->name));
    rename->setObjectName(QStringLiteral("cmd_32974"));
    QAction* deleteSelected = menu->addAction(QString::fromStdString(loadString(480)));
    deleteSelected->setObjectName(QStringLiteral("cmd_32975"));
    QAction* deleteUnselected = menu->addAction(QString::fromStdString(loadString(481)));
    deleteUnselected->setObjectName(QStringLiteral("cmd_32976"));
    connect(rename, &QAction::triggered, this, &CObjectListBox::OnRename);
    connect(deleteSelected, &QAction::triggered, this, [this] { deleteObjects(true); });
    connect(deleteUnselected, &QAction::triggered, this, [this] { deleteObjects(false); });
    menu->popup(globalPoint);
}

void CObjectListBox::OnRename()
{
    CModel* model = currentModel();
    CModelObject* target = renameTarget;
    // The model may have changed since the menu opened, so the remembered address must still
    // belong to it before the name is read.
    if (model == nullptr || target == nullptr || !ownsObject(*model, target))
        return;
    CInputObjNameDialog dialog(window());
    dialog.setName(target->name);
    // Confirming an unchanged name skips both the duplicate test and the assignment.
    if (dialog.exec() == QDialog::Accepted && dialog.name() != target->name) {
        const std::string name = dialog.name();
        // The comparison is exact and leaves out the target itself: "Box" is refused when another
        // object has that name, while "box" is accepted beside it.
        const bool taken = std::any_of(model->objects.begin(), model->objects.end(), [&](const CModelObject* o) {
            return o != target && o->name == name;
        });
        if (taken)
            showMessage(305, MsgButtons::Ok);
        else
            target->name = name;
    }
    // The item is replaced in place: same row, same data, same selection state.
    for (int row = 0; row < count(); ++row)
        if (objectAt(row) == target)
            item(row)->setText(QString::fromStdString(target->name));
}

void CObjectListBox::deleteObjects(bool selected)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->model == nullptr)
        return;
    const int n = count();
    int s = 0;
    for (int row = 0; row < n; ++row)
        s += item(row)->isSelected() ? 1 : 0;
    // With five rows of which two are selected, deleting the selected ones gives k = 2 and
    // deleting the unselected ones k = 3.
    const int k = selected ? s : n - s;
    if (k == 0)
        return;
    // Deleting every listed object is refused with message 482. The empty list never gets here, as
    // k is then 0 and the function has already returned.
    if (k == n) {
        showMessage(482, MsgButtons::Ok);
        return;
    }
    // Rows whose address the model no longer holds are left out of `doomed`, so the deletion
    // receives only objects of this model.
    const std::unordered_set<const CModelObject*> owned = objectsOf(*doc->model);
    std::vector<CModelObject*> doomed;
    for (int row = 0; row < n; ++row)
        if (item(row)->isSelected() == selected)
            if (CModelObject* object = objectAt(row); object != nullptr && owned.count(object) != 0)
                doomed.push_back(object);

    if (doc->pattern != nullptr) {
        if (!bDontShowMessageBox_DeleteObjectWithVuzovudu) {
            bool ticked = false;
            const MsgResult answer = coreUi().messageWithCheckBoxOkCancel(367, loadString(367), ticked);
            // Stored before the answer is looked at, so a tick counts even when the user cancels.
            if (ticked)
                bDontShowMessageBox_DeleteObjectWithVuzovudu = true;
            if (answer != MsgResult::Ok)
                return;
        }
        // With a pattern the undo history is cleared before anything is freed, and pushUndo()
        // follows once objects and parts are gone. The order of the steps matters here: history,
        // then the view's edit state, then the deletion, then the list.
        doc->clearUndo();
        // The pattern view lets go of hovered and marked elements before parts are freed.
        if (CVuzovuduView* view = CVuzovuduView::instance())
            view->state().resetEditState(false);
        deleteObjectsWithParts(*doc, doomed);
        // The rows still carry the addresses of the deleted objects until this refill, which also
        // resets renameTarget.
        if (auto* dialog = qobject_cast<CObjectListDialog*>(window()))
            dialog->updateList();
        coreUi().refresh(RefreshTarget::PartList);
        doc->pushUndo(0);
    } else {
        // Without a pattern the change is bracketed by prepare3DEdit() before and push3DUndo()
        // after it, as in OnMergeIntoOne().
        doc->prepare3DEdit();
        deleteObjectsWithParts(*doc, doomed);
        doc->push3DUndo();
        if (auto* dialog = qobject_cast<CObjectListDialog*>(window()))
            dialog->updateList();
    }
    coreUi().updateAllViews(UpdateHint::ForgetSelection);
    if (ViewHost* host = viewHost())
        host->refreshStatusBar();
}

// --- the window ------------------------------------------------------------------------------

CObjectListDialog::CObjectListDialog(ViewHost* host, QWidget* parent) : QDialog(parent, Qt::Tool), host_(host)
{
    setObjectName(QStringLiteral("dlg_101"));
    setWindowTitle(controlText(0, "Object List"));
    setModal(false);
    setSizeGripEnabled(true);
    resize(262, 384);
    alphabetical_ = new QCheckBox(controlText(1152, "Order Alphabetically"), this);
    alphabetical_->setObjectName(QStringLiteral("ctl_1152"));
    alphabetical_->setGeometry(8, 6, 246, 22);
    list_ = new CObjectListBox(this);
    list_->setGeometry(8, 30, 246, 180);
    hint_ = plainLabel(controlText(1042, "Right-Click: Rename, Delete\nShift+Click: Range Select\nCtrl+Click: Toggle Select"),
                       this);
    hint_->setObjectName(QStringLiteral("ctl_1042"));
    hint_->setGeometry(8, 214, 246, 48);
    auto button = [this](int id, const char* text, const QRect& rect) {
        auto* b = new QPushButton(controlText(id, text), this);
        b->setObjectName(QStringLiteral("ctl_%1").arg(id));
        b->setGeometry(rect);
        // In a QDialog an auto-default button takes over Enter when it gets the focus. Turned off
        // here, Enter stays with Close, which is made the default below.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* selectAll = button(1131, "Select All", QRect(30, 266, 100, 24));
    QPushButton* deselect = button(1133, "Deselect", QRect(132, 266, 100, 24));
    selectParts_ = button(1283, "Select Parts in 2D View", QRect(30, 294, 202, 24));
    merge_ = button(1135, "Merge into One", QRect(30, 322, 202, 24));
    QPushButton* close = button(1, "Close", QRect(81, 354, 100, 24));
    close->setDefault(true);
    fitFixedLayoutToTexts(this, {{alphabetical_, list_, hint_}, selectAll, deselect, {selectParts_, merge_}, close});
    connect(selectAll, &QPushButton::clicked, this, &CObjectListDialog::OnSelectAll);
    connect(deselect, &QPushButton::clicked, this, &CObjectListDialog::OnDeselect);
    connect(selectParts_, &QPushButton::clicked, this, &CObjectListDialog::OnSelectPartsIn2DView);
    connect(merge_, &QPushButton::clicked, this, &CObjectListDialog::OnMergeIntoOne);
    // Close only hides the window, so its list, size and check box persist until it is shown
    // again.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // `clicked` fires on user input only; setting the box from code would not refill the list.
    connect(alphabetical_, &QCheckBox::clicked, this, &CObjectListDialog::updateList);

    resizer_ = new DialogResizer;
    resizer_->setParent(this);
    // Extra space goes to the list alone. The other controls move down with the lower edge and
    // right by half the added width, which keeps them centred.
    resizer_->addAnchor(1080, DialogResizer::StretchDown, DialogResizer::StretchRight);
    for (int id : {1042, 1131, 1133, 1283, 1135, 1})
        resizer_->addAnchor(id, DialogResizer::MoveDown, DialogResizer::MoveRightByHalf);
    resizer_->attach(this, "ObjectList");

    // Passing `this` as the context ends the connection when the window is destroyed.
    connect(&viewSignals(), &ViewSignals::refreshRequested, this, [this](RefreshTarget target) {
        if (target == RefreshTarget::ObjectList)
            updateList();
    });
    // The main window's shortcuts work while this window has the focus.
    if (parent != nullptr)
        addActions(parent->actions());
}

CObjectListDialog::~CObjectListDialog() = default;

void CObjectListDialog::updateList()
{
    // The buttons follow the document (a pattern made or undone while the window stays open).
    prepareForShow();
    // Emptied before the model is tested, so that without a model the list stays blank instead of
    // showing old rows.
    list_->clear();
    // The remembered object may be among those just freed.
    list_->renameTarget = nullptr;
    CModel* model = currentModel();
    if (model == nullptr)
        return;
    // A copy of the pointers: sorting it leaves the model's own order alone.
    std::vector<CModelObject*> objects = model->objects;
    // The stable sort keeps objects of equal name in model order.
    if (alphabetical_->isChecked()) {
        // By UTF-16 code units, case-sensitive: every capital before any small letter.
        std::stable_sort(objects.begin(), objects.end(), [](const CModelObject* a, const CModelObject* b) {
            return QString::fromStdString(a->name).toStdU16String() < QString::fromStdString(b->name).toStdU16String();
        });
    }
    // The list is not drawn while it fills, and the shown objects are selected at once, a run
    // of rows at a time: selecting item by item merged each into the selection so far, which
    // took half a minute for 20,000 objects.
    list_->setUpdatesEnabled(false);
    for (const CModelObject* object : objects) {
        auto* item = new QListWidgetItem(QString::fromStdString(object->name), list_);
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    }
    // Collects runs of visible rows. For visible, visible, hidden, visible the first range is rows
    // 0 to 1, row 2 is skipped, and the second range is row 3 alone. The rows match `objects` by
    // index because the items were appended in that order.
    QItemSelection shown;
    const std::size_t n = objects.size();
    for (std::size_t row = 0; row < n;) {
        if (!objects[row]->visible) {
            ++row;
            continue;
        }
        std::size_t last = row;
        while (last + 1 < n && objects[last + 1]->visible)
            ++last;
        shown.select(list_->model()->index(static_cast<int>(row), 0), list_->model()->index(static_cast<int>(last), 0));
        row = last + 1;
    }
    list_->selectionModel()->select(shown, QItemSelectionModel::Select);
    list_->setUpdatesEnabled(true);
}

void CObjectListDialog::prepareForShow()
{
    const GFdoc* doc = g_pGFdoc;
    const bool pattern = doc != nullptr && doc->pattern != nullptr;
    const bool locked = doc != nullptr && doc->lockState != 0;
    // Merging is offered under the same conditions that OnMergeIntoOne() checks again. Without a
    // document `pattern` and `locked` are both false, so the button may show, but the handler then
    // returns.
    merge_->setVisible(!viewerMode && !pattern && !locked);
    selectParts_->setEnabled(pattern);
    hint_->setVisible(!viewerMode && !locked);
}

void CObjectListDialog::OnSelectAll()
{
    CModel* model = currentModel();
    if (model == nullptr)
        return;
    list_->selectAll();
    // Sets the flags directly, since a selection made from code does not pass through
    // mouseReleaseEvent(). Nothing becomes hidden, so the 3D selection needs no trimming.
    for (CModelObject* object : model->objects)
        object->visible = true;
    coreUi().updateAllViews(UpdateHint::Redraw);
}

void CObjectListDialog::OnDeselect()
{
    CModel* model = currentModel();
    if (model == nullptr)
        return;
    list_->clearSelection();
    for (CModelObject* object : model->objects)
        object->visible = false;
    // All objects are hidden now, so none may remain in the 3D view's object selection.
    dropHiddenObjectsFrom3DSelection(host_);
    coreUi().updateAllViews(UpdateHint::Redraw);
}

void CObjectListDialog::OnSelectPartsIn2DView()
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    // With a pattern view the edit state is reset both before and after the switch to tool 1, and
    // the current tool is dropped. Without one, only the document's selection and the tool number
    // need setting.
    if (CVuzovuduView* view = CVuzovuduView::instance()) {
        PatternViewState& state = view->state();
        state.resetEditState(true);
        g_editMode = 1;
        state.resetEditState(false);
        state.currentTool.reset();
    } else {
        doc->clearSelection(false);
        g_editMode = 1;
    }
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    coreUi().updateAllViews(UpdateHint::Redraw);
    // Parts are added after the resets above, so the new selection is not built on the old one. A
    // part may have no source object and is then passed over.
    for (TKpart* part : doc->pattern->parts)
        if (part->sourceObject != nullptr && part->sourceObject->visible)
            doc->addToSelection(part, false);
    coreUi().updateAllViews(UpdateHint::Redraw);
    if (host_ != nullptr)
        host_->refreshStatusBar();
}

void CObjectListDialog::OnMergeIntoOne()
{
    // Only a model without a pattern: the parts use the faces that merging frees.
    GFdoc* doc = g_pGFdoc;
    if (viewerMode || doc == nullptr || doc->model == nullptr || doc->pattern != nullptr || doc->lockState != 0 ||
        doc->model->objects.empty())
        return;
    // Must come before the merge, while the separate objects still exist. The list is refilled
    // before the views update because its rows may name objects that the merge freed, and the undo
    // state is pushed last, from the finished model.
    doc->prepare3DEdit();
    mergeObjectsIntoFirst(*doc->model);
    doc->model->joinIsolatedEdges(false);
    updateList();
    coreUi().updateAllViews(UpdateHint::ForgetSelection);
    doc->push3DUndo();
}
