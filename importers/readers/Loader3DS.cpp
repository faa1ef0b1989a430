#include "importers/readers/Loader3DS.h"

#include <new>
#include <utility>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/files/LineFields.h"
#include "importers/files/ModelPaths.h"
#include "importers/names/NameEncoding.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/LoaderResults.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/ImportedFaces.h"
#include "importers/records/MeshRecords.h"
#include "importers/run/LoadProgress.h"

namespace {

constexpr std::uint64_t kHeaderBytes = 6;
// A name or path is kept to its first 255 bytes, cut before a character that would pass them; it
// is read to this many bytes first, so that the whole names are judged (a name cut in the middle
// of a double-byte character would read in no double-byte code page) and cut once their code page
// is known.
constexpr std::size_t kMaxStoredName = 255;
constexpr std::size_t kMaxReadName = 1024;
// Exporters keep ten bytes of an object's name, cut where the ten end, inside a character of two
// bytes too: such a name is judged and read without that half character.
constexpr std::size_t kObjectNameBytes = 10;

enum ChunkId : int {
    kMain = 0x4D4D,
    kEditor = 0x3D3D,
    kNamedObject = 0x4000,
    kTriMesh = 0x4100,
    kVertexList = 0x4110,
    kFaceList = 0x4120,
    kFaceMaterial = 0x4130,
    kTexcoords = 0x4140,
    kMeshMatrix = 0x4160,
    kMaterial = 0xAFFF,
    kMaterialName = 0xA000,
    kMaterialColour = 0xA010,
    kTextureMap = 0xA200,
    kTextureFile = 0xA300,
    kColourFloat = 0x0010,
    kColourBytes = 0x0011,
    kColourBytesGamma = 0x0012,
    kColourFloatGamma = 0x0013,
};

} // namespace

Loader3DS::Loader3DS(std::filesystem::path path, CModel* model) : path_(std::move(path)), model_(model) {}

Loader3DS::~Loader3DS() = default;

std::uint64_t Loader3DS::readChunkHeader()
{
    readU16();
    std::uint32_t length = readU32();
    if (length < kHeaderBytes)
        throw import_exception(import_exception::kBadFormat);
    return length - kHeaderBytes;
}

bool Loader3DS::readChunkHeader(std::uint64_t limit, Chunk& chunk)
{
    const std::uint64_t start = tell();
    if (start > limit || limit - start < kHeaderBytes)
        return false;
    chunk.id = readU16();
    const std::uint32_t length = readU32();
    if (length < kHeaderBytes)
        throw import_exception(import_exception::kBadFormat);
    chunk.end = std::min(start + length, limit);
    if (chunk.end > fileSize())
        throw import_exception(import_exception::kBadFormat);
    return true;
}

void Loader3DS::updateProgress()
{
    if (progress_ && !progress_->updateFraction(tell(), fileSize()))
        throw import_exception(kImportCancelled);
}

std::string Loader3DS::readString(std::uint64_t limit, std::size_t fieldBytes)
{
    std::string bytes;
    unsigned char c = 0;
    while (tell() < limit && readRaw(&c, 1) && c != 0)
        if (bytes.size() < kMaxReadName)
            bytes += static_cast<char>(c);
    nameEncoding_.add(bytes, fieldBytes);
    return bytes;
}

namespace {

// The first bytes of a name or path in `encoding`, at most kMaxStoredName, ending with a whole
// character.
std::string_view storedPart(std::string_view bytes, ModelTextEncoding encoding)
{
    if (bytes.size() <= kMaxStoredName)
        return bytes;
    std::size_t end = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(bytes[end]);
        std::size_t length = 1;
        if (encoding.isUtf8())
            length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        else if (isDoubleByteLead(encoding.codePage, b))
            length = 2;
        if (end + length > kMaxStoredName)
            return bytes.substr(0, end);
        end += length;
    }
}

} // namespace

void Loader3DS::decodeNames(ImportTextures* textures)
{
    if (nameEncoding_.allAscii()) {
        const auto cut = [](std::string& text) {
            if (text.size() > kMaxStoredName)
                text.resize(kMaxStoredName);
        };
        for (std::size_t i = firstObject_; i < model_->objects.size(); ++i)
            cut(model_->objects[i]->name);
        for (std::size_t i = firstMaterial_; i < model_->materials.size(); ++i) {
            cut(model_->materials[i]->name);
            cut(model_->materials[i]->texturePath);
        }
        return;
    }
    const ModelTextEncoding encoding = nameEncoding_.encoding();
    for (std::size_t i = firstObject_; i < model_->objects.size(); ++i) {
        std::string_view name = storedPart(model_->objects[i]->name, encoding);
        if (name.size() == kObjectNameBytes)
            name = withoutCutCharacter(name, encoding.codePage);
        model_->objects[i]->name = modelTextToUtf8(name, encoding);
    }
    for (std::size_t i = firstMaterial_; i < model_->materials.size(); ++i) {
        CMaterial& material = *model_->materials[i];
        material.name = modelTextToUtf8(storedPart(material.name, encoding), encoding);
        const std::string bytes(storedPart(material.texturePath, encoding));
        material.texturePath = modelTextToUtf8(bytes, encoding);
        // A name that is not UTF-8 may also stand on disk in the file's own bytes.
        if (textures && material.texturePath != bytes)
            textures->nameInFileBytes(material, forwardSlashesInEncoding(bytes, encoding));
    }
}

int Loader3DS::load()
{
    if (!model_ || !open(path_))
        return kImportFailed;
    int result = kImportLoaded;
    firstObject_ = model_->objects.size();
    firstMaterial_ = model_->materials.size();
    bool namesDecoded = false;
    try {
        progress_ = std::make_unique<LoadProgress>();
        // The main chunk is bounded by the file alone: declaring more than the file holds fails.
        Chunk main;
        if (!readChunkHeader(UINT64_MAX, main) || main.id != kMain) {
            result = kImportFailed;
        } else {
            Chunk chunk;
            while (readChunkHeader(main.end, chunk)) {
                updateProgress();
                if (chunk.id == kEditor)
                    readEditor(chunk.end);
                seek(chunk.end);
            }
            progress_->finishing();
            applyTexcoords();
            ImportTextures textures;
            textures.namePicturesFrom(path_.string());
            namesDecoded = true;
            decodeNames(&textures);
            loadModelTextures(*model_, path_.string(), textures);
        }
    } catch (const import_exception& e) {
        result = e.code == kImportCancelled ? kImportCancelled : kImportFailed;
    } catch (const std::bad_alloc&) {
        result = kImportFailed;
    }
    // What a failed read left in the model has its names in UTF-8 all the same.
    if (!namesDecoded)
        decodeNames(nullptr);
    close();
    progress_.reset();
    return result;
}

void Loader3DS::readEditor(std::uint64_t end)
{
    Chunk chunk;
    while (readChunkHeader(end, chunk)) {
        updateProgress();
        if (chunk.id == kNamedObject)
            readNamedObject(chunk.end);
        else if (chunk.id == kMaterial)
            readMaterial(chunk.end);
        seek(chunk.end);
    }
}

void Loader3DS::readNamedObject(std::uint64_t end)
{
    const std::string name = readString(end, kObjectNameBytes);
    Chunk chunk;
    while (readChunkHeader(end, chunk)) {
        updateProgress();
        if (chunk.id == kTriMesh)
            readTriMesh(chunk.end, name);
        seek(chunk.end);
    }
}

void Loader3DS::readTriMesh(std::uint64_t end, const std::string& name)
{
    object_ = appendNew(model_->objects, model_);
    object_->name = name;
    mirrored_ = isMirrored(end);
    Chunk chunk;
    while (readChunkHeader(end, chunk)) {
        updateProgress();
        if (chunk.id == kVertexList)
            readVertices(chunk.end);
        else if (chunk.id == kFaceList)
            readFaces(chunk.end);
        else if (chunk.id == kTexcoords)
            readTexcoords(chunk.end);
        seek(chunk.end);
    }
}

bool Loader3DS::isMirrored(std::uint64_t end)
{
    // The vertices are stored where they stand in the scene, the faces as they were modelled: a
    // mesh whose frame (its matrix's three axes) turns the other way, an object mirrored in the
    // modeller, has its faces wound inside out there.
    // A damaged chunk is left for the reading of the mesh to find.
    const std::uint64_t start = tell();
    bool mirrored = false;
    try {
        Chunk chunk;
        while (readChunkHeader(end, chunk)) {
            if (chunk.id == kMeshMatrix && chunk.end - tell() >= 36) {
                double axes[3][3];
                for (auto& axis : axes)
                    for (double& value : axis)
                        value = readFloat();
                mirrored = axes[0][0] * (axes[1][1] * axes[2][2] - axes[1][2] * axes[2][1]) -
                               axes[0][1] * (axes[1][0] * axes[2][2] - axes[1][2] * axes[2][0]) +
                               axes[0][2] * (axes[1][0] * axes[2][1] - axes[1][1] * axes[2][0]) <
                           0;
            }
            seek(chunk.end);
        }
    } catch (const import_exception&) {
    }
    seek(start);
    return mirrored;
}

int Loader3DS::readCount(std::uint64_t end, std::uint64_t recordBytes)
{
    const int count = readU16();
    // The records a count announces must lie inside its chunk.
    const std::uint64_t at = tell();
    if (at > end || static_cast<std::uint64_t>(count) * recordBytes > end - at)
        throw import_exception(import_exception::kBadFormat);
    return count;
}

void Loader3DS::readVertices(std::uint64_t end)
{
    const int count = readCount(end, 12);
    // The vertices are made in one go once all are read.
    struct Points : NoFaces {
        std::vector<qvx::Vec3> positions;
        std::size_t vertexCount() const { return positions.size(); }
        qvx::Vec3 position(std::size_t v) const { return positions[v]; }
    } points;
    points.positions.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        updateProgress();
        const float x = readFloat();
        const float y = readFloat();
        const float z = readFloat();
        points.positions.push_back(qvx::Vec3(x, z, -static_cast<double>(y)));
    }
    const std::size_t first = object_->vertices.size();
    appendMeshRecords(*object_, points);
    // Texture coordinates pair with this running number of the vertex in its object.
    for (std::size_t i = first; i < object_->vertices.size(); ++i)
        object_->vertices[i]->number = static_cast<int>(i + 1);
}

void Loader3DS::readFaces(std::uint64_t end)
{
    const std::size_t vertexCount = object_->vertices.size();
    const int count = readCount(end, 8);
    // The faces kept are planned first and made in one go: a face on a vertex the mesh does not
    // have, or at a position that is not finite, is left out.
    struct Triangles {
        std::vector<std::uint32_t> corners; // three per kept face
        std::size_t vertexCount() const { return 0; }
        qvx::Vec3 position(std::size_t) const { return {}; }
        std::size_t faceCount() const { return corners.size() / 3; }
        std::size_t firstCorner(std::size_t f) const { return 3 * f; }
        std::size_t cornerVertex(std::size_t c) const { return corners[c]; }
        void finishFace(CFace& face, std::size_t) const { face.materialIndex = -1; }
        void finishCorner(CHalfEdge&, std::size_t) const {}
    } kept;
    kept.corners.reserve(3 * static_cast<std::size_t>(count));
    // One entry per face record, its face's number among the kept ones plus one, or 0 for a
    // dropped face, so that face numbers stay positions.
    std::vector<std::uint32_t> keptNumber;
    keptNumber.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        updateProgress();
        const std::size_t corners[3] = {static_cast<std::size_t>(readU16()), static_cast<std::size_t>(readU16()),
                                        static_cast<std::size_t>(readU16())};
        readU16(); // edge visibility flags
        bool keep = true;
        for (const std::size_t v : corners)
            keep = keep && v < vertexCount && hasFinitePosition(*object_->vertices[v]);
        if (!keep) {
            keptNumber.push_back(0);
            continue;
        }
        for (const std::size_t v : corners)
            kept.corners.push_back(static_cast<std::uint32_t>(v));
        keptNumber.push_back(static_cast<std::uint32_t>(kept.faceCount()));
    }
    if (mirrored_)
        for (std::size_t c = 0; c < kept.corners.size(); c += 3)
            std::swap(kept.corners[c], kept.corners[c + 2]);
    const std::size_t firstFace = object_->faces.size();
    appendMeshRecords(*object_, kept);
    std::vector<CFace*> faces(keptNumber.size(), nullptr);
    for (std::size_t i = 0; i < keptNumber.size(); ++i)
        if (keptNumber[i] != 0)
            faces[i] = object_->faces[firstFace + keptNumber[i] - 1];
    Chunk chunk;
    while (readChunkHeader(end, chunk)) {
        updateProgress();
        if (chunk.id == kFaceMaterial)
            readFaceMaterials(chunk.end, faces);
        seek(chunk.end);
    }
}

void Loader3DS::readFaceMaterials(std::uint64_t end, const std::vector<CFace*>& faces)
{
    const std::string name = readString(end);
    int material = -1;
    for (std::size_t i = 0; i < model_->materials.size(); ++i) {
        if (model_->materials[i]->name == name) {
            material = static_cast<int>(i);
            break;
        }
    }
    // A material defined later in the file is not known yet: the faces keep theirs.
    if (material < 0)
        return;
    const int count = readCount(end, 2);
    for (int i = 0; i < count; ++i) {
        const std::size_t number = static_cast<std::size_t>(readU16());
        if (number < faces.size() && faces[number])
            faces[number]->materialIndex = material;
    }
}

void Loader3DS::readTexcoords(std::uint64_t end)
{
    const int count = readCount(end, 8);
    for (int i = 0; i < count; ++i) {
        updateProgress();
        const float u = readFloat();
        const float v = readFloat();
        object_->texCoords.emplace_back(u, 1.0 - v);
    }
}

void Loader3DS::readMaterial(std::uint64_t end)
{
    auto material = std::make_unique<CMaterial>();
    float rgb[3] = {0, 0, 0};
    bool coloured = false;
    Chunk chunk;
    while (readChunkHeader(end, chunk)) {
        updateProgress();
        if (chunk.id == kMaterialName)
            material->name = readString(chunk.end);
        else if (chunk.id == kMaterialColour)
            coloured = readColor(chunk.end, rgb) || coloured;
        else if (chunk.id == kTextureMap)
            material->texturePath = readTextureMap(chunk.end);
        seek(chunk.end);
    }
    if (coloured) {
        for (int k = 0; k < 3; ++k) {
            material->ambient[k] = rgb[k];
            material->diffuse[k] = rgb[k];
            material->displayColour[k] = rgb[k];
            material->emission[k] = 0.0f;
            material->specular[k] = 0.0f;
        }
        material->ambient[3] = material->diffuse[3] = 1.0f;
        material->emission[3] = material->specular[3] = 1.0f;
        material->shininess = 0.0f;
    }
    model_->materials.push_back(material.get());
    material.release();
}

bool Loader3DS::readColor(std::uint64_t end, float rgb[3])
{
    bool read = false;
    Chunk chunk;
    while (readChunkHeader(end, chunk)) {
        if (chunk.id == kColourFloat || chunk.id == kColourFloatGamma) {
            for (int k = 0; k < 3; ++k)
                rgb[k] = readFloat();
            read = true;
        } else if (chunk.id == kColourBytes || chunk.id == kColourBytesGamma) {
            for (int k = 0; k < 3; ++k)
                rgb[k] = static_cast<float>(readU8()) / 255.0f;
            read = true;
        }
        seek(chunk.end);
    }
    return read;
}

std::string Loader3DS::readTextureMap(std::uint64_t end)
{
    std::string file;
    Chunk chunk;
    while (readChunkHeader(end, chunk)) {
        if (chunk.id == kTextureFile)
            file = readString(chunk.end);
        seek(chunk.end);
    }
    return file;
}

void Loader3DS::applyTexcoords()
{
    for (CModelObject* object : model_->objects) {
        const auto& pairs = object->texCoords;
        for (CFace* face : object->faces) {
            for (CHalfEdge* corner : face->corners) {
                const int k = corner->vertex->number;
                if (k >= 1 && static_cast<std::size_t>(k) <= pairs.size()) {
                    corner->u = pairs[static_cast<std::size_t>(k) - 1].first;
                    corner->v = pairs[static_cast<std::size_t>(k) - 1].second;
                }
            }
        }
        object->texCoords.clear();
        object->texCoords.shrink_to_fit();
    }
}

int load3DS(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    Loader3DS loader(path, document->model);
    return loader.load();
}
