// The OBJ reader with its material library: the input is written both as the model and as the
// library of the model's own name, then imported to a finished model.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Document.h"
#include "core/Model.h"
#include "importers/ImportFormats.h"

namespace fs = std::filesystem;

namespace {

fs::path workFolder()
{
    static fs::path dir = [] {
        std::string templ = (fs::temp_directory_path() / "plivota-obj-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        return fs::path(templ);
    }();
    return dir;
}

void writeFile(const fs::path& file, const uint8_t* data, size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path model = workFolder() / "model.obj";
    writeFile(model, data, size);
    writeFile(workFolder() / "model.mtl", data, size);
    GFdoc doc;
    doc.model = new CModel(&doc);
    doc.documentPath = model.string();
    int result = importModelFile(model, &doc, false);
    if (result != 0 && result != 1)
        std::abort();
    return 0;
}
