#pragma once

// The "Model Edit" tool window (sub-tools of Simple Shape Editing), the "Divide edges and make
// them smooth" window and the Move/Rotate Model by Dragging command.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class ViewHost;

// Message 511 was shown since the program started.
extern bool g_moveRotateHintShown;

class CModelEditToolDialog : public QDialog {
    Q_OBJECT
public:
    // `host` (may be null) gives the subdivision window to hide and the status bar.
    explicit CModelEditToolDialog(ViewHost* host, QWidget* parent = nullptr);
    // g_shapeEditTool := the ticked button; hint 13; status bar.
    void setShapeEditTool();
    // Hides the subdivision window, ends the 3D tool (hint 13) and hides this window.
    void OnOK();

private:
    ViewHost* host_;
    QButtonGroup* group_;
};

class CEdgeSubdivDialog : public QDialog {
    Q_OBJECT
public:
    explicit CEdgeSubdivDialog(ViewHost* host, QWidget* parent = nullptr);
    // Checks the limits (177, 178), subdivides the marked edges of the shown objects, ends the
    // tool, records a 3D undo step, marks the document modified and repaints.
    void OnGo();
    // Marks every cut line for subdivision.
    void OnImportCutlineEdges();
    // Shows or hides the Details group (full or half height).
    void OnDetails();
    // Ends the tool and hides the window; the marks stay.
    void OnCancel();

protected:
    void reject() override { OnCancel(); }

private:
    ViewHost* host_;
    QCheckBox* details_;
    QWidget* detailsGroup_;
    QLineEdit* divideEdit_;
    QLineEdit* smoothEdit_;
    QSpinBox* divideSpin_;
    QSpinBox* smoothSpin_;
    QString divideLabel_;
    QString smoothLabel_;
};

// The handler of command 33020: leaves mode 6 (to 1 without a pattern, 0 with one) or enters it
// (message 511 once per run, the two model edit windows hidden); then hint 13 and the status bar.
void toggleMoveRotateMode(ViewHost* host);
