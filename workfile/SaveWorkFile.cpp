/*
 * Writes a document to its work file, after copying the file it replaces to a numbered backup. The
 * document's path and modified mark change only once the write has succeeded.
 */
#include "workfile/SaveWorkFile.h"

#include <system_error>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/settings/Options.h"
#include "platform/Format.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

fs::path nextBackupPath(const fs::path& target)
{
    fs::path stem = target;
    stem.replace_extension();
    fs::path candidate;
    for (int n = 0; n <= 9999; ++n) {
        // For model.zdk the first try is model_0000.zdk, then model_0001.zdk; a gap left by a
        // deleted backup is used again.
        candidate = stem.string() + formatMessage("_%04d.zdk", {n});
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
    return candidate; // every name is taken: the last one is overwritten
}

bool saveWorkFile(GFdoc& doc, const fs::path& path, bool lockedCopy)
{
    if (viewerMode) return true;
    std::error_code ec;
    if (bBackUpOldFile && !lockedCopy && fs::is_regular_file(path, ec)) {
        // A backup that cannot be made does not stop the save.
        fs::copy_file(path, nextBackupPath(path), fs::copy_options::overwrite_existing, ec);
    }
    if (ZdkWriter(doc, path).write() != 0) {
        coreUi().message(0, "Error: File write failed", MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    // After a locked copy the document keeps its own path and stays modified if it was.
    if (!lockedCopy) {
        doc.documentPath = path.string();
        doc.hasWorkFilePath = true;
        doc.markClean();
    }
    return true;
}
