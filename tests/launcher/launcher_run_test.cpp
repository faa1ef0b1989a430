// The launcher program as a user starts it: a copy of the built launcher beside a stand-in
// designer (a script that records its arguments), in a home folder of its own. Run as root,
// the normal-user cases drop to the user "nobody" for the launcher.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "launcher/LauncherSetup.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

void chownTree(const fs::path& folder, uid_t uid)
{
    ASSERT_EQ(::chown(folder.c_str(), uid, uid), 0) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
}

// A folder others may enter (the launcher may run as another user), removed at the end.
struct Sandbox {
    fs::path base, bin, home, work, record;

    Sandbox()
    {
        std::string pattern = (fs::temp_directory_path() / "plivota-launcher-XXXXXX").string();
        base = ::mkdtemp(pattern.data());
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        bin = base / "bin";
        home = base / "home";
        work = base / "work";
        record = base / "record" / "arguments";
        fs::create_directories(bin);
        fs::create_directories(home);
        fs::create_directories(work / "models");
        fs::create_directories(record.parent_path());
        // The launcher built with this test, or another build named by PLIVOTA_TEST_LAUNCHER.
        const char* other = std::getenv("PLIVOTA_TEST_LAUNCHER");
        fs::copy_file(other && *other ? other : PLIVOTA_LAUNCHER_PROGRAM, bin / "plivota6_launcher");
        // The stand-in designer writes its argument count and arguments, one a line.
        writeAll(bin / "plivota6",
                 "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$PLIVOTA_TEST_RECORD.part\"\n"
                 "mv \"$PLIVOTA_TEST_RECORD.part\" \"$PLIVOTA_TEST_RECORD\"\n");
        for (const char* program : {"plivota6_launcher", "plivota6"})
            fs::permissions(bin / program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    }
    ~Sandbox()
    {
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // Stores a language so that the launcher shows no dialog.
    void storeAnyLanguage() const
    {
        SettingsStore store(home / ".config" / "quenbysoft" / "registry.dat");
        ASSERT_TRUE(storeLanguage(store, 0));
    }

    // Runs the launcher with `arguments` from the work folder, as `uid` (as this process when
    // it equals geteuid()), and waits for it. Its exit code.
    int runLauncher(const std::vector<std::string>& arguments, uid_t uid) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local" / "share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.insert("PLIVOTA_TEST_RECORD", QString::fromStdString(record.string()));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(work.string()));
        if (uid != ::geteuid()) {
            process.setChildProcessModifier([uid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
            });
        }
        QStringList args;
        for (const std::string& a : arguments) args << QString::fromStdString(a);
        process.start(QString::fromStdString((bin / "plivota6_launcher").string()), args);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the launcher did not finish";
            return -1;
        }
        if (process.exitStatus() != QProcess::NormalExit) return -1;
        return process.exitCode();
    }

    // The arguments the stand-in designer received, or nothing when it was not started
    // within `wait`.
    std::optional<std::vector<std::string>> designerArgumentsSeen(std::chrono::milliseconds wait) const
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!fs::exists(record) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(record)) return std::nullopt;
        std::istringstream in(readAll(record));
        std::string line;
        std::getline(in, line);
        const int count = std::stoi(line);
        std::vector<std::string> seen;
        for (int i = 0; i < count && std::getline(in, line); ++i) seen.push_back(line);
        fs::remove(record);
        return seen;
    }

    // Every file below the home folder, relative to it, leaving out the font cache that the
    // window system's libraries may keep in $XDG_CACHE_HOME.
    std::set<std::string> filesInHome() const
    {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            const std::string relative = fs::relative(entry.path(), home).string();
            if (relative.rfind(".cache", 0) == 0 || entry.is_directory()) continue;
            files.insert(relative);
        }
        return files;
    }
};

// The files a normal user's registration leaves: the settings, the MIME package with the
// database made from it, the hidden desktop entry and the default-application list.
bool isRegistrationOrSettingsFile(const std::string& relative)
{
    if (relative == ".config/mimeapps.list" || relative == ".local/share/applications/plivota-doderore.desktop")
        return true;
    if (relative.rfind(".config/quenbysoft/", 0) == 0) return true;
    if (relative.rfind(".local/share/mime/", 0) == 0)
        return relative.rfind(".local/share/mime/packages/", 0) != 0 || relative == ".local/share/mime/packages/plivota-zdk.xml";
    return false;
}

uid_t normalUser()
{
    return ::geteuid() == 0 ? kNobody : ::geteuid();
}

} // namespace

TEST(LauncherRun, PassesTheFileOnAsAnAbsolutePath)
{
    Sandbox box;
    box.storeAnyLanguage();
    if (normalUser() != ::geteuid()) chownTree(box.home, normalUser());
    if (normalUser() != ::geteuid()) chownTree(box.record.parent_path(), normalUser());

    const std::string work = box.work.string();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {"relative", {"models/cube.zdk"}, {work + "/models/cube.zdk"}},
        {"absolute with a blank", {"/data/my models/cube.zdk"}, {"/data/my models/cube.zdk"}},
        {"a name that starts like an option", {"-cube.zdk"}, {work + "/-cube.zdk"}},
        {"only the first file", {"a.zdk", "b.zdk"}, {work + "/a.zdk"}},
        {"no file", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(box.runLauncher(c.arguments, normalUser()), 0);
        const auto seen = box.designerArgumentsSeen(std::chrono::milliseconds(kEventWaitMs));
        ASSERT_TRUE(seen.has_value()) << "the designer was not started";
        EXPECT_EQ(*seen, c.expected);
    }
}

TEST(LauncherRun, ANormalUserGetsTheTypeTheEntryAndTheDefaultInTheirOwnFolders)
{
    Sandbox box;
    box.storeAnyLanguage();
    chownTree(box.home, normalUser());
    chownTree(box.record.parent_path(), normalUser());

    // Registration only: the designer is not started.
    ASSERT_EQ(box.runLauncher({"/silent"}, normalUser()), 0);
    EXPECT_FALSE(box.designerArgumentsSeen(std::chrono::seconds(2)).has_value());

    const std::set<std::string> files = box.filesInHome();
    for (const std::string& file : files) EXPECT_TRUE(isRegistrationOrSettingsFile(file)) << "unexpected " << file;

    const fs::path data = box.home / ".local" / "share";
    EXPECT_EQ(readAll(data / "mime" / "packages" / "plivota-zdk.xml"), workFileMimePackage());
    const std::string designer = (box.bin / "plivota6").string();
    const std::string entry = readAll(data / "applications" / "plivota-doderore.desktop");
    EXPECT_NE(entry.find("\nExec=" + designer + " %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nTryExec=" + designer + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-plivota-zdk;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos) << entry;
    EXPECT_EQ(readAll(box.home / ".config" / "mimeapps.list"),
              "[Default Applications]\napplication/x-plivota-zdk=plivota-doderore.desktop\n");

    // The desktop's database knows the type when the tool that makes it is present.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        const std::string globs = readAll(data / "mime" / "globs2");
        EXPECT_NE(globs.find("application/x-plivota-zdk:*.zdk"), std::string::npos) << globs;
    }

    // Every file the launcher wrote belongs to the user who ran it.
    for (const std::string& file : files) {
        struct stat info{};
        ASSERT_EQ(::stat((box.home / file).c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_uid, normalUser()) << file;
    }
}

TEST(LauncherRun, TheSuperuserRegistersNothingAndStillStartsTheDesigner)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root";
    Sandbox box;
    box.storeAnyLanguage();
    const std::set<std::string> before = box.filesInHome();

    ASSERT_EQ(box.runLauncher({"/silent"}, 0), 0);
    EXPECT_EQ(box.filesInHome(), before);

    ASSERT_EQ(box.runLauncher({"cube.zdk"}, 0), 0);
    const auto seen = box.designerArgumentsSeen(std::chrono::milliseconds(kEventWaitMs));
    ASSERT_TRUE(seen.has_value()) << "the designer was not started";
    EXPECT_EQ(*seen, std::vector<std::string>{(box.work / "cube.zdk").string()});
    EXPECT_EQ(box.filesInHome(), before);
}
