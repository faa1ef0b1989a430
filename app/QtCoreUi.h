#pragma once

#include <QPointer>
#include <QWidget>

#include "core/CoreUi.h"

// The program's CoreUi: message boxes, the password prompt and the progress window as Qt
// windows owned by the main window. Refresh requests and update hints go to the main window.
class QtCoreUi final : public CoreUi {
public:
    explicit QtCoreUi(QWidget* mainWindow);

    MsgResult message(int stringId, const std::string& text, MsgButtons buttons, MsgIcon icon) override;
    bool messageWithCheckBox(int stringId, const std::string& text) override;
    MsgResult messageWithCheckBoxOkCancel(int stringId, const std::string& text, bool& ticked) override;
    bool askPassword(const std::string& prompt, std::string& password) override;
    void refresh(RefreshTarget target) override;
    void updateAllViews(int hint) override;
    std::unique_ptr<ProgressSink> createProgress(const std::string& title) override;

private:
    QPointer<QWidget> mainWindow_;
};
