#pragma once

// The open and save dialogs of the program's files, behind one seam that tests replace. Each
// proposes a folder the user works in (proposedOpenFolder, proposedSaveFolder): never the
// program's own templates, whatever folder the caller would prefer.

#include <functional>
#include <string>

#include "core/ui/FileFilter.h"

class QWidget;

struct SaveDialogRequest {
    std::string defaultName; // proposed file name with extension
    std::string filter;      // "Name|*.ext||" as in the string table
    std::string defaultExtension;
    std::string folder;      // the folder the caller prefers; the dialog gets the one proposed
};
struct OpenDialogRequest {
    std::string filter;
    std::string folder;      // as above
};

// The chosen path, or "" when cancelled. Empty functions use the Qt file dialogs. They are
// given the request with the folder proposed in place of the preferred one.
extern std::function<std::string(QWidget* parent, const SaveDialogRequest&)> g_saveFileDialog;
extern std::function<std::string(QWidget* parent, const OpenDialogRequest&)> g_openFileDialog;

std::string runSaveFileDialog(QWidget* parent, const SaveDialogRequest& request);
std::string runOpenFileDialog(QWidget* parent, const OpenDialogRequest& request);
