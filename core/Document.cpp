#include "core/Document.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/CoreUi.h"
#include "core/DisplayColors.h"
#include "core/FlatTable.h"
#include "core/Model.h"
#include "core/Options.h"
#include "core/PathUtils.h"
#include "core/Pattern.h"
#include "platform/Format.h"
#include "platform/Strings.h"

GFdoc* g_pGFdoc = nullptr;

namespace {

double currentDocumentFlapHeight()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->settings.defaultFlapHeightMM : kFallbackFlapHeight;
}

template <typename Container>
void deleteAllOf(Container& list)
{
    for (auto* item : list)
        delete item;
    list.clear();
}

// Page count along one axis for an extent ending at `end` on pages of size `page`.
std::int32_t pagesFor(double end, double page)
{
    if (!(page > 0.0))
        return 1;
    const double pages = std::ceil((end - 0.1) / page);
    if (!(pages >= 1.0)) // also NaN
        return 1;
    constexpr double kMaxPages = 1000000.0;
    return static_cast<std::int32_t>(std::min(pages, kMaxPages));
}

} // namespace

GFdoc* createFirstDocument()
{
    if (g_pGFdoc == nullptr)
        g_pGFdoc = new GFdoc;
    return g_pGFdoc;
}

CMaterial* currentModelBuiltInMaterial()
{
    return g_pGFdoc && g_pGFdoc->model ? &g_pGFdoc->model->defaultMaterial : nullptr;
}

void installFaceMaterialLookup() { setFaceMaterialLookup(&currentModelBuiltInMaterial); }

// ---- construction

DocumentSettings::DocumentSettings() = default;
DocumentSettings::~DocumentSettings() = default;

GFdoc::GFdoc()
{
    setDefaultFlapHeightProvider(&currentDocumentFlapHeight);
    settings.paper.copyFrom(g_optionPaper);
    settings.mountainLineStyle = iMountainLineStyle;
    settings.valleyLineStyle = iValleyLineStyle;
    settings.cutLineStyle = iCutLineStyle;
    for (int i = 0; i < 6; ++i) {
        settings.mountainDash[i] = dMountainDot[i];
        settings.valleyDash[i] = dValleyDot[i];
    }
    settings.omitFlatEdges = bOmitFlatEdge;
    settings.flatEdgeAngle = iFlatEdgeAngle;
    settings.drawFlaps = bDrawFlaps;
    settings.defaultFlapHeightMM = dDefaultFlapHeightMM;
}

GFdoc::~GFdoc()
{
    selection.clear();
    // The pattern and the snapshots point into the model's faces: free them first.
    delete pattern;
    pattern = nullptr;
    deleteAllOf(undoList);
    deleteAllOf(redoList);
    deleteAllOf(undo3DList);
    deleteAllOf(redo3DList);
    deleteAllOf(keptTexts);
    delete model;
    model = nullptr;
    delete referenceModel;
    referenceModel = nullptr;
}

// ---- pages

void GFdoc::updatePageCount(bool refreshParts)
{
    if (pattern == nullptr) {
        pagesAcross = 1;
        pagesDown = 1;
        return;
    }
    pattern->updateExtent(refreshParts);
    const PatternExtent& e = pattern->extent;
    pagesAcross = pagesFor(e.x + e.width, settings.paper.getPrintableWidth());
    pagesDown = pagesFor(e.y + e.height, settings.paper.getPrintableHeight());
}

// ---- names

void GFdoc::makeObjectNamesUnique()
{
    if (model == nullptr)
        return;
    model->computeBoundingBox();
    std::vector<std::string> given;
    int n = 1;
    for (CModelObject* object : model->objects) {
        if (object->name.empty()) {
            object->name = loadString(144) + formatMessage("-%d", {n});
            ++n;
        }
        if (std::find(given.begin(), given.end(), object->name) != given.end()) {
            for (int k = 2;; ++k) {
                std::string candidate = object->name + formatMessage("-%d", {k});
                if (std::find(given.begin(), given.end(), candidate) == given.end()) {
                    object->name = std::move(candidate);
                    break;
                }
            }
        }
        given.push_back(object->name);
    }
    int m = 1;
    for (CMaterial* material : model->materials) {
        if (material->name.empty()) {
            material->name = loadString(145) + formatMessage("-%d", {m});
            ++m;
        }
    }
    model->computeVertexShading();
}

void GFdoc::namePartsAfterObjects()
{
    if (pattern == nullptr)
        return;
    std::vector<CModelObject*> objects;
    if (model != nullptr)
        objects = model->objects;
    for (TKpart* part : pattern->parts)
        if (part->sourceObject != nullptr)
            objects.push_back(part->sourceObject);
    for (CModelObject* object : objects) {
        object->partCount = 0;
        object->severalParts = false;
    }
    for (TKpart* part : pattern->parts)
        if (part->sourceObject != nullptr)
            ++part->sourceObject->partCount;
    for (CModelObject* object : objects) {
        if (object->partCount > 1)
            object->severalParts = true;
        object->partCount = 0;
    }
    for (TKpart* part : pattern->parts) {
        CModelObject* object = part->sourceObject;
        if (object == nullptr)
            continue;
        if (object->severalParts)
            part->name = formatMessage("%s-%d", {object->name, object->partCount + 1});
        else
            part->name = object->name;
        ++object->partCount;
    }
}

// ---- normalisation of an imported model

namespace {

// Grid index of a coordinate; huge values are clamped and NaN counts as 0 so that the conversion
// to an integer is always defined.
std::int64_t cellIndex(double v, double cell)
{
    const double f = std::floor(v / cell);
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (!(f == f))
        return 0;
    if (f > kLimit)
        return static_cast<std::int64_t>(kLimit);
    if (f < -kLimit)
        return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(f);
}

double vertexDistance(const CVertex* a, const CVertex* b)
{
    return qvx::distance(a->pos(), b->pos());
}

// Drops corners lying closer than eps to the corner kept before them, then trailing corners
// closer than eps to the first one.
void cleanCorners(CFace& face, double eps)
{
    std::vector<CHalfEdge*>& corners = face.corners;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        CHalfEdge* c = corners[i];
        if (kept > 0 && vertexDistance(c->vertex, corners[kept - 1]->vertex) < eps)
            delete c;
        else
            corners[kept++] = c;
    }
    while (kept >= 2 && vertexDistance(corners[kept - 1]->vertex, corners[0]->vertex) < eps) {
        delete corners[kept - 1];
        --kept;
    }
    corners.resize(kept);
}

// Links partner corners and appends the edge records exactly as linkHalfEdgesByVertices does
// (the same pairs, the same edges in the same order), finding the corners between two vertices
// through the vertices' `adjacent` lists instead of a table. Each list must hold the corners
// starting at its vertex in face order, every corner must have its next corner, and no corner
// may end at its own start vertex. Sets the faces' `number` to their place in the list.
//
// linkHalfEdgesByVertices walks the corners in face order and pairs a corner with the first
// corner running the other way between its two vertices when that one came before it and is
// not paired yet. So only the first corner of each direction is ever paired: with the first one
// of the other direction, when the later of the two is reached.
void linkPartnersByAdjacency(CModelObject& object)
{
    std::vector<CFace*>& faces = object.faces;
    std::size_t cornerCount = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        faces[i]->number = static_cast<int>(i);
        cornerCount += faces[i]->corners.size();
    }
    object.edges.reserve(object.edges.size() + cornerCount / 2 + 1);
    for (std::size_t i = 0; i < object.vertices.size(); ++i)
        object.vertices[i]->number = static_cast<int>(i);

    for (std::size_t i = 0; i < faces.size(); ++i) {
        CFace* f = faces[i];
        const std::vector<CHalfEdge*>& corners = f->corners;
        // Whether corner b was reached before corner j of this face.
        auto reachedBefore = [&](const CHalfEdge* b, std::size_t j) {
            if (b->face != f)
                return static_cast<std::size_t>(b->face->number) < i;
            for (std::size_t k = 0; k < j; ++k)
                if (corners[k] == b)
                    return true;
            return false;
        };
        for (std::size_t j = 0; j < corners.size(); ++j) {
            CHalfEdge* c = corners[j];
            CVertex* s = c->vertex;
            CVertex* e = c->next->vertex;
            bool firstOfDirection = true;
            for (const CHalfEdge* a : s->adjacent) {
                if (a == c)
                    break;
                if (a->next->vertex == e) {
                    firstOfDirection = false;
                    break;
                }
            }
            if (!firstOfDirection)
                continue;
            // The lists are in face order: the corners reached before c come first.
            CHalfEdge* o = nullptr;
            int reached = 0;
            for (CHalfEdge* b : e->adjacent) {
                if (b->next->vertex != s)
                    continue;
                if (!reachedBefore(b, j))
                    break;
                if (o == nullptr)
                    o = b;
                if (++reached > 1)
                    break;
            }
            if (o == nullptr || o->partner != nullptr)
                continue;
            c->partner = o;
            o->partner = c;
            auto* edge = new CEdge(c, o, s, e);
            c->edge = edge;
            o->edge = edge;
            object.edges.push_back(edge);
            if (reached > 1)
                std::fputs("Warning: two or more halfedges are assigned to one halfedge\n", stderr);
        }
    }
    // Corners left unpaired become border edges.
    for (CFace* f : faces) {
        for (CHalfEdge* c : f->corners) {
            if (c->edge != nullptr)
                continue;
            auto* edge = new CEdge(c, nullptr, c->vertex, c->next->vertex);
            c->edge = edge;
            object.edges.push_back(edge);
        }
    }
}

// A cell of the welding grid.
struct WeldCell {
    std::int64_t x, y, z;
    bool operator==(const WeldCell&) const = default;
};

struct WeldCellHash {
    std::size_t operator()(const WeldCell& c) const
    {
        return static_cast<std::size_t>(mix64(static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^
                                              mix64(static_cast<std::uint64_t>(c.y) ^ mix64(static_cast<std::uint64_t>(c.z)))));
    }
};

// The representatives of each occupied cell, in the order they were added: cells in a flat
// table, their vertices chained by index. One bit per cell, placed by column (x, y) with the z
// neighbours side by side, tells most empty cells apart without touching the table.
class WeldGrid {
public:
    explicit WeldGrid(std::size_t vertexCount) : cells_(64), next_(vertexCount, -1)
    {
        std::size_t bits = 1024;
        while (bits < vertexCount * 16)
            bits <<= 1;
        occupied_.assign(bits / 64, 0);
        bitMask_ = bits - 1;
    }

    // First vertex of the cell's chain, -1 when the cell is empty.
    int first(const WeldCell& c)
    {
        if (!mayHold(c))
            return -1;
        const Chain* chain = cells_.find(c);
        return chain != nullptr ? chain->head : -1;
    }
    int next(int vertex) const { return next_[static_cast<std::size_t>(vertex)]; }

    // Appends the vertex to the cell's chain.
    void add(const WeldCell& c, int vertex)
    {
        Chain& chain = cells_[c];
        if (chain.head < 0)
            chain.head = vertex;
        else
            next_[static_cast<std::size_t>(chain.tail)] = vertex;
        chain.tail = vertex;
        const std::uint64_t bit = bitOf(c);
        occupied_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }

private:
    struct Chain {
        int head = -1;
        int tail = -1;
    };

    std::uint64_t bitOf(const WeldCell& c) const
    {
        const std::uint64_t column =
            mix64(static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(c.y));
        return (column + static_cast<std::uint64_t>(c.z)) & bitMask_;
    }
    bool mayHold(const WeldCell& c) const
    {
        const std::uint64_t bit = bitOf(c);
        return (occupied_[bit >> 6] >> (bit & 63) & 1) != 0;
    }

    FlatTable<WeldCell, Chain, WeldCellHash> cells_;
    std::vector<int, LargeTableAllocator<int>> next_;
    std::vector<std::uint64_t, LargeTableAllocator<std::uint64_t>> occupied_;
    std::uint64_t bitMask_ = 0;
};

} // namespace

int weldVertices(CModelObject& object, double eps, double cell)
{
    if (!(cell > 0.0))
        cell = 1.0;
    std::vector<CVertex*>& vertices = object.vertices;
    const std::size_t count = vertices.size();
    // Each vertex's representative by list position; `number` finds a corner's vertex in the list.
    std::vector<int, LargeTableAllocator<int>> representative(count);
    for (std::size_t i = 0; i < count; ++i)
        vertices[i]->number = static_cast<int>(i);
    WeldGrid grid(count);
    for (std::size_t i = 0; i < count; ++i) {
        const CVertex* v = vertices[i];
        const WeldCell own{cellIndex(v->x, cell), cellIndex(v->y, cell), cellIndex(v->z, cell)};
        int found = -1;
        for (int dx = -1; dx <= 1 && found < 0; ++dx) {
            for (int dy = -1; dy <= 1 && found < 0; ++dy) {
                for (int dz = -1; dz <= 1 && found < 0; ++dz) {
                    for (int r = grid.first({own.x + dx, own.y + dy, own.z + dz}); r >= 0; r = grid.next(r)) {
                        if (vertexDistance(v, vertices[static_cast<std::size_t>(r)]) < eps) {
                            found = r;
                            break;
                        }
                    }
                }
            }
        }
        if (found < 0) {
            grid.add(own, static_cast<int>(i));
            found = static_cast<int>(i);
        }
        representative[i] = found;
    }
    // A vertex listed twice counts by its last place, as a later entry overrides an earlier one.
    auto representativeOf = [&](const CVertex* v) -> CVertex* {
        if (v == nullptr)
            return nullptr;
        const auto at = static_cast<std::size_t>(v->number);
        if (v->number < 0 || at >= count || vertices[at] != v)
            return nullptr;
        return vertices[static_cast<std::size_t>(representative[at])];
    };
    for (CFace* face : object.faces) {
        for (CHalfEdge* c : face->corners) {
            if (CVertex* r = representativeOf(c->vertex))
                c->vertex = r;
        }
    }
    int deleted = 0;
    std::vector<CVertex*> remaining;
    remaining.reserve(count);
    for (CVertex* v : vertices) {
        if (representativeOf(v) == v) {
            remaining.push_back(v);
        } else {
            delete v;
            ++deleted;
        }
    }
    object.vertices = std::move(remaining);
    return deleted;
}

void GFdoc::normalizeModel(bool warnLargeModel)
{
    if (model == nullptr)
        return;
    model->computeBoundingBox();
    const double t = 1e-4 * model->size;
    double eps = t;
    if (!(eps >= DBL_MIN)) // also NaN and minus infinity (a model without visible vertices)
        eps = DBL_MIN;
    if (eps > 0.05)
        eps = 0.05;
    double cell = std::min(t, 0.05);
    if (!(cell > 0.0))
        cell = 1.0;

    int verticesDeleted = 0, facesDeleted = 0, objectsDeleted = 0;
    std::vector<CModelObject*> emptied;
    for (CModelObject* object : model->objects) {
        if (bAutoMergeOrphanEdgesWhenOpenModel)
            verticesDeleted += weldVertices(*object, eps, cell);
        // Edge records and adjacency are rebuilt below from the cleaned faces.
        for (CEdge* edge : object->edges)
            delete edge;
        object->edges.clear();
        // Each vertex's list is made as long as its corners before cleaning need, at once.
        for (CVertex* v : object->vertices) {
            v->adjacent.clear();
            v->number = 0;
        }
        for (const CFace* face : object->faces)
            for (const CHalfEdge* c : face->corners)
                ++c->vertex->number;
        for (CVertex* v : object->vertices)
            v->adjacent.reserve(static_cast<std::size_t>(v->number));

        std::vector<CFace*> kept;
        kept.reserve(object->faces.size());
        bool cornerToItself = false;
        for (CFace* face : object->faces) {
            for (CHalfEdge* c : face->corners) {
                c->edge = nullptr;
                c->partner = nullptr;
                c->joined = nullptr;
            }
            cleanCorners(*face, eps);
            bool keep = false;
            if (face->corners.size() >= 3) {
                face->linkCorners();
                if (polygonArea(face->corners) >= eps * eps) {
                    face->computePlane();
                    for (CHalfEdge* c : face->corners) {
                        c->vertex->adjacent.push_back(c);
                        cornerToItself = cornerToItself || c->next->vertex == c->vertex;
                    }
                    keep = true;
                }
            }
            if (keep) {
                kept.push_back(face);
            } else {
                deleteFace(face);
                ++facesDeleted;
            }
        }
        object->faces = std::move(kept);

        std::vector<CVertex*> used;
        used.reserve(object->vertices.size());
        for (CVertex* v : object->vertices) {
            if (v->adjacent.empty()) {
                delete v;
                ++verticesDeleted;
            } else {
                used.push_back(v);
            }
        }
        object->vertices = std::move(used);

        if (object->faces.empty()) {
            emptied.push_back(object);
        } else {
            // The lists of corners at each vertex were just built in face order.
            if (cornerToItself)
                linkHalfEdgesByVertices(*object);
            else
                linkPartnersByAdjacency(*object);
            for (CEdge* edge : object->edges)
                edge->update();
        }
    }
    for (CModelObject* object : emptied) {
        removeModelObject(*model, object);
        ++objectsDeleted;
    }

    if (verticesDeleted > 0 || facesDeleted > 0 || objectsDeleted > 0)
        showMessage(170, MsgButtons::Ok, MsgIcon::Information, {verticesDeleted, facesDeleted, objectsDeleted});

    if (warnLargeModel && bDispFirstFaceNumCheckAlartDialog) {
        long long faceCount = 0;
        for (const CModelObject* object : model->objects)
            faceCount += static_cast<long long>(object->faces.size());
        if (faceCount > 500) {
            if (coreUi().messageWithCheckBox(171, formatString(171, {faceCount})))
                bDispFirstFaceNumCheckAlartDialog = false;
        }
    }
}

// ---- source file watch

bool GFdoc::isFileChangedOnDisk() const
{
    if (sourceModelPath.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path path(sourceModelPath);
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    if (path.extension().string() == ".zdk")
        return false;
    return getFileWriteTime(sourceModelPath) > sourceModelWriteTime;
}
