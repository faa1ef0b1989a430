#pragma once

// The Change Model Coordinates wizard: four small modal pages that turn the faces inside out,
// choose the front and the bottom by the coloured sides of the axis marker, and mirror the model
// left to right. Every change is recorded in the model's orientation matrix.

#include <QDialog>
#include <QPushButton>

class CModel;
class ViewHost;

// A button filled with one colour (COLORREF 0xBBGGRR).
class CMySimpleButton : public QPushButton {
    Q_OBJECT
public:
    explicit CMySimpleButton(QWidget* parent = nullptr);
    unsigned colour = 255;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One page of the wizard (0 to 3). Every button ends the page with its result; Esc and the
// close box end it with 2.
class CAxisChangePage : public QDialog {
public:
    CAxisChangePage(int page, QWidget* parent = nullptr);
    void reject() override { done(2); }
};

// Runs the pages on the model (turns, mirror, face inversion, orientation matrix) and reports
// whether a turn or the mirror was applied. False at once for a model without objects.
bool runCoordinatesWizard(CModel& model, QWidget* parent);

// Command 32809: ends the model edit tool, runs the wizard on the current document's model and
// relinks the mirror edges after a change. No undo step, no modified mark.
void onChangeModelCoordinates(ViewHost* host);
