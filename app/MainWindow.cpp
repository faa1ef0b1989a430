#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QLabel>

#include "platform/Strings.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    // Options are loaded before the panes and bars are built.
    loadAppSettings(&settingsHost_);
    setWindowTitle(QString::fromStdString(loadString(57344)));
    resize(1200, 800);
    auto* placeholder = new QLabel(this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    saveAppSettings();
    QMainWindow::closeEvent(event);
}
