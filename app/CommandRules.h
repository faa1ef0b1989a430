#pragma once

// Enabling and check rules of the main window's commands: pure functions over a snapshot of
// the program's state, so they can be tested without a window.

#include <optional>

// Everything the rules read, taken at one moment.
struct CommandState {
    bool model = false;            // the document has a model
    bool pattern = false;          // the document has a pattern
    bool viewerMode = false;
    bool animation = false;        // the folding animation runs
    int selectionCount = 0;
    bool selectionHasGroup = false;
    bool selectionHasPart = false;
    bool referenceModel = false;
    bool referenceModelPathKnown = false; // "sRefModelLastFilePath" is not empty
    bool hideFlatFolds = false;    // the document's hide-flat-folds flag
    int undoSteps = 0;             // pattern undo list
    int redoSteps = 0;
    int undo3DSteps = 0;
    int redo3DSteps = 0;

    // tool state
    int editMode = 0;              // g_editMode
    int modelEditMode = 0;         // g_modelEditMode
    int edgeSelectMethod = 0;
    bool selectSymmetricEdges = false;
    // display state and options read by check marks
    bool lightingOn = true;
    bool showFaces = true;
    bool showEdges = true;
    bool foldLineEmphasis = false;
    int faceDrawMode = 0;
    bool showGrid = false;
    bool showGuide = false;
    bool showPageNumbers = false;
    bool checkOverlaps = false;
    bool drawFlaps = true;         // document
    bool showEdgeIds = false;      // document
    bool showFoldAngles = false;   // document
    bool bleed = false;            // document
    bool autoMergeFlaps = false;
    bool showAssembledSize = false;
    bool showReferenceModel = false;
    bool dispPartsName = false;
    bool snapToGrid = false;
    bool applyTransparencyToEdgeDraw = false;
    bool showRegistrationMark = false;
    int partsSeparateIndex = 0;
    int lengthUnit = 0;
    bool largeToolbar = false;
    bool darkMode = false;
    bool partListVisible = false;
    double splitRatio = 0.5;
};

// The enabling rules of the command table.
enum class CommandRule {
    A,   // always
    M,   // a model is loaded
    P,   // a pattern exists
    Me,  // model, not viewer mode
    Pe,  // pattern, not viewer mode
    D,   // model, no pattern, not viewer mode
    MPe, // model and pattern, not viewer mode
    Ma,  // model, not viewer mode, no animation
    S1,  // at least one element selected
    S2,  // more than one element selected
    G,   // not viewer mode and more than one element selected
    UG,  // a selected element is a group
    F,   // a selected element is a part
    U,   // something to undo
    R,   // something to redo
    T,   // model and the hide-flat-folds flag
    RM,  // a reference model is loaded
    MaPrevious, // Ma and a remembered reference-model path
};

bool ruleAllows(CommandRule rule, const CommandState& s);

// The check mark of a command, or nothing when the command never shows one.
std::optional<bool> commandCheckState(int commandId, const CommandState& s);

// The share the F2 command would give the 3D pane next: 0 (2D only) or 1 (3D only).
int nextSingleViewTarget(const CommandState& s);

// The program's state now (document, tools, display globals and options). The part list
// window's visibility is passed in by the main window.
CommandState captureCommandState(bool partListVisible);
