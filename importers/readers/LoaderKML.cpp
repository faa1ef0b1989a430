/*
 * Follows a placemark file to the COLLADA model it links to and hands that model to LoaderDAE.
 * LoaderKMZ first unpacks an archive into a temporary folder, then runs LoaderKML on the "doc.kml"
 * found there with linkFolder set to the unpacked folder. Refusals are only noted on the way, and
 * the entry functions pass the result to reportNotedRefusal once load() has returned.
 */
#include "importers/readers/LoaderKML.h"

#include <tinyxml.h>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/hooks/LoadRefusal.h"
#include "core/paths/PathUtils.h"
#include "importers/files/ArchiveReader.h"
#include "importers/files/FileBytes.h"
#include "importers/files/ModelPaths.h"
#include "importers/names/NameEncoding.h"
#include "importers/readers/LoaderDAE.h"
#include "importers/readers/LoaderResults.h"
#include "importers/readers/XmlFile.h"
#include "importers/run/ImportBudget.h"

namespace {

// The namespaces of the placemark files Google Earth 4 and later write.
constexpr const char* kKmlNamespaces[] = {
    "http://earth.google.com/kml/2.1",
    "http://earth.google.com/kml/2.2",
    "http://www.opengis.net/kml/2.2",
};

// The refusal of an archive that would unpack beyond its limits, or a fixed text.
void noteUnpackFailure(const ArchiveExtraction& extraction, const ArchiveLimits& limits)
{
    // The size limit is told in units of 2^20 bytes: a limit of 268435456 bytes, shifted right by
    // 20, is given as 256. Every other failure shares one fixed text.
    if (extraction.status == ArchiveStatus::TooLarge)
        noteLoadRefusal(refusal::kArchiveTooLarge, {static_cast<unsigned long long>(limits.maxTotalBytes >> 20),
                                                    static_cast<unsigned long long>(limits.maxEntries)});
    else
        noteLoadRefusalText("Error: Failed to unzip");
}

} // namespace

LoaderKML::LoaderKML(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}

LoaderKML::~LoaderKML() = default;

int LoaderKML::load()
{
    TiXmlDocument document;
    bool utf8 = true;
    if (!model || !loadXmlFile(path, document, &utf8))
        return kImportFailed;
    const TiXmlElement* root = document.FirstChildElement("kml");
    if (!root)
        return kImportFailed;
    // The namespace must equal a listed one exactly. A root without the attribute stays unknown,
    // whatever attributeText gives for it.
    const std::string_view xmlns = attributeText(root, "xmlns");
    bool known = false;
    for (const char* name : kKmlNamespaces)
        known = known || (root->Attribute("xmlns") && xmlns == name);
    if (!known) {
        noteLoadRefusal(309);
        return kImportFailed;
    }
    // The first placemark at the root wins; failing that, the first one in the first "Folder" of
    // the root. Deeper folders are not searched, and each missing element below makes the next
    // pointer null, so a single test of href covers the whole chain.
    const TiXmlElement* placemark = root->FirstChildElement("Placemark");
    if (!placemark) {
        const TiXmlElement* folder = root->FirstChildElement("Folder");
        placemark = folder ? folder->FirstChildElement("Placemark") : nullptr;
    }
    const TiXmlElement* modelElement = placemark ? placemark->FirstChildElement("Model") : nullptr;
    const TiXmlElement* link = modelElement ? modelElement->FirstChildElement("Link") : nullptr;
    const TiXmlElement* href = link ? link->FirstChildElement("href") : nullptr;
    if (!href) {
        noteLoadRefusal(refusal::kNoModelLink);
        return kImportFailed;
    }
    const std::string linkText = forwardSlashes(modelTextToUtf8(elementText(href), utf8));
    if (linkText.empty()) {
        noteLoadRefusal(refusal::kNoModelLink);
        return kImportFailed;
    }
    const std::string linked = makeAbsolutePath(path.string(), linkText);
    // A placemark file (perhaps a downloaded archive) reaches only files beside it or below.
    const std::filesystem::path folder = linkFolder.empty() ? path.parent_path() : linkFolder;
    // This test comes before the one for existence, so a link leading outside is refused as such
    // whether or not its target exists.
    if (!pathLiesInside(linked, folder)) {
        noteLoadRefusal(refusal::kLinkOutside, {linkText});
        return kImportFailed;
    }
    if (!fileExists(linked)) {
        noteLoadRefusal(refusal::kLinkedFileMissing, {linkText});
        return kImportFailed;
    }
    LoaderDAE loader(linked, model);
    // Only LoaderKMZ sets linkFolder, so a folder that is set also tells that the files came out
    // of an archive.
    loader.unpackedFromArchive = !linkFolder.empty();
    return loader.load();
}

LoaderKMZ::LoaderKMZ(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}

LoaderKMZ::~LoaderKMZ() = default;

int LoaderKMZ::load()
{
    // Refusals are noted, not shown: the caller shows them once this folder is removed.
    UnpackFolder unpack;
    const ArchiveLimits limits = archiveLimitsFor(path);
    // Without a valid temporary folder nothing is extracted, and the made-up CannotOpen status
    // leads to the same refusal as a failed extraction.
    const ArchiveExtraction extraction =
        unpack.valid() ? unpack.extract(path, ArchiveLayout::KeepFolders, limits) : ArchiveExtraction{ArchiveStatus::CannotOpen, {}, {}};
    if (extraction.status != ArchiveStatus::Ok) {
        noteUnpackFailure(extraction, limits);
        return kImportFailed;
    }
    const std::filesystem::path kml = unpack.path() / "doc.kml";
    if (!isReadableRegularFile(kml, kMaxXmlFileBytes)) {
        noteLoadRefusalText("Error: Cannot find doc.kml");
        return kImportFailed;
    }
    LoaderKML loader(kml, model);
    loader.linkFolder = unpack.path();
    return loader.load();
}

bool pathLiesInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path resolvedFolder = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
    if (error)
        return false;
    const std::filesystem::path resolvedFile = std::filesystem::weakly_canonical(std::filesystem::absolute(file), error);
    if (error)
        return false;
    // With the folder /a/b, the file /a/b/m/x.dae gives "m/x.dae" and lies inside; /a/c/x.dae
    // gives "../c/x.dae" and does not. The folder itself gives ".", and paths without a common
    // root give an empty path; both count as outside, as does a path that cannot be resolved.
    const std::filesystem::path relative = resolvedFile.lexically_relative(resolvedFolder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

int loadKML(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    return reportNotedRefusal(LoaderKML(path, document->model).load());
}

int loadKMZ(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    // The loader's unpacked folder is gone before its refusal shows.
    return reportNotedRefusal(LoaderKMZ(path, document->model).load());
}
