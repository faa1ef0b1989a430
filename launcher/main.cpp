// Registers the work-file type with the desktop, asks once for the interface language and starts
// the designer that lies beside this program (or, in a build tree, in the program folder), with
// the work file named on the command line.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>

#include "launcher/LauncherDialog.h"
#include "launcher/LauncherSetup.h"
#include "launcher/LauncherTexts.h"
#include "platform/SettingsStore.h"

namespace {

void showError(int language, const QString& text)
{
    QMessageBox::critical(nullptr, QString::fromStdString(launcherText(LauncherText::Title, language)), text);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The arguments without the program name and the options Qt took for itself.
    std::vector<std::string> arguments;
    std::string rawCommandLine;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        arguments.push_back(argument.toStdString());
        rawCommandLine += arguments.back() + ' ';
    }

    const DesignerSearch search = findDesigner(QCoreApplication::applicationDirPath().toStdString());
    // For the user only; the superuser registers nothing. Failures are silent, and a designer
    // that is not there is never registered.
    registerFoundDesigner(search, registrationRoots(::geteuid() == 0));
    const bool silent = isSilentCommandLine(rawCommandLine);

    SettingsStore& store = SettingsStore::user();
    const QStringList uiLanguages = QLocale::system().uiLanguages();
    const QString uiLanguage = uiLanguages.isEmpty() ? QString() : uiLanguages.first();
    const bool languageStored = hasStoredLanguage(store);
    int language = languageStored ? storedLanguage(store) : languageIndexForUiName(uiLanguage.toStdString());

    if (search.found.empty()) {
        if (!silent) showError(language, QString::fromStdString(designerNotFoundMessage(search, language)));
        return 1;
    }
    if (silent) return 0;

    if (!languageStored) {
        LauncherDialog dialog(uiLanguage);
        if (dialog.exec() == QDialog::Accepted) {
            language = dialog.chosenLanguage();
            storeLanguage(store, language);
        }
    }

    std::error_code noFolder; // a working folder that is gone leaves a relative name as it is
    const std::filesystem::path workingFolder = std::filesystem::current_path(noFolder);
    QStringList designerArgs;
    for (const std::string& argument : designerArguments(arguments, workingFolder))
        designerArgs << QString::fromStdString(argument);
    const QString designer = QString::fromStdString(search.found.string());
    if (!QProcess::startDetached(designer, designerArgs)) {
        showError(language, QString::fromStdString(launcherText(LauncherText::CannotStart, language)) +
                                QLatin1Char('\n') + designer);
        return 1;
    }
    return 0;
}
