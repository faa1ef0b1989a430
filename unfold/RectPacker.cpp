#include "unfold/RectPacker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <numeric>
#include <optional>

namespace {

constexpr double kEps = 1e-6;
constexpr double kStripHeight = 1e12;
constexpr int kProgressEvery = 32;
// Most pages across or down that one oversize item reserves (a part of about 13 km on A4 paper);
// a larger item runs past its block.
constexpr double kMaxBlockSide = 65536.0;

// Pages needed to span `length` on pages of `page` (at least 1, at most kMaxBlockSide), counted
// in double so that any length, however large or not a number, gives a usable count.
int pagesToSpan(double length, double page)
{
    const double pages = std::ceil(length / page - kEps);
    if (!(pages >= 1.0))
        return 1;
    return static_cast<int>(std::min(pages, kMaxBlockSide));
}

std::int64_t isqrt(std::int64_t k)
{
    auto d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(k)));
    while (d > 0 && d > k / d)
        --d;
    while (d + 1 <= k / (d + 1))
        ++d;
    return d;
}

bool overlapsBeyondEps(const PackRect& u, const PackRect& f)
{
    return u.x < f.x + f.width - kEps && u.x + u.width > f.x + kEps && u.y < f.y + f.height - kEps &&
           u.y + u.height > f.y + kEps;
}

// True when `inner` lies inside `outer` within 1e-6.
bool liesInside(const PackRect& inner, const PackRect& outer)
{
    return inner.x >= outer.x - kEps && inner.y >= outer.y - kEps &&
           inner.x + inner.width <= outer.x + outer.width + kEps &&
           inner.y + inner.height <= outer.y + outer.height + kEps;
}

// Hands `out` the parts of free rectangle f left beside and above/below the used rectangle u:
// left, right, top, bottom, in that order.
template <class Out>
void cutAround(const PackRect& f, const PackRect& u, Out&& out)
{
    if (u.x > f.x + kEps)
        out(PackRect{f.x, f.y, u.x - f.x, f.height});
    if (u.x + u.width < f.x + f.width - kEps)
        out(PackRect{u.x + u.width, f.y, f.x + f.width - (u.x + u.width), f.height});
    if (u.y > f.y + kEps)
        out(PackRect{f.x, f.y, f.width, u.y - f.y});
    if (u.y + u.height < f.y + f.height - kEps)
        out(PackRect{f.x, u.y + u.height, f.width, f.y + f.height - (u.y + u.height)});
}

bool isOversize(const LayoutItem& item, const PackSettings& s)
{
    return s.spacing + item.width > s.pageWidth + kEps || s.spacing + item.height > s.pageHeight + kEps;
}

// The strip's free rectangles: the same list, in the same order, that splitFreeRects keeps for
// a page, cut into chunks of neighbouring entries. The chunks live in slots that keep their
// place while the list changes; a tree over the slots keeps, per subtree, the box around its
// rectangles and the sizes no other of its rectangles dominates, so a search visits only the
// subtrees that hold a rectangle the item fits in, and a cut only the subtrees near it. The tree
// is brought up to date lazily: a changed chunk marks its path, the next walk recomputes it.
// A position in the list is (chunk's place in the list << 32 | index in chunk), which orders
// like the single list.
class StripFreeRects {
public:
    explicit StripFreeRects(const PackRect& whole)
    {
        const int slot = newSlot();
        slots_[slot].push_back(whole);
        order_.push_back(slot);
        place_[slot] = 0;
        touch(slot);
    }

    // Every item still to place is at least minW wide and minH high (spacing included): from
    // now on the summaries leave out the rectangles none of them fits in. The bounds may only
    // grow.
    void setSmallestItem(double minW, double minH)
    {
        minW_ = minW;
        minH_ = minH;
    }

    // As findPosition with FitRule::TopLeft on the whole list: the least y, then the least x,
    // then the earliest in the list.
    bool findTopLeft(double w, double h, double& x, double& y)
    {
        cleanSizes(1);
        Best best;
        search(1, w, h, best);
        if (!best.rect)
            return false;
        x = best.rect->x;
        y = best.rect->y;
        return true;
    }

    // As splitFreeRects on the whole list.
    void split(const PackRect& u)
    {
        cleanBoxes(1);
        found_.clear();
        collect(1, [&](const Node& n) {
            return u.x < n.maxRight - kEps && u.x + u.width > n.minX + kEps && u.y < n.maxBottom - kEps &&
                   u.y + u.height > n.minY + kEps;
        });
        std::vector<std::uint64_t>& pieces = pieces_; // positions of the new pieces, ascending
        pieces.clear();
        for (int slot : found_) {
            std::vector<PackRect>& rects = slots_[slot];
            const auto first = std::find_if(rects.begin(), rects.end(),
                                            [&](const PackRect& f) { return overlapsBeyondEps(u, f); });
            if (first == rects.end())
                continue;
            const std::size_t ci = place_[slot];
            next_.assign(rects.begin(), first);
            for (auto f = first; f != rects.end(); ++f) {
                if (!overlapsBeyondEps(u, *f)) {
                    next_.push_back(*f);
                    continue;
                }
                cutAround(*f, u, [&](const PackRect& piece) {
                    pieces.push_back(position(ci, next_.size()));
                    next_.push_back(piece);
                });
            }
            rects.swap(next_);
            touch(slot);
        }
        if (pieces.empty()) {
            // Nothing was cut, or only rectangles that u covers whole were removed: no new piece
            // means nothing to prune, as in splitFreeRects.
            rebalance();
            return;
        }
        std::sort(pieces.begin(), pieces.end());

        // The same containment decisions as splitFreeRects, on the chunks near the pieces.
        double nearX = HUGE_VAL, nearY = HUGE_VAL, nearRight = -HUGE_VAL, nearBottom = -HUGE_VAL;
        for (std::uint64_t p : pieces) {
            const PackRect& r = at(p);
            nearX = std::min(nearX, r.x - 2 * kEps);
            nearY = std::min(nearY, r.y - 2 * kEps);
            nearRight = std::max(nearRight, r.x + r.width + 2 * kEps);
            nearBottom = std::max(nearBottom, r.y + r.height + 2 * kEps);
        }
        cleanBoxes(1);
        found_.clear();
        collect(1, [&](const Node& n) {
            return !(n.minX > nearRight || n.minY > nearBottom || n.maxRight < nearX || n.maxBottom < nearY);
        });
        std::sort(found_.begin(), found_.end(), [&](int a, int b) { return place_[a] < place_[b]; });
        std::vector<std::pair<std::uint64_t, const PackRect*>>& near = near_; // in list order
        near.clear();
        for (int slot : found_) {
            const std::vector<PackRect>& rects = slots_[slot];
            for (std::size_t k = 0; k < rects.size(); ++k) {
                const PackRect& r = rects[k];
                if (!(r.x > nearRight || r.y > nearBottom || r.x + r.width < nearX || r.y + r.height < nearY))
                    near.emplace_back(position(place_[slot], k), &r);
            }
        }
        // In list order, as pruneFreeRects: a rectangle goes when it lies inside one that comes
        // later or one that was kept. Only pairs with a new piece in them can be found: the
        // others were compared before.
        std::vector<std::uint64_t>& dropped = dropped_; // ascending
        dropped.clear();
        std::size_t nextPiece = 0;
        for (const auto& [place, rect] : near) {
            const std::uint64_t i = place; // copies, which the lambda below can capture
            const PackRect* const inner = rect;
            while (nextPiece < pieces.size() && pieces[nextPiece] < i)
                ++nextPiece;
            const bool isPiece = nextPiece < pieces.size() && pieces[nextPiece] == i;
            auto holdsInner = [&](std::uint64_t j, const PackRect& outer) {
                return j != i && liesInside(*inner, outer) &&
                       (j > i || !std::binary_search(dropped.begin(), dropped.end(), j));
            };
            const bool drop = isPiece ? std::any_of(near.begin(), near.end(),
                                                    [&](const auto& o) { return holdsInner(o.first, *o.second); })
                                      : std::any_of(pieces.begin(), pieces.end(),
                                                    [&](std::uint64_t p) { return holdsInner(p, at(p)); });
            if (drop)
                dropped.push_back(i);
        }
        for (std::size_t d = dropped.size(); d-- > 0;) {
            const int slot = order_[dropped[d] >> 32];
            std::vector<PackRect>& rects = slots_[slot];
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(dropped[d] & 0xffffffffu));
            touch(slot);
        }
        rebalance();
    }

private:
    struct Size {
        double w, h;
    };
    // A subtree's summary: the box around its rectangles; of the rectangles that may still take
    // an item, the sizes that no other one dominates, from widest to narrowest (each higher than
    // every wider one), and the least y. An empty subtree has no sizes and an inverted box.
    struct Node {
        double minX = HUGE_VAL, minY = HUGE_VAL, maxRight = -HUGE_VAL, maxBottom = -HUGE_VAL;
        std::vector<Size> sizes;
        double usableMinY = HUGE_VAL;
        bool boxStale = false;
        bool sizesStale = false;
    };
    struct Best {
        const PackRect* rect = nullptr;
        std::uint64_t position = 0;
    };
    static constexpr std::size_t kChunkMax = 64;

    static std::uint64_t position(std::size_t place, std::size_t index)
    {
        return (static_cast<std::uint64_t>(place) << 32) | static_cast<std::uint64_t>(index);
    }
    const PackRect& at(std::uint64_t p) const { return slots_[order_[p >> 32]][p & 0xffffffffu]; }

    // Whether some size holds a w × h item, as findPosition tests one rectangle.
    static bool holds(const std::vector<Size>& sizes, double w, double h)
    {
        const auto wideEnough = std::partition_point(sizes.begin(), sizes.end(),
                                                     [&](const Size& z) { return w <= z.w + kEps; });
        return wideEnough != sizes.begin() && h <= std::prev(wideEnough)->h + kEps;
    }

    void search(int node, double w, double h, Best& best) const
    {
        const Node& n = nodes_[node];
        if ((best.rect && n.usableMinY > best.rect->y) || !holds(n.sizes, w, h))
            return;
        if (node < leaves_) {
            int a = 2 * node;
            int b = a + 1;
            if (nodes_[b].usableMinY < nodes_[a].usableMinY)
                std::swap(a, b);
            search(a, w, h, best);
            search(b, w, h, best);
            return;
        }
        const int slot = node - leaves_;
        const std::vector<PackRect>& rects = slots_[slot];
        for (std::size_t k = 0; k < rects.size(); ++k) {
            const PackRect& f = rects[k];
            if (!(w <= f.width + kEps && h <= f.height + kEps))
                continue;
            const std::uint64_t p = position(place_[slot], k);
            const PackRect* b = best.rect;
            if (!b || f.y < b->y || (f.y == b->y && (f.x < b->x || (f.x == b->x && p < best.position))))
                best = {&f, p};
        }
    }

    // Appends to found_ the slots of the chunks whose summary passes `near`, skipping every
    // subtree that fails it.
    template <class Near>
    void collect(int node, const Near& near)
    {
        const Node& n = nodes_[node];
        if (!near(n))
            return;
        if (node < leaves_) {
            collect(2 * node, near);
            collect(2 * node + 1, near);
        } else {
            found_.push_back(node - leaves_);
        }
    }

    // The rectangles of a leaf's slot; none for the leaves past the last slot.
    const std::vector<PackRect>& chunkAt(int leaf) const
    {
        static const std::vector<PackRect> none;
        const auto slot = static_cast<std::size_t>(leaf - leaves_);
        return slot < slots_.size() ? slots_[slot] : none;
    }

    // Marks a changed chunk's path in the tree.
    void touch(int slot)
    {
        const std::size_t size = slots_[slot].size();
        unbalanced_ = unbalanced_ || size == 0 || size > kChunkMax;
        for (int node = leaves_ + slot; node >= 1; node /= 2) {
            Node& n = nodes_[node];
            if (n.boxStale && n.sizesStale)
                break;
            n.boxStale = n.sizesStale = true;
        }
    }

    void cleanBoxes(int node)
    {
        Node& n = nodes_[node];
        if (!n.boxStale)
            return;
        n.boxStale = false;
        n.minX = n.minY = HUGE_VAL;
        n.maxRight = n.maxBottom = -HUGE_VAL;
        if (node < leaves_) {
            cleanBoxes(2 * node);
            cleanBoxes(2 * node + 1);
            const Node& a = nodes_[2 * node];
            const Node& b = nodes_[2 * node + 1];
            n.minX = std::min(a.minX, b.minX);
            n.minY = std::min(a.minY, b.minY);
            n.maxRight = std::max(a.maxRight, b.maxRight);
            n.maxBottom = std::max(a.maxBottom, b.maxBottom);
            return;
        }
        for (const PackRect& r : chunkAt(node)) {
            n.minX = std::min(n.minX, r.x);
            n.minY = std::min(n.minY, r.y);
            n.maxRight = std::max(n.maxRight, r.x + r.width);
            n.maxBottom = std::max(n.maxBottom, r.y + r.height);
        }
    }

    // Whether no item still to place fits in a w × h rectangle, by the test of findPosition.
    bool tooSmall(double w, double h) const { return w + kEps < minW_ || h + kEps < minH_; }

    // Widest first; a size is kept when it is higher than every wider one. Returns whether the
    // sizes or their least y changed since the parent last took them.
    bool cleanSizes(int node)
    {
        Node& n = nodes_[node];
        if (!n.sizesStale)
            return false;
        n.sizesStale = false;
        std::vector<Size>& all = scratchSizes_; // the children use it first
        double usableMinY = HUGE_VAL;
        if (node < leaves_) {
            const bool left = cleanSizes(2 * node);
            const bool right = cleanSizes(2 * node + 1);
            if (!left && !right)
                return false;
            all.clear();
            const Node& a = nodes_[2 * node];
            const Node& b = nodes_[2 * node + 1];
            std::merge(a.sizes.begin(), a.sizes.end(), b.sizes.begin(), b.sizes.end(), std::back_inserter(all),
                       widerFirst);
            usableMinY = std::min(a.usableMinY, b.usableMinY);
        } else {
            all.clear();
            for (const PackRect& r : chunkAt(node)) {
                if (tooSmall(r.width, r.height))
                    continue;
                all.push_back({r.width, r.height});
                usableMinY = std::min(usableMinY, r.y);
            }
            std::sort(all.begin(), all.end(), widerFirst);
        }
        std::vector<Size>& kept = keptSizes_;
        kept.clear();
        for (const Size& z : all)
            if (!tooSmall(z.w, z.h) && (kept.empty() || z.h > kept.back().h))
                kept.push_back(z);
        const bool sizesChanged = !std::equal(kept.begin(), kept.end(), n.sizes.begin(), n.sizes.end(),
                                              [](const Size& a, const Size& b) { return a.w == b.w && a.h == b.h; });
        if (sizesChanged)
            n.sizes.swap(kept);
        const bool changed = sizesChanged || n.usableMinY != usableMinY;
        n.usableMinY = usableMinY;
        return changed;
    }
    static bool widerFirst(const Size& a, const Size& b) { return a.w != b.w ? a.w > b.w : a.h > b.h; }

    // A free slot for a new chunk; the tree doubles when the slots run out.
    int newSlot()
    {
        if (!freeSlots_.empty()) {
            const int slot = freeSlots_.back();
            freeSlots_.pop_back();
            return slot;
        }
        const int slot = static_cast<int>(slots_.size());
        slots_.emplace_back();
        place_.push_back(0);
        if (slot >= leaves_) {
            leaves_ = std::max(1, 2 * leaves_);
            nodes_.assign(2 * static_cast<std::size_t>(leaves_), Node{});
            for (Node& n : nodes_)
                n.boxStale = n.sizesStale = true;
        }
        return slot;
    }

    // Drops empty chunks and cuts long ones into even parts; the order of the rectangles stays.
    void rebalance()
    {
        if (!unbalanced_)
            return;
        std::vector<int> out;
        out.reserve(order_.size() + 4);
        for (const int slot : order_) {
            const std::size_t size = slots_[slot].size();
            if (size == 0) {
                freeSlots_.push_back(slot);
                touch(slot);
                continue;
            }
            out.push_back(slot);
            if (size <= kChunkMax)
                continue;
            const std::size_t parts = (size + kChunkMax / 2 - 1) / (kChunkMax / 2) - 1;
            std::size_t from = size * 1 / parts;
            for (std::size_t k = 1; k < parts; ++k) {
                const std::size_t to = size * (k + 1) / parts;
                const int part = newSlot(); // may move slots_
                const std::vector<PackRect>& rects = slots_[slot];
                slots_[part].assign(rects.begin() + static_cast<std::ptrdiff_t>(from),
                                          rects.begin() + static_cast<std::ptrdiff_t>(to));
                touch(part);
                out.push_back(part);
                from = to;
            }
            slots_[slot].resize(size / parts);
            touch(slot);
        }
        order_.swap(out);
        for (std::size_t i = 0; i < order_.size(); ++i)
            place_[order_[i]] = i;
        unbalanced_ = false;
    }

    std::vector<std::vector<PackRect>> slots_; // the chunks
    std::vector<int> order_;         // the slots in list order
    std::vector<std::size_t> place_; // per slot, its place in order_
    std::vector<int> freeSlots_;
    std::vector<Node> nodes_; // 1 is the root; leaf leaves_ + s summarises slot s
    int leaves_ = 0;
    bool unbalanced_ = false;
    double minW_ = -HUGE_VAL;
    double minH_ = -HUGE_VAL;
    // Working lists kept between calls.
    std::vector<int> found_;
    std::vector<PackRect> next_;
    std::vector<std::uint64_t> pieces_;
    std::vector<std::uint64_t> dropped_;
    std::vector<std::pair<std::uint64_t, const PackRect*>> near_;
    std::vector<Size> scratchSizes_;
    std::vector<Size> keptSizes_;
};

} // namespace

PageCell pageCellOf(std::int64_t k)
{
    if (k < 0)
        k = 0;
    const std::int64_t d = isqrt(k);
    const std::int64_t r = k - d * d;
    if (r < d)
        return {static_cast<int>(d), static_cast<int>(r)};
    return {static_cast<int>(r - d), static_cast<int>(d)};
}

bool shouldRotateToFit(double w, double h, double s, double pw, double ph)
{
    const double wide = w + s;
    const double high = h + s;
    if (pw >= wide)
        return false;
    if (pw >= high && ph >= wide)
        return true;
    if (!(pw > 0.0) || !(ph > 0.0))
        return false; // no page grid to count pages on
    const double pagesUnturned = std::ceil(wide / pw - 1e-9) * std::ceil(high / ph - 1e-9);
    const double pagesTurned = std::ceil(high / pw - 1e-9) * std::ceil(wide / ph - 1e-9);
    return pagesTurned < pagesUnturned;
}

RectPacker::RectPacker(const PackSettings& settings) : settings_(settings) {}

bool RectPacker::findPosition(const std::vector<PackRect>& freeRects, double w, double h, FitRule rule,
                              double& x, double& y)
{
    const PackRect* best = nullptr;
    double bestShort = 0.0;
    double bestLong = 0.0;
    for (const PackRect& f : freeRects) {
        if (!(w <= f.width + kEps && h <= f.height + kEps))
            continue;
        if (rule == FitRule::TopLeft) {
            if (!best || f.y < best->y || (f.y == best->y && f.x < best->x))
                best = &f;
            continue;
        }
        const double leftW = f.width - w;
        const double leftH = f.height - h;
        const double shortSide = std::min(leftW, leftH);
        const double longSide = std::max(leftW, leftH);
        bool better = !best || shortSide < bestShort;
        if (!better && shortSide == bestShort) {
            better = longSide < bestLong ||
                     (longSide == bestLong && (f.y < best->y || (f.y == best->y && f.x < best->x)));
        }
        if (better) {
            best = &f;
            bestShort = shortSide;
            bestLong = longSide;
        }
    }
    if (!best)
        return false;
    x = best->x;
    y = best->y;
    return true;
}

void RectPacker::pruneFreeRects(std::vector<PackRect>& rects)
{
    const std::size_t n = rects.size();
    std::vector<char> dropped(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i && !dropped[j] && liesInside(rects[i], rects[j])) {
                dropped[i] = 1;
                break;
            }
        }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!dropped[i])
            rects[out++] = rects[i];
    rects.resize(out);
}

std::vector<PackRect> RectPacker::collectLargestFreeRects(const std::vector<PackRect>& rects)
{
    // Sort by width descending; a rectangle is dominated when a wider one is at least as high,
    // or an equally wide one is strictly higher.
    const std::size_t n = rects.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rects[a].width != rects[b].width)
            return rects[a].width > rects[b].width;
        return rects[a].height > rects[b].height;
    });
    std::vector<char> dominated(n, 0);
    double tallestWider = -HUGE_VAL; // greatest height among strictly wider rectangles
    std::size_t g = 0;
    while (g < n) {
        std::size_t end = g;
        const double width = rects[order[g]].width;
        while (end < n && rects[order[end]].width == width)
            ++end;
        const double tallestHere = rects[order[g]].height;
        for (std::size_t k = g; k < end; ++k) {
            const double h = rects[order[k]].height;
            if (tallestWider >= h || tallestHere > h)
                dominated[order[k]] = 1;
        }
        tallestWider = std::max(tallestWider, tallestHere);
        g = end;
    }
    std::vector<PackRect> result;
    for (std::size_t i = 0; i < n; ++i)
        if (!dominated[i])
            result.push_back(rects[i]);
    return result;
}

void RectPacker::splitFreeRects(PackPage& page, const PackRect& u, bool collectLargest)
{
    std::vector<PackRect> next;
    std::vector<char> isPiece;
    next.reserve(page.freeRects.size() + 4);
    isPiece.reserve(page.freeRects.size() + 4);
    bool changed = false;
    for (const PackRect& f : page.freeRects) {
        if (!overlapsBeyondEps(u, f)) {
            next.push_back(f);
            isPiece.push_back(0);
            continue;
        }
        changed = true;
        cutAround(f, u, [&](const PackRect& piece) {
            next.push_back(piece);
            isPiece.push_back(1);
        });
    }
    if (!changed)
        return; // the list was already pruned and nothing was cut

    // The rectangles that were not cut were kept by the previous pruning, so none of them lies
    // inside another of them; only containments that involve a new piece remain to be found.
    // The order of the decisions and the "still kept" rule are those of pruneFreeRects.
    std::vector<std::size_t> pieces;
    PackRect near{HUGE_VAL, HUGE_VAL, 0.0, 0.0}; // the pieces' bounding box grown by 1e-6
    double nearRight = -HUGE_VAL;
    double nearBottom = -HUGE_VAL;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (!isPiece[i])
            continue;
        pieces.push_back(i);
        near.x = std::min(near.x, next[i].x - 2 * kEps);
        near.y = std::min(near.y, next[i].y - 2 * kEps);
        nearRight = std::max(nearRight, next[i].x + next[i].width + 2 * kEps);
        nearBottom = std::max(nearBottom, next[i].y + next[i].height + 2 * kEps);
    }
    const std::size_t n = next.size();
    // containers[i]: the rectangles that i lies inside, for the pairs that involve a piece. A
    // rectangle far from every piece can neither hold one nor lie inside one.
    std::vector<std::pair<std::size_t, std::size_t>> inside; // (inner, outer)
    for (std::size_t j = 0; j < n; ++j) {
        const PackRect& r = next[j];
        if (r.x > nearRight || r.y > nearBottom || r.x + r.width < near.x || r.y + r.height < near.y)
            continue;
        for (std::size_t p : pieces) {
            if (p == j)
                continue;
            if (liesInside(next[p], r))
                inside.emplace_back(p, j);
            if (!isPiece[j] && liesInside(r, next[p]))
                inside.emplace_back(j, p);
        }
    }
    std::sort(inside.begin(), inside.end());
    std::vector<char> dropped(n, 0);
    for (std::size_t k = 0; k < inside.size();) {
        const std::size_t i = inside[k].first;
        bool drop = false;
        for (; k < inside.size() && inside[k].first == i; ++k) {
            const std::size_t j = inside[k].second;
            drop = drop || j > i || !dropped[j];
        }
        dropped[i] = drop ? 1 : 0;
    }
    page.freeRects.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (!dropped[i])
            page.freeRects.push_back(next[i]);
    if (collectLargest)
        page.largestFreeRects = collectLargestFreeRects(page.freeRects);
}

// ---- per-key page index ----

void RectPacker::KeyPages::append(int page)
{
    pages.push_back(page);
    if (static_cast<int>(pages.size()) > leaves) {
        const int newLeaves = std::max(8, leaves * 2);
        std::vector<double> w(2 * static_cast<std::size_t>(newLeaves), -HUGE_VAL);
        std::vector<double> h(2 * static_cast<std::size_t>(newLeaves), -HUGE_VAL);
        for (int i = 0; i < leaves; ++i) {
            w[newLeaves + i] = treeW[leaves + i];
            h[newLeaves + i] = treeH[leaves + i];
        }
        for (int i = newLeaves - 1; i >= 1; --i) {
            w[i] = std::max(w[2 * i], w[2 * i + 1]);
            h[i] = std::max(h[2 * i], h[2 * i + 1]);
        }
        treeW = std::move(w);
        treeH = std::move(h);
        leaves = newLeaves;
    }
}

void RectPacker::KeyPages::update(int slot, const PackPage& page)
{
    double mw = -HUGE_VAL;
    double mh = -HUGE_VAL;
    for (const PackRect& r : page.largestFreeRects) {
        mw = std::max(mw, r.width);
        mh = std::max(mh, r.height);
    }
    int i = leaves + slot;
    treeW[i] = mw;
    treeH[i] = mh;
    for (i /= 2; i >= 1; i /= 2) {
        treeW[i] = std::max(treeW[2 * i], treeW[2 * i + 1]);
        treeH[i] = std::max(treeH[2 * i], treeH[2 * i + 1]);
    }
}

// The first slot >= from whose page might hold a w × h item (-1 when none). A node's maxima
// may come from different pages, so a subtree that passes can still hold no candidate.
int RectPacker::KeyPages::firstCandidate(int from, double w, double h) const
{
    const int count = static_cast<int>(pages.size());
    if (from >= count)
        return -1;
    auto mayFit = [&](int node) { return treeW[node] + kEps >= w && treeH[node] + kEps >= h; };
    auto search = [&](auto&& self, int node, int lo, int hi) -> int {
        if (hi <= from || lo >= count || !mayFit(node))
            return -1;
        if (hi - lo == 1)
            return lo;
        const int mid = (lo + hi) / 2;
        const int left = self(self, 2 * node, lo, mid);
        return left >= 0 ? left : self(self, 2 * node + 1, mid, hi);
    };
    return search(search, 1, 0, leaves);
}

// ---- page mode ----

namespace {
constexpr int kGapLevels = 17;
}

void RectPacker::TakenRuns::Line::addGap(int from, int to)
{
    const int levels = std::min(static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(to - from, 0)))), kGapLevels);
    if (levels <= 1)
        return;
    if (gapLevels.empty())
        gapLevels.resize(kGapLevels);
    for (int p = 1; p < levels; ++p)
        gapLevels[static_cast<std::size_t>(p)].emplace(from, to);
}

void RectPacker::TakenRuns::Line::removeGap(int from, int to)
{
    const int levels = std::min(static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(to - from, 0)))), kGapLevels);
    for (int p = 1; p < levels; ++p)
        gapLevels[static_cast<std::size_t>(p)].erase(from);
}

std::int64_t RectPacker::TakenRuns::Line::nextRoom(std::int64_t at, std::int64_t length) const
{
    // Out of the run that holds `at`, if any.
    auto next = runs.upper_bound(static_cast<int>(std::min<std::int64_t>(at, INT32_MAX)));
    if (next != runs.begin() && std::prev(next)->second > at)
        at = std::prev(next)->second;
    if (next == runs.end() || next->first - at >= length)
        return at;
    // A later gap long enough, or the open end after the last run.
    const int p = std::min(static_cast<int>(std::bit_width(static_cast<std::uint64_t>(length))) - 1, kGapLevels - 1);
    if (p >= 1 && !gapLevels.empty()) {
        const std::map<int, int>& gaps = gapLevels[static_cast<std::size_t>(p)];
        for (auto g = gaps.lower_bound(static_cast<int>(std::min<std::int64_t>(at, INT32_MAX))); g != gaps.end(); ++g)
            if (g->second - g->first >= length)
                return g->first;
    }
    return runs.rbegin()->second;
}

void RectPacker::TakenRuns::add(std::vector<Line>& lines, int line, int from, int to)
{
    if (lines.size() <= static_cast<std::size_t>(line))
        lines.resize(static_cast<std::size_t>(line) + 1);
    Line& l = lines[static_cast<std::size_t>(line)];
    std::map<int, int>& runs = l.runs;
    // Merge with every run that overlaps or touches [from, to); the gaps before, between and
    // after the merged runs give way to the gaps around the new run.
    auto it = runs.upper_bound(from);
    if (it != runs.begin() && std::prev(it)->second >= from)
        --it;
    const int prevEnd = it == runs.begin() ? 0 : std::prev(it)->second;
    int cursor = prevEnd;
    while (it != runs.end() && it->first <= to) {
        l.removeGap(cursor, it->first);
        cursor = it->second;
        from = std::min(from, it->first);
        to = std::max(to, it->second);
        it = runs.erase(it);
    }
    if (it != runs.end()) {
        l.removeGap(cursor, it->first);
        l.addGap(to, it->first);
    }
    runs.emplace(from, to);
    l.addGap(prevEnd, from);
}

int RectPacker::TakenRuns::lastRunEnd(const std::vector<Line>& lines, std::int64_t line, std::int64_t from,
                                      std::int64_t to)
{
    if (line < 0 || line >= static_cast<std::int64_t>(lines.size()))
        return -1;
    const std::map<int, int>& runs = lines[static_cast<std::size_t>(line)].runs;
    // The run that starts last before `to` is the last one that can meet the range.
    auto it = runs.lower_bound(static_cast<int>(std::min<std::int64_t>(to, INT32_MAX)));
    if (it == runs.begin())
        return -1;
    --it;
    return it->second > from ? it->second : -1;
}

void RectPacker::TakenRuns::take(int column, int row, int columns, int rows)
{
    for (int j = 0; j < rows; ++j)
        add(byRow, row + j, column, column + columns);
    for (int i = 0; i < columns; ++i)
        add(byColumn, column + i, row, row + rows);
}

namespace {

// The first place from `from` on, before `limit`, where a free range of line `runs` holds
// `length` cells and the other lines of the block (asked through `blockedUntil`: -1 when free
// there, else where they are free again at the earliest) are free too; -1 when there is none.
// Only the free gaps of the line long enough for the block are tried.
template <class Line, class BlockedUntil>
std::int64_t firstFitAlong(const Line& line, std::int64_t from, std::int64_t limit, std::int64_t length,
                           BlockedUntil&& blockedUntil)
{
    for (std::int64_t at = line.nextRoom(from, length); at < limit; at = line.nextRoom(at, length)) {
        const std::int64_t until = blockedUntil(at);
        if (until < 0)
            return at;
        at = until;
    }
    return -1;
}

} // namespace

std::int64_t RectPacker::findFreeBlock(std::int64_t start, int columns, int rows) const
{
    static const TakenRuns::Line kNoRuns;
    auto runsOf = [](const std::vector<TakenRuns::Line>& lines, std::int64_t line) -> const TakenRuns::Line& {
        return line < static_cast<std::int64_t>(lines.size()) ? lines[static_cast<std::size_t>(line)] : kNoRuns;
    };
    // The anchors of shell d: first (d, r) for r = 0 .. d - 1, then (c, d) for c = 0 .. d. Along
    // column d (row d), only the free gaps long enough for the block are tried; an anchor whose
    // block meets a taken run in another of its columns (rows) is passed over together with
    // every later anchor that the same run blocks.
    for (std::int64_t k = start;;) {
        const std::int64_t d = isqrt(k);
        const std::int64_t r = k - d * d;
        // The column part: anchors (d, row) with row < d.
        if (r < d) {
            const std::int64_t row = firstFitAlong(runsOf(taken_.byColumn, d), r, d, rows, [&](std::int64_t at) {
                std::int64_t blockedUntil = -1;
                for (std::int64_t i = 1; i < columns && blockedUntil < 0; ++i)
                    blockedUntil = TakenRuns::lastRunEnd(taken_.byColumn, d + i, at, at + rows);
                return blockedUntil;
            });
            if (row >= 0)
                return d * d + row;
        }
        // The row part: anchors (column, d) with column <= d.
        {
            const std::int64_t c = std::max<std::int64_t>(r - d, 0);
            const std::int64_t column = firstFitAlong(runsOf(taken_.byRow, d), c, d + 1, columns, [&](std::int64_t at) {
                std::int64_t blockedUntil = -1;
                for (std::int64_t j = 1; j < rows && blockedUntil < 0; ++j)
                    blockedUntil = TakenRuns::lastRunEnd(taken_.byRow, d + j, at, at + columns);
                return blockedUntil;
            });
            if (column >= 0)
                return d * d + d + column;
        }
        k = (d + 1) * (d + 1);
    }
}

std::int64_t RectPacker::fitBound(int columns, int rows) const
{
    std::int64_t bound = 0;
    if (fitBounds_.empty())
        return bound;
    for (int i = std::min(columns, kBoundSides); i > 0; i -= i & -i)
        for (int j = std::min(rows, kBoundSides); j > 0; j -= j & -j)
            bound = std::max(bound, fitBounds_[static_cast<std::size_t>(i * (kBoundSides + 1) + j)]);
    return bound;
}

void RectPacker::recordFit(int columns, int rows, std::int64_t k)
{
    if (columns > kBoundSides || rows > kBoundSides)
        return;
    if (fitBounds_.empty())
        fitBounds_.assign(static_cast<std::size_t>((kBoundSides + 1) * (kBoundSides + 1)), 0);
    for (int i = columns; i <= kBoundSides; i += i & -i)
        for (int j = rows; j <= kBoundSides; j += j & -j) {
            std::int64_t& v = fitBounds_[static_cast<std::size_t>(i * (kBoundSides + 1) + j)];
            v = std::max(v, k);
        }
}

RectPacker::PageBlock RectPacker::allocatePageBlock(int columns, int rows, std::int32_t key, double usedW, double usedH)
{
    // Past the taken cells at the start of the order, a run at a time.
    for (;;) {
        const PageCell cell = pageCellOf(nextCell_);
        const std::int64_t d = std::max(cell.column, cell.row);
        if (cell.column == d && cell.row < d) {
            const int end = TakenRuns::lastRunEnd(taken_.byColumn, d, cell.row, cell.row + 1);
            if (end < 0)
                break;
            nextCell_ = d * d + std::min<std::int64_t>(end, d);
        } else {
            const int end = TakenRuns::lastRunEnd(taken_.byRow, d, cell.column, cell.column + 1);
            if (end < 0)
                break;
            nextCell_ = end <= d ? d * d + d + end : (d + 1) * (d + 1);
        }
    }
    const auto size = std::make_pair(columns, rows);
    std::int64_t from = std::max(nextCell_, fitBound(columns, rows));
    if (auto known = blockSearchFrom_.find(size); known != blockSearchFrom_.end())
        from = std::max(from, known->second);
    // Where a block of the next smaller powers of two first fits is where this block's search
    // may start: cells are never freed, so that bound only moves on, and blocks of many
    // different sizes share it instead of each walking the partly filled shells again.
    const int a = std::bit_width(static_cast<unsigned>(columns)) - 1;
    const int b = std::bit_width(static_cast<unsigned>(rows)) - 1;
    if ((1 << a) != columns || (1 << b) != rows) {
        std::int64_t& classFrom = classSearchFrom_[{a, b}];
        classFrom = findFreeBlock(std::max({classFrom, nextCell_, fitBound(1 << a, 1 << b)}), 1 << a, 1 << b);
        recordFit(1 << a, 1 << b, classFrom);
        from = std::max(from, classFrom);
    }
    const std::int64_t k = findFreeBlock(from, columns, rows);
    blockSearchFrom_[size] = k;
    recordFit(columns, rows, k);
    const PageCell anchor = pageCellOf(k);
    taken_.take(anchor.column, anchor.row, columns, rows);

    // A page keeps no free space when the used corner overlaps it and leaves no piece of it
    // beside, above or below (the tests of splitFreeRects); that splits into a test along the
    // block's columns and one along its rows.
    const double pw = settings_.pageWidth;
    const double ph = settings_.pageHeight;
    const PackRect used{anchor.column * pw, anchor.row * ph, usedW, usedH};
    std::vector<char> coveredColumn(static_cast<std::size_t>(columns));
    std::vector<int> openRows;
    for (int i = 0; i < columns; ++i) {
        const PackRect f{(anchor.column + i) * pw, 0.0, pw, 0.0};
        coveredColumn[static_cast<std::size_t>(i)] = used.x < f.x + f.width - kEps && used.x + used.width > f.x + kEps &&
                                                     !(used.x > f.x + kEps) &&
                                                     !(used.x + used.width < f.x + f.width - kEps);
    }
    for (int j = 0; j < rows; ++j) {
        const PackRect f{0.0, (anchor.row + j) * ph, 0.0, ph};
        const bool covered = used.y < f.y + f.height - kEps && used.y + used.height > f.y + kEps &&
                             !(used.y > f.y + kEps) && !(used.y + used.height < f.y + f.height - kEps);
        if (!covered)
            openRows.push_back(j);
    }

    PageBlock block{anchor, {}};
    KeyPages& keyPages = pagesByKey_[key];
    auto addPage = [&](int i, int j) {
        PackRect whole{(anchor.column + i) * pw, (anchor.row + j) * ph, pw, ph};
        pages_.push_back({key, {whole}, {whole}});
        const int index = static_cast<int>(pages_.size()) - 1;
        block.pages.push_back(index);
        keyPages.append(index);
        keyPages.update(static_cast<int>(keyPages.pages.size()) - 1, pages_[index]);
    };
    for (int i = 0; i < columns; ++i) {
        if (coveredColumn[static_cast<std::size_t>(i)]) {
            for (int j : openRows)
                addPage(i, j);
        } else {
            for (int j = 0; j < rows; ++j)
                addPage(i, j);
        }
    }
    return block;
}

bool RectPacker::fitOnKeyPage(std::int32_t key, double w, double h, double& x, double& y)
{
    KeyPages& keyPages = pagesByKey_[key];
    for (int slot = keyPages.firstCandidate(0, w, h); slot >= 0; slot = keyPages.firstCandidate(slot + 1, w, h)) {
        PackPage& page = pages_[keyPages.pages[slot]];
        const bool mayFit = std::any_of(page.largestFreeRects.begin(), page.largestFreeRects.end(),
                                        [&](const PackRect& l) { return l.width + kEps >= w && l.height + kEps >= h; });
        if (!mayFit)
            continue;
        if (findPosition(page.freeRects, w, h, FitRule::BestShortSide, x, y)) {
            splitFreeRects(page, {x, y, w, h});
            keyPages.update(slot, page);
            return true;
        }
    }
    return false;
}

void RectPacker::placeOnPages(LayoutItem& item)
{
    const double s = settings_.spacing;
    const double pw = settings_.pageWidth;
    const double ph = settings_.pageHeight;
    const double w = item.width + s;
    const double h = item.height + s;
    double cornerX = 0.0;
    double cornerY = 0.0;
    if (w > pw + kEps || h > ph + kEps) {
        const int columns = pagesToSpan(w, pw);
        const int rows = pagesToSpan(h, ph);
        const PageBlock block = allocatePageBlock(columns, rows, item.key, w, h);
        cornerX = block.anchor.column * pw;
        cornerY = block.anchor.row * ph;
        KeyPages& keyPages = pagesByKey_[item.key];
        // The block's pages are the last ones its key took, in the same order.
        const int firstSlot = static_cast<int>(keyPages.pages.size() - block.pages.size());
        for (std::size_t t = 0; t < block.pages.size(); ++t) {
            const int index = block.pages[t];
            splitFreeRects(pages_[index], {cornerX, cornerY, w, h});
            keyPages.update(firstSlot + static_cast<int>(t), pages_[index]);
        }
    } else if (!fitOnKeyPage(item.key, w, h, cornerX, cornerY)) {
        const PageBlock block = allocatePageBlock(1, 1, item.key);
        cornerX = block.anchor.column * pw;
        cornerY = block.anchor.row * ph;
        const int index = block.pages.front();
        splitFreeRects(pages_[index], {cornerX, cornerY, w, h});
        KeyPages& keyPages = pagesByKey_[item.key];
        keyPages.update(static_cast<int>(keyPages.pages.size()) - 1, pages_[index]);
    }
    item.x = cornerX + s / 2;
    item.y = cornerY + s / 2;
    extent_.maxX = std::max(extent_.maxX, cornerX + item.width + s);
    extent_.maxY = std::max(extent_.maxY, cornerY + item.height + s);
}

// ---- entry ----

double RectPacker::pageRecordBound(const std::vector<LayoutItem>& items, const PackSettings& settings)
{
    const double pw = settings.pageWidth;
    const double ph = settings.pageHeight;
    if (!settings.avoidPageBorders || !(pw > 1e-6) || !(ph > 1e-6))
        return 0.0;
    const double s = std::isfinite(settings.spacing) && settings.spacing > 0.0 ? settings.spacing : 0.0;
    auto span = [](double item, double spacing, double page) {
        return static_cast<double>(pagesToSpan((std::isfinite(item) && item > 0.0 ? item : 0.0) + spacing, page));
    };
    double bound = 0.0;
    for (const LayoutItem& item : items) {
        const double columns = span(item.width, s, pw);
        const double rows = span(item.height, s, ph);
        bound += std::min(columns * rows, columns + rows);
    }
    return bound;
}

bool RectPacker::pack(std::vector<LayoutItem>& items, const PackSettings& settings, PackExtent* extent,
                      const PackProgressFn& progress)
{
    RectPacker packer(settings);
    // Sizes that are not finite numbers (a damaged file) would break the ordering: they count as 0.
    for (LayoutItem& item : items) {
        if (!(item.width >= 0.0) || !std::isfinite(item.width))
            item.width = 0.0;
        if (!(item.height >= 0.0) || !std::isfinite(item.height))
            item.height = 0.0;
    }
    const bool pageMode = settings.avoidPageBorders && settings.pageWidth > kEps && settings.pageHeight > kEps;
    const int n = static_cast<int>(items.size());
    const double s = settings.spacing;

    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int ia, int ib) {
        const LayoutItem& a = items[static_cast<std::size_t>(ia)];
        const LayoutItem& b = items[static_cast<std::size_t>(ib)];
        if (pageMode) {
            if (a.key != b.key)
                return a.key < b.key;
            const bool oa = isOversize(a, settings);
            const bool ob = isOversize(b, settings);
            if (oa != ob)
                return oa;
            const double areaA = a.width * a.height;
            const double areaB = b.width * b.height;
            if (areaA != areaB)
                return areaA > areaB;
        }
        if (a.height != b.height)
            return a.height > b.height;
        if (a.width != b.width)
            return a.width > b.width;
        return ia < ib;
    });

    std::optional<StripFreeRects> strip;
    std::vector<double> smallestW;
    std::vector<double> smallestH;
    if (!pageMode) {
        double sum = 0.0;
        double widest = 0.0;
        for (const LayoutItem& item : items) {
            sum += (item.width + s) * (item.height + s);
            widest = std::max(widest, item.width + s);
        }
        const double ratio = settings.pageWidth > kEps && settings.pageHeight > kEps
                                 ? settings.pageWidth / settings.pageHeight
                                 : 1.0;
        const double stripWidth = std::max(std::sqrt(sum * ratio), widest);
        strip.emplace(PackRect{0.0, 0.0, stripWidth, kStripHeight});
        // The least width and height of the items from each place in the order on.
        smallestW.assign(static_cast<std::size_t>(n) + 1, HUGE_VAL);
        smallestH.assign(static_cast<std::size_t>(n) + 1, HUGE_VAL);
        for (int i = n; i-- > 0;) {
            const LayoutItem& item = items[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
            const auto at = static_cast<std::size_t>(i);
            smallestW[at] = std::min(smallestW[at + 1], item.width + s);
            smallestH[at] = std::min(smallestH[at + 1], item.height + s);
        }
    }

    for (int i = 0; i < n; ++i) {
        LayoutItem& item = items[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        // Besides every 32nd item, before every item larger than a page: finding its block of
        // pages is the long step of a layout of very large parts.
        const bool report = i % kProgressEvery == 0 || (pageMode && isOversize(item, settings));
        if (report && progress && !progress(i, n))
            return false;
        if (pageMode) {
            packer.placeOnPages(item);
            continue;
        }
        const double w = item.width + s;
        const double h = item.height + s;
        double cornerX = 0.0;
        double cornerY = 0.0;
        strip->setSmallestItem(smallestW[static_cast<std::size_t>(i)], smallestH[static_cast<std::size_t>(i)]);
        if (!strip->findTopLeft(w, h, cornerX, cornerY)) {
            cornerX = 0.0;
            cornerY = packer.extent_.maxY;
        }
        strip->split({cornerX, cornerY, w, h});
        item.x = cornerX + s / 2;
        item.y = cornerY + s / 2;
        packer.extent_.maxX = std::max(packer.extent_.maxX, cornerX + item.width + s);
        packer.extent_.maxY = std::max(packer.extent_.maxY, cornerY + item.height + s);
    }
    if (extent)
        *extent = packer.extent_;
    return true;
}
