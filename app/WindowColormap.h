#pragma once

// On X11, the program's windows drawn with the screen's default visual use the screen's default
// colormap instead of the one Qt makes for them (see WindowColormap.cpp for why). Installed once
// on the application, for the windows that exist and every window made later; elsewhere
// (Wayland, offscreen) it does nothing.
void useScreenColormapForWindows();
