// The LightWave reader (both layouts) through the whole import to a finished model.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path model = fuzzWorkFolder("lwo") / "model.lwo";
    writeFuzzInput(model, data, size);
    importFuzzModel(model);
    return 0;
}
