#include "importers/ImportFormats.h"

#include <filesystem>
#include <new>

#include "core/document/Document.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Model.h"
#include "core/paths/PathUtils.h"
#include "core/records/RecordPool.h"
#include "core/settings/Options.h"
#include "importers/files/ModelPaths.h"
#include "importers/finish/ModelNormalization.h"
#include "importers/names/NameTables.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/Loader3DS.h"
#include "importers/readers/Loader6KS.h"
#include "importers/readers/LoaderDAE.h"
#include "importers/readers/LoaderDXF.h"
#include "importers/readers/LoaderGLTF.h"
#include "importers/readers/LoaderKML.h"
#include "importers/readers/LoaderLWO.h"
#include "importers/readers/LoaderMQO.h"
#include "importers/readers/LoaderMQOZ.h"
#include "importers/readers/LoaderOBJ.h"
#include "importers/readers/LoaderSTL.h"
#include "importers/readers/RokinfoEdges.h"
#include "importers/run/ImportBudget.h"

const ImportFormatEntry importFormatTable[14] = {
    {".dxf", loadDXF, false, false, false, 0.0, false, true},
    {".mqo", loadMQO, true, false, false, 0.0, false, true},
    {".mqoz", loadMQOZ, true, false, false, 0.0, false, true},
    {".obj", loadOBJ, false, false, false, 0.0, true, true},
    {".gltf", loadGLTF, true, false, false, 1000.0, false, true},
    {".glb", loadGLTF, true, false, false, 1000.0, false, true},
    {".3ds", load3DS, false, false, false, 0.0, false, true},
    {".lwo", loadLWO, false, false, false, 0.0, false, true},
    {".stl", loadSTL, false, false, false, 1.0, false, true},
    {".kmz", loadKMZ, true, true, false, 0.0, false, true},
    {".kml", loadKML, true, true, false, 0.0, false, true},
    {".dae", loadDAE, true, true, false, 0.0, true, true},
    {".6ks", load6KS, true, false, true, 0.0, false, false},
    {".6kt", load6KS, true, false, true, 0.0, false, false},
};

const ImportFormatEntry* findImportFormat(std::string_view extension)
{
    for (const ImportFormatEntry& row : importFormatTable)
        if (equalsIgnoringCase(row.extension, extension))
            return &row;
    return nullptr;
}

int runImportLoader(const ImportFormatEntry& row, const std::filesystem::path& path, GFdoc* document)
{
    std::error_code error;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, error);
    int result = kImportFailed;
    clearLoadRefusal();
    {
        const ImportBudget budget(error ? 0 : fileBytes);
        const TextureFolderListings listings;
        try {
            result = row.loader(path, document);
        } catch (const std::bad_alloc&) {
            // Out of memory, or records beyond the import's budget: the reader's records are
            // left to the caller, which discards the model.
            result = kImportFailed;
        }
    }
    // A limit that stopped the loader names itself (the loader's temporary files are gone).
    result = reportNotedRefusal(result);
    // Name tables that were missing or damaged when its names were judged say so, once a run.
    reportNameTablesFault();
    if (row.defaultScale > 0 && document)
        document->importDefaultScale = row.defaultScale;
    return result;
}

int readModelFile(const ImportFormatEntry& row, const std::filesystem::path& path, CModel& model)
{
    // The loader reads into the model of a document; this one lends it the model for the read.
    struct LentModel {
        GFdoc document;
        explicit LentModel(CModel& model) { document.model = &model; }
        ~LentModel() { document.model = nullptr; }
    } lent(model);
    return runImportLoader(row, path, &lent.document);
}

void finishImportedModel(GFdoc* document, const ImportFormatEntry& row, bool warnLargeModel)
{
    if (!document || !document->model)
        return;
    normalizeImportedModel(*document, warnLargeModel);
    if (row.restoreRokinfoEdges)
        applyRokinfoEdges(document->model);
    document->makeObjectNamesUnique();
    // (A join of isolated edges links the mirror edges itself where it joins any.)
    const bool linked = row.joinIsolatedEdges && document->model->joinIsolatedEdges(false) > 0;
    // The normalisation has linked the partners and built the edges; what is left of linking the
    // shared edges is the mirror links between them.
    if (!linked && (row.linkSharedEdges || document->linkTwinsAfterLoad))
        document->model->linkMirrorEdges();
}

int importModelFile(const std::filesystem::path& path, GFdoc* document, bool warnLargeModel)
{
    const ImportFormatEntry* row = findImportFormat(getFileExtension(path.string()));
    if (!row)
        return kImportUnsupported;
    if (!document)
        return kImportFailed;
    if (!document->model)
        document->model = new CModel(document);
    const recordpool::KeepSpareMemory keep; // the reader's tables serve the finishing
    int result = runImportLoader(*row, path, document);
    if (result == kImportLoaded)
        finishImportedModel(document, *row, warnLargeModel);
    return result;
}
