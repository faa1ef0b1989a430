#pragma once

// Plain globals shared by the model code, the 3D view and the shell.

// The 3D tool mode: 1 specify cut-line edges, 3 subdivide edges, 0 none.
extern int g_modelEditMode;
// The views' face drawing mode (0, 1 or 2); 0 draws faces with their materials and textures.
extern int g_faceDrawMode;
// Edge subdivision window settings: percent of the model size (1 to 25) and the smoothing
// limit in degrees (90 to 180).
extern int g_divideLimitPercent;
extern int g_smoothLimitDegrees;
