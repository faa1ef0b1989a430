#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Every test program runs with XDG_CONFIG_HOME, XDG_DATA_HOME and HOME pointing into a fresh
// temporary folder (removed at exit), so no test touches the user's settings.
std::filesystem::path testHome();
// Ends a test's child process at once (no exit handlers) with `code`. A child that the test
// program started again (a death test in the "threadsafe" style) made a home of its own, which
// goes first; a forked child shares its parent's and leaves it.
[[noreturn]] void endTestChild(int code);
// A fresh empty folder below testHome().
std::filesystem::path makeTempFolder(const char* prefix = "t");
// The longest a test waits for an event that must come (a window drawn, a timer's tick, a dialog
// shown): a guard only, which a loaded machine does not reach where the event comes at all.
constexpr int kEventWaitMs = 120000;
// The folder of checked-in fixtures (tests/data).
std::filesystem::path testDataFolder();
// The folder of the interface language catalogs in the source tree (app/resources/lang).
std::filesystem::path catalogFolder();
// The whole content of a file, empty when it cannot be read.
std::string readAll(const std::filesystem::path& file);
// Writes `text` as the whole file, making its folder first.
void writeAll(const std::filesystem::path& file, const std::string& text);
// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it is not there.
std::uint64_t statusBytes(const std::string& name);
// Sets the high-water mark of the resident set (VmHWM) back to the current size.
bool resetPeakResidentSet();
