#include "core/geometry/EndPairTree.h"

#include <algorithm>
#include <cmath>

namespace {

// A leaf holds up to this many entries.
constexpr std::uint32_t kLeafSize = 8;

} // namespace

// The tree over the slots the constructor kept of `count` entries.
template <int Dims>
void EndTree<Dims>::buildAll(std::uint32_t count)
{
    slotOf_.assign(count, UINT32_MAX);
    if (slots_.empty())
        return;
    leafOf_.resize(slots_.size());
    nodes_.reserve(2 * (slots_.size() / kLeafSize + 1));
    build(0, static_cast<std::uint32_t>(slots_.size()), UINT32_MAX);
    for (std::uint32_t s = 0; s < slots_.size(); ++s)
        slotOf_[slots_[s].entry] = s;
}

// Makes the node over slots [begin, end): a leaf, or two halves split at the middle of the
// coordinate that spreads most. Returns the node's number.
template <int Dims>
std::uint32_t EndTree<Dims>::build(std::uint32_t begin, std::uint32_t end, std::uint32_t parent)
{
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    Node n;
    n.parent = parent;
    std::copy(slots_[begin].point, slots_[begin].point + Dims, n.low);
    std::copy(slots_[begin].point, slots_[begin].point + Dims, n.high);
    for (std::uint32_t s = begin; s < end; ++s) {
        for (int k = 0; k < Dims; ++k) {
            n.low[k] = std::min(n.low[k], slots_[s].point[k]);
            n.high[k] = std::max(n.high[k], slots_[s].point[k]);
        }
        n.minRank = std::min(n.minRank, slots_[s].rank);
    }
    if (end - begin <= kLeafSize) {
        n.begin = begin;
        n.end = end;
        for (std::uint32_t s = begin; s < end; ++s)
            leafOf_[s] = index;
        nodes_[index] = n;
        return index;
    }
    int axis = 0;
    for (int k = 1; k < Dims; ++k)
        if (n.high[k] - n.low[k] > n.high[axis] - n.low[axis])
            axis = k;
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(slots_.begin() + begin, slots_.begin() + middle, slots_.begin() + end,
                     [axis](const Slot& a, const Slot& b) { return a.point[axis] < b.point[axis]; });
    nodes_[index] = n;
    const std::uint32_t left = build(begin, middle, index);
    const std::uint32_t right = build(middle, end, index);
    nodes_[index].left = left;
    nodes_[index].right = right;
    return index;
}

template <int Dims>
void EndTree<Dims>::raise(std::uint32_t entry, std::uint32_t rank)
{
    if (entry >= slotOf_.size() || slotOf_[entry] == UINT32_MAX)
        return;
    const std::uint32_t s = slotOf_[entry];
    slots_[s].rank = rank;
    // The least ranks on the way up, as far as they change.
    for (std::uint32_t node = leafOf_[s]; node != UINT32_MAX; node = nodes_[node].parent) {
        Node& n = nodes_[node];
        std::uint32_t least = kGone;
        if (n.left == 0) {
            for (std::uint32_t k = n.begin; k < n.end; ++k)
                least = std::min(least, slots_[k].rank);
        } else {
            least = std::min(nodes_[n.left].minRank, nodes_[n.right].minRank);
        }
        if (least == n.minRank)
            return;
        n.minRank = least;
    }
}

// True when a point of the box may lie within reach of p and q (first ends near p and second
// ends near q, or with eitherOrder_ the other way round; with three coordinates, near p). The
// reach is widened a little, so that a distance test that rounds down never finds an entry the
// box test left out.
template <int Dims>
bool EndTree<Dims>::near(const double* low, const double* high, const qvx::Vec3& p, const qvx::Vec3& q, double reach) const
{
    const double r = reach * (1.0 + 1e-9);
    const double r2 = r * r;
    auto squaredGap = [low, high](int from, const qvx::Vec3& v) {
        double sum = 0.0;
        const double c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            const double gap = std::max({0.0, low[from + k] - c[k], c[k] - high[from + k]});
            sum += gap * gap;
        }
        return sum;
    };
    if constexpr (Dims == 3) {
        return squaredGap(0, p) <= r2;
    } else {
        if (squaredGap(0, p) <= r2 && squaredGap(3, q) <= r2)
            return true;
        return eitherOrder_ && squaredGap(0, q) <= r2 && squaredGap(3, p) <= r2;
    }
}

template class EndTree<3>;
template class EndTree<6>;
