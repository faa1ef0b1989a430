#include <QApplication>

#include "app/MainWindow.h"
#include "app/QtCoreUi.h"
#include "app/Startup.h"
#include "app/ViewPanes.h"
#include "core/Document.h"
#include "importers/ui/STLFormatSelectDialog.h"
#include "workfile/ui/LockReleaseDialog.h"
#include "core/Options.h"
#include "platform/Strings.h"

int main(int argc, char** argv)
{
    prepareApplicationAttributes();
    QApplication app(argc, argv);
    restoreNumericLocale();

    // The interface language stored by the launcher or the settings; English when none.
    int language = readStoredUiLanguage();
    iUI_Language = setUiLanguage(language < 0 ? LangEnglish : language);

    installProgramViews();
    CMainFrame frame;
    createFirstDocument();
    QtCoreUi ui(&frame);
    setCoreUi(&ui);
    installStlFormatDialog(&frame);
    installLockReleaseDialog(&frame);
    frame.show();
    int rc = app.exec();
    setCoreUi(nullptr);
    delete g_pGFdoc;
    g_pGFdoc = nullptr;
    return rc;
}
