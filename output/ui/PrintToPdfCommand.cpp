/*
 * Asks for a target name and has ExporterPDF write the document there, returning without a message
 * when there is no pattern or no name was chosen.
 */
#include "output/ui/PrintToPdfCommand.h"

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/paths/PathUtils.h"
#include "output/ExporterPDF.h"
#include "output/ui/SaveFileDialog.h"
#include "platform/Strings.h"

void printToPdfCommand(QWidget* parent, GFdoc* doc)
{
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    SaveFileRequest request;
    request.folder = proposedExportFolder(*doc);
    request.proposedName = QString::fromStdString(getFileNamePart(doc->documentPath));
    request.filters = nameFiltersFromPairs(loadString(641));
    request.defaultSuffix = "pdf";
    const std::optional<QString> chosen = askSaveFileName(parent, request);
    if (!chosen)
        return;
    // The extension is settled here too, whatever the dialog did with defaultSuffix, so the
    // exporter receives the final path.
    ExporterPDF exporter(withPdfExtension(chosen->toStdString()), doc);
    if (exporter.write() == 1) // 2: cancelled in the progress window, nothing to say
        showMessage(203);
}
