// The STL readers: the input is read as binary, as text and with automatic detection, with and
// without exact copies merged, and a loaded model is finished as an import would finish it.
#include "fuzz/FuzzSupport.h"
#include "importers/readers/LoaderSTL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = fuzzWorkFolder("stl") / "model.stl";
    writeFuzzInput(file, data, size);
    for (int choice : {int(StlBinary), int(StlAscii), int(StlAutoDetect)}) {
        for (bool mergeCopies : {false, true}) {
            GFdoc doc;
            doc.model = new CModel(&doc);
            int result = loadSTLModel(file, doc.model, choice, mergeCopies);
            if (result != 0 && result != 1)
                std::abort();
            if (result == 0)
                finishImportedModel(&doc, *findImportFormat(".stl"), false);
        }
    }
    return 0;
}
