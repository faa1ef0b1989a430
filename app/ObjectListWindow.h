#pragma once

// The "Object List" tool window (101): the model's objects, whose selection is the set of objects
// the 3D view shows. From it the user renames and deletes objects, merges them into one and
// selects in the 2D view the parts cut from the shown objects.

#include <QDialog>
#include <QListWidget>

#include <vector>

class CModelObject;
class DialogResizer;
class QCheckBox;
class QLabel;
class QPushButton;
class ViewHost;

class CObjectListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CObjectListBox(QWidget* parent = nullptr);

    CModelObject* objectAt(int row) const;
    // Shows exactly the objects of the selected items (hidden ones leave the 3D view's object
    // selection) and repaints.
    void applySelectionToShownFlags();
    // Renames the object of the last right-click (message 305 for another object's name).
    void OnRename();
    // Deletes the objects of the selected (true) or the unselected items.
    void deleteObjects(bool selected);
    // The context menu of a right-click on `row` (none in viewer mode, without a model or item).
    void showContextMenu(int row, const QPoint& globalPoint);

    CModelObject* renameTarget = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CObjectListDialog : public QDialog {
    Q_OBJECT
public:
    explicit CObjectListDialog(ViewHost* host, QWidget* parent = nullptr);
    ~CObjectListDialog() override;

    // Refills the list from the current document (sorted by name when "Order Alphabetically"
    // is ticked); items of shown objects are selected.
    void updateList();
    // What the Show Object List command sets before it shows the window.
    void prepareForShow();

    void OnSelectAll();
    void OnDeselect();
    void OnSelectPartsIn2DView();
    void OnMergeIntoOne();

    CObjectListBox* list() const { return list_; }

private:
    ViewHost* host_;
    CObjectListBox* list_;
    DialogResizer* resizer_;
    QPushButton* merge_;
    QPushButton* selectParts_;
    QLabel* hint_;
    QCheckBox* alphabetical_;
};

// Hides the objects that are not shown from the 3D view's object selection (repainting it when
// any left).
void dropHiddenObjectsFrom3DSelection(ViewHost* host);
