#pragma once

// "Input Text" / "Edit Text": the text with its font, size, colour and line spacing. Enter in
// the text box confirms, Shift+Enter starts a new line; a size or spacing that is not a number, or
// a size outside 5..1000 points, keeps the dialog open with a message.

#include <QDialog>
#include <QStringList>

#include "patternview/TextElements.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class PatternViewState;
class TKstring;

class CTextInputDialog : public QDialog {
    Q_OBJECT
public:
    CTextInputDialog(const TextDialogData& data, const QStringList& fontNames, QWidget* parent = nullptr);

    // The values after OK (a face that is not one of the offered names replaced by the one
    // proposedFontFace gives).
    const TextDialogData& values() const { return data_; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onColor();
    void showColour();

    TextDialogData data_;
    QStringList fontNames_;
    QPlainTextEdit* textEdit_ = nullptr;
    QComboBox* faceBox_ = nullptr;
    QComboBox* sizeBox_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    QLineEdit* spacingEdit_ = nullptr;
    QString sizeLabel_;
    QString spacingLabel_;
};

// The font families the dialog offers.
QStringList installedFontNames();
// `face` when it is one of `fontNames` (or there are none); otherwise the platform's default
// sans-serif face when offered, else the first name in alphabetical order.
QString proposedFontFace(const QString& face, const QStringList& fontNames);

// Creates (text null, at the client point) or edits a text through the dialog. Returns the text
// after OK, null on Cancel or when the text was emptied (and so deleted).
TKstring* editTextElement(PatternViewState& view, TKstring* text, const QPoint& clientPoint, QWidget* parent);
