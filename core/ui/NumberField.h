#pragma once

// The number fields of the dialogs. Every field reads the point and the interface language's
// decimal comma alike (parseUiNumber); a text that is not a number of the kind the field takes is
// refused with a message that names the field, and the focus goes back to it.

#include <optional>

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

#include "platform/MessageNumbers.h"

// What a field takes.
enum class FieldNumber { Decimal, Whole };

// The number in `text` when it is one of `kind` (a whole number within the range of an int).
std::optional<double> fieldNumber(const QString& text, FieldNumber kind = FieldNumber::Decimal);

// A field's name as messages show it: its label without mnemonic marks, doubled ampersands made
// single, and without the colon or equals sign that ends it.
QString fieldName(const QString& label);

// The number in the field; when it is not one, shows string 820 (or 821 for a whole number) with
// the field's name and the error icon, gives the field the focus with its text selected, and
// returns nothing.
std::optional<double> readNumberField(QLineEdit* edit, const QString& label, FieldNumber kind = FieldNumber::Decimal);
std::optional<double> readNumberField(QComboBox* box, const QString& label, FieldNumber kind = FieldNumber::Decimal);

// A number as every field shows it (formatUiNumber): at most `maxDecimals` decimals, no trailing
// zeros, the interface language's decimal sign; fieldNumber reads it back.
QString fieldText(double value, int maxDecimals = kFieldDecimals);

// Puts `value` into `edit` as fieldText does, with fewer decimals where the field's length limit
// would otherwise cut the text.
void showFieldNumber(QLineEdit* edit, double value, int maxDecimals = kFieldDecimals);

// Shows the refusal of `field` as readNumberField does, for fields it does not read.
void refuseNumberField(QWidget* field, const QString& label, FieldNumber kind = FieldNumber::Decimal);

// The numbers a field takes, both ends included, in the unit the field shows.
struct FieldRange {
    double low = 0.0;
    double high = 0.0;
    // Whether `value` lies within the range as the field shows its ends (at most kFieldDecimals
    // decimals), so that an end typed as shown is taken.
    bool holds(double value) const;
};

// The number in the field when it is one of `kind` within `range`; otherwise shows string 820 or
// 821 as above, or for a number outside the range string 1110 (1111 for a whole number) with the
// field's name and both ends, gives the field the focus and returns nothing.
std::optional<double> readNumberField(QLineEdit* edit, const QString& label, FieldNumber kind, FieldRange range);

// Shows the range refusal of `field` as readNumberField does, for fields it does not read.
void refuseOutOfRange(QWidget* field, const QString& label, FieldNumber kind, FieldRange range);
// Refuses what such a field holds as readNumberField does: the range where it is a number
// (`isNumber`), the kind of number where it is not.
void refuseFieldText(QWidget* field, const QString& label, FieldNumber kind, FieldRange range, bool isNumber);
