/*
 * Picks the folder a file dialog starts in and tells whether Save may write over a document's
 * file. The public functions without `For` in their names look up the program's data folder (and,
 * for the dialogs, the documents folder), then hand over to the `For` versions, which work on the
 * paths passed in. Paths are resolved before they are compared with the data folder, so a link or
 * a dotted path that leads into it still counts as inside.
 */
#include "core/paths/SaveFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <unistd.h>

#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// The path with its links and dots resolved as far as it exists.
fs::path resolved(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // Any error falls back to tidying the text of the path, with no links followed.
    return ec ? fs::path(path).lexically_normal() : p;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    if (folder.empty())
        return false;
    const fs::path relative = path.lexically_relative(folder);
    // Seen from /a/data, /a/data/x gives x and is inside; /a/database gives ../database and is
    // outside, though its text starts the same. The folder itself gives a single dot and counts as
    // inside.
    return !relative.empty() && *relative.begin() != "..";
}

bool writable(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

std::string documentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    std::error_code ec;
    if (!docs.isEmpty() && fs::is_directory(docs.toStdString(), ec))
        return docs.toStdString();
    return QDir::homePath().toStdString();
}

// `preferred` when it is an existing folder outside the program's data folder (and one the user
// can write when `forSaving`), else `documents`.
std::string proposedFolderFor(const std::string& preferred, const std::string& programData,
                              const std::string& documents, bool forSaving)
{
    std::error_code ec;
    if (!preferred.empty() && fs::is_directory(preferred, ec) && (!forSaving || writable(preferred)) &&
        !isInside(resolved(preferred), resolved(programData)))
        return preferred;
    return documents;
}

} // namespace

std::string proposedSaveFolderFor(const std::string& preferred, const std::string& programData,
                                  const std::string& documents)
{
    return proposedFolderFor(preferred, programData, documents, true);
}

std::string proposedOpenFolderFor(const std::string& preferred, const std::string& programData,
                                  const std::string& documents)
{
    return proposedFolderFor(preferred, programData, documents, false);
}

bool saveNeedsNewNameFor(const std::string& path, const std::string& programData)
{
    if (isInside(resolved(path), resolved(programData)))
        return true;
    std::error_code ec;
    // An existing file needs write access to itself and to its folder; a new one needs it just for
    // the folder.
    if (fs::exists(path, ec))
        return !writable(path) || !writable(fs::path(path).parent_path().string());
    return !writable(fs::path(path).parent_path().string());
}

std::string proposedSaveFolder(const std::string& preferred)
{
    return proposedSaveFolderFor(preferred, programDataFolder().string(), documentsFolder());
}

std::string proposedOpenFolder(const std::string& preferred)
{
    return proposedOpenFolderFor(preferred, programDataFolder().string(), documentsFolder());
}

bool saveNeedsNewName(const std::string& path)
{
    return saveNeedsNewNameFor(path, programDataFolder().string());
}
