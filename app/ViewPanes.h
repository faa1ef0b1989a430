#pragma once

// Installs the program's real views and tool windows into the pane and tool-window factories
// (core/ui/ViewHost.h). The program calls it before it creates the main window; widget tests
// leave it out and get plain panes.
void installProgramViews();
