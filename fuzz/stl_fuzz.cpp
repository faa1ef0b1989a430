// The STL readers: the input is read as binary, as text and with automatic detection, and a
// loaded model is finished as an import would finish it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Document.h"
#include "core/Model.h"
#include "importers/ImportFormats.h"
#include "importers/LoaderSTL.h"

namespace fs = std::filesystem;

namespace {

fs::path workFolder()
{
    static fs::path dir = [] {
        std::string templ = (fs::temp_directory_path() / "plivota-stl-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        return fs::path(templ);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path file = workFolder() / "model.stl";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int choice : {int(StlBinary), int(StlAscii), int(StlAutoDetect)}) {
        GFdoc doc;
        doc.model = new CModel(&doc);
        int result = loadSTLModel(file, doc.model, choice);
        if (result != 0 && result != 1)
            std::abort();
        if (result == 0)
            finishImportedModel(&doc, *findImportFormat(".stl"), false);
    }
    return 0;
}
