#include <QApplication>

#include "app/MainWindow.h"
#include "app/Startup.h"

int main(int argc, char** argv)
{
    prepareApplicationAttributes();
    QApplication app(argc, argv);
    restoreNumericLocale();

    CMainFrame frame;
    frame.show();
    return app.exec();
}
