/*
 * Defines the shared editing, drawing and texture settings with their starting values.
 */
#include "core/model/ModelGlobals.h"

#include "core/model/Material.h"

int g_modelEditMode = 0;
int g_faceDrawMode = 0;
int g_divideLimitPercent = 5;
int g_smoothLimitDegrees = 100;
int maxTextureSize = 1024;
