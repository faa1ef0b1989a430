/*
 * Imports an archived Metasequoia model by unpacking it into a temporary folder, choosing one .mqo
 * there and letting LoaderMQO fill the model from it. LoaderMQO's result is passed on unchanged,
 * so 2 still means cancelled, while failures before parsing give 1. Refusal texts are only noted
 * during the load; loadMQOZ reports them after the loader has returned.
 */
#include "importers/readers/LoaderMQOZ.h"

#include <cstdio>
#include <string>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/hooks/LoadRefusal.h"
#include "core/paths/PathUtils.h"
#include "importers/files/ArchiveReader.h"
#include "importers/files/FileBytes.h"
#include "importers/files/ModelPaths.h"
#include "importers/readers/LoaderMQO.h"

namespace {

bool hasMqoExtension(const std::string& name)
{
    // The size test keeps the subtraction from wrapping on short names, and a name that is just
    // ".mqo" does not count.
    return name.size() > 4 && equalsIgnoringCase(name.substr(name.size() - 4), ".mqo");
}

// Notes why the archive is refused; the caller shows it once the unpacked folder is removed.
int refuse(const char* text)
{
    noteLoadRefusalText(text);
    return 1;
}

} // namespace

LoaderMQOZ::LoaderMQOZ(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}

LoaderMQOZ::~LoaderMQOZ() = default;

int LoaderMQOZ::load()
{
    // A fresh private folder for every import, so nothing an earlier import left is read.
    UnpackFolder unpacked;
    if (!unpacked.valid())
        return refuse("Error: Failed to unzip");
    const ArchiveLimits limits = archiveLimitsFor(path);
    const ArchiveExtraction extraction = unpacked.extract(path, ArchiveLayout::Flatten, limits);
    if (extraction.status == ArchiveStatus::TooLarge) {
        // The shift turns bytes into whole MiB: 1073741824 bytes is shown as 1024.
        noteLoadRefusal(refusal::kArchiveTooLarge, {static_cast<unsigned long long>(limits.maxTotalBytes >> 20),
                                                    static_cast<unsigned long long>(limits.maxEntries)});
        return 1;
    }
    if (extraction.status != ArchiveStatus::Ok)
        return refuse("Error: Failed to unzip");

    // A model named after the archive wins; otherwise the first .mqo in the order of
    // extraction.written is taken.
    std::filesystem::path modelFile = unpacked.path() / (getFileNamePart(path.string()) + ".mqo");
    if (!isReadableRegularFile(modelFile, UINT64_MAX)) {
        modelFile.clear();
        for (const std::string& name : extraction.written) {
            // Entries are unpacked flattened, so "a/b/car.mqo" is looked for as "car.mqo" directly
            // in the folder.
            const std::string bare = std::filesystem::path(name).filename().string();
            if (hasMqoExtension(bare)) {
                modelFile = unpacked.path() / bare;
                break;
            }
        }
        if (modelFile.empty())
            return refuse("Error: Cannot find MQO file in the MQOZ.");
    }
    std::FILE* file = openTextFile(modelFile, UINT64_MAX, nullptr);
    if (!file)
        return 1;
    // The loader owns the file and, declared after the unpacked folder, is destroyed first, so the
    // file is closed before the folder goes.
    LoaderMQO loader(file, model);
    loader.sourcePath = path.string();
    loader.unpackedModelPath = modelFile.string();
    return loader.load();
}

int loadMQOZ(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return 1;
    // The loader's unpacked folder is gone before its refusal shows.
    return reportNotedRefusal(LoaderMQOZ(path, document->model).load());
}
