/*
 * Routes core code's user-facing requests to the installed interface, or to a built-in one that
 * shows nothing and answers at once. The choice rests on one shared pointer read at each coreUi()
 * call, so a newly installed implementation serves the next request.
 */
#include "core/hooks/CoreUi.h"

#include "platform/Strings.h"

namespace {

class SilentProgress final : public ProgressSink {
public:
    bool beginModal() override { return true; }
    void setRangeUpper(int) override {}
    int setPosition(int pos) override
    {
        int old = pos_;
        pos_ = pos;
        return old;
    }
    void setMessageText(const std::string&) override {}
    void pumpMessages() override {}
    bool cancelled() const override { return false; }
    void reset() override { pos_ = 0; }

private:
    int pos_ = 0;
};

class SilentUi final : public CoreUi {
public:
    MsgResult message(int, const std::string&, MsgButtons buttons, MsgIcon) override
    {
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgResult::Yes;
        // Ok and OkCancel both land here, so an OK/Cancel question proceeds as if confirmed.
        default: return MsgResult::Ok;
        }
    }
    // False reads as a cancelled prompt; the password argument stays untouched.
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string&) override
    {
        return std::make_unique<SilentProgress>();
    }
};

SilentUi g_silentUi;
CoreUi* g_coreUi = nullptr;

} // namespace

CoreUi& coreUi()
{
    return g_coreUi ? *g_coreUi : g_silentUi;
}

// Null comes back if nothing was installed, and passing it in again undoes a temporary swap.
CoreUi* setCoreUi(CoreUi* ui)
{
    CoreUi* old = g_coreUi;
    g_coreUi = ui;
    return old;
}

MsgResult showMessage(int id, MsgButtons buttons, MsgIcon icon, std::initializer_list<FormatArg> args)
{
    return coreUi().message(id, formatString(id, args), buttons, icon);
}
