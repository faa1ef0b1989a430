/*
 * Resets the 3D view's display and tool globals, leaving the current edit modes untouched.
 */
#include "view3d/ViewGlobals.h"

int g_axisMarkerStep = -1;

void resetViewGlobals()
{
    g_lightingOn = true;
    g_showFaces = true;
    g_showEdges = true;
    g_foldLineEmphasis = false;
    g_axisMarkerStep = -1;
    g_shapeEditTool = 0;
    g_edgeSelectMethod = 0;
    g_selectSymmetricEdges = false;
}
