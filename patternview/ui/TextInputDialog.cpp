/*
 * Shows a modal dialog for a text's wording, font, size, colour and line spacing, and hands the
 * accepted values on to be applied to a pattern text. The constructor fills the widgets from the
 * data it is given, and accept() reads them back into data_ once the numbers pass. The chosen
 * colour is the exception: it goes into data_ as soon as it is picked. editTextElement() reads the
 * values only after acceptance, so a cancelled dialog changes no text.
 */
#include "patternview/ui/TextInputDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/hooks/CoreUi.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/settings/QColorRef.h"
#include "core/ui/DialogParts.h"
#include "core/ui/NumberField.h"
#include "core/ui/OutsideText.h"
#include "platform/Strings.h"

namespace {

constexpr int kDialogId = 107;
// Suggestions only: the box is editable, and accept() checks a typed size such as 11 against the
// size limits.
constexpr int kSizeItems[] = {8, 10, 12, 14, 16, 24, 32, 48, 64, 72};

QString controlName(int controlId)
{
    return QStringLiteral("ctl_%1").arg(controlId);
}

QComboBox* comboBox(int controlId, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(controlName(controlId));
    box->setEditable(true);
    // Pressing Enter in the box must not add the typed text to its list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

} // namespace

// Returns the face unchanged when it is listed or when there is no list to check against.
// Otherwise it tries the system's general font, then the resolved sans-serif, then the first name
// alphabetically. The match is case-sensitive, so "arial" is replaced even if "Arial" is listed.
QString proposedFontFace(const QString& face, const QStringList& fontNames)
{
    if (fontNames.isEmpty() || fontNames.contains(face, Qt::CaseSensitive))
        return face;
    // The platform's own sans-serif face, as its settings name it or as its font matching
    // resolves the generic name.
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (fontNames.contains(general, Qt::CaseSensitive))
        return general;
    QFont sans(QStringLiteral("sans-serif"));
    sans.setStyleHint(QFont::SansSerif);
    // QFont keeps the requested name; QFontInfo gives the family that font matching really picked.
    const QString resolved = QFontInfo(sans).family();
    if (fontNames.contains(resolved, Qt::CaseSensitive))
        return resolved;
    QStringList sorted = fontNames;
    sorted.sort(Qt::CaseInsensitive);
    // The list cannot be empty here, because the first test has already returned in that case.
    return sorted.front();
}

QStringList installedFontNames()
{
    QStringList names = QFontDatabase::families();
    names.removeDuplicates();
    return names;
}

CTextInputDialog::CTextInputDialog(const TextDialogData& data, const QStringList& fontNames, QWidget* parent)
    : QDialog(parent), data_(data), fontNames_(fontNames)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kDialogId));
    setWindowTitle(QString::fromStdString(loadString(data.captionId)));

    textEdit_ = new QPlainTextEdit(this);
    textEdit_->setObjectName(controlName(1017));
    textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The editor works with plain "\n" breaks; accept() turns them back into "\r\n".
    textEdit_->setPlainText(QString::fromStdString(data.text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    textEdit_->installEventFilter(this);

    faceBox_ = comboBox(1118, this);
    QStringList sorted = fontNames;
    sorted.sort(Qt::CaseInsensitive);
    faceBox_->addItems(sorted);
    // A face this machine lacks (a document made elsewhere, the built-in default) is not
    // proposed: the platform's sans-serif face is.
    faceBox_->setEditText(proposedFontFace(QString::fromStdString(data.face), fontNames));

    sizeBox_ = comboBox(1137, this);
    for (int size : kSizeItems)
        sizeBox_->addItem(QString::number(size));
    // Set after the items are added, since adding the first item to an empty box selects it and
    // would overwrite the text.
    sizeBox_->setEditText(QString::fromStdString(data.sizeText));

    colourButton_ = new QPushButton(this);
    colourButton_->setObjectName(controlName(1121));
    colourButton_->setFlat(true);
    // A flat button draws no panel of its own, so the filled background is what shows the palette
    // colour set by showColour().
    colourButton_->setAutoFillBackground(true);
    colourButton_->setMinimumWidth(60);
    showColour();
    connect(colourButton_, &QPushButton::clicked, this, &CTextInputDialog::onColor);

    spacingEdit_ = new QLineEdit(QString::fromStdString(data.spacingText), this);
    spacingEdit_->setObjectName(controlName(1000));
    spacingEdit_->setAlignment(Qt::AlignRight);
    auto* unit = plainLabel(data.points ? QStringLiteral("pt") : QStringLiteral("mm"), this);
    unit->setObjectName(controlName(32959));

    auto* grid = new QGridLayout;
    grid->addWidget(plainLabel(dialogControlText(kDialogId, -1, "Font name"), this), 0, 0);
    grid->addWidget(faceBox_, 0, 1, 1, 2);
    // Kept as a member because accept() passes the same label to the number check.
    sizeLabel_ = dialogControlText(kDialogId, -2, "Size(pt)");
    grid->addWidget(plainLabel(sizeLabel_, this), 1, 0);
    grid->addWidget(sizeBox_, 1, 1, 1, 2);
    grid->addWidget(plainLabel(dialogControlText(kDialogId, -3, "Color"), this), 2, 0);
    grid->addWidget(colourButton_, 2, 1, 1, 2);
    spacingLabel_ = dialogControlText(kDialogId, -4, "Line Spacing");
    grid->addWidget(plainLabel(spacingLabel_, this), 3, 0);
    grid->addWidget(spacingEdit_, 3, 1);
    grid->addWidget(unit, 3, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(dialogControlText(kDialogId, -5, "Text"), this));
    layout->addWidget(textEdit_, 1);
    layout->addWidget(plainLabel(dialogControlText(kDialogId, -6, "Press Shift+Enter for a line break"), this));
    layout->addLayout(grid);
    layout->addLayout(okCancelRow(this, kDialogId));
    resize(420, 360);
    textEdit_->setFocus();
}

void CTextInputDialog::showColour()
{
    QPalette palette = colourButton_->palette();
    palette.setColor(QPalette::Button, qColorFromColorRef(data_.colour));
    colourButton_->setPalette(palette);
}

void CTextInputDialog::onColor()
{
    // Qt holds the custom colours for the whole application, so the program's own set is loaded
    // before the picker opens and copied back afterwards. The copy comes before the validity test,
    // so custom colours edited in a cancelled picker are kept.
    for (int i = 0; i < kCustomColorCount; ++i)
        QColorDialog::setCustomColor(i, qColorFromColorRef(iCustomColors[i]));
    const QColor chosen = QColorDialog::getColor(qColorFromColorRef(data_.colour), this);
    for (int i = 0; i < kCustomColorCount; ++i)
        iCustomColors[i] = colorRefFromQColor(QColorDialog::customColor(i));
    // Cancelling the picker yields an invalid colour, and the current one stays.
    if (!chosen.isValid())
        return;
    data_.colour = colorRefFromQColor(chosen);
    showColour();
}

// Makes Enter in the text editor confirm the dialog, and Shift+Enter break the line. Returning
// true keeps the key from the editor, so no stray line break is left in the text when accept()
// refuses the input and the dialog stays open.
bool CTextInputDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textEdit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            accept();
            return true;
        }
        if (enter) {
            textEdit_->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CTextInputDialog::accept()
{
    // A text keeps its size in whole points and its line spacing in whole millimetres, typed as
    // such or, where lengths are shown in inches, in points (taken as the nearest whole
    // millimetre, shown again as that in points): a fraction of a millimetre or a point size, or
    // a spacing beyond the limit, is refused, not dropped.
    const std::optional<double> size = readNumberField(sizeBox_, sizeLabel_, FieldNumber::Whole);
    if (!size)
        return;
    // Both limits are themselves allowed. A refusal leaves the dialog open with the input intact.
    if (*size < kMinTextFontSize || *size > kMaxTextFontSize) {
        showMessage(120, MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    const FieldNumber spacingKind = data_.points ? FieldNumber::Decimal : FieldNumber::Whole;
    if (!readNumberField(spacingEdit_, spacingLabel_, spacingKind, FieldRange{0.0, maxLineSpacingShown(data_.points)}))
        return;
    // Nothing typed is stored before this point, so a refused size or spacing leaves these fields
    // of data_ as they were. "a\nb" in the editor is stored as "a\r\nb".
    data_.text = textEdit_->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
    const QString face = faceBox_->currentText();
    // The face box accepts free typing, so an unlisted name is replaced here by the same fallback
    // that the constructor uses.
    data_.face = proposedFontFace(face, fontNames_).toStdString();
    data_.sizeText = sizeBox_->currentText().toStdString();
    data_.spacingText = spacingEdit_->text().toStdString();
    QDialog::accept();
}

// Blocks until the dialog closes. Returns null on cancel, otherwise whatever applyTextDialog()
// returns.
TKstring* editTextElement(PatternViewState& view, TKstring* text, const QPoint& clientPoint, QWidget* parent)
{
    CTextInputDialog dialog(textDialogDataFor(view, text), installedFontNames(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return applyTextDialog(view, text, clientPoint, dialog.values(), parent);
}
