#pragma once

// A tree of boxes over entries that each have two ends (edges of a crowded cell), for the passes
// that look for the entries whose ends lie near two given points, in the order of their ranks;
// or, with three coordinates a place, over entries of one end each (the ends of such edges, one
// entry an end), for a search near one point. A cell that many edges share would otherwise be
// read whole by every search, though most of its edges end far from the points asked for.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/geometry/Geometry.h"

// `Dims` is 6 (entries near two points: EndPairTree) or 3 (entries near one point by their first
// end: EndPointTree).
template <int Dims>
class EndTree {
    static_assert(Dims == 3 || Dims == 6);

public:
    static constexpr std::uint32_t kGone = UINT32_MAX;

    // An entry: its two ends (with three coordinates, the first alone) and its rank (searches
    // meet the least rank first). Entries with an end not finite never lie near anything and are
    // left out.
    struct Entry {
        qvx::Vec3 first, second;
        std::uint32_t rank;
    };

    // With `eitherOrder`, an entry lies near (p, q) also when its first end is near q and its
    // second near p. Entries are known by their place in `entries` from here on.
    EndTree(const std::vector<Entry>& entries, bool eitherOrder)
        : EndTree(static_cast<std::uint32_t>(entries.size()), [&entries](std::uint32_t i) { return entries[i]; }, eitherOrder)
    {
    }
    // The same over entries 0 .. count - 1 that `entryAt(i)` gives in turn, without a list of them.
    template <typename EntryAt>
    EndTree(std::uint32_t count, EntryAt&& entryAt, bool eitherOrder);

    // The rank of entry `entry` grows to `rank` (kGone: the entry is out of every search).
    void raise(std::uint32_t entry, std::uint32_t rank);

    // Visits the entries whose first end may lie within `reach` of p and second within `reach`
    // of q (the boxes are tested, with room for rounding; with three coordinates q is not read):
    // `rankOf(entry, rank)` tells, from the rank held, the entry's rank for this search (kGone
    // when it does not match after all; it may raise() a stale rank), and `take(entry, rank)` is
    // called in order of those ranks until it returns true.
    template <typename RankOf, typename Take>
    void search(const qvx::Vec3& p, const qvx::Vec3& q, double reach, RankOf&& rankOf, Take&& take) const;

private:
    struct Node {
        double low[Dims], high[Dims];      // box of the ends: first x y z, then second x y z
        std::uint32_t minRank = kGone;     // the least rank below
        std::uint32_t begin = 0, end = 0;  // a leaf's slots
        std::uint32_t left = 0, right = 0; // children (none for a leaf: left == 0)
        std::uint32_t parent = UINT32_MAX;
    };
    struct Slot {
        double point[Dims];
        std::uint32_t rank;
        std::uint32_t entry;
    };
    // A node or an entry waiting in a search, by its (least) rank, nodes before entries.
    struct Waiting {
        std::uint32_t rank;
        bool isEntry;
        std::uint32_t index; // node, or slot of the entry
        bool operator>(const Waiting& o) const
        {
            return rank != o.rank ? rank > o.rank : (isEntry != o.isEntry ? isEntry : index > o.index);
        }
    };

    void buildAll(std::uint32_t count);
    std::uint32_t build(std::uint32_t begin, std::uint32_t end, std::uint32_t parent);
    bool near(const double* low, const double* high, const qvx::Vec3& p, const qvx::Vec3& q, double reach) const;

    bool eitherOrder_;
    std::vector<Slot> slots_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> slotOf_; // entry -> slot (UINT32_MAX for an entry left out)
    std::vector<std::uint32_t> leafOf_; // slot -> leaf node
};

using EndPairTree = EndTree<6>;
using EndPointTree = EndTree<3>;

template <int Dims>
template <typename EntryAt>
EndTree<Dims>::EndTree(std::uint32_t count, EntryAt&& entryAt, bool eitherOrder) : eitherOrder_(eitherOrder)
{
    slots_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const Entry e = entryAt(i);
        const double point[6] = {e.first.x, e.first.y, e.first.z, e.second.x, e.second.y, e.second.z};
        if (!std::all_of(point, point + Dims, [](double v) { return std::isfinite(v); }))
            continue;
        Slot slot{{}, e.rank, i};
        std::copy(point, point + Dims, slot.point);
        slots_.push_back(slot);
    }
    buildAll(count);
}

template <int Dims>
template <typename RankOf, typename Take>
void EndTree<Dims>::search(const qvx::Vec3& p, const qvx::Vec3& q, double reach, RankOf&& rankOf, Take&& take) const
{
    if (nodes_.empty() || nodes_[0].minRank == kGone || !near(nodes_[0].low, nodes_[0].high, p, q, reach))
        return;
    // A heap of what waits, least rank on top, in memory kept from one search to the next.
    thread_local std::vector<Waiting> waiting;
    waiting.clear();
    auto push = [](const Waiting& w) {
        waiting.push_back(w);
        std::push_heap(waiting.begin(), waiting.end(), std::greater<>());
    };
    push({nodes_[0].minRank, false, 0});
    while (!waiting.empty()) {
        std::pop_heap(waiting.begin(), waiting.end(), std::greater<>());
        const Waiting w = waiting.back();
        waiting.pop_back();
        if (w.isEntry) {
            if (take(slots_[w.index].entry, w.rank))
                return;
            continue;
        }
        const Node& n = nodes_[w.index];
        if (n.left != 0) {
            for (std::uint32_t child : {n.left, n.right}) {
                const Node& c = nodes_[child];
                if (c.minRank != kGone && near(c.low, c.high, p, q, reach))
                    push({c.minRank, false, child});
            }
            continue;
        }
        for (std::uint32_t s = n.begin; s < n.end; ++s) {
            const Slot& slot = slots_[s];
            if (slot.rank == kGone || !near(slot.point, slot.point, p, q, reach))
                continue;
            const std::uint32_t rank = rankOf(slot.entry, slot.rank);
            if (rank != kGone)
                push({rank, true, s});
        }
    }
}
