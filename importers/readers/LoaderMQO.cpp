#include "importers/readers/LoaderMQO.h"

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/records/RecordPool.h"
#include "importers/faces/Convexity.h"
#include "importers/faces/CrossedOutlines.h"
#include "importers/faces/FaceCut.h"
#include "importers/files/FileBytes.h"
#include "importers/files/LineFields.h"
#include "importers/files/ModelPaths.h"
#include "importers/names/NameEncoding.h"
#include "importers/names/Utf8Names.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/EitherWayFaces.h"
#include "importers/records/MeshRecords.h"
#include "importers/run/ImportBudget.h"
#include "importers/run/LoadProgress.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"

namespace {

// Codes the parser throws; load() turns them into its result.
enum ParseError : int {
    kMalformedChunk = -1,
    kEndInsideChunk = -2,
    kBadFirstLine = -3,
    kBadSecondLine = -4,
    kCancelled = 2,
};

// A number of the file rounded to single precision, as the format stores it; values beyond
// the float range are held at its largest finite value.
double single(double value)
{
    if (std::isnan(value))
        return value;
    return static_cast<double>(static_cast<float>(std::clamp(value, -double(FLT_MAX), double(FLT_MAX))));
}

// The code page by which a splitter keeps every byte a character of its own: names whose
// encoding is not yet known (or differs from name to name) are split at their quotes, which no
// byte of a multi-byte character of any encoding is.
constexpr int kSingleByteFields = 1252;
constexpr int kShiftJisCodePage = 932;

// The byte count of binary data that a line ending in "[", a number and "]" announces; 0 for
// any other line.
std::uint64_t binaryBytesAnnounced(std::string_view line)
{
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    if (last == std::string_view::npos || line[last] != ']')
        return 0;
    const std::size_t open = line.rfind('[', last);
    if (open == std::string_view::npos)
        return 0;
    const std::optional<std::int64_t> count = parseInt64(line.substr(open + 1, last - open - 1));
    return count && *count > 0 ? static_cast<std::uint64_t>(*count) : 0;
}

// Distinct names, all of them UTF-8, after which the names of a file are taken as UTF-8 without
// reading further: a name that is not comes to be judged when it is read.
constexpr std::size_t kUtf8NamesSettling = 64;

// The encoding of the names of a Metasequoia file that names none, found from the distinct fields
// with bytes above 127 (quoted names of objects and materials, texture paths) of `line` and of
// the lines after it, as other readers judge names, leaning to Shift-JIS (files of the versions
// that name no code page were written in the system's code page, mostly a Japanese one); the
// binary data a line announces is passed over. With `utf8Settles`, kUtf8NamesSettling distinct
// names all in UTF-8 end the search (`provisional` is then set). The file's position is kept.
ModelTextEncoding namesEncoding(std::string_view line, std::FILE* file, std::uint64_t fileSize, bool utf8Settles,
                                bool& provisional)
{
    NameEncoding names;
    StringSeparator fields;
    fields.setCodePage(kSingleByteFields);
    const auto addNames = [&](std::string_view text) {
        fields.split(text);
        for (int i = 0; i < fields.count(); ++i)
            names.add(fields.field(i));
    };
    addNames(line);
    const long start = std::ftell(file);
    char* read = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    provisional = false;
    while (!names.settled() && (length = ::getline(&read, &capacity, file)) > 0) {
        if (utf8Settles && names.allUtf8() && names.distinctNames() >= kUtf8NamesSettling) {
            provisional = true;
            break;
        }
        const std::string_view text(read, static_cast<std::size_t>(length));
        if (hasHighBytes(text))
            addNames(text);
        const std::uint64_t binary = std::min(binaryBytesAnnounced(text), fileSize);
        if (binary > 0 && std::fseek(file, static_cast<long>(binary), SEEK_CUR) != 0)
            break;
    }
    std::free(read);
    std::fseek(file, start, SEEK_SET);
    return names.encoding(kShiftJisCodePage);
}

// A texture waiting for a worker.
struct TextureLoadJob {
    CMaterial* material = nullptr;
    std::string path;
    std::string message;
};

} // namespace

int textureWorkerCount(std::size_t jobs, unsigned hardwareThreads)
{
    const std::size_t hardware = hardwareThreads == 0 ? 2 : hardwareThreads;
    return static_cast<int>(std::min(jobs, hardware));
}

namespace {

// Faces planned at most before their records are made.
constexpr std::size_t kPlannedFacesPerRun = 65536;

// Polygons that cannot be cut into triangles: the first ones are named, the rest counted.
constexpr std::size_t kNamedUncutPolygons = 10;
constexpr int kUncutPolygonString = 670;        // "%d" corners, "%d" the line, "%s" the object
constexpr int kMoreUncutPolygonsString = 671;   // "%d" more polygons
constexpr int kOneMoreUncutPolygonString = 870; // the same for one more polygon

// One corner of a face line: the object's vertex and its texture coordinates.
struct FaceCorner {
    std::uint32_t vertex = 0;
    double u = 0, v = 0;
};

// The faces of up to four corners of an object's face chunk, planned as they are read and made
// in runs (see appendMeshRecords) before anything else is appended to the object's faces.
struct PlannedFaces {
    std::vector<std::uint32_t> firstCorners{0};
    std::vector<std::uint32_t> cornerVertices;
    std::vector<std::pair<double, double>> cornerUvs;
    std::vector<int> materials;

    void clear()
    {
        firstCorners.assign(1, 0);
        cornerVertices.clear();
        cornerUvs.clear();
        materials.clear();
    }
    std::size_t vertexCount() const { return 0; }
    qvx::Vec3 position(std::size_t) const { return {}; }
    std::size_t faceCount() const { return materials.size(); }
    std::size_t firstCorner(std::size_t f) const { return firstCorners[f]; }
    std::size_t cornerVertex(std::size_t c) const { return cornerVertices[c]; }
    void finishFace(CFace& face, std::size_t f) const { face.materialIndex = materials[f]; }
    void finishCorner(CHalfEdge& corner, std::size_t c) const
    {
        corner.u = cornerUvs[c].first;
        corner.v = cornerUvs[c].second;
    }
};

// An object's mirroring: "mirror" 1 keeps the mirror image apart, 2 joins it to the modelled half
// where the corners lie on the plane; "mirror_axis" names the planes (bit 1 x = 0, 2 y = 0,
// 4 z = 0); "mirror_dis" is how far from the plane a corner may lie and still be joined.
constexpr int kMirrorApart = 1;
constexpr int kMirrorJoined = 2;
struct Mirror {
    int mode = 0;
    int axes = 1;
    double distance = 0;
};

// The mirror image of an object's faces across the plane through its origin that drops `axis`:
// each face with its corners in reverse order (so that it faces outward too), its texture
// coordinates and material; a face lying in the plane has none. With a `joinDistance` of 0 or
// more, the vertices that lie that close to the plane are shared by both halves; every other
// vertex of a mirrored face gets its image.
struct MirrorImage : PlannedFaces {
    std::vector<qvx::Vec3> positions; // of the new vertices

    MirrorImage(const CModelObject& object, int axis, double joinDistance)
    {
        const std::size_t count = object.vertices.size();
        auto coordinate = [axis](const CVertex& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
        auto onPlane = [&](const CVertex& v) { return std::fabs(coordinate(v)) <= joinDistance; };
        std::vector<std::uint32_t> image(count, kNoImage); // made when a face needs it
        auto imageOf = [&](const CVertex& v) {
            std::uint32_t& made = image[static_cast<std::size_t>(v.number)];
            if (made == kNoImage) {
                if (onPlane(v)) {
                    made = static_cast<std::uint32_t>(v.number);
                } else {
                    qvx::Vec3 p = v.pos();
                    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = -coordinate(v);
                    made = static_cast<std::uint32_t>(count + positions.size());
                    positions.push_back(p);
                }
            }
            return made;
        };
        for (const CFace* face : object.faces) {
            if (std::all_of(face->corners.begin(), face->corners.end(),
                            [&](const CHalfEdge* c) { return std::fabs(coordinate(*c->vertex)) <= std::max(joinDistance, 0.0); }))
                continue;
            for (auto c = face->corners.rbegin(); c != face->corners.rend(); ++c) {
                cornerVertices.push_back(imageOf(*(*c)->vertex));
                cornerUvs.emplace_back((*c)->u, (*c)->v);
            }
            firstCorners.push_back(static_cast<std::uint32_t>(cornerVertices.size()));
            materials.push_back(face->materialIndex);
        }
    }

    std::size_t vertexCount() const { return positions.size(); }
    qvx::Vec3 position(std::size_t v) const { return positions[v]; }

private:
    static constexpr std::uint32_t kNoImage = UINT32_MAX;
};

// Appends the mirror image of the object's faces (see MirrorImage); a negative `joinDistance`
// keeps the halves apart.
void appendMirrorImage(CModelObject& object, int axis, double joinDistance)
{
    for (std::size_t i = 0; i < object.vertices.size(); ++i)
        object.vertices[i]->number = static_cast<int>(i);
    appendMeshRecords(object, MirrorImage(object, axis, joinDistance));
}

// An object's lathe: "lathe" other than 0 turns the object's lines (faces of two corners), its
// profile, round the axis "lathe_axis" names (0 x, 1 y, 2 z) through the object's origin, in
// "lathe_seg" steps.
struct Lathe {
    int mode = 0;
    int axis = 0;
    int segments = 12;
};

// A line of a lathe's profile: its two corners and its material.
struct LatheLine {
    std::uint32_t first = 0, second = 0;
    int material = -1;
};

// The body a lathe's profile makes: each line turned round the axis gives one face a step, a quad
// or, where one of its ends lies on the axis, a triangle; a line on the axis gives none. The lines
// of the profile share their turned corners where they meet. The lines of each piece of the
// profile (lines joined end to end) are run one after the other, all of them the way that makes
// the piece's faces face away from what it encloses (with the axis, for an open profile).
struct LatheBody {
    std::size_t segments = 3;
    std::vector<qvx::Vec3> positions; // of the new vertices: the turned corners, step by step
    // The object's vertices of the profile's corners, and the first turned vertex of each (then
    // one every `stride` vertices, a step at a time), or kOnAxis for a corner on the axis, which
    // all steps share.
    std::vector<std::uint32_t> profileVertex;
    std::vector<std::size_t> firstTurned;
    std::size_t stride = 0;
    static constexpr std::size_t kOnAxis = SIZE_MAX;
    // The lines between corners (indices into profileVertex), each run the way whose faces face
    // outward; the quads' lines first, then the triangles'.
    std::vector<LatheLine> lines;
    std::size_t quadLines = 0;

    // Plans the body of `profile` (lines between the object's vertex numbers); its records must
    // fit the import's budget (else std::bad_alloc, the reason noted).
    LatheBody(const CModelObject& object, const Lathe& lathe, const std::vector<LatheLine>& profile)
        : segments(static_cast<std::size_t>(std::max(lathe.segments, 3)))
    {
        const int axis = std::clamp(lathe.axis, 0, 2);
        // The coordinate along the axis and the two across it, in a right-handed order.
        auto along = [axis](const qvx::Vec3& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
        auto across = [axis](const qvx::Vec3& p) {
            return axis == 0 ? std::pair{p.y, p.z} : axis == 1 ? std::pair{p.z, p.x} : std::pair{p.x, p.y};
        };

        // The profile's corners, each once (looked up by vertex number).
        std::vector<std::uint32_t> cornerOf(object.vertices.size(), UINT32_MAX);
        std::vector<LatheLine> joined;
        double extent = 0;
        for (const LatheLine& line : profile) {
            if (line.first == line.second)
                continue;
            std::uint32_t ends[2] = {line.first, line.second};
            for (std::uint32_t& end : ends) {
                if (cornerOf[end] == UINT32_MAX) {
                    cornerOf[end] = static_cast<std::uint32_t>(profileVertex.size());
                    profileVertex.push_back(end);
                    const CVertex& p = *object.vertices[end];
                    extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
                }
                end = cornerOf[end];
            }
            joined.push_back({ends[0], ends[1], line.material});
        }
        const std::size_t corners = profileVertex.size();
        // A corner this close to the axis was put on it (up to rounding).
        const double nearAxis = extent * 1e-9;
        std::vector<double> height(corners), distance(corners);
        for (std::size_t c = 0; c < corners; ++c) {
            const qvx::Vec3 p = object.vertices[profileVertex[c]]->pos();
            const auto [u, v] = across(p);
            height[c] = along(p);
            distance[c] = std::hypot(u, v);
        }
        auto offAxis = [&](std::uint32_t c) { return distance[c] > nearAxis; };

        // The lines at each corner.
        std::vector<std::uint32_t> firstLine(corners + 1, 0), lineAt(2 * joined.size());
        for (const LatheLine& line : joined)
            ++firstLine[line.first + 1], ++firstLine[line.second + 1];
        for (std::size_t c = 0; c < corners; ++c)
            firstLine[c + 1] += firstLine[c];
        {
            std::vector<std::uint32_t> filled(firstLine.begin(), firstLine.end() - 1);
            for (std::uint32_t l = 0; l < joined.size(); ++l) {
                lineAt[filled[joined[l].first]++] = l;
                lineAt[filled[joined[l].second]++] = l;
            }
        }
        // Each piece: its lines run on from one another (a line leaving the corner where the one
        // before it arrives), then all reversed where the volume they turn is negative.
        std::vector<char> seen(joined.size(), 0);
        std::vector<std::uint32_t> piece, stack;
        for (std::uint32_t start = 0; start < joined.size(); ++start) {
            if (seen[start])
                continue;
            piece.clear();
            stack.assign(1, start);
            seen[start] = 1;
            while (!stack.empty()) {
                const std::uint32_t l = stack.back();
                stack.pop_back();
                piece.push_back(l);
                const std::uint32_t from = joined[l].first, to = joined[l].second;
                for (const std::uint32_t corner : {from, to})
                    for (std::uint32_t k = firstLine[corner]; k < firstLine[corner + 1]; ++k) {
                        const std::uint32_t m = lineAt[k];
                        if (seen[m])
                            continue;
                        seen[m] = 1;
                        // Away from `to`, into `from`.
                        if ((corner == to) != (joined[m].first == corner))
                            std::swap(joined[m].first, joined[m].second);
                        stack.push_back(m);
                    }
            }
            // The volume each line turns with the axis (a frustum), positive going up the axis.
            double volume = 0;
            for (const std::uint32_t l : piece) {
                const std::uint32_t a = joined[l].first, b = joined[l].second;
                const double ra = distance[a], rb = distance[b];
                volume += (height[b] - height[a]) * (ra * ra + ra * rb + rb * rb);
            }
            if (volume < 0)
                for (const std::uint32_t l : piece)
                    std::swap(joined[l].first, joined[l].second);
        }

        // The records must fit the budget before any is planned.
        std::uint64_t turnedCorners = 0, quads = 0, triangles = 0;
        for (std::uint32_t c = 0; c < corners; ++c)
            turnedCorners += offAxis(c);
        for (const LatheLine& line : joined) {
            quads += offAxis(line.first) && offAxis(line.second);
            triangles += offAxis(line.first) != offAxis(line.second);
        }
        const std::uint64_t steps = segments;
        if (!importRecordsFit(turnedCorners * (steps - 1) * importRecordBytes<CVertex>(1) +
                              quads * steps * (importRecordBytes<CFace>(1) + importRecordBytes<CHalfEdge>(4)) +
                              triangles * steps * (importRecordBytes<CFace>(1) + importRecordBytes<CHalfEdge>(3))))
            throw std::bad_alloc();

        const std::size_t oldVertices = object.vertices.size();
        stride = static_cast<std::size_t>(turnedCorners);
        firstTurned.assign(corners, kOnAxis);
        for (std::uint32_t c = 0, k = 0; c < corners; ++c)
            if (offAxis(c))
                firstTurned[c] = oldVertices + k++;
        positions.reserve(stride * (segments - 1));
        for (std::size_t s = 1; s < segments; ++s) {
            const double angle = 6.283185307179586 * static_cast<double>(s) / static_cast<double>(segments);
            const double cosine = std::cos(angle), sine = std::sin(angle);
            for (std::uint32_t c = 0; c < corners; ++c) {
                if (!offAxis(c))
                    continue;
                const qvx::Vec3 p = object.vertices[profileVertex[c]]->pos();
                const auto [u, v] = across(p);
                const double tu = u * cosine - v * sine, tv = u * sine + v * cosine;
                positions.push_back(axis == 0   ? qvx::Vec3{p.x, tu, tv}
                                    : axis == 1 ? qvx::Vec3{tv, p.y, tu}
                                                : qvx::Vec3{tu, tv, p.z});
            }
        }
        for (const LatheLine& line : joined)
            if (offAxis(line.first) && offAxis(line.second))
                lines.push_back(line);
        quadLines = lines.size();
        for (const LatheLine& line : joined)
            if (offAxis(line.first) != offAxis(line.second))
                lines.push_back(line);
    }

    // The vertex of corner c turned s steps.
    std::size_t turned(std::uint32_t c, std::size_t s) const
    {
        s %= segments;
        if (s == 0 || firstTurned[c] == kOnAxis)
            return profileVertex[c];
        return firstTurned[c] + (s - 1) * stride;
    }

    std::size_t vertexCount() const { return positions.size(); }
    qvx::Vec3 position(std::size_t v) const { return positions[v]; }
    std::size_t faceCount() const { return lines.size() * segments; }
    std::size_t firstCorner(std::size_t f) const
    {
        const std::size_t quadFaces = quadLines * segments;
        return f <= quadFaces ? 4 * f : 4 * quadFaces + 3 * (f - quadFaces);
    }
    // The line from a to b turned from step s to s + 1 runs a(s), a(s + 1), b(s + 1), b(s), an end
    // on the axis once.
    std::size_t cornerVertex(std::size_t c) const
    {
        const std::size_t quadCorners = 4 * quadLines * segments;
        std::size_t face, k;
        if (c < quadCorners) {
            face = c / 4;
            k = c % 4;
        } else {
            face = quadLines * segments + (c - quadCorners) / 3;
            k = (c - quadCorners) % 3;
        }
        const LatheLine& line = lines[face / segments];
        const std::size_t s = face % segments;
        if (k >= 1 && firstTurned[line.first] == kOnAxis)
            ++k; // a on the axis: a, b(s + 1), b(s)
        switch (k) {
        case 0:
            return turned(line.first, s);
        case 1:
            return turned(line.first, s + 1);
        case 2:
            return turned(line.second, s + 1);
        default:
            return turned(line.second, s);
        }
    }
    void finishFace(CFace& face, std::size_t f) const { face.materialIndex = lines[f / segments].material; }
    void finishCorner(CHalfEdge&, std::size_t) const {}
};

} // namespace

// One run of LoaderMQO::load.
struct LoaderMQO::Parser {
    Parser(LoaderMQO& owner) : owner(owner), in(*owner.lines_), model(*owner.model_) {}

    LoaderMQO& owner;
    AsciiFileString& in;
    CModel& model;
    LoadProgress progress;
    std::uint64_t fileSize = 0;
    CModelObject* object = nullptr;
    PlannedFaces planned;
    // The face line being read: its corners in face order, and its material.
    std::vector<FaceCorner> faceCorners;
    int faceMaterial = -1;
    // A polygon being cut, as the triangulator reads it.
    std::vector<ObjCorner> polygonCorners;
    std::vector<ObjPosition> polygonPositions;
    std::vector<std::array<double, 2>> polygonUvs; // of faceCorners, for the cut of a face not flat
    std::vector<AddedCorner> addedCorners;
    // The objects of polygons whose outline crosses itself.
    CrossedOutlines crossedOutlines;
    // The object's polygons whose outline read either way, for the faces round them to tell.
    EitherWayFaces eitherWay;
    // The object's lathe, and the lines of its profile read so far.
    Lathe lathe;
    std::vector<LatheLine> latheProfile;
    // Set once the file's encoding is known or was looked for.
    bool encodingFound = false;
    // The encoding of the names of a file that names none (UTF-8 until a name needs another).
    ModelTextEncoding names;
    // The names were taken as UTF-8 from the first of them: one that is not has them judged anew.
    bool namesProvisional = false;
    // Texture paths of a file that is not UTF-8 as the file's own bytes, where they differ.
    std::map<const CMaterial*, std::string> textureNamesInFileBytes;
    // Polygons left out because their corners lie on one line, and the lines naming the first.
    std::size_t uncutPolygons = 0;
    std::string uncutNotes;

    int n() const { return in.count(); }
    const char* t(int i) const { return in.field(i); }
    bool is(int i, const char* text) const { return in.fieldEquals(i, text); }

    // Reads the next line; -1 at the end of the file. The first line with bytes above 127 of a
    // file that names no encoding decides the file's encoding (findEncoding).
    int next()
    {
        const int count = in.readLine();
        if (in.hadHighBytes() && !encodingFound)
            findEncoding();
        return count;
    }

    // The encoding of the names of a file that names none (no "CodePage" chunk, no byte-order
    // mark) is found from the names of this line and of every line after it (the lines before held
    // no bytes above 127); the line is split again, byte by byte, and each name is read as the
    // other readers read names: those valid in UTF-8 beside a legacy code page stay UTF-8.
    void findEncoding()
    {
        encodingFound = true;
        if (owner.codePage_ != 0 || in.isUtf8())
            return;
        names = namesEncoding(in.wholeLine(), owner.file_, fileSize, true, namesProvisional);
        in.setCodePage(kSingleByteFields);
        in.split(in.wholeLine());
    }
    // The names of the current line and after when they were taken as UTF-8 from the first of
    // them and one is not: judged once, from the line holding it on.
    void judgeNamesAgain()
    {
        namesProvisional = false;
        names = namesEncoding(in.wholeLine(), owner.file_, fileSize, false, namesProvisional);
        names.mostlyUtf8 = true; // the names before were UTF-8

    }
    // The encoding of the file's names: the one it names, else the one found from them.
    ModelTextEncoding encodingOfNames() const
    {
        return owner.codePage_ != 0 ? ModelTextEncoding{owner.codePage_, true} : names;
    }
    // The next line inside a chunk: the end of the file there is an error.
    int nextInChunk()
    {
        const int count = next();
        if (count < 0)
            throw int(kEndInsideChunk);
        return count;
    }

    void step()
    {
        const long position = std::ftell(owner.file_);
        if (position >= 0 && !progress.updateFraction(static_cast<std::uint64_t>(position), fileSize))
            throw int(kCancelled);
    }

    std::string text(int i)
    {
        const char* raw = t(i);
        if (owner.codePage_ == kUtf8CodePage || in.isUtf8())
            return isValidUtf8(raw) ? std::string(raw) : codePageToUtf8(raw, 1252, true).value_or("");
        if (owner.codePage_ == 0) {
            if (namesProvisional && !isUtf8Name(raw))
                judgeNamesAgain();
            return modelTextToUtf8(raw, names);
        }
        return codePageToUtf8(raw, owner.codePage_, true).value_or(raw);
    }

    // Moves forward over `count` bytes of binary data; a count that is negative or runs past
    // the end of the file is a malformed chunk.
    void skipBytes(long long count)
    {
        const long position = std::ftell(owner.file_);
        if (count < 0 || position < 0 || static_cast<std::uint64_t>(position) + static_cast<std::uint64_t>(count) > fileSize ||
            std::fseek(owner.file_, static_cast<long>(count), SEEK_CUR) != 0 || std::ftell(owner.file_) != position + count)
            throw int(kMalformedChunk);
    }

    // True when the line ends with "[", a number and "]".
    bool endsWithBinaryCount() const
    {
        return n() >= 4 && std::strcmp(t(n() - 3), "[") == 0 && std::strcmp(t(n() - 1), "]") == 0;
    }

    void skipLine()
    {
        if (n() <= 0)
            return;
        if (std::strcmp(t(n() - 1), "{") == 0) {
            int depth = 1;
            while (depth > 0) {
                nextInChunk();
                step();
                if (n() <= 0)
                    continue;
                if (std::strcmp(t(n() - 1), "{") == 0)
                    ++depth;
                else if (std::strcmp(t(n() - 1), "}") == 0)
                    --depth;
                else if (endsWithBinaryCount()) {
                    step();
                    skipBytes(in.fieldInt(n() - 4));
                }
            }
        } else if (n() > 2 && endsWithBinaryCount()) {
            step();
            step();
            skipBytes(in.fieldInt(n() - 4));
        }
    }

    void header()
    {
        if (next() < 2 || !is(0, "Metasequoia") || !is(1, "Document"))
            throw int(kBadFirstLine);
        if (next() < 4 || !is(0, "Format") || !is(1, "Text") || !is(2, "Ver"))
            throw int(kBadSecondLine);
        const double version = in.fieldDouble(3);
        if (version != 1.0 && version != 1.1 && version != 1.2)
            throw int(kBadSecondLine);
    }

    void chunks()
    {
        while (next() >= 0) {
            if (n() == 0)
                continue;
            if (in.isKeyword("Material", 2)) {
                if (std::strcmp(t(n() - 1), "{") != 0)
                    throw int(kMalformedChunk);
                materials();
            } else if (in.isKeyword("Object", 2)) {
                if (std::strcmp(t(n() - 1), "{") != 0)
                    throw int(kMalformedChunk);
                object = appendNew(model.objects, &model);
                if (n() >= 3)
                    object->name = text(1);
                objectBody();
            } else if (in.isKeyword("CodePage", 2)) {
                if (std::strcmp(t(1), "utf8") == 0) {
                    owner.codePage_ = 65001;
                    in.setUtf8();
                } else {
                    owner.codePage_ = in.fieldInt(1);
                    if (owner.codePage_ == 65001)
                        in.setUtf8();
                    else if (isDoubleByteLead(owner.codePage_, 0x81))
                        in.setCodePage(owner.codePage_); // keep its double-byte characters whole
                }
            } else {
                skipLine();
            }
        }
    }

    // "keyword ( value )" at i with its form complete inside the line.
    bool form(int i, int values) const { return n() >= i + values + 3; }

    void materials()
    {
        float colour[4] = {0, 0, 0, 0};
        for (;;) {
            nextInChunk();
            if (n() == 0)
                continue;
            if (std::strcmp(t(0), "}") == 0)
                return;
            std::string texture, textureBytes;
            materialAttributes(colour, texture, textureBytes);
            CMaterial* m = appendNew(model.materials);
            for (int i = 0; i < 4; ++i)
                m->ambient[i] = m->diffuse[i] = colour[i];
            const float none[4] = {0, 0, 0, 1};
            std::copy(none, none + 4, m->emission);
            std::copy(none, none + 4, m->specular);
            m->shininess = 0.0f;
            for (int i = 0; i < 3; ++i)
                m->displayColour[i] = colour[i];
            m->name = text(0);
            m->texturePath = texture;
            if (textureBytes != texture)
                textureNamesInFileBytes[m] = forwardSlashesInEncoding(textureBytes, encodingOfNames());
        }
    }

    // The colour and the texture path (as UTF-8 and as the file's bytes) of a material line.
    void materialAttributes(float colour[4], std::string& texture, std::string& textureBytes)
    {
        static const char* const kOneValue[] = {"dif", "amb", "spc", "emi", "power", "aplane", "bump", "shader", "uid"};
        for (int i = 1; i < n();) {
            const bool isCol = is(i, "col") && form(i, 4);
            const bool isTex = is(i, "tex") && form(i, 1);
            bool oneValue = false;
            for (const char* k : kOneValue)
                oneValue = oneValue || (is(i, k) && form(i, 1));
            if (isCol || isTex || oneValue) {
                const int values = isCol ? 4 : 1;
                if (std::strcmp(t(i + 1), "(") != 0 || std::strcmp(t(i + 2 + values), ")") != 0)
                    return;
                if (isCol)
                    for (int c = 0; c < 4; ++c)
                        colour[c] = static_cast<float>(single(in.fieldDouble(i + 2 + c)));
                if (isTex) {
                    texture = text(i + 2);
                    textureBytes = t(i + 2);
                }
                i += values + 3;
                continue;
            }
            // Any other keyword: skipped through the first ")" after it.
            if (std::strcmp(t(i + 1), "(") != 0)
                return;
            i += 2;
            while (i < n() && std::strcmp(t(i), ")") != 0)
                ++i;
            ++i;
        }
    }

    void objectBody()
    {
        step();
        Mirror mirror;
        lathe = Lathe();
        latheProfile.clear();
        for (;;) {
            nextInChunk();
            if (n() > 0 && std::strcmp(t(0), "}") == 0)
                break;
            if (in.isKeyword("vertex", 3)) {
                if (std::strcmp(t(n() - 1), "{") != 0)
                    throw int(kMalformedChunk);
                vertices();
            } else if (in.isKeyword("BVertex", 3)) {
                if (std::strcmp(t(n() - 1), "{") != 0)
                    throw int(kMalformedChunk);
                binaryVertices();
            } else if (in.isKeyword("face", 2)) {
                if (std::strcmp(t(n() - 1), "{") != 0)
                    throw int(kMalformedChunk);
                faces();
            } else if (in.isKeyword("mirror", 2)) {
                mirror.mode = in.fieldInt(1);
            } else if (in.isKeyword("mirror_axis", 2)) {
                mirror.axes = in.fieldInt(1);
            } else if (in.isKeyword("mirror_dis", 2)) {
                mirror.distance = in.fieldDouble(1);
            } else if (in.isKeyword("lathe", 2)) {
                lathe.mode = in.fieldInt(1);
            } else if (in.isKeyword("lathe_axis", 2)) {
                lathe.axis = in.fieldInt(1);
            } else if (in.isKeyword("lathe_seg", 2)) {
                lathe.segments = in.fieldInt(1);
            } else {
                step();
                skipLine();
            }
            step();
        }
        eitherWay.decide();
        if (lathe.mode != 0 && !latheProfile.empty())
            appendMeshRecords(*object, LatheBody(*object, lathe, latheProfile));
        if (mirror.mode == kMirrorApart || mirror.mode == kMirrorJoined)
            for (int axis = 0; axis < 3; ++axis)
                if (mirror.axes & (1 << axis))
                    appendMirrorImage(*object, axis, mirror.mode == kMirrorJoined ? mirror.distance : -1.0);
    }

    void vertices()
    {
        for (;;) {
            nextInChunk();
            if (n() > 0 && std::strcmp(t(0), "}") == 0)
                return;
            if (n() >= 3) {
                appendNew(object->vertices, single(in.fieldDouble(0)), single(in.fieldDouble(1)), single(in.fieldDouble(2)));
                step();
            }
        }
    }

    // Lines up to and including one whose last token is "}" (or the end of the file).
    void passBlock()
    {
        for (;;) {
            step();
            if (next() < 0 || (n() > 0 && std::strcmp(t(n() - 1), "}") == 0))
                return;
        }
    }

    void binaryVertices()
    {
        for (;;) {
            nextInChunk();
            if (n() > 0 && std::strcmp(t(0), "}") == 0)
                return;
            if (in.isKeyword("Vector", 5)) {
                if (std::strcmp(t(n() - 3), "[") != 0 || std::strcmp(t(n() - 1), "]") != 0)
                    throw int(kMalformedChunk);
                const long long count = in.fieldInt(1);
                const long position = std::ftell(owner.file_);
                // The records must lie inside the file.
                if (count < 0 || position < 0 ||
                    static_cast<std::uint64_t>(count) > (fileSize - std::min<std::uint64_t>(fileSize, std::uint64_t(position))) / 12)
                    throw int(kMalformedChunk);
                recordpool::reserveGrowing(object->vertices, object->vertices.size() + static_cast<std::size_t>(count));
                for (long long i = 0; i < count; ++i) {
                    step();
                    unsigned char record[12];
                    if (std::fread(record, 1, sizeof record, owner.file_) != sizeof record)
                        throw int(kMalformedChunk);
                    float xyz[3];
                    for (int c = 0; c < 3; ++c) {
                        const std::uint32_t bits = std::uint32_t(record[4 * c]) | std::uint32_t(record[4 * c + 1]) << 8 |
                                                   std::uint32_t(record[4 * c + 2]) << 16 | std::uint32_t(record[4 * c + 3]) << 24;
                        std::memcpy(&xyz[c], &bits, 4);
                    }
                    appendNew(object->vertices, double(xyz[0]), double(xyz[1]), double(xyz[2]));
                }
            } else if (n() < 2) {
                skipLine();
            } else if (in.isKeyword("color", 1)) {
                passBlock();
            } else if (in.isKeyword("weit", 1)) {
                step();
                passBlock();
            } else {
                skipLine();
            }
        }
    }

    void faces()
    {
        try {
            for (;;) {
                step();
                nextInChunk();
                if (n() == 0)
                    continue;
                if (std::strcmp(t(0), "}") == 0)
                    break;
                face();
            }
        } catch (...) {
            makePlannedFaces(); // what was read stays, as when each face was made at once
            throw;
        }
        makePlannedFaces();
    }

    void makePlannedFaces()
    {
        appendMeshRecords(*object, planned);
        planned.clear();
    }

    // A face line; the face is planned (a polygon of five corners or more, or a concave quad, as
    // its triangles), kept for the profile (a line of a lathe object), or dropped.
    void face()
    {
        const int k = in.fieldInt(0);
        if (!is(1, "V") || k > n() - 4)
            throw int(kMalformedChunk);
        // A corner count below 1 is as broken as wrong parentheses: the line is ignored.
        if (k < 1 || std::strcmp(t(2), "(") != 0 || std::strcmp(t(k + 3), ")") != 0)
            return;
        step();
        if (!readFace(k))
            return;
        if (k == 2 && lathe.mode != 0) { // a line of the lathe's profile
            latheProfile.push_back({faceCorners[0].vertex, faceCorners[1].vertex, faceMaterial});
            return;
        }
        if (k <= 3 || (k == 4 && !isConcaveQuad()))
            planCorners(faceCorners.data(), faceCorners.size());
        else
            cutPolygon();
    }

    // Whether the face read into faceCorners, of four corners, turns both ways (it is cut then, so
    // that it is drawn and unfolded in its own shape).
    [[gnu::noinline]] bool isConcaveQuad() const
    {
        const auto& v = object->vertices;
        return !isConvexQuad(*v[faceCorners[0].vertex], *v[faceCorners[1].vertex], *v[faceCorners[2].vertex],
                             *v[faceCorners[3].vertex]);
    }

    // The face read into faceCorners, as the triangulator reads it.
    void loadPolygon()
    {
        polygonCorners.resize(faceCorners.size());
        polygonPositions.resize(faceCorners.size());
        for (std::size_t c = 0; c < faceCorners.size(); ++c) {
            const CVertex& v = *object->vertices[faceCorners[c].vertex];
            polygonPositions[c] = {v.x, v.y, v.z};
            polygonCorners[c] = {static_cast<int>(c) + 1, 0};
        }
    }

    // Reads the corners (in reverse file order), material and texture coordinates of the face
    // line of `k` corners into faceCorners and faceMaterial; false drops the face.
    bool readFace(int k)
    {
        const std::size_t vertexCount = object->vertices.size();
        faceCorners.resize(static_cast<std::size_t>(k));
        for (int j = k - 1, c = 0; j >= 0; --j, ++c) {
            const int index = in.fieldInt(j + 3);
            // A corner naming no vertex of the object drops the face.
            if (index < 0 || static_cast<std::size_t>(index) >= vertexCount)
                return false;
            faceCorners[static_cast<std::size_t>(c)] = {static_cast<std::uint32_t>(index), 0.0, 0.0};
        }
        faceMaterial = -1;
        int p = k + 4;
        if (is(k + 4, "M") && n() >= k + 8) {
            if (std::strcmp(t(k + 5), "(") != 0 || std::strcmp(t(k + 7), ")") != 0)
                return false;
            const int m = in.fieldInt(k + 6);
            if (m >= 0 && static_cast<std::size_t>(m) < model.materials.size())
                faceMaterial = m;
            p = k + 8;
        }
        if (is(p, "UID") && n() >= p + 4) {
            if (std::strcmp(t(p + 1), "(") != 0 || std::strcmp(t(p + 3), ")") != 0)
                return false;
            p += 4;
        }
        if (is(p, "UV") && n() >= p + 2 * k + 3) {
            step();
            if (std::strcmp(t(p + 1), "(") != 0 || std::strcmp(t(p + 2 * k + 2), ")") != 0)
                return false;
            // The file's first corner is the face's last.
            for (int c = 0; c < k; ++c) {
                FaceCorner& corner = faceCorners[static_cast<std::size_t>(k - 1 - c)];
                corner.u = single(in.fieldDouble(p + 2 + 2 * c));
                corner.v = single(in.fieldDouble(p + 3 + 2 * c));
            }
        }
        return true;
    }

    // Plans a face of the corners given, with faceMaterial.
    void planCorners(const FaceCorner* corners, std::size_t count)
    {
        for (std::size_t c = 0; c < count; ++c) {
            planned.cornerVertices.push_back(corners[c].vertex);
            planned.cornerUvs.emplace_back(corners[c].u, corners[c].v);
        }
        planned.firstCorners.push_back(static_cast<std::uint32_t>(planned.cornerVertices.size()));
        planned.materials.push_back(faceMaterial);
        // The records are charged to the import's budget as they are made: a run at a time, so
        // that lines far beyond the budget (a packed file unpacks to many) are never all planned.
        if (planned.faceCount() >= kPlannedFacesPerRun)
            makePlannedFaces();
    }

    // Plans the triangles of the polygon read into faceCorners, which keep its winding; a
    // polygon whose corners lie on one line has none and is noted.
    void cutPolygon()
    {
        loadPolygon();
        if (cornersOnOneLine(polygonCorners, polygonPositions)) {
            noteUncutPolygon();
            return;
        }
        bool crossedOutline = false, rough = false;
        addedCorners.clear();
        // The texture coordinates of its corners tell its surface.
        polygonUvs.resize(faceCorners.size());
        for (std::size_t c = 0; c < faceCorners.size(); ++c)
            polygonUvs[c] = {faceCorners[c].u, faceCorners[c].v};
        bool whole = false;
        const auto triangles = eitherWay.cut(object, polygonCorners, polygonPositions, SurfaceHints{&polygonUvs},
                                             crossedOutline, addedCorners, &rough, whole);
        if (whole) {
            planCorners(faceCorners.data(), faceCorners.size());
            return;
        }
        // The corners added where the outline crosses itself: new vertices, with the texture
        // coordinates of their place on the side.
        const std::size_t firstAdded = object->vertices.size();
        for (const AddedCorner& added : addedCorners)
            appendNew(object->vertices, added.position.x, added.position.y, added.position.z);
        for (const auto& triangle : triangles) {
            FaceCorner corners[3];
            for (std::size_t c = 0; c < 3; ++c) {
                if (triangle[c].vertex > 0) {
                    corners[c] = faceCorners[static_cast<std::size_t>(triangle[c].vertex - 1)];
                    continue;
                }
                const std::size_t k = static_cast<std::size_t>(-1 - triangle[c].vertex);
                const AddedCorner& added = addedCorners[k];
                const FaceCorner& from = faceCorners[added.side];
                const FaceCorner& to = faceCorners[(added.side + 1) % faceCorners.size()];
                corners[c] = {static_cast<std::uint32_t>(firstAdded + k), from.u + (to.u - from.u) * added.along,
                              from.v + (to.v - from.v) * added.along};
            }
            planCorners(corners, 3);
        }
        if (crossedOutline)
            crossedOutlines.note(object->name, rough);
    }

    // Counts the polygon read into faceCorners as left out, and names it while few are named.
    void noteUncutPolygon()
    {
        if (uncutPolygons++ < kNamedUncutPolygons) {
            if (!uncutNotes.empty())
                uncutNotes += "\n";
            uncutNotes += formatString(kUncutPolygonString, {static_cast<int>(faceCorners.size()), in.linesRead(), object->name});
        }
    }

    // Shows which polygons were left out, the first few by name.
    void reportUncutPolygons()
    {
        if (uncutPolygons == 0)
            return;
        std::string text = uncutNotes;
        if (uncutPolygons > kNamedUncutPolygons) {
            const std::size_t more = uncutPolygons - kNamedUncutPolygons;
            text += "\n" + formatString(more == 1 ? kOneMoreUncutPolygonString : kMoreUncutPolygonsString,
                                         {static_cast<unsigned long long>(more)});
        }
        coreUi().message(kUncutPolygonString, text, MsgButtons::Ok, MsgIcon::Warning);
    }

    void textures()
    {
        // Gives the message of the pictures when the loading is done: why pictures were left
        // out, and those found nowhere.
        ImportTextures notes;
        if (owner.unpackedModelPath.empty())
            notes.namePicturesFrom(owner.sourcePath);
        std::vector<TextureLoadJob> jobs;
        std::map<std::string, CMaterial*> firstUser;
        std::vector<std::pair<CMaterial*, CMaterial*>> sharers;
        // Jobs whose file was found under its name in the file's own bytes, with the texture path.
        std::vector<std::pair<std::size_t, std::string>> foundInFileBytes;
        // Where a texture path (in UTF-8, or in the file's own bytes) leads: first the unpacked
        // archive's folder, then the source file's.
        const auto find = [this](const std::string& texturePath, bool inFileBytes) {
            const auto findIn = [&](const std::string& modelPath, const std::string& documentPath) {
                return inFileBytes ? findTextureFileInBytes(texturePath, modelPath, documentPath)
                                   : findTextureFile(texturePath, modelPath, documentPath);
            };
            std::string file;
            if (!owner.unpackedModelPath.empty())
                file = findIn(owner.unpackedModelPath, owner.unpackedModelPath);
            if (file.empty())
                file = findIn(owner.sourcePath, std::string());
            return file;
        };
        for (CMaterial* material : model.materials) {
            if (material->texturePath.empty())
                continue;
            std::string file = find(material->texturePath, false);
            bool inFileBytes = false;
            if (const auto bytes = textureNamesInFileBytes.find(material); file.empty() && bytes != textureNamesInFileBytes.end()) {
                file = find(bytes->second, true);
                inFileBytes = !file.empty();
            }
            if (file.empty()) {
                notes.noteMissing(material->texturePath);
                continue;
            }
            // A file several materials name is decoded once; the others get copies afterwards.
            auto [at, first] = firstUser.try_emplace(textureFileKey(file), material);
            if (first) {
                if (inFileBytes)
                    foundInFileBytes.emplace_back(jobs.size(), material->texturePath);
                jobs.push_back({material, file, {}});
            } else {
                sharers.emplace_back(at->second, material);
            }
        }
        const auto shareTextures = [&] {
            for (const auto& [source, target] : sharers)
                shareMaterialTexture(*source, *target);
        };
        if (jobs.empty()) {
            shareTextures();
            return;
        }
        const int workers = textureWorkerCount(jobs.size(), std::thread::hardware_concurrency());
        std::atomic<std::size_t> nextJob{0};
        std::atomic<std::size_t> done{0};
        auto work = [&] {
            for (;;) {
                const std::size_t index = nextJob.fetch_add(1);
                if (index >= jobs.size())
                    return;
                // Each picture is charged to the import's budget once, at its final size.
                jobs[index].material->loadTexture(jobs[index].path, &jobs[index].message,
                                                  importPictureLimits("\"" + jobs[index].path + "\""));
                done.fetch_add(1);
            }
        };
        std::vector<std::thread> threads;
        try {
            for (int i = 0; i < workers; ++i)
                threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than planned: the ones running share the jobs.
        }
        owner.textureThreads_ = static_cast<int>(threads.size());
        if (threads.empty())
            work();
        progress.countTo(static_cast<int>(jobs.size()));
        while (done.load() < jobs.size()) {
            progress.showCount(static_cast<int>(done.load()));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& [job, texturePath] : foundInFileBytes)
            keepTexturePathInUtf8(*jobs[job].material, jobs[job].path, texturePath);
        shareTextures();
        for (const TextureLoadJob& job : jobs)
            if (!job.message.empty())
                notes.note(job.message);
    }

    int run()
    {
        std::fseek(owner.file_, 0, SEEK_END);
        const long size = std::ftell(owner.file_);
        std::fseek(owner.file_, 0, SEEK_SET);
        fileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
        try {
            header();
            chunks();
        } catch (int code) {
            return code == kCancelled ? 2 : 1;
        }
        progress.finishing();
        reportUncutPolygons();
        crossedOutlines.report();
        textures();
        return 0;
    }
};

LoaderMQO::LoaderMQO(std::FILE* file, CModel* model)
    : file_(file), lines_(std::make_unique<AsciiFileString>(file)), model_(model)
{
}

LoaderMQO::~LoaderMQO()
{
    lines_.reset();
    if (file_)
        std::fclose(file_);
}

int LoaderMQO::load()
{
    if (!file_ || !model_)
        return 1;
    textureThreads_ = 0;
    Parser parser(*this);
    return parser.run();
}

int loadMQO(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return 1;
    std::FILE* file = openTextFile(path, UINT64_MAX, nullptr);
    if (!file)
        return 1;
    LoaderMQO loader(file, document->model);
    loader.sourcePath = path.string();
    return loader.load();
}
