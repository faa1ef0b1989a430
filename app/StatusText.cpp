/*
 * Gathers the globals and the current document into one StatusInput, from which the pane texts are
 * computed without touching that state again. sizePaneText builds the size text, while
 * idleMessageId only picks a string number. hintInLengthUnit works on finished hint text and
 * rewrites its millimetre lengths when the unit is inches.
 */
#include "app/StatusText.h"

#include <charconv>
#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "platform/MessageNumbers.h"
#include "platform/Strings.h"

StatusInput captureStatusInput()
{
    StatusInput in;
    const GFdoc* doc = g_pGFdoc;
    if (doc && doc->model) {
        in.model = true;
        in.sizeX = doc->model->boxMax.x - doc->model->boxMin.x;
        in.sizeY = doc->model->boxMax.y - doc->model->boxMin.y;
        in.sizeZ = doc->model->boxMax.z - doc->model->boxMin.z;
        in.modelScale = doc->modelScale;
    }
    if (doc && doc->pattern) {
        in.pattern = true;
        in.partCount = static_cast<int>(doc->pattern->parts.size());
    }
    // Without a document the lock state is 0 and the size fields keep their defaults; the tool
    // fields are filled in either way.
    in.lockState = doc ? doc->lockState : 0;
    in.lengthUnit = iLengthUnitID;
    in.viewerMode = viewerMode;
    in.editMode = g_editMode;
    in.modelEditMode = g_modelEditMode;
    in.edgeSelectMethod = g_edgeSelectMethod;
    in.selectSymmetricEdges = g_selectSymmetricEdges;
    in.shapeEditTool = g_shapeEditTool;
    in.printPreviewActive = printPreviewActive;
    in.printScale = printScale;
    return in;
}

std::optional<std::string> sizePaneText(const StatusInput& in)
{
    if (!in.model) return std::nullopt;
    // A model whose scale is still being asked has no size yet: the pane stays empty.
    if (!(in.modelScale > 0.0)) return std::string();
    // The print scale counts only during the preview: 100 units at 2 mm each and a print scale of
    // 0.5 show as 100 mm.
    const double f = in.printPreviewActive ? in.printScale : 1.0;
    const double w = in.sizeX * in.modelScale * f;
    const double h = in.sizeY * in.modelScale * f;
    const double d = in.sizeZ * in.modelScale * f;
    std::string text;
    if (in.lengthUnit == 1) {
        text = "H" + formatUiFixed(h / 25.4, 2) + "in W" + formatUiFixed(w / 25.4, 2) + "in D" + formatUiFixed(d / 25.4, 2) + "in";
    } else {
        // Rounds halves up: 12.4 gives 12 and 12.5 gives 13.
        auto mm = [](double v) { return static_cast<long long>(std::trunc(v + 0.5)); };
        text = formatMessage("H%dmm W%dmm D%dmm", {mm(h), mm(w), mm(d)});
    }
    // Viewer mode replaces the part count with the lock note, even when there is a pattern.
    if (in.viewerMode) {
        if (in.lockState == 0 || in.lockState == 1) text += loadString(360);
    } else if (in.pattern) {
        // "1 part" in the singular; a language without one has the same text for both.
        text += formatString(in.partCount == 1 ? 361 : 359, {in.partCount});
    }
    return text;
}

// The order of the tests decides: model edit modes 5 and 6 win over a pattern, and a pattern wins
// over the remaining model modes.
int idleMessageId(const StatusInput& in)
{
    if (!in.model) return 259;
    if (in.viewerMode) return in.pattern ? 260 : 0;
    if (in.modelEditMode == 5) return 503;
    if (in.modelEditMode == 6) return 510;
    if (in.pattern) {
        // Edit modes start at 1, so entry 0 only fills the place; the range test guards the
        // lookup.
        static const int kToolHints[] = {0, 273, 274, 275, 276, 278, 279, 280, 380};
        return in.editMode >= 1 && in.editMode <= 8 ? kToolHints[in.editMode] : 0;
    }
    const bool single = in.edgeSelectMethod == 0;
    const bool path = in.edgeSelectMethod == 1;
    switch (in.modelEditMode) {
    case 0: return 261;
    case 1: return single ? (in.selectSymmetricEdges ? 262 : 263) : path ? 264 : 0;
    case 3: return single ? (in.selectSymmetricEdges ? 265 : 266) : path ? 267 : 0;
    case 4: {
        static const int kShapeHints[] = {271, 270, 268, 269, 272};
        return in.shapeEditTool >= 0 && in.shapeEditTool <= 4 ? kShapeHints[in.shapeEditTool] : 0;
    }
    default: return 0;
    }
}

std::string hintInLengthUnit(const std::string& text, int lengthUnit)
{
    if (lengthUnit != 1) return text;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A number that does not continue a word or another number ...
        if (!digit(text[i]) || (i > 0 && (digit(text[i - 1]) || letter(text[i - 1]) || text[i - 1] == '.'))) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && digit(text[end])) ++end;
        // The dot belongs to the number only when a digit follows, so the full stop in "Step 2."
        // stays outside it.
        if (end + 1 < text.size() && text[end] == '.' && digit(text[end + 1]))
            for (++end; end < text.size() && digit(text[end]);) ++end;
        // ... followed by "mm", right after it or after one blank, as a word of its own.
        const std::size_t unit = end < text.size() && text[end] == ' ' ? end + 1 : end;
        // unit is at most text.size(), a position compare accepts, so a number ending the text
        // simply fails to match.
        const bool millimetres = text.compare(unit, 2, "mm") == 0 &&
                                 (unit + 2 >= text.size() || !letter(text[unit + 2]));
        if (!millimetres) {
            // The whole number is copied at once. In "1.2.3mm" this passes "1.2", and the 3 after
            // a dot is then copied as it is, so nothing is converted.
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        double mm = 0.0;
        // from_chars reads a decimal point whatever the locale; formatUiFixed then writes the
        // interface language's sign. "2.5mm" becomes 2.5 / 25.4, shown as "0.10in".
        std::from_chars(text.data() + i, text.data() + end, mm);
        out += formatUiFixed(mm / 25.4, 2);
        // Copies the blank between number and unit, or nothing when they touch.
        out.append(text, end, unit - end);
        out += "in";
        i = unit + 2;
    }
    return out;
}
