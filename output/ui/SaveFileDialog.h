#pragma once

// The save-file dialog of the export commands, behind one seam so that tests can answer it.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QWidget;
class GFdoc;

struct SaveFileRequest {
    QString folder;         // the folder preferred; the dialog shows the one proposedSaveFolder gives
    QString proposedName;   // file name (or path) shown at first
    QStringList filters;    // Qt name filters, "DXF File (*.dxf)"
    int filterIndex = 1;    // 1-based; the chosen filter on return
    QString defaultSuffix;  // appended when the typed name has no extension ("dxf")
};

// Asks for a file name; nothing when cancelled. Sets request.folder to the folder proposed
// before the dialog (or a replacement) sees it, and updates request.filterIndex.
using SaveFileAsker = std::function<std::optional<QString>(QWidget* parent, SaveFileRequest& request)>;

// Replaces the dialog (tests); an empty function restores the real QFileDialog.
void setSaveFileAsker(SaveFileAsker asker);
std::optional<QString> askSaveFileName(QWidget* parent, SaveFileRequest& request);

// The folder an export of the document prefers: the document's own folder, else the last folder
// data was opened from (askSaveFileName proposes it where proposedSaveFolder allows it).
QString proposedExportFolder(const GFdoc& doc);

// A filter in the "description|patterns|description|patterns||" form as Qt name filters (the
// descriptions, which name their patterns in parentheses).
QStringList nameFiltersFromPairs(const std::string& filter);
