/*
 * Turns a big-endian scene file into model objects, materials and edge records. After the version
 * word, read() walks a tree of groups whose matrices pile up on stack_, and each mesh found there
 * is placed by the top matrix and made twice, once plain and once mirrored. The mirrored objects
 * go again when the word after the tree asks for it, and the name table, read last, names objects
 * through the indices gathered on the way. The format is sequential, so even unused fields must be
 * consumed at their exact size and in order.
 */
#include "importers/readers/Loader6KS.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pictures/RGBImage.h"
#include "importers/names/NameEncoding.h"
#include "importers/readers/LoaderResults.h"
#include "importers/readers/RokinfoEdges.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/ImportedFaces.h"
#include "importers/records/MeshRecords.h"
#include "importers/run/LoadProgress.h"

namespace {

// readGroup calls itself for each nested group, so this bounds the call stack a file can use. The
// root has depth 0; a group at depth 257 throws kBadFormat.
constexpr int kMaxGroupDepth = 256;
constexpr int kLargestTextureSide = 32768;

// Bytes each record takes at least (extension blocks and optional parts not counted).
constexpr std::uint64_t kVertexBytes = 80;
// The fixed part readEdge takes: six 4-byte words, a 24-byte skip and a 4-byte skip. The further 4
// bytes of versions below 0 are not counted, as this must stay a lower bound.
constexpr std::uint64_t kEdgeBytes = 52;
constexpr std::uint64_t kTriangleBytes = 36;
constexpr std::uint64_t kMaterialBytes = 92;
// Just the type word, since a child of an unknown type takes nothing more.
constexpr std::uint64_t kChildBytes = 4;

// Nearest-neighbour copy of a w x h image onto side x side: pixel (x, y) takes (x w / side, y h / side).
std::unique_ptr<CRGBImage> resampleSquare(const CRGBImage& source, int side)
{
    auto out = std::make_unique<CRGBImage>(side, side);
    for (int y = 0; y < side; ++y) {
        // The product is made in 64 bits and the division rounds down, so the source row stays
        // below height. With height 100 and side 128, row 127 takes 12700 / 128 = 99.
        const int sy = static_cast<int>(static_cast<std::int64_t>(y) * source.height / side);
        for (int x = 0; x < side; ++x) {
            const int sx = static_cast<int>(static_cast<std::int64_t>(x) * source.width / side);
            std::copy_n(source.pixel(sx, sy), 3, out->pixel(x, y));
        }
    }
    return out;
}

} // namespace

// Finds, for each dimension, the first power of two from 64 up that is larger, and takes the
// greater of the two as the square's side, capped at maxSide. A 100 x 300 picture gives 128 and
// 512, so side is 512, or 256 when maxSide is 256. Use side when the result is true; otherwise the
// picture keeps its own size, as it also does for a maxSide of 0.
bool sixksTextureSize(int w, int h, int maxSide, int& side)
{
    bool resample = true;
    int targetW = 0, targetH = 0;
    for (int p = 64; p <= kLargestTextureSide; p *= 2) {
        if (w == p)
            resample = false;
        else if (w < p && targetW == 0)
            targetW = p;
        if (h == p)
            resample = false;
        else if (h < p && targetH == 0)
            targetH = p;
    }
    side = std::max(targetW, targetH);
    if (maxSide < side) {
        side = maxSide;
        resample = true;
    }
    return resample && side > 0;
}

Loader6KS::Loader6KS(std::filesystem::path path, CModel* model) : path_(std::move(path)), model_(model)
{
    // Must be set before the first number is read, the version word included.
    littleEndian = false;
}

Loader6KS::~Loader6KS() = default;

// Multiplies local by parent, row-major. Points are row vectors with the translation in elements
// 12 to 14, so a point passes through local first and parent second; swapping the arguments would
// misplace nested meshes.
Loader6KS::Matrix Loader6KS::composeMatrix(const Matrix& local, const Matrix& parent)
{
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += local[static_cast<std::size_t>(r * 4 + k)] * parent[static_cast<std::size_t>(k * 4 + c)];
            out[static_cast<std::size_t>(r * 4 + c)] = sum;
        }
    return out;
}

// The comparison comes before the addition, so an oversized length from the file throws instead of
// moving the position past the end.
void Loader6KS::skip(std::uint64_t bytes)
{
    if (bytes > bytesLeft())
        throw import_exception(import_exception::kShortRead);
    seek(tell() + bytes);
}

// Reads a list's length; zero and negative counts mean an empty list. Dividing the bytes left
// avoids an overflowing product: with 8000 bytes left and 80 per item, 100 passes and 101 throws.
// This also keeps the reserve() calls in readMesh within what the file could hold.
std::int64_t Loader6KS::readCount(std::uint64_t itemBytes)
{
    const std::int32_t count = readI32();
    if (count <= 0)
        return 0;
    if (static_cast<std::uint64_t>(count) > bytesLeft() / std::max<std::uint64_t>(itemBytes, 1))
        throw import_exception(import_exception::kShortRead);
    return count;
}

// Optional tail of a record, present in versions below -4 and carrying its own length. Other
// versions consume nothing here, so callers may call it after each record without testing the
// version, but leaving a call out shifts all later reads in the newer files.
void Loader6KS::readExtensionBlock()
{
    if (version_ >= -4)
        return;
    const std::int32_t n = readI32();
    if (n > 0)
        skip(static_cast<std::uint64_t>(n));
}

// Cancelling throws, which unwinds the nested readGroup calls straight to the handler in read().
void Loader6KS::updateProgress()
{
    if (progress_ && !progress_->updateFraction(tell(), fileSize()))
        throw import_exception(kImportCancelled);
}

int Loader6KS::read()
{
    clearRokinfoEdges();
    if (!model_ || !open(path_))
        return kImportFailed;
    int result = kImportLoaded;
    try {
        // A file under 4 bytes counts as having no version word and then fails at the first skip
        // in readScene.
        const std::int32_t first = fileSize() >= 4 ? readI32() : 0;
        if (first >= 0) {
            seek(0); // no version word: the scene starts at the first byte
            version_ = 0;
        } else if (first == -4 || first == -6) {
            // This return bypasses the close() at the end of the method, so the file is closed
            // here; the same goes for the branch below.
            close();
            showMessage(292, MsgButtons::Ok, MsgIcon::Warning);
            return kImportReported;
        } else if (first <= -100) {
            close();
            showMessage(295, MsgButtons::Ok, MsgIcon::Warning);
            return kImportReported;
        } else {
            version_ = first;
        }
        progress_ = std::make_unique<LoadProgress>();
        updateProgress();
        // Counts the materials of the meshes read so far; readMesh adds it to each triangle's
        // material number.
        materialBase_ = 0;
        readScene();
        if (version_ < -1) {
            readExtraRecords();
            readNameTable();
        }
        progress_->finishing();
    } catch (const import_exception& e) {
        // Nothing is rolled back: objects and materials made before the failure or cancel stay in
        // the model, mirror objects included if removeMirrorObjects has not run yet.
        result = e.code == kImportCancelled ? kImportCancelled : kImportFailed;
    } catch (const std::bad_alloc&) {
        result = kImportFailed;
    }
    close();
    return result;
}

void Loader6KS::readScene()
{
    skip(4);
    readGroup(0);
    skip(64);
    // The mode is stored after the tree, so it is unknown while meshes are read. That is why
    // readMesh makes every mirror object and the unwanted ones are removed here.
    mirrorMode_ = readI32();
    if (mirrorMode_ != 1)
        removeMirrorObjects();
    if (version_ < -1) {
        readI32();
        const std::int32_t namesFlag = readI32();
        // An odd positive flag announces the name table: 1 and 3 do, while 0, 2 and -1 do not.
        namesAnnounced_ = namesFlag > 0 && namesFlag % 2 == 1;
    }
    readExtensionBlock();
}

// Edge records and the name index refer to objects by pointer, so both are cleared of an object
// before it is deleted. Objects not in mirrors_, such as those in the model before this import,
// keep their order.
void Loader6KS::removeMirrorObjects()
{
    std::vector<CModelObject*> kept;
    for (CModelObject* object : model_->objects) {
        if (mirrors_.count(object)) {
            dropRokinfoEdgesOf(object);
            nameIndexOf_.erase(object);
            deleteModelObject(object);
        } else {
            kept.push_back(object);
        }
    }
    model_->objects = std::move(kept);
    mirrors_.clear();
}

// Fills local_ and nameIndex_, which hold only until the next header is read, so a caller must use
// them before it reads another node.
void Loader6KS::readNodeHeader()
{
    updateProgress();
    const std::int32_t id = readI32();
    for (double& value : local_)
        value = readDouble();
    // The stored value of the last element is read but replaced, so that composed matrices keep a
    // plain translation row.
    local_[15] = 1.0;
    readExtensionBlock();
    // The name index sits in the low 16 bits, offset by 2: id 65541 leaves 5, which gives index 3.
    // Remainders below 2, and negative ids, give index 0.
    const int remainder = id % 65536;
    nameIndex_ = remainder >= 2 ? remainder - 2 : 0;
}

void Loader6KS::readGroup(int depth)
{
    if (depth > kMaxGroupDepth)
        throw import_exception(import_exception::kBadFormat);
    updateProgress();
    readNodeHeader();
    const std::int64_t children = readCount(kChildBytes);
    // The stack holds matrices already composed with all outer groups, so a mesh needs just one
    // more multiplication by the top entry.
    stack_.push_back({stack_.empty() ? local_ : composeMatrix(local_, stack_.back().matrix), children, 0});
    for (std::int64_t i = 0; i < children; ++i) {
        updateProgress();
        // Counted before the child is read: when a nested group finishes as the last child, its
        // parent already shows as complete and can be popped in the same sweep.
        if (!stack_.empty())
            ++stack_.back().childrenRead;
        switch (readI32()) {
        // These nodes consist of a header alone. It overwrites local_, which does no harm because
        // the group's matrix is already on the stack.
        case 1:
        case 3: readNodeHeader(); break;
        case 2: readGroup(depth + 1); break;
        case 4: readMesh(false); break;
        case 6: readIgnoredMesh(); break;
        default: break;
        }
        // Runs after the child, so a last mesh still finds its group's matrix. One pass may close
        // several levels, and it also removes a nested group that had no children and so never
        // entered its own loop.
        while (!stack_.empty() && stack_.back().childrenRead == stack_.back().childCount)
            stack_.pop_back();
    }
    readExtensionBlock();
}

// Reads one mesh node in file order: vertices, edges, triangles, materials, then lists that are
// passed over. With ignore set, the same bytes are consumed but no objects are made, while
// materials are still added to the model.
void Loader6KS::readMesh(bool ignore)
{
    updateProgress();
    readNodeHeader();
    skip(4);
    readI32();
    skip(8);
    const Matrix world = stack_.empty() ? local_ : composeMatrix(local_, stack_.back().matrix);

    // The objects of an ignored mesh are never made: what they would receive is read and dropped.
    CModelObject* object = nullptr;
    CModelObject* mirror = nullptr;
    if (!ignore) {
        // Both objects join the model before their contents are read, and mirrors_ remembers which
        // one removeMirrorObjects may delete. They share a name index.
        object = appendNew(model_->objects, model_);
        mirror = appendNew(model_->objects, model_);
        mirrors_.insert(mirror);
        nameIndexOf_[object] = nameIndex_;
        nameIndexOf_[mirror] = nameIndex_;
    }

    // The mesh's vertices (placed, and for the mirror object mirrored) are made in one go once
    // all are read, before the edges, which read their positions.
    struct Points : NoFaces {
        std::vector<qvx::Vec3> positions;
        bool mirrored = false; // the mirror object's: x and -x swapped back
        std::size_t vertexCount() const { return positions.size(); }
        qvx::Vec3 position(std::size_t v) const
        {
            const qvx::Vec3& p = positions[v];
            return mirrored ? qvx::Vec3(-p.x, p.y, p.z) : p;
        }
    } points;
    const std::int64_t vertices = readCount(kVertexBytes);
    if (object)
        points.positions.reserve(static_cast<std::size_t>(vertices));
    for (std::int64_t i = 0; i < vertices; ++i) {
        updateProgress();
        readI32();
        const double x = readDouble(), y = readDouble(), z = readDouble();
        skip(28 + 24);
        readExtensionBlock();
        // Row vector times matrix: elements 12 to 14 are the translation.
        const double wx = x * world[0] + y * world[4] + z * world[8] + world[12];
        const double wy = x * world[1] + y * world[5] + z * world[9] + world[13];
        const double wz = x * world[2] + y * world[6] + z * world[10] + world[14];
        // Negating x and z is a half turn about the y axis, which keeps the handedness. A placed
        // point (1, 2, 3) becomes (-1, 2, -3) in the object and (1, 2, -3) in the mirror.
        if (object)
            points.positions.push_back(qvx::Vec3(-wx, wy, -wz));
    }
    if (object) {
        appendMeshRecords(*object, points);
        points.mirrored = true;
        appendMeshRecords(*mirror, points);
    }
    const std::size_t vertexCount = static_cast<std::size_t>(vertices);

    const std::int64_t edges = readCount(kEdgeBytes);
    for (std::int64_t i = 0; i < edges; ++i) {
        updateProgress();
        readEdge(object, mirror, vertexCount);
    }

    // The triangles kept are planned, then made in one go in the object and, turned round, in
    // its mirror: a triangle on a vertex the mesh does not have, or at a position that is not
    // finite (the same in both), is left out.
    struct Triangles {
        struct Planned {
            std::uint32_t corner[3];
            int material;
            double uv[3][2];
        };
        std::vector<Planned> planned;
        std::size_t base = 0; // vertex numbers of the mesh start here in its objects
        bool mirrored = false;
        // No vertices are added in this pass; the faces refer to those made above, through base.
        std::size_t vertexCount() const { return 0; }
        qvx::Vec3 position(std::size_t) const { return {}; }
        std::size_t faceCount() const { return planned.size(); }
        std::size_t firstCorner(std::size_t f) const { return 3 * f; }
        std::size_t cornerVertex(std::size_t c) const
        {
            // The mirror takes corners 2, 1, 0 in place of 0, 1, 2, because negating x reverses
            // the winding. finishCorner must use the same reversal, or texture coordinates would
            // land on the wrong corners.
            const std::size_t k = c % 3;
            return base + planned[c / 3].corner[mirrored ? 2 - k : k];
        }
        void finishFace(CFace& face, std::size_t f) const { face.materialIndex = planned[f].material; }
        void finishCorner(CHalfEdge& corner, std::size_t c) const
        {
            const std::size_t k = c % 3;
            const double* uv = planned[c / 3].uv[mirrored ? 2 - k : k];
            corner.u = uv[0];
            corner.v = uv[1];
        }
    } kept;
    const std::int64_t triangles = readCount(kTriangleBytes);
    if (object) {
        kept.planned.reserve(static_cast<std::size_t>(triangles));
        kept.base = object->vertices.size() - vertexCount;
    }
    for (std::int64_t i = 0; i < triangles; ++i) {
        updateProgress();
        readI32();
        std::int64_t corner[3];
        for (auto& c : corner)
            c = readI32();
        skip(12);
        const int material = readI32();
        const bool textured = readI32() != 0;
        double uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
        if (textured)
            for (auto& pair : uv) {
                pair[0] = readDouble();
                // The vertical coordinate is flipped: a stored 0.25 becomes 0.75. Untextured
                // triangles keep plain zeros.
                pair[1] = 1.0 - readDouble();
            }
        readI32();
        readExtensionBlock();
        // Tested only after the whole record has been consumed, so dropping a triangle leaves the
        // position at the next one. The range test must precede the position test below, which
        // indexes the vertex list.
        if (!object || std::any_of(std::begin(corner), std::end(corner),
                                   [&](std::int64_t c) { return c < 0 || static_cast<std::size_t>(c) >= vertexCount; }))
            continue;
        if (!std::all_of(std::begin(corner), std::end(corner), [&](std::int64_t c) {
                return hasFinitePosition(*object->vertices[kept.base + static_cast<std::size_t>(c)]);
            }))
            continue;
        Triangles::Planned& t = kept.planned.emplace_back();
        for (int k = 0; k < 3; ++k) {
            t.corner[k] = static_cast<std::uint32_t>(corner[k]);
            t.uv[k][0] = uv[k][0];
            t.uv[k][1] = uv[k][1];
        }
        // Material numbers in the file count from the mesh's own first material. If earlier meshes
        // brought 5, number 2 becomes 7.
        t.material = materialBase_ + material;
    }
    if (object) {
        appendMeshRecords(*object, kept);
        kept.mirrored = true;
        appendMeshRecords(*mirror, kept);
    }

    const std::int64_t materials = readCount(kMaterialBytes);
    // Must follow the triangles, which need the base without this mesh's own materials. It
    // advances for ignored meshes too, as their materials also enter the model.
    materialBase_ += static_cast<int>(materials);
    for (std::int64_t i = 0; i < materials; ++i) {
        updateProgress();
        readI32();
        float ambient[3], diffuse[3];
        for (float& c : ambient)
            c = static_cast<float>(readDouble());
        for (float& c : diffuse)
            c = static_cast<float>(readDouble());
        skip(4 * 8 + 8);
        const bool hasTexture = readI32() != 0;
        std::unique_ptr<CRGBImage> texture = hasTexture ? readTexture() : nullptr;
        readExtensionBlock();
        // Made once the record is fully read, so a file that ends inside it leaves no half-filled
        // material.
        CMaterial* material = appendNew(model_->materials);
        for (int k = 0; k < 3; ++k) {
            material->ambient[k] = ambient[k];
            material->diffuse[k] = diffuse[k];
            material->displayColour[k] = diffuse[k];
            material->emission[k] = material->specular[k] = 0.0f;
        }
        material->ambient[3] = material->diffuse[3] = material->emission[3] = material->specular[3] = 1.0f;
        material->shininess = 0.0f;
        if (texture)
            material->setTextureImage(std::move(texture));
    }

    const std::int64_t items = readCount(8);
    for (std::int64_t i = 0; i < items; ++i) {
        updateProgress();
        skip(8);
        readExtensionBlock();
    }
    // readCount has already checked that the items fit, so the product cannot overflow.
    skip(4 * static_cast<std::uint64_t>(readCount(4)));
    skip(4 * static_cast<std::uint64_t>(readCount(4)));
    skip(4);
    readExtensionBlock();
}

// Returns null for a picture without area, which has no pixel data to consume, and for one with a
// side above kLargestTextureSide, whose pixels are skipped so that the material's remaining fields
// are read from the right place.
std::unique_ptr<CRGBImage> Loader6KS::readTexture()
{
    readI32();
    readI32();
    const std::int32_t w = readI32();
    const std::int32_t h = readI32();
    if (w <= 0 || h <= 0)
        return nullptr;
    // Widened before multiplying: two large 32-bit sides would overflow an int. The division by 4
    // bytes per pixel below serves the same end.
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (pixels > bytesLeft() / 4)
        throw import_exception(import_exception::kShortRead);
    if (w > kLargestTextureSide || h > kLargestTextureSide) {
        skip(pixels * 4);
        return nullptr;
    }
    auto image = std::make_unique<CRGBImage>(w, h);
    unsigned char argb[4];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            updateProgress();
            readBytes(argb, 4);
            // Each pixel is four bytes; the first is dropped and the other three are copied in
            // their order.
            std::copy_n(argb + 1, 3, image->pixel(x, y));
        }
    int side = 0;
    if (sixksTextureSize(w, h, getMaxTextureSize(), side))
        return resampleSquare(*image, side);
    return image;
}

// Records one edge for the mesh and one for its mirror. An edge with a vertex number outside the
// mesh is dropped after its bytes are consumed. For an ignored mesh both targets are null, and the
// records carry no object and get no end positions here.
void Loader6KS::readEdge(CModelObject* object, CModelObject* mirror, std::size_t vertexCount)
{
    skip(4);
    const std::int32_t a = readI32();
    const std::int32_t b = readI32();
    skip(24);
    readI32();
    const std::uint32_t flags = readU32();
    skip(4);
    readI32();
    if (version_ < 0)
        skip(4);
    readExtensionBlock();
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= vertexCount || static_cast<std::size_t>(b) >= vertexCount)
        return;
    for (CModelObject* target : {object, mirror}) {
        auto record = std::make_unique<RokinfoEdge>();
        record->a = a;
        record->b = b;
        // The level is bits 16 to 23 and the diagonal mark is bit 5: flags 0x00030020 give level 3
        // and a diagonal.
        record->level = static_cast<int>((flags >> 16) & 0xFF);
        record->diagonal = (flags & 0x20) != 0;
        record->object = target;
        if (target) {
            // Relies on readMesh having made the vertices of both objects before it reads edges.
            const CVertex* va = target->vertices[static_cast<std::size_t>(a)];
            const CVertex* vb = target->vertices[static_cast<std::size_t>(b)];
            record->endA[0] = va->x, record->endA[1] = va->y, record->endA[2] = va->z;
            record->endB[0] = vb->x, record->endB[1] = vb->y, record->endB[2] = vb->z;
        }
        rokinfoEdges.push_back(std::move(record));
    }
}

void Loader6KS::readIgnoredMesh()
{
    readMesh(true);
    skip(8);
    // A group takes at least 8 bytes: the count of its 20-byte items and a closing 4-byte field.
    const std::int64_t groups = readCount(8);
    for (std::int64_t g = 0; g < groups; ++g) {
        updateProgress();
        skip(20 * static_cast<std::uint64_t>(readCount(20)));
        skip(4);
    }
    skip(24 * static_cast<std::uint64_t>(readCount(24)));
    // Each placement is 48 + 32 + 16 x 8 + 4 = 212 bytes, none of which is kept.
    const std::int64_t placements = readCount(212);
    for (std::int64_t i = 0; i < placements; ++i) {
        updateProgress();
        skip(48 + 32);
        for (int k = 0; k < 16; ++k)
            readDouble();
        skip(4);
    }
    readExtensionBlock();
}

// Nothing here is kept, but the records stand before the name table and must be passed to reach
// it.
void Loader6KS::readExtraRecords()
{
    const std::int64_t count = readCount(184);
    for (std::int64_t i = 0; i < count; ++i) {
        updateProgress();
        skip(184);
        readExtensionBlock();
    }
}

void Loader6KS::readNameTable()
{
    if (!namesAnnounced_)
        return;
    readI32();
    const std::int32_t skipWord = readI32();
    const std::int32_t count = readI32();
    const std::int32_t bytes = readI32();
    // A nonzero word means the table is not used: its bytes are passed over and the objects keep
    // the names they have.
    if (skipWord != 0) {
        if (bytes > 0)
            skip(static_cast<std::uint64_t>(bytes));
        return;
    }
    if (count > 0 && static_cast<std::uint64_t>(count) > bytesLeft() / 256)
        throw import_exception(import_exception::kShortRead);
    std::vector<std::string> names;
    NameEncoding encoding;
    for (std::int32_t i = 0; i < count; ++i) {
        unsigned char record[256];
        readBytes(record, sizeof record);
        // The first byte is the length, so a name has at most 127 bytes and stays inside its
        // 256-byte record: 5 takes the next five bytes, 200 gives an empty name.
        const int length = record[0] < 128 ? record[0] : 0; // a negative length reads as 0
        names.emplace_back(reinterpret_cast<const char*>(record + 1), static_cast<std::size_t>(length));
        encoding.add(names.back());
    }
    // The names are decoded together, in the encoding all of them are written in.
    if (!encoding.allAscii()) {
        const ModelTextEncoding found = encoding.encoding();
        for (std::string& name : names)
            name = modelTextToUtf8(name, found);
    }
    // Gives -1 for objects this import did not make, so their names are left alone.
    auto indexOf = [&](const CModelObject* object) {
        auto it = nameIndexOf_.find(object);
        return it == nameIndexOf_.end() ? -1 : it->second;
    };
    // Two passes are needed, because the total for a name must be known before the first object is
    // numbered.
    std::vector<int> total(names.size(), 0), running(names.size(), 0);
    for (const CModelObject* object : model_->objects) {
        const int index = indexOf(object);
        if (index >= 0 && static_cast<std::size_t>(index) < names.size())
            ++total[static_cast<std::size_t>(index)];
    }
    for (CModelObject* object : model_->objects) {
        const int index = indexOf(object);
        if (index < 0 || static_cast<std::size_t>(index) >= names.size())
            continue;
        const std::size_t k = static_cast<std::size_t>(index);
        // A name used once stands as it is; one shared by three objects becomes "Wheel (1/3)" to
        // "Wheel (3/3)" in model order. When mirrors are kept, a mesh and its mirror share an
        // index and so are numbered this way.
        if (total[k] <= 1)
            object->name = names[k];
        else
            object->name = names[k] + " (" + std::to_string(++running[k]) + "/" + std::to_string(total[k]) + ")";
    }
}

// Without a document or a model it fails before the file is opened.
int load6KS(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    Loader6KS loader(path, document->model);
    return loader.read();
}
