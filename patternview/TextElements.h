#pragma once

// Texts on the sheets: texts made from a string and from a text file, the values of the text
// dialog and what its OK does, Duplicate and the text search.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QPoint>

#include "core/settings/Options.h"

class PatternViewState;
class QPaintDevice;
class TKstring;

constexpr double kMMPerPoint = 0.352777778;
// Text files larger than this are not read.
constexpr std::uint64_t kMaxTextFileBytes = 1024 * 1024;
// Font sizes the text dialog accepts (points).
constexpr int kMinTextFontSize = OptionLimits::textFontSizeMin;
constexpr int kMaxTextFontSize = OptionLimits::textFontSizeMax;
// A text keeps its line spacing in whole millimetres, at most this many.
constexpr int kMaxLineSpacingMM = OptionLimits::textLineSpacingMax;
// The line spacings the text dialog takes, in the unit it shows (points when `points`).
double maxLineSpacingShown(bool points);
// A line spacing typed in the dialog's unit as the whole millimetres a text keeps: the nearest.
int lineSpacingMM(double typed, bool points);

// Cuts at every line feed, skips empty pieces, then drops trailing carriage returns from each
// piece (so "a\r\n\r\nb" keeps an empty middle line and "a\n\nb" does not).
std::vector<std::string> splitTextLines(std::string_view text);

// Sets the box size of a text from its font on `device` (null: the screen): the widest line,
// and the line count times the height of "A" plus the spacing between the lines.
void measureTextElement(TKstring& text, const QPaintDevice* device);

// A text with the last text settings at the page point under the client point; null when the
// string holds no line. Records no undo step and changes no selection.
TKstring* makeTextElementFromText(PatternViewState& view, const std::string& text, const QPoint& clientPoint,
                                  const QPaintDevice* device = nullptr);

// One text per paragraph of the file, the first at the client point `cursor`, each next one
// 5 mm below the last; one undo step; the texts join the selection. False (with string 113)
// when the file cannot be read: not a regular file, larger than kMaxTextFileBytes, unreadable.
bool placeTextFileAtCursor(PatternViewState& view, const std::string& path, const QPoint& cursor,
                           const QPaintDevice* device = nullptr);

// What the text dialog shows and gives back.
struct TextDialogData {
    int captionId = 152;     // 152 "Input Text" or 154 "Edit Text"
    std::string text;        // lines joined by CR LF
    std::string face;
    std::string sizeText;    // points
    std::string spacingText; // whole mm, or points when `points` (the millimetres kept, in points)
    std::uint32_t colour = 0;
    bool points = false;
};
// The dialog's values for a new text (existing null) or for editing `existing`. A new text
// starts from the stored last settings once per run when they were loaded, else from the
// view's text defaults.
TextDialogData textDialogDataFor(PatternViewState& view, const TKstring* existing);
// True when the text holds nothing but line breaks.
bool isBlankText(std::string_view text);
// What OK does: creates the text at the client point (existing null) or updates `existing`;
// an emptied existing text is deleted. Returns the text, or null when none remains.
TKstring* applyTextDialog(PatternViewState& view, TKstring* existing, const QPoint& clientPoint,
                          const TextDialogData& result, const QPaintDevice* device = nullptr);

// A copy of the first selected text in its group, 5 mm right and down, not selected; false when
// the first selected element is no text.
bool duplicateSelectedText(PatternViewState& view);

// Selects the next text (after the selected one, wrapping once) with a line that contains
// `search` regardless of case and pans it to the middle of the view; "Text not found." when none.
TKstring* findNextText(PatternViewState& view, const std::string& search);
