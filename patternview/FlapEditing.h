#pragma once

// What the flap tool does to one part edge, as its tool window sets it up: the position
// operations on the has-flap flags of inner and border edges, and the shape panel's height and
// side angles, applied to one edge, picked from one edge or applied to every flap of the model.
// The window's state lives here for the program's run (it is not stored in the options); the
// window shows it and writes it, the tool reads it at every event.

#include <functional>
#include <string>

class CPartEdge;
class GFdoc;
class PatternViewState;

// Operations of the position sub-mode: the index of the inner-edge list ("Switch Flap Position",
// "ON-OFF", "OFF-ON", "OFF-OFF", "ON-ON", "Do Nothing") and of the border-edge list ("Flap with
// Mountain Fold", "Flap with Valley Fold", "Flap without Fold", "No Flap", "Do Nothing").
extern int g_flapInnerEdgeOperation;  // 0 at start
extern int g_flapBorderEdgeOperation; // 4 at start
constexpr int kFlapInnerOperationCount = 6;
constexpr int kFlapBorderOperationCount = 5;
constexpr int kDefaultInnerEdgeOperation = 0;
constexpr int kDefaultBorderEdgeOperation = 4;

// The shape panel: its texts are kept as typed, read as numbers when applied.
struct FlapShapeSettings {
    bool setHeight = true;
    std::string heightText = "5"; // in the length unit: mm, or inches
    bool setAngle = false;
    int angleSource = 0;               // 0 Auto, 1 Manual
    std::string firstAngleText = "45"; // "L=", degrees, the side at the edge's end
    std::string secondAngleText = "45"; // "R=", degrees, the side at the edge's start
    bool pick = false;                 // the next click reads the flap into the panel
};

// The texts of the shape panel.
enum class FlapShapeText { None, Height, FirstAngle, SecondAngle };

struct FlapToolSettings {
    int subMode = 0; // kFlapSubModePosition or kFlapSubModeShape
    FlapShapeSettings shape;
    // Called after the tool changed the shape settings (a clamp or a pick), so the window shows them.
    std::function<void()> shapeChanged;
    // Called when a text of the panel cannot be applied, so the window says which.
    std::function<void(FlapShapeText)> refuseText;
};

// The one state of the flap tool window; the picker reads its sub-mode.
FlapToolSettings& flapToolSettings();

// The value of a panel text (the point or the interface language's decimal comma); text that is
// no number reads as 0.
double flapTextValue(const std::string& text);
// The first text the panel would apply (the height when set-height is on, the angles when they
// are set by hand) that holds no number; None when every one does.
FlapShapeText unreadableShapeText(const FlapShapeSettings& shape);
// True when the panel's texts can be applied; otherwise the window is told which cannot.
bool shapeTextsReadable(const FlapToolSettings& settings);
// Height above 1000 becomes "1000", 0 or less "0"; each angle above 135 "135", 1 or less "1".
void clampShapeTexts(FlapShapeSettings& shape);
// The height text of a new length unit: "%.3f" of value / 25.4 to inches, "%.1f" of value x 25.4
// to millimetres.
std::string convertedHeightText(const std::string& text, bool toInches);

// The position operation on the edge: the inner-edge operation on the has-flap flags of both
// sides when this side has a partner, else the border-edge operation on the open-edge style and
// this side's flag; then the flap merges of both sides. Always true (also for "Do Nothing").
bool applyFlapPositionOperation(CPartEdge& edge, int innerOperation, int borderOperation);
// The shape panel on the edge: height and side angles as switched on (side angles at a merged
// end stay); the other side of a fold takes them all. False, changing nothing, when neither the
// height nor the angles are switched on.
bool applyFlapShape(CPartEdge& edge, const FlapShapeSettings& shape, bool inches);
// Reads the height ("%.2f" in the unit) and the side angles (whole degrees) of a drawn flap
// (line kinds 4 to 6) into the panel and switches picking off; false for any other edge.
bool pickFlapShape(const CPartEdge& edge, FlapShapeSettings& shape, bool inches);
// "to All": the height becomes the document's default flap height; every half-edge of the model
// takes the height and angles as switched on (angles at merged ends stay); then the extent, the
// page grid and one undo step. The flap merges are not refreshed.
void applyFlapShapeToAll(GFdoc& doc, PatternViewState& view, const FlapShapeSettings& shape, bool inches);
