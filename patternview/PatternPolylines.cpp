/*
 * Passes fold lines straight through as two-point polylines and joins the remaining segments end
 * to end. Both ends of each joinable segment go into a hash index keyed by grid cell, so a free
 * end searches nearby cells instead of the whole list. Taken flags keep a segment out of a second
 * chain. The working pointers refer into the caller's list, which must stay intact until the last
 * chain is written.
 */
#include "patternview/PatternPolylines.h"

#include <cmath>

namespace {

constexpr std::uint64_t kMixX = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMixY = 0xC2B2AE3D27D4EB4FULL;
// Cell coordinates stay well inside int64 so that the neighbours (+-1) do not overflow.
constexpr double kMaxCell = 4.0e18;

bool isFoldLine(const PatternLine& line)
{
    return !line.isFlapOutline &&
           (line.lineKind == 1 || line.lineKind == 2 || line.lineKind == 4 || line.lineKind == 5);
}

bool cellOf(const qvx::Vec2& p, std::int64_t& qx, std::int64_t& qy)
{
    const double cx = p.x / kChainTolerance;
    const double cy = p.y / kChainTolerance;
    // The finite test is needed because a NaN compares false with kMaxCell and would reach llrint.
    // At 1e-6 mm per cell the limit is 4e12 mm.
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > kMaxCell || std::fabs(cy) > kMaxCell)
        return false;
    qx = std::llrint(cx);
    qy = std::llrint(cy);
    return true;
}

bool within(const qvx::Vec2& a, const qvx::Vec2& b)
{
    return qvx::squaredDistance(a, b) <= kChainTolerance * kChainTolerance;
}

// Multimap from a cell key to segment ends, keeping the insertion order among equal keys:
// open addressing over the keys, each slot heading a linked list of its entries.
class EndpointIndex {
public:
    explicit EndpointIndex(std::size_t entries)
    {
        // A power of two lets mask_ replace a modulo, and room for twice the entries leaves find
        // an empty slot to stop at. Twenty entries give 64 slots.
        std::size_t capacity = 16;
        while (capacity < entries * 2)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        next_.assign(entries, -1);
    }

    void insert(std::uint64_t key, std::int32_t entry)
    {
        Slot& s = slots_[find(key)];
        if (s.head < 0) {
            s.key = key;
            s.head = s.tail = entry;
        } else {
            next_[static_cast<std::size_t>(s.tail)] = entry;
            s.tail = entry;
        }
    }

    // First entry under the key (-1: none); continue with next().
    std::int32_t first(std::uint64_t key) const
    {
        return slots_[find(key)].head;
    }
    std::int32_t next(std::int32_t entry) const { return next_[static_cast<std::size_t>(entry)]; }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::int32_t head = -1;
        std::int32_t tail = -1;
    };

    // The slot holding the key, or the empty slot where it would go.
    std::size_t find(std::uint64_t key) const
    {
        std::size_t i = static_cast<std::size_t>((key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ULL >> 7) & mask_;
        // Emptiness is told by head, not by key, since 0 is a valid key: cell (0, 0) produces it.
        while (slots_[i].head >= 0 && slots_[i].key != key)
            i = (i + 1) & mask_;
        return i;
    }

    std::vector<Slot> slots_;
    std::vector<std::int32_t> next_;
    std::size_t mask_ = 0;
};

PatternPolyline startPolyline(const PatternLine& line)
{
    PatternPolyline p;
    p.points = {line.start, line.end};
    p.part = line.part;
    p.style = line.style;
    p.isFlapOutline = line.isFlapOutline;
    p.r = line.r;
    p.g = line.g;
    p.b = line.b;
    p.lineKind = line.lineKind;
    return p;
}

} // namespace

std::uint64_t chainCellKey(std::int64_t qx, std::int64_t qy)
{
    // Unsigned arithmetic makes negative cells and overflowing products wrap in a defined way.
    // Different cells may share a key, so a lookup must still compare the points.
    return (static_cast<std::uint64_t>(qx) * kMixX) ^ (static_cast<std::uint64_t>(qy) * kMixY);
}

void chainPolylines(PatternLineList& lines, std::vector<PatternPolyline>& out)
{
    std::vector<const PatternLine*> seg;
    seg.reserve(lines.size());
    for (const auto& line : lines) {
        if (isFoldLine(*line))
            out.push_back(startPolyline(*line));
        else
            seg.push_back(line.get());
    }

    const std::size_t n = seg.size();
    // Ends that have no grid cell are never inserted and never looked for.
    std::vector<std::uint8_t> gridded(n, 1);
    EndpointIndex index(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t ax, ay, bx, by;
        if (!cellOf(seg[i]->start, ax, ay) || !cellOf(seg[i]->end, bx, by)) {
            gridded[i] = 0;
            continue;
        }
        // Entry 2i is the start of segment i and 2i + 1 its end, so halving an entry gives the
        // segment: 6 and 7 both lead to segment 3.
        index.insert(chainCellKey(ax, ay), static_cast<std::int32_t>(2 * i));
        index.insert(chainCellKey(bx, by), static_cast<std::int32_t>(2 * i + 1));
    }

    std::vector<std::uint8_t> taken(n, 0);
    // The next point continuing the chain from `end`, taking its segment; false when none.
    auto extend = [&](const qvx::Vec2& end, const PatternPolyline& chain, qvx::Vec2& nextPoint) {
        std::int64_t qx, qy;
        if (!cellOf(end, qx, qy))
            return false;
        // Rounding can put matching ends in different cells: 0.4e-6 and 0.6e-6 mm land in cells 0
        // and 1. The first match in this order wins, not the nearest.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                for (std::int32_t e = index.first(chainCellKey(qx + dx, qy + dy)); e >= 0; e = index.next(e)) {
                    const std::size_t j = static_cast<std::size_t>(e) / 2;
                    const PatternLine& s = *seg[j];
                    if (taken[j] || s.part != chain.part || s.r != chain.r || s.g != chain.g || s.b != chain.b)
                        continue;
                    // A segment may be met from either end. Its far end becomes the next point,
                    // and the chain keeps its own point for the joint.
                    if (within(end, s.start))
                        nextPoint = s.end;
                    else if (within(end, s.end))
                        nextPoint = s.start;
                    else
                        continue;
                    taken[j] = 1;
                    return true;
                }
            }
        return false;
    };

    std::vector<qvx::Vec2> front;
    for (std::size_t i = 0; i < n; ++i) {
        if (taken[i])
            continue;
        taken[i] = 1;
        PatternPolyline chain = startPolyline(*seg[i]);
        if (gridded[i]) {
            front.clear();
            qvx::Vec2 p;
            qvx::Vec2 head = chain.points.front();
            // A square A, B, C, D started by segment A to B closes here: from A the loop collects
            // D, C and B, then finds nothing untaken. Reversed in front of A, B this gives B, C,
            // D, A, B, with equal first and last points.
            while (extend(head, chain, p)) {
                front.push_back(p);
                head = p;
            }
            qvx::Vec2 tail = chain.points.back();
            while (extend(tail, chain, p)) {
                chain.points.push_back(p);
                tail = p;
            }
            if (!front.empty())
                chain.points.insert(chain.points.begin(), front.rbegin(), front.rend());
        }
        out.push_back(std::move(chain));
    }
    lines.clear();
}
