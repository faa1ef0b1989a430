/*
 * Records what code asks of the user interface and answers from queues the test fills beforehand,
 * front first. Progress windows write into logs the RecordingCoreUi owns. A test can thus read a
 * log after its window is gone.
 */
#include "tests/support/TestDoubles.h"

#include <algorithm>

MsgResult RecordingCoreUi::message(int stringId, const std::string& text, MsgButtons buttons, MsgIcon icon)
{
    const int open = static_cast<int>(std::count_if(progressLogs.begin(), progressLogs.end(),
                                                    [](const RecordingProgress::Log& log) { return !log.destroyed; }));
    messages.push_back({stringId, text, buttons, icon, open});
    // The message is recorded but its answer not yet taken, so the callback can still queue one.
    if (onMessage) onMessage();
    if (!answers.empty()) {
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    return (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) ? MsgResult::Yes : MsgResult::Ok;
}

bool RecordingCoreUi::askPassword(const std::string& prompt, std::string& password)
{
    passwordPrompts.push_back(prompt);
    if (passwords.empty()) return false;
    password = passwords.front();
    passwords.pop_front();
    return true;
}

std::unique_ptr<ProgressSink> RecordingCoreUi::createProgress(const std::string& title)
{
    // Growing a deque at its end keeps references to its elements valid; open windows hold one to
    // their log.
    progressLogs.emplace_back();
    progressLogs.back().title = title;
    progressLogs.back().cancelFromMessage = cancelProgressFromMessage;
    return std::make_unique<RecordingProgress>(progressLogs.back(), cancelProgressAfterPumps);
}

int RecordingCoreUi::count(int stringId) const
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const Message& m) { return m.stringId == stringId; }));
}
