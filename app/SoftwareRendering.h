#pragma once

#include <QProcessEnvironment>

// The choice between the graphics card's OpenGL and Mesa's software renderer. It must be made
// before the application object exists: Mesa reads LIBGL_ALWAYS_SOFTWARE when the program opens
// its first OpenGL display connection.

// The stored "bSoftwareRendering" option of the user's settings (false when absent or unusable).
bool storedSoftwareRendering();
// With the stored option on, asks Mesa for its software renderer for the whole run.
void applyStoredRenderingChoice();
// Whether this run asked for the software renderer itself (the variable was not set before).
bool softwareRenderingRequested();
// The environment for a restarted instance: this process's own, without the software-renderer
// request this run added, so that the new instance decides again from the stored option.
QProcessEnvironment restartEnvironment();
