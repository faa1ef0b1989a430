#include "core/settings/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/hooks/CoreUi.h"
#include "core/settings/OptionTable.h"
#include "core/settings/Options.h"
#include "platform/AtomicFile.h"
#include "platform/FileAccess.h"
#include "platform/FileReasons.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

std::map<std::string, std::string> g_settingsFileMap;

namespace {

std::function<void()> g_restartHandler;

// "Failed to open the setting file." and "Invalid version".
constexpr int kOpenFailedString = 974;
constexpr int kInvalidVersionString = 975;
// "The settings file holds values this program does not take; ...:%s", with their lines.
constexpr int kValuesRefusedString = 1113;
// A settings file holds a few kilobytes; anything far larger is not one.
constexpr long kMaxSettingsFileSize = 4L * 1024 * 1024;

std::string formatEntry(const OptionEntry& e)
{
    switch (e.kind) {
    case OptionKind::Bool: return *static_cast<const bool*>(e.target) ? "1" : "0";
    case OptionKind::Int: return formatInt(*static_cast<const int*>(e.target));
    case OptionKind::Double: return formatFixed(*static_cast<const double*>(e.target), 6);
    case OptionKind::Color: return formatInt(*static_cast<const std::uint32_t*>(e.target));
    case OptionKind::String: return *static_cast<const std::string*>(e.target);
    case OptionKind::AccelKey: return formatInt(static_cast<const UserAccel*>(e.target)->key);
    case OptionKind::AccelVirt: return formatInt(static_cast<const UserAccel*>(e.target)->fVirt);
    case OptionKind::AccelComm: return formatInt(static_cast<const UserAccel*>(e.target)->cmd);
    }
    return {};
}

std::string exportText()
{
    std::string text = "version=1\n";
    for (const OptionEntry& e : settingsFileOptions()) {
        std::string value = e.name == optname::loadLastTextInfo ? (g_textSettingsUsed ? "1" : "0") : formatEntry(e);
        // A line end inside the font name would break the file into other lines.
        if (e.kind == OptionKind::String)
            for (char& ch : value)
                if (ch == '\n' || ch == '\r')
                    ch = ' ';
        text += e.name;
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}

void reportSystemError(const std::string& reason)
{
    coreUi().message(0, reason, MsgButtons::Ok, MsgIcon::Error);
}

// Applies one value of the map to its option; false when the option does not take it (a number
// outside its limits or an index it does not know), which then keeps its value.
bool applyEntry(const OptionEntry& e, const std::string& value)
{
    switch (e.kind) {
    case OptionKind::Bool: *static_cast<bool*>(e.target) = leadingInt(value) != 0; break;
    case OptionKind::Int: {
        int v = leadingInt(value);
        if (!optionTakes(e, v))
            return false;
        *static_cast<int*>(e.target) = v;
        break;
    }
    case OptionKind::Double: {
        double v = leadingDouble(value);
        if (!optionTakes(e, v))
            return false;
        *static_cast<double*>(e.target) = v;
        break;
    }
    case OptionKind::Color: *static_cast<std::uint32_t*>(e.target) = static_cast<std::uint32_t>(leadingInt(value)); break;
    case OptionKind::String: *static_cast<std::string*>(e.target) = value; break;
    case OptionKind::AccelKey:
        static_cast<UserAccel*>(e.target)->key = static_cast<std::uint16_t>(leadingInt(value));
        break;
    case OptionKind::AccelVirt:
        static_cast<UserAccel*>(e.target)->fVirt = static_cast<std::uint8_t>(leadingInt(value));
        break;
    case OptionKind::AccelComm: {
        int command = leadingInt(value);
        if (userAccelIndexOfCommand(command) >= 0)
            static_cast<UserAccel*>(e.target)->cmd = static_cast<std::uint16_t>(command);
        break;
    }
    }
    return true;
}

// Reads the whole file; false with errno set when it cannot be opened or read.
bool readFile(const std::filesystem::path& path, std::string& content)
{
    std::vector<std::uint8_t> bytes;
    if (!readRegularFile(path, kMaxSettingsFileSize, bytes))
        return false;
    content.assign(bytes.begin(), bytes.end());
    return true;
}

void fillMap(const std::string& content)
{
    g_settingsFileMap.clear();
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        size_t next = end == std::string::npos ? content.size() : end + 1;
        std::string line = content.substr(start, (end == std::string::npos ? content.size() : end) - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            g_settingsFileMap[line.substr(0, eq)] = line.substr(eq + 1);
        start = next;
    }
}

} // namespace

void reportSettingsLeftOut(const std::string& lines)
{
    if (!lines.empty())
        coreUi().message(kValuesRefusedString, formatString(kValuesRefusedString, {lines}), MsgButtons::Ok,
                         MsgIcon::Warning);
}

void setSettingsRestartHandler(std::function<void()> handler)
{
    g_restartHandler = std::move(handler);
}

int exportSettingsFile(const std::filesystem::path& path)
{
    const std::string text = exportText();
    // Written beside the target and renamed over it, so a failed write keeps the old file.
    AtomicFileWriter writer(path);
    if (!writer.open()) {
        reportSystemError(systemErrorReason(writer.error()));
        coreUi().message(0, loadString(kOpenFailedString), MsgButtons::Ok, MsgIcon::Error);
        return 1;
    }
    if (!writer.write(text.data(), text.size()) || !writer.commit()) {
        reportSystemError(systemErrorReason(writer.error()));
        return 1;
    }
    return 0;
}

int importSettingsFile(const std::filesystem::path& path)
{
    const int toolbarBefore = iToolbarSize;
    const int languageBefore = iUI_Language;

    std::string content;
    if (!readFile(path, content)) {
        reportSystemError(openFailureReason(errno, kMaxSettingsFileSize));
        coreUi().message(0, loadString(kOpenFailedString));
        return 1;
    }
    fillMap(content);

    auto version = g_settingsFileMap.find("version");
    if (version == g_settingsFileMap.end() || leadingInt(version->second) != 1) {
        coreUi().message(0, loadString(kInvalidVersionString));
        coreUi().message(0, loadString(kOpenFailedString));
        return 1;
    }

    const CPaper paperBefore = g_optionPaper;
    std::string refused; // "name=value" lines of the values not taken
    for (const OptionEntry& e : settingsFileOptions()) {
        if (e.name == optname::unfoldFitOnePage || e.name == optname::loadLastTextInfo)
            continue;
        if (isLastTextOption(e.name) && !g_textSettingsUsed)
            continue;
        auto it = g_settingsFileMap.find(e.name);
        if (it == g_settingsFileMap.end())
            continue;
        // "bSoftwareRendering" sets the stored choice only; the run keeps its renderer.
        if (!applyEntry(e, it->second))
            refused += leftOutLine(e.name, it->second, e.low, e.high);
    }
    // The paper's values, each against the paper the others make; only the file changed them.
    for (const PaperValueLeftOut& v : takeLoadedPaper(g_optionPaper, paperBefore)) {
        const auto it = g_settingsFileMap.find(paperOptionName(v.value));
        if (it != g_settingsFileMap.end())
            refused += leftOutLine(it->first, it->second, v.low, v.high);
    }
    reportSettingsLeftOut(refused);

    if (iToolbarSize != toolbarBefore || iUI_Language != languageBefore) {
        showMessage(2);
        if (g_restartHandler)
            g_restartHandler();
    }
    return 0;
}
