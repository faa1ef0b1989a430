#include "view3d/ViewGlobals.h"

bool g_lightingOn = true;
bool g_showFaces = true;
bool g_showEdges = true;
bool g_foldLineEmphasis = false;
int g_axisMarkerStep = -1;
int g_shapeEditTool = 0;
int g_edgeSelectMethod = 0;
bool g_selectSymmetricEdges = false;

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
