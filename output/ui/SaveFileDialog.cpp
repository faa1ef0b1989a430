/*
 * Asks for a file name to save to and prepares the folder and filters that such a request needs. A
 * caller fills a SaveFileRequest; askSaveFileName first replaces its folder with the proposed one,
 * then hands the same request to the installed asker or, when none is installed, to the Qt dialog.
 * The request also carries results back: its folder and filterIndex may differ on return.
 */
#include "output/ui/SaveFileDialog.h"

#include <QFileDialog>

#include "core/document/Document.h"
#include "core/paths/PathUtils.h"
#include "core/paths/SaveFolder.h"
#include "core/settings/Options.h"

namespace {

// The extension of a name filter's first pattern ("PNG (*.png)" -> "png"); empty for "*.*".
QString filterExtension(const QString& filter)
{
    // The extension ends at the first character that is neither letter nor digit: "JPEG
    // (*.jpg;*.jpeg)" gives "jpg", and "*.*" stops at once and gives nothing.
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    QString extension;
    for (qsizetype i = star + 2; i < filter.size() && filter[i].isLetterOrNumber(); ++i)
        extension += filter[i];
    return extension;
}

SaveFileAsker& installedAsker()
{
    static SaveFileAsker asker;
    return asker;
}

std::optional<QString> runFileDialog(QWidget* parent, SaveFileRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex - 1));
    dialog.setDefaultSuffix(request.defaultSuffix);
    // A name typed without extension takes the chosen type's extension, as users expect.
    auto followFilter = [&dialog, &request](const QString& filter) {
        const QString extension = filterExtension(filter);
        dialog.setDefaultSuffix(extension.isEmpty() ? request.defaultSuffix : extension);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    // The starting filter sets its suffix by hand here, so the suffix is right even if the user
    // never changes the type.
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        followFilter(request.filters.at(request.filterIndex - 1));
    dialog.setDirectory(request.folder);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The list index is 0-based and filterIndex 1-based, so the first filter gives 1. A filter
    // that is not in the list gives -1 and leaves the request's index alone.
    const int chosen = static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter()));
    if (chosen >= 0)
        request.filterIndex = chosen + 1;
    return dialog.selectedFiles().front();
}

} // namespace

void setSaveFileAsker(SaveFileAsker asker)
{
    installedAsker() = std::move(asker);
}

std::optional<QString> askSaveFileName(QWidget* parent, SaveFileRequest& request)
{
    request.folder = QString::fromStdString(proposedSaveFolder(request.folder.toStdString()));
    if (installedAsker())
        return installedAsker()(parent, request);
    return runFileDialog(parent, request);
}

QString proposedExportFolder(const GFdoc& doc)
{
    const std::string own = getDirectoryPart(doc.documentPath);
    return QString::fromStdString(own.empty() ? sLastDataOpenedDir : own);
}

QStringList nameFiltersFromPairs(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // "A (*.a)|*.a||" splits into four parts: step 0 takes "A (*.a)", step 2 meets the empty
    // description and stops.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        filters << parts[i];
    }
    return filters;
}
