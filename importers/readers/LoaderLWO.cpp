/*
 * Reads LightWave object files of the forms LWOB, LWO2 and LWO3 into the model's objects and
 * materials. load() picks the walk by the form's type, and the walk hands each chunk to a reader
 * that may stop anywhere in it, since skipChunk then moves on. Points, polygons and texture maps
 * gather in members for the current layer, which finishLayer moves into layers_. Texture
 * coordinates and pictures are applied only after the walk, because they join polygons, surfaces,
 * maps and clips that stand in separate chunks. Surface names and materials are appended together,
 * so a position in names_ serves as a material index.
 */
#include "importers/readers/LoaderLWO.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/records/RecordPool.h"
#include "importers/faces/Convexity.h"
#include "importers/faces/FaceCut.h"
#include "importers/files/ModelPaths.h"
#include "importers/names/NameEncoding.h"
#include "importers/names/Utf8Names.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/LoaderResults.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/ImportedFaces.h"
#include "importers/records/MeshRecords.h"

namespace {

// Bytes of a sub-chunk header: a 4-byte id and a u16 length.
constexpr std::uint64_t kSubHeaderBytes = 6;
// The numbers of an image sequence before its frames' prefix and suffix.
constexpr std::uint64_t kSequenceHeaderBytes = 10;
// Bytes of a chunk header: a 4-byte id and a u32 length (every chunk of an "LWO3" form).
constexpr std::uint64_t kChunkHeaderBytes = 8;

// Compares exactly four bytes and looks for no terminator, so ids read straight from the file can
// be passed; both pointers need four readable bytes.
bool sameId(const char* a, const char* b)
{
    return std::memcmp(a, b, 4) == 0;
}

// Bytes of a layer chunk before its name: number, flags and pivot.
constexpr std::size_t kLayerHeaderBytes = 16;

// Notes the zero-terminated names in `bytes`: all of them, or only the first.
void noteNames(NameEncoding& names, std::string_view bytes, bool all)
{
    // A name without a terminator runs to the end of the bytes, and both uses of min keep the cut
    // within them. Padding zeros pass as empty names: "ab", 0, 0, "cd", 0 gives "ab", an empty
    // name and "cd".
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\0'), bytes.size());
        names.add(bytes.substr(0, end));
        if (!all)
            return;
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
}

// Notes the names a chunk's bytes hold: every name of a surface list or tags, a layer's name, the
// file names of a clip's still images.
void noteChunkNames(NameEncoding& names, const char* id, std::string_view bytes)
{
    if (sameId(id, "TAGS") || sameId(id, "SRFS")) {
        noteNames(names, bytes, true);
    } else if (sameId(id, "LAYR")) {
        if (bytes.size() > kLayerHeaderBytes)
            noteNames(names, bytes.substr(kLayerHeaderBytes), false);
    } else if (sameId(id, "CLIP")) {
        // The clip number, then sub-chunks.
        std::size_t at = 4;
        // The length is not checked against the bytes, which may be only the start of a chunk, so
        // `at` can step past their end. Testing that first keeps the unsigned subtraction from
        // wrapping round; substr shortens a content that is cut off.
        while (at <= bytes.size() && bytes.size() - at >= kSubHeaderBytes) {
            const std::size_t length =
                static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 4]) << 8 | static_cast<unsigned char>(bytes[at + 5]));
            const std::string_view content = bytes.substr(at + kSubHeaderBytes, length);
            if (sameId(bytes.data() + at, "STIL"))
                noteNames(names, content, false);
            else if (sameId(bytes.data() + at, "ISEQ") && content.size() > kSequenceHeaderBytes)
                noteNames(names, content.substr(kSequenceHeaderBytes), false); // the frames' prefix
            at += kSubHeaderBytes + length;
        }
    }
}

// These must be the ids noteChunkNames handles: an id missing here would never have its names
// noted.
bool holdsNames(const char* id)
{
    return sameId(id, "TAGS") || sameId(id, "SRFS") || sameId(id, "LAYR") || sameId(id, "CLIP");
}

// The big-endian numbers of a list chunk (polygons), read from memory: the chunk's bytes, as far
// as the file holds them, are read at once, and whatever is read beyond them comes from the file
// as before, so that every number, position and failure is what reading number by number gives.
class ChunkNumbers {
public:
    // Reading the bytes moves the file's own position to the end of the buffered part, so until
    // the list is done, positions must be asked of this object's tell() and not of the file. The
    // buffer belongs to the caller, must outlive this object and must not be resized meanwhile.
    ChunkNumbers(ImpObject& file, std::uint64_t end, std::vector<unsigned char>& bytes) : file_(file)
    {
        const std::uint64_t start = file.tell();
        const std::uint64_t stop = std::min(end, file.fileSize());
        bytes.resize(stop > start ? static_cast<std::size_t>(stop - start) : 0);
        if (!bytes.empty())
            file.readBytes(bytes.data(), bytes.size());
        at_ = bytes.data();
        last_ = at_ + bytes.size();
    }

    int u16()
    {
        if (last_ - at_ < 2)
            return u16FromFile();
        const int value = at_[0] << 8 | at_[1];
        at_ += 2;
        return value;
    }
    // A point or polygon number: two bytes, or four when the first two are 0xFF00 or more.
    int index()
    {
        // The bytes FF 01 00 02 give first = 0xFF01, whose low byte becomes the upper part: 1 <<
        // 16 | 2 = 65538. Numbers below 0xFF00 take two bytes only.
        const int first = u16();
        if (first < 0xFF00)
            return first;
        return (first & 0xFF) << 16 | u16();
    }
    // The file position of the next number.
    std::uint64_t tell() const { return file_.tell() - static_cast<std::uint64_t>(last_ - at_); }

private:
    int u16FromFile()
    {
        // Reached with no byte or one byte left in the buffer. A single byte is the high half of a
        // number whose low half must come from the file.
        if (at_ == last_)
            return file_.readU16();
        const int high = *at_++;
        return high << 8 | file_.readU8();
    }

    ImpObject& file_;
    // The bytes between at_ and last_ are those read from the file but not yet handed out; tell()
    // subtracts their count.
    const unsigned char* at_ = nullptr;
    const unsigned char* last_ = nullptr;
};

} // namespace

LoaderLWO::LoaderLWO(std::filesystem::path path, CModel* model) : path_(std::move(path)), model_(model)
{
    // The numbers of these files are big-endian, so the base class must be switched over before
    // anything is read.
    littleEndian = false;
    textures_.namePicturesFrom(path_.string());
}

LoaderLWO::~LoaderLWO() = default;

// Leaves the id in chunkId_, where isChunk looks for it, and returns the length of the data after
// the eight header bytes.
std::uint64_t LoaderLWO::readChunkHeader()
{
    readId(chunkId_);
    return readU32();
}

bool LoaderLWO::isChunk(const char* id) const
{
    return sameId(chunkId_, id);
}

void LoaderLWO::readId(char id[4])
{
    readBytes(id, 4);
}

// Reads up to a zero byte or the limit, whichever comes first. Strings are stored with an even
// length, terminator included: "abc" takes four bytes and no padding, "ab" takes three and one
// more is skipped. A string ended by the limit has no padding to skip.
std::string LoaderLWO::readString(std::uint64_t limit)
{
    std::string bytes;
    std::uint64_t used = 0;
    bool terminated = false;
    unsigned char c = 0;
    while (tell() < limit) {
        readBytes(&c, 1);
        ++used;
        if (c == 0) {
            terminated = true;
            break;
        }
        bytes += static_cast<char>(c);
    }
    if (terminated && used % 2 == 1 && tell() < limit)
        readU8(); // pad to an even length
    return bytes;
}

// Plain ASCII names pass unchanged and need no search. The first name with high bytes settles the
// encoding for the whole file, so all later names are read alike. A result that differs from
// `bytes` therefore means that nameEncoding_ is set, which addClip relies on.
std::string LoaderLWO::nameText(const std::string& bytes)
{
    if (!hasHighBytes(bytes))
        return bytes;
    if (!nameEncoding_)
        nameEncoding_ = findNameEncoding(bytes);
    return modelTextToUtf8(bytes, *nameEncoding_);
}

// Judges the encoding from many names together, as one short name may fit several. It runs in the
// middle of reading a chunk, so it keeps the file position and returns to it at the end.
// firstChunk_ and formChunkBytes_ must be set before, as load() does ahead of either walk.
ModelTextEncoding LoaderLWO::findNameEncoding(std::string_view name)
{
    NameEncoding names;
    names.add(name);
    const std::uint64_t resume = tell();
    seek(firstChunk_);
    std::string bytes;
    // The chunks as the reading walks them, as far as the file holds them whole.
    std::int64_t remaining = formChunkBytes_;
    while (remaining >= 1 && bytesLeft() >= 8) {
        char id[4];
        readId(id);
        const std::uint64_t length = readU32();
        const std::uint64_t start = tell();
        // A chunk reaching beyond the file ends the sampling without an error; the names gathered
        // so far decide.
        if (length > bytesLeft())
            break;
        if (holdsNames(id)) {
            // Only the first kEncodingSampleBytes of a chunk are looked at, so a name may be cut
            // off in the sample. The seek below goes by the full length.
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, kEncodingSampleBytes)));
            readBytes(bytes.data(), bytes.size());
            noteChunkNames(names, id, bytes);
        }
        remaining -= static_cast<std::int64_t>(length) + 8;
        seek(start + length);
    }
    seek(resume);
    return names.encoding();
}

// The same numbers as ChunkNumbers::index, read straight from the file: FF 02 00 10 gives 2 << 16
// | 16 = 131088.
int LoaderLWO::readIndex()
{
    const int first = readU16();
    if (first < 0xFF00)
        return first;
    return (first & 0xFF) << 16 | readU16();
}

// Starts an object and empties the lists that count from its first point or polygon. positions_
// must stay parallel to the object's vertices, since point numbers index both. In a layered file
// finishLayer must come first, or the polygons of the layer before would be lost here.
CModelObject* LoaderLWO::newObject(const std::string& name)
{
    object_ = appendNew(model_->objects, model_);
    object_->name = name;
    positions_.clear();
    polygons_.clear();
    cutPolygons_.clear();
    addedPoints_.clear();
    return object_;
}

// Looks up every point before it appends anything, so a number out of range gives null and leaves
// the object as it was. The points are taken in the order given; turning them round is up to the
// caller.
CFace* LoaderLWO::addFace(const int* points, std::size_t count, int material)
{
    const std::size_t have = object_->vertices.size();
    cornerVertices_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (points[i] < 0 || static_cast<std::size_t>(points[i]) >= have)
            return nullptr;
        cornerVertices_[i] = object_->vertices[static_cast<std::size_t>(points[i])];
    }
    return appendFaceOnVertices(*object_, cornerVertices_.data(), count, material);
}

int LoaderLWO::load()
{
    if (!model_ || !open(path_))
        return kImportFailed;
    int result = kImportLoaded;
    // Bad formats and failed allocations both end as a failed import, and the file is closed on
    // either way out.
    try {
        char id[4];
        readId(id);
        if (!sameId(id, "FORM"))
            throw import_exception(import_exception::kBadFormat);
        const std::uint32_t formLength = readU32();
        char type[4];
        readId(type);
        // The form's length counts its four type bytes: a length of 100 leaves 96 for chunks. The
        // value is signed, so a length below 4 turns negative and neither walk starts.
        const std::int64_t remaining = static_cast<std::int64_t>(formLength) - 4;
        // Kept for findNameEncoding, which walks the chunks again from here.
        firstChunk_ = tell();
        formChunkBytes_ = remaining;
        if (sameId(type, "LWOB"))
            readLWOB(remaining);
        else if (sameId(type, "LWO2") || sameId(type, "LWO3"))
            readLWO2(remaining, sameId(type, "LWO3"));
        else if (sameId(type, "LWLO"))
            result = kImportFailed;
        else
            throw import_exception(import_exception::kBadFormat);
    } catch (const import_exception&) {
        result = kImportFailed;
    } catch (const std::bad_alloc&) {
        result = kImportFailed;
    }
    close();
    // Crossed outlines are told of only when the model was loaded.
    if (result == kImportLoaded)
        crossed_.report();
    return result;
}

// This form has no layers, so one object made before the walk takes all points and polygons.
// Polygons look their points up at once, and surfaces find their material by name, so points and
// the surface list are expected ahead of them.
void LoaderLWO::readLWOB(std::int64_t remaining)
{
    lwo2_ = false;
    newObject(std::string());
    while (remaining > 0 && tell() < fileSize()) {
        const std::uint64_t length = beginChunk();
        // An empty chunk ends the walk here, unlike in readLWO2, which steps over it.
        if (length == 0)
            break;
        const std::uint64_t end = chunkPosition() + length;
        if (isChunk("PNTS"))
            readPoints(length);
        else if (isChunk("POLS") || isChunk("PCHS"))
            readPolygonsLWOB(length);
        else if (isChunk("SRFS"))
            readNames(end);
        else if (isChunk("SURF"))
            readSurfaceLWOB(end);
        // The eight header bytes count towards the form as well: a chunk of 24 bytes takes 32 from
        // what remains.
        remaining -= static_cast<std::int64_t>(length) + 8;
        skipChunk();
    }
    eitherWay_.decide();
}

void LoaderLWO::readLWO2(std::int64_t remaining, bool lwo3)
{
    lwo2_ = true;
    lwo3_ = lwo3;
    // No object exists until a layer or points arrive. readPoints makes an unnamed one when points
    // come first; the readers of polygons, tags and maps return without one.
    object_ = nullptr;
    // The walk ends with the FORM or with the file, whichever comes first.
    while (remaining >= 1 && tell() < fileSize()) {
        const std::uint64_t length = beginChunk();
        const std::uint64_t end = chunkPosition() + length;
        if (isChunk("TAGS"))
            readNames(end);
        else if (isChunk("LAYR"))
            readLayer(end);
        else if (isChunk("PNTS"))
            readPoints(length);
        else if (isChunk("VMAP"))
            readVertexMap(end);
        else if (isChunk("POLS"))
            readPolygons(end);
        else if (isChunk("PTAG"))
            readPolygonTags(end);
        else if (isChunk("VMAD"))
            readDiscontinuousMap(end);
        else if (isChunk("CLIP"))
            readClip(end);
        else if (isChunk("SURF"))
            readSurface(end);
        else if (lwo3_ && isChunk("FORM"))
            readForm3(end);
        remaining -= static_cast<std::int64_t>(length) + 8;
        skipChunk();
    }
    // A layer is closed by the next layer chunk, and the last one has none after it.
    if (object_)
        finishLayer();
    // Only now are all surfaces known, and with them the map each material uses. The pictures wait
    // likewise, as a clip may stand after the surface that uses it.
    applyTextureCoordinates();
    eitherWay_.decide();
    loadClipTextures();
}

void LoaderLWO::readNames(std::uint64_t end)
{
    while (tell() < end) {
        std::string name = readString(end);
        CMaterial* material = appendNew(model_->materials);
        material->name = nameText(name);
        // names_ keeps the bytes as they stand in the file, since surfaces are looked up by their
        // raw names, while the material gets the UTF-8 text. One entry goes to each list, also for
        // an empty name, so that the numbers in the file keep their meaning.
        names_.push_back(std::move(name));
    }
}

void LoaderLWO::readPoints(std::uint64_t length)
{
    if (!object_)
        newObject(std::string());
    // A point is three 4-byte floats, so 120 bytes hold 10 points; a rest of fewer than 12 bytes
    // is left to skipChunk. A further point chunk of the same object continues behind the points
    // it has.
    const std::uint64_t count = length / 12;
    const std::size_t first = positions_.size();
    recordpool::reserveGrowing(positions_, first + count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const float x = readFloat();
        const float y = readFloat();
        const float z = readFloat();
        // Points are scaled by ten and mirrored in z: (1, 2, 3) becomes (10, 20, -30). Mirroring
        // one axis turns every outline the other way round, which is why the polygon readers
        // reverse the order of the points.
        const double px = 10.0f * x, py = 10.0f * y, pz = -10.0f * z;
        positions_.push_back({px, py, pz});
    }
    // The points become the object's vertices in one go.
    struct Points : NoFaces {
        const std::vector<ObjPosition>& positions;
        std::size_t first;
        Points(const std::vector<ObjPosition>& p, std::size_t f) : positions(p), first(f) {}
        std::size_t vertexCount() const { return positions.size() - first; }
        qvx::Vec3 position(std::size_t v) const
        {
            const ObjPosition& p = positions[first + v];
            return qvx::Vec3(p.x, p.y, p.z);
        }
    };
    appendMeshRecords(*object_, Points(positions_, first));
}

// Each record is a point count, that many point numbers and a surface number, two bytes each.
// Triangles and convex quads become one face, larger convex polygons a fan, and concave ones the
// triangles of cutPolygon; all are turned round to suit the mirrored z.
void LoaderLWO::readPolygonsLWOB(std::uint64_t length)
{
    std::int64_t remaining = static_cast<std::int64_t>(length);
    ChunkNumbers numbers(*this, tell() + length, chunkBytes_);
    while (remaining > 0) {
        const int n = numbers.u16();
        points_.resize(static_cast<std::size_t>(n));
        for (int& point : points_)
            point = numbers.u16();
        // Surface numbers count from 1; a negative one (detail polygons) or one beyond the
        // surface list names no material.
        const int surface = static_cast<std::int16_t>(numbers.u16());
        // Surface 1 is material 0. With three names, 3 gives material 2, while 4, 0 and -1 all
        // give -1, no material.
        const int material = surface >= 1 && static_cast<std::size_t>(surface) <= names_.size() ? surface - 1 : -1;
        // The count and the surface number add four bytes to the points: a quad takes 2 * 4 + 4 =
        // 12.
        remaining -= 2 * static_cast<std::int64_t>(n) + 4;

        const std::size_t have = object_->vertices.size();
        const bool known = std::all_of(points_.begin(), points_.end(),
                                       [&](int p) { return static_cast<std::size_t>(p) < have; });
        // `known` must be tested before isConcave, which reads positions_ by point number. A small
        // polygon with an unknown point still comes this way, and addFace then refuses it.
        if (n <= 3 || (n == 4 && !(known && isConcave(points_)))) {
            std::reverse(points_.begin(), points_.end());
            addFace(points_.data(), points_.size(), material);
            continue;
        }
        if (!known)
            continue;
        if (n > 4 && !isConcave(points_)) {
            // A fan from the first point, each triangle turned the other way round.
            for (int k = 0; k + 2 < n; ++k) {
                // Five points give the triangles (0, 2, 1), (0, 3, 2) and (0, 4, 3), counted by
                // their place in the polygon.
                const int triangle[3] = {points_[0], points_[static_cast<std::size_t>(k) + 2],
                                         points_[static_cast<std::size_t>(k) + 1]};
                addFace(triangle, 3, material);
            }
        } else {
            bool whole = false;
            const auto triangles = cutPolygon(whole);
            // When the cut asks for the polygon whole, it becomes one face of all its points.
            if (whole) {
                std::reverse(points_.begin(), points_.end());
                addFace(points_.data(), points_.size(), material);
                continue;
            }
            for (const auto& t : triangles) {
                // Corners count vertices from 1 and addFace from 0. Swapping the second and third
                // corner turns the triangle round, as the points were not reversed before the cut.
                const int triangle[3] = {t[0].vertex - 1, t[2].vertex - 1, t[1].vertex - 1};
                addFace(triangle, 3, material);
            }
        }
    }
}

// Fills corners_ with the points, numbered from 1, and cutPolygon then works on that list, so this
// must be the last call before it and for the same polygon. Every point must have an entry in
// positions_.
bool LoaderLWO::isConcave(const std::vector<int>& points)
{
    corners_.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        corners_[i] = {points[i] + 1, 0};
    return !isConvexPolygon(corners_, positions_);
}

// Cuts the polygon that isConcave left in corners_ and returns triangles whose vertices count from
// 1. With `whole` set the result is empty and the caller keeps the polygon as one face. The object
// may gain vertices, so a vertex count taken before the call can be too low afterwards.
std::vector<std::array<ObjCorner, 3>> LoaderLWO::cutPolygon(bool& whole)
{
    bool crossed = false, rough = false;
    added_.clear();
    // The texture coordinates of its points tell its surface, where the layer has one map of them
    // that gives every point one.
    cornerUvs_.clear();
    // The coordinates serve as hints only when they are complete: one point without a value drops
    // them all, so that cornerUvs_ always matches corners_ entry by entry.
    if (uvMaps_.size() == 1)
        for (const ObjCorner& c : corners_) {
            const UvMap& map = uvMaps_.begin()->second;
            const auto found = map.find(c.vertex - 1);
            if (found == map.end()) {
                cornerUvs_.clear();
                break;
            }
            cornerUvs_.push_back({found->second.first, found->second.second});
        }
    auto triangles = eitherWay_.cut(object_, corners_, positions_, SurfaceHints{cornerUvs_.empty() ? nullptr : &cornerUvs_},
                                    crossed, added_, &rough, whole);
    if (whole)
        return {};
    if (crossed)
        crossed_.note(object_->name, rough);
    if (added_.empty())
        return triangles;
    // The points where the outline crosses itself become vertices (and points) of the object.
    const int firstAdded = static_cast<int>(positions_.size());
    // Each added point remembers the two ends of the side it lies on and how far along it is, from
    // which applyTextureCoordinates works out its texture coordinates. The vertex and the position
    // are appended together to keep both lists parallel.
    for (const AddedCorner& added : added_) {
        addedPoints_.push_back({object_->vertices.size(), corners_[added.side].vertex - 1,
                                corners_[(added.side + 1) % corners_.size()].vertex - 1, added.along});
        appendNew(object_->vertices, added.position.x, added.position.y, added.position.z);
        positions_.push_back(added.position);
    }
    // The cut names its new points -1, -2 and so on. With 8 points before, -1 becomes 8 + 1 = 9,
    // which the callers turn into index 8, the first vertex added.
    for (auto& triangle : triangles)
        for (ObjCorner& corner : triangle)
            if (corner.vertex < 0)
                corner.vertex = firstAdded - corner.vertex; // point firstAdded + k, numbered from 1
    return triangles;
}

// Finds the material by the surface's name, ignoring case, with the first match winning; a surface
// missing from the list is skipped. Only the colour is used: the other known sub-chunks are read
// just to get past them, and a surface without a colour comes out black.
void LoaderLWO::readSurfaceLWOB(std::uint64_t end)
{
    const std::string name = readString(end);
    std::size_t index = 0;
    while (index < names_.size() && !equalsIgnoringCase(names_[index], name))
        ++index;
    if (index >= names_.size() || index >= model_->materials.size())
        return;
    CMaterial& material = *model_->materials[index];
    float colour[3] = {0, 0, 0};
    // A sub-chunk needs its six header bytes before the end. Comparing positions first keeps the
    // subtraction from wrapping round when a sub-chunk reached past it.
    while (tell() < end && end - tell() >= kSubHeaderBytes) {
        char id[4];
        readId(id);
        const std::uint64_t length = static_cast<std::uint64_t>(readU16());
        const std::uint64_t start = tell();
        // The known sub-chunks are read by their own sizes, whatever length they declare.
        if (sameId(id, "COLR")) {
            for (float& c : colour)
                c = static_cast<float>(readU8()) / 255.0f;
            readU8();
        } else if (sameId(id, "DIFF") || sameId(id, "SPEC") || sameId(id, "LUMI") || sameId(id, "TRAN")) {
            readU16();
        } else if (sameId(id, "VDIF") || sameId(id, "VSPC") || sameId(id, "VLUM") || sameId(id, "VTRN") ||
                   sameId(id, "SMAN")) {
            readFloat();
        } else {
            seek(start + length);
        }
    }
    for (int k = 0; k < 3; ++k) {
        material.ambient[k] = material.diffuse[k] = material.displayColour[k] = colour[k];
        material.emission[k] = material.specular[k] = 0.0f;
    }
    material.ambient[3] = material.diffuse[3] = material.emission[3] = material.specular[3] = 1.0f;
    material.shininess = 0.0f;
}

void LoaderLWO::readLayer(std::uint64_t end)
{
    // The layer before must be stored first, because newObject empties the lists it still owns.
    if (object_)
        finishLayer();
    readU16(); // layer number
    readU16(); // flags
    for (int k = 0; k < 3; ++k)
        readFloat(); // pivot
    newObject(nameText(readString(end)));
}

// Reads the polygons of one chunk and records each in polygons_ at its place in the layer, since
// the tag chunks name polygons by that number. A polygon that is left out still takes a place, or
// all later numbers would shift.
void LoaderLWO::readPolygons(std::uint64_t end)
{
    if (!object_)
        return;
    char type[4];
    readId(type);
    if (!sameId(type, "FACE") && !sameId(type, "PTCH"))
        return;
    // The polygons of the chunk are planned first and their faces made in one go: a polygon
    // naming a point the layer does not have, or at a position that is not finite, is left out
    // (its entry in polygons_ stays null).
    struct Polygons {
        std::vector<std::uint32_t> firstCorners{0};
        std::vector<std::uint32_t> cornerVertices;
        std::size_t vertexCount() const { return 0; }
        qvx::Vec3 position(std::size_t) const { return {}; }
        std::size_t faceCount() const { return firstCorners.size() - 1; }
        std::size_t firstCorner(std::size_t f) const { return firstCorners[f]; }
        std::size_t cornerVertex(std::size_t c) const { return cornerVertices[c]; }
        void finishFace(CFace&, std::size_t) const {}
        void finishCorner(CHalfEdge&, std::size_t) const {}
    } planned;
    const std::size_t firstPolygon = polygons_.size();
    // Entries of kept polygons hold their face's number among the planned ones, plus one.
    std::vector<std::uint32_t> faceOfPolygon;
    // The polygons cut into triangles: their place among the chunk's polygons and their triangles.
    std::vector<std::pair<std::size_t, std::uint32_t>> cut;
    // Taken before the first cut, so a polygon of this chunk cannot name a vertex that cutting
    // another one added.
    const std::size_t have = object_->vertices.size();
    // Room for the triangles the chunk can hold (eight bytes each with two-byte point numbers).
    const std::size_t triangles = tell() < end ? static_cast<std::size_t>((end - tell()) / 8) : 0;
    planned.firstCorners.reserve(triangles + 1);
    planned.cornerVertices.reserve(3 * triangles);
    faceOfPolygon.reserve(triangles);
    ChunkNumbers numbers(*this, end, chunkBytes_);
    while (numbers.tell() < end) {
        // The mask allows up to 1023 points: 0x0403 gives 3.
        const int n = numbers.u16() & 0x3FF; // the upper 6 bits are flags
        points_.resize(static_cast<std::size_t>(n));
        // Filling from the back turns the polygon round to make up for the mirrored z, so
        // triangles cut from it need no swap later, unlike in readPolygonsLWOB.
        for (std::size_t i = points_.size(); i-- > 0;)
            points_[i] = numbers.index(); // stored in reverse order
        const bool kept = std::all_of(points_.begin(), points_.end(), [&](int point) {
            return point >= 0 && static_cast<std::size_t>(point) < have &&
                   hasFinitePosition(*object_->vertices[static_cast<std::size_t>(point)]);
        });
        if (!kept) {
            faceOfPolygon.push_back(0);
            continue;
        }
        bool whole = false;
        if (n > 3 && isConcave(points_)) {
            // A concave polygon comes in as the triangles that cover its outline.
            const auto triangles = cutPolygon(whole);
            if (!whole) {
                if (triangles.empty()) {
                    faceOfPolygon.push_back(0);
                    continue;
                }
                for (const auto& triangle : triangles) {
                    // A triangle may name a vertex that cutPolygon has just added; it is already
                    // in the object when the planned faces are made.
                    for (const ObjCorner& corner : triangle)
                        planned.cornerVertices.push_back(static_cast<std::uint32_t>(corner.vertex - 1));
                    planned.firstCorners.push_back(static_cast<std::uint32_t>(planned.cornerVertices.size()));
                }
                cut.emplace_back(faceOfPolygon.size(), static_cast<std::uint32_t>(triangles.size()));
                // The number of the first triangle, plus one: with two faces planned before and
                // three triangles added, 5 - 3 + 1 = 3.
                faceOfPolygon.push_back(static_cast<std::uint32_t>(planned.faceCount() - triangles.size() + 1));
                continue;
            }
        }
        for (const int point : points_)
            planned.cornerVertices.push_back(static_cast<std::uint32_t>(point));
        planned.firstCorners.push_back(static_cast<std::uint32_t>(planned.cornerVertices.size()));
        faceOfPolygon.push_back(static_cast<std::uint32_t>(planned.faceCount()));
    }
    // Planned face numbers count from here, as an earlier chunk may have left faces in the object.
    const std::size_t firstFace = object_->faces.size();
    appendMeshRecords(*object_, planned);
    polygons_.resize(firstPolygon + faceOfPolygon.size(), nullptr);
    // With 10 faces before, a triangle, a left-out polygon and a quad hold 1, 0 and 2, so their
    // entries become face 10, null and face 11.
    for (std::size_t i = 0; i < faceOfPolygon.size(); ++i)
        if (faceOfPolygon[i] != 0)
            polygons_[firstPolygon + i] = object_->faces[firstFace + faceOfPolygon[i] - 1];
    for (const auto& [polygon, triangles] : cut) {
        const auto first = object_->faces.begin() + static_cast<std::ptrdiff_t>(firstFace + faceOfPolygon[polygon] - 1);
        // polygons_ knows only the first triangle of a cut polygon; this list holds all of them,
        // so that tags and numbers reach every one.
        cutPolygons_[firstPolygon + polygon].assign(first, first + triangles);
    }
}

// Gives faces their material. The tag is used directly as a material index, because readNames
// makes one material for each tag in order. Records naming a left-out polygon or an unknown tag
// are passed over, and a cut polygon hands its material to all its triangles.
void LoaderLWO::readPolygonTags(std::uint64_t end)
{
    if (!object_)
        return;
    char type[4];
    readId(type);
    if (!sameId(type, "SURF"))
        return;
    ChunkNumbers numbers(*this, end, chunkBytes_);
    while (numbers.tell() < end) {
        const std::size_t polygon = static_cast<std::size_t>(numbers.index());
        const std::size_t tag = static_cast<std::size_t>(numbers.u16());
        if (polygon >= polygons_.size() || !polygons_[polygon] || tag >= model_->materials.size())
            continue;
        polygons_[polygon]->materialIndex = static_cast<int>(tag);
        if (!cutPolygons_.empty())
            if (auto triangles = cutPolygons_.find(polygon); triangles != cutPolygons_.end())
                for (CFace* triangle : triangles->second)
                    triangle->materialIndex = static_cast<int>(tag);
    }
}

void LoaderLWO::readVertexMap(std::uint64_t end)
{
    if (!object_)
        return;
    char type[4];
    readId(type);
    const int dimension = readU16();
    const std::string name = readString(end);
    UvMap& map = uvMaps_[name];
    // A map of a name the layer already has replaces the earlier one.
    map.clear();
    if (!sameId(type, "TXUV"))
        return;
    const std::size_t points = object_->vertices.size();
    while (tell() < end) {
        const std::size_t point = static_cast<std::size_t>(readIndex());
        // A map of one dimension sets only u. The 1.0 left for v turns into 0 when
        // applyTextureCoordinates takes 1 - v. Values beyond the second are read and dropped, so
        // that the next record starts at the right place.
        double uv[2] = {0.0, 1.0};
        for (int d = 0; d < dimension; ++d) {
            const float value = readFloat();
            if (d < 2)
                uv[d] = value;
        }
        if (point < points)
            map[static_cast<int>(point)] = {uv[0], uv[1]};
    }
}

// Reads texture coordinates that hold for a point on one polygon only, where readVertexMap has one
// value for the point on all polygons. The v turned round here is final, while the one in a vertex
// map is turned only when it is applied.
void LoaderLWO::readDiscontinuousMap(std::uint64_t end)
{
    if (!object_)
        return;
    char type[4];
    readId(type);
    const int dimension = readU16();
    const std::string name = readString(end);
    std::vector<DiscontinuousUv>& records = discontinuousMaps_[name];
    records.clear();
    if (!sameId(type, "TXUV"))
        return;
    while (tell() < end) {
        const int point = readIndex();
        const int polygon = readIndex();
        double uv[2] = {0.0, 1.0};
        for (int d = 0; d < dimension; ++d) {
            const float value = readFloat();
            if (d < 2)
                uv[d] = value;
        }
        records.push_back({polygon, point, uv[0], 1.0 - uv[1]});
    }
}

void LoaderLWO::readClip(std::uint64_t end)
{
    const std::uint32_t number = readU32();
    while (tell() < end && end - tell() >= kSubHeaderBytes) {
        char id[4];
        readId(id);
        // The two length bytes are not yet read, hence the 2. The end is held to the chunk's, so a
        // name cannot run into the next chunk, and the seek below passes over whatever was not
        // read.
        const std::uint64_t start = tell() + 2;
        const std::uint64_t subEnd = std::min(start + static_cast<std::uint64_t>(readU16()), end);
        if (sameId(id, "STIL"))
            addClip(number, readString(subEnd));
        else if (sameId(id, "ISEQ") && subEnd - tell() >= kSequenceHeaderBytes)
            addClip(number, readSequenceStart(subEnd));
        seek(subEnd);
    }
}

// Builds the file name of a sequence's first frame. Start 5 and offset 2 give frame 7; with three
// digits, the prefix "sea" and the suffix ".tga" this becomes "sea007.tga". A negative frame puts
// its sign before the padding: "-007". The caller makes sure that the ten bytes of numbers are
// there.
std::string LoaderLWO::readSequenceStart(std::uint64_t end)
{
    const unsigned digits = readU8();
    readU8(); // flags
    const auto offset = static_cast<std::int16_t>(readU16());
    readU16(); // reserved
    const auto start = static_cast<std::int16_t>(readU16());
    readU16(); // end
    const std::string prefix = readString(end);
    const std::string suffix = readString(end);
    // The frame number, its digits padded with zeros to the sequence's count.
    const int frame = start + offset;
    std::string number = std::to_string(frame < 0 ? -frame : frame);
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    return prefix + (frame < 0 ? "-" : "") + number + suffix;
}

void LoaderLWO::addClip(std::uint32_t number, const std::string& bytes)
{
    // Clips are numbered from 1 and need not follow the surfaces: every clip is kept under its
    // number, whatever the count of surfaces read so far.
    const std::string name = nameText(bytes);
    const std::string lwoPath = path_.string();
    // Looked for as LightWave does: also from the content folder the model's Objects/ lies in.
    constexpr PictureFolders kFolders = PictureFolders::UpToContentFolder;
    Clip clip{findTextureFile(name, lwoPath, lwoPath, kFolders), std::string(), name};
    // A name that is not UTF-8 may also stand on disk in the file's own bytes.
    if (clip.file.empty() && name != bytes) {
        // nameText changed the name, so it has set nameEncoding_ and it can be read here. The
        // UTF-8 name is kept beside the file found, for loadClipTextures to put the texture's path
        // in UTF-8.
        clip.file = findTextureFileInBytes(forwardSlashesInEncoding(bytes, *nameEncoding_), lwoPath, lwoPath, kFolders);
        clip.foundInBytesAs = name;
    }
    // A later clip of the same number replaces the earlier one.
    clips_[number] = std::move(clip);
}

void LoaderLWO::loadClipTextures()
{
    // With clips 3, 5 and 7 on a surface and no file for 7, clip 5 is loaded. Clip numbers the
    // file never defines are passed over in both searches.
    for (const auto& [material, numbers] : materialClips_) {
        // The last image of the surface's blocks that has a file wins; when none has, the last
        // the file holds is named as found nowhere.
        auto number = std::find_if(numbers.rbegin(), numbers.rend(), [&](std::uint32_t n) {
            const auto clip = clips_.find(n);
            return clip != clips_.end() && !clip->second.file.empty();
        });
        if (number == numbers.rend()) {
            number = std::find_if(numbers.rbegin(), numbers.rend(), [&](std::uint32_t n) { return clips_.count(n) != 0; });
            if (number != numbers.rend())
                textures_.noteMissing(clips_.find(*number)->second.name);
            continue;
        }
        auto clip = clips_.find(*number);
        CMaterial& target = *model_->materials[material];
        textures_.load(target, clip->second.file);
        if (!clip->second.foundInBytesAs.empty())
            keepTexturePathInUtf8(target, clip->second.file, clip->second.foundInBytesAs);
    }
}

// Compares the raw bytes exactly, case included, and takes the first match. Nothing is returned
// for a name that is not among the tags, and the callers then skip the surface.
std::optional<std::size_t> LoaderLWO::surfaceMaterial(const std::string& name) const
{
    auto found = std::find(names_.begin(), names_.end(), name);
    const std::size_t index = static_cast<std::size_t>(found - names_.begin());
    if (found == names_.end() || index >= model_->materials.size())
        return std::nullopt;
    return index;
}

// Reads one surface of the older layered form. Each sub-chunk is left by its declared length, so
// the parts a branch does not read are passed over.
void LoaderLWO::readSurface(std::uint64_t end)
{
    const std::optional<std::size_t> index = surfaceMaterial(readString(end));
    if (!index)
        return;
    CMaterial& material = *model_->materials[*index];
    readString(end); // the surface it was derived from
    while (tell() < end && end - tell() >= kSubHeaderBytes) {
        char id[4];
        readId(id);
        const std::uint64_t length = static_cast<std::uint64_t>(readU16());
        const std::uint64_t start = tell();
        if (sameId(id, "COLR")) {
            for (float& c : material.displayColour)
                c = readFloat();
            readIndex(); // envelope
        } else if (sameId(id, "DIFF")) {
            const float d = readFloat();
            // Scales the colour as it stands at this moment, so it counts on the colour sub-chunk
            // having come before: (0.8, 0.4, 0.2) with d = 0.5 gives (0.4, 0.2, 0.1).
            for (int k = 0; k < 3; ++k)
                material.diffuse[k] = material.displayColour[k] * d;
            material.diffuse[3] = d;
            readIndex();
        } else if (sameId(id, "BLOK")) {
            readTextureBlock(std::min(start + length, end), *index);
        }
        seek(start + length);
    }
}

// Notes the clips and the texture map a surface uses. Clip numbers gather in file order, which
// loadClipTextures searches from the back; the map is kept under the material's name, and a later
// block replaces it.
void LoaderLWO::readTextureBlock(std::uint64_t end, std::size_t material)
{
    while (tell() < end && end - tell() >= kSubHeaderBytes) {
        char id[4];
        readId(id);
        const std::uint64_t length = static_cast<std::uint64_t>(readU16());
        const std::uint64_t start = tell();
        if (sameId(id, "IMAG"))
            materialClips_[material].push_back(static_cast<std::uint32_t>(readIndex()));
        else if (sameId(id, "VMAP"))
            materialUv_[model_->materials[material]->name] = readString(std::min(start + length, end));
        seek(start + length);
    }
}

// Calls `visit` for each chunk between the current position and `end`. A nested form is given by
// its type instead of "FORM", with the file standing behind that type. The visitor may read as
// much or as little as it likes, or walk further forms inside, since the position is set anew
// after each call.
template <class Visit>
void LoaderLWO::walkForm3(std::uint64_t end, Visit&& visit)
{
    while (tell() < end && end - tell() >= kChunkHeaderBytes) {
        char id[4];
        readId(id);
        const std::uint64_t length = readU32();
        const std::uint64_t room = end - tell();
        const std::uint64_t dataEnd = tell() + std::min(length, room);
        // Chunks are padded to even lengths: one of 5 bytes ends its data after 5 and the next
        // begins after 6. Both ends are held to the room left, so a false length cannot lead out
        // of the enclosing form.
        const std::uint64_t next = tell() + std::min(length + (length & 1), room);
        if (!sameId(id, "FORM")) {
            visit(static_cast<const char*>(id), dataEnd, false);
        } else if (dataEnd - tell() >= 4) {
            readId(id);
            visit(static_cast<const char*>(id), dataEnd, true);
        }
        seek(next);
    }
}

void LoaderLWO::readForm3(std::uint64_t end)
{
    // The type needs four bytes; a shorter form is left to skipChunk.
    if (end - tell() < 4)
        return;
    char type[4];
    readId(type);
    if (sameId(type, "SURF"))
        readSurface3(end);
    else if (sameId(type, "CLIP"))
        readClip3(end);
}

void LoaderLWO::readSurface3(std::uint64_t end)
{
    // The first chunk, of id "    ", holds the surface's name and the one it was derived from;
    // texture blocks are forms of their own.
    std::optional<std::size_t> material;
    bool named = false;
    walkForm3(end, [&](const char* id, std::uint64_t dataEnd, bool form) {
        // Only the first such chunk names the surface, and `named` is set even if no material
        // matches, so a later one cannot stand in for it. Blocks are read only once the material
        // is known.
        if (!form && !named && sameId(id, "    ")) {
            named = true;
            material = surfaceMaterial(readString(dataEnd));
        } else if (form && material && sameId(id, "BLOK")) {
            readTextureBlock3(dataEnd, *material);
        }
    });
}

void LoaderLWO::readTextureBlock3(std::uint64_t end, std::size_t material)
{
    // The block's header and texture placement are forms of their own; the image and the UV
    // map are chunks of the block, as in the older layout.
    walkForm3(end, [&](const char* id, std::uint64_t dataEnd, bool form) {
        if (form)
            return;
        // A clip number takes at least two bytes, and a shorter chunk is passed over.
        if (sameId(id, "IMAG") && dataEnd - tell() >= 2)
            materialClips_[material].push_back(static_cast<std::uint32_t>(readIndex()));
        else if (sameId(id, "VMAP"))
            materialUv_[model_->materials[material]->name] = readString(dataEnd);
    });
}

void LoaderLWO::readClip3(std::uint64_t end)
{
    // A chunk of id "    " holds the clip number; a still image is a form "STIL" whose chunk
    // "    " holds the file name.
    std::optional<std::uint32_t> number;
    std::optional<std::string> name;
    // Number and name may come in either order, as the clip is added only after the walk. Of
    // several still images the first name counts.
    walkForm3(end, [&](const char* id, std::uint64_t dataEnd, bool form) {
        if (!form && sameId(id, "    ") && dataEnd - tell() >= 4) {
            number = readU32();
        } else if (form && sameId(id, "STIL")) {
            walkForm3(dataEnd, [&](const char* stillId, std::uint64_t stillEnd, bool stillForm) {
                if (!stillForm && !name && sameId(stillId, "    "))
                    name = readString(stillEnd);
            });
        }
    });
    if (number && name)
        addClip(*number, *name);
}

void LoaderLWO::finishLayer()
{
    // Moves the lists out together with their object, so that every layer keeps its own point and
    // polygon numbers. They are cleared afterwards because a container that was moved from need
    // not be empty.
    layers_.push_back({object_, std::move(polygons_), std::move(cutPolygons_), std::move(uvMaps_), std::move(discontinuousMaps_),
                       std::move(addedPoints_)});
    polygons_.clear();
    cutPolygons_.clear();
    addedPoints_.clear();
    uvMaps_.clear();
    discontinuousMaps_.clear();
}

// Joins faces to texture coordinates for all layers. The number fields of vertices and faces are
// first set to the places the file's records use; then each face takes the map its material names,
// then the records of its own polygon on top, and last the points added by cutting are worked out
// from the ends of their side.
void LoaderLWO::applyTextureCoordinates()
{
    for (Layer& layer : layers_) {
        CModelObject& object = *layer.object;
        for (std::size_t i = 0; i < object.vertices.size(); ++i)
            object.vertices[i]->number = static_cast<int>(i);
        // The points added where outlines cross themselves are numbered -1 - k, as no file's.
        for (std::size_t k = 0; k < layer.addedPoints.size(); ++k)
            object.vertices[layer.addedPoints[k].vertex]->number = -1 - static_cast<int>(k);
        // A face is numbered by its polygon's place in the layer (left-out polygons count too).
        for (std::size_t i = 0; i < layer.polygons.size(); ++i)
            if (layer.polygons[i])
                layer.polygons[i]->number = static_cast<int>(i);
        // All triangles of a cut polygon carry its number and so find the same records.
        for (const auto& [polygon, triangles] : layer.cutPolygons)
            for (CFace* triangle : triangles)
                triangle->number = static_cast<int>(polygon);
        // Records of one polygon together, in file order, so that a later one still wins.
        for (auto& entry : layer.discontinuousMaps)
            std::stable_sort(entry.second.begin(), entry.second.end(),
                             [](const DiscontinuousUv& a, const DiscontinuousUv& b) { return a.polygon < b.polygon; });

        for (CFace* face : object.faces) {
            if (face->materialIndex < 0 || static_cast<std::size_t>(face->materialIndex) >= model_->materials.size())
                continue;
            // Faces without a material, or whose material names no map or one this layer does not
            // have, keep the coordinates they came with.
            auto uvName = materialUv_.find(model_->materials[static_cast<std::size_t>(face->materialIndex)]->name);
            if (uvName == materialUv_.end())
                continue;
            auto map = layer.uvMaps.find(uvName->second);
            if (map == layer.uvMaps.end())
                continue;
            for (CHalfEdge* corner : face->corners) {
                auto value = map->second.find(corner->vertex->number);
                if (value != map->second.end()) {
                    corner->u = value->second.first;
                    // Vertex maps hold v as the file has it, so it is turned here: 0.25 becomes
                    // 0.75.
                    corner->v = 1.0 - value->second.second;
                }
            }
            auto records = layer.discontinuousMaps.find(uvName->second);
            // The face's own records, in file order.
            std::vector<DiscontinuousUv>::const_iterator first {}, last {};
            if (records != layer.discontinuousMaps.end()) {
                const auto& list = records->second;
                // The binary search needs the sort by polygon above; the records from here on with
                // the same number are this face's.
                first = std::lower_bound(list.begin(), list.end(), face->number,
                                         [](const DiscontinuousUv& r, int polygon) { return r.polygon < polygon; });
                last = first;
                while (last != list.end() && last->polygon == face->number)
                    ++last;
            }
            // These replace the values of the vertex map, and of two records for the same point
            // the later one wins.
            for (auto r = first; r != last; ++r) {
                for (CHalfEdge* corner : face->corners) {
                    if (corner->vertex->number == r->point) {
                        corner->u = r->u;
                        corner->v = r->v;
                    }
                }
            }
            if (layer.addedPoints.empty())
                continue;
            // The texture coordinates of a point on this face, where it has them.
            auto uvOf = [&](int point) -> std::optional<std::pair<double, double>> {
                std::optional<std::pair<double, double>> uv;
                // The same order of preference as for the face's own corners: the map first, then
                // the records, whose v is already turned.
                if (auto value = map->second.find(point); value != map->second.end())
                    uv.emplace(value->second.first, 1.0 - value->second.second);
                for (auto r = first; r != last; ++r)
                    if (r->point == point)
                        uv.emplace(r->u, r->v);
                return uv;
            };
            for (CHalfEdge* corner : face->corners) {
                if (corner->vertex->number >= 0)
                    continue;
                // Undoes the numbering above: -1 gives the first added point, -2 the second.
                const AddedPoint& added = layer.addedPoints[static_cast<std::size_t>(-1 - corner->vertex->number)];
                const auto from = uvOf(added.from), to = uvOf(added.to);
                if (from && to) {
                    // A straight blend along the side: u from 0.2 to 0.6 at along = 0.25 gives
                    // 0.3. If either end has no coordinates, the corner is left as it is.
                    corner->u = from->first + (to->first - from->first) * added.along;
                    corner->v = from->second + (to->second - from->second) * added.along;
                }
            }
        }
    }
    layers_.clear();
}

int loadLWO(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    LoaderLWO loader(path, document->model);
    return loader.load();
}
