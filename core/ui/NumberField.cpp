/*
 * Converts between the text of number fields and checked values. Reading goes through fieldNumber,
 * which parses the text and checks the kind; the overload with a range checks that afterwards. A
 * refusal shows its message first and then returns the focus to the field, so the user can retype
 * at once. Formatting and parsing share one pair of functions, which the range check relies on to
 * see its ends as the user does.
 */
#include "core/ui/NumberField.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

#include "core/hooks/CoreUi.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"

namespace {

constexpr int kEnterNumber = 820;      // "%s: enter a number such as 2.5."
constexpr int kEnterWholeNumber = 821; // "%s: enter a whole number such as 25."
constexpr int kEnterNumberWithin = 1110;      // "%s: enter a number from %s to %s."
constexpr int kEnterWholeNumberWithin = 1111; // "%s: enter a whole number from %s to %s."

// Gives the refused field the focus with its text selected.
void focusRefusedField(QWidget* field)
{
    if (field == nullptr)
        return;
    field->setFocus(Qt::OtherFocusReason);
    // A combo box has a line edit only when it is editable; other fields just get the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* box = qobject_cast<QComboBox*>(field); box != nullptr && box->lineEdit() != nullptr)
        box->lineEdit()->selectAll();
}

} // namespace

std::optional<double> fieldNumber(const QString& text, FieldNumber kind)
{
    const std::optional<double> value = parseUiNumber(text.toStdString());
    if (!value || kind == FieldNumber::Decimal)
        return value;
    // Accepts 25.0 and refuses 2.5. The limits keep a later conversion to int within range;
    // infinity fails them, and a NaN fails the first comparison because it equals nothing.
    if (*value != std::trunc(*value) || *value < INT_MIN || *value > INT_MAX)
        return std::nullopt;
    return value;
}

QString fieldText(double value, int maxDecimals)
{
    return QString::fromStdString(formatUiNumber(value, maxDecimals));
}

void showFieldNumber(QLineEdit* edit, double value, int maxDecimals)
{
    QString text = fieldText(value, maxDecimals);
    // Drops one decimal at a time until the text fits: 12.3456 in a field of five characters ends
    // with two decimals. At zero decimals the loop stops even if the text is still too long.
    for (int decimals = maxDecimals - 1; text.size() > edit->maxLength() && decimals >= 0; --decimals)
        text = fieldText(value, decimals);
    edit->setText(text);
}

QString fieldName(const QString& label)
{
    QString name = label;
    // Doubled ampersands are parked as a control character so that removing the mnemonic marks
    // spares them: "R&&D &name:" becomes "R&D name".
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(QLatin1Char('&'));
    name.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    // Takes a whole run of blanks, colons (also the full-width one) and equals signs off the end,
    // so "Width : " gives "Width".
    static const QRegularExpression ending(QStringLiteral("[\\s:=\\x{FF1A}]+$"));
    name.remove(ending);
    return name.trimmed();
}

void refuseNumberField(QWidget* field, const QString& label, FieldNumber kind)
{
    const int id = kind == FieldNumber::Whole ? kEnterWholeNumber : kEnterNumber;
    coreUi().message(id, formatString(id, {fieldName(label).toStdString()}), MsgButtons::Ok, MsgIcon::Error);
    focusRefusedField(field);
}

bool FieldRange::holds(double value) const
{
    // The ends as the field shows them: 5 mm shown in inches as 0.19685 is taken as typed.
    const double shownLow = parseUiNumber(formatUiNumber(low)).value_or(low);
    const double shownHigh = parseUiNumber(formatUiNumber(high)).value_or(high);
    // The wider of the exact and the shown end counts, so rounding for display never shuts out a
    // value that lies within the exact range.
    return value >= std::min(low, shownLow) && value <= std::max(high, shownHigh);
}

void refuseOutOfRange(QWidget* field, const QString& label, FieldNumber kind, FieldRange range)
{
    const int id = kind == FieldNumber::Whole ? kEnterWholeNumberWithin : kEnterNumberWithin;
    const std::string text = formatString(id, {fieldName(label).toStdString(), formatUiNumber(range.low),
                                               formatUiNumber(range.high)});
    coreUi().message(id, text, MsgButtons::Ok, MsgIcon::Error);
    focusRefusedField(field);
}

void refuseFieldText(QWidget* field, const QString& label, FieldNumber kind, FieldRange range, bool isNumber)
{
    if (isNumber)
        refuseOutOfRange(field, label, kind, range);
    else
        refuseNumberField(field, label, kind);
}

std::optional<double> readNumberField(QLineEdit* edit, const QString& label, FieldNumber kind, FieldRange range)
{
    const std::optional<double> value = readNumberField(edit, label, kind);
    // A text of the wrong kind has already been refused by the call above, so the empty result is
    // passed on without a second message.
    if (!value || range.holds(*value))
        return value;
    refuseOutOfRange(edit, label, kind, range);
    return std::nullopt;
}

std::optional<double> readNumberField(QLineEdit* edit, const QString& label, FieldNumber kind)
{
    const std::optional<double> value = fieldNumber(edit->text(), kind);
    if (!value)
        refuseNumberField(edit, label, kind);
    return value;
}

std::optional<double> readNumberField(QComboBox* box, const QString& label, FieldNumber kind)
{
    // In an editable box this is the typed text, otherwise the selected entry.
    const std::optional<double> value = fieldNumber(box->currentText(), kind);
    if (!value)
        refuseNumberField(box, label, kind);
    return value;
}
