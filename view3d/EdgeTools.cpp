/*
 * Changes the kind or subdivision mark of model edges, singly, along a shortest path or along a
 * loop. The path search works inside one object: it numbers the vertices, runs Dijkstra over the
 * stored edge lengths, then walks the predecessors back from the end and marks edges as it goes.
 * The loop tool leaves the walking to walkEdgeLoop and only prepares and resets the scratch flags,
 * which are shared by the whole model. Edges are written directly; no repaint or update hint is
 * sent from here.
 */
#include "view3d/EdgeTools.h"

#include <limits>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"

namespace {

constexpr int kStringNoPath = 149;

void clearEdgeFlags(CModel& model)
{
    for (CModelObject* object : model.objects)
        for (CEdge* e : object->edges)
            e->flag = false;
}

} // namespace

void toggleEdgeForTool(CEdge* edge, int tool, bool symmetric)
{
    if (edge == nullptr)
        return;
    CEdge* mirror = symmetric ? edge->mirror : nullptr;
    if (tool == 1) {
        edge->kind = edge->kind == 1 ? 0u : 1u;
        // The mirror takes the result instead of being toggled itself, so a pair that differed
        // ends equal: kinds 1 and 0 both become 0.
        if (mirror != nullptr)
            mirror->kind = edge->kind;
    } else if (tool == 3) {
        edge->subdivMark = !edge->subdivMark;
        if (mirror != nullptr)
            mirror->subdivMark = edge->subdivMark;
    }
}

CModelObject* vertexObject(const CVertex* vertex)
{
    if (vertex == nullptr || vertex->adjacent.empty() || vertex->adjacent.front() == nullptr ||
        vertex->adjacent.front()->face == nullptr)
        return nullptr;
    return vertex->adjacent.front()->face->object;
}

bool findShortestEdgePath(CModelObject* object, CVertex* start, CVertex* end, int tool)
{
    // Null arguments fail silently; the message is kept for vertices that are not in the object or
    // not connected.
    if (object == nullptr || start == nullptr || end == nullptr)
        return false;
    const std::size_t n = object->vertices.size();
    std::unordered_map<const CVertex*, std::size_t> indexOf;
    indexOf.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        indexOf.emplace(object->vertices[i], i);
    const auto startIt = indexOf.find(start);
    const auto endIt = indexOf.find(end);
    if (startIt == indexOf.end() || endIt == indexOf.end()) {
        showMessage(kStringNoPath, MsgButtons::Ok);
        return false;
    }

    // Each vertex's edges in the object's edge order.
    std::vector<std::vector<CEdge*>> edgesAt(n);
    for (CEdge* e : object->edges) {
        const auto a = indexOf.find(e->vertexA);
        const auto b = indexOf.find(e->vertexB);
        // Skipping edges with an end outside the object also guarantees that the indexOf.at lookup
        // in the search finds its vertex.
        if (a == indexOf.end() || b == indexOf.end())
            continue;
        edgesAt[a->second].push_back(e);
        edgesAt[b->second].push_back(e);
    }

    constexpr double kUnreached = std::numeric_limits<double>::max();
    std::vector<double> distance(n, kUnreached);
    std::vector<std::ptrdiff_t> predecessor(n, -1);
    std::vector<bool> settled(n, false);
    // Ordered by (distance, index): equal distances settle the lowest index first.
    using Entry = std::pair<double, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    distance[startIt->second] = 0.0;
    open.push({0.0, startIt->second});
    const std::size_t target = endIt->second;
    while (!open.empty()) {
        const auto [d, current] = open.top();
        open.pop();
        // The queue cannot lower an entry, so a shorter way pushes a second one and the old one is
        // dropped here. With lengths 0-1 = 2, 1-2 = 2 and 0-2 = 5, vertex 2 is queued at 5, then
        // at 4; the entry at 5 is stale.
        if (settled[current] || d > distance[current])
            continue;
        settled[current] = true;
        if (current == target)
            break; // the end's path can no longer change
        for (CEdge* e : edgesAt[current]) {
            const CVertex* other = e->vertexA == object->vertices[current] ? e->vertexB : e->vertexA;
            const std::size_t neighbour = indexOf.at(other);
            if (settled[neighbour])
                continue;
            const double through = distance[current] + e->length;
            // Only a strictly shorter way replaces the first predecessor.
            if (through < distance[neighbour]) {
                distance[neighbour] = through;
                predecessor[neighbour] = static_cast<std::ptrdiff_t>(current);
                open.push({through, neighbour});
            }
        }
    }

    // Tested before any edge is written, so a failure leaves the model as it was. Start equal to
    // end has no predecessor either, but counts as success and marks nothing.
    if (target != startIt->second && predecessor[target] < 0) {
        showMessage(kStringNoPath, MsgButtons::Ok);
        return false;
    }
    for (std::size_t v = target; v != startIt->second;) {
        const std::size_t p = static_cast<std::size_t>(predecessor[v]);
        const CVertex* from = object->vertices[p];
        for (CEdge* e : edgesAt[v]) {
            if (e->vertexA != from && e->vertexB != from)
                continue;
            // Sets the value rather than toggling it, so edges already marked stay marked when
            // paths overlap.
            if (tool == 1)
                e->kind = 1;
            else if (tool == 2)
                e->kind = 2;
            else if (tool == 3)
                e->subdivMark = true;
        }
        v = p;
    }
    return true;
}

void markEdgeLoop(CModel& model, CEdge* edge)
{
    if (edge == nullptr || edge->halfEdgeA == nullptr || edge->halfEdgeB == nullptr)
        return;
    clearEdgeFlags(model);
    edge->flag = true;
    // Both walks run on the same flags, with the starting edge already flagged and no clearing in
    // between.
    walkEdgeLoop(edge->halfEdgeA);
    walkEdgeLoop(edge->halfEdgeB);
    clearEdgeFlags(model);
}
