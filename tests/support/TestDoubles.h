#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/hooks/CoreUi.h"

// A progress window that records what it was told and cancels on request.
class RecordingProgress final : public ProgressSink {
public:
    struct Log {
        std::string title;
        int beginModalCalls = 0;
        int upper = 100;
        std::vector<int> positions;
        std::vector<std::string> messages;
        int pumps = 0;
        bool destroyed = false;
        std::deque<bool> updatesDue; // next answers of updateDue() (true once it runs dry)
        // The step the cancel waits for: the pumps are counted from the first message that
        // starts with this text on (from the start when empty).
        std::string cancelFromMessage;
        int stepStartPumps = -1;     // the pumps before that message, once it came
        bool cancelSeen = false;     // cancelled() has answered true
        int asksAfterCancel = 0;     // updateDue() asked after that: work done after the cancel
    };
    // cancelAfterPumps < 0: never cancel; otherwise cancelled() turns true after that many pumps
    // (of the step that log.cancelFromMessage names).
    RecordingProgress(Log& log, int cancelAfterPumps) : log_(log), cancelAfter_(cancelAfterPumps)
    {
        if (log_.cancelFromMessage.empty())
            log_.stepStartPumps = 0;
    }
    ~RecordingProgress() override { log_.destroyed = true; }

    bool beginModal() override { ++log_.beginModalCalls; return true; }
    void setRangeUpper(int upper) override { log_.upper = upper; }
    int setPosition(int pos) override
    {
        int old = log_.positions.empty() ? 0 : log_.positions.back();
        log_.positions.push_back(pos);
        return old;
    }
    void setMessageText(const std::string& text) override
    {
        log_.messages.push_back(text);
        if (log_.stepStartPumps < 0 && text.starts_with(log_.cancelFromMessage))
            log_.stepStartPumps = log_.pumps;
    }
    bool updateDue() override
    {
        if (log_.cancelSeen)
            ++log_.asksAfterCancel;
        if (log_.updatesDue.empty())
            return true;
        const bool due = log_.updatesDue.front();
        log_.updatesDue.pop_front();
        return due;
    }
    void pumpMessages() override { ++log_.pumps; }
    bool cancelled() const override
    {
        if (cancelAfter_ < 0 || log_.stepStartPumps < 0 || log_.pumps - log_.stepStartPumps < cancelAfter_)
            return false;
        log_.cancelSeen = true;
        return true;
    }
    void reset() override { log_.positions.clear(); log_.messages.clear(); }

private:
    Log& log_;
    int cancelAfter_;
};

// A CoreUi that records every call and answers from a script (default answers when it runs dry).
class RecordingCoreUi final : public CoreUi {
public:
    struct Message {
        int stringId;
        std::string text;
        MsgButtons buttons;
        MsgIcon icon;
        int progressWindowsOpen = 0; // progress windows created and not yet destroyed when it was shown
    };

    RecordingCoreUi() { previous_ = setCoreUi(this); }
    ~RecordingCoreUi() override { setCoreUi(previous_); }

    MsgResult message(int stringId, const std::string& text, MsgButtons buttons, MsgIcon icon) override;
    // Recorded as a message with OK and Cancel; the box is ticked from `checkBoxTicks`.
    MsgResult messageWithCheckBoxOkCancel(int stringId, const std::string& text, bool& ticked) override
    {
        ticked = !checkBoxTicks.empty() && checkBoxTicks.front();
        if (!checkBoxTicks.empty())
            checkBoxTicks.pop_front();
        return message(stringId, text, MsgButtons::OkCancel, MsgIcon::None);
    }
    bool askPassword(const std::string& prompt, std::string& password) override;
    void refresh(RefreshTarget target) override { refreshes.push_back(target); }
    void updateAllViews(int hint) override { hints.push_back(hint); }
    std::unique_ptr<ProgressSink> createProgress(const std::string& title) override;

    // Number of messages shown with this string number.
    int count(int stringId) const;

    std::vector<Message> messages;
    std::deque<MsgResult> answers;          // next answers to message()
    std::deque<bool> checkBoxTicks;         // next states of the do-not-show-again box
    std::deque<std::string> passwords;      // next passwords; an empty deque means Cancel
    std::vector<std::string> passwordPrompts;
    std::vector<RefreshTarget> refreshes;
    std::vector<int> hints;
    std::deque<RecordingProgress::Log> progressLogs; // one per created progress window
    int cancelProgressAfterPumps = -1;               // applies to progress windows created later
    std::string cancelProgressFromMessage;           // ... counting from this message (Log)
    std::function<void()> onMessage;                 // called as each message is shown

private:
    CoreUi* previous_ = nullptr;
};
