#include "app/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

std::function<std::string(QWidget*, const SaveDialogRequest&)> g_saveFileDialog;
std::function<std::string(QWidget*, const OpenDialogRequest&)> g_openFileDialog;

std::string runSaveFileDialog(QWidget* parent, const SaveDialogRequest& request)
{
    if (g_saveFileDialog) return g_saveFileDialog(parent, request);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromStdString(qtFilterFromTable(request.filter)));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.folder.empty()) dialog.setDirectory(QString::fromStdString(request.folder));
    dialog.selectFile(QString::fromStdString(request.defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

std::string runOpenFileDialog(QWidget* parent, const OpenDialogRequest& request)
{
    if (g_openFileDialog) return g_openFileDialog(parent, request);
    return QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(request.folder),
                                        QString::fromStdString(qtFilterFromTable(request.filter)))
        .toStdString();
}
