/*
 * The launcher's helper functions are tested one by one, without starting the launcher: reading
 * the command line, choosing and storing the language, finding the designer and registering the
 * document type. Registration writes a MIME package, a desktop entry and the default-application
 * list below a FileTypeRoot, so each test passes folders of its own and reads the written files
 * back. Settings tests likewise open a store in a temporary folder. The last test gives the MIME
 * package to Qt's database to see whether files are recognised by it.
 */
#include <fstream>
#include <sstream>

#include <QLocale>
#include <QMimeDatabase>

#include <gtest/gtest.h>

#include "launcher/LauncherSetup.h"
#include "launcher/LauncherTexts.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The two folders are named but not created here. Tests of failing registrations rely on this: a
// folder that exists afterwards was made by the call under test.
FileTypeRoot freshRoot()
{
    const fs::path base = makeTempFolder("root");
    return {base / "share", base / "config"};
}

// Tests write raw values under this key to imitate settings that storeLanguage would not produce
// itself.
constexpr const char* kOptionsKey = "Software\\quenbysoft\\Plivota Doderore 6\\MyOptions";

} // namespace

TEST(LauncherCommandLine, SilentAnywhereButCaseSensitive)
{
    // The text is searched for as a plain substring, so "x/silently" counts as well, while a
    // different case does not.
    const struct { const char* line; bool silent; } cases[] = {
        {"/silent", true},
        {"file.zdk /silent ", true},
        {"x/silently", true},
        {"/SILENT", false},
        {"/Silent", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSilentCommandLine(c.line), c.silent) << c.line;
}

TEST(LauncherLanguage, PreselectionFollowsTheUiLanguage)
{
    // The part before the first '-' or '_' decides and must match as a whole: "ja" gives 1 but
    // "jav" gives 0. Names without a match, the empty one and "C" included, fall back to 0,
    // English.
    const struct { const char* name; int index; } cases[] = {
        {"en-US", 0}, {"ja-JP", 1}, {"ja", 1}, {"zh-Hans-CN", 2}, {"zh_CN.UTF-8", 2}, {"es-ES", 3},
        {"de-DE", 4}, {"fr-CA", 5}, {"pt-BR", 6}, {"jav", 0}, {"", 0}, {"C", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(languageIndexForUiName(c.name), c.index) << c.name;
}

TEST(LauncherLanguage, AValueThatFitsFourBytesCountsAsStored)
{
    SettingsStore store(makeTempFolder("store") / "registry.dat");
    EXPECT_FALSE(hasStoredLanguage(store));

    ASSERT_TRUE(store.writeValue(kOptionsKey, "iUI_Language", RegValue::dword(3)));
    EXPECT_TRUE(hasStoredLanguage(store));
    ASSERT_TRUE(store.writeValue(kOptionsKey, "iUI_Language", RegValue::string("ab")));
    EXPECT_TRUE(hasStoredLanguage(store)) << "the type is not checked";
    // One byte more than the four that a language number takes, although the first four would read
    // as 1.
    const unsigned char five[5] = {1, 0, 0, 0, 0};
    ASSERT_TRUE(store.writeValue(kOptionsKey, "iUI_Language", RegValue::binary(five, 5)));
    EXPECT_FALSE(hasStoredLanguage(store)) << "a value of the wrong size counts as missing";

    ASSERT_TRUE(storeLanguage(store, 4));
    const auto value = store.readValue(kOptionsKey, "iUI_Language");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, RegType::Binary);
    // The number is stored as four little-endian bytes of binary type, so 4 becomes 4, 0, 0, 0.
    EXPECT_EQ(value->data, (std::vector<std::uint8_t>{4, 0, 0, 0}));
    EXPECT_TRUE(hasStoredLanguage(store));
}

TEST(LauncherLanguage, TheStoredNumberIsTheLanguageItSpeaks)
{
    SettingsStore store(makeTempFolder("store") / "registry.dat");
    EXPECT_EQ(storedLanguage(store), 0) << "nothing stored";
    // Numbers outside 0 to 6 speak English: 7 is the first beyond the range, and 0xFFFFFFFF must
    // not slip through as -1. The string holds the byte 5 followed by zeros, which reads as the
    // number 5.
    const struct { RegValue value; int language; } cases[] = {
        {RegValue::dword(1), 1},
        {RegValue::dword(6), 6},
        {RegValue::dword(7), 0},
        {RegValue::dword(0xFFFFFFFFu), 0},
        {RegValue::string("\x05"), 5},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store.writeValue(kOptionsKey, "iUI_Language", c.value));
        EXPECT_EQ(storedLanguage(store), c.language) << c.language;
    }
    // Whatever storeLanguage writes must come back unchanged, for each of the seven languages.
    for (int language = 0; language < 7; ++language) {
        ASSERT_TRUE(storeLanguage(store, language));
        EXPECT_EQ(storedLanguage(store), language);
    }
}

TEST(LauncherTexts, EveryTextInEveryLanguage)
{
    // Ok, Cancel and CannotStart are left out of the check for differing translations further
    // down, since a word such as "OK" is the same in several languages.
    const LauncherText texts[] = {LauncherText::Title,    LauncherText::Language, LauncherText::LaterNote,
                                  LauncherText::Ok,       LauncherText::Cancel,   LauncherText::NotFound,
                                  LauncherText::CannotStart};
    for (LauncherText text : texts) {
        for (int language = 0; language < 7; ++language)
            EXPECT_FALSE(launcherText(text, language).empty()) << int(text) << " " << language;
        EXPECT_EQ(launcherText(text, 9), launcherText(text, 0)) << "unknown numbers speak English";
    }
    // The sentences are translated, and the note names the menu as the designer does.
    for (LauncherText text : {LauncherText::Title, LauncherText::Language, LauncherText::LaterNote, LauncherText::NotFound})
        for (int language = 1; language < 7; ++language)
            EXPECT_NE(launcherText(text, language), launcherText(text, 0)) << int(text) << " " << language;
    EXPECT_EQ(launcherText(LauncherText::LaterNote, 0),
              "The language setting can also be changed later from the [Settings] menu.");
    EXPECT_NE(launcherText(LauncherText::LaterNote, 1).find("[設定]"), std::string::npos);
    EXPECT_NE(launcherText(LauncherText::LaterNote, 4).find("[Einstellungen]"), std::string::npos);

    DesignerSearch search;
    search.tried = {"/usr/bin/plivota6", "/usr/app/plivota6"};
    const std::string message = designerNotFoundMessage(search, 1);
    // Each path that was tried follows on a line of its own, in search order, with no line break
    // at the end.
    EXPECT_EQ(message, launcherText(LauncherText::NotFound, 1) + "\n/usr/bin/plivota6\n/usr/app/plivota6");
}

TEST(LauncherFileType, RegistersTypeEntryAndDefault)
{
    const FileTypeRoot root = freshRoot();
    // The blank in the path is deliberate: it forces quotes in the Exec line but not in TryExec,
    // which holds a plain path.
    const fs::path designer = "/opt/my tools/plivota6";
    ASSERT_TRUE(registerDocumentFileType(designer, root));

    // The MIME package is the installed one, with the glob, the magic of the binary
    // generations, the icon and a translated comment.
    const std::string mime = readAll(root.dataFolder / "mime" / "packages" / kMimePackageName);
    // Comparing with workFileMimePackage() shows that the file was written whole. The parts are
    // searched for as well, because a mistake in the package text itself would pass the
    // comparison.
    EXPECT_EQ(mime, workFileMimePackage());
    for (const char* part : {"<mime-type type=\"application/x-plivota-zdk\">", "<glob pattern=\"*.zdk\"/>",
                             "<icon name=\"application-x-plivota-zdk\"/>", "value=\"version 3\\n\"",
                             "<comment>Plivota Doderore file</comment>", "<comment xml:lang=\"ja\">"})
        EXPECT_NE(mime.find(part), std::string::npos) << part;

    const std::string entry = readAll(root.dataFolder / "applications" / kDesktopEntryName);
    // The leading line break ties the match to the start of a line; without it "Exec=" would also
    // be found within "TryExec=".
    EXPECT_NE(entry.find("\nExec=\"/opt/my tools/plivota6\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nTryExec=/opt/my tools/plivota6\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-plivota-zdk;\n"), std::string::npos);
    EXPECT_NE(entry.find("Name=Plivota Doderore 6\n"), std::string::npos);

    EXPECT_EQ(readAll(root.configFolder / "mimeapps.list"),
              "[Default Applications]\napplication/x-plivota-zdk=plivota-doderore.desktop\n");

    // A second start rewrites the same files.
    ASSERT_TRUE(registerDocumentFileType(designer, root));
    // The list must still hold a single line for the type, so registering twice does not add a
    // second one.
    EXPECT_EQ(readAll(root.configFolder / "mimeapps.list"),
              "[Default Applications]\napplication/x-plivota-zdk=plivota-doderore.desktop\n");
}

TEST(LauncherFileType, TheCommandIsQuotedOnlyWhenThePathNeedsIt)
{
    // A percent sign is doubled even without quotes, because a single one starts a field code such
    // as %f. Blanks, apostrophes and parentheses need quotes around the path; inside them a double
    // quote, dollar sign, backquote or backslash also gets a backslash. The %f stays outside the
    // quotes.
    const struct { const char* path; const char* command; } cases[] = {
        {"/usr/bin/plivota6", "/usr/bin/plivota6 %f"},
        {"/home/ann/.local/bin/plivota6", "/home/ann/.local/bin/plivota6 %f"},
        {"/opt/100%/plivota6", "/opt/100%%/plivota6 %f"},
        {"/a b/plivota6", "\"/a b/plivota6\" %f"},
        {"/x\"$`\\%/p", "\"/x\\\"\\$\\`\\\\%%/p\" %f"},
        {"/o'k/p", "\"/o'k/p\" %f"},
        {"/a(1)/p", "\"/a(1)/p\" %f"},
    };
    for (const auto& c : cases) EXPECT_EQ(openCommandFor(c.path), c.command) << c.path;

    const FileTypeRoot root = freshRoot();
    ASSERT_TRUE(registerDocumentFileType("/x\\y/plivota6", root));
    const std::string entry = readAll(root.dataFolder / "applications" / kDesktopEntryName);
    // The command escapes the backslash, and the entry's string value doubles both again.
    EXPECT_NE(entry.find("Exec=\"/x\\\\\\\\y/plivota6\" %f\n"), std::string::npos) << entry;
    // For the path /x\y the single backslash becomes two in the command and four in the Exec line.
    // TryExec has no command quoting, so it goes from one to two.
    EXPECT_NE(entry.find("TryExec=/x\\\\y/plivota6\n"), std::string::npos) << entry;
}

TEST(LauncherFileType, OnlyANormalUserRegisters)
{
    // An empty list leaves a caller that loops over the roots with nothing to write.
    EXPECT_TRUE(registrationRoots(true).empty());
    const std::vector<FileTypeRoot> user = registrationRoots(false);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].dataFolder, userFileTypeRoot().dataFolder);
    EXPECT_EQ(user[0].configFolder, userFileTypeRoot().configFolder);
}

TEST(LauncherArguments, TheFirstFileGoesOnAsAnAbsolutePath)
{
    // Paths are joined and tidied as text: "./" and doubled slashes go, but ".." stays, because
    // dropping it could name another file when a folder is a symbolic link. An option-like name
    // gains a leading slash and so can no longer be taken for an option. Empty arguments do not
    // count as the first file.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {"relative", {"cube.zdk"}, {"/home/ann/cube.zdk"}},
        {"relative in a folder", {"models/cube.zdk"}, {"/home/ann/models/cube.zdk"}},
        {"from this folder", {"./models//cube.zdk"}, {"/home/ann/models/cube.zdk"}},
        {"a step up stays", {"../ann/cube.zdk"}, {"/home/ann/../ann/cube.zdk"}},
        {"absolute", {"/data/a b.zdk"}, {"/data/a b.zdk"}},
        {"option-like name", {"-style"}, {"/home/ann/-style"}},
        {"empty ones skipped", {"", "cube.zdk"}, {"/home/ann/cube.zdk"}},
        {"more than one", {"a.zdk", "b.zdk"}, {"/home/ann/a.zdk"}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(designerArguments(c.arguments, "/home/ann"), c.expected) << c.name;
}

TEST(LauncherFileType, DefaultListKeepsOtherEntries)
{
    const FileTypeRoot root = freshRoot();
    // The old default stands between two others, so the result shows that its line is replaced in
    // place, with the order, the blank line and the other section untouched.
    writeAll(root.configFolder / "mimeapps.list",
             "[Added Associations]\ntext/plain=editor.desktop;\n\n"
             "[Default Applications]\ntext/html=browser.desktop\n"
             "application/x-plivota-zdk=old.desktop\nimage/png=viewer.desktop\n");
    ASSERT_TRUE(registerDocumentFileType("/usr/bin/plivota6", root));
    EXPECT_EQ(readAll(root.configFolder / "mimeapps.list"),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n"
              "[Default Applications]\ntext/html=browser.desktop\n"
              "application/x-plivota-zdk=plivota-doderore.desktop\nimage/png=viewer.desktop\n");

    // Without a [Default Applications] section, one is added at the end after a blank line. The
    // association that was already there stays.
    const FileTypeRoot other = freshRoot();
    writeAll(other.configFolder / "mimeapps.list", "[Added Associations]\ntext/plain=editor.desktop;\n");
    ASSERT_TRUE(registerDocumentFileType("/usr/bin/plivota6", other));
    EXPECT_EQ(readAll(other.configFolder / "mimeapps.list"),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n"
              "[Default Applications]\napplication/x-plivota-zdk=plivota-doderore.desktop\n");
}

TEST(LauncherFileType, FailuresStopAtTheFirstStepThatFails)
{
    // A path with a line break cannot stand in a desktop entry: nothing is written.
    const FileTypeRoot root = freshRoot();
    // The part after the break would become a second Exec line of the entry. The path is refused
    // before the folders are even created.
    EXPECT_FALSE(registerDocumentFileType("/tmp/a\nExec=evil/plivota6", root));
    EXPECT_FALSE(fs::exists(root.dataFolder));
    EXPECT_FALSE(fs::exists(root.configFolder));

    // A data folder that is a file: the first step fails and the later ones are not tried.
    const FileTypeRoot blocked = freshRoot();
    // With a plain file in the folder's place, no subfolder can be made below it. The missing
    // mimeapps.list then shows that the default is written after the data files.
    writeAll(blocked.dataFolder, "not a folder");
    EXPECT_FALSE(registerDocumentFileType("/usr/bin/plivota6", blocked));
    EXPECT_FALSE(fs::exists(blocked.configFolder / "mimeapps.list"));
}

TEST(LauncherDesigner, FoundInstalledOrInTheBuildTreeAndOnlyAnExistingOneIsRegistered)
{
    struct Case {
        const char* name;
        const char* launcherFolder;  // below the case's temporary folder
        const char* designerFile;    // below it too; null for none
        bool executable;
        const char* expectedFound;   // null: not found
    };
    // The designer is looked for beside the launcher first and then in the "app" folder next to
    // the launcher's own folder, which suits a build tree. A file without execute permission and a
    // folder with the right name both count as not found.
    const Case cases[] = {
        {"installed", "prefix/bin", "prefix/bin/plivota6", true, "prefix/bin/plivota6"},
        {"build tree", "build/launcher", "build/app/plivota6", true, "build/app/plivota6"},
        {"missing", "build/launcher", nullptr, false, nullptr},
        {"not executable", "prefix/bin", "prefix/bin/plivota6", false, nullptr},
        {"a folder of that name", "prefix/bin", "prefix/bin/plivota6/", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = makeTempFolder("designer");
        const fs::path launcherFolder = base / c.launcherFolder;
        fs::create_directories(launcherFolder);
        if (c.designerFile != nullptr) {
            const std::string file = c.designerFile;
            // A trailing slash in the table marks a case that needs a folder instead of a file.
            if (file.back() == '/') {
                fs::create_directories(base / file);
            } else {
                writeAll(base / file, "#!/bin/sh\n");
                fs::permissions(base / file, c.executable ? fs::perms::owner_all : fs::perms::owner_read);
            }
        }

        const DesignerSearch search = findDesigner(launcherFolder);
        // Both places are listed even when the first one already holds the designer.
        ASSERT_EQ(search.tried.size(), 2u);
        EXPECT_EQ(search.tried[0], launcherFolder / "plivota6");
        EXPECT_EQ(search.tried[1], launcherFolder.parent_path() / "app" / "plivota6");
        const FileTypeRoot root = freshRoot();
        // The result counts the roots that were written: 1 when a designer was found, and 0 when
        // there is nothing to register.
        const int written = registerFoundDesigner(search, {root});
        if (c.expectedFound != nullptr) {
            EXPECT_EQ(search.found, base / c.expectedFound);
            EXPECT_EQ(written, 1);
            const std::string entry = readAll(root.dataFolder / "applications" / kDesktopEntryName);
            // The entry has to start the path that was found, whichever of the two places it came
            // from.
            EXPECT_NE(entry.find(openCommandFor(base / c.expectedFound)), std::string::npos) << entry;
        } else {
            EXPECT_TRUE(search.found.empty());
            EXPECT_EQ(written, 0);
            EXPECT_FALSE(fs::exists(root.dataFolder));
            EXPECT_FALSE(fs::exists(root.configFolder));
            // The message names every path that was looked at.
            const std::string message = designerNotFoundMessage(search);
            for (const fs::path& tried : search.tried)
                EXPECT_NE(message.find(tried.string()), std::string::npos) << message;
        }
    }
}

TEST(LauncherFileType, TheDesktopKnowsTheTypeByNameAndByItsFirstBytes)
{
    // The package where the desktop's MIME database looks first ($XDG_DATA_HOME is the test's).
    writeAll(testHome() / "data" / "mime" / "packages" / kMimePackageName, workFileMimePackage());
    // The package is put in place before the database is first asked, so the type is known when
    // the lookups start.
    const QMimeDatabase db;
    // Matching by extension looks at the name alone, so the file does not have to exist.
    EXPECT_EQ(db.mimeTypeForFile(QStringLiteral("/nowhere/cube.zdk"), QMimeDatabase::MatchExtension).name().toStdString(),
              kWorkFileMimeType);

    // Builds the first 26 bytes of a work file: the 10 characters of the version line, the format
    // number as four little-endian bytes and 12 zeros. Format 5 thus puts 05 00 00 00 at offset
    // 10. Formats 4 to 6 must be recognised, and 7, just past them, must not.
    const auto startOf = [](std::int32_t format) {
        std::string bytes = "version 3\n";
        for (int i = 0; i < 4; ++i) bytes += char((format >> (8 * i)) & 0xff);
        bytes += std::string(12, '\0');
        return QByteArray::fromStdString(bytes);
    };
    // Every binary generation, and a real work file without its name.
    for (int format : {4, 5, 6})
        EXPECT_EQ(db.mimeTypeForData(startOf(format)).name().toStdString(), kWorkFileMimeType) << format;
    const std::string guide = readAll(testDataFolder().parent_path().parent_path() / "app" /
                                      "templates" / "quick_start_guide_en.zdk");
    // An unreadable guide would give empty data, so that is reported here and not as a wrong type.
    ASSERT_FALSE(guide.empty());
    EXPECT_EQ(db.mimeTypeForData(QByteArray::fromStdString(guide)).name().toStdString(), kWorkFileMimeType);
    // Other beginnings are not taken for a work file.
    for (const QByteArray& other : {startOf(7), QByteArray("version 3 of my notes\n"), QByteArray("version 2\n")})
        EXPECT_NE(db.mimeTypeForData(other).name().toStdString(), kWorkFileMimeType) << other.toStdString();

    const QMimeType type = db.mimeTypeForName(kWorkFileMimeType);
    EXPECT_EQ(type.iconName().toStdString(), "application-x-plivota-zdk");
    EXPECT_EQ(type.comment().toStdString(), "Plivota Doderore file");
    // The same type object answers in another language after the default locale changes, so the
    // comment is chosen when it is asked for.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(type.comment().toStdString(), "Plivota Doderore ファイル");
    // The default locale applies to the whole process, so it is set to the C locale again for the
    // tests that follow.
    QLocale::setDefault(QLocale::c());
}
