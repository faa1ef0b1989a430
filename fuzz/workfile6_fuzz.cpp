// Fuzz target of the format 6 work-file reader.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/document/Document.h"
#include "fuzz/FuzzSupport.h"
#include "workfile/LoaderWorkInfoV4.h"

// Reads each input straight from memory into a fresh document, so no state in it carries over
// between runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    installSilentUi();
    auto doc = std::make_unique<GFdoc>();
    // The document is declared first and so outlives this loader.
    CLoaderWorkInfoV4 loader(doc.get(), {}, 0);
    loader.readFromMemory(data, size);
    return 0;
}
