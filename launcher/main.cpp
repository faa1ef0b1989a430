// Registers the work-file type with the desktop, asks once for the interface language and starts
// the designer that lies beside this program.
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

    const std::filesystem::path designer =
        designerBeside(QCoreApplication::applicationDirPath().toStdString());
    // The machine-wide registration needs rights that a user normally lacks; failures are silent.
    registerDocumentFileType(designer, machineFileTypeRoot());
    registerDocumentFileType(designer, userFileTypeRoot());
    if (isSilentCommandLine(rawCommandLine.toStdString())) return 0;

    SettingsStore& store = SettingsStore::user();
    if (!hasStoredLanguage(store)) {
        const QStringList uiLanguages = QLocale::system().uiLanguages();
        LauncherDialog dialog(uiLanguages.isEmpty() ? QString() : uiLanguages.first());
        if (dialog.exec() == QDialog::Accepted) storeLanguage(store, dialog.chosenLanguage());
    }

    if (!QProcess::startDetached(QString::fromStdString(designer.string()), {})) {
        QMessageBox::critical(nullptr, QStringLiteral("Plivota Doderore 6"),
                              QStringLiteral("The designer could not be started."));
        return 1;
    }
    return 0;
}
