/*
 * Gets a target name from the shared save dialog and passes it to the DXF cutting export.
 */
#include "output/ui/CuttingExportCommand.h"

#include "core/document/Document.h"
#include "core/paths/PathUtils.h"
#include "output/SheetFiles.h"
#include "output/ui/SaveFileDialog.h"
#include "platform/Strings.h"

void exportDxfForCuttingCommand(QWidget* parent, GFdoc* doc)
{
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    SaveFileRequest request;
    request.folder = proposedExportFolder(*doc);
    request.proposedName = QString::fromStdString(getFileNamePart(doc->documentPath));
    request.filters = nameFiltersFromPairs(loadString(642));
    request.defaultSuffix = "dxf";
    const std::optional<QString> path = askSaveFileName(parent, request);
    // An empty optional means the dialog gave no name, so nothing is exported.
    if (!path)
        return;
    exportDxfForCutting(*doc, path->toStdString());
}
