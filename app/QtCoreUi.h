#pragma once

#include <QPointer>
#include <QWidget>

#include "core/hooks/CoreUi.h"

// The program's CoreUi: message boxes, the password prompt and the progress window as Qt
// windows owned by the main window, or while a long operation shows its progress window, over
// that window. Refresh requests and update hints go to the main window.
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
    // The window the dialogs asked now are parented to and modal over.
    QWidget* dialogOwner() const;
    static void placeAboveProgress(QWidget& dialog);

    QPointer<QWidget> mainWindow_;
};
