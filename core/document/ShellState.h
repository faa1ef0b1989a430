#pragma once

// Tool, display and window state shared by the main window, the two views and the tool
// windows. None of it is stored; each run starts from the values given here.

#include "core/geometry/Geometry.h"

// ---- window state
extern bool viewerMode;    // the document is shown for viewing only (switched by the main window)
extern double splitRatio;  // share of the splitter width given to the 3D pane: 0 2D only, 1 3D only

// ---- 3D tool state (g_modelEditMode is in core/model/ModelGlobals.h)
extern int g_shapeEditTool;         // sub-tool of simple shape editing: 0 move vertex .. 4 split quad
extern int g_edgeSelectMethod;      // 0 single edge, 1 shortest path between two points
extern bool g_selectSymmetricEdges; // a single-edge click also picks the mirror partner

// ---- 3D display
extern bool g_lightingOn;       // true at start
extern bool g_showFaces;        // true at start
extern bool g_showEdges;        // true at start
extern bool g_foldLineEmphasis; // false at start

// ---- 2D display
extern bool g_showGrid;
extern bool g_showGuide;
extern bool g_showPageNumbers;
extern bool g_checkOverlaps;
extern int g_cuttingScalePercent; // 100 at start and after every open
extern qvx::Vec2 g_guideLinePos;  // the 2D view's guide lines cross here (mm on the sheet grid)

// ---- printing
extern bool printPreviewActive; // a print preview is open
extern double printScale;       // factor that printing applies to the pattern (1 = true size)

// ---- the current document's modified mark, which follows its history (GFdoc::isModified)
// false: the current state becomes the clean point (GFdoc::markClean); true: no state counts as
// saved any more (GFdoc::forgetCleanPoint). Edits never call this: they record undo steps.
void setModifiedFlag(bool modified = true);
bool isModified();
