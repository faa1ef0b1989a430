// Fuzz target of the reader of work files of formats 4 and 5.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/document/Document.h"
#include "fuzz/FuzzSupport.h"
#include "workfile/LoaderWorkInfoV3.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    installSilentUi();
    auto doc = std::make_unique<GFdoc>();
    // The first byte chooses the merge mode, so that both settings paths are reached.
    const bool merge = size > 0 && (data[0] & 1) != 0;
    CLoaderWorkInfoV3 loader(doc.get(), {}, merge);
    loader.readFromMemory(data, size);
    return 0;
}
