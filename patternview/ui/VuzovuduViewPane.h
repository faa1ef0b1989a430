#pragma once

// Installs the 2D pattern view as the main window's right pane, with its commands and the
// "Find Text" window.
void registerVuzovuduViewPane();
