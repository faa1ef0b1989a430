// The Metasequoia reader: the input is imported as a ".mqo" file to a finished model.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path model = fuzzWorkFolder("mqo") / "model.mqo";
    writeFuzzInput(model, data, size);
    importFuzzModel(model);
    return 0;
}
