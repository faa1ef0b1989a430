#pragma once

// The texts of the main window's two status bar panes, computed from a snapshot of the
// document and the tools.

#include <optional>
#include <string>

struct StatusInput {
    bool model = false;
    double sizeX = 0.0, sizeY = 0.0, sizeZ = 0.0; // bounding-box extents in model units
    double modelScale = 1.0;                      // millimetres per model unit
    bool pattern = false;
    int partCount = 0;
    int lockState = 0;
    int lengthUnit = 0; // 1 inches
    bool viewerMode = false;
    int editMode = 0;
    int modelEditMode = 0;
    int edgeSelectMethod = 0;
    bool selectSymmetricEdges = false;
    int shapeEditTool = 0;
    bool printPreviewActive = false;
    double printScale = 1.0;
};

// The current document and tools.
StatusInput captureStatusInput();

// Pane 1: the assembled size (inches with the interface language's decimal sign) with the part
// count or the lock note; nothing without a model.
std::optional<std::string> sizePaneText(const StatusInput& in);
// The string number of the idle hint of pane 0, 0 for an empty hint.
int idleMessageId(const StatusInput& in);
// A hint as shown in the length unit: with inches (1) every length written in millimetres
// ("2mm", "2 mm") is given in inches with two decimals ("0.08in", "0.08 in"; "0,08in" in German
// and the other languages that write a decimal comma); otherwise the text as it is.
std::string hintInLengthUnit(const std::string& text, int lengthUnit);
