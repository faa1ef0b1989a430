#pragma once

#include <QMainWindow>

#include "core/Options.h"

// The designer's main window.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppSettingsHost settingsHost_;
};
