#include "platform/Paths.h"

#include <cstdlib>
#include <system_error>

std::filesystem::path programFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path programDataFolder()
{
    return programDataFolderFor(programFolder());
}

std::filesystem::path programDataFolderFor(const std::filesystem::path& programDir)
{
    if (programDir.filename() == "bin") {
        const std::filesystem::path shared = programDir.parent_path() / "share" / "plivota6";
        std::error_code ec;
        if (std::filesystem::is_directory(shared, ec)) return shared;
    }
    return programDir;
}

std::filesystem::path userConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".config";
    }
    return base / "quenbysoft";
}

std::filesystem::path absoluteFilePath(const std::filesystem::path& path, const std::filesystem::path& workingFolder)
{
    if (path.empty() || (!path.is_absolute() && workingFolder.empty())) return path;
    std::filesystem::path result;
    for (const std::filesystem::path& step : path.is_absolute() ? path : workingFolder / path)
        if (!step.empty() && step != ".") result /= step;
    return result;
}

std::filesystem::path absoluteFilePath(const std::filesystem::path& path)
{
    if (path.is_absolute()) return absoluteFilePath(path, {});
    std::error_code ec;
    const std::filesystem::path workingFolder = std::filesystem::current_path(ec);
    return absoluteFilePath(path, ec ? std::filesystem::path() : workingFolder);
}
