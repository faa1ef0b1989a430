#pragma once

// Display and tool state of the 3D view, set by the main window's commands and the tool windows
// and read by the view on every frame and mouse message. None of it is stored as an option.
// (g_faceDrawMode, g_modelEditMode and maxTextureSize live with the model code.)

extern bool g_lightingOn;       // faces lit by light 0 (true at start)
extern bool g_showFaces;        // faces drawn (true)
extern bool g_showEdges;        // edges drawn (true)
extern bool g_foldLineEmphasis; // thick fold lines and the white veil (false)
extern int g_axisMarkerStep;    // axis marker of the coordinates wizard: -1 off, 1 to 3

// 3D tools: the Move Vertex and other shape-edit sub-tools (0 to 4), the edge selection method
// (0 single edge, 1 shortest path) and whether edge marks also go to the mirrored edge.
extern int g_shapeEditTool;
extern int g_edgeSelectMethod;
extern bool g_selectSymmetricEdges;

// The program's start values of all of the above.
void resetViewGlobals();
