/*
 * Registers the work-file type for the desktop and keeps the interface language in the settings
 * store, without opening a window. The result of findDesigner goes through registerFoundDesigner
 * to registerDocumentFileType, which writes the MIME package, the desktop entry and the default
 * application list in that order. Those texts are built in memory by the helpers at the top and
 * written by writeWholeFile. The language functions share one settings value: storeLanguage writes
 * its bytes lowest first and storedLanguage puts them together in the same order.
 */
#include "launcher/LauncherSetup.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>

#include "launcher/InstalledMimePackage.h"
#include "launcher/LauncherTexts.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOptionsKey = "Software\\quenbysoft\\Plivota Doderore 6\\MyOptions";

// A relative value is passed over just like an unset or empty one, so a folder from the variable
// never depends on the working folder. With HOME unset or empty the fallback lands below the root:
// ".config" gives "/.config".
fs::path folderFromEnvironment(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    if (value && *value && fs::path(value).is_absolute()) return value;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / fallbackBelowHome;
}

// The parent folders are made first because a new account may not have "mime/packages" or
// "applications" yet. commit() is reached only after open() and write() succeeded, as the chain
// stops at the first false.
bool writeWholeFile(const fs::path& target, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return false;
    AtomicFileWriter writer(target);
    return writer.open() && writer.write(text.data(), text.size()) && writer.commit();
}

bool hasControlCharacters(const std::string& text)
{
    // The bytes are taken as unsigned: as signed values the UTF-8 bytes from 0x80 up would be
    // negative, hence below 0x20, and a path with an accented letter would be refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A string value of a desktop entry: backslashes doubled (the format's own escape).
std::string desktopStringValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string desktopEntry(const fs::path& designer)
{
    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += std::string("Name=") + kWorkFileTypeName + "\n";
    entry += "Icon=plivota6\n";
    // TryExec hides the entry from the desktop once the designer is removed.
    entry += "TryExec=" + desktopStringValue(designer.string()) + "\n";
    // Two escapes apply in turn: openCommandFor escapes for the quoted argument, then every
    // backslash is doubled for the entry. A path holding a\b becomes a\\b in the command and
    // a\\\\b in the file.
    entry += "Exec=" + desktopStringValue(openCommandFor(designer)) + "\n";
    entry += std::string("MimeType=") + kWorkFileMimeType + ";\n";
    entry += "NoDisplay=true\n";
    entry += "Terminal=false\n";
    return entry;
}

// Characters after which an argument of a desktop entry's command must be quoted.
bool needsQuoting(const std::string& text)
{
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    for (char c : text)
        if (reserved.find(c) != std::string_view::npos) return true;
    return false;
}

std::string readTextFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The default application list with the work-file type's line set in [Default Applications];
// every other line is kept as it was.
std::string withDefaultApplication(const std::string& existing)
{
    const std::string key = std::string(kWorkFileMimeType) + "=";
    const std::string line = key + kDesktopEntryName;
    std::vector<std::string> lines;
    std::istringstream in(existing);
    for (std::string l; std::getline(in, l);) lines.push_back(l);

    bool inDefaults = false, sectionFound = false, written = false;
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (!l.empty() && l.front() == '[') {
            // The section ends here without a line for the type, so the line is added before the
            // next header.
            if (inDefaults && !written) { out.push_back(line); written = true; }
            inDefaults = (l == "[Default Applications]");
            sectionFound = sectionFound || inDefaults;
        } else if (inDefaults && l.compare(0, key.size(), key) == 0) {
            // The first line for the type is replaced where it stands and further ones are
            // dropped, so the type ends up with a single default. Lines with the same key in other
            // sections do not come here and are kept.
            if (!written) { out.push_back(line); written = true; }
            continue;
        }
        out.push_back(l);
    }
    // The section was the last one in the file, so no later header caused the insertion.
    if (inDefaults && !written) { out.push_back(line); written = true; }
    if (!sectionFound) {
        if (!out.empty() && !out.back().empty()) out.push_back("");
        out.push_back("[Default Applications]");
        out.push_back(line);
    }
    std::string text;
    for (const std::string& l : out) text += l + "\n";
    return text;
}

// Lets the desktop's MIME database see a new package; a missing tool or a failure changes
// nothing else.
void refreshMimeDatabase(const fs::path& mimeFolder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) return;
    QProcess process;
    process.start(tool, {QString::fromStdString(mimeFolder.string())});
    // The exit status is not looked at. A tool still running after 30 seconds is killed when
    // `process` goes out of scope, so a start of the launcher is held up for a limited time.
    process.waitForFinished(30000);
}

} // namespace

bool isSilentCommandLine(std::string_view rawCommandLine)
{
    return rawCommandLine.find("/silent") != std::string_view::npos;
}

fs::path designerBeside(const fs::path& launcherFolder)
{
    return launcherFolder / "plivota6";
}

DesignerSearch findDesigner(const fs::path& launcherFolder)
{
    DesignerSearch search;
    // The list is filled before the search, so the error message can name both places. For a
    // launcher in /b/launcher the second one is /b/app/plivota6.
    search.tried = {designerBeside(launcherFolder), launcherFolder.parent_path() / "app" / "plivota6"};
    for (const fs::path& candidate : search.tried) {
        // With an error code a missing or unreadable path counts as "not a regular file" instead
        // of throwing.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            search.found = candidate;
            break;
        }
    }
    return search;
}

std::string designerNotFoundMessage(const DesignerSearch& search, int language)
{
    std::string text = launcherText(LauncherText::NotFound, language);
    for (const fs::path& candidate : search.tried) text += "\n" + candidate.string();
    return text;
}

std::vector<std::string> designerArguments(const std::vector<std::string>& launcherArguments,
                                           const fs::path& workingFolder)
{
    for (const std::string& argument : launcherArguments) {
        if (argument.empty()) continue;
        return {absoluteFilePath(argument, workingFolder).string()};
    }
    return {};
}

int registerFoundDesigner(const DesignerSearch& search, const std::vector<FileTypeRoot>& roots)
{
    if (search.found.empty()) return 0;
    int written = 0;
    for (const FileTypeRoot& root : roots)
        if (registerDocumentFileType(search.found, root)) ++written;
    return written;
}

FileTypeRoot userFileTypeRoot()
{
    return {folderFromEnvironment("XDG_DATA_HOME", ".local/share"),
            folderFromEnvironment("XDG_CONFIG_HOME", ".config")};
}

std::vector<FileTypeRoot> registrationRoots(bool runningAsSuperuser)
{
    if (runningAsSuperuser) return {};
    return {userFileTypeRoot()};
}

std::string workFileMimePackage()
{
    return kInstalledMimePackage;
}

// Whether to quote is settled for the whole path first, as the opening quote precedes it.
// Backslash escapes are added only inside quotes, while a percent sign is doubled either way:
// /opt/my app/50% becomes "/opt/my app/50%%" %f.
std::string openCommandFor(const fs::path& designer)
{
    const std::string path = designer.string();
    const bool quoted = needsQuoting(path);
    std::string command = quoted ? "\"" : "";
    for (char c : path) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) command += '\\';
        if (c == '%') command += '%'; // a literal percent sign is written twice
        command += c;
    }
    command += quoted ? "\" %f" : " %f";
    return command;
}

bool registerDocumentFileType(const fs::path& designer, const FileTypeRoot& root)
{
    // Checked before the first write, so a refused path leaves no file behind. A line feed in the
    // path would otherwise end the Exec line early. Later failures are not rolled back: the
    // package stays when the entry cannot be written.
    if (hasControlCharacters(designer.string())) return false;
    const fs::path mimeFolder = root.dataFolder / "mime";
    if (!writeWholeFile(mimeFolder / "packages" / kMimePackageName, workFileMimePackage())) return false;
    refreshMimeDatabase(mimeFolder);
    if (!writeWholeFile(root.dataFolder / "applications" / kDesktopEntryName, desktopEntry(designer)))
        return false;
    const fs::path list = root.configFolder / "mimeapps.list";
    std::error_code ec;
    const std::string existing = fs::exists(list, ec) ? readTextFile(list) : std::string();
    return writeWholeFile(list, withDefaultApplication(existing));
}

// This looks only at the size, not at the number: a stored 9 counts as a language here while
// storedLanguage reads it as 0, so main does not ask again.
bool hasStoredLanguage(const SettingsStore& store)
{
    const auto value = store.readValue(kOptionsKey, "iUI_Language");
    return value && value->data.size() <= 4;
}

bool storeLanguage(SettingsStore& store, int language)
{
    const auto bits = static_cast<std::uint32_t>(language);
    const std::uint8_t bytes[4] = {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                                   std::uint8_t(bits >> 24)};
    return store.writeValue(kOptionsKey, "iUI_Language", RegValue::binary(bytes, sizeof bytes));
}

int storedLanguage(const SettingsStore& store)
{
    const auto value = store.readValue(kOptionsKey, "iUI_Language");
    if (!value || value->data.size() > 4) return 0;
    std::uint32_t bits = 0;
    // Missing high bytes count as zero, so the bytes 04 00 give 4. The size limit above keeps the
    // shift at 24 or less; a fifth byte would shift a 32-bit number by 32, which is undefined.
    for (std::size_t i = 0; i < value->data.size(); ++i) bits |= std::uint32_t(value->data[i]) << (8 * i);
    return bits < 7 ? int(bits) : 0;
}

int languageIndexForUiName(std::string_view name)
{
    static const char* const kCodes[] = {"ja", "zh", "es", "de", "fr", "pt"};
    // The third character must be a separator, so that longer codes are not cut to two letters:
    // "de" and "de_DE.UTF-8" give 4, but "deu" gives 0.
    if (name.size() < 2 || (name.size() > 2 && name[2] != '-' && name[2] != '_' && name[2] != '.' && name[2] != '@'))
        return 0;
    for (int i = 0; i < 6; ++i)
        if (name.substr(0, 2) == kCodes[i]) return i + 1;
    return 0;
}
