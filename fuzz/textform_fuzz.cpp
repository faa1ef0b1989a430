// Fuzz target of the reader of text-form work files.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/document/Document.h"
#include "fuzz/FuzzSupport.h"
#include "workfile/LoaderWorkInfoV2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    installSilentUi();
    auto doc = std::make_unique<GFdoc>();
    CLoaderWorkInfoV2 loader(doc.get(), {});
    loader.readFromMemory(data, size);
    return 0;
}
