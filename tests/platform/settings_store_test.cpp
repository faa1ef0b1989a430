#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "tests/support/OrdinaryFileAccess.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const std::string kOptions = std::string(kProductKey) + "\\MyOptions";

fs::path freshStoreFile()
{
    return makeTempFolder("store") / "quenbysoft" / "registry.dat";
}

std::vector<fs::path> setAsideFiles(const fs::path& store)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(store.parent_path()))
        if (e.path().filename().string().rfind(store.filename().string() + ".damaged-", 0) == 0) found.push_back(e.path());
    return found;
}

// Runs `body` in a child process that ends with _exit (never returning into the test runner).
pid_t spawn(const std::function<void()>& body)
{
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SettingsStore, OptionValuesRoundTripAsBinaryOfTheirSize)
{
    SettingsStore store(freshStoreFile());
    const bool b = true;
    const std::int32_t i = -123456;
    const double d = 2.5e-3;
    const std::uint32_t colour = 0x00336699;
    struct Case {
        const char* name;
        const void* bytes;
        size_t size;
    } cases[] = {{"bUnfoldAuto", &b, 1}, {"iPaperType", &i, 4}, {"dGridSizeMM", &d, 8}, {"color_3", &colour, 4}};
    for (const auto& c : cases) ASSERT_TRUE(store.writeValue(kOptions, c.name, RegValue::binary(c.bytes, c.size)));

    SettingsStore reopened(store.file()); // a second process would see the same
    for (const auto& c : cases) {
        auto v = reopened.readValue(kOptions, c.name);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->type, RegType::Binary) << c.name;
        ASSERT_EQ(v->data.size(), c.size) << c.name;
        EXPECT_EQ(std::memcmp(v->data.data(), c.bytes, c.size), 0) << c.name;
    }
    EXPECT_EQ(reopened.lastError(), "");
}

TEST(SettingsStore, TypesAreKeptSoCallersCanIgnoreOthers)
{
    SettingsStore store(freshStoreFile());
    ASSERT_TRUE(store.writeValue(kOptions, "iPaperType", RegValue::dword(7)));
    ASSERT_TRUE(store.writeValue(kOptions, "sPath", RegValue::string("%HOME%/x", RegType::ExpandString)));
    ASSERT_TRUE(store.writeValue(kOptions, "empty", RegValue::binary(nullptr, 0)));

    SettingsStore reopened(store.file());
    auto dword = reopened.readValue(kOptions, "iPaperType");
    ASSERT_TRUE(dword);
    EXPECT_EQ(dword->type, RegType::Dword);
    EXPECT_EQ(dword->data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
    auto expand = reopened.readValue(kOptions, "sPath");
    ASSERT_TRUE(expand);
    EXPECT_EQ(expand->type, RegType::ExpandString);
    EXPECT_EQ(expand->asString(), "%HOME%/x"); // never expanded
    auto empty = reopened.readValue(kOptions, "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->type, RegType::Binary);
    EXPECT_TRUE(empty->data.empty());
    EXPECT_FALSE(reopened.readValue(kOptions, "missing"));
}

TEST(SettingsStore, LongStringsAndUnusualNamesRoundTrip)
{
    SettingsStore store(freshStoreFile());
    std::string text = "a b%20\\c\t\xC3\xA9\xE6\x97\xA5\n%%";
    text += std::string(259 - text.size(), 'x');
    ASSERT_EQ(text.size(), 259u);
    const std::string key = "Software\\with space\\per%cent";
    const std::string name = "name with space\\and\x01" "ctl";
    ASSERT_TRUE(store.writeValue(key, name, RegValue::string(text)));
    ASSERT_TRUE(store.writeValue(key, "", RegValue::string("default value")));

    SettingsStore reopened(store.file());
    auto v = reopened.readValue(key, name);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, RegType::String);
    EXPECT_EQ(v->asString(), text);
    EXPECT_EQ(reopened.readValue(key, "")->asString(), "default value");
    EXPECT_EQ(reopened.subKeys("Software"), (std::vector<std::string>{"with space"}));
}

TEST(SettingsStore, NamesIgnoreAsciiCaseAndKeepTheirSpelling)
{
    SettingsStore store(freshStoreFile());
    ASSERT_TRUE(store.writeValue("Software\\Quenby", "ValueName", RegValue::dword(1)));
    ASSERT_TRUE(store.writeValue("SOFTWARE\\quenby", "VALUENAME", RegValue::dword(2)));
    EXPECT_TRUE(store.keyExists("software\\QUENBY"));
    EXPECT_EQ(store.readValue("software\\quenby", "valuename")->data[0], 2);
    EXPECT_EQ(store.subKeys("software"), (std::vector<std::string>{"Quenby"}));
    EXPECT_EQ(store.valueNames("Software\\Quenby"), (std::vector<std::string>{"ValueName"}));
}

TEST(SettingsStore, KeysAreCreatedEnumeratedAndDeleted)
{
    SettingsStore store(freshStoreFile());
    ASSERT_TRUE(store.createKey(kOptions));
    ASSERT_TRUE(store.createKey(std::string(kProductKey) + "\\MySettings\\Inner"));
    ASSERT_TRUE(store.writeValue(kOptions, "a", RegValue::dword(1)));
    ASSERT_TRUE(store.writeValue(kOptions, "b", RegValue::dword(2)));
    EXPECT_EQ(store.subKeys(kProductKey), (std::vector<std::string>{"MyOptions", "MySettings"}));
    EXPECT_EQ(store.valueNames(kOptions), (std::vector<std::string>{"a", "b"}));

    EXPECT_TRUE(store.deleteValue(kOptions, "a"));
    EXPECT_FALSE(store.deleteValue(kOptions, "a"));
    EXPECT_EQ(store.valueNames(kOptions), (std::vector<std::string>{"b"}));

    const std::string settings = std::string(kProductKey) + "\\MySettings";
    EXPECT_FALSE(store.deleteKey(settings)) << "a key with sub-keys stays";
    EXPECT_TRUE(store.keyExists(settings + "\\Inner"));
    EXPECT_TRUE(store.deleteTree(settings));
    EXPECT_FALSE(store.keyExists(settings));
    EXPECT_FALSE(store.deleteTree(settings));
    EXPECT_TRUE(store.deleteKey(kOptions)) << "values do not keep a key alive";
    EXPECT_FALSE(store.deleteKey(kOptions));

    SettingsStore reopened(store.file());
    EXPECT_EQ(reopened.subKeys(kProductKey), std::vector<std::string>{});
    EXPECT_TRUE(reopened.keyExists(kProductKey)) << "empty keys are stored too";
}

TEST(SettingsStore, BadNamesAndOversizedValuesAreRefused)
{
    SettingsStore store(freshStoreFile());
    EXPECT_FALSE(store.writeValue("a\\\\b", "x", RegValue::dword(1)));
    EXPECT_FALSE(store.writeValue(std::string(256, 'k'), "x", RegValue::dword(1)));
    EXPECT_FALSE(store.writeValue("k", std::string(256, 'v'), RegValue::dword(1)));
    EXPECT_FALSE(store.writeValue("k", std::string("a\0b", 3), RegValue::dword(1)));
    std::vector<std::uint8_t> big((1u << 20) + 1);
    EXPECT_FALSE(store.writeValue("k", "big", RegValue::binary(big.data(), big.size())));
    EXPECT_NE(store.lastError(), "");
    EXPECT_TRUE(store.writeValue("k", std::string(255, 'v'), RegValue::binary(big.data(), big.size() - 1)));
}

TEST(SettingsStore, FileAndFolderArePrivate)
{
    auto file = freshStoreFile();
    SettingsStore store(file);
    EXPECT_FALSE(store.keyExists("x")); // reading creates nothing
    EXPECT_FALSE(fs::exists(file.parent_path()));
    ASSERT_TRUE(store.writeValue("x", "y", RegValue::dword(1)));
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SettingsStore, TransactionWritesAllOrNothing)
{
    SettingsStore store(freshStoreFile());
    ASSERT_TRUE(store.writeValue(kOptions, "kept", RegValue::dword(1)));
    EXPECT_FALSE(store.transaction([](SettingsStore& s) {
        s.writeValue(kOptions, "discarded", RegValue::dword(2));
        s.deleteValue(kOptions, "kept");
        return false;
    }));
    EXPECT_EQ(store.valueNames(kOptions), (std::vector<std::string>{"kept"}));

    EXPECT_TRUE(store.transaction([](SettingsStore& s) {
        EXPECT_TRUE(s.readValue(kOptions, "kept"));
        s.deleteTree(kOptions);
        for (int n = 0; n < 3; ++n) s.writeValue(kOptions, "v" + std::to_string(n), RegValue::dword(n));
        return true;
    }));
    SettingsStore reopened(store.file());
    EXPECT_EQ(reopened.valueNames(kOptions), (std::vector<std::string>{"v0", "v1", "v2"}));
}

TEST(SettingsStore, ChangesByAnotherStoreObjectAreSeen)
{
    SettingsStore a(freshStoreFile());
    SettingsStore b(a.file());
    ASSERT_TRUE(a.writeValue("k", "v", RegValue::dword(1)));
    EXPECT_EQ(b.readValue("k", "v")->data[0], 1);
    ASSERT_TRUE(a.writeValue("k", "v", RegValue::dword(2)));
    EXPECT_EQ(b.readValue("k", "v")->data[0], 2);
    ASSERT_TRUE(b.writeValue("k", "w", RegValue::dword(3)));
    EXPECT_EQ(a.valueNames("k"), (std::vector<std::string>{"v", "w"}));
}

TEST(SettingsStore, DamagedFileIsSetAsideAndReported)
{
    const std::string damaged[] = {
        "garbage\n",
        "plivota-settings 1\nk Software\nv 3 x 0102\n",      // no end record: cut short
        "plivota-settings 1\nk Software\nv 3 x 01g2\nend\n", // bad hex
        "plivota-settings 1\nk Soft\\\\ware\nend\n",          // empty key name
        "plivota-settings 1\nk A\nv 9 x 00\nend\n",          // unknown type
        "plivota-settings 2\nend\n",                         // a later format
        std::string("plivota-settings 1\nk A\0B\nend\n", 29), // NUL in a name
    };
    for (const auto& text : damaged) {
        auto file = freshStoreFile();
        writeAll(file, text);
        SettingsStore store(file);
        EXPECT_FALSE(store.readValue("Software", "x"));
        EXPECT_NE(store.lastError().find("damaged"), std::string::npos) << text;
        auto aside = setAsideFiles(file);
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(readAll(aside[0]), text) << "the damaged content is kept";
        EXPECT_TRUE(store.writeValue("Software", "x", RegValue::dword(5)));
        SettingsStore reopened(file);
        EXPECT_TRUE(reopened.readValue("Software", "x"));
        EXPECT_EQ(reopened.lastError(), "");
    }
}

// A file this process may not read is left as it is for the rest of the run: no change is
// written over it, not even once it can be read again (the run would write what it used in its
// place); its failure is told once and stays.
TEST(SettingsStore, UnreadableFileIsLeftAsItIsForTheRun)
{
    const auto file = freshStoreFile();
    ASSERT_TRUE(SettingsStore(file).writeValue(kOptions, "kept", RegValue::dword(1)));
    const std::string kept = readAll(file);
    SettingsStore store(file);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    {
        OrdinaryFileAccess asAUser;
        EXPECT_FALSE(store.readValue(kOptions, "kept"));
        EXPECT_EQ(store.readFailure(), EACCES);
        EXPECT_FALSE(store.writeValue(kOptions, "new", RegValue::dword(2)));
    }
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_FALSE(store.writeValue(kOptions, "kept", RegValue::dword(2)));
    EXPECT_FALSE(store.transaction([](SettingsStore& s) { return s.deleteTree(kOptions); }));
    EXPECT_EQ(store.lastErrorCode(), EACCES);
    EXPECT_EQ(readAll(file), kept);
    EXPECT_EQ(store.takeReadFailure(), EACCES);
    EXPECT_EQ(store.takeReadFailure(), 0);
    EXPECT_EQ(store.readFailure(), EACCES);
    EXPECT_TRUE(SettingsStore(file).readValue(kOptions, "kept")); // another run reads it whole
}

// The new store is renamed over the old file, which its folder allows whatever the file's mode:
// a file this process may not write is not replaced, and the write fails with the reason.
TEST(SettingsStore, ReadOnlyFileIsNotReplaced)
{
    const auto file = freshStoreFile();
    ASSERT_TRUE(SettingsStore(file).writeValue(kOptions, "kept", RegValue::dword(1)));
    const std::string kept = readAll(file);
    ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
    SettingsStore store(file);
    {
        OrdinaryFileAccess asAUser;
        EXPECT_TRUE(store.readValue(kOptions, "kept"));
        EXPECT_FALSE(store.writeValue(kOptions, "kept", RegValue::dword(2)));
        EXPECT_EQ(store.lastErrorCode(), EACCES);
        EXPECT_EQ(store.readFailure(), 0);
    }
    EXPECT_EQ(readAll(file), kept);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_TRUE(store.writeValue(kOptions, "kept", RegValue::dword(2)));
}

TEST(SettingsStore, PipeInPlaceOfTheFileIsSetAsideWithoutWaiting)
{
    auto file = freshStoreFile();
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ::alarm(60); // a blocking open would hang the run
    SettingsStore store(file);
    EXPECT_FALSE(store.readValue("Software", "x"));
    EXPECT_NE(store.lastError().find("not a regular file"), std::string::npos) << store.lastError();
    EXPECT_EQ(setAsideFiles(file).size(), 1u);
    EXPECT_TRUE(store.writeValue("Software", "x", RegValue::dword(5)));
    ::alarm(0);
}

TEST(SettingsStore, StoreFileThatIsALinkStaysALink)
{
    auto file = freshStoreFile();
    fs::create_directories(file.parent_path());
    const auto real = makeTempFolder("dotfiles") / "registry.dat";
    fs::create_symlink(real, file);
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.writeValue(kOptions, "n", RegValue::dword(7)));
        ASSERT_TRUE(store.writeValue(kOptions, "m", RegValue::dword(8)));
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_NE(readAll(real).find("plivota-settings 1"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SettingsStore reopened(file);
    EXPECT_TRUE(reopened.readValue(kOptions, "n"));
}

TEST(SettingsStore, DamagedFileFoundByAWriterIsSetAsideToo)
{
    auto file = freshStoreFile();
    writeAll(file, "not a store\n");
    SettingsStore store(file);
    EXPECT_TRUE(store.writeValue("k", "v", RegValue::dword(1)));
    EXPECT_NE(store.lastError(), "");
    EXPECT_EQ(setAsideFiles(file).size(), 1u);
}

TEST(SettingsStore, ValuesSurviveARestart)
{
    auto file = freshStoreFile();
    pid_t child = spawn([&] {
        SettingsStore store(file);
        _exit(store.writeValue(kOptions, "iUI_Language", RegValue::binary("\x05\0\0\0", 4)) ? 0 : 1);
    });
    ASSERT_EQ(exitCodeOf(child), 0);
    SettingsStore store(file);
    auto v = store.readValue(kOptions, "iUI_Language");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

TEST(SettingsStore, WriterKilledDuringSavesLeavesOldOrNewStore)
{
    const std::string contentA(48 * 1024, 'A'), contentB(48 * 1024, 'B');
    for (int delayMs : {0, 1, 3, 7, 15}) {
        auto file = freshStoreFile();
        SettingsStore store(file);
        ASSERT_TRUE(store.writeValue(kOptions, "big", RegValue::string(contentA)));
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t child = spawn([&] {
            SettingsStore writer(file);
            for (int n = 0;; ++n) {
                writer.writeValue(kOptions, "big", RegValue::string(n % 2 ? contentA : contentB));
                writer.writeValue(kOptions, "n", RegValue::dword(static_cast<std::uint32_t>(n)));
                if (n == 0 && write(started[1], "s", 1) != 1) _exit(1);
            }
        });
        close(started[1]);
        char ready = 0;
        EXPECT_EQ(read(started[0], &ready, 1), 1) << "the writer saved nothing";
        close(started[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        exitCodeOf(child);

        SettingsStore after(file);
        auto v = after.readValue(kOptions, "big");
        ASSERT_TRUE(v) << "delay " << delayMs;
        EXPECT_TRUE(v->asString() == contentA || v->asString() == contentB);
        EXPECT_EQ(after.lastError(), "");
        EXPECT_TRUE(setAsideFiles(file).empty());
        // The next writer clears what the killed one left behind.
        ASSERT_TRUE(after.writeValue(kOptions, "n", RegValue::dword(0)));
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

TEST(SettingsStore, ConcurrentWritersLoseNothing)
{
    auto file = freshStoreFile();
    constexpr int kWriters = 3, kValues = 30;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        children.push_back(spawn([&, w] {
            SettingsStore store(file);
            for (int n = 0; n < kValues; ++n)
                if (!store.writeValue(kOptions, "w" + std::to_string(w) + "_" + std::to_string(n), RegValue::dword(n)))
                    _exit(1);
        }));
    }
    for (pid_t c : children) EXPECT_EQ(exitCodeOf(c), 0);
    SettingsStore store(file);
    EXPECT_EQ(store.valueNames(kOptions).size(), static_cast<size_t>(kWriters * kValues));
    for (int w = 0; w < kWriters; ++w)
        for (int n = 0; n < kValues; ++n) {
            auto v = store.readValue(kOptions, "w" + std::to_string(w) + "_" + std::to_string(n));
            ASSERT_TRUE(v);
            EXPECT_EQ(v->data[0], n);
        }
}

TEST(SettingsStore, ProfileCallsUseTheProductKeyOfTheUserStore)
{
    SettingsStore::resetDefaultStores();
    EXPECT_EQ(SettingsStore::user().file(), userConfigFolder() / "registry.dat");
    EXPECT_EQ(GetProfileInt("Window", "ShowCmd", 42), 42);
    ASSERT_TRUE(WriteProfileInt("Window", "ShowCmd", -3));
    EXPECT_EQ(GetProfileInt("Window", "ShowCmd", 42), -3);
    auto raw = SettingsStore::user().readValue(std::string(kProductKey) + "\\Window", "ShowCmd");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, RegType::Dword);

    ASSERT_TRUE(WriteProfileString("Recent File List", "File1", "/tmp/a.zdk"));
    EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), "/tmp/a.zdk");
    ASSERT_TRUE(WriteProfileBinary("Window", "Placement", {1, 2, 3}));
    EXPECT_EQ(GetProfileBinary("Window", "Placement"), (std::vector<std::uint8_t>{1, 2, 3}));

    // A value of another type reads as the default.
    EXPECT_EQ(GetProfileInt("Window", "Placement", 9), 9);
    EXPECT_EQ(GetProfileString("Window", "ShowCmd", "dflt"), "dflt");
    EXPECT_FALSE(GetProfileBinary("Recent File List", "File1"));
}

TEST(SettingsStore, MachineStoreIsWrittenOnlyWhenPossible)
{
    auto writable = makeTempFolder("machine") / "registry.dat";
    setenv("PLIVOTA_MACHINE_STORE", writable.c_str(), 1);
    SettingsStore::resetDefaultStores();
    EXPECT_TRUE(SettingsStore::machine().writeValue("Software", "x", RegValue::dword(1)));
    EXPECT_TRUE(fs::exists(writable));

    setenv("PLIVOTA_MACHINE_STORE", "/proc/plivota-no-such-folder/registry.dat", 1);
    SettingsStore::resetDefaultStores();
    EXPECT_FALSE(SettingsStore::machine().keyExists("Software"));
    EXPECT_FALSE(SettingsStore::machine().writeValue("Software", "x", RegValue::dword(1)));
    EXPECT_NE(SettingsStore::machine().lastError(), "");
    unsetenv("PLIVOTA_MACHINE_STORE");
    SettingsStore::resetDefaultStores();
}
