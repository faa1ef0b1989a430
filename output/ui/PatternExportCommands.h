#pragma once

// The main window's pattern export commands: Pattern Single File (32824) and Per Sheet (32893),
// Copy Pattern to Clipboard (32799), 3D Model and Image for Texture Editing (32896), and the
// "Pattern Output Size" dialog (106) they share.

#include <QDialog>

#include "output/RasterExport.h"

class GFdoc;
class QLineEdit;

// "Pattern Output Size": width (edit 1016), height (1021) and resolution (1025) linked by the
// picture's aspect. OK with a size outside max(1, 2 x margin) .. maximum shows string 199 and
// keeps the dialog open.
class CBmpSizeDialog : public QDialog {
    Q_OBJECT
public:
    CBmpSizeDialog(const ImageSizeFields& fields, QWidget* parent = nullptr);
    const ImageSizeFields& fields() const { return fields_; }

    void accept() override;

private:
    void readFields();
    void writeFields();
    void edited(int controlId);

    ImageSizeFields fields_;
    QLineEdit* width_;
    QLineEdit* height_;
    QLineEdit* resolution_;
    bool writing_ = false;
};

// Shows the size dialog for the whole pattern (pageMode false) or one printable page; true and
// the sizes after OK. False without a usable picture area.
bool askPatternImageSize(QWidget* parent, GFdoc& doc, int* width, int* height, int maxSize, int marginX,
                         int marginY, bool pageMode);

// Commands 32824 (perSheet false) and 32893 (true).
void exportPatternCommand(QWidget* parent, GFdoc* doc, bool perSheet);
// Command 32799.
void copyPatternToClipboardCommand(QWidget* parent, GFdoc* doc);
// Command 32896.
void exportModelForTextureEditingCommand(QWidget* parent, GFdoc* doc);
// The picture formats the image writers offer, BMP, JPEG, GIF, TIFF, PNG, and all files, as name
// filters in the interface language; the JPEG filter's index (1-based) in `jpegIndex`.
QStringList texturePictureFilters(int& jpegIndex);
