#pragma once

// The "Display Settings" tool window: face mode, edge colouring, lighting, the gap between parts
// at cut edges and the viewing angle of the 3D view. Every change takes effect at once.

#include <QDialog>

class QButtonGroup;
class QSlider;
class CKovrelView;

class CRenderSettingDialog : public QDialog {
    Q_OBJECT
public:
    // The view whose viewing angle the window sets; null: the main window's 3D pane, looked up
    // when needed. The window starts hidden.
    explicit CRenderSettingDialog(CKovrelView* view, QWidget* parent = nullptr);

    // Takes the members from the display globals and options (clamping stored values to the
    // controls' ranges) and shows them; the main window then gives the view the viewing angle.
    void loadFromOptions();
    // The gap trackbar follows whether the document has a pattern.
    void refreshGapEnabled();

    // Reads the radio groups into the display globals and repaints all views (hint 0).
    void applyDisplayModes();
    // Viewing angle 25, colour edges, lighting on, colour and texture faces, gap 3.
    void OnReset();

    int faceMode() const { return faceMode_; }
    int edgeMode() const { return edgeMode_; }
    int lightMode() const { return lightMode_; }
    int gapValue() const { return gapValue_; }
    int viewingAngleValue() const { return viewingAngleValue_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void writeControls();
    void readControls();
    void readGlobals();
    void onGapMoved();
    void onViewingAngleMoved();
    CKovrelView* view() const;

    CKovrelView* view_;
    QButtonGroup* faceGroup_;
    QButtonGroup* edgeGroup_;
    QButtonGroup* lightGroup_;
    QSlider* gapSlider_;
    QSlider* angleSlider_;
    int faceMode_ = 0;
    int edgeMode_ = 0;
    int lightMode_ = 0;
    int viewingAngleValue_ = 25;
    int gapValue_ = 1;
};
