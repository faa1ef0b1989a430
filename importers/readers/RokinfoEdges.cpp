#include "importers/readers/RokinfoEdges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/model/Model.h"

std::vector<std::unique_ptr<RokinfoEdge>> rokinfoEdges;

void clearRokinfoEdges()
{
    rokinfoEdges.clear();
}

void dropRokinfoEdgesOf(const CModelObject* object)
{
    std::erase_if(rokinfoEdges, [&](const std::unique_ptr<RokinfoEdge>& r) { return r->object == object; });
}

namespace {

// Squared distance below which two end points are the same.
constexpr double kMatchDistance2 = 1e-10;
// Cell side of the end-point index: points closer than this lie in neighbouring cells.
constexpr double kCell = 1e-5;

bool near(const CVertex* v, const double p[3])
{
    const double dx = v->x - p[0], dy = v->y - p[1], dz = v->z - p[2];
    return dx * dx + dy * dy + dz * dz < kMatchDistance2;
}

bool matches(const CEdge& edge, const RokinfoEdge& record)
{
    if (!edge.vertexA || !edge.vertexB)
        return false;
    return (near(edge.vertexA, record.endA) && near(edge.vertexB, record.endB)) ||
           (near(edge.vertexA, record.endB) && near(edge.vertexB, record.endA));
}

struct Cell {
    std::int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};

struct CellHash {
    std::size_t operator()(const Cell& c) const
    {
        std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(c.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(c.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// False for coordinates too large (or not numbers) to be placed in a cell.
bool cellOf(const double p[3], Cell& cell)
{
    std::int64_t c[3];
    for (int k = 0; k < 3; ++k) {
        const double q = std::floor(p[k] / kCell);
        if (!(std::fabs(q) < 1e15))
            return false;
        c[k] = static_cast<std::int64_t>(q);
    }
    cell = {c[0], c[1], c[2]};
    return true;
}

// The edges of one object by the cell of their first vertex, each with its place in the edge
// list, so that the first match in list order can be found without scanning the list. Edges
// whose vertices lie outside any cell are scanned for every record.
class EdgeIndex {
public:
    explicit EdgeIndex(const CModelObject& object)
    {
        for (std::size_t i = 0; i < object.edges.size(); ++i) {
            CEdge* edge = object.edges[i];
            order_[edge] = i;
            Cell cell;
            const double p[3] = {edge->vertexA ? edge->vertexA->x : NAN, edge->vertexA ? edge->vertexA->y : NAN,
                                 edge->vertexA ? edge->vertexA->z : NAN};
            if (cellOf(p, cell))
                cells_[cell].push_back(edge);
            else
                unplaced_.push_back(edge);
        }
    }

    // The matching edges, in edge-list order.
    std::vector<CEdge*> candidates(const RokinfoEdge& record) const
    {
        std::vector<CEdge*> out;
        for (const double* end : {record.endA, record.endB}) {
            Cell centre;
            if (!cellOf(end, centre))
                continue;
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy)
                    for (std::int64_t dz = -1; dz <= 1; ++dz) {
                        auto it = cells_.find({centre.x + dx, centre.y + dy, centre.z + dz});
                        if (it == cells_.end())
                            continue;
                        for (CEdge* edge : it->second)
                            if (!removed_.count(edge) && matches(*edge, record))
                                out.push_back(edge);
                    }
        }
        for (CEdge* edge : unplaced_)
            if (!removed_.count(edge) && matches(*edge, record))
                out.push_back(edge);
        std::sort(out.begin(), out.end(), [&](CEdge* x, CEdge* y) { return order_.at(x) < order_.at(y); });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    void remove(CEdge* edge) { removed_.insert(edge); }

private:
    std::unordered_map<Cell, std::vector<CEdge*>, CellHash> cells_;
    std::vector<CEdge*> unplaced_;
    std::unordered_map<const CEdge*, std::size_t> order_;
    std::unordered_set<const CEdge*> removed_;
};

bool isTriangle(const CHalfEdge* corner)
{
    return corner && corner->face && corner->face->corners.size() == 3;
}

} // namespace

void applyRokinfoEdges(CModel* model)
{
    if (!model)
        return;
    // Records of objects that are gone (removed mirror copies, objects left empty) go too.
    std::unordered_set<const CModelObject*> live(model->objects.begin(), model->objects.end());
    std::erase_if(rokinfoEdges, [&](const std::unique_ptr<RokinfoEdge>& r) { return !live.count(r->object); });

    std::unordered_map<const CModelObject*, std::unique_ptr<EdgeIndex>> indexes;
    for (const auto& recordPtr : rokinfoEdges) {
        const RokinfoEdge& record = *recordPtr;
        if (record.level <= 1 && !record.diagonal)
            continue;
        CModelObject* object = record.object;
        auto& index = indexes[object];
        if (!index)
            index = std::make_unique<EdgeIndex>(*object);
        for (CEdge* edge : index->candidates(record)) {
            if (!record.diagonal) {
                edge->kind = 1;
                break;
            }
            // Only a diagonal between two different triangles can be taken out.
            if (!edge->halfEdgeA || !edge->halfEdgeB || !isTriangle(edge->halfEdgeA) || !isTriangle(edge->halfEdgeB) ||
                edge->halfEdgeA->face == edge->halfEdgeB->face)
                continue;
            object->mergeFacesAtEdge(edge);
            eraseElement(object->edges, edge);
            index->remove(edge);
            delete edge;
            break;
        }
    }
    model->rebuildVertexAdjacency();
}
