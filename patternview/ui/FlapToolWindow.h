#pragma once

// The flap tool window "Edit Flaps" (dialog 293): a modeless window of the main window, shown
// while the 2D view's flap tool is active. Its radio buttons choose the sub-mode: "Position"
// shows the panel of operations on inner and border edges, "Shape" the panel of flap height and
// side angles. Every change goes straight into flapToolSettings() and the operation globals,
// which the tool reads at each click or drag.

#include <QDialog>
#include <QWidget>

#include "patternview/FlapEditing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The position panel (dialog 322): the inner-edge list (1073), the border-edge list (1236) and
// "Reset to Default" (1099).
class CFlapChangeDetailDialog : public QWidget {
    Q_OBJECT
public:
    explicit CFlapChangeDetailDialog(QWidget* parent = nullptr);
    // Copies both list indices into the operation globals.
    void onSelChangeOperation();
    // Indices and globals back to 0 and 4.
    void onResetToDefault();

private:
    QComboBox* inner_;
    QComboBox* border_;
};

// The shape panel (dialog 365).
class CFlapEditShapeDialog : public QWidget {
    Q_OBJECT
public:
    explicit CFlapEditShapeDialog(QWidget* parent = nullptr);
    ~CFlapEditShapeDialog() override;
    // Takes the controls into the settings / shows the settings with the enabled states.
    void readPanel();
    void writePanel();
    // Read, clamp the texts (height 0..1000, angles 1..135), write.
    void clampFields();
    void onSwapAngles();
    // "to All": asks first (string 330), then applies the panel to every flap of the model.
    void onApplyToAll();
    // After the length unit changed: the unit label and the height text follow.
    void convertHeightUnit();

private:
    // Says that a text holds no number (message 820) and gives it the focus.
    void refuseText(FlapShapeText text);

    QCheckBox* setHeight_;
    QLabel* heightLabel_;
    QLineEdit* height_;
    QLabel* unit_;
    QCheckBox* setAngle_;
    QRadioButton* autoAngle_;
    QRadioButton* manualAngle_;
    QLabel* firstLabel_;
    QComboBox* first_;
    QLabel* firstDeg_;
    QLabel* secondLabel_;
    QComboBox* second_;
    QLabel* secondDeg_;
    QToolButton* pick_;
    QToolButton* swap_;
    QPushButton* toAll_;
    bool writing_ = false;
};

class CFlapToolDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFlapToolDialog(QWidget* parent = nullptr);

    // Shows the panel of the sub-mode the radio buttons choose.
    void onPositionMode();
    void onShapeMode();
    // Flips the sub-mode (the flap tool chosen again while it is active).
    void toggleSubMode();
    // Shows the window while tool 2 is active and hides it otherwise.
    void followEditMode();

    CFlapChangeDetailDialog* positionPanel() const { return position_; }
    CFlapEditShapeDialog* shapePanel() const { return shape_; }

    // Enter does not close the window.
    void accept() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showSubMode();
    void closeWindow();

    QRadioButton* positionMode_;
    QRadioButton* shapeMode_;
    CFlapChangeDetailDialog* position_;
    CFlapEditShapeDialog* shape_;
    bool placed_ = false;
};

// Installs the window as the main window's tool window 293.
void registerFlapToolWindow();
