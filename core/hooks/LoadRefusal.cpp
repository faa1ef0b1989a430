/*
 * Holds one pending reason for a failed read until a report takes it. A mutex guards the shared
 * slot, and taking the reason empties it under the same lock. A read has to begin with
 * clearLoadRefusal(), since a leftover note would block newer ones.
 */
#include "core/hooks/LoadRefusal.h"

#include <mutex>

#include "core/hooks/CoreUi.h"
#include "platform/Strings.h"

namespace {

std::mutex g_noteLock;
std::optional<LoadRefusal> g_note;

void note(LoadRefusal refusal)
{
    const std::lock_guard<std::mutex> lock(g_noteLock);
    if (!g_note) g_note = std::move(refusal);
}

} // namespace

void clearLoadRefusal()
{
    const std::lock_guard<std::mutex> lock(g_noteLock);
    g_note.reset();
}

void noteLoadRefusal(int stringId, std::initializer_list<FormatArg> args)
{
    note({stringId, formatString(stringId, args)});
}

void noteLoadRefusalText(std::string text)
{
    note({0, std::move(text)});
}

std::optional<LoadRefusal> takeLoadRefusal()
{
    const std::lock_guard<std::mutex> lock(g_noteLock);
    std::optional<LoadRefusal> taken = std::move(g_note);
    // A moved-from optional still holds a value, so without this reset the next note would be
    // dropped.
    g_note.reset();
    return taken;
}

void reportLoadFailure(int fallbackId)
{
    if (std::optional<LoadRefusal> refusal = takeLoadRefusal())
        coreUi().message(refusal->stringId, refusal->text, MsgButtons::Ok, MsgIcon::Error);
    else if (fallbackId != 0)
        showMessage(fallbackId, MsgButtons::Ok, MsgIcon::Error);
}

int reportNotedRefusal(int loaderResult)
{
    // These codes leave a pending note in place. A 1 with a note becomes 3; without one it stays
    // 1.
    if (loaderResult == 0 || loaderResult == 2 || loaderResult == 3) return loaderResult;
    std::optional<LoadRefusal> refusal = takeLoadRefusal();
    if (!refusal) return loaderResult;
    coreUi().message(refusal->stringId, refusal->text, MsgButtons::Ok, MsgIcon::Error);
    return 3;
}
