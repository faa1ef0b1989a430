/*
 * Creates, edits, measures, copies and finds the text elements of the pattern in g_pGFdoc. Text
 * arrives as a string, a file or dialog data, is broken up by splitTextLines and sized in mm by
 * measureTextElement, which must run again after a change of lines, font or spacing. The pattern
 * keeps plain pointers to its texts. An edit changes the pattern first, then updates the page
 * grid, pushes an undo step and asks for a repaint; makeTextElementFromText leaves those steps to
 * its caller.
 */
#include "patternview/TextElements.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>
#include <QString>

#include "core/document/Document.h"
#include "core/document/ElementClipboard.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "patternview/PatternViewState.h"
#include "platform/FileAccess.h"
#include "platform/MessageNumbers.h"
#include "platform/Numbers.h"

namespace {

constexpr double kMMPerInch = 25.4;
constexpr int kFallbackFontSize = 36;
constexpr double kParagraphGapMM = 5.0;

double screenDpiX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
}

void eraseAll(std::vector<TKelement*>& list, const TKelement* element)
{
    list.erase(std::remove(list.begin(), list.end(), element), list.end());
}

// Call this once the pattern is in its final state, as the undo step is pushed here.
void finishTextEdit(PatternViewState& view, GFdoc& doc)
{
    view.updatePageGrid(false);
    doc.pushUndo(kUndoPatternEdit);
    view.requestRepaint();
}

// Removes a text from the pattern, the selection and its group, and destroys it.
void destroyText(GFdoc& doc, TKstring* text)
{
    CPattern& pattern = *doc.pattern;
    // The lists hold plain pointers, so the text must leave each of them before the delete.
    pattern.texts.erase(std::remove(pattern.texts.begin(), pattern.texts.end(), text), pattern.texts.end());
    doc.removeFromSelection(text);
    if (text->owner != nullptr)
        eraseAll(text->owner->members, text);
    delete text;
}

// A line spacing as the dialog shows it: whole millimetres, or those millimetres in points with
// every decimal the field keeps, which reads back as the same millimetres.
std::string spacingText(int spacingMM, bool points)
{
    if (!points)
        return formatInt(spacingMM);
    return formatUiNumber(spacingMM / kMMPerPoint);
}

// The text file as text: a leading byte-order mark dropped, CR LF read as LF, invalid UTF-8 replaced.
std::string decodeTextFile(const std::vector<std::uint8_t>& bytes)
{
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.substr(0, 3) == "\xEF\xBB\xBF")
        raw.remove_prefix(3);
    std::string text;
    text.reserve(raw.size());
    // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR stays
    // in the text.
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

} // namespace

// An empty piece between two LFs is dropped, but a piece of only CRs becomes an empty line:
// "a\n\nb" gives two lines and "a\r\n\r\nb" gives three. Inner blank lines written with CR LF by
// textDialogDataFor survive this way, while a closing line break adds no line.
std::vector<std::string> splitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            while (!piece.empty() && piece.back() == '\r')
                piece.remove_suffix(1);
            lines.emplace_back(piece);
        }
        start = end + 1;
    }
    return lines;
}

// Sets width and height in mm from the metrics of the given device, or of the screen when it is
// null. Lines, face, size and spacing must be set before the call.
void measureTextElement(TKstring& text, const QPaintDevice* device)
{
    QFont font(QString::fromStdString(text.fontFace));
    // Qt does not accept a point size of zero, so smaller values are raised to 1.
    font.setPointSizeF(std::max(1, text.fontSize));
    const QFontMetricsF metrics = device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const double dpiX = device != nullptr ? device->logicalDpiX() : screenDpiX();
    const double dpiY = device != nullptr ? device->logicalDpiY() : metrics.fontDpi();
    double widest = 0.0;
    for (const std::string& line : text.lines)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(line)));
    text.width = widest / (dpiX / kMMPerInch);
    const double n = static_cast<double>(std::max<std::size_t>(text.lines.size(), 1));
    // The height is n line heights plus n - 1 gaps: 3 lines of 10 mm with 2 mm spacing make 34 mm.
    // drawTextElement inverts this formula to find its line pitch, so the two must change
    // together.
    text.height = n * metrics.height() / (dpiY / kMMPerInch) + (n - 1.0) * text.lineSpacing;
}

// Returns null, with nothing allocated, when there is no pattern or the text has no lines. The new
// element goes into the pattern's list, and undo, selection and repaint are left to the caller.
TKstring* makeTextElementFromText(PatternViewState& view, const std::string& text, const QPoint& clientPoint,
                                  const QPaintDevice* device)
{
    GFdoc* doc = g_pGFdoc;
    std::vector<std::string> lines = splitTextLines(text);
    if (doc == nullptr || doc->pattern == nullptr || lines.empty())
        return nullptr;
    auto* element = new TKstring;
    element->lines = std::move(lines);
    const bool sizeUsable = iLastTextFontSize >= kMinTextFontSize && iLastTextFontSize <= kMaxTextFontSize;
    element->fontSize = sizeUsable ? iLastTextFontSize : kFallbackFontSize;
    if (!sLastTextFontName.empty())
        element->fontFace = sLastTextFontName;
    element->colour = sLastTextFontColor;
    element->lineSpacing = std::clamp(iLastTextLineSpaceMM, 0, kMaxLineSpacingMM);
    measureTextElement(*element, device);
    const qvx::Vec2 at = view.screenToPage(clientPoint);
    element->x = at.x;
    element->y = at.y;
    doc->pattern->texts.push_back(element);
    return element;
}

// Turns each paragraph, a run of non-empty lines, into one text element, stacked downwards from
// the cursor. Returns false with the pattern unchanged if there is no pattern or the file cannot
// be read.
bool placeTextFileAtCursor(PatternViewState& view, const std::string& path, const QPoint& cursor,
                           const QPaintDevice* device)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return false;
    std::vector<std::uint8_t> bytes;
    if (!readRegularFile(path, kMaxTextFileBytes, bytes)) {
        showMessage(113, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    const std::string text = decodeTextFile(bytes);
    std::vector<TKstring*> added;
    QPoint at = cursor;
    std::string paragraph;
    auto flush = [&] {
        // Several blank lines in a row, or one at the start, arrive here with nothing collected.
        if (paragraph.empty())
            return;
        TKstring* t = makeTextElementFromText(view, paragraph, at, device);
        paragraph.clear();
        if (t == nullptr)
            return;
        // Converted to client pixels because makeTextElementFromText takes a client point: a text
        // at y = 20 mm that is 12 mm high puts the next one at 37 mm.
        at = view.pageToScreen({t->x, t->y + t->height + kParagraphGapMM});
        added.push_back(t);
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            paragraph.append(text, start, end - start).push_back('\n');
        else
            flush();
        start = end + 1;
    }
    flush();
    view.updatePageGrid(false);
    // One undo step covers all the paragraphs of the file.
    doc->pushUndo(kUndoPatternEdit);
    for (TKstring* t : added)
        doc->addToSelection(t, true);
    view.requestRepaint();
    return true;
}

double maxLineSpacingShown(bool points)
{
    // In points the top is the largest spacing kept, exactly: shown as the dialog shows a kept
    // spacing, so that a spacing of the top is taken back and the shown top typed keeps the top.
    return points ? kMaxLineSpacingMM / kMMPerPoint : kMaxLineSpacingMM;
}

// Rounds to whole millimetres and bounds the value before the cast, so a huge number cannot
// overflow the int: 2.6 typed in mm rounds to 3, and -3 is raised to 0.
int lineSpacingMM(double typed, bool points)
{
    const double mm = std::round(points ? typed * kMMPerPoint : typed);
    return static_cast<int>(std::clamp(mm, 0.0, double(kMaxLineSpacingMM)));
}

TextDialogData textDialogDataFor(PatternViewState& view, const TKstring* existing)
{
    TextDialogData data;
    data.points = iLengthUnitID == 1;
    if (existing != nullptr) {
        data.captionId = 154;
        for (std::size_t i = 0; i < existing->lines.size(); ++i)
            data.text += (i > 0 ? "\r\n" : "") + existing->lines[i];
        data.face = existing->fontFace;
        data.colour = existing->colour;
        data.sizeText = formatInt(existing->fontSize);
        data.spacingText = spacingText(existing->lineSpacing, data.points);
        return data;
    }
    data.captionId = 152;
    // The flag works once: while it is set, a new text takes the last used settings from the
    // globals, and the next ones take the view's defaults. applyTextDialog writes the same values
    // to both.
    if (bLoadLastTextInfo) {
        bLoadLastTextInfo = false;
        data.face = sLastTextFontName;
        data.sizeText = formatInt(iLastTextFontSize);
        data.colour = sLastTextFontColor;
        data.spacingText = spacingText(iLastTextLineSpaceMM, data.points);
    } else {
        const TKstring& defaults = view.textDefaults;
        data.face = defaults.fontFace;
        data.sizeText = formatInt(defaults.fontSize);
        data.colour = defaults.colour;
        data.spacingText = spacingText(defaults.lineSpacing, data.points);
    }
    return data;
}

bool isBlankText(std::string_view text)
{
    // Spaces count as text, but line breaks alone do not, although splitTextLines would make an
    // empty line of "\r\n".
    return text.find_first_not_of("\r\n") == std::string_view::npos;
}

TKstring* applyTextDialog(PatternViewState& view, TKstring* existing, const QPoint& clientPoint,
                          const TextDialogData& result, const QPaintDevice* device)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return nullptr;
    // Emptying an existing text deletes it, so the caller's pointer is dead when null comes back.
    // A blank new text leaves the pattern and the undo steps untouched.
    if (isBlankText(result.text)) {
        if (existing == nullptr)
            return nullptr;
        destroyText(*doc, existing);
        finishTextEdit(view, *doc);
        return nullptr;
    }
    TKstring* text = existing;
    // Only a new text takes its place from the click; an edited one keeps its x and y.
    if (text == nullptr) {
        text = new TKstring;
        doc->pattern->texts.push_back(text);
        const qvx::Vec2 at = view.screenToPage(clientPoint);
        text->x = at.x;
        text->y = at.y;
        if (bSnapToGrid || g_showGuide)
            view.snapElementToGuides(*text, false);
    }
    text->lines = splitTextLines(result.text);
    // The dialog has checked both texts: the size is a number of 5 to 1000 points.
    text->fontSize = static_cast<int>(std::clamp(parseUiNumber(result.sizeText).value_or(0.0), 0.0, double(kMaxTextFontSize)));
    text->fontFace = result.face;
    text->colour = result.colour;
    text->lineSpacing = lineSpacingMM(parseUiNumber(result.spacingText).value_or(0.0), result.points);

    TKstring& defaults = view.textDefaults;
    defaults.fontFace = text->fontFace;
    defaults.fontSize = text->fontSize;
    defaults.lineSpacing = text->lineSpacing;
    defaults.colour = text->colour;
    g_textSettingsUsed = true;
    sLastTextFontColor = text->colour;
    sLastTextFontName = text->fontFace;
    iLastTextFontSize = text->fontSize;
    iLastTextLineSpaceMM = text->lineSpacing;

    // Needs the lines, face, size and spacing set above, and comes before the undo step is pushed.
    measureTextElement(*text, device);
    finishTextEdit(view, *doc);
    return text;
}

bool duplicateSelectedText(PatternViewState& view)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr || doc->selection.empty() ||
        doc->selection.front()->kind != kElementText)
        return false;
    const auto* source = static_cast<const TKstring*>(doc->selection.front());
    // The copy brings the source's owner along, so in a group it must also be added to the
    // members. The selected state and twin are reset, as they belong to the source.
    auto* copy = new TKstring(*source);
    copy->selected = 0;
    copy->twin = nullptr;
    if (copy->owner != nullptr)
        copy->owner->members.push_back(copy);
    copy->move(kPasteOffsetMM, kPasteOffsetMM);
    doc->pattern->texts.push_back(copy);
    doc->pattern->updateExtent(true);
    view.updatePageGrid(false);
    doc->pushUndo(kUndoPatternEdit);
    doc->clearSelection(true);
    view.requestRepaint();
    return true;
}

TKstring* findNextText(PatternViewState& view, const std::string& search)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return nullptr;
    // Read before resetEditState, so that the starting point does not depend on what that call
    // does to the selection.
    const TKelement* current =
        !doc->selection.empty() && doc->selection.front()->kind == kElementText ? doc->selection.front() : nullptr;
    view.resetEditState(true);
    const std::vector<TKstring*>& texts = doc->pattern->texts;
    const auto found = std::find(texts.begin(), texts.end(), current);
    const std::size_t start = found == texts.end() ? 0 : static_cast<std::size_t>(found - texts.begin()) + 1;
    const QString needle = QString::fromStdString(search).toLower();
    const std::size_t n = texts.size();
    // Starts behind the selected text and wraps once: with 3 texts and index 1 selected it tries
    // 2, 0, 1, so the selected text comes last. Without texts the body never runs, so k % n cannot
    // divide by zero.
    for (std::size_t k = start; k < start + n; ++k) {
        TKstring* text = texts[k % n];
        // Both sides are in lower case, and the search text must lie within a single line.
        const bool match = std::any_of(text->lines.begin(), text->lines.end(), [&](const std::string& line) {
            return QString::fromStdString(line).toLower().contains(needle);
        });
        if (!match)
            continue;
        doc->addToSelection(text, true);
        const QPoint c = view.pageToScreen(text->centre());
        // Centres the text by its pixel distance divided by the zoom: a client width of 800, a
        // centre at 500 and zoom 2 change panX by -50.
        view.panX += (view.clientWidth / 2 - c.x()) / view.zoom;
        view.panY += (view.clientHeight / 2 - c.y()) / view.zoom;
        view.requestRepaint();
        return text;
    }
    coreUi().message(0, "Text not found.");
    view.requestRepaint();
    return nullptr;
}
