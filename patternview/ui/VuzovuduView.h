#pragma once

// The 2D pattern view: the right pane of the main window. It keeps its picture in a QImage back
// buffer drawn through the painter seam and shows it with one drawImage per paint event; update
// hints and edits only schedule a repaint.

#include <QImage>
#include <QWidget>

#include "patternview/PatternViewState.h"
#include "patternview/ui/PatternViewDrawing.h"

class ViewHost;

class CVuzovuduView : public QWidget {
    Q_OBJECT
public:
    explicit CVuzovuduView(ViewHost* host, QWidget* parent = nullptr);
    ~CVuzovuduView() override;

    PatternViewState& state() { return state_; }
    PatternViewDrawing& drawing() { return drawing_; }
    // Switches the 2D tool (the main window stores the number in g_editMode first).
    void setEditMode(int mode);
    // The last picture drawn.
    const QImage& backBuffer() const { return backBuffer_; }
    // Draws the picture into the back buffer now (paint events do this themselves).
    void renderBackBuffer();

    // The pattern view of the main window, null while none exists.
    static CVuzovuduView* instance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onUpdateHint(int hint);

    ViewHost* host_;
    PatternViewState state_;
    PatternViewDrawing drawing_;
    QImage backBuffer_;
    int appliedEditMode_ = -1;
};
