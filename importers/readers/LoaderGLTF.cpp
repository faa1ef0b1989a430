#include "importers/readers/LoaderGLTF.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/paths/PathUtils.h"
#include "core/pictures/ImageCodec.h"
#include "core/pictures/RGBImage.h"
#include "core/records/FlatTable.h"
#include "core/records/RecordPool.h"
#include "importers/files/FileBytes.h"
#include "importers/files/ModelPaths.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/LoaderResults.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/MeshRecords.h"
#include "importers/run/ImportBudget.h"
#include "platform/FileAccess.h"
#include "platform/Format.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"

namespace {

using Matrix = std::array<double, 16>; // column-major, as glTF stores it

// The messages of this reader (string numbers).
constexpr int kOtherGltfVersion = 770;        // "%s" the version the file gives
constexpr int kReaderReason = 771;            // "%s" why the glTF parser refused the file
constexpr int kUnreadDataFile = 983;          // "%s" a buffer file the parser could not read, "%s" why
constexpr int kOnlyPointsAndLines = 772;
constexpr int kRequiredExtension = 773;       // "%s" the extension
constexpr int kPictureFormatUnreadable = 774; // "%s" the picture, "%s" its format
constexpr int kSparseIndexOutside = 910;      // "%d" the accessor, "%d" the element, "%d" the elements it has
constexpr int kSparseOutsideBuffers = 911;    // "%d" the accessor
constexpr int kSparseIndexType = 912;         // "%d" the accessor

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

// The files the parser asked for and could not have, with why, in the order asked (the path
// beside the model comes first), so that a refusal for want of one names the reason in the
// interface language.
struct UnreadFiles {
    std::vector<std::pair<std::string, std::string>> pathsAndReasons;
    void note(const std::string& path, int error)
    {
        if (pathsAndReasons.size() < kMaxNotedFiles)
            pathsAndReasons.emplace_back(path, openFailureReason(error, kMaxGltfFileBytes));
    }
    static constexpr std::size_t kMaxNotedFiles = 64;
};

// tinygltf's test of whether a file exists: whether it is a regular file this reader may read
// (within kMaxGltfFileBytes), noting why when it is not. More than whether the path names
// anything, which is what fileExists (core/paths/PathUtils.h) tells.
bool isReadableGltfFile(const std::string& path, void* user)
{
    if (isReadableRegularFile(path, kMaxGltfFileBytes))
        return true;
    std::uint64_t size = 0;
    const int fd = openRegularFileDescriptor(path, kMaxGltfFileBytes, &size);
    if (fd >= 0)
        ::close(fd); // readable after all (changed in between): the read that follows tells
    else if (user)
        static_cast<UnreadFiles*>(user)->note(path, errno);
    return false;
}

std::string expandFilePath(const std::string& path, void*)
{
    return path;
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user)
{
    std::uint64_t size = 0;
    std::FILE* file = openRegularFile(path, kMaxGltfFileBytes, &size);
    if (!file) {
        if (user)
            static_cast<UnreadFiles*>(user)->note(path, errno);
        if (err)
            *err = "cannot open the file";
        return false;
    }
    out->resize(static_cast<std::size_t>(size));
    const bool complete = size == 0 || std::fread(out->data(), 1, out->size(), file) == out->size();
    if (!complete && user)
        static_cast<UnreadFiles*>(user)->note(path, std::ferror(file) ? errno : EIO);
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
    // Pictures stored in a format no picture reader here knows, by index: the format's name.
    // They are named when a material needs them (a texture may well offer a fallback).
    std::map<int, std::string> unreadableFormats;
    std::string messages; // why pictures were left out or downsampled, one line each
    // Files of pictures found nowhere, as the file names them.
    std::vector<std::string> missing;
    // The files of pictures found elsewhere than where the file names them, by index.
    std::map<int, std::string> foundElsewhere;

    void note(const std::string& line)
    {
        if (!messages.empty())
            messages += "\n";
        messages += line;
    }
};

// The name of the picture format the bytes (or else the MIME type) say, for formats glTF files
// carry through extensions; empty for any other.
std::string extensionPictureFormat(std::span<const std::uint8_t> bytes, const std::string& mimeType)
{
    auto startsWith = [&](std::size_t at, std::string_view magic) {
        return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
    };
    if (startsWith(0, "RIFF") && startsWith(8, "WEBP"))
        return "WebP";
    if (startsWith(0, "\xABKTX 20\xBB\r\n\x1A\n"))
        return "KTX2";
    if (startsWith(0, "DDS "))
        return "DDS";
    if (startsWith(4, "ftypavif"))
        return "AVIF";
    static const std::pair<std::string_view, std::string_view> kByMimeType[] = {
        {"image/webp", "WebP"}, {"image/ktx2", "KTX2"}, {"image/vnd-ms.dds", "DDS"}, {"image/avif", "AVIF"}};
    for (const auto& [type, name] : kByMimeType)
        if (mimeType == type)
            return std::string(name);
    return {};
}

// The lines of the picture message: "%s" a picture left out and "%s" why; "number %d", a picture
// named by its place in the file; "%s" a picture downsampled from "%d x %d" to "%d x %d".
constexpr int kPictureLeftOut = 972;
constexpr int kPictureByNumber = 973;
constexpr int kPictureDownsampled = 981;

// How a picture is named in messages: its name, else its file, else its place in the file.
std::string pictureName(const tinygltf::Image& image, int index)
{
    if (!image.name.empty())
        return "\"" + image.name + "\"";
    if (!image.uri.empty() && image.uri.compare(0, 5, "data:") != 0)
        return "\"" + decodePercentEscapes(image.uri) + "\"";
    return formatString(kPictureByNumber, {index});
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
    const std::span<const std::uint8_t> data(bytes, static_cast<std::size_t>(size));
    DecodedPicture decoded = decodePictureBytes(data, hint, limits);
    if (decoded.status == ImageLoadStatus::Refused) {
        pictures->note(decoded.reason);
        return true;
    }
    if (decoded.status == ImageLoadStatus::CannotOpen) {
        if (std::string format = extensionPictureFormat(data, image->mimeType); !format.empty()) {
            pictures->unreadableFormats[index] = std::move(format);
            return true;
        }
    }
    if (decoded.status != ImageLoadStatus::Ok) {
        // A picture that does not decode only leaves its image empty, as a missing one does.
        pictures->note(formatString(kPictureLeftOut, {name, decoded.reason}));
        return true;
    }
    if (decoded.downsampled)
        pictures->note(formatString(kPictureDownsampled, {name, decoded.sourceWidth, decoded.sourceHeight,
                                                          decoded.image->width, decoded.image->height}));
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

// How a material's base-colour texture maps texture coordinates: the set it takes and the
// transform its texture applies to them, u' = m0 u + m1 v + m2, v' = m3 u + m4 v + m5.
struct TextureMapping {
    int set = 0;
    bool transformed = false;
    std::array<double, 6> m{1, 0, 0, 0, 1, 0};

    std::pair<double, double> apply(const std::pair<double, double>& uv) const
    {
        return {m[0] * uv.first + m[1] * uv.second + m[2], m[3] * uv.first + m[4] * uv.second + m[5]};
    }
    bool plain() const { return set == 0 && !transformed; }
};

// The mapping of a material without a texture, or whose texture takes the first set as it is.
constexpr TextureMapping kPlainMapping{};

// One primitive conversion of one mesh instance.
class GltfReader {
public:
    GltfReader(const tinygltf::Model& gltf, GltfPictures& pictures, CModel& model, std::string folder,
               std::uint64_t maxRecords)
        : gltf_(gltf), pictures_(pictures), model_(model), folder_(std::move(folder)), maxRecords_(maxRecords),
          quantized_(std::find(gltf.extensionsUsed.begin(), gltf.extensionsUsed.end(), "KHR_mesh_quantization") !=
                     gltf.extensionsUsed.end())
    {
    }

    void readMaterials();
    void walkScene();
    // True when the file was refused, its reason noted: the scene would place more records than
    // the reader accepts, or the sparse values of an accessor it reads are damaged.
    bool refused() const { return refused_; }
    // Notes why the file (which says it is of glTF `version`) gave no face.
    void noteWhyNoFace(const std::string& version) const;

private:
    void readBaseColourTexture(const tinygltf::Material& source, CMaterial& material);
    // True for a picture in a file of its own (named by a URI that holds no data).
    static bool isPictureFile(const tinygltf::Image& image);
    // Decodes the picture of a file the parser did not find where the URI names it, when the
    // picture finder finds it elsewhere (in another letter case, beside the model); a picture
    // found nowhere is noted as missing.
    void findPictureFile(const tinygltf::Image& image, int index);
    // Places the meshes of the node's tree (a node is never entered again below itself).
    void walkNode(int node);
    // Vertices and corners one placement of the mesh may make, at most.
    std::uint64_t meshRecords(const tinygltf::Mesh& mesh) const;
    // Places the mesh when its records stay within what the reader accepts in all; otherwise
    // notes why and marks the file refused (false), as damaged sparse values do.
    bool placeMesh(const tinygltf::Mesh& mesh, const Matrix& world, const std::string& name);
    // The bytes appendMeshRecords will charge for the placement read so far with `triangles` more.
    std::uint64_t placedRecordBytes(std::uint64_t triangles) const;
    void addPrimitive(const tinygltf::Mesh& mesh, const Matrix& world, const std::string& name);
    void addPrimitive(const tinygltf::Primitive& primitive, const Matrix& world, PositionNumbers& vertexMap);
    // Numbers the primitive's positions (stored as `stored` reads them) into the placement's
    // vertices; false when an element does not lie in its buffer (the positions before it stay).
    // The elements lie from `first` on, `stride` bytes apart; with no `first`, each is found on its own.
    template <typename Stored>
    bool placePositions(const tinygltf::Accessor& positions, const unsigned char* first, std::size_t stride,
                        const Stored& stored, const Matrix& world, PositionNumbers& vertexMap);
    bool placePositions(const tinygltf::Accessor& positions, const Matrix& world, PositionNumbers& vertexMap);
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Makes the records of the placement read so far (see PlacedMesh).
    void makePlacedRecords();
    const unsigned char* accessorElement(const tinygltf::Accessor& accessor, std::size_t i) const;
    // Where element i of the accessor lies, for every i below its count: element i at
    // first + i * stride. Null when some element does not lie in its buffer (or there is none).
    const unsigned char* accessorElements(const tinygltf::Accessor& accessor, std::size_t& stride) const;
    // The elements of an accessor with sparse values or without a buffer view, put together in
    // dense_ one after the other (`stride` apart): its elements where its buffer view has them,
    // zeros without one, then its sparse values in place of those they replace. dense_ holds them
    // until the next accessor is put together. Null when an element does not lie in its buffer,
    // or when the sparse values are damaged (the file is then refused, its reason noted).
    const unsigned char* denseElements(const tinygltf::Accessor& accessor, std::size_t& stride);
    // Puts the accessor's sparse values over its elements in dense_ (`element` bytes each); false
    // with the reason noted when they do not lie in their buffers or name an element the accessor
    // does not have.
    bool applySparseValues(const tinygltf::Accessor& accessor, std::size_t element);
    // Where `count` elements of `size` bytes lie packed from `byteOffset` in the buffer view (as
    // sparse indices and values lie); null when they do not all lie within the view and its buffer.
    const unsigned char* packedElements(int viewIndex, int byteOffset, std::size_t count, std::size_t size) const;
    // The index list of the accessor; false when it is not a list of unsigned integers that all
    // lie in its buffer (an empty one is fine).
    bool indexList(const tinygltf::Accessor& accessor, IndexList& list);
    // Adds the triangles of a primitive of the given mode whose n corners give
    // index(0 .. n - 1) as position numbers.
    template <typename Index>
    void addTriangles(int mode, std::size_t n, Index index);
    bool readTexcoords(const tinygltf::Accessor& accessor, std::vector<std::pair<double, double>>& list);
    // The picture a texture shows: its own source, else the source an extension gives it.
    int textureSource(const tinygltf::Texture& texture) const;
    // Elements of the accessor that its buffer can hold at most (bounds reservations).
    std::size_t elementsHeld(const tinygltf::Accessor& accessor) const;
    // Elements the accessor gives, as many as its buffer holds at most, and all of them without a
    // buffer view (zeros but for its sparse values), up to the records the reader accepts.
    std::uint64_t elementsGiven(const tinygltf::Accessor& accessor) const;

    const tinygltf::Model& gltf_;
    GltfPictures& pictures_;
    CModel& model_;
    const std::string folder_;
    // Vertices and corners all placed mesh instances together may hold, and how often nodes may
    // be placed (nodes may list the same children many times over).
    const std::uint64_t maxRecords_;
    std::uint64_t nodesPlaced_ = 0;
    // The file stores attributes as integers that are not fractions of their range.
    const bool quantized_;
    int materialBase_ = 0;
    // Of each glTF material, in file order; empty while every mapping is plain.
    std::vector<TextureMapping> mappings_;
    bool pointsOrLines_ = false; // a primitive of points or lines was left out
    std::vector<char> onPath_;
    std::map<int, const CMaterial*> imageUsers_; // picture index -> the first material showing it
    std::uint64_t recordsPlaced_ = 0;
    bool refused_ = false;
    std::optional<std::size_t> shortList_;
    // The elements of the accessor with sparse values or without a buffer view being read.
    WorkList<unsigned char> dense_;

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
    // The texture coordinates of each accessor read for the placement (with the glTF material
    // whose texture transform they took, or -1): where they start in placed_.uvs and how many
    // there are (primitives sharing both share them).
    std::map<std::pair<int, int>, std::pair<std::size_t, std::size_t>> uvRuns_;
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

std::uint64_t GltfReader::elementsGiven(const tinygltf::Accessor& accessor) const
{
    if (accessor.bufferView < 0)
        return std::min<std::uint64_t>(accessor.count, maxRecords_);
    return elementsHeld(accessor);
}

// True when the accessor's elements are not all where its buffer view has them: it has sparse
// values, or no buffer view.
bool putTogether(const tinygltf::Accessor& accessor)
{
    return accessor.sparse.isSparse || accessor.bufferView < 0;
}

const unsigned char* GltfReader::packedElements(int viewIndex, int byteOffset, std::size_t count, std::size_t size) const
{
    if (!validIndex(viewIndex, gltf_.bufferViews.size()) || byteOffset < 0 || size == 0)
        return nullptr;
    const tinygltf::BufferView& view = gltf_.bufferViews[static_cast<std::size_t>(viewIndex)];
    if (!validIndex(view.buffer, gltf_.buffers.size()))
        return nullptr;
    const std::vector<unsigned char>& data = gltf_.buffers[static_cast<std::size_t>(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        return nullptr;
    const auto offset = static_cast<std::size_t>(byteOffset);
    if (offset > view.byteLength || count > (view.byteLength - offset) / size)
        return nullptr;
    return data.data() + view.byteOffset + offset;
}

const unsigned char* GltfReader::denseElements(const tinygltf::Accessor& accessor, std::size_t& stride)
{
    const std::size_t element = componentBytes(accessor.componentType) * componentCount(accessor.type);
    if (element == 0 || accessor.count == 0)
        return nullptr;
    // Elements without a buffer view take no room in the file: they are made only within the
    // records a file of its size may make.
    const std::uint64_t bytes = accessor.count > UINT64_MAX / element ? UINT64_MAX : std::uint64_t{accessor.count} * element;
    if (!importRecordsFit(bytes) || bytes > dense_.max_size())
        throw ImportBudgetExceeded();
    stride = element;
    if (accessor.bufferView < 0) {
        dense_.assign(accessor.count * element, 0);
    } else {
        std::size_t baseStride = 0;
        const unsigned char* base = accessorElements(accessor, baseStride);
        if (!base)
            return nullptr;
        dense_.resize(accessor.count * element);
        for (std::size_t i = 0; i < accessor.count; ++i)
            std::memcpy(dense_.data() + i * element, base + i * baseStride, element);
    }
    if (accessor.sparse.isSparse && !applySparseValues(accessor, element)) {
        refused_ = true;
        return nullptr;
    }
    return dense_.data();
}

bool GltfReader::applySparseValues(const tinygltf::Accessor& accessor, std::size_t element)
{
    const auto& sparse = accessor.sparse;
    const int number = static_cast<int>(&accessor - gltf_.accessors.data());
    const int indexType = sparse.indices.componentType;
    const std::size_t indexBytes = indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                                   : indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                                   : indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                                         : 0;
    if (indexBytes == 0) {
        noteLoadRefusal(kSparseIndexType, {number});
        return false;
    }
    if (sparse.count <= 0) {
        if (sparse.count == 0)
            return true;
        noteLoadRefusal(kSparseOutsideBuffers, {number});
        return false;
    }
    const auto count = static_cast<std::size_t>(sparse.count);
    const unsigned char* indices = packedElements(sparse.indices.bufferView, sparse.indices.byteOffset, count, indexBytes);
    const unsigned char* values = packedElements(sparse.values.bufferView, sparse.values.byteOffset, count, element);
    if (!indices || !values) {
        noteLoadRefusal(kSparseOutsideBuffers, {number});
        return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t index = 0;
        if (indexBytes == 1) {
            index = indices[k];
        } else if (indexBytes == 2) {
            std::uint16_t v;
            std::memcpy(&v, indices + 2 * k, 2);
            index = v;
        } else {
            std::memcpy(&index, indices + 4 * k, 4);
        }
        if (index >= accessor.count) {
            noteLoadRefusal(kSparseIndexOutside, {number, static_cast<unsigned long long>(index),
                                                  static_cast<unsigned long long>(accessor.count)});
            return false;
        }
        std::memcpy(dense_.data() + std::size_t{index} * element, values + k * element, element);
    }
    return true;
}

bool GltfReader::indexList(const tinygltf::Accessor& accessor, IndexList& list)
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
    list.first = putTogether(accessor) ? denseElements(accessor, list.stride) : accessorElements(accessor, list.stride);
    list.count = accessor.count;
    return list.first != nullptr;
}

// An integer component as the fraction of its range it stands for (signed ones at least -1).
template <typename Component>
double fractionOfRange(Component stored)
{
    constexpr double kMost = std::numeric_limits<Component>::max();
    if constexpr (std::is_signed_v<Component>)
        return std::max(stored / kMost, -1.0);
    else
        return stored / kMost;
}

template <typename Component>
std::pair<double, double> integerPair(const unsigned char* p, bool normalized)
{
    Component v[2];
    std::memcpy(v, p, sizeof v);
    if (normalized)
        return {fractionOfRange(v[0]), fractionOfRange(v[1])};
    return {v[0], v[1]};
}

bool GltfReader::readTexcoords(const tinygltf::Accessor& accessor, std::vector<std::pair<double, double>>& list)
{
    if (accessor.type != TINYGLTF_TYPE_VEC2)
        return false;
    // Integers stand for fractions of their range; only a file using quantization may store
    // integers taken as they are, and says so by leaving "normalized" off.
    const bool normalized = accessor.normalized || !quantized_;
    // Elements put together lie one after the other; others are found each on its own.
    std::size_t stride = 0;
    const unsigned char* first = nullptr;
    if (putTogether(accessor) && !(first = denseElements(accessor, stride)))
        return false;
    list.reserve(elementsHeld(accessor));
    for (std::size_t i = 0; i < accessor.count; ++i) {
        const unsigned char* p = first ? first + i * stride : accessorElement(accessor, i);
        if (!p)
            return false;
        switch (accessor.componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: list.push_back(integerPair<std::int8_t>(p, normalized)); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: list.push_back(integerPair<std::uint8_t>(p, normalized)); break;
        case TINYGLTF_COMPONENT_TYPE_SHORT: list.push_back(integerPair<std::int16_t>(p, normalized)); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: list.push_back(integerPair<std::uint16_t>(p, normalized)); break;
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

// The numbers of a JSON array of exactly `out.size()` finite numbers; false (out unchanged) otherwise.
template <std::size_t N>
bool readNumbers(const tinygltf::Value& object, const char* key, std::array<double, N>& out)
{
    if (!object.Has(key))
        return false;
    const tinygltf::Value& list = object.Get(key);
    if (!list.IsArray() || list.ArrayLen() != N)
        return false;
    std::array<double, N> read{};
    for (std::size_t k = 0; k < N; ++k) {
        const tinygltf::Value& item = list.Get(static_cast<int>(k));
        if (!item.IsNumber() || !std::isfinite(item.GetNumberAsDouble()))
            return false;
        read[k] = item.GetNumberAsDouble();
    }
    out = read;
    return true;
}

// The set and transform of a texture reference: its "texCoord", and the offset, rotation, scale
// and set of its KHR_texture_transform (uv' = T R S uv, R turning by the rotation in radians
// from u towards -v: u' = cos u + sin v, v' = -sin u + cos v).
TextureMapping textureMapping(const tinygltf::TextureInfo& texture)
{
    TextureMapping mapping;
    mapping.set = texture.texCoord;
    if (texture.extensions.empty())
        return mapping;
    const auto extension = texture.extensions.find("KHR_texture_transform");
    if (extension == texture.extensions.end() || !extension->second.IsObject())
        return mapping;
    const tinygltf::Value& transform = extension->second;
    std::array<double, 2> offset{0, 0}, scale{1, 1};
    std::array<double, 1> rotation{0};
    readNumbers(transform, "offset", offset);
    readNumbers(transform, "scale", scale);
    if (transform.Has("rotation") && transform.Get("rotation").IsNumber() &&
        std::isfinite(transform.Get("rotation").GetNumberAsDouble()))
        rotation[0] = transform.Get("rotation").GetNumberAsDouble();
    if (transform.Has("texCoord") && transform.Get("texCoord").IsInt())
        mapping.set = transform.Get("texCoord").GetNumberAsInt();
    const double c = std::cos(rotation[0]), s = std::sin(rotation[0]);
    mapping.m = {scale[0] * c, scale[1] * s, offset[0], -scale[0] * s, scale[1] * c, offset[1]};
    mapping.transformed = mapping.m != TextureMapping().m;
    return mapping;
}

// Extensions that give a texture its picture in a format of their own.
constexpr const char* kPictureExtensions[] = {"EXT_texture_webp", "KHR_texture_basisu", "MSFT_texture_dds", "EXT_texture_avif"};

int GltfReader::textureSource(const tinygltf::Texture& texture) const
{
    if (validIndex(texture.source, gltf_.images.size()))
        return texture.source;
    for (const char* name : kPictureExtensions) {
        const auto extension = texture.extensions.find(name);
        if (extension != texture.extensions.end() && extension->second.Has("source") &&
            extension->second.Get("source").IsInt())
            return extension->second.Get("source").GetNumberAsInt();
    }
    return -1;
}

void GltfReader::readBaseColourTexture(const tinygltf::Material& source, CMaterial& material)
{
    const int textureIndex = source.pbrMetallicRoughness.baseColorTexture.index;
    if (!validIndex(textureIndex, gltf_.textures.size()))
        return;
    const int imageIndex = textureSource(gltf_.textures[static_cast<std::size_t>(textureIndex)]);
    if (!validIndex(imageIndex, gltf_.images.size()))
        return;
    // A picture of several materials is converted for the first and shared by the others.
    auto [user, first] = imageUsers_.try_emplace(imageIndex, &material);
    if (!first) {
        shareMaterialTexture(*user->second, material);
        return;
    }
    const tinygltf::Image& image = gltf_.images[static_cast<std::size_t>(imageIndex)];
    // Decoded and charged to the budget once, by the image loader.
    auto decoded = pictures_.byIndex.find(imageIndex);
    if (decoded == pictures_.byIndex.end()) {
        if (const auto unreadable = pictures_.unreadableFormats.find(imageIndex); unreadable != pictures_.unreadableFormats.end())
            pictures_.note(formatString(kPictureFormatUnreadable, {pictureName(image, imageIndex), unreadable->second}));
        else if (isPictureFile(image))
            findPictureFile(image, imageIndex);
        decoded = pictures_.byIndex.find(imageIndex);
        if (decoded == pictures_.byIndex.end())
            return;
    }
    material.setTextureImage(decoded->second);
    if (const auto found = pictures_.foundElsewhere.find(imageIndex); found != pictures_.foundElsewhere.end()) {
        material.texturePath = found->second;
    } else if (!image.uri.empty() && image.uri.compare(0, 5, "data:") != 0) {
        const std::string file = uriFilePath(image.uri);
        material.texturePath = isAbsolutePath(file) ? file : folder_ + file;
    }
}

bool GltfReader::isPictureFile(const tinygltf::Image& image)
{
    return image.bufferView < 0 && !image.uri.empty() && image.uri.compare(0, 5, "data:") != 0;
}

void GltfReader::findPictureFile(const tinygltf::Image& image, int index)
{
    const std::string named = uriFilePath(image.uri);
    const std::string file = findTextureFile(named, folder_, folder_);
    if (file.empty()) {
        pictures_.missing.push_back(named);
        return;
    }
    FileBytes bytes;
    if (!bytes.read(file, kMaxGltfFileBytes)) {
        // Something that is no file to read stands there (a folder, a pipe, a device).
        pictures_.note(formatString(kPictureLeftOut, {pictureName(image, index), openFailureReason(errno, kMaxGltfFileBytes)}));
        return;
    }
    static_assert(kMaxGltfFileBytes <= static_cast<std::uint64_t>(INT_MAX), "a picture's size is handed on as an int");
    tinygltf::Image found = image;
    loadImageData(&found, index, nullptr, nullptr, 0, 0, reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()), &pictures_);
    pictures_.foundElsewhere[index] = file;
}

void GltfReader::readMaterials()
{
    materialBase_ = static_cast<int>(model_.materials.size());
    for (std::size_t m = 0; m < gltf_.materials.size(); ++m) {
        const tinygltf::Material& source = gltf_.materials[m];
        if (const TextureMapping mapping = textureMapping(source.pbrMetallicRoughness.baseColorTexture); !mapping.plain()) {
            mappings_.resize(gltf_.materials.size());
            mappings_[m] = mapping;
        }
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
        if (!refused_)
            walkNode(node);
}

std::uint64_t GltfReader::meshRecords(const tinygltf::Mesh& mesh) const
{
    std::uint64_t records = 0;
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
        auto position = primitive.attributes.find("POSITION");
        std::uint64_t positions = 0;
        if (position != primitive.attributes.end() && validIndex(position->second, gltf_.accessors.size()))
            positions = elementsGiven(gltf_.accessors[static_cast<std::size_t>(position->second)]);
        std::uint64_t corners = positions;
        if (validIndex(primitive.indices, gltf_.accessors.size()))
            corners = elementsGiven(gltf_.accessors[static_cast<std::size_t>(primitive.indices)]);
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
        refused_ = true;
        return false;
    }
    recordsPlaced_ += records;
    addPrimitive(mesh, world, name);
    return !refused_;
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
            refused_ = true;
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

// Positions stored as floats, read as they are.
struct FloatPositions {
    void read(const unsigned char* p, float stored[3]) const { std::memcpy(stored, p, 3 * sizeof(float)); }
    double coordinate(float stored) const { return stored; }
};

// Positions stored as integers, fractions of their range when normalized (signed ones at least
// -1), that the node transforms scale back. Each component is held exactly by a float.
struct IntegerPositions {
    int componentType;
    bool normalized;

    void read(const unsigned char* p, float stored[3]) const
    {
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: return readAs<std::int8_t>(p, stored);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return readAs<std::uint8_t>(p, stored);
        case TINYGLTF_COMPONENT_TYPE_SHORT: return readAs<std::int16_t>(p, stored);
        default: return readAs<std::uint16_t>(p, stored);
        }
    }
    double coordinate(float stored) const
    {
        if (!normalized)
            return stored;
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: return fractionOfRange(static_cast<std::int8_t>(stored));
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return fractionOfRange(static_cast<std::uint8_t>(stored));
        case TINYGLTF_COMPONENT_TYPE_SHORT: return fractionOfRange(static_cast<std::int16_t>(stored));
        default: return fractionOfRange(static_cast<std::uint16_t>(stored));
        }
    }

private:
    template <typename Component>
    static void readAs(const unsigned char* p, float stored[3])
    {
        Component c[3];
        std::memcpy(c, p, sizeof c);
        for (int k = 0; k < 3; ++k)
            stored[k] = static_cast<float>(c[k]);
    }
};

template <typename Stored>
bool GltfReader::placePositions(const tinygltf::Accessor& positions, const unsigned char* first, std::size_t stride,
                                const Stored& stored, const Matrix& world, PositionNumbers& vertexMap)
{
    vertexOf_.reserve(elementsHeld(positions));
    constexpr std::size_t kAhead = 16; // positions whose table memory is asked for ahead of them
    for (std::size_t i = 0; i < positions.count; ++i) {
        const unsigned char* p = first != nullptr ? first + i * stride : accessorElement(positions, i);
        if (!p)
            return false;
        float xyz[3];
        if (first != nullptr && i + kAhead < positions.count) {
            stored.read(first + (i + kAhead) * stride, xyz);
            vertexMap.prefetch(keyOf(xyz));
        }
        stored.read(p, xyz);
        const auto [number, added] = vertexMap.number(keyOf(xyz));
        if (added) {
            const double x = stored.coordinate(xyz[0]), y = stored.coordinate(xyz[1]), z = stored.coordinate(xyz[2]);
            placed_.positions.push_back({world[0] * x + world[4] * y + world[8] * z + world[12],
                                         world[1] * x + world[5] * y + world[9] * z + world[13],
                                         world[2] * x + world[6] * y + world[10] * z + world[14]});
            if (!finitePosition(placed_.positions.back()))
                ++notFinite_;
        }
        vertexOf_.push_back(number);
    }
    return true;
}

bool GltfReader::placePositions(const tinygltf::Accessor& positions, const Matrix& world, PositionNumbers& vertexMap)
{
    std::size_t stride = 0;
    const unsigned char* first = nullptr;
    if (putTogether(positions)) {
        if (!(first = denseElements(positions, stride)))
            return false;
    } else {
        first = accessorElements(positions, stride);
    }
    switch (positions.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return placePositions(positions, first, stride, FloatPositions{}, world, vertexMap);
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return placePositions(positions, first, stride, IntegerPositions{positions.componentType, positions.normalized},
                              world, vertexMap);
    default: return false;
    }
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
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            addPrimitive(primitive, world, vertexMap);
            if (refused_)
                return;
        }
    }
    makePlacedRecords();
}

void GltfReader::addPrimitive(const tinygltf::Primitive& primitive, const Matrix& world, PositionNumbers& vertexMap)
{
    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN) {
        pointsOrLines_ = true;
        return;
    }
    auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end() || !validIndex(position->second, gltf_.accessors.size()))
        return;
    const tinygltf::Accessor& positions = gltf_.accessors[static_cast<std::size_t>(position->second)];
    if (positions.type != TINYGLTF_TYPE_VEC3)
        return;
    vertexOf_.clear();
    if (!placePositions(positions, world, vertexMap))
        return;
    positionCount_ = positions.count;

    const bool hasMaterial = validIndex(primitive.material, gltf_.materials.size());
    material_ = hasMaterial ? materialBase_ + primitive.material : -1;
    const TextureMapping& mapping =
        hasMaterial && !mappings_.empty() ? mappings_[static_cast<std::size_t>(primitive.material)] : kPlainMapping;

    // The texture coordinates of an accessor are read once for the placement (once for each
    // texture transform applied to them); a primitive uses those of its positions' numbers only.
    firstUv_ = placed_.uvs.size();
    uvCount_ = 0;
    auto texcoord = mapping.set == 0 ? primitive.attributes.find("TEXCOORD_0")
                                     : primitive.attributes.find("TEXCOORD_" + std::to_string(mapping.set));
    if (texcoord != primitive.attributes.end() && validIndex(texcoord->second, gltf_.accessors.size())) {
        const std::pair<int, int> key{texcoord->second, mapping.transformed ? primitive.material : -1};
        auto [run, added] = uvRuns_.try_emplace(key, firstUv_, 0);
        if (added) {
            readTexcoords(gltf_.accessors[static_cast<std::size_t>(texcoord->second)], placed_.uvs);
            if (refused_)
                return;
            if (mapping.transformed)
                for (std::size_t k = firstUv_; k < placed_.uvs.size(); ++k)
                    placed_.uvs[k] = mapping.apply(placed_.uvs[k]);
            run->second.second = placed_.uvs.size() - firstUv_;
        }
        firstUv_ = run->second.first;
        uvCount_ = std::min(run->second.second, positionCount_);
    }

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
    recordpool::reserveGrowing(placed_.corners, placed_.corners.size() + 3 * triangles);
    if (uvCount_ > 0 || !placed_.cornerUvs.empty()) {
        placed_.cornerUvs.resize(placed_.corners.size(), PlacedMesh::kNoUv);
        recordpool::reserveGrowing(placed_.cornerUvs, placed_.cornerUvs.size() + 3 * triangles);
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

// Longest text of the parser shown in a message.
constexpr std::size_t kMaxReasonBytes = 300;

// Text from the file or its parser as a message shows it: at most `most` bytes (cut at a whole
// character), control characters but line breaks as spaces, bytes that are no UTF-8 as "?",
// without the line breaks it ends with.
std::string shownText(std::string_view text, std::size_t most)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length > 1 && (i + length > text.size() || !isValidUtf8(text.substr(i, length))))
            length = 0;
        const std::string piece = length == 0 ? "?" : length > 1 ? std::string(text.substr(i, length))
                                              : lead == '\n' || (lead >= 0x20 && lead != 0x7F) ? std::string(1, text[i]) : " ";
        if (shown.size() + piece.size() > most) {
            shown += "...";
            break;
        }
        shown += piece;
        i += std::max<std::size_t>(length, 1);
    }
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' '))
        shown.pop_back();
    return shown;
}

// The version a binary glTF container gives in its header, when it is not 2; empty otherwise.
std::string otherGlbVersion(std::string_view bytes)
{
    if (bytes.size() < 8 || bytes.substr(0, 4) != "glTF")
        return {};
    std::uint32_t version;
    std::memcpy(&version, bytes.data() + 4, 4);
    return version == 2 ? std::string() : std::to_string(version);
}

// What the JSON text declares of itself, read when the parser refused it: the version its
// "asset" gives (a text or a number, as shown in messages; empty when there is none) and the
// extensions it requires.
struct Declarations {
    std::string version;
    std::vector<std::string> required;
};

Declarations declarations(std::string_view text)
{
    Declarations declared;
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!document.is_object())
        return declared;
    if (const auto asset = document.find("asset"); asset != document.end() && asset->is_object()) {
        if (const auto version = asset->find("version"); version != asset->end()) {
            if (version->is_string())
                declared.version = shownText(version->get<std::string>(), 20);
            else if (version->is_number())
                declared.version = version->dump();
        }
    }
    if (const auto required = document.find("extensionsRequired"); required != document.end() && required->is_array())
        for (const nlohmann::json& name : *required)
            if (name.is_string())
                declared.required.push_back(name.get<std::string>());
    return declared;
}

// True when the version is one this reader reads (2.x), or unknown.
bool readableVersion(const std::string& version)
{
    return version.empty() || version.substr(0, version.find('.')) == "2";
}

// Extensions a file may require that this reader takes into account: those whose data it reads,
// those giving pictures it reads or names, and those that only change shading, which it does not
// take from a file anyway.
bool knownExtension(const std::string& name)
{
    static constexpr std::string_view kKnown[] = {
        "EXT_lights_image_based", "EXT_texture_avif", "EXT_texture_webp", "KHR_lights_punctual",
        "KHR_mesh_quantization", "KHR_technique_webgl", "KHR_texture_basisu", "KHR_texture_transform",
        "KHR_xmp_json_ld", "MSFT_texture_dds"};
    return name.starts_with("KHR_materials_") || std::binary_search(std::begin(kKnown), std::end(kKnown), name);
}

// Refuses a file requiring an extension the reader cannot read: Draco compression with its own
// message (3), any other with a noted reason naming it (1). None when the reader can read them all.
std::optional<int> refuseRequiredExtensions(const std::vector<std::string>& required)
{
    if (std::find(required.begin(), required.end(), "KHR_draco_mesh_compression") != required.end()) {
        coreUi().message(0, "Error: Draco-compressed glTF files are not supported.", MsgButtons::Ok, MsgIcon::Error);
        return kImportReported;
    }
    for (const std::string& extension : required)
        if (!knownExtension(extension)) {
            noteLoadRefusal(kRequiredExtension, {shownText(extension, 100)});
            return kImportFailed;
        }
    return std::nullopt;
}

// Why the parser refused the JSON text: a file of another version of glTF, or requiring an
// extension the reader cannot read, is refused for that; any other for what the parser said.
int refuseUnparsedFile(std::string_view json, const std::string& parserError, const UnreadFiles& unread)
{
    const Declarations declared = declarations(json);
    if (!readableVersion(declared.version)) {
        noteLoadRefusal(kOtherGltfVersion, {declared.version});
        return kImportFailed;
    }
    if (const std::optional<int> refused = refuseRequiredExtensions(declared.required))
        return *refused;
    // A file the parser names in its refusal and could not read is told with our own reason.
    for (const auto& [unreadPath, why] : unread.pathsAndReasons) {
        const std::string name = std::filesystem::path(unreadPath).filename().string();
        if (!name.empty() && parserError.find(name) != std::string::npos) {
            noteLoadRefusal(kUnreadDataFile, {shownText(unreadPath, kMaxReasonBytes), why});
            return kImportFailed;
        }
    }
    if (std::string reason = shownText(parserError, kMaxReasonBytes); !reason.empty())
        noteLoadRefusal(kReaderReason, {reason});
    return kImportFailed;
}

void GltfReader::noteWhyNoFace(const std::string& version) const
{
    // A file of another version (whose parts the parser does not find), a list too short for a
    // triangle (left out where other lists give faces), meshes of points and lines only, or a
    // scene that places no mesh with triangles.
    if (!readableVersion(version))
        noteLoadRefusal(kOtherGltfVersion, {shownText(version, 20)});
    else if (shortList_)
        noteLoadRefusal(refusal::kTooFewCorners, {static_cast<unsigned long long>(*shortList_)});
    else if (pointsOrLines_)
        noteLoadRefusal(kOnlyPointsAndLines);
    else
        noteLoadRefusal(refusal::kNoFacePlaced);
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

LoaderGLTF::LoaderGLTF(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}

LoaderGLTF::~LoaderGLTF() = default;

int LoaderGLTF::load()
{
    if (!model)
        return kImportFailed;
    try {
        tinygltf::TinyGLTF reader;
        UnreadFiles unread;
        reader.SetFsCallbacks({isReadableGltfFile, expandFilePath, readWholeFile, writeWholeFile, &unread});
        GltfPictures pictures;
        reader.SetImageLoader(loadImageData, &pictures);
        tinygltf::Model gltf;
        std::string error, warning;
        const std::string file = path.string();
        const bool binary = equalsIgnoringCase(getFileExtension(file), ".glb");
        // Read into the memory of the large working tables, which serves the reader's lists once
        // the parser has taken its copy.
        std::optional<FileBytes> bytes(std::in_place);
        if (!(binary ? bytes->read(path, kMaxGltfFileBytes) : bytes->readText(path, kMaxGltfFileBytes)))
            return kImportFailed;
        if (binary) {
            if (std::string other = otherGlbVersion(bytes->view()); !other.empty()) {
                noteLoadRefusal(kOtherGltfVersion, {other});
                return kImportFailed;
            }
        }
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
        if (!loaded)
            return refuseUnparsedFile(json, error, unread);
        bytes.reset();
        if (const std::optional<int> refused = refuseRequiredExtensions(gltf.extensionsRequired))
            return *refused;
        GltfReader converter(gltf, pictures, *model, getDirectoryPart(file), maxRecords);
        converter.readMaterials();
        converter.walkScene();
        if (converter.refused())
            return kImportFailed;
        {
            // One message: why pictures were left out or downsampled, and those found nowhere.
            ImportTextures textures;
            textures.namePicturesFrom(file);
            if (!pictures.messages.empty())
                textures.note(pictures.messages);
            for (const std::string& named : pictures.missing)
                textures.noteMissing(named);
        }
        for (const CModelObject* object : model->objects)
            if (!object->faces.empty())
                return kImportLoaded;
        converter.noteWhyNoFace(gltf.asset.version);
        return kImportFailed;
    } catch (const std::exception&) {
        // Out of memory, or a container the parser checks by throwing.
        return kImportFailed;
    }
}

int loadGLTF(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    LoaderGLTF loader(path, document->model);
    return loader.load();
}
