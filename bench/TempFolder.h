#pragma once

// A private temporary folder for a benchmark's generated files, removed with its files, and the
// writing of one such file.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace benchsupport {

struct TempFolder {
    explicit TempFolder(const std::string& name)
    {
        std::string templ = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (!mkdtemp(templ.data())) std::abort();
        path = templ;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path;
};

// Writes `text` as the whole of `file`.
inline void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

} // namespace benchsupport
