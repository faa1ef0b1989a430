#pragma once

// Saving the current document as a work file, with numbered backups of the file it replaces.

#include <filesystem>

class GFdoc;

// The first backup name "<target without extension>_NNNN.zdk" (NNNN from 0000) that does not
// exist; the name with 9999 when all do.
std::filesystem::path nextBackupPath(const std::filesystem::path& target);

// Saves `doc` to `path`. In viewer mode nothing is written and the result is true. With
// "bBackUpOldFile" on, an existing file at the path is first copied to the next backup name
// (not for a locked copy; a failed copy is ignored). A failed write shows "Error: File write
// failed" and returns false with the document and the old file unchanged. After a successful
// write that is not a locked copy the document's path becomes `path`, it counts as saved to a
// work file and its modified mark is cleared.
bool saveWorkFile(GFdoc& doc, const std::filesystem::path& path, bool lockedCopy);
