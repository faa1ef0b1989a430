// Why a file could not be opened, as the messages that name the file give it: in the interface
// language, with the shipped catalogs.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileAccess.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"

namespace {

struct EnglishAfterwards : ::testing::Test {
    ~EnglishAfterwards() override { setUiLanguage(LangEnglish); }
};

constexpr std::uint64_t kLimit = 1u << 20;

// The reason openRegularFileDescriptor gives for `path` (with a limit of 1 MB).
std::string reasonFor(const std::filesystem::path& path)
{
    const int fd = openRegularFileDescriptor(path, kLimit, nullptr);
    if (fd >= 0) {
        ::close(fd);
        return "(opened)";
    }
    return openFailureReason(errno, kLimit);
}

} // namespace

// Each kind of path that cannot be read gets its reason in the interface language: English as
// it always read, German and Japanese from their catalogs.
TEST_F(EnglishAfterwards, OpenFailuresAreGivenInTheInterfaceLanguage)
{
    const std::filesystem::path folder = makeTempFolder("reasons");
    const std::filesystem::path pipe = folder / "pipe.mtl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    writeAll(folder / "large.mtl", std::string(kLimit + 1, 'x'));
    std::filesystem::create_symlink(folder / "loop2", folder / "loop1");
    std::filesystem::create_symlink(folder / "loop1", folder / "loop2");
    writeAll(folder / "plain.mtl", "x");

    struct Case {
        std::filesystem::path path;
        const char* english;
        const char* german;
        const char* japanese;
    } const cases[] = {
        {folder, "It is a folder.", "Es ist ein Ordner.", "フォルダーです。"},
        {pipe, "It is not a regular file but a pipe, a device or a socket.",
         "Es ist keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket.",
         "通常のファイルではなく、パイプ、デバイスまたはソケットです。"},
        {"/dev/null", "It is not a regular file but a pipe, a device or a socket.",
         "Es ist keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket.",
         "通常のファイルではなく、パイプ、デバイスまたはソケットです。"},
        {folder / "missing.mtl", "No such file or directory", "Datei oder Ordner nicht gefunden",
         "ファイルまたはフォルダーが見つかりません"},
        {folder / "plain.mtl" / "x.mtl", "Not a directory", "Kein Ordner", "フォルダーではありません"},
        {folder / "loop1", "Too many levels of symbolic links", "Zu viele Ebenen symbolischer Verknüpfungen",
         "シンボリックリンクの階層が多すぎます"},
        {folder / std::string(300, 'n'), "File name too long", "Dateiname zu lang", "ファイル名が長すぎます"},
        {folder / "large.mtl", "It is larger than 1 MB.", "Die Datei ist größer als 1 MB.", "1 MB を超えています。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        ASSERT_EQ(setUiLanguage(LangEnglish), LangEnglish);
        EXPECT_EQ(reasonFor(c.path), c.english);
        ASSERT_EQ(setUiLanguage(LangGerman, catalogFolder()), LangGerman);
        EXPECT_EQ(reasonFor(c.path), c.german);
        ASSERT_EQ(setUiLanguage(LangJapanese, catalogFolder()), LangJapanese);
        EXPECT_EQ(reasonFor(c.path), c.japanese);
    }
}

// No system error reaches a message as the system's English text: the common ones have their
// own translated texts, any other is named by its number. In English the common ones read as
// the system writes them.
TEST_F(EnglishAfterwards, EverySystemErrorIsGivenInTheInterfaceLanguage)
{
    for (int error = 1; error < 134; ++error) {
        SCOPED_TRACE(error);
        ASSERT_EQ(setUiLanguage(LangEnglish), LangEnglish);
        const std::string english = systemErrorReason(error);
        const std::string system = std::strerror(error);
        const bool own = english == system || english == "It is a folder.";
        if (!own) {
            EXPECT_EQ(english, "The system reported error " + std::to_string(error) + ".");
        }
        for (int language : {LangGerman, LangJapanese}) {
            ASSERT_EQ(setUiLanguage(language, catalogFolder()), language);
            const std::string translated = systemErrorReason(error);
            EXPECT_FALSE(translated.empty());
            EXPECT_NE(translated, english);
            EXPECT_EQ(translated.find(system), std::string::npos) << translated;
            if (!own) {
                EXPECT_NE(translated.find(std::to_string(error)), std::string::npos) << translated;
            }
        }
    }
    for (int error : {ENOENT, EACCES, EPERM, ENOSPC, EROFS, ENAMETOOLONG, ELOOP, EMFILE, EIO}) {
        ASSERT_EQ(setUiLanguage(LangEnglish), LangEnglish);
        EXPECT_EQ(systemErrorReason(error), std::strerror(error)) << error;
    }
    ASSERT_EQ(setUiLanguage(LangGerman, catalogFolder()), LangGerman);
    EXPECT_EQ(systemErrorReason(EACCES), "Keine Berechtigung");
    EXPECT_EQ(systemErrorReason(EBADE), "Das System meldete den Fehler 52.");
    ASSERT_EQ(setUiLanguage(LangJapanese, catalogFolder()), LangJapanese);
    EXPECT_EQ(systemErrorReason(ENOSPC), "デバイスに空き領域がありません");
    EXPECT_EQ(systemErrorReason(EBADE), "システムがエラー 52 を報告しました。");
}
