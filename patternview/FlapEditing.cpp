/*
 * Turns the flap tool window's settings into changes on half-edges: flap flags, heights and end
 * angles. Text from the panel passes through one number reader, is scaled to millimetres or
 * radians and limited, and then lands on a half-edge through one shared routine, whether one edge
 * or the whole model is being changed. The single-edge operations finish by refreshing flap merges
 * but leave extent and undo to their caller, while the whole-model operation does that itself. The
 * settings are one function-local static, and its first use also connects the picker to the
 * current sub-mode.
 */
#include "patternview/FlapEditing.h"

#include <algorithm>
#include <cmath>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "patternview/PatternPicker.h"
#include "patternview/PatternViewState.h"
#include "patternview/ViewCommands.h"
#include "platform/MessageNumbers.h"

int g_flapInnerEdgeOperation = kDefaultInnerEdgeOperation;
int g_flapBorderEdgeOperation = kDefaultBorderEdgeOperation;

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kMmPerInch = 25.4;

// Reads the live settings on each call, so a changed sub-mode counts at the next query without any
// notification.
class SettingsSubMode : public FlapSubModeSource {
public:
    int flapSubMode() const override { return flapToolSettings().subMode; }
};

// The height of the panel in millimetres, 0 to 1000.
double heightMm(const FlapShapeSettings& shape, bool inches)
{
    // The unit is converted before the limit, so the limit is in millimetres: 40 inches gives 1016
    // and is cut to 1000.
    const double value = flapTextValue(shape.heightText) * (inches ? kMmPerInch : 1.0);
    return std::clamp(value, 0.0, 1000.0);
}

// An angle text applied: 1 to 179 degrees, in radians.
double angleRadians(const std::string& text)
{
    return std::clamp(flapTextValue(text), 1.0, 179.0) * kDegree;
}

// Height and angles on one half-edge; `keepMerged` leaves the side angles at merged ends.
void shapeHalfEdge(CHalfEdge& h, const FlapShapeSettings& shape, bool inches, bool keepMerged)
{
    if (shape.setHeight)
        h.flapHeight = heightMm(shape, inches);
    if (!shape.setAngle)
        return;
    const bool manual = shape.angleSource == 1;
    // The end angle comes from the first text and the start angle from the second; swapping them
    // would mirror the flap. With the automatic source both texts are ignored.
    if (!keepMerged || !h.mergedAtEnd)
        h.flapAngleEnd = manual ? angleRadians(shape.firstAngleText) : getFlapBaseAngle(h, true);
    if (!keepMerged || !h.mergedAtStart)
        h.flapAngleStart = manual ? angleRadians(shape.secondAngleText) : getFlapBaseAngle(h, false);
}

void refreshMergesOfBothSides(CHalfEdge& h)
{
    refreshEdgeFlapMerge(&h);
    if (h.partner != nullptr)
        refreshEdgeFlapMerge(h.partner);
}

} // namespace

FlapToolSettings& flapToolSettings()
{
    static FlapToolSettings settings;
    static SettingsSubMode source;
    // The static initialiser makes the registration run once, on the first call. The source is
    // static too, so the registered pointer stays valid after this function returns.
    static const bool installed = (setFlapSubModeSource(&source), true);
    (void)installed;
    return settings;
}

double flapTextValue(const std::string& text)
{
    return parseUiNumber(text).value_or(0.0);
}

FlapShapeText unreadableShapeText(const FlapShapeSettings& shape)
{
    // Only texts that would be applied are tested, so a bad angle text is ignored while the angle
    // source is automatic.
    if (shape.setHeight && !parseUiNumber(shape.heightText))
        return FlapShapeText::Height;
    if (shape.setAngle && shape.angleSource == 1) {
        if (!parseUiNumber(shape.firstAngleText))
            return FlapShapeText::FirstAngle;
        if (!parseUiNumber(shape.secondAngleText))
            return FlapShapeText::SecondAngle;
    }
    return FlapShapeText::None;
}

bool shapeTextsReadable(const FlapToolSettings& settings)
{
    const FlapShapeText unreadable = unreadableShapeText(settings.shape);
    if (unreadable == FlapShapeText::None)
        return true;
    if (settings.refuseText)
        settings.refuseText(unreadable);
    return false;
}

void clampShapeTexts(FlapShapeSettings& shape)
{
    // Text that holds no number reads as 0 and is overwritten with the lower limit, so check
    // readability before calling this.
    const double height = flapTextValue(shape.heightText);
    if (height > 1000.0)
        shape.heightText = "1000";
    else if (height <= 0.0)
        shape.heightText = "0";
    for (std::string* angle : {&shape.firstAngleText, &shape.secondAngleText}) {
        const double value = flapTextValue(*angle);
        if (value > 135.0)
            *angle = "135";
        else if (value <= 1.0)
            *angle = "1";
    }
}

std::string convertedHeightText(const std::string& text, bool toInches)
{
    const double value = flapTextValue(text);
    // For example, 5 mm becomes 0.197 inches, and converting that back gives 5.0038, shown as 5.0.
    return toInches ? formatUiNumber(value / kMmPerInch, 3) : formatUiNumber(value * kMmPerInch, 1);
}

bool applyFlapPositionOperation(CPartEdge& edge, int innerOperation, int borderOperation)
{
    CHalfEdge* h = edge.thisSide;
    if (h == nullptr)
        return true;
    if (CHalfEdge* p = h->partner) {
        switch (innerOperation) {
        case 0:
            // Each flag is inverted on its own: on/off becomes off/on, but on/on becomes off/off.
            h->hasFlap = !h->hasFlap;
            p->hasFlap = !p->hasFlap;
            break;
        case 1: h->hasFlap = true; p->hasFlap = false; break;
        case 2: h->hasFlap = false; p->hasFlap = true; break;
        case 3: h->hasFlap = false; p->hasFlap = false; break;
        case 4: h->hasFlap = true; p->hasFlap = true; break;
        default: break;
        }
    } else if (borderOperation >= 0 && borderOperation <= 3) {
        // Styles 1 to 3 carry a flap (mountain, valley, no fold); style 0 is none.
        edge.openEdgeStyle = borderOperation == 3 ? 0 : borderOperation + 1;
        h->hasFlap = borderOperation != 3;
    }
    refreshMergesOfBothSides(*h);
    return true;
}

bool applyFlapShape(CPartEdge& edge, const FlapShapeSettings& shape, bool inches)
{
    CHalfEdge* h = edge.thisSide;
    // The false result lets the click handler skip the extent update and the undo step.
    if (h == nullptr || (!shape.setHeight && !shape.setAngle))
        return false;
    shapeHalfEdge(*h, shape, inches, true);
    if (edge.joinedSide != nullptr)
        shapeHalfEdge(*edge.joinedSide, shape, inches, false);
    refreshMergesOfBothSides(*h);
    return true;
}

bool pickFlapShape(const CPartEdge& edge, FlapShapeSettings& shape, bool inches)
{
    const CHalfEdge* h = edge.thisSide;
    // The range check comes before any write, so a failed pick leaves the panel and its pick
    // toggle as they were.
    if (h == nullptr || edge.lineKind < kLineFlapMountain || edge.lineKind > kLineFlapOnly)
        return false;
    shape.heightText = formatUiNumber(inches ? h->flapHeight / kMmPerInch : h->flapHeight, 2);
    // The cast drops the fraction, so 44.7 degrees reads as 44.
    shape.firstAngleText = std::to_string(static_cast<int>(h->flapAngleEnd / kDegree));
    shape.secondAngleText = std::to_string(static_cast<int>(h->flapAngleStart / kDegree));
    shape.pick = false;
    return true;
}

void applyFlapShapeToAll(GFdoc& doc, PatternViewState& view, const FlapShapeSettings& shape, bool inches)
{
    doc.settings.defaultFlapHeightMM = heightMm(shape, inches);
    if (doc.model != nullptr)
        for (CModelObject* object : doc.model->objects)
            for (CFace* face : object->faces)
                for (CHalfEdge* h : face->corners)
                    shapeHalfEdge(*h, shape, inches, true);
    // Without a pattern the new default and the half-edge values stay, but no extent update or
    // undo step follows.
    if (doc.pattern == nullptr)
        return;
    doc.pattern->updateExtent(true);
    finishMove(view);
}
