#include "importers/LoaderDXF.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/Document.h"
#include "core/Material.h"
#include "core/Model.h"
#include "core/TextReader.h"
#include "importers/AppendRecord.h"
#include "importers/ImportFiles.h"
#include "importers/LoadProgress.h"
#include "importers/Polygon.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

namespace {

// Corners closer than this weld into one vertex.
constexpr double kWeldDistance = 1e-4;
// Files of this size or more are not read (positions are 32-bit in the format's tools).
constexpr std::uint64_t kMaxFileBytes = (std::uint64_t(1) << 31) - 1;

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

    // The next blank-separated word; false at the end of the file.
    bool word(std::string& out)
    {
        out.clear();
        int c;
        while ((c = get()) != EOF && std::isspace(c))
            ;
        if (c == EOF)
            return false;
        do
            out += char(c);
        while ((c = get()) != EOF && !std::isspace(c));
        if (c != EOF)
            unget();
        return true;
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
    int get()
    {
        if (next_ == end_) {
            end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
            next_ = 0;
            if (end_ == 0)
                return EOF;
        }
        ++position_;
        return static_cast<unsigned char>(buffer_[next_++]);
    }
    void unget()
    {
        --next_;
        --position_;
    }

    std::FILE* file_;
    char buffer_[1 << 16];
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::uint64_t position_ = 0;
};

// Object names are the layer names, read as the file's text (UTF-8 when they are valid UTF-8,
// else the legacy code page).
std::string layerName(const std::string& bytes)
{
    if (isValidUtf8(bytes))
        return bytes;
    return codePageToUtf8(bytes, legacyTextCodePage(), true).value_or(std::string());
}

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
// vertex within the distance of a point lies in the 27 cells around it. The searches return
// the very vertex a scan of the object's vertex list in the stated direction would.
struct LoaderDXF::Welder {
    using Key = std::array<std::int64_t, 3>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            std::uint64_t h = std::uint64_t(k[0]) * 0x9E3779B97F4A7C15ull;
            h ^= std::uint64_t(k[1]) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
            h ^= std::uint64_t(k[2]) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
            return std::size_t(h ^ (h >> 31));
        }
    };

    static std::int64_t cell(double x)
    {
        const double c = std::floor(x / (2.0 * kWeldDistance));
        constexpr double limit = double(std::int64_t(1) << 60);
        if (c > limit || c < -limit) {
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

    // Vertex numbers (positions in the object's list) of the points in each cell, ascending.
    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> cells;

    // The newest vertex closer than the weld distance (newestFirst), or the oldest within it.
    CVertex* find(const CModelObject& object, const Point& p, bool newestFirst) const
    {
        if (!finite(p))
            return nullptr; // no distance to such a point is ever small
        const Key centre = keyOf(p);
        std::size_t best = 0;
        bool found = false;
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find({centre[0] + dx, centre[1] + dy, centre[2] + dz});
                    if (it == cells.end())
                        continue;
                    for (std::size_t index : it->second) {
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
        if (finite(p))
            cells[keyOf(p)].push_back(object.vertices.size() - 1);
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
    std::unordered_map<std::string, CModelObject*> newestByName;
    std::unordered_map<const CModelObject*, Welder> welders;
    std::unordered_map<int, int> materialOfColour;
    int polyfaceIndices[4] = {0, 0, 0, 0};     // kept between entities
    // A quad as the polygon cutter reads it, and the objects of quads that cross themselves.
    const std::vector<ObjCorner> quadCorners{{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    std::vector<ObjPosition> quadPositions;
    CrossedOutlines crossedOutlines;

    CModelObject* appendObject(const std::string& name)
    {
        CModelObject* object = appendNew(model.objects, &model);
        object->name = name;
        newestByName[name] = object;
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

    // Adds a face of 3 or 4 corners on the newest object named `layerText` (made when
    // missing); a colour number of -1 leaves the face without material.
    void addFace(Point corners[4], int count, const std::string& layerText, int colour)
    {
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
        auto it = newestByName.find(layerText);
        CModelObject* object = it != newestByName.end() ? it->second : appendObject(layerText);
        Welder& welder = welders[object];
        CVertex* vertices[4] = {};
        for (int i = 0; i < count; ++i) {
            vertices[i] = welder.find(*object, corners[i], true);
            if (!vertices[i])
                vertices[i] = welder.add(*object, corners[i]);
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
    // that cover it, so that it is drawn and unfolded in its own shape: appends them with the
    // material of the colour number (none for -1) and returns true. A convex quad is left to the
    // caller.
    bool cutQuad(CModelObject& object, CVertex* const (&vertices)[4], int colour)
    {
        quadPositions.clear();
        for (const CVertex* v : vertices)
            quadPositions.push_back({v->x, v->y, v->z});
        if (isConvexPolygon(quadCorners, quadPositions))
            return false;
        bool crossed = false;
        for (const auto& triangle : triangulatePolygon(quadCorners, quadPositions, &crossed)) {
            CFace* face = appendNew(object.faces, &object);
            for (const ObjCorner& corner : triangle)
                appendNew(face->corners, vertices[corner.vertex - 1], face);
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
        CModelObject* object = appendObject(layerName(bytes));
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
            if (code == "0") {
                if (polyface || sawFirstX)
                    break;
                continue;
            }
            if (code == "8") {
                in.skipLine();
                in.line(layer);
                if (polyface)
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
            if (!polyface && code == "62") {
                colour = leadingInt(value);
            } else if (polyface && code == "70") {
                flags = leadingInt(value) & 0xFF;
            } else if (polyface && (code == "71" || code == "72" || code == "73" || code == "74")) {
                polyfaceIndices[group - 71] = leadingInt(value);
                if (code == "74")
                    count = 4;
            } else if (!polyface && value == "{") {
                std::string skipped;
                while (in.word(skipped) && skipped != "}")
                    ;
            }
        }
        if (polyface)
            finishPolyface(corners[0], count, flags);
        else
            addFace(corners, count, layerName(layer), colour);
        return true;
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
            // An index of 0 or beyond the list names no vertex: that corner is left out.
            CVertex* vertices[4] = {};
            int found = 0;
            for (int i = 0; i < count; ++i) {
                const long long index = std::llabs(static_cast<long long>(polyfaceIndices[i]));
                if (index >= 1 && static_cast<std::size_t>(index) <= list.size())
                    vertices[found++] = list[static_cast<std::size_t>(index - 1)];
            }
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
        std::FILE* file = openRegularFile(owner.path, kMaxFileBytes, &size);
        if (!file)
            return 1;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
        fileSize = size;
        start = appendObject(std::string());
        current = start;
        polyfaceVertices[start];
        WordStream in(file);
        std::string word;
        while (in.word(word)) {
            if (!progress.updateFraction(in.position(), fileSize))
                return 2;
            const bool vertex = word == "VERTEX" || word == "vertex";
            const bool face = word == "3DFACE" || word == "3dface";
            // A polyface mesh is a POLYLINE entity, its VERTEX entities and a SEQEND: the face
            // records of a mesh number the vertices of that mesh only, so each mesh starts a new
            // list (the vertices still weld with those of earlier meshes on the layer).
            if (word == "POLYLINE" || word == "polyline" || word == "SEQEND" || word == "seqend")
                for (auto& entry : polyfaceVertices)
                    entry.second.clear();
            if ((vertex || face) && !entity(in, vertex, progress))
                return 2;
        }
        // The whole file was read: the bar ends full (a Cancel now changes nothing).
        progress.updateFraction(fileSize, fileSize);
        progress.finishing();
        crossedOutlines.report();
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
