#include "importers/ModelTextures.h"

#include "core/Document.h"
#include "core/Material.h"
#include "core/Model.h"
#include "core/PathUtils.h"
#include "importers/ImportFiles.h"

namespace {

// The path of the document that owns the model, empty when there is none.
std::string documentPathOf(const CModel& model)
{
    return model.document ? model.document->documentPath : std::string();
}

} // namespace

std::string findTextureFile(const std::string& texturePath, const std::string& modelPath,
                            const std::string& documentPath)
{
    std::string written = normalizeSeparators(texturePath);
    std::string candidate = isAbsolutePath(written) ? written : getDirectoryPart(modelPath) + written;
    if (isReadableRegularFile(candidate, kMaxTextureFileBytes))
        return candidate;
    const std::string& beside = documentPath.empty() ? modelPath : documentPath;
    candidate = getDirectoryPart(beside) + getFileNamePart(written) + getFileExtension(written);
    if (isReadableRegularFile(candidate, kMaxTextureFileBytes))
        return candidate;
    return {};
}

void loadModelTextures(CModel& model, const std::string& modelPath)
{
    const std::string documentPath = documentPathOf(model);
    for (CMaterial* material : model.materials) {
        if (material->texturePath.empty())
            continue;
        std::string file = findTextureFile(material->texturePath, modelPath, documentPath);
        if (!file.empty())
            loadMaterialTexture(*material, file);
    }
}

void loadMaterialTexture(CMaterial& material, const std::string& file)
{
    material.loadTexture(file, nullptr);
}
