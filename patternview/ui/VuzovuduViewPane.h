#pragma once

// Installs the 2D pattern view as the main window's right pane, with its commands and tool
// windows.
void registerVuzovuduViewPane();
// Installs the pattern's tool windows alone: Find Text, Part List, Edge Color and Edit Flaps.
void registerPatternToolWindows();
