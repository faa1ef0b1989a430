#pragma once

// The resident set of the benchmark process, for the benchmarks that report peak memory.

#include <cstdlib>
#include <fstream>
#include <string>

namespace benchsupport {

// Resident set in bytes from /proc/self/status ("VmRSS" or "VmHWM").
inline double statusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atof(line.c_str() + prefix.size()) * 1024.0;
    return 0.0;
}

} // namespace benchsupport
