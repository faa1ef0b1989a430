#pragma once

// Installs the program's real views and tool windows into the pane and tool-window factories
// (core/ui/ViewHost.h). The program calls it before it creates the main window; widget tests
// leave it out and get plain panes.
void installProgramViews();
// The program's tool windows alone (Object List, Part List and the others), without the views:
// the windows a widget test lays out as the program has them.
void installProgramToolWindows();
