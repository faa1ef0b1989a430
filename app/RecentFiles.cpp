/*
 * Keeps the recent file list in the user's settings. Each change reads the whole list, edits it in
 * memory and writes every entry back.
 */
#include "app/RecentFiles.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/SettingsStore.h"

namespace {

const char* const kSection = "Recent File List";

// All entries in one change of the settings file (one lock, one write to disk).
void writeList(const std::vector<std::string>& list)
{
    const std::string key = std::string(kProductKey) + "\\" + kSection;
    SettingsStore::user().transaction([&](SettingsStore& store) {
        for (int i = 0; i < kRecentFileCount; ++i) {
            const std::string entry = formatMessage("File%d", {i + 1});
            // Slots past the end of the list are written empty: three paths clear File4 to File10,
            // so a removed path leaves no stale entry.
            store.writeValue(key, entry, RegValue::string(i < static_cast<int>(list.size()) ? list[i] : std::string()));
        }
        return true;
    });
}

} // namespace

std::vector<std::string> recentFileList()
{
    std::vector<std::string> list;
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string path = GetProfileString(kSection, formatMessage("File%d", {i + 1}), "");
        // Skips empty slots and repeats; the first occurrence, the newest, stays.
        if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    }
    return list;
}

void addToRecentFileList(const std::string& path)
{
    std::vector<std::string> list = recentFileList();
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    // Adding a new path to ten existing ones makes eleven, and the oldest drops off.
    if (list.size() > kRecentFileCount) list.resize(kRecentFileCount);
    writeList(list);
}

void removeFromRecentFileList(const std::string& path)
{
    std::vector<std::string> list = recentFileList();
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    writeList(list);
}
