// The KMZ reader: the input is imported as a ".kmz" archive, unpacked into a private folder and
// read from its "doc.kml".
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path file = fuzzWorkFolder("kmz") / "input.kmz";
    writeFuzzInput(file, data, size);
    importFuzzModel(file);
    return 0;
}
