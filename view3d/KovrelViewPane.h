#pragma once

// Installs the 3D view as the main window's left pane, with its tool windows.
void registerKovrelViewPane();
// Installs the 3D view's tool windows alone: Model Edit (176), edge division (206), Display
// Settings (285) and the folding animation (347).
void registerModelViewToolWindows();
