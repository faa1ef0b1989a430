// The COLLADA reader: the input is imported as a ".dae" file to a finished model.
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path file = fuzzWorkFolder("dae") / "input.dae";
    writeFuzzInput(file, data, size);
    // The reader notes its refusals (a scene placing no face, limits), which the import shows.
    importFuzzModel(file);
    return 0;
}
