#pragma once

// Installs the 3D view as the main window's left pane and the Display Settings window (285) as
// its tool window.
void registerKovrelViewPane();
