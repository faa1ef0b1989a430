// The OBJ reader with its material library: the input is written both as the model and as the
// library of the model's own name, then imported to a finished model.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path model = fuzzWorkFolder("obj") / "model.obj";
    writeFuzzInput(model, data, size);
    writeFuzzInput(fuzzWorkFolder("obj") / "model.mtl", data, size);
    importFuzzModel(model);
    return 0;
}
