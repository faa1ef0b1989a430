// The 6KS/6KT reader with the edge layout it restores, through the whole import.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path model = fuzzWorkFolder("sixks") / "model.6ks";
    writeFuzzInput(model, data, size);
    importFuzzModel(model);
    return 0;
}
