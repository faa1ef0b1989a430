#pragma once

// The part list window: a modeless, resizable tool window that lists the pattern's parts by
// their display names. Selecting items selects the parts in the 2D view, and the list follows
// every change of the 2D selection; parts are renamed one at a time from the list's context
// menu or all selected ones at once with a name in which "#" becomes a running number.
//
// The list holds raw pointers to parts. It refills itself whenever the pattern's part list is
// no longer the one it shows, so it never touches a part that has left the pattern.

#include <string>

#include <QDialog>
#include <QListWidget>

class CPattern;
class DialogResizer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKpart;

// "Set Name" (dialog 277): one name of at most 32 characters.
class CInputObjNameDialog : public QDialog {
public:
    explicit CInputObjNameDialog(QWidget* parent = nullptr);
    void setName(const std::string& name);
    std::string name() const;

private:
    QLineEdit* edit_;
};

// "Change Name" (dialog 290): the name given to every selected part.
class CPartsNameChangeDialog : public QDialog {
public:
    explicit CPartsNameChangeDialog(QWidget* parent = nullptr);
    void setName(const std::string& name);
    std::string name() const;

private:
    QLineEdit* edit_;
};

// The list (control 1194): one item per part, text = display name, data = the part.
class CPartsListBox : public QListWidget {
public:
    explicit CPartsListBox(QWidget* parent = nullptr);

    // Empties the list; with a pattern sorts and numbers its parts and lists them, selecting the
    // items of selected parts.
    void refillFromPattern();
    // Sets every item's selection from its part's selected flag (refills a stale list instead).
    void syncSelectionFromPattern();
    // Whether the items are exactly the current pattern's parts in order.
    bool isCurrent() const;
    // The part of an item (null for none).
    static TKpart* partOf(const QListWidgetItem* item);
    // The 2D selection becomes the parts of the selected items, then the views repaint.
    void applySelectionToPattern();
    // Renames the part under the last right click through "Set Name" (command 32974).
    void renameClickedPart();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void openContextMenu(const QPoint& point, const QPoint& globalPoint);

    TKpart* clickedPart_ = nullptr;
};

class CPartsListDialog : public QDialog {
public:
    explicit CPartsListDialog(QWidget* parent = nullptr);
    ~CPartsListDialog() override;

    CPartsListBox* list() const { return list_; }
    DialogResizer* resizer() const { return resizer_; }

    // "Select All" (1131), "Deselect" (1133), "Rename Selected Parts" (1197), "Display the part
    // names" (1203) and "Close".
    void selectAll();
    void deselect();
    void renameSelected();
    void displayPartNames(bool on);
    void closeWindow();
    // What the window does when the part list tool (6) is chosen: check box from the option,
    // the parts of the shown objects selected, the list refilled, the rename button only for an
    // editable document, the window shown.
    void showForPartListTool();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void followEditMode();

    CPartsListBox* list_;
    QPushButton* renameSelected_;
    QCheckBox* displayNames_;
    DialogResizer* resizer_;
    int lastEditMode_ = -1;
};

// Installs the window as the main window's tool window 288.
void registerPartsListWindow();
