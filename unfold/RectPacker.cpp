#include "unfold/RectPacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

constexpr double kEps = 1e-6;
constexpr double kStripHeight = 1e12;
constexpr int kProgressEvery = 32;
// Most pages across or down that one oversize item reserves; a larger item runs past its block.
constexpr double kMaxBlockSide = 64.0;

// Pages needed to span `length` on pages of `page` (at least 1, at most kMaxBlockSide), counted
// in double so that any length, however large or not a number, gives a usable count.
int pagesToSpan(double length, double page)
{
    const double pages = std::ceil(length / page - kEps);
    if (!(pages >= 1.0))
        return 1;
    return static_cast<int>(std::min(pages, kMaxBlockSide));
}

std::uint64_t cellKey(int column, int row)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32) |
           static_cast<std::uint32_t>(row);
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
// a page, cut into chunks of neighbouring entries. Each chunk knows the box around its
// rectangles and their greatest width and height, so searches and cuts skip whole chunks that
// cannot matter. A position in the list is (chunk << 32 | index in chunk), which orders like the
// single list.
class StripFreeRects {
public:
    explicit StripFreeRects(const PackRect& whole)
    {
        chunks_.emplace_back();
        chunks_.front().rects.push_back(whole);
        refresh(chunks_.front());
    }

    // As findPosition with FitRule::TopLeft on the whole list.
    bool findTopLeft(double w, double h, double& x, double& y)
    {
        const PackRect* best = nullptr;
        for (Chunk& c : chunks_) {
            if (!(w <= c.maxW + kEps && h <= c.maxH + kEps) || (best && c.minY > best->y))
                continue;
            if (c.sizesStale)
                collectSizes(c);
            if (std::none_of(c.sizes.begin(), c.sizes.end(),
                             [&](const Size& z) { return w <= z.w + kEps && h <= z.h + kEps; }))
                continue;
            for (const PackRect& f : c.rects) {
                if (!(w <= f.width + kEps && h <= f.height + kEps))
                    continue;
                if (!best || f.y < best->y || (f.y == best->y && f.x < best->x))
                    best = &f;
            }
        }
        if (!best)
            return false;
        x = best->x;
        y = best->y;
        return true;
    }

    // As splitFreeRects on the whole list.
    void split(const PackRect& u)
    {
        std::vector<std::uint64_t> pieces; // positions of the new pieces, ascending
        std::vector<PackRect> next;
        for (std::size_t ci = 0; ci < chunks_.size(); ++ci) {
            Chunk& c = chunks_[ci];
            if (!overlapsBeyondEps(u, {c.minX, c.minY, c.maxRight - c.minX, c.maxBottom - c.minY}))
                continue;
            next.clear();
            bool changed = false;
            for (const PackRect& f : c.rects) {
                if (!overlapsBeyondEps(u, f)) {
                    next.push_back(f);
                    continue;
                }
                changed = true;
                cutAround(f, u, [&](const PackRect& piece) {
                    pieces.push_back(position(ci, next.size()));
                    next.push_back(piece);
                });
            }
            if (changed) {
                c.rects.swap(next);
                refresh(c);
            }
        }
        if (pieces.empty()) {
            // Nothing was cut, or only rectangles that u covers whole were removed: no new piece
            // means nothing to prune, as in splitFreeRects.
            rebalance();
            return;
        }

        // The same containment decisions as splitFreeRects, on the chunks near the pieces.
        double nearX = HUGE_VAL, nearY = HUGE_VAL, nearRight = -HUGE_VAL, nearBottom = -HUGE_VAL;
        for (std::uint64_t p : pieces) {
            const PackRect& r = at(p);
            nearX = std::min(nearX, r.x - 2 * kEps);
            nearY = std::min(nearY, r.y - 2 * kEps);
            nearRight = std::max(nearRight, r.x + r.width + 2 * kEps);
            nearBottom = std::max(nearBottom, r.y + r.height + 2 * kEps);
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> inside; // (inner, outer)
        for (std::size_t ci = 0; ci < chunks_.size(); ++ci) {
            const Chunk& c = chunks_[ci];
            if (c.minX > nearRight || c.minY > nearBottom || c.maxRight < nearX || c.maxBottom < nearY)
                continue;
            for (std::size_t k = 0; k < c.rects.size(); ++k) {
                const PackRect& r = c.rects[k];
                if (r.x > nearRight || r.y > nearBottom || r.x + r.width < nearX || r.y + r.height < nearY)
                    continue;
                const std::uint64_t j = position(ci, k);
                const bool jIsPiece = std::binary_search(pieces.begin(), pieces.end(), j);
                for (std::uint64_t p : pieces) {
                    if (p == j)
                        continue;
                    if (liesInside(at(p), r))
                        inside.emplace_back(p, j);
                    if (!jIsPiece && liesInside(r, at(p)))
                        inside.emplace_back(j, p);
                }
            }
        }
        std::sort(inside.begin(), inside.end());
        std::vector<std::uint64_t> dropped; // ascending
        for (std::size_t k = 0; k < inside.size();) {
            const std::uint64_t i = inside[k].first;
            bool drop = false;
            for (; k < inside.size() && inside[k].first == i; ++k) {
                const std::uint64_t j = inside[k].second;
                drop = drop || j > i || !std::binary_search(dropped.begin(), dropped.end(), j);
            }
            if (drop)
                dropped.push_back(i);
        }
        for (std::size_t d = dropped.size(); d-- > 0;) {
            Chunk& c = chunks_[dropped[d] >> 32];
            c.rects.erase(c.rects.begin() + static_cast<std::ptrdiff_t>(dropped[d] & 0xffffffffu));
        }
        std::vector<std::size_t> touched;
        for (std::uint64_t d : dropped)
            if (touched.empty() || touched.back() != (d >> 32))
                touched.push_back(static_cast<std::size_t>(d >> 32));
        for (std::size_t ci : touched)
            refresh(chunks_[ci]);
        rebalance();
    }

private:
    struct Size {
        double w, h;
    };
    struct Chunk {
        std::vector<PackRect> rects;
        // The sizes no other rectangle of the chunk dominates, gathered when first needed.
        std::vector<Size> sizes;
        bool sizesStale = true;
        double minX = 0.0, minY = 0.0, maxRight = 0.0, maxBottom = 0.0, maxW = 0.0, maxH = 0.0;
    };
    static constexpr std::size_t kChunkMax = 128;

    static std::uint64_t position(std::size_t chunk, std::size_t index)
    {
        return (static_cast<std::uint64_t>(chunk) << 32) | static_cast<std::uint64_t>(index);
    }
    const PackRect& at(std::uint64_t p) const { return chunks_[p >> 32].rects[p & 0xffffffffu]; }

    static void refresh(Chunk& c)
    {
        c.minX = c.minY = c.maxW = c.maxH = HUGE_VAL;
        c.maxRight = c.maxBottom = -HUGE_VAL;
        c.maxW = c.maxH = -HUGE_VAL;
        for (const PackRect& r : c.rects) {
            c.minX = std::min(c.minX, r.x);
            c.minY = std::min(c.minY, r.y);
            c.maxRight = std::max(c.maxRight, r.x + r.width);
            c.maxBottom = std::max(c.maxBottom, r.y + r.height);
            c.maxW = std::max(c.maxW, r.width);
            c.maxH = std::max(c.maxH, r.height);
        }
        c.sizesStale = true;
    }

    // Widest first; a size is kept when it is higher than every wider one.
    static void collectSizes(Chunk& c)
    {
        c.sizesStale = false;
        c.sizes.clear();
        for (const PackRect& r : c.rects)
            c.sizes.push_back({r.width, r.height});
        std::sort(c.sizes.begin(), c.sizes.end(),
                  [](const Size& a, const Size& b) { return a.w != b.w ? a.w > b.w : a.h > b.h; });
        std::size_t kept = 0;
        for (const Size& z : c.sizes)
            if (kept == 0 || z.h > c.sizes[kept - 1].h)
                c.sizes[kept++] = z;
        c.sizes.resize(kept);
    }

    // Drops empty chunks and halves long ones; the order of the rectangles stays.
    void rebalance()
    {
        if (std::none_of(chunks_.begin(), chunks_.end(),
                         [](const Chunk& c) { return c.rects.empty() || c.rects.size() > kChunkMax; }))
            return;
        std::vector<Chunk> out;
        out.reserve(chunks_.size() + 4);
        for (Chunk& c : chunks_) {
            if (c.rects.empty())
                continue;
            if (c.rects.size() <= kChunkMax) {
                out.push_back(std::move(c));
                continue;
            }
            const auto half = static_cast<std::ptrdiff_t>(c.rects.size() / 2);
            Chunk second;
            second.rects.assign(c.rects.begin() + half, c.rects.end());
            c.rects.resize(static_cast<std::size_t>(half));
            refresh(c);
            refresh(second);
            out.push_back(std::move(c));
            out.push_back(std::move(second));
        }
        chunks_.swap(out);
    }

    std::vector<Chunk> chunks_;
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

RectPacker::PageBlock RectPacker::allocatePageBlock(int columns, int rows, std::int32_t key)
{
    while (takenCells_.count(cellKey(pageCellOf(nextCell_).column, pageCellOf(nextCell_).row)))
        ++nextCell_;
    PageCell anchor;
    for (std::int64_t k = nextCell_;; ++k) {
        anchor = pageCellOf(k);
        bool free = true;
        for (int i = 0; i < columns && free; ++i)
            for (int j = 0; j < rows && free; ++j)
                free = takenCells_.count(cellKey(anchor.column + i, anchor.row + j)) == 0;
        if (free)
            break;
    }
    PageBlock block{anchor, {}};
    KeyPages& keyPages = pagesByKey_[key];
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            takenCells_.insert(cellKey(anchor.column + i, anchor.row + j));
            PackRect whole{(anchor.column + i) * settings_.pageWidth, (anchor.row + j) * settings_.pageHeight,
                           settings_.pageWidth, settings_.pageHeight};
            pages_.push_back({key, {whole}, {whole}});
            const int index = static_cast<int>(pages_.size()) - 1;
            block.pages.push_back(index);
            keyPages.append(index);
            keyPages.update(static_cast<int>(keyPages.pages.size()) - 1, pages_[index]);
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
        const PageBlock block = allocatePageBlock(columns, rows, item.key);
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
    }

    for (int i = 0; i < n; ++i) {
        if (i % kProgressEvery == 0 && progress && !progress(i, n))
            return false;
        LayoutItem& item = items[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        if (pageMode) {
            packer.placeOnPages(item);
            continue;
        }
        const double w = item.width + s;
        const double h = item.height + s;
        double cornerX = 0.0;
        double cornerY = 0.0;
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
