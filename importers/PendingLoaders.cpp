// Entries of the formats whose loaders are not part of the program yet. Each one tells the
// user that the format is not supported and reports that it has done so. A loader that
// arrives replaces its line here.

#include "core/CoreUi.h"
#include "importers/ImportFormats.h"

namespace {
int notSupportedYet()
{
    showMessage(189, MsgButtons::Ok, MsgIcon::Warning);
    return kImportReported;
}
} // namespace

int loadMQO(const std::filesystem::path&, GFdoc*) { return notSupportedYet(); }
int loadDXF(const std::filesystem::path&, GFdoc*) { return notSupportedYet(); }
int loadMQOZ(const std::filesystem::path&, GFdoc*) { return notSupportedYet(); }
