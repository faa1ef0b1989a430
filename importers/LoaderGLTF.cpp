#include "importers/LoaderGLTF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include <tiny_gltf.h>

#include "core/CoreUi.h"
#include "core/FlatTable.h"
#include "core/Document.h"
#include "core/ImageCodec.h"
#include "core/LoadRefusal.h"
#include "core/Material.h"
#include "core/Model.h"
#include "core/PathUtils.h"
#include "core/RGBImage.h"
#include "core/RecordPool.h"
#include "platform/Format.h"
#include "importers/AppendRecord.h"
#include "importers/ImportBudget.h"
#include "importers/ImportFiles.h"
#include "importers/ImportFormats.h"
#include "importers/MeshRecords.h"
#include "importers/ModelTextures.h"

namespace {

using Matrix = std::array<double, 16>; // column-major, as glTF stores it

// Largest glTF file, external buffer or image read.
constexpr std::uint64_t kMaxGltfFileBytes = kMaxTextureFileBytes;
// Deepest nesting of arrays and objects in the JSON text; the parser recurses once per level.
constexpr int kMaxJsonDepth = 128;

Matrix identity()
{
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[static_cast<std::size_t>(k * 4 + r)] * b[static_cast<std::size_t>(c * 4 + k)];
            out[static_cast<std::size_t>(c * 4 + r)] = sum;
        }
    return out;
}

// --- file access for tinygltf: regular files of a bounded size only ---

bool fileExists(const std::string& path, void*)
{
    return isReadableRegularFile(path, kMaxGltfFileBytes);
}

std::string expandFilePath(const std::string& path, void*)
{
    return path;
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*)
{
    std::uint64_t size = 0;
    std::FILE* file = openRegularFile(path, kMaxGltfFileBytes, &size);
    if (!file) {
        if (err)
            *err = "cannot open the file";
        return false;
    }
    out->resize(static_cast<std::size_t>(size));
    const bool complete = size == 0 || std::fread(out->data(), 1, out->size(), file) == out->size();
    std::fclose(file);
    return complete;
}

bool writeWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}

// The JSON text of a binary glTF file (its first chunk), empty when the container is damaged.
std::string_view glbJson(std::string_view bytes)
{
    auto word = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    if (bytes.size() < 20 || word(0) != 0x46546C67u /* "glTF" */ || word(16) != 0x4E4F534Au /* "JSON" */)
        return {};
    const std::uint64_t length = word(12);
    if (length > bytes.size() - 20)
        return {};
    return bytes.substr(20, static_cast<std::size_t>(length));
}

// The pictures of one glTF file, decoded by the image loader straight into RGB rows (their final
// form, downsampled on the way to the texture limits) and charged once to the import's texture
// budget; the materials take them from here.
struct GltfPictures {
    std::map<int, std::shared_ptr<const CRGBImage>> byIndex;
    std::string messages; // why pictures were left out or downsampled, one line each
};

// How a picture is named in messages: its name, else its file, else its place in the file.
std::string pictureName(const tinygltf::Image& image, int index)
{
    if (!image.name.empty())
        return "\"" + image.name + "\"";
    if (!image.uri.empty() && image.uri.compare(0, 5, "data:") != 0)
        return "\"" + decodePercentEscapes(image.uri) + "\"";
    return formatMessage("number %d", {index});
}

bool loadImageData(tinygltf::Image* image, const int index, std::string*, std::string*, int, int,
                   const unsigned char* bytes, int size, void* user)
{
    auto* pictures = static_cast<GltfPictures*>(user);
    if (pictures == nullptr || bytes == nullptr || size <= 0)
        return true;
    const std::string name = pictureName(*image, index);
    PictureLimits limits = importPictureLimits(name);
    limits.rawChannels = true;
    const std::string hint = image->mimeType == "image/jpeg" ? "jpg" : image->mimeType == "image/png" ? "png" : "";
    DecodedPicture decoded = decodePictureBytes({bytes, static_cast<std::size_t>(size)}, hint, limits);
    auto note = [&](const std::string& line) {
        if (!pictures->messages.empty())
            pictures->messages += "\n";
        pictures->messages += line;
    };
    if (decoded.status == ImageLoadStatus::Refused) {
        note(decoded.reason);
        return true;
    }
    if (decoded.status != ImageLoadStatus::Ok) {
        // A picture that does not decode only leaves its image empty, as a missing one does.
        note(formatMessage("The picture %s was left out: %s", {name, decoded.reason}));
        return true;
    }
    if (decoded.downsampled)
        note(formatMessage("The picture %s of %d x %d pixels was downsampled to %d x %d.",
                           {name, decoded.sourceWidth, decoded.sourceHeight, decoded.image->width, decoded.image->height}));
    image->width = decoded.image->width;
    image->height = decoded.image->height;
    image->component = 3;
    image->bits = 8;
    pictures->byIndex[index] = std::move(decoded.image);
    return true;
}

// Working lists of the reader, in the memory of the large working tables: what the reader
// gives back serves the tables and records of the finishing after it.
template <typename T>
using WorkList = std::vector<T, LargeTableAllocator<T>>;

// Room for `count` entries in the list, growing it by half at least.
template <typename T>
void reserveRoom(WorkList<T>& list, std::size_t count)
{
    if (count > list.capacity())
        list.reserve(std::max(count, list.capacity() + list.capacity() / 2));
}

// The vertices and triangles of one mesh placement, as appendMeshRecords reads them.
struct PlacedMesh {
    static constexpr std::uint32_t kNoUv = UINT32_MAX;

    WorkList<qvx::Vec3> positions;                   // placed, in the order first met
    WorkList<std::uint32_t> corners;                 // vertex numbers, three per triangle
    // Into uvs, or kNoUv; left empty while no corner has texture coordinates.
    WorkList<std::uint32_t> cornerUvs;
    std::vector<std::pair<std::size_t, int>> materialRuns; // first triangle and material of each run
    std::vector<std::pair<double, double>> uvs;      // of all primitives, as read

    void clear()
    {
        positions.clear();
        corners.clear();
        cornerUvs.clear();
        materialRuns.clear();
        uvs.clear();
    }
    std::size_t vertexCount() const { return positions.size(); }
    qvx::Vec3 position(std::size_t v) const { return positions[v]; }
    std::size_t faceCount() const { return corners.size() / 3; }
    std::size_t firstCorner(std::size_t f) const { return 3 * f; }
    std::size_t cornerVertex(std::size_t c) const { return corners[c]; }
    void finishFace(CFace& face, std::size_t f) const
    {
        // The last run starting at f or before (runs of no triangles start where the next does).
        const auto after = std::upper_bound(materialRuns.begin(), materialRuns.end(), f,
                                            [](std::size_t triangle, const auto& run) { return triangle < run.first; });
        face.materialIndex = after == materialRuns.begin() ? -1 : std::prev(after)->second;
    }
    void finishCorner(CHalfEdge& corner, std::size_t c) const
    {
        if (c < cornerUvs.size() && cornerUvs[c] != kNoUv) {
            corner.u = uvs[cornerUvs[c]].first;
            corner.v = uvs[cornerUvs[c]].second;
        }
    }
};

// The index list of a primitive, read where it lies in its buffer.
struct IndexList {
    const unsigned char* first = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
};

class PositionNumbers;

// One primitive conversion of one mesh instance.
class GltfReader {
public:
    GltfReader(const tinygltf::Model& gltf, const GltfPictures& pictures, CModel& model, std::string folder,
               std::uint64_t maxRecords)
        : gltf_(gltf), pictures_(pictures), model_(model), folder_(std::move(folder)), maxRecords_(maxRecords)
    {
    }

    void readMaterials();
    void walkScene();
    // True when the scene would place more records than the reader accepts.
    bool tooLarge() const { return tooLarge_; }
    // The corners of the first triangle list too short to make a triangle (a primitive of one
    // or two indices), which was left out; none when every list read made triangles.
    std::optional<std::size_t> shortList() const { return shortList_; }

private:
    void readBaseColourTexture(const tinygltf::Material& source, CMaterial& material);
    // Places the meshes of the node's tree (a node is never entered again below itself).
    void walkNode(int node);
    // Vertices and corners one placement of the mesh may make, at most.
    std::uint64_t meshRecords(const tinygltf::Mesh& mesh) const;
    // Places the mesh when its records stay within what the reader accepts in all; otherwise
    // notes why and marks the file too large (false).
    bool placeMesh(const tinygltf::Mesh& mesh, const Matrix& world, const std::string& name);
    // The bytes appendMeshRecords will charge for the placement read so far with `triangles` more.
    std::uint64_t placedRecordBytes(std::uint64_t triangles) const;
    void addPrimitive(const tinygltf::Mesh& mesh, const Matrix& world, const std::string& name);
    void addPrimitive(const tinygltf::Primitive& primitive, const Matrix& world, PositionNumbers& vertexMap);
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Makes the records of the placement read so far (see PlacedMesh).
    void makePlacedRecords();
    const unsigned char* accessorElement(const tinygltf::Accessor& accessor, std::size_t i) const;
    // Where element i of the accessor lies, for every i below its count: element i at
    // first + i * stride. Null when some element does not lie in its buffer (or there is none).
    const unsigned char* accessorElements(const tinygltf::Accessor& accessor, std::size_t& stride) const;
    // The index list of the accessor; false when it is not a list of unsigned integers that all
    // lie in its buffer (an empty one is fine).
    bool indexList(const tinygltf::Accessor& accessor, IndexList& list) const;
    // Adds the triangles of a primitive of the given mode whose n corners give
    // index(0 .. n - 1) as position numbers.
    template <typename Index>
    void addTriangles(int mode, std::size_t n, Index index);
    bool readTexcoords(const tinygltf::Accessor& accessor, std::vector<std::pair<double, double>>& list) const;
    // Elements of the accessor that its buffer can hold at most (bounds reservations).
    std::size_t elementsHeld(const tinygltf::Accessor& accessor) const;

    const tinygltf::Model& gltf_;
    const GltfPictures& pictures_;
    CModel& model_;
    const std::string folder_;
    // Vertices and corners all placed mesh instances together may hold, and how often nodes may
    // be placed (nodes may list the same children many times over).
    const std::uint64_t maxRecords_;
    std::uint64_t nodesPlaced_ = 0;
    int materialBase_ = 0;
    std::vector<char> onPath_;
    std::map<int, const CMaterial*> imageUsers_; // picture index -> the first material showing it
    std::uint64_t recordsPlaced_ = 0;
    bool tooLarge_ = false;
    std::optional<std::size_t> shortList_;

    // The mesh placement being converted: its object, and the vertices and triangles its
    // primitives give, made into records together once all are read.
    CModelObject* object_ = nullptr;
    bool reversed_ = false;
    int material_ = -1;
    PlacedMesh placed_;
    // The primitive being read: its positions' vertex numbers and its texture coordinates'
    // place in placed_.uvs.
    std::size_t positionCount_ = 0;
    WorkList<std::uint32_t> vertexOf_;
    std::size_t firstUv_ = 0;
    std::size_t uvCount_ = 0;
    // The texture coordinates of each accessor read for the placement: where they start in
    // placed_.uvs and how many there are (primitives sharing an accessor share them).
    std::map<int, std::pair<std::size_t, std::size_t>> uvRuns_;
    std::size_t notFinite_ = 0; // vertices of the placement at a position that is not finite
};

bool validIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

std::size_t componentBytes(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    case TINYGLTF_COMPONENT_TYPE_DOUBLE: return 8;
    default: return 0;
    }
}

std::size_t componentCount(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

const unsigned char* GltfReader::accessorElement(const tinygltf::Accessor& accessor, std::size_t i) const
{
    if (!validIndex(accessor.bufferView, gltf_.bufferViews.size()))
        return nullptr;
    const tinygltf::BufferView& view = gltf_.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (!validIndex(view.buffer, gltf_.buffers.size()))
        return nullptr;
    const std::vector<unsigned char>& data = gltf_.buffers[static_cast<std::size_t>(view.buffer)].data;
    const std::size_t size = componentBytes(accessor.componentType);
    const std::size_t count = componentCount(accessor.type);
    if (size == 0 || count == 0)
        return nullptr;
    std::size_t stride = size * count;
    if (view.byteStride != 0) {
        if (view.byteStride % size != 0)
            return nullptr;
        stride = view.byteStride;
    }
    const std::size_t element = size * count;
    const std::size_t total = data.size();
    // offset = view offset + accessor offset + i * stride, each step checked against the data.
    if (view.byteOffset > total || accessor.byteOffset > total - view.byteOffset)
        return nullptr;
    const std::size_t start = view.byteOffset + accessor.byteOffset;
    if (i != 0 && stride > (total - start) / i)
        return nullptr;
    const std::size_t offset = start + i * stride;
    if (offset > total || element > total - offset)
        return nullptr;
    return data.data() + offset;
}

const unsigned char* GltfReader::accessorElements(const tinygltf::Accessor& accessor, std::size_t& stride) const
{
    // Elements lie at increasing offsets, so all lie in the buffer when the last one does.
    if (accessor.count == 0 || !accessorElement(accessor, accessor.count - 1))
        return nullptr;
    const unsigned char* first = accessorElement(accessor, 0);
    stride = accessor.count > 1 ? static_cast<std::size_t>(accessorElement(accessor, 1) - first) : 0;
    return first;
}

std::size_t GltfReader::elementsHeld(const tinygltf::Accessor& accessor) const
{
    if (!validIndex(accessor.bufferView, gltf_.bufferViews.size()))
        return 0;
    const tinygltf::BufferView& view = gltf_.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (!validIndex(view.buffer, gltf_.buffers.size()))
        return 0;
    const std::size_t size = std::max<std::size_t>(componentBytes(accessor.componentType), 1);
    return std::min(accessor.count, gltf_.buffers[static_cast<std::size_t>(view.buffer)].data.size() / size);
}

bool GltfReader::indexList(const tinygltf::Accessor& accessor, IndexList& list) const
{
    if (accessor.type != TINYGLTF_TYPE_SCALAR)
        return false;
    if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        return false;
    list = {};
    if (accessor.count == 0)
        return true;
    // Elements lie at increasing offsets: all lie in the buffer when the last one does.
    list.first = accessorElements(accessor, list.stride);
    list.count = accessor.count;
    return list.first != nullptr;
}

bool GltfReader::readTexcoords(const tinygltf::Accessor& accessor, std::vector<std::pair<double, double>>& list) const
{
    if (accessor.type != TINYGLTF_TYPE_VEC2)
        return false;
    list.reserve(elementsHeld(accessor));
    for (std::size_t i = 0; i < accessor.count; ++i) {
        const unsigned char* p = accessorElement(accessor, i);
        if (!p)
            return false;
        switch (accessor.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: list.emplace_back(p[0] / 255.0, p[1] / 255.0); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v[2];
            std::memcpy(v, p, 4);
            list.emplace_back(v[0] / 65535.0, v[1] / 65535.0);
            break;
        }
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float v[2];
            std::memcpy(v, p, 8);
            list.emplace_back(v[0], v[1]);
            break;
        }
        default: return false;
        }
    }
    return true;
}

void GltfReader::readBaseColourTexture(const tinygltf::Material& source, CMaterial& material)
{
    const int textureIndex = source.pbrMetallicRoughness.baseColorTexture.index;
    if (!validIndex(textureIndex, gltf_.textures.size()))
        return;
    const int imageIndex = gltf_.textures[static_cast<std::size_t>(textureIndex)].source;
    if (!validIndex(imageIndex, gltf_.images.size()))
        return;
    // A picture of several materials is converted for the first and shared by the others.
    auto [user, first] = imageUsers_.try_emplace(imageIndex, &material);
    if (!first) {
        shareMaterialTexture(*user->second, material);
        return;
    }
    // Decoded and charged to the budget once, by the image loader.
    const auto decoded = pictures_.byIndex.find(imageIndex);
    if (decoded == pictures_.byIndex.end())
        return;
    const tinygltf::Image& image = gltf_.images[static_cast<std::size_t>(imageIndex)];
    material.setTextureImage(decoded->second);
    if (!image.uri.empty() && image.uri.compare(0, 5, "data:") != 0) {
        const std::string file = normalizeSeparators(decodePercentEscapes(image.uri));
        material.texturePath = isAbsolutePath(file) ? file : folder_ + file;
    }
}

void GltfReader::readMaterials()
{
    materialBase_ = static_cast<int>(model_.materials.size());
    for (const tinygltf::Material& source : gltf_.materials) {
        CMaterial* material = appendNew(model_.materials);
        material->name = source.name;
        const std::vector<double>& colour = source.pbrMetallicRoughness.baseColorFactor;
        if (colour.size() >= 3) {
            for (int k = 0; k < 3; ++k) {
                const float value = static_cast<float>(colour[static_cast<std::size_t>(k)]);
                material->ambient[k] = material->diffuse[k] = material->displayColour[k] = value;
            }
        }
        readBaseColourTexture(source, *material);
    }
}

Matrix nodeLocalMatrix(const tinygltf::Node& node)
{
    Matrix m = identity();
    if (node.matrix.size() == 16) {
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return m;
    }
    if (node.rotation.size() == 4) {
        const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        // Element (row r, column c) is m[c * 4 + r].
        m[0] = 1 - 2 * (y * y + z * z);
        m[4] = 2 * (x * y - w * z);
        m[8] = 2 * (x * z + w * y);
        m[1] = 2 * (x * y + w * z);
        m[5] = 1 - 2 * (x * x + z * z);
        m[9] = 2 * (y * z - w * x);
        m[2] = 2 * (x * z - w * y);
        m[6] = 2 * (y * z + w * x);
        m[10] = 1 - 2 * (x * x + y * y);
    }
    if (node.scale.size() == 3)
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m[static_cast<std::size_t>(c * 4 + r)] *= node.scale[static_cast<std::size_t>(c)];
    if (node.translation.size() == 3)
        for (int r = 0; r < 3; ++r)
            m[static_cast<std::size_t>(12 + r)] = node.translation[static_cast<std::size_t>(r)];
    return m;
}

void GltfReader::walkScene()
{
    onPath_.assign(gltf_.nodes.size(), 0);
    int scene = -1;
    if (validIndex(gltf_.defaultScene, gltf_.scenes.size()))
        scene = gltf_.defaultScene;
    else if (!gltf_.scenes.empty())
        scene = 0;
    if (scene < 0) {
        // Without a scene every mesh is placed once, within the same limit as a scene's placements.
        for (const tinygltf::Mesh& mesh : gltf_.meshes)
            if (!placeMesh(mesh, identity(), mesh.name))
                return;
        return;
    }
    for (int node : gltf_.scenes[static_cast<std::size_t>(scene)].nodes)
        if (!tooLarge_)
            walkNode(node);
}

std::uint64_t GltfReader::meshRecords(const tinygltf::Mesh& mesh) const
{
    std::uint64_t records = 0;
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
        auto position = primitive.attributes.find("POSITION");
        std::uint64_t positions = 0;
        if (position != primitive.attributes.end() && validIndex(position->second, gltf_.accessors.size()))
            positions = elementsHeld(gltf_.accessors[static_cast<std::size_t>(position->second)]);
        std::uint64_t corners = positions;
        if (validIndex(primitive.indices, gltf_.accessors.size()))
            corners = elementsHeld(gltf_.accessors[static_cast<std::size_t>(primitive.indices)]);
        // A strip or fan of n indices makes n - 2 triangles of three corners.
        records += positions + 3 * corners;
    }
    return records;
}

bool GltfReader::placeMesh(const tinygltf::Mesh& mesh, const Matrix& world, const std::string& name)
{
    // Every placement counts, so that a graph sharing its children cannot multiply them past the limit.
    const std::uint64_t records = meshRecords(mesh) + 1;
    if (records > maxRecords_ - recordsPlaced_) {
        noteLoadRefusal(refusal::kTooManyRecords, {static_cast<unsigned long long>(maxRecords_ / 1'000'000)});
        tooLarge_ = true;
        return false;
    }
    recordsPlaced_ += records;
    addPrimitive(mesh, world, name);
    return true;
}

void GltfReader::walkNode(int top)
{
    // The nodes being placed, from the top: each with its world matrix and the next child to place.
    struct Step {
        const tinygltf::Node* node;
        std::size_t index;
        Matrix world;
        std::size_t next;
    };
    std::vector<Step> path;
    // Enters a node below the path's last; false when the scene places more than the reader accepts.
    auto enter = [&](int nodeIndex, const Matrix& parent) {
        if (!validIndex(nodeIndex, gltf_.nodes.size()) || onPath_[static_cast<std::size_t>(nodeIndex)])
            return true;
        if (!countNodePlacement(nodesPlaced_, maxRecords_)) {
            tooLarge_ = true;
            return false;
        }
        const tinygltf::Node& node = gltf_.nodes[static_cast<std::size_t>(nodeIndex)];
        const Matrix world = multiply(parent, nodeLocalMatrix(node));
        if (validIndex(node.mesh, gltf_.meshes.size())) {
            const tinygltf::Mesh& mesh = gltf_.meshes[static_cast<std::size_t>(node.mesh)];
            if (!placeMesh(mesh, world, node.name.empty() ? mesh.name : node.name))
                return false;
        }
        onPath_[static_cast<std::size_t>(nodeIndex)] = 1;
        path.push_back({&node, static_cast<std::size_t>(nodeIndex), world, 0});
        return true;
    };
    bool going = enter(top, identity());
    while (going && !path.empty()) {
        Step& step = path.back();
        if (step.next < step.node->children.size()) {
            const int child = step.node->children[step.next++];
            going = enter(child, step.world);
            continue;
        }
        onPath_[step.index] = 0;
        path.pop_back();
    }
    for (const Step& step : path)
        onPath_[step.index] = 0;
}

struct PositionKey {
    std::uint32_t bits[3];
    bool operator==(const PositionKey&) const = default;
};

std::size_t positionHash(const PositionKey& k)
{
    return static_cast<std::size_t>(mix64((std::uint64_t{k.bits[0]} << 32 | k.bits[1]) ^ mix64(k.bits[2])));
}

// The exact stored triple as a key; 0 and -0 are the same position.
PositionKey keyOf(const float p[3])
{
    PositionKey key{};
    for (int k = 0; k < 3; ++k) {
        const float value = p[k] == 0.0f ? 0.0f : p[k];
        std::memcpy(&key.bits[k], &value, 4);
    }
    return key;
}

// The vertex numbers of the positions met, by their exact stored triple: an open-addressing
// table of vertex numbers (plus one, 0 for a free slot) beside the keys in vertex order.
class PositionNumbers {
public:
    explicit PositionNumbers(std::size_t expected) { allocate(expected); }

    // Asks for the memory where the key's search starts (the table is far larger than the caches).
    void prefetch(const PositionKey& key) const { __builtin_prefetch(slots_.data() + (positionHash(key) & mask_)); }

    // The number of the position, and whether it was new (then numbered as the next one).
    std::pair<std::uint32_t, bool> number(const PositionKey& key)
    {
        if ((keys_.size() + 1) * 2 > slots_.size())
            grow();
        for (std::size_t i = positionHash(key) & mask_;; i = (i + 1) & mask_) {
            const std::uint32_t slot = slots_[i];
            if (slot == 0) {
                keys_.push_back(key);
                slots_[i] = static_cast<std::uint32_t>(keys_.size());
                return {slots_[i] - 1, true};
            }
            if (keys_[slot - 1] == key)
                return {slot - 1, false};
        }
    }

private:
    void allocate(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < expected * 2)
            capacity <<= 1;
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
        keys_.reserve(expected);
    }

    void grow()
    {
        const std::size_t capacity = slots_.size() * 2;
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
        for (std::size_t v = 0; v < keys_.size(); ++v) {
            std::size_t i = positionHash(keys_[v]) & mask_;
            while (slots_[i] != 0)
                i = (i + 1) & mask_;
            slots_[i] = static_cast<std::uint32_t>(v + 1);
        }
    }

    WorkList<std::uint32_t> slots_;
    WorkList<PositionKey> keys_;
    std::size_t mask_ = 0;
};

bool finitePosition(const qvx::Vec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void GltfReader::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    if (a >= positionCount_ || b >= positionCount_ || c >= positionCount_)
        return;
    const std::uint32_t order[3] = {a, reversed_ ? c : b, reversed_ ? b : c};
    // A triangle with a corner at a position that is not finite is left out.
    if (notFinite_ > 0)
        for (const std::uint32_t k : order)
            if (!finitePosition(placed_.positions[vertexOf_[k]]))
                return;
    for (const std::uint32_t k : order)
        placed_.corners.push_back(vertexOf_[k]);
    // The corners' texture coordinates are listed from the first primitive that has some on.
    if (uvCount_ > 0 || !placed_.cornerUvs.empty())
        for (const std::uint32_t k : order)
            placed_.cornerUvs.push_back(k < uvCount_ ? static_cast<std::uint32_t>(firstUv_ + k) : PlacedMesh::kNoUv);
}

template <typename Index>
void GltfReader::addTriangles(int mode, std::size_t n, Index index)
{
    if (mode == TINYGLTF_MODE_TRIANGLES) {
        for (std::size_t i = 0; i + 2 < n; i += 3)
            addTriangle(index(i), index(i + 1), index(i + 2));
    } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        for (std::size_t i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0)
                addTriangle(index(i), index(i + 1), index(i + 2));
            else
                addTriangle(index(i + 1), index(i), index(i + 2));
        }
    } else {
        for (std::size_t i = 1; i + 1 < n; ++i)
            addTriangle(index(0), index(i), index(i + 1));
    }
}

std::uint64_t GltfReader::placedRecordBytes(std::uint64_t triangles) const
{
    const std::uint64_t faces = placed_.faceCount() + triangles;
    return importRecordBytes<CVertex>(placed_.vertexCount()) + importRecordBytes<CFace>(faces) +
           importRecordBytes<CHalfEdge>(3 * faces);
}

void GltfReader::makePlacedRecords()
{
    appendMeshRecords(*object_, placed_);
    placed_.clear();
}

void GltfReader::addPrimitive(const tinygltf::Mesh& mesh, const Matrix& world, const std::string& name)
{
    object_ = appendNew(model_.objects, &model_);
    object_->name = name;
    const double det = world[0] * (world[5] * world[10] - world[9] * world[6]) -
                       world[4] * (world[1] * world[10] - world[9] * world[2]) +
                       world[8] * (world[1] * world[6] - world[5] * world[2]);
    reversed_ = det < 0;
    placed_.clear();
    uvRuns_.clear();
    notFinite_ = 0;
    // Positions stored the very same way share one vertex, in all primitives of the placement:
    // there are no more of them than the position accessors the primitives name hold (each
    // counted once, however many primitives share it).
    std::vector<int> positionAccessors;
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
        auto position = primitive.attributes.find("POSITION");
        if (position != primitive.attributes.end() && validIndex(position->second, gltf_.accessors.size()))
            positionAccessors.push_back(position->second);
    }
    std::sort(positionAccessors.begin(), positionAccessors.end());
    positionAccessors.erase(std::unique(positionAccessors.begin(), positionAccessors.end()), positionAccessors.end());
    std::size_t positionsHeld = 0;
    for (const int accessor : positionAccessors)
        positionsHeld += elementsHeld(gltf_.accessors[static_cast<std::size_t>(accessor)]);
    {
        PositionNumbers vertexMap(positionsHeld);
        placed_.positions.reserve(positionsHeld);
        for (const tinygltf::Primitive& primitive : mesh.primitives)
            addPrimitive(primitive, world, vertexMap);
    }
    makePlacedRecords();
}

void GltfReader::addPrimitive(const tinygltf::Primitive& primitive, const Matrix& world, PositionNumbers& vertexMap)
{
    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
        return;
    auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end() || !validIndex(position->second, gltf_.accessors.size()))
        return;
    const tinygltf::Accessor& positions = gltf_.accessors[static_cast<std::size_t>(position->second)];
    if (positions.type != TINYGLTF_TYPE_VEC3 || positions.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return;

    vertexOf_.clear();
    vertexOf_.reserve(elementsHeld(positions));
    std::size_t stride = 0;
    const unsigned char* first = accessorElements(positions, stride);
    constexpr std::size_t kAhead = 16; // positions whose table memory is asked for ahead of them
    for (std::size_t i = 0; i < positions.count; ++i) {
        const unsigned char* p = first != nullptr ? first + i * stride : accessorElement(positions, i);
        if (!p)
            return;
        float xyz[3];
        if (first != nullptr && i + kAhead < positions.count) {
            std::memcpy(xyz, first + (i + kAhead) * stride, sizeof xyz);
            vertexMap.prefetch(keyOf(xyz));
        }
        std::memcpy(xyz, p, sizeof xyz);
        const auto [number, added] = vertexMap.number(keyOf(xyz));
        if (added) {
            const double x = xyz[0], y = xyz[1], z = xyz[2];
            placed_.positions.push_back({world[0] * x + world[4] * y + world[8] * z + world[12],
                                         world[1] * x + world[5] * y + world[9] * z + world[13],
                                         world[2] * x + world[6] * y + world[10] * z + world[14]});
            if (!finitePosition(placed_.positions.back()))
                ++notFinite_;
        }
        vertexOf_.push_back(number);
    }
    positionCount_ = positions.count;

    // The texture coordinates of an accessor are read once for the placement; a primitive uses
    // those of its positions' numbers only.
    firstUv_ = placed_.uvs.size();
    uvCount_ = 0;
    auto texcoord = primitive.attributes.find("TEXCOORD_0");
    if (texcoord != primitive.attributes.end() && validIndex(texcoord->second, gltf_.accessors.size())) {
        auto [run, added] = uvRuns_.try_emplace(texcoord->second, firstUv_, 0);
        if (added) {
            readTexcoords(gltf_.accessors[static_cast<std::size_t>(texcoord->second)], placed_.uvs);
            run->second.second = placed_.uvs.size() - firstUv_;
        }
        firstUv_ = run->second.first;
        uvCount_ = std::min(run->second.second, positionCount_);
    }

    material_ = validIndex(primitive.material, gltf_.materials.size()) ? materialBase_ + primitive.material : -1;

    IndexList indices;
    if (primitive.indices < 0)
        indices.count = positionCount_;
    else if (!validIndex(primitive.indices, gltf_.accessors.size()) ||
             !indexList(gltf_.accessors[static_cast<std::size_t>(primitive.indices)], indices))
        return;
    const std::size_t n = indices.count;
    if (n < 3) {
        if (!shortList_)
            shortList_ = n;
        return;
    }
    const std::size_t triangles = mode == TINYGLTF_MODE_TRIANGLES ? n / 3 : n - 2;
    // A strip or fan makes a triangle of each index: the records are known to fit before the
    // list is expanded.
    if (!importRecordsFit(placedRecordBytes(triangles)))
        throw ImportBudgetExceeded();
    reserveRoom(placed_.corners, placed_.corners.size() + 3 * triangles);
    if (uvCount_ > 0 || !placed_.cornerUvs.empty()) {
        placed_.cornerUvs.resize(placed_.corners.size(), PlacedMesh::kNoUv);
        reserveRoom(placed_.cornerUvs, placed_.cornerUvs.size() + 3 * triangles);
    }
    if (placed_.materialRuns.empty() || placed_.materialRuns.back().second != material_)
        placed_.materialRuns.emplace_back(placed_.faceCount(), material_);
    if (primitive.indices < 0) {
        addTriangles(mode, n, [](std::size_t i) { return static_cast<std::uint32_t>(i); });
        return;
    }
    const unsigned char* const at = indices.first;
    const std::size_t step = indices.stride;
    switch (gltf_.accessors[static_cast<std::size_t>(primitive.indices)].componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        addTriangles(mode, n, [at, step](std::size_t i) { return std::uint32_t{at[i * step]}; });
        break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        addTriangles(mode, n, [at, step](std::size_t i) {
            std::uint16_t v;
            std::memcpy(&v, at + i * step, 2);
            return std::uint32_t{v};
        });
        break;
    default:
        addTriangles(mode, n, [at, step](std::size_t i) {
            std::uint32_t v;
            std::memcpy(&v, at + i * step, 4);
            return v;
        });
        break;
    }
}

} // namespace

bool jsonNestingWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::string decodePercentEscapes(const std::string& uri)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
            out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

LoaderGLTF::LoaderGLTF(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}

LoaderGLTF::~LoaderGLTF() = default;

int LoaderGLTF::load()
{
    if (!model)
        return kImportFailed;
    std::optional<std::size_t> shortList;
    try {
        tinygltf::TinyGLTF reader;
        reader.SetFsCallbacks({fileExists, expandFilePath, readWholeFile, writeWholeFile, nullptr});
        GltfPictures pictures;
        reader.SetImageLoader(loadImageData, &pictures);
        tinygltf::Model gltf;
        std::string error, warning;
        const std::string file = path.string();
        const bool binary = equalsIgnoringCase(getFileExtension(file), ".glb");
        // Read into the memory of the large working tables, which serves the reader's lists once
        // the parser has taken its copy.
        std::optional<FileBytes> bytes(std::in_place);
        if (!bytes->read(path, kMaxGltfFileBytes))
            return kImportFailed;
        // The JSON parser recurses once per level of nesting: deep text is refused before it.
        const std::string_view json = binary ? glbJson(bytes->view()) : bytes->view();
        if (!jsonNestingWithin(json, kMaxJsonDepth)) {
            noteLoadRefusal(refusal::kNestedTooDeep, {kMaxJsonDepth});
            return kImportFailed;
        }
        const std::string::size_type slash = file.find_last_of("/\\");
        const std::string baseDir = slash == std::string::npos ? std::string() : file.substr(0, slash);
        const bool loaded =
            binary ? reader.LoadBinaryFromMemory(&gltf, &error, &warning, reinterpret_cast<const unsigned char*>(bytes->data()),
                                                 static_cast<unsigned int>(bytes->size()), baseDir)
                   : reader.LoadASCIIFromString(&gltf, &error, &warning, bytes->data(), static_cast<unsigned int>(bytes->size()), baseDir);
        bytes.reset();
        if (!loaded)
            return kImportFailed;
        const auto& required = gltf.extensionsRequired;
        if (std::find(required.begin(), required.end(), "KHR_draco_mesh_compression") != required.end()) {
            coreUi().message(0, "Error: Draco-compressed glTF files are not supported.", MsgButtons::Ok, MsgIcon::Error);
            return kImportReported;
        }
        GltfReader converter(gltf, pictures, *model, getDirectoryPart(file), maxRecords);
        converter.readMaterials();
        converter.walkScene();
        if (converter.tooLarge())
            return kImportFailed;
        shortList = converter.shortList();
        if (!pictures.messages.empty())
            coreUi().message(0, pictures.messages, MsgButtons::Ok, MsgIcon::Warning);
    } catch (const std::exception&) {
        // Out of memory, or a container the parser checks by throwing.
        return kImportFailed;
    }
    for (const CModelObject* object : model->objects)
        if (!object->faces.empty())
            return kImportLoaded;
    // A list too short for a triangle is left out where other lists give faces; alone, it is
    // why nothing could be opened.
    if (shortList)
        noteLoadRefusal(refusal::kTooFewCorners, {static_cast<unsigned long long>(*shortList)});
    return kImportFailed;
}

int loadGLTF(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    LoaderGLTF loader(path, document->model);
    return loader.load();
}
