#pragma once

#include <filesystem>
#include <string_view>

#include "importers/readers/LoaderResults.h"

class CModel;
class GFdoc;

// A loader entry: reads the model file at `path` into the document's model, which exists,
// is empty and belongs to the document. 0 success; 3 failure already reported to the user;
// any other value failure (1 unreadable file, 2 cancelled by the user).
using ImportLoaderFn = int (*)(const std::filesystem::path& path, GFdoc* document);

// One row of the import format table.
struct ImportFormatEntry {
    const char* extension;      // with its dot, lower case; compared without regard to case
    ImportLoaderFn loader;
    bool linkSharedEdges;       // partner links are built right after loading
    bool joinIsolatedEdges;     // adjacent isolated edges are joined right after loading
    bool restoreRokinfoEdges;   // the edges recorded by the 6KS loader are split again
    double defaultScale;        // millimetres per model unit proposed for the model; 0 none
    bool referenceFigure;       // a file of the format may be the 3D view's reference figure
    bool listed;                // the open dialogs list the format (the lists in the string
                                // catalogs and the manual page are held to these rows by a test)
};

// The table, searched in order.
extern const ImportFormatEntry importFormatTable[14];

// The first row whose extension equals `extension` ignoring case; null when none does.
const ImportFormatEntry* findImportFormat(std::string_view extension);
// Runs the row's loader within an import budget (see ImportBudget) for the file; running out of
// memory gives 1. A limit that refused the file (see LoadRefusal) is shown, naming its reason,
// and gives 3. A positive default scale of the row then becomes the document's
// scale hint whatever the loader returned or set.
int runImportLoader(const ImportFormatEntry& row, const std::filesystem::path& path, GFdoc* document);
// Reads the model file at `path` into `model` (empty) by the row's loader as runImportLoader
// runs it, within an import budget, a refusal named and given as 3, but leaves every document
// as it is: what the loader proposes for a document (a scale) goes to one of the read's own.
int readModelFile(const ImportFormatEntry& row, const std::filesystem::path& path, CModel& model);
// The steps after a successful load: normalise the model, the row's edge fix-ups, unique
// object names, then the partner links the row or the loader asked for.
void finishImportedModel(GFdoc* document, const ImportFormatEntry& row, bool warnLargeModel);

// The whole import of a model file into a new document, in the callers' order: the row for
// the file's extension, its loader and, on success, the finish. The document gets an empty
// model first when it has none. Returns the loader's result, or -1 when no row fits (the
// caller reports string 189). On any non-zero result the caller discards the document.
inline constexpr int kImportUnsupported = -1;
int importModelFile(const std::filesystem::path& path, GFdoc* document, bool warnLargeModel);
