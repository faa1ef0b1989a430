#pragma once

// "Edge Color": the edge-colour tool's modeless window of the main window. It holds the
// operation (paint, pick or hide), the paint colour and four check boxes that decide which kinds
// of line the mouse reaches. It shows while tool 7 is active; closing it returns the pattern
// view to Select and Move. The main window's shortcuts work while it has the focus.

#include <cstdint>

#include <QDialog>

#include "patternview/EdgeColourTool.h"
#include "patternview/PatternPicker.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QToolButton;

class CEdgeColorToolDialog : public QDialog, public EdgeColorFilterSource, public EdgeColorPaintSource {
    Q_OBJECT
public:
    explicit CEdgeColorToolDialog(QWidget* parent = nullptr);
    ~CEdgeColorToolDialog() override;

    // --- what the tool reads and writes
    EdgeColorFilters edgeColorFilters() const override { return filters_; }
    std::uint32_t paintColor() const override { return paintColor_; }
    void takePickedColor(std::uint32_t color) override;
    void pickScreenPixel(const QPoint& clientPoint) override;

    // The paint colour came from the screen and is not yet in the ring.
    bool screenPickPending() const { return screenPickPending_; }
    // Shows the window for tool 7 (placed under the first tool bar the first time), hides it
    // for every other tool.
    void followEditMode();

    // Enter does not close the window.
    void accept() override {}
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls into the members.
    void readControls();
    void showPaintColor();
    // Paint chosen: a colour picked from the screen enters the ring now.
    void onPaint();
    void onColorButton();

    EdgeColorFilters filters_;
    std::uint32_t paintColor_ = 0x0000FF;
    bool screenPickPending_ = false;
    bool placed_ = false;
    QCheckBox* cutLine_ = nullptr;
    QCheckBox* mountain_ = nullptr;
    QCheckBox* valley_ = nullptr;
    QCheckBox* hiddenLine_ = nullptr;
    QButtonGroup* operations_ = nullptr;
    QToolButton* colorButton_ = nullptr;
    const EdgeColorFilterSource* previousFilters_ = nullptr;
    EdgeColorPaintSource* previousPaint_ = nullptr;
};

// Installs the factory of tool window 296.
void registerEdgeColorToolWindow();
