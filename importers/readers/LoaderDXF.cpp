#include "importers/readers/LoaderDXF.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/document/Document.h"
#include "core/geometry/CellReach.h"
#include "core/hooks/CoreUi.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/records/FlatTable.h"
#include "importers/faces/Convexity.h"
#include "importers/faces/CrossedOutlines.h"
#include "importers/faces/FaceCut.h"
#include "importers/files/FileBytes.h"
#include "importers/files/LineFields.h"
#include "importers/files/ModelPaths.h"
#include "importers/files/TokenReader.h"
#include "importers/names/DxfNames.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/EitherWayFaces.h"
#include "importers/run/ImportBudget.h"
#include "importers/run/LoadProgress.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"

namespace {

// Corners closer than this weld into one vertex.
constexpr double kWeldDistance = 1e-4;
// Blocks placed inside blocks may go this many levels deep.
constexpr int kMaxBlockDepth = 64;
// The most columns and rows an INSERT's array has (the counts are 16-bit numbers in the format).
constexpr int kMaxArrayCount = 32767;
constexpr int kRecursiveBlockString = 905; // "%s" the block
constexpr int kMissingBlockString = 906;   // "%s" the block
constexpr int kBlocksTooDeepString = 907;  // "%d" levels

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

LoaderDXF::Point plus(const LoaderDXF::Point& p, const LoaderDXF::Point& q) { return {p[0] + q[0], p[1] + q[1], p[2] + q[2]}; }
LoaderDXF::Point times(double s, const LoaderDXF::Point& p) { return {s * p[0], s * p[1], s * p[2]}; }
LoaderDXF::Point cross(const LoaderDXF::Point& p, const LoaderDXF::Point& q)
{
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
LoaderDXF::Point unit(const LoaderDXF::Point& p)
{
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return length > 0 && std::isfinite(length) ? times(1 / length, p) : LoaderDXF::Point{0, 0, 1};
}

// An affine map: a 3 x 3 linear part (columns are the images of the axes) and a translation.
struct Affine {
    LoaderDXF::Point column[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    LoaderDXF::Point shift = {0, 0, 0};

    LoaderDXF::Point linear(const LoaderDXF::Point& p) const
    {
        return plus(plus(times(p[0], column[0]), times(p[1], column[1])), times(p[2], column[2]));
    }
    LoaderDXF::Point apply(const LoaderDXF::Point& p) const { return plus(linear(p), shift); }
    // This map after `inner`.
    Affine after(const Affine& inner) const
    {
        Affine out;
        for (int i = 0; i < 3; ++i)
            out.column[i] = linear(inner.column[i]);
        out.shift = apply(inner.shift);
        return out;
    }
    double determinant() const
    {
        const LoaderDXF::Point c = cross(column[1], column[2]);
        return column[0][0] * c[0] + column[0][1] * c[1] + column[0][2] * c[2];
    }
};

// The axes of the object coordinate system of an extrusion direction (the arbitrary axis rule):
// the x axis is world y (or, where the direction leans away from world z, world z) crossed with
// the direction, the y axis the direction crossed with the x axis.
std::array<LoaderDXF::Point, 3> objectAxes(const LoaderDXF::Point& extrusion)
{
    const LoaderDXF::Point z = unit(extrusion);
    constexpr double kNearZ = 1.0 / 64;
    const LoaderDXF::Point world = std::abs(z[0]) < kNearZ && std::abs(z[1]) < kNearZ ? LoaderDXF::Point{0, 1, 0}
                                                                                      : LoaderDXF::Point{0, 0, 1};
    const LoaderDXF::Point x = unit(cross(world, z));
    return {x, unit(cross(z, x)), z};
}

// The number of a group code made of digits only (at most four), else -1.
int groupNumber(const std::string& code)
{
    if (code.empty() || code.size() > 4 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return leadingInt(code);
}

// Whether `word` is the entity or section marker `upper`, written in capitals or in small letters.
bool isMarker(const std::string& word, std::string_view upper)
{
    if (word == upper)
        return true;
    if (word.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (word[i] != std::tolower(static_cast<unsigned char>(upper[i])))
            return false;
    return true;
}

double distance(const CVertex& v, const LoaderDXF::Point& p)
{
    const double dx = v.x - p[0], dy = v.y - p[1], dz = v.z - p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Words, lines and the byte position of a text file read through a buffer.
class WordStream {
public:
    explicit WordStream(std::FILE* file) : file_(file) {}

    std::uint64_t position() const { return position_; }

    // The next blank-separated word (blanks as in the C locale, whatever the program's locale);
    // false at the end of the file. Taken from the buffer a run at a time.
    bool word(std::string& out)
    {
        out.clear();
        for (;;) {
            while (next_ < end_ && blank(buffer_[next_])) {
                ++next_;
                ++position_;
            }
            if (next_ < end_)
                break;
            if (!refill())
                return false;
        }
        for (;;) {
            const std::size_t start = next_;
            while (next_ < end_ && !blank(buffer_[next_]))
                ++next_;
            out.append(buffer_ + start, next_ - start);
            position_ += next_ - start;
            if (next_ < end_ || !refill())
                return true;
        }
    }

    // Skips the rest of the current line, its line end included.
    void skipLine()
    {
        int c;
        while ((c = get()) != EOF && c != '\n')
            ;
    }

    // The next whole line without its line end; false at the end of the file.
    bool line(std::string& out)
    {
        out.clear();
        int c = get();
        if (c == EOF)
            return false;
        for (; c != EOF && c != '\n'; c = get())
            out += char(c);
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        return true;
    }

private:
    static bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    // Reads the next part of the file into the buffer; false at its end.
    bool refill()
    {
        end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        next_ = 0;
        return end_ != 0;
    }
    int get()
    {
        if (next_ == end_ && !refill())
            return EOF;
        ++position_;
        return static_cast<unsigned char>(buffer_[next_++]);
    }

    std::FILE* file_;
    char buffer_[1 << 16];
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace

std::array<double, 3> aciColour(int number)
{
    static const std::array<double, 3> kFirst[9] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1},
                                                    {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    static const double kGreys[6] = {0.33, 0.464, 0.598, 0.732, 0.866, 1.0};
    if (number >= 1 && number <= 9)
        return kFirst[number - 1];
    if (number >= 250 && number <= 255) {
        const double v = kGreys[number - 250];
        return {v, v, v};
    }
    if (number < 10 || number > 255)
        return {0, 0, 0};
    // Hue colours in eighths, shaded by hundredths; rounded half up to four decimals in whole
    // numbers, so that no binary fraction decides a rounding.
    const int h = (number - 10) / 10, k = (number - 10) % 10;
    const int s = h / 4, f = h % 4;
    const int up = 2 * f, down = 8 - 2 * f;
    const int hues[6][3] = {{8, up, 0}, {down, 8, 0}, {0, 8, up}, {0, down, 8}, {up, 0, 8}, {8, 0, down}};
    static const int kShade[5] = {100, 65, 50, 30, 15};
    std::array<double, 3> colour{};
    for (int c = 0; c < 3; ++c) {
        int eighths = hues[s][c];
        if (k % 2 == 1)
            eighths = (eighths + 8) / 2;
        // eighths / 8 * shade / 100 in units of 1e-4, times two, rounded half up.
        const int twice = eighths * kShade[k / 2] * 25;
        colour[c] = ((twice + 1) / 2) / 10000.0;
    }
    return colour;
}

// Vertex search of one object: a grid of cells twice the weld distance wide, so that every
// vertex within the distance of a point lies in the 27 cells around it, mostly in 8 of them
// (see cellsInReach), and along an axis beyond the ordinary cells in the point's own. The searches return the very vertex a scan of the object's vertex list in
// the stated direction would.
struct LoaderDXF::Welder {
    using Key = std::array<std::int64_t, 3>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            std::uint64_t h = std::uint64_t(k[0]) * 0x9E3779B97F4A7C15ull;
            h ^= std::uint64_t(k[1]) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
            h ^= std::uint64_t(k[2]) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
            return std::size_t(mix64(h));
        }
    };
    static constexpr std::size_t kNone = SIZE_MAX;

    static double cellPlace(double x) { return x / (2.0 * kWeldDistance); }
    static constexpr double kCellLimit = double(std::int64_t(1) << 60);
    static bool beyondCells(double c) { return c > kCellLimit || c < -kCellLimit; }
    static std::int64_t cell(double x)
    {
        const double c = std::floor(cellPlace(x));
        constexpr double limit = kCellLimit;
        if (beyondCells(c)) {
            // Doubles this large lie further apart than the weld distance: only equal values
            // are close, and each value gets a cell of its own beyond the ordinary ones.
            std::uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            bits = (bits ^ (bits >> 31)) * 0x9E3779B97F4A7C15ull;
            const std::int64_t key = std::int64_t(limit) + 4 + std::int64_t(bits >> 4);
            return c > 0 ? key : -key;
        }
        return std::int64_t(c == c ? c : 0.0);
    }
    static bool finite(const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
    static Key keyOf(const Point& p) { return {cell(p[0]), cell(p[1]), cell(p[2])}; }

    // One past the number of the newest vertex of each cell, and of each vertex the vertex
    // before it in its cell (kNone for the first, or for a vertex in no cell).
    FlatTable<Key, std::size_t, KeyHash> cells{16};
    std::vector<std::size_t> before;

    // The newest vertex closer than the weld distance (newestFirst), or the oldest within it.
    CVertex* find(const CModelObject& object, const Point& p, bool newestFirst)
    {
        if (!finite(p))
            return nullptr; // no distance to such a point is ever small
        const Key centre = keyOf(p);
        std::int64_t low[3], high[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double place = cellPlace(p[std::size_t(axis)]);
            if (beyondCells(std::floor(place)))
                low[axis] = high[axis] = centre[std::size_t(axis)]; // only an equal value is close
            else
                cellsInReach(place, centre[std::size_t(axis)], low[axis], high[axis]);
        }
        std::size_t best = 0;
        bool found = false;
        for (std::int64_t x = low[0]; x <= high[0]; ++x)
            for (std::int64_t y = low[1]; y <= high[1]; ++y)
                for (std::int64_t z = low[2]; z <= high[2]; ++z) {
                    const std::size_t* newest = cells.find({x, y, z});
                    if (!newest)
                        continue;
                    for (std::size_t index = *newest - 1; index != kNone; index = before[index]) {
                        const double d = distance(*object.vertices[index], p);
                        const bool close = newestFirst ? d < kWeldDistance : d <= kWeldDistance;
                        if (close && (!found || (newestFirst ? index > best : index < best))) {
                            best = index;
                            found = true;
                        }
                    }
                }
        return found ? object.vertices[best] : nullptr;
    }

    CVertex* add(CModelObject& object, const Point& p)
    {
        CVertex* v = appendNew(object.vertices, p[0], p[1], p[2]);
        const std::size_t index = object.vertices.size() - 1;
        before.resize(object.vertices.size(), kNone);
        if (finite(p)) {
            std::size_t& newest = cells[keyOf(p)];
            if (newest != 0)
                before[index] = newest - 1;
            newest = index + 1;
        }
        return v;
    }
};

// The state of one load.
struct LoaderDXF::Reader {
    explicit Reader(LoaderDXF& owner) : owner(owner), model(*owner.model) {}

    LoaderDXF& owner;
    CModel& model;
    CModelObject* start = nullptr;
    CModelObject* current = nullptr;           // object of polyface entities
    std::string layer;                         // last layer name read by any entity
    std::unordered_map<std::string, CModelObject*> layerTable; // polyface objects by layer bytes
    std::unordered_map<const CModelObject*, std::vector<CVertex*>> polyfaceVertices;
    std::unordered_map<std::string, CModelObject*> newestOfLayer; // by the layer's bytes
    std::unordered_map<const CModelObject*, Welder> welders;
    std::unordered_map<int, int> materialOfColour;
    // Quads whose outline read either way, for the faces round them to tell.
    EitherWayFaces eitherWay;
    int polyfaceIndices[4] = {0, 0, 0, 0};     // kept between entities

    // Blocks: the faces and placements of each BLOCK definition in its own coordinates, drawn
    // only where an INSERT places them.
    struct Block;
    static constexpr std::uint32_t kNoPoint = UINT32_MAX;
    struct BlockFace {
        Point corners[4];
        int count;
        std::uint32_t layer; // in layers
        int colour;
        // The block's polyface vertices at the corners (kNoPoint for a 3DFACE): each placement
        // welds such a vertex once, however many faces meet at it.
        std::uint32_t points[4] = {kNoPoint, kNoPoint, kNoPoint, kNoPoint};
    };
    // The vertex a placement made of a block's polyface vertex, and the object that holds it.
    struct PlacedPoint {
        const CModelObject* object = nullptr;
        CVertex* vertex = nullptr;
    };
    struct BlockInsert {
        std::string name;
        std::uint32_t layer;
        int colour;
        Affine place;            // block coordinates (less the base point) to the placing system
        Point columnStep, rowStep; // from one array element to the next, in the placing system
        int columns = 1, rows = 1;
        std::size_t facesBefore = 0; // faces of the enclosing block that come before it
        Block* target = nullptr;     // set when resolved (stays null for a missing or recursive block)
    };
    // The records one placement of a block makes at most: its faces, their corners (a half-edge
    // each) and the vertices the corners weld into, which also take an entry in their object's
    // weld table each. Counts saturate.
    struct PlacedRecords {
        std::uint64_t faces = 0, corners = 0, vertices = 0;

        static std::uint64_t sum(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
        // Adds `copies` placements of `other`.
        void add(const PlacedRecords& other, std::uint64_t copies)
        {
            faces = sum(faces, saturatingProduct(other.faces, copies));
            corners = sum(corners, saturatingProduct(other.corners, copies));
            vertices = sum(vertices, saturatingProduct(other.vertices, copies));
        }
        // The bytes the records take, as the import's budget charges them, with the weld entries.
        std::uint64_t bytes() const
        {
            constexpr std::uint64_t kWeldEntryBytes = sizeof(Welder::Key) + sizeof(std::vector<std::size_t>) +
                                                      4 * sizeof(void*) + ImportBudget::kRecordOverhead;
            return sum(sum(saturatingProduct(faces, importRecordBytes<CFace>(1)),
                           saturatingProduct(corners, importRecordBytes<CHalfEdge>(1))),
                       saturatingProduct(vertices, importRecordBytes<CVertex>(1) + kWeldEntryBytes));
        }
    };
    struct Block {
        Point base{};
        std::vector<BlockFace> faces;
        std::vector<Point> points; // vertices of the block's polyface meshes
        std::vector<BlockInsert> inserts;
        enum class State { Unresolved, Resolving, Resolved } state = State::Unresolved;
        // What one placement makes at most, nested blocks included: counted from the corners
        // alone (each its own vertex), and, asked for only where that does not fit, exactly.
        PlacedRecords records;
        std::optional<PlacedRecords> exact;
        int height = 1; // levels of blocks, itself included
    };
    std::vector<std::unique_ptr<Block>> blocks;
    std::unordered_map<std::string, Block*> blockByName;
    Block* defining = nullptr;              // the block whose entities are being read
    std::vector<std::uint32_t> blockPolyfacePoints; // the block's points of the mesh read in a block
    // Layer names (their bytes) of the faces and placements of blocks.
    std::vector<std::string> layerBytes;
    std::unordered_map<std::string, std::uint32_t> layerNumbers;
    std::vector<BlockInsert> waitingInserts; // placements read before their block
    std::string recursiveBlock, missingBlock; // the first of each, named after the load
    // A quad as the polygon cutter reads it, and the objects of quads that cross themselves.
    const std::vector<ObjCorner> quadCorners{{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    std::vector<ObjPosition> quadPositions;
    std::vector<AddedCorner> quadAdded; // where a quad being cut crosses itself
    std::vector<CVertex*> quadAddedVertices;
    CrossedOutlines crossedOutlines;
    // Object names are the layer names (block names are named in messages too), read as the
    // file's text.
    DxfNames names{owner.path};
    std::string layerName(const std::string& bytes) { return names.text(bytes); }

    // The header variable that tells how names are written whose value is being read (its
    // group code, then the value, are the next two words).
    std::string nameVariable;
    int nameVariableWordsLeft = 0;

    // A new object of the layer of these bytes, named for it. Layers are told apart by their
    // bytes, as the other readers tell their names: two that read alike are two objects.
    CModelObject* appendObject(const std::string& layerBytes)
    {
        CModelObject* object = appendNew(model.objects, &model);
        object->name = layerName(std::string(givenName(layerBytes)));
        newestOfLayer[layerBytes] = object;
        return object;
    }

    int materialFor(int colour)
    {
        if (auto it = materialOfColour.find(colour); it != materialOfColour.end())
            return it->second;
        const std::string name = formatMessage("Color%03d", {colour});
        // A material of that name already in the model (any case) is taken as it is.
        for (std::size_t i = 0; i < model.materials.size(); ++i)
            if (equalsIgnoringCase(model.materials[i]->name, name))
                return materialOfColour[colour] = int(i);
        CMaterial* m = appendNew(model.materials);
        m->name = name;
        if (colour >= 1 && colour <= 255) {
            const auto rgb = aciColour(colour);
            for (int c = 0; c < 3; ++c)
                m->ambient[c] = m->diffuse[c] = m->displayColour[c] = float(rgb[size_t(c)]);
        }
        return materialOfColour[colour] = int(model.materials.size() - 1);
    }

    // Adds a face of 3 or 4 corners on the newest object of the layer of these bytes (made
    // when missing); a colour number of -1 leaves the face without material.
    // A mirrored face has its corners reversed (its first corner kept), so that it keeps facing out.
    // `points` and `placed` name the block polyface vertices at the corners of a placed face.
    void addFace(Point corners[4], int count, const std::string& layerBytes, int colour)
    {
        addFace(corners, count, objectOfLayer(layerBytes), colour);
    }

    CModelObject& objectOfLayer(const std::string& layerBytes)
    {
        auto it = newestOfLayer.find(layerBytes);
        return it != newestOfLayer.end() ? *it->second : *appendObject(layerBytes);
    }

    void addFace(Point corners[4], int count, CModelObject& target, int colour, bool mirrored = false, std::uint32_t* points = nullptr,
                 std::vector<PlacedPoint>* placed = nullptr)
    {
        CModelObject* object = &target;
        if (count == 4) {
            const bool same = [&] {
                for (const Point& other : {corners[2], corners[0]})
                    if (corners[3] == other)
                        return true;
                return false;
            }();
            if (same)
                count = 3;
        }
        if (mirrored) {
            std::reverse(corners + 1, corners + count);
            if (points)
                std::reverse(points + 1, points + count);
        }
        Welder& welder = welders[object];
        CVertex* vertices[4] = {};
        for (int i = 0; i < count; ++i) {
            PlacedPoint* slot = points && points[i] != kNoPoint ? &(*placed)[points[i]] : nullptr;
            if (slot && slot->object == object) {
                vertices[i] = slot->vertex;
                continue;
            }
            vertices[i] = welder.find(*object, corners[i], true);
            if (!vertices[i])
                vertices[i] = welder.add(*object, corners[i]);
            if (slot)
                *slot = {object, vertices[i]};
        }
        if (count == 4 && cutQuad(*object, vertices, colour))
            return;
        CFace* face = appendNew(object->faces, object);
        for (int i = 0; i < count; ++i)
            appendNew(face->corners, vertices[i], face);
        if (colour != -1)
            face->materialIndex = materialFor(colour);
    }

    // A quad whose corners turn both ways (concave, or crossing itself) comes in as the triangles
    // that cover it, so that it is drawn and unfolded in its own shape (one crossing itself with a
    // vertex where it crosses): appends them with the material of the colour number (none for -1)
    // and returns true. A convex quad is left to the caller. (Kept out of the caller's loops.)
    [[gnu::noinline]] bool cutQuad(CModelObject& object, CVertex* const (&vertices)[4], int colour)
    {
        if (isConvexQuad(*vertices[0], *vertices[1], *vertices[2], *vertices[3]))
            return false;
        return cutConcaveQuad(object, vertices, colour);
    }

    // The rare case, kept out of the readers' loops. False where the quad, bent along the
    // diagonal its fan takes, stays whole (its fold inside one face).
    [[gnu::noinline]] bool cutConcaveQuad(CModelObject& object, CVertex* const (&vertices)[4], int colour)
    {
        quadPositions.clear();
        for (const CVertex* v : vertices)
            quadPositions.push_back({v->x, v->y, v->z});
        bool crossed = false;
        quadAdded.clear();
        bool whole = false;
        const auto triangles = eitherWay.cut(&object, quadCorners, quadPositions, {}, crossed, quadAdded, nullptr, whole);
        if (whole)
            return false;
        // A quad crossing itself gets a vertex where it crosses (welded as the corners are).
        quadAddedVertices.clear();
        if (!quadAdded.empty()) {
            Welder& welder = welders[&object];
            for (const AddedCorner& corner : quadAdded) {
                const Point at {corner.position.x, corner.position.y, corner.position.z};
                CVertex* v = welder.find(object, at, true);
                quadAddedVertices.push_back(v ? v : welder.add(object, at));
            }
        }
        for (const auto& triangle : triangles) {
            CFace* face = appendNew(object.faces, &object);
            for (const ObjCorner& corner : triangle) {
                CVertex* v = corner.vertex > 0 ? vertices[corner.vertex - 1]
                                               : quadAddedVertices[static_cast<std::size_t>(-1 - corner.vertex)];
                appendNew(face->corners, v, face);
            }
            if (colour != -1)
                face->materialIndex = materialFor(colour);
        }
        if (crossed)
            crossedOutlines.note(object.name);
        return true;
    }

    CModelObject* polyfaceObject(const std::string& bytes)
    {
        if (auto it = layerTable.find(bytes); it != layerTable.end())
            return it->second;
        CModelObject* object = appendObject(bytes);
        layerTable[bytes] = object;
        polyfaceVertices[object];
        return object;
    }

    // Reads the group codes of one entity after its name.
    bool entity(WordStream& in, bool polyface, LoadProgress& progress)
    {
        Point corners[4] = {};
        int count = 3;
        int colour = -1;
        int flags = 0;
        bool sawFirstX = false;
        std::string code, value;
        while (in.word(code)) {
            if (!progress.updateFraction(in.position(), fileSize))
                return false;
            if (std::string_view(code) == "0") {
                if (polyface || sawFirstX)
                    break;
                continue;
            }
            if (std::string_view(code) == "8") {
                in.skipLine();
                in.line(layer);
                layer.resize(withoutEndingBlanks(layer).size());
                if (polyface && !defining)
                    current = polyfaceObject(layer);
                continue;
            }
            if (!in.word(value))
                break;
            const bool numeric = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
            // Only two-digit codes are looked at by their number.
            const int group = numeric && code.size() == 2 ? (code[0] - '0') * 10 + (code[1] - '0') : 0;
            if (numeric && code.size() == 2 && (group / 10 >= 1 && group / 10 <= 3) && group % 10 <= 3) {
                const int corner = group % 10;
                if (polyface && corner != 0) {
                    // polyface vertices carry one point only
                } else {
                    corners[corner][size_t(group / 10 - 1)] = leadingDouble(value);
                    if (group == 10)
                        sawFirstX = true;
                    if (group == 13 && !polyface)
                        count = 4;
                    continue;
                }
            }
            if (!polyface && group == 62) {
                colour = leadingInt(value);
            } else if (polyface && group == 70) {
                flags = leadingInt(value) & 0xFF;
            } else if (polyface && group >= 71 && group <= 74) {
                polyfaceIndices[group - 71] = leadingInt(value);
                if (group == 74)
                    count = 4;
            } else if (!polyface && value == "{") {
                std::string skipped;
                while (in.word(skipped) && skipped != "}")
                    ;
            }
        }
        if (defining && polyface)
            definePolyface(corners[0], count, flags);
        else if (defining)
            defining->faces.push_back({{corners[0], corners[1], corners[2], corners[3]}, count, layerNumber(layer), colour});
        else if (polyface)
            finishPolyface(corners[0], count, flags);
        else
            addFace(corners, count, layer, colour);
        return true;
    }

    // The positions (from 0) in a polyface vertex list of `size` vertices of the corners a face
    // record names; an index of 0 or beyond the list names no vertex and is left out.
    int recordCorners(int count, std::size_t size, std::size_t (&out)[4]) const
    {
        int found = 0;
        for (int i = 0; i < count; ++i) {
            const long long index = std::llabs(static_cast<long long>(polyfaceIndices[i]));
            if (index >= 1 && static_cast<std::size_t>(index) <= size)
                out[found++] = static_cast<std::size_t>(index - 1);
        }
        return found;
    }

    // A polyface entity inside a block: a vertex joins the mesh's list, a face record becomes a
    // face of the block.
    void definePolyface(const Point& point, int count, int flags)
    {
        if ((flags & 128) && (flags & 64)) {
            blockPolyfacePoints.push_back(std::uint32_t(defining->points.size()));
            defining->points.push_back(point);
        } else if (flags & 128) {
            std::size_t positions[4];
            BlockFace face{{}, recordCorners(count, blockPolyfacePoints.size(), positions), layerNumber(layer), -1};
            for (int i = 0; i < face.count; ++i) {
                face.points[i] = blockPolyfacePoints[positions[i]];
                face.corners[i] = defining->points[face.points[i]];
            }
            defining->faces.push_back(face);
        }
    }

    std::uint32_t layerNumber(const std::string& bytes)
    {
        // The entities of a mesh mostly name the layer of the one before.
        if (lastLayerNumber < layerBytes.size() && layerBytes[lastLayerNumber] == bytes)
            return lastLayerNumber;
        auto [it, added] = layerNumbers.try_emplace(bytes, std::uint32_t(layerBytes.size()));
        if (added) {
            layerBytes.push_back(bytes);
        }
        return lastLayerNumber = it->second;
    }
    std::uint32_t lastLayerNumber = UINT32_MAX;

    // Reads the group codes of an entity as pairs of lines (a code, then its whole value line, so
    // that an empty value is read as one) up to the next code 0, handing each to `take`; false
    // when cancelled.
    template <typename Take>
    bool readGroups(WordStream& in, LoadProgress& progress, Take take)
    {
        std::string code, value;
        while (in.word(code)) {
            if (!progress.updateFraction(in.position(), fileSize))
                return false;
            if (std::string_view(code) == "0")
                return true;
            in.skipLine();
            if (!in.line(value))
                return true;
            take(groupNumber(code), value);
        }
        return true;
    }

    // A BLOCK entity: its name and base point; the entities up to its ENDBLK belong to it.
    bool readBlockHeader(WordStream& in, LoadProgress& progress)
    {
        std::string name;
        Point base{};
        const bool going = readGroups(in, progress, [&](int group, const std::string& value) {
            if (group == 2)
                name = withoutEndingBlanks(value);
            else if (group == 10 || group == 20 || group == 30)
                base[std::size_t(group / 10 - 1)] = leadingDouble(value);
        });
        defining = blocks.emplace_back(std::make_unique<Block>()).get();
        defining->base = base;
        // A second definition of a name is read (and not drawn) but never placed.
        blockByName.try_emplace(name, defining);
        blockPolyfacePoints.clear();
        return going;
    }

    // An INSERT entity: placed at once outside blocks (later, when its block comes later in the
    // file), kept in the block being defined inside one. 0 when read, 1 refused (the reason is
    // noted), 2 cancelled.
    int readInsert(WordStream& in, LoadProgress& progress)
    {
        BlockInsert insert;
        std::string layerText = layer;
        Point at{}, scale{1, 1, 1}, extrusion{0, 0, 1};
        double degrees = 0, columnSpacing = 0, rowSpacing = 0;
        insert.colour = -1;
        const bool going = readGroups(in, progress, [&](int group, const std::string& value) {
            switch (group) {
            case 2: insert.name = withoutEndingBlanks(value); break;
            case 8: layerText = withoutEndingBlanks(value); break;
            case 10: case 20: case 30: at[std::size_t(group / 10 - 1)] = leadingDouble(value); break;
            case 41: case 42: case 43: scale[std::size_t(group - 41)] = leadingDouble(value); break;
            case 50: degrees = leadingDouble(value); break;
            case 62: insert.colour = leadingInt(value); break;
            case 70: insert.columns = std::clamp(leadingInt(value), 1, kMaxArrayCount); break;
            case 71: insert.rows = std::clamp(leadingInt(value), 1, kMaxArrayCount); break;
            case 44: columnSpacing = leadingDouble(value); break;
            case 45: rowSpacing = leadingDouble(value); break;
            case 210: case 220: case 230: extrusion[std::size_t(group / 10 - 21)] = leadingDouble(value); break;
            default: break;
            }
        });
        if (!going)
            return 2;
        // Block coordinates are scaled, turned about z and moved in the object coordinate system of
        // the extrusion direction, which then stands in the placing system.
        const auto axes = objectAxes(extrusion);
        const double radians = degrees * (3.14159265358979323846 / 180.0);
        const Point turnedX = plus(times(std::cos(radians), axes[0]), times(std::sin(radians), axes[1]));
        const Point turnedY = plus(times(-std::sin(radians), axes[0]), times(std::cos(radians), axes[1]));
        insert.place.column[0] = times(scale[0], turnedX);
        insert.place.column[1] = times(scale[1], turnedY);
        insert.place.column[2] = times(scale[2], axes[2]);
        insert.place.shift = plus(plus(times(at[0], axes[0]), times(at[1], axes[1])), times(at[2], axes[2]));
        // Array elements lie apart by the unscaled spacing along the turned axes; an array whose
        // spacing is 0 in one direction has one element that way.
        insert.columnStep = times(columnSpacing, turnedX);
        insert.rowStep = times(rowSpacing, turnedY);
        if (columnSpacing == 0)
            insert.columns = 1;
        if (rowSpacing == 0)
            insert.rows = 1;
        insert.layer = layerNumber(layerText);
        if (defining) {
            insert.facesBefore = defining->faces.size();
            defining->inserts.push_back(std::move(insert));
            return 0;
        }
        auto it = blockByName.find(insert.name);
        if (it == blockByName.end()) {
            waitingInserts.push_back(std::move(insert));
            return 0;
        }
        insert.target = it->second;
        return placeTopInsert(insert) ? 0 : 1;
    }

    // Places an INSERT of the drawing itself whose block is defined; false when a limit refuses it
    // (the reason is noted).
    bool placeTopInsert(BlockInsert& insert)
    {
        Block& block = *insert.target;
        if (block.state == Block::State::Unresolved && !resolve(block, 1))
            return false;
        const std::uint64_t copies = std::uint64_t(insert.columns) * std::uint64_t(insert.rows);
        if (block.records.faces == 0)
            return true;
        // Refused before any record is made.
        if (!placementFits(block, copies))
            return false;
        placeInsert(insert, Affine(), insert.layer, -1);
        return true;
    }

    // Whether `copies` placements of `block` fit the import's budget and, with those placed
    // before, stay within what a small file's budget holds: placements repeat what the file
    // holds, so its size (comments, say) is no measure of them. Counts them in when they fit;
    // notes the reason when not. The placements are priced at what their corners could make at
    // most, which is quick; only where that does not fit are the vertices counted exactly, for
    // these and for those placed before, so that what is taken is what exact prices take.
    // Marked cold so that the reading loops are compiled as lean as without it.
    [[gnu::cold]] bool placementFits(Block& block, std::uint64_t copies)
    {
        PlacedRecords most;
        most.add(block.records, copies);
        const std::uint64_t mostBytes = most.bytes();
        if (!placedExactly && mostBytes <= mostPlacedBytes - placedBytes && importRecordsFit(mostBytes, false)) {
            placedBytes += mostBytes;
            placed.emplace_back(&block, copies);
            return true;
        }
        if (!placedExactly) {
            placedExactly = true;
            placedBytes = 0;
            for (const auto& [earlier, times] : placed) {
                PlacedRecords records;
                records.add(exactRecords(*earlier), times);
                placedBytes = PlacedRecords::sum(placedBytes, records.bytes());
            }
            placed = {};
        }
        PlacedRecords records;
        records.add(exactRecords(block), copies);
        const std::uint64_t bytes = records.bytes();
        if (bytes > mostPlacedBytes - std::min(placedBytes, mostPlacedBytes)) {
            noteLoadRefusal(refusal::kRecordBudget, {static_cast<unsigned long long>(mostPlacedBytes >> 20)});
            return false;
        }
        if (!importRecordsFit(bytes))
            return false;
        placedBytes += bytes;
        return true;
    }
    // What the budget of a small file holds (its floor, read once per load).
    const std::uint64_t mostPlacedBytes = ImportBudget::recordBytesFloor();
    std::uint64_t placedBytes = 0; // of the INSERTs placed so far
    // The INSERTs placed so far, with their copies, while they are priced at the most.
    std::vector<std::pair<Block*, std::uint64_t>> placed;
    bool placedExactly = false; // placedBytes prices them exactly (and placed is no longer kept)

    // What one placement of a resolved block makes exactly, nested blocks included.
    [[gnu::cold]] PlacedRecords exactRecords(Block& block)
    {
        if (!block.exact) {
            PlacedRecords total = ownRecords(block);
            for (const BlockInsert& insert : block.inserts)
                if (insert.target)
                    total.add(exactRecords(*insert.target), std::uint64_t(insert.columns) * std::uint64_t(insert.rows));
            block.exact = total;
        }
        return *block.exact;
    }

    // The most one placement of the block's own faces can make: a quad may be cut into two
    // triangles with a vertex where it crosses itself, and each corner may weld into a vertex.
    static PlacedRecords mostOwnRecords(const Block& block)
    {
        std::uint64_t quads = 0, corners = 0;
        for (const BlockFace& face : block.faces) {
            quads += face.count == 4;
            corners += std::uint64_t(std::max(face.count, 0));
        }
        PlacedRecords records;
        records.faces = block.faces.size() + quads;
        records.corners = corners + 2 * quads;
        records.vertices = corners + quads;
        return records;
    }

    // What one placement of the block's own faces makes at most: a quad with two corners alike
    // is a triangle, and one that is not convex is cut into two triangles with a vertex where it
    // crosses itself; corners at one spot on one layer weld into one vertex (a corner that is
    // not a finite point into none), as do a polyface vertex's corners on one layer.
    [[gnu::cold]] static PlacedRecords ownRecords(const Block& block)
    {
        PlacedRecords records;
        // Layer, polyface vertex (kNoPoint for a 3DFACE corner) and the bits of the position.
        using CornerKey = std::array<std::uint64_t, 5>;
        std::vector<CornerKey> keys;
        for (const BlockFace& face : block.faces) {
            int count = face.count;
            if (count == 4 && (face.corners[3] == face.corners[2] || face.corners[3] == face.corners[0]))
                count = 3;
            const auto position = [&](int i) {
                return ObjPosition{face.corners[i][0], face.corners[i][1], face.corners[i][2]};
            };
            if (count == 4 && !isConvexQuad(position(0), position(1), position(2), position(3))) {
                records.faces += 2;
                records.corners += 6;
                ++records.vertices;
            } else {
                ++records.faces;
                records.corners += std::uint64_t(std::max(count, 0));
            }
            for (int i = 0; i < count; ++i) {
                if (face.points[i] == kNoPoint && !Welder::finite(face.corners[i])) {
                    ++records.vertices;
                    continue;
                }
                CornerKey key{face.layer, face.points[i], 0, 0, 0};
                if (face.points[i] == kNoPoint)
                    std::memcpy(&key[2], face.corners[i].data(), 3 * sizeof(double));
                keys.push_back(key);
            }
        }
        std::sort(keys.begin(), keys.end());
        records.vertices += std::uint64_t(std::unique(keys.begin(), keys.end()) - keys.begin());
        return records;
    }

    // Finds the blocks a block places (once per block), leaving out placements of missing blocks
    // and of blocks that would place themselves, and counts the records one placement makes; false
    // when the blocks nest deeper than the reader follows (the reason is noted).
    bool resolve(Block& block, int depth)
    {
        if (depth > kMaxBlockDepth) {
            noteLoadRefusal(kBlocksTooDeepString, {kMaxBlockDepth});
            return false;
        }
        block.state = Block::State::Resolving;
        PlacedRecords total = mostOwnRecords(block);
        for (BlockInsert& insert : block.inserts) {
            auto it = blockByName.find(insert.name);
            if (it == blockByName.end()) {
                if (missingBlock.empty())
                    missingBlock = layerName(insert.name);
                continue;
            }
            Block& target = *it->second;
            if (target.state == Block::State::Resolving) {
                if (recursiveBlock.empty())
                    recursiveBlock = layerName(insert.name);
                continue;
            }
            if (target.state == Block::State::Unresolved && !resolve(target, depth + 1))
                return false;
            if (depth + target.height > kMaxBlockDepth) {
                noteLoadRefusal(kBlocksTooDeepString, {kMaxBlockDepth});
                return false;
            }
            insert.target = &target;
            block.height = std::max(block.height, target.height + 1);
            total.add(target.records, std::uint64_t(insert.columns) * std::uint64_t(insert.rows));
        }
        block.records = total;
        block.state = Block::State::Resolved;
        return true;
    }

    // Places every array element of a resolved INSERT seen through `world`. A block entity on
    // layer "0" takes the layer of the INSERT placing it, and one of colour 0 (by block) its colour.
    void placeInsert(const BlockInsert& insert, const Affine& world, std::uint32_t layerAbove, int colourAbove)
    {
        const Block& block = *insert.target;
        if (block.records.faces == 0)
            return;
        const std::uint32_t layerHere = layerBytes[insert.layer] == "0" ? layerAbove : insert.layer;
        const int colourHere = insert.colour == 0 && colourAbove != -1 ? colourAbove : insert.colour;
        const Point fromBase = insert.place.linear(block.base);
        for (int row = 0; row < insert.rows; ++row)
            for (int column = 0; column < insert.columns; ++column) {
                Affine local = insert.place;
                local.shift = plus(plus(local.shift, times(-1, fromBase)),
                                   plus(times(column, insert.columnStep), times(row, insert.rowStep)));
                placeBlock(block, world.after(local), layerHere, colourHere);
            }
    }

    void placeBlock(const Block& block, const Affine& world, std::uint32_t layerHere, int colourHere)
    {
        const bool mirrored = world.determinant() < 0;
        std::vector<PlacedPoint> placed(block.points.size());
        // Faces in a row mostly share their layer: its object is looked up once for them.
        std::uint32_t lastLayer = UINT32_MAX;
        CModelObject* lastObject = nullptr;
        std::size_t next = 0;
        auto facesUpTo = [&](std::size_t end) {
            for (; next < end; ++next) {
                const BlockFace& face = block.faces[next];
                Point corners[4];
                std::uint32_t points[4];
                for (int i = 0; i < face.count; ++i) {
                    corners[i] = world.apply(face.corners[i]);
                    points[i] = face.points[i];
                }
                const std::uint32_t faceLayer = layerBytes[face.layer] == "0" ? layerHere : face.layer;
                if (faceLayer != lastLayer) {
                    lastObject = &objectOfLayer(layerBytes[faceLayer]);
                    lastLayer = faceLayer;
                }
                addFace(corners, face.count, *lastObject, face.colour == 0 && colourHere != -1 ? colourHere : face.colour, mirrored, points,
                        &placed);
            }
        };
        for (const BlockInsert& insert : block.inserts) {
            facesUpTo(insert.facesBefore);
            if (insert.target)
                placeInsert(insert, world, layerHere, colourHere);
        }
        facesUpTo(block.faces.size());
    }

    // Places the INSERTs read before their blocks; false when a limit refuses one.
    bool placeWaitingInserts()
    {
        for (BlockInsert& insert : waitingInserts) {
            auto it = blockByName.find(insert.name);
            if (it == blockByName.end()) {
                if (missingBlock.empty())
                    missingBlock = layerName(insert.name);
                continue;
            }
            insert.target = it->second;
            if (!placeTopInsert(insert))
                return false;
        }
        return true;
    }

    void reportBlocks() const
    {
        if (!recursiveBlock.empty())
            coreUi().message(kRecursiveBlockString, formatString(kRecursiveBlockString, {recursiveBlock}), MsgButtons::Ok,
                             MsgIcon::Warning);
        if (!missingBlock.empty())
            coreUi().message(kMissingBlockString, formatString(kMissingBlockString, {missingBlock}), MsgButtons::Ok,
                             MsgIcon::Warning);
    }

    void finishPolyface(const Point& point, int count, int flags)
    {
        std::vector<CVertex*>& list = polyfaceVertices[current];
        if ((flags & 128) && (flags & 64)) {
            Welder& welder = welders[current];
            CVertex* v = welder.find(*current, point, false);
            if (!v)
                v = welder.add(*current, point);
            list.push_back(v);
        } else if (flags & 128) {
            std::size_t positions[4];
            const int found = recordCorners(count, list.size(), positions);
            CVertex* vertices[4] = {};
            for (int i = 0; i < found; ++i)
                vertices[i] = list[positions[i]];
            if (found == 4 && cutQuad(*current, vertices, -1))
                return;
            CFace* face = appendNew(current->faces, current);
            for (int i = 0; i < found; ++i)
                appendNew(face->corners, vertices[i], face);
        }
    }

    std::uint64_t fileSize = 0;

    int run()
    {
        LoadProgress progress;
        std::uint64_t size = 0;
        std::FILE* file = openTextFile(owner.path, kMaxDxfFileBytes, &size);
        if (!file)
            return 1;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
        // A UTF-8 byte-order mark (also the one before the text of a UTF-16 file) is passed over.
        unsigned char mark[3] = {0, 0, 0};
        if (std::fread(mark, 1, 3, file) != 3 || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF)
            std::rewind(file);
        fileSize = size;
        start = appendObject(std::string());
        current = start;
        polyfaceVertices[start];
        WordStream in(file);
        std::string word;
        bool afterCodeZero = false; // the word before was group code 0: this one names an entity
        while (in.word(word)) {
            if (!progress.updateFraction(in.position(), fileSize))
                return 2;
            // (Compared as views, which look at the length first.)
            const std::string_view w = word;
            const bool vertex = w == "VERTEX" || w == "vertex";
            const bool face = w == "3DFACE" || w == "3dface";
            // A polyface mesh is a POLYLINE entity, its VERTEX entities and a SEQEND: the face
            // records of a mesh number the vertices of that mesh only, so each mesh starts a new
            // list (the vertices still weld with those of earlier meshes on the layer).
            if (w == "POLYLINE" || w == "polyline" || w == "SEQEND" || w == "seqend") {
                for (auto& entry : polyfaceVertices)
                    entry.second.clear();
                blockPolyfacePoints.clear();
            }
            if (vertex || face) {
                if (!entity(in, vertex, progress))
                    return 2;
                afterCodeZero = true; // an entity ends at the next group code 0
                continue;
            }
            if (nameVariableWordsLeft > 0 && --nameVariableWordsLeft == 0)
                names.noteHeaderVariable(nameVariable, word);
            if (word[0] == '$' && DxfNames::tellsNames(word)) {
                nameVariable = word;
                nameVariableWordsLeft = 2;
            }
            if (afterCodeZero) {
                if (isMarker(word, "INSERT")) {
                    if (const int result = readInsert(in, progress); result != 0)
                        return result;
                    continue;
                }
                if (isMarker(word, "BLOCK")) {
                    if (!readBlockHeader(in, progress))
                        return 2;
                    continue;
                }
                if (isMarker(word, "ENDBLK") || isMarker(word, "ENDSEC"))
                    defining = nullptr;
            }
            afterCodeZero = w == "0";
        }
        if (!placeWaitingInserts())
            return 1;
        // A drawing of lines, arcs and circles holds no 3D face: said as for any file without faces.
        if (std::all_of(model.objects.begin(), model.objects.end(), [](const CModelObject* o) { return o->faces.empty(); })) {
            noteLoadRefusal(refusal::kNoFacePlaced);
            return 1;
        }
        eitherWay.decide();
        // The whole file was read: the bar ends full (a Cancel now changes nothing).
        progress.updateFraction(fileSize, fileSize);
        progress.finishing();
        crossedOutlines.report();
        reportBlocks();
        return 0;
    }
};

LoaderDXF::LoaderDXF(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}

int LoaderDXF::load()
{
    if (!model)
        return 1;
    Reader reader(*this);
    return reader.run();
}

int loadDXF(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return 1;
    LoaderDXF loader(path, document->model);
    return loader.load();
}
