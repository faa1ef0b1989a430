#pragma once

#include <string>

#include <QString>

// Installs the 2D pattern view as the main window's right pane, with its commands and the
// "Find Text" window.
void registerVuzovuduViewPane();

// A file-dialog filter "Name|*.a;*.b|...||" in Qt's form "Name (*.a *.b);;...".
QString qtFileFilter(const std::string& filter);
