#pragma once

// "Image Properties": the printed size of a picture in mm or inches, with its pixel size and
// the "Keep aspect ratio" box that keeps the two sides in the proportion of the pixels.

#include <QDialog>

#include "patternview/ImageElements.h"

class QCheckBox;
class QLineEdit;
class PatternViewState;

class CImageSizeDialog : public QDialog {
    Q_OBJECT
public:
    CImageSizeDialog(const ImageSizeForm& form, QWidget* parent = nullptr);

    // The values as they stand (sizes in the shown unit).
    const ImageSizeForm& form() const { return form_; }
    // Refuses a size that is not a number (message 820); the dialog stays open.
    void accept() override;

private:
    void onWidthEdited();
    void onHeightEdited();
    // Writes a text only when it differs, so that the two fields settle.
    static void setTextIfChanged(QLineEdit* edit, double value);

    ImageSizeForm form_;
    QLineEdit* widthEdit_ = nullptr;
    QLineEdit* heightEdit_ = nullptr;
    QCheckBox* keepAspect_ = nullptr;
};

// Runs the dialog for the selected picture; OK sets its printed size with one undo step.
// False when there is no selected picture, on Cancel or when the sizes were not usable.
bool editImageProperties(PatternViewState& view, QWidget* parent);
