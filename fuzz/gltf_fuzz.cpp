// The glTF reader in both forms: the input is imported as JSON text and as a binary container,
// each to a finished model.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    for (const char* name : {"model.gltf", "model.glb"}) {
        const std::filesystem::path model = fuzzWorkFolder("gltf") / name;
        writeFuzzInput(model, data, size);
        importFuzzModel(model);
    }
    return 0;
}
