#include <filesystem>

#include "app/CommandHandlers.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/RecentFiles.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/paths/PathUtils.h"
#include "core/paths/SaveFolder.h"
#include "core/settings/Options.h"
#include "core/ui/FileDialogs.h"
#include "platform/Strings.h"
#include "workfile/Lock.h"
#include "workfile/SaveWorkFile.h"
#include "workfile/ui/LockPassInputDialog.h"

namespace {

// Reload and Import Additional: the animation stops, then (not in viewer mode) the open dialog
// with the filter string asks for the file; "" when there is none.
std::string askFileAfterAnimation(CMainFrame& frame, int filterId)
{
    frame.document().stopAnimation();
    if (viewerMode || !g_pGFdoc) return {};
    OpenDialogRequest request;
    request.filter = loadString(filterId);
    request.folder = sLastDataOpenedDir;
    return runOpenFileDialog(&frame, request);
}

// The name Save As proposes: the document's name (a temporary file's name is replaced).
std::string proposedName(const GFdoc& doc)
{
    std::string name = getFileNamePart(doc.documentPath);
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".tmp") name = loadString(237);
    }
    return name;
}

// Whether `path` names the same file as `file` (the same file reached by another name too).
bool sameFile(const std::string& path, const std::string& file)
{
    if (path.empty() || file.empty()) return false;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && std::filesystem::exists(file, ec))
        return std::filesystem::equivalent(path, file, ec);
    const auto a = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    const auto b = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    return !ec && a == b;
}

// Asks where the read-only copy goes, proposing a name of its own; "" when cancelled or when
// the chosen file is the open document's own file or its model (refused with a message: the
// copy would replace the document it is made from).
std::string askReadOnlyCopyPath(CMainFrame& frame, const GFdoc& doc)
{
    SaveDialogRequest request;
    request.defaultName = formatString(570, {proposedName(doc)}) + ".zdk";
    request.filter = loadString(118);
    request.defaultExtension = "zdk";
    request.folder = sLastDataOpenedDir;
    const std::string path = runSaveFileDialog(&frame, request);
    if (path.empty()) return {};
    if (sameFile(path, doc.documentPath) || sameFile(path, doc.sourceModelPath)) {
        showMessage(571, MsgButtons::Ok, MsgIcon::Warning);
        return {};
    }
    return path;
}

} // namespace

bool saveDocumentTo(CMainFrame& frame, const std::string& path, bool lockedCopy)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc) return false;
    if (viewerMode) return true;
    if (!saveWorkFile(*doc, path, lockedCopy)) return false;
    if (!lockedCopy) {
        frame.document().setTitle(getFileNamePart(path));
        addToRecentFileList(path);
    }
    return true;
}

bool saveDocumentAs(CMainFrame& frame, bool* written)
{
    if (written) *written = false;
    GFdoc* doc = g_pGFdoc;
    if (viewerMode || !doc) return false;
    SaveDialogRequest request;
    request.defaultName = proposedName(*doc) + ".zdk";
    request.filter = loadString(118);
    request.defaultExtension = "zdk";
    request.folder = sLastDataOpenedDir;
    const std::string path = runSaveFileDialog(&frame, request);
    if (path.empty()) return false;
    const bool ok = saveDocumentTo(frame, path, doc->lockState != 0);
    if (written) *written = ok;
    return ok;
}

bool saveDocument(CMainFrame& frame)
{
    GFdoc* doc = g_pGFdoc;
    if (viewerMode || !doc) return false;
    // A shipped file (the quick-start guide) or one the user cannot write over is saved under a
    // new name.
    if (doc->hasWorkFilePath && !saveNeedsNewName(doc->documentPath))
        return saveDocumentTo(frame, doc->documentPath, false);
    if (!doc->model) return false;
    doc->lockState = 0;
    doc->lockPassword.clear();
    bool written = false;
    saveDocumentAs(frame, &written);
    return written;
}

void installFileCommands(CMainFrame& frame)
{
    frame.setCommandHandler(32820, [&frame] { saveDocument(frame); });
    frame.setCommandHandler(32821, [&frame] {
        GFdoc* doc = g_pGFdoc;
        if (viewerMode || !doc || !doc->model) return;
        doc->lockState = 0;
        doc->lockPassword.clear();
        saveDocumentAs(frame, nullptr);
    });
    frame.setCommandHandler(32907, [&frame] {
        const std::string path = askFileAfterAnimation(frame, 317);
        if (!path.empty()) frame.document().reloadSourceModel(path, true);
    });
    frame.setCommandHandler(32841, [&frame] {
        const std::string path = askFileAfterAnimation(frame, 118);
        if (!path.empty()) frame.document().importAdditionalWorkFile(path);
    });
    // The save question saves as Save does; only a written file counts.
    frame.document().saveForQuestion = [&frame] {
        GFdoc* doc = g_pGFdoc;
        if (!doc) return false;
        if (!viewerMode) return saveDocument(frame);
        // An unlocked document shown for viewing is written all the same.
        if (doc->lockState != 0) return false;
        viewerMode = false;
        const bool written = saveDocument(frame);
        viewerMode = true;
        return written;
    };
    // Read-only export: the lock chosen in the dialog is set only while the copy is written, to
    // a file other than the open document's.
    frame.setCommandHandler(32840, [&frame] {
        GFdoc* doc = g_pGFdoc;
        if (viewerMode || !doc) return;
        ReadOnlyExportChoice choice;
        if (!askReadOnlyExportChoice(&frame, choice)) return;
        const std::string path = askReadOnlyCopyPath(frame, *doc);
        if (path.empty()) return;
        const std::int32_t state = doc->lockState;
        const bool hasPassword = doc->lockHasPassword;
        const bool showsAuthor = doc->lockShowsAuthor;
        const std::string password = doc->lockPassword;
        doc->lockState = choice.allowTextureChanges ? kLockTextureChangesAllowed : kLockFull;
        doc->lockHasPassword = choice.withPassword;
        doc->lockPassword = choice.withPassword ? choice.password : std::string();
        doc->lockShowsAuthor = choice.showAuthor;
        saveDocumentTo(frame, path, true);
        doc->lockState = state;
        doc->lockHasPassword = hasPassword;
        doc->lockShowsAuthor = showsAuthor;
        doc->lockPassword = password;
    });
    // The placeholder of the recent-file list is never a command of its own.
    frame.setCommandRule(57616, [](const CommandState&) { return false; });
}
