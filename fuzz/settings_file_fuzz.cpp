// Settings-file import: any bytes as a ".settings" file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/settings/Options.h"
#include "core/settings/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/settings-fuzz-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        return std::string(name);
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    resetOptionsToDefaults();
    importSettingsFile(path);
    // Whatever was imported, the paper keeps a printable area.
    if (!hasPrintableArea(g_optionPaper))
        std::abort();
    return 0;
}
