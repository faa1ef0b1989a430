#pragma once

// What the launcher does without a window: recognise a registration-only start, register the
// work-file type with the desktop, read or store the interface language and make the designer's
// command line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class SettingsStore;

// True when the raw command line holds "/silent" anywhere (case-sensitive, also inside a
// longer word): the launcher then only registers the file type.
bool isSilentCommandLine(std::string_view rawCommandLine);

// The designer program that lies in the launcher's folder.
std::filesystem::path designerBeside(const std::filesystem::path& launcherFolder);

// Where the designer was looked for and where it was found.
struct DesignerSearch {
    std::filesystem::path found;              // empty when no candidate is an executable file
    std::vector<std::filesystem::path> tried; // every candidate, in the order looked at
};
// Looks for the designer of a launcher in `launcherFolder`: beside it (the installed layout,
// <prefix>/bin/plivota6 next to <prefix>/bin/plivota6_launcher), then in the build tree's
// program folder (<build>/app/plivota6 for a launcher in <build>/launcher). The first regular
// file that may be executed wins.
DesignerSearch findDesigner(const std::filesystem::path& launcherFolder);
// The message of a launcher that has no designer to start, naming every path it looked at, in
// interface language `language`.
std::string designerNotFoundMessage(const DesignerSearch& search, int language = 0);

// The designer's arguments for the launcher's own (without the program name): the first
// non-empty one is the work file to open, passed on as an absolute path (a relative one is taken
// from `workingFolder`, so that a file name starting with '-' never reads as an option); the
// others are dropped, as the designer opens one file. No argument, no file.
std::vector<std::string> designerArguments(const std::vector<std::string>& launcherArguments,
                                           const std::filesystem::path& workingFolder);

// Where a registration is written: the data folder holds the MIME package and the desktop entry,
// the configuration folder the default application list.
struct FileTypeRoot {
    std::filesystem::path dataFolder;   // e.g. ~/.local/share
    std::filesystem::path configFolder; // e.g. ~/.config
};
// $XDG_DATA_HOME and $XDG_CONFIG_HOME, or ~/.local/share and ~/.config.
FileTypeRoot userFileTypeRoot();
// Where a launcher registers the work-file type: for a normal user the user's folders; for the
// superuser nowhere, as the machine-wide type, desktop entry and icons belong to the installed
// package (or to `cmake --install`), and files written by root into /usr/local or /etc would
// belong to nobody and outlive the program.
std::vector<FileTypeRoot> registrationRoots(bool runningAsSuperuser);

// The names the registration uses.
inline constexpr const char* kWorkFileMimeType = "application/x-plivota-zdk";
inline constexpr const char* kWorkFileTypeName = "Plivota Doderore 6";
inline constexpr const char* kDesktopEntryName = "plivota-doderore.desktop";
inline constexpr const char* kMimePackageName = "plivota-zdk.xml";

// The MIME package the launcher writes: the one the program installs (glob, magic, icon and
// translated comments).
std::string workFileMimePackage();

// The desktop entry's command: the program path, in double quotes (with the characters the
// entry format reserves escaped) only when it holds a character that needs them, a blank, and
// the file placeholder. A bare path is what simple launchers such as xdg-open can run.
std::string openCommandFor(const std::filesystem::path& designer);

// Registers "*.zdk" below root in three steps, each only when the one before succeeded: the
// MIME package that maps the extension to the work-file type, the desktop entry that opens it
// with the designer (hidden from menus, and ignored by the desktop once the designer is gone),
// and the default application for the type. True only when all three were written. A path that
// cannot stand in a desktop entry (control characters) registers nothing.
bool registerDocumentFileType(const std::filesystem::path& designer, const FileTypeRoot& root);
// Registers the found designer below each root (failures are silent); nothing at all when the
// search found no designer. The number of roots written.
int registerFoundDesigner(const DesignerSearch& search, const std::vector<FileTypeRoot>& roots);

// True when the store holds an interface language: "iUI_Language" of any type whose data fits
// in four bytes.
bool hasStoredLanguage(const SettingsStore& store);
// Stores the language number as four little-endian bytes (binary).
bool storeLanguage(SettingsStore& store, int language);
// The stored language number, read little-endian from the value's bytes; 0 (English) when none
// is stored or the number is not one of the seven languages.
int storedLanguage(const SettingsStore& store);

// The list entry preselected for a user-interface language name such as "de-DE" or "ja_JP":
// 1 Japanese, 2 Chinese, 3 Spanish, 4 German, 5 French, 6 Portuguese, 0 anything else.
int languageIndexForUiName(std::string_view uiLanguageName);
