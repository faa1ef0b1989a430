#pragma once

// The file dialogs of the file commands, behind one seam that tests replace.

#include <functional>
#include <string>

#include "core/ui/FileFilter.h"

class QWidget;

struct SaveDialogRequest {
    std::string defaultName; // proposed file name with extension
    std::string filter;      // "Name|*.ext||" as in the string table
    std::string defaultExtension;
    std::string folder;      // initial folder ("" for the dialog's own choice)
};
struct OpenDialogRequest {
    std::string filter;
    std::string folder;
};

// The chosen path, or "" when cancelled. Empty functions use the Qt file dialogs.
extern std::function<std::string(QWidget* parent, const SaveDialogRequest&)> g_saveFileDialog;
extern std::function<std::string(QWidget* parent, const OpenDialogRequest&)> g_openFileDialog;

std::string runSaveFileDialog(QWidget* parent, const SaveDialogRequest& request);
std::string runOpenFileDialog(QWidget* parent, const OpenDialogRequest& request);
