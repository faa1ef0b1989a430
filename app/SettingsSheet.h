#pragma once

// "Other Settings": a sheet of four pages (Line Style, Color, Keyboard Shortcuts, Advanced) with
// OK and Cancel. Dash patterns edited and colours chosen take effect at once; the rest is applied
// by the command after OK.

#include <array>
#include <cstdint>
#include <vector>

#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include "app/UserShortcuts.h"

class CDotLineViewButton;
class CMainFrame;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// A flat swatch filled with `colour` (COLORREF 0x00BBGGRR); nothing else is drawn.
class CSimpleColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CSimpleColorButton(QWidget* parent = nullptr);
    std::uint32_t colour = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Cut, mountain and valley line styles and the two dash patterns.
class CPPLineStyle : public QWidget {
    Q_OBJECT
public:
    explicit CPPLineStyle(QWidget* parent = nullptr);

    int cutChoice = 0;      // 0 Solid, 1 None
    int mountainChoice = 0; // 0 Solid, 1 None, 2 Dashed
    int valleyChoice = 0;   // 0 Solid, 1 None, 2 Dashed
    bool whiteLine = false; // "Draw white lines under dashed lines"

    // Members into the controls, and back.
    void loadControls();
    void storeControls();
    // The dash editor for the document's mountain or valley pattern; stored at once on OK.
    void editMountainDashes();
    void editValleyDashes();

    CDotLineViewButton* mountainPreview() const { return mountainPreview_; }
    CDotLineViewButton* valleyPreview() const { return valleyPreview_; }

private:
    QButtonGroup* cut_ = nullptr;
    QButtonGroup* mountain_ = nullptr;
    QButtonGroup* valley_ = nullptr;
    QCheckBox* white_ = nullptr;
    CDotLineViewButton* mountainPreview_ = nullptr;
    CDotLineViewButton* valleyPreview_ = nullptr;
};

// Nine of the eleven display colours; a chosen colour is stored at once.
class CPPColor : public QWidget {
    Q_OBJECT
public:
    explicit CPPColor(QWidget* parent = nullptr);

    // The colour dialog for one entry of the table.
    void pickColour(int index);
    // All eleven colours back to their defaults (the model's plain material white).
    void resetToDefault();
    CSimpleColorButton* button(int index) const;

private:
    std::vector<std::pair<int, CSimpleColorButton*>> buttons_;
};

// The nine user shortcuts: a letter list and Alt, Ctrl, Shift per command.
class CPPShortCutKey : public QWidget {
    Q_OBJECT
public:
    explicit CPPShortCutKey(QWidget* parent = nullptr);

    void setRows(const std::array<ShortcutRow, kUserAccelCount>& rows);
    std::array<ShortcutRow, kUserAccelCount> rows() const;
    QComboBox* keyList(int slot) const { return keys_[slot]; }

private:
    std::array<QComboBox*, kUserAccelCount> keys_{};
    std::array<QCheckBox*, kUserAccelCount> alt_{}, ctrl_{}, shift_{};
};

// The advanced options in a grid of four collapsed groups, with a description area. The rows
// are made when the page is first shown; only then does OK write them back. The grid itself is
// made with the page, so that Tab reaches it where the page stands.
class CPPAdvance : public QWidget {
    Q_OBJECT
public:
    explicit CPPAdvance(QWidget* parent = nullptr);

    bool wasShown() const { return built_; }
    // Writes every row into its option (clamped); nothing when the page was never shown.
    void applyRows();
    QTreeWidget* grid() const { return grid_; }
    // The row with this label string, or null.
    QTreeWidgetItem* row(int labelId) const;
    // Sets a row's value as if typed or ticked.
    void setRowValue(int labelId, double value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildGrid();
    QTreeWidget* grid_ = nullptr;
    QLabel* description_ = nullptr;
    bool built_ = false;
    bool updating_ = false;
};

class CSettingPropertySheet : public QDialog {
    Q_OBJECT
public:
    CSettingPropertySheet(const QString& caption, QWidget* parent);
    CSettingPropertySheet(int captionId, QWidget* parent, int startPage);

    CPPLineStyle* lineStyle() const { return lineStyle_; }
    CPPColor* colour() const { return colour_; }
    CPPShortCutKey* shortcuts() const { return shortcuts_; }
    CPPAdvance* advance() const { return advance_; }
    QTabWidget* tabs() const { return tabs_; }

    // OK: the pages write back their controls (the Advanced page its options) before closing.
    void accept() override;

private:
    void build(const QString& caption, int startPage);
    QTabWidget* tabs_ = nullptr;
    CPPLineStyle* lineStyle_ = nullptr;
    CPPColor* colour_ = nullptr;
    CPPShortCutKey* shortcuts_ = nullptr;
    CPPAdvance* advance_ = nullptr;
};

// The "Other Settings..." command.
void runOtherSettings(CMainFrame& frame);
