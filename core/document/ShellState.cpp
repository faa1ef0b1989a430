/*
 * Defines the shared tool, display and print variables with their starting values, and hands the
 * modified mark through to the current document, which works it out from its history.
 */
#include "core/document/ShellState.h"

#include "core/document/Document.h"

bool viewerMode = false;
double splitRatio = 0.5;

int g_shapeEditTool = 0;
int g_edgeSelectMethod = 0;
bool g_selectSymmetricEdges = false;

bool g_lightingOn = true;
bool g_showFaces = true;
bool g_showEdges = true;
bool g_foldLineEmphasis = false;

bool g_showGrid = false;
bool g_showGuide = false;
bool g_showPageNumbers = false;
bool g_checkOverlaps = false;
int g_cuttingScalePercent = 100;
qvx::Vec2 g_guideLinePos{0.0, 0.0};

bool printPreviewActive = false;
double printScale = 1.0;

void setModifiedFlag(bool modified)
{
    if (g_pGFdoc == nullptr)
        return;
    if (modified)
        g_pGFdoc->forgetCleanPoint();
    else
        g_pGFdoc->markClean();
}

bool isModified()
{
    // Without a document nothing counts as modified.
    return g_pGFdoc != nullptr && g_pGFdoc->isModified();
}
