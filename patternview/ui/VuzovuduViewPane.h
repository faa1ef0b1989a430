#pragma once

// Installs the 2D pattern view as the main window's right pane.
void registerVuzovuduViewPane();
