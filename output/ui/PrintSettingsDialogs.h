#pragma once

// The print, registration-mark and dash settings dialogs and the line-style preview button. The
// dialogs only carry their fields; the commands that run them convert and limit the values.

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <array>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// "Print Settings" (dialog 331).
class CConfigPrintDailog : public QDialog {
    Q_OBJECT
public:
    explicit CConfigPrintDailog(QWidget* parent = nullptr);

    int lineThicknessIndex() const;       // combo 1043, "0" .. "10"
    void setLineThicknessIndex(int index);
    int printMode() const;                // 0 vector (1029), 1 bitmap (1034)
    void setPrintMode(int mode);
    int opacityPosition() const;          // slider 1037, 0 .. 10
    void setOpacityPosition(int position);
    bool pageNumber() const;              // check 1018
    void setPageNumber(bool on);
    bool alignmentMarks() const;          // check 1022
    void setAlignmentMarks(bool on);
    int resolutionIndex() const;          // combo 1069: 0 Highest .. 3 Low
    void setResolutionIndex(int index);

private:
    void updateSliderState();

    QComboBox* thickness_;
    QRadioButton* vector_;
    QRadioButton* bitmap_;
    QSlider* opacity_;
    QCheckBox* pageNumber_;
    QCheckBox* marks_;
    QComboBox* resolution_;
};

// "Registration Marks" (dialog 211).
class CConfigCutTombo : public QDialog {
    Q_OBJECT
public:
    explicit CConfigCutTombo(QWidget* parent = nullptr);

    int typeIndex() const; // combo 1274: 0 "Type 1" .. 2 "Type 3"
    void setTypeIndex(int index);
    // Texts of the edits by control id: 1177 length, 1178 thickness, 1175 left, 1167 top,
    // 1172 right, 1169 bottom inset.
    QString text(int controlId) const;
    void setText(int controlId, const QString& text);
    // Refuses a text that is not a number (message 820) and a number outside the field's limits
    // (message 1110 with them); the dialog stays open.
    void accept() override;

private:
    QComboBox* type_;
    std::vector<std::pair<int, QLineEdit*>> edits_;
    std::vector<QString> labels_; // of edits_, in its order
};

// "Edit Dashed Line Style" (dialog 159): three line and gap texts in millimetres.
class CConfigDotLineDialog : public QDialog {
    Q_OBJECT
public:
    explicit CConfigDotLineDialog(QWidget* parent = nullptr);

    // Edits 1056, 1061, 1064, 1067, 1070, 1072 in that order; empty after construction.
    std::array<QString, 6> values() const;
    void setValues(const std::array<QString, 6>& values);
    // Refuses a text that is neither empty (no pair) nor a number (message 820), and a length
    // outside 0 to 100 mm (message 1110); the dialog stays open.
    void accept() override;

private:
    std::array<QLineEdit*, 6> edits_{};
    std::array<QString, 6> labels_;
};

// The button that previews a line style: 0 the dash pattern, 1 a solid line, 2 the text "None"
// (string 234), 3 nothing (after construction).
class CDotLineViewButton : public QPushButton {
    Q_OBJECT
public:
    explicit CDotLineViewButton(QWidget* parent = nullptr);

    // Takes the leading complete (both values not negative) pairs as the pattern and sets mode 0;
    // does not repaint.
    void setDashPattern(const double values[6]);
    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }
    double cycleLength() const { return cycle_; }
    int usedCount() const { return used_; }

    // The dashes drawn on a button `width` pixels wide, as (from, to) pixel pairs.
    std::vector<std::pair<int, int>> dashSpans(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mode_ = 3;
    double values_[6] = {};
    double cycle_ = 0.0;
    int used_ = 0;
};
