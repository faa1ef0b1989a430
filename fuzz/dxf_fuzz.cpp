// The DXF 3D-face reader: the input is imported as a ".dxf" file to a finished model.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path model = fuzzWorkFolder("dxf") / "model.dxf";
    writeFuzzInput(model, data, size);
    importFuzzModel(model);
    return 0;
}
