#pragma once

// "Join Nearby Edges": the threshold dialog of the main window's command of that name, and the
// command itself, which joins inside every part the edge pairs whose ends lie closer than the
// threshold.

#include <QDialog>

class QLineEdit;
class PatternViewState;

class CEdgeMergeEPSInputDialog : public QDialog {
public:
    explicit CEdgeMergeEPSInputDialog(QWidget* parent = nullptr);

    // The threshold text (mm) the dialog opens with.
    void setText(const QString& text);
    // The threshold after OK, mm.
    double value() const { return value_; }

    // Closes only for a threshold from 0 to 10 mm; text that is no number counts as 0.
    void accept() override;

private:
    QLineEdit* edit_ = nullptr;
    double value_ = 0.0;
};

// The command: asks for the threshold (preset from the option), stores it and joins the near
// edges of every part with one undo step. Nothing without a pattern or on Cancel.
void joinNearbyEdgesCommand(PatternViewState& view, QWidget* parent);
