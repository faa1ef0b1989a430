/*
 * Both functions work on a copy of the request whose folder has been replaced by the proposed one.
 * The copy goes to the replacement function when one is set, otherwise to a Qt dialog, so both
 * routes start in the same folder.
 */
#include "core/ui/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "core/paths/SaveFolder.h"

std::function<std::string(QWidget*, const SaveDialogRequest&)> g_saveFileDialog;
std::function<std::string(QWidget*, const OpenDialogRequest&)> g_openFileDialog;

std::string runSaveFileDialog(QWidget* parent, const SaveDialogRequest& request)
{
    SaveDialogRequest shown = request;
    shown.folder = proposedSaveFolder(request.folder);
    if (g_saveFileDialog) return g_saveFileDialog(parent, shown);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromStdString(qtFilterFromTable(shown.filter)));
    // Qt adds this extension when the user types a name without one.
    dialog.setDefaultSuffix(QString::fromStdString(shown.defaultExtension));
    dialog.setDirectory(QString::fromStdString(shown.folder));
    dialog.selectFile(QString::fromStdString(shown.defaultName));
    // Cancelling gives an empty string, as the open dialog does, so callers need just one test for
    // both.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

std::string runOpenFileDialog(QWidget* parent, const OpenDialogRequest& request)
{
    OpenDialogRequest shown = request;
    shown.folder = proposedOpenFolder(request.folder);
    if (g_openFileDialog) return g_openFileDialog(parent, shown);
    return QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(shown.folder),
                                        QString::fromStdString(qtFilterFromTable(shown.filter)))
        .toStdString();
}
