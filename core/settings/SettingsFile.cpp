#include "core/settings/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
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

// Applies one value of the map to its option; false when the option does not take it (text that
// is not a number of the file's form, a number outside its limits or an index it does not know),
// which then keeps its value. A number is read whole or not at all.
bool applyEntry(const OptionEntry& e, const std::string& value)
{
    switch (e.kind) {
    case OptionKind::Bool: {
        const std::optional<int> v = parseInt(value);
        if (!v)
            return false;
        *static_cast<bool*>(e.target) = *v != 0;
        return true;
    }
    case OptionKind::Int: {
        const std::optional<int> v = parseInt(value);
        if (!v || !optionTakes(e, *v))
            return false;
        *static_cast<int*>(e.target) = *v;
        return true;
    }
    case OptionKind::Double: {
        const std::optional<double> v = parseDouble(value);
        if (!v || !optionTakes(e, *v))
            return false;
        *static_cast<double*>(e.target) = *v;
        return true;
    }
    case OptionKind::Color: {
        const std::optional<std::int64_t> v = parseInt64(value);
        if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max())
            return false;
        *static_cast<std::uint32_t*>(e.target) = static_cast<std::uint32_t>(*v);
        return true;
    }
    case OptionKind::String: *static_cast<std::string*>(e.target) = value; return true;
    case OptionKind::AccelKey:
    case OptionKind::AccelVirt:
    case OptionKind::AccelComm: return false; // a position's three lines are taken together (takeShortcut)
    }
    return false;
}

// The value of `name` in the map, null when the file has no such line.
const std::string* fileValue(const std::string& name)
{
    const auto it = g_settingsFileMap.find(name);
    return it == g_settingsFileMap.end() ? nullptr : &it->second;
}

// The three lines of shortcut position `position`: its key code and modifier flags, each when
// given, go to the shortcut of the command the position names (its own command when it names
// none), as the settings store's are read at the start. A command that no shortcut has leaves the
// position out; a key code or flags beyond what the entry holds leave that value out. Returns the
// lines left out.
std::string takeShortcut(int position)
{
    const std::string n = std::to_string(position);
    int command = kUserAccelCommands[position];
    const std::string commandName = "iAccelComm" + n;
    if (const std::string* text = fileValue(commandName)) {
        const std::optional<int> named = parseInt(*text);
        if (!named || userAccelIndexOfCommand(*named) < 0)
            return leftOutLine(commandName, *text, 1.0, 0.0);
        command = *named;
    }
    std::string refused;
    auto field = [&refused](const std::string& name, int high) -> std::optional<int> {
        const std::string* text = fileValue(name);
        if (!text)
            return std::nullopt;
        const std::optional<int> v = parseInt(*text);
        if (v && *v >= 0 && *v <= high)
            return v;
        refused += leftOutLine(name, *text, 0, high);
        return std::nullopt;
    };
    const std::optional<int> key = field("iAccelKey" + n, 0xFFFF);
    const std::optional<int> flags = field("iAccelVirt" + n, 0xFF);
    setUserShortcut(command, key, flags);
    return refused;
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
    std::string refused;              // "name=value" lines of the values not taken
    std::vector<PaperValue> paperRefused; // the paper's values not taken, named once the paper is weighed
    for (const OptionEntry& e : settingsFileOptions()) {
        if (e.name == optname::unfoldFitOnePage || e.name == optname::loadLastTextInfo)
            continue;
        if (isLastTextOption(e.name) && !g_textSettingsUsed)
            continue;
        if (e.kind == OptionKind::AccelComm)
            refused += takeShortcut(static_cast<int>(static_cast<const UserAccel*>(e.target) - g_userAccelTable));
        if (e.kind == OptionKind::AccelKey || e.kind == OptionKind::AccelVirt || e.kind == OptionKind::AccelComm)
            continue;
        const std::string* value = fileValue(e.name);
        // "bSoftwareRendering" sets the stored choice only; the run keeps its renderer.
        if (value == nullptr || applyEntry(e, *value))
            continue;
        if (const std::optional<PaperValue> paperValue = paperValueOfOption(e.name))
            paperRefused.push_back(*paperValue);
        else
            refused += leftOutLine(e.name, *value, e.low, e.high);
    }
    // The paper's values, each against the paper the others make, named with the numbers each may
    // take on the paper kept; a value the file does not give is named as it stood.
    std::vector<PaperValueLeftOut> paperOut = takeLoadedPaper(g_optionPaper, paperBefore);
    for (PaperValue v : paperRefused)
        if (std::none_of(paperOut.begin(), paperOut.end(), [v](const PaperValueLeftOut& o) { return o.value == v; }))
            paperOut.push_back(paperValueLimits(g_optionPaper, v));
    std::sort(paperOut.begin(), paperOut.end(),
              [](const PaperValueLeftOut& a, const PaperValueLeftOut& b) { return a.value < b.value; });
    refused += paperValuesLeftOut(paperOut, g_optionPaper, [&paperBefore](PaperValue v) {
        const std::string* text = fileValue(paperOptionName(v));
        return text ? *text : paperValueText(paperBefore, v);
    });
    reportSettingsLeftOut(refused);

    if (iToolbarSize != toolbarBefore || iUI_Language != languageBefore) {
        showMessage(2);
        if (g_restartHandler)
            g_restartHandler();
    }
    return 0;
}
