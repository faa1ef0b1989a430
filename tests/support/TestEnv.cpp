/*
 * Gives a test process one temporary home, made on the first call of home() and deleted at exit or
 * by endTestChild. The environment variables are set during that creation, so they hold before
 * testHome() returns. File helpers and readers of the process's memory figures stand beside it.
 */
#include "tests/support/TestEnv.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct Home {
    std::filesystem::path path;
    // A forked child inherits the parent's pid here, so remove() does nothing in it.
    pid_t owner = getpid();
    Home()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "plivota-test-XXXXXX").string();
        if (char* made = mkdtemp(templ.data())) path = made;
        else path = std::filesystem::temp_directory_path();
        std::filesystem::create_directories(path / "config");
        std::filesystem::create_directories(path / "data");
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
    }
    ~Home() { remove(); }
    void remove()
    {
        std::error_code ec;
        // When mkdtemp fails, path is the system's temporary folder itself, which the name check
        // keeps from being deleted.
        if (getpid() == owner && path.filename().string().rfind("plivota-test-", 0) == 0)
            std::filesystem::remove_all(path, ec);
    }
};

Home& home()
{
    static Home h;
    return h;
}

// Set the environment before any test (or static store) reads it.
[[maybe_unused]] const bool g_homeReady = (home(), true);

} // namespace

std::filesystem::path testHome()
{
    return home().path;
}

void endTestChild(int code)
{
    // _Exit runs no destructors, so the static Home would leave its folder behind.
    home().remove();
    std::_Exit(code);
}

std::filesystem::path makeTempFolder(const char* prefix)
{
    static std::atomic<int> counter{0};
    auto p = testHome() / (std::string(prefix) + std::to_string(counter++));
    std::filesystem::create_directories(p);
    return p;
}

std::filesystem::path testDataFolder()
{
    return PLIVOTA_TEST_DATA;
}

std::filesystem::path catalogFolder()
{
    return testDataFolder() / ".." / ".." / "app" / "resources" / "lang";
}

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::uint64_t statusBytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole name match; "VmRSS:   1234 kB" gives 1234 x 1024 = 1263616.
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}

bool resetPeakResidentSet()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Without the flush, a refused write would not yet show in the stream's state.
    clear.flush();
    return static_cast<bool>(clear);
}
