/*
 * Edits the printed width and height of the selected picture and hands the result to the document
 * on OK. editImageProperties fills a form from the picture, runs the dialog on a copy of it and
 * applies the form afterwards, so Cancel leaves the picture as it was. While the dialog is open,
 * an edit is parsed into form_ and, with the ratio box ticked, the other side is computed from it
 * and written to its field. The form, not the text, is the result: the fields show rounded numbers
 * and are read at OK merely to refuse text that is not a number.
 */
#include "patternview/ui/ImageSizeDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/ui/DialogParts.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "platform/MessageNumbers.h"

namespace {

constexpr int kDialogId = 312;
// The sizes are shown to a hundredth; the form keeps them exactly as typed or computed.
constexpr int kShownDecimals = 2;

QString controlName(int controlId)
{
    return QStringLiteral("ctl_%1").arg(controlId);
}
// The point and the decimals count too: 1234567.89 just fits.
constexpr int kMaxSizeChars = 10;

QLineEdit* numberEdit(int controlId, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(controlName(controlId));
    edit->setMaxLength(kMaxSizeChars);
    return edit;
}

QLabel* label(int controlId, const char* english, QWidget* parent)
{
    auto* l = plainLabel(dialogControlText(kDialogId, controlId, english), parent);
    // The plain captions share the number -1, so they get no object name; a name stays unique to
    // one control.
    if (controlId > 0)
        l->setObjectName(controlName(controlId));
    return l;
}

} // namespace

CImageSizeDialog::CImageSizeDialog(const ImageSizeForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kDialogId));
    setWindowTitle(dialogControlText(kDialogId, 0, "Image Properties"));
    const char* unit = form.inches ? "in" : "mm";

    auto* sizeBox = new QGroupBox(dialogControlText(kDialogId, -1, "Size"), this);
    auto* sizeGrid = new QGridLayout(sizeBox);
    widthEdit_ = numberEdit(1016, sizeBox);
    heightEdit_ = numberEdit(1021, sizeBox);
    widthEdit_->setText(fieldText(form.width, kShownDecimals));
    heightEdit_->setText(fieldText(form.height, kShownDecimals));
    sizeGrid->addWidget(label(-1, "Width", sizeBox), 0, 0);
    sizeGrid->addWidget(widthEdit_, 0, 1);
    sizeGrid->addWidget(label(32959, unit, sizeBox), 0, 2);
    sizeGrid->addWidget(label(-1, "Height", sizeBox), 1, 0);
    sizeGrid->addWidget(heightEdit_, 1, 1);
    sizeGrid->addWidget(label(32961, unit, sizeBox), 1, 2);
    keepAspect_ = new QCheckBox(dialogControlText(kDialogId, 1152, "Keep aspect ratio"), sizeBox);
    keepAspect_->setObjectName(controlName(1152));
    keepAspect_->setChecked(form.keepAspect);
    sizeGrid->addWidget(keepAspect_, 2, 0, 1, 3);

    auto* originalBox = new QGroupBox(dialogControlText(kDialogId, -2, "Original Data"), this);
    auto* originalGrid = new QGridLayout(originalBox);
    // Row 0 is the pixel width, row 1 the pixel height; both can be selected and copied but not
    // edited.
    for (int row = 0; row < 2; ++row) {
        auto* pixels = new QLineEdit(QString::number(row == 0 ? form.pixelWidth : form.pixelHeight), originalBox);
        pixels->setObjectName(controlName(row == 0 ? 1026 : 1030));
        pixels->setReadOnly(true);
        originalGrid->addWidget(label(-1, row == 0 ? "Width" : "Height", originalBox), row, 0);
        originalGrid->addWidget(pixels, row, 1);
        originalGrid->addWidget(label(-1, "pixel", originalBox), row, 2);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sizeBox);
    layout->addWidget(originalBox);
    layout->addLayout(okCancelRow(this, kDialogId));

    // textEdited is sent for typing but not for setText, so a handler that fills in the other
    // field does not set off that field's handler in turn.
    connect(widthEdit_, &QLineEdit::textEdited, this, &CImageSizeDialog::onWidthEdited);
    connect(heightEdit_, &QLineEdit::textEdited, this, &CImageSizeDialog::onHeightEdited);
    // Ticking the box runs the width's handler: the width is kept and the height is adapted to it.
    connect(keepAspect_, &QCheckBox::clicked, this, &CImageSizeDialog::onWidthEdited);
}

// setText would move the cursor to the end and drop the field's undo history, so equal text is
// left alone.
void CImageSizeDialog::setTextIfChanged(QLineEdit* edit, double value)
{
    const QString text = fieldText(value, kShownDecimals);
    if (edit->text() != text)
        edit->setText(text);
}

void CImageSizeDialog::onWidthEdited()
{
    // Read before the number is parsed, so that a change of the box counts even while the width is
    // not a number.
    form_.keepAspect = keepAspect_->isChecked();
    // The other side follows a number; text on its way to one leaves it as it is.
    const std::optional<double> width = parseUiNumber(widthEdit_->text().toStdString());
    if (!width)
        return;
    form_.width = *width;
    if (form_.keepAspect) {
        // Stored unrounded: for 300 x 200 pixels a width of 100 gives a height of 66.666..., which
        // form_ keeps while the field shows two decimals.
        form_.height = ::heightForWidth(form_, form_.width);
        setTextIfChanged(heightEdit_, form_.height);
    }
}

// Mirror of onWidthEdited: here the height leads and the width follows.
void CImageSizeDialog::onHeightEdited()
{
    form_.keepAspect = keepAspect_->isChecked();
    const std::optional<double> height = parseUiNumber(heightEdit_->text().toStdString());
    if (!height)
        return;
    form_.height = *height;
    if (form_.keepAspect) {
        form_.width = ::widthForHeight(form_, form_.height);
        setTextIfChanged(widthEdit_, form_.width);
    }
}

// The numbers read here are not taken over, since the rounded text would replace the exact
// computed side. The width is checked first, and a refused width ends the check before the height
// is read.
void CImageSizeDialog::accept()
{
    // The form already holds the sizes as typed (exactly, where one side follows the other).
    if (!readNumberField(widthEdit_, dialogControlText(kDialogId, -1, "Width")) ||
        !readNumberField(heightEdit_, dialogControlText(kDialogId, -1, "Height")))
        return;
    QDialog::accept();
}

bool editImageProperties(PatternViewState& view, QWidget* parent)
{
    TKimage* image = selectedImage(g_pGFdoc);
    if (image == nullptr)
        return false;
    CImageSizeDialog dialog(imageSizeFormOf(*image), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // True therefore means both that OK was pressed and that the size was applied.
    return applyImageSize(view, *image, dialog.form());
}
