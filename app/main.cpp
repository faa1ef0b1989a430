#include <QApplication>

#include "app/MainWindow.h"
#include "app/QtCoreUi.h"
#include "app/Startup.h"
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

    CMainFrame frame;
    QtCoreUi ui(&frame);
    setCoreUi(&ui);
    frame.show();
    int rc = app.exec();
    setCoreUi(nullptr);
    return rc;
}
