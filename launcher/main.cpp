// Registers the work-file type with the desktop, asks once for the interface language and starts
// the designer that lies beside this program (or, in a build tree, in the program folder).
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>

#include "launcher/LauncherDialog.h"
#include "launcher/LauncherSetup.h"
#include "platform/SettingsStore.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString rawCommandLine;
    for (int i = 1; i < argc; ++i) rawCommandLine += QString::fromLocal8Bit(argv[i]) + QLatin1Char(' ');

    const DesignerSearch search = findDesigner(QCoreApplication::applicationDirPath().toStdString());
    // The machine-wide registration needs rights that a user normally lacks; failures are silent.
    // A designer that is not there is never registered.
    registerFoundDesigner(search, {machineFileTypeRoot(), userFileTypeRoot()});
    const bool silent = isSilentCommandLine(rawCommandLine.toStdString());
    if (search.found.empty()) {
        if (!silent)
            QMessageBox::critical(nullptr, QStringLiteral("Plivota Doderore 6"),
                                  QString::fromStdString(designerNotFoundMessage(search)));
        return 1;
    }
    if (silent) return 0;

    SettingsStore& store = SettingsStore::user();
    if (!hasStoredLanguage(store)) {
        const QStringList uiLanguages = QLocale::system().uiLanguages();
        LauncherDialog dialog(uiLanguages.isEmpty() ? QString() : uiLanguages.first());
        if (dialog.exec() == QDialog::Accepted) storeLanguage(store, dialog.chosenLanguage());
    }

    const QString designer = QString::fromStdString(search.found.string());
    if (!QProcess::startDetached(designer, {})) {
        QMessageBox::critical(nullptr, QStringLiteral("Plivota Doderore 6"),
                              QStringLiteral("The designer could not be started: %1").arg(designer));
        return 1;
    }
    return 0;
}
