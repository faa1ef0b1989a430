#pragma once

// Display and tool state of the 3D view, set by the main window's commands and the tool windows
// and read by the view on every frame and mouse message. None of it is stored as an option.
// The shared ones (lighting, faces, edges, fold-line emphasis and the 3D tool state) are defined
// with the shell state; g_faceDrawMode, g_modelEditMode and maxTextureSize with the model code.

#include "core/document/ShellState.h"

extern int g_axisMarkerStep; // axis marker of the coordinates wizard: -1 off, 1 to 3

// Puts the 3D view's display and tool globals back to the program's start values.
void resetViewGlobals();
