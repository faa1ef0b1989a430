#include "importers/faces/EarCut.h"

#include <optional>

namespace faces {

namespace {

// True when direction d from corner x of a triangle points strictly into the triangle, whose
// corners after and before x (in the polygon's turning sense s) are y and w.
bool pointsInto(const Point2& d, const Point2& x, const Point2& y, const Point2& w, double s)
{
    return s * cross(minus(y, x), d) > 0 && s * cross(d, minus(w, x)) > 0;
}

// Whether corner k keeps the triangle `at` (its corners, each with the two after it in the
// polygon's turning sense s) from being an ear: it lies inside or on the triangle, except that a
// corner at the same place as one of the triangle's corners (the two ends of a bridge into a
// hole) counts only when one of its sides runs into the triangle.
// With Tolerant, a corner within rounding or slack of a side lies on it (`near`, the triangle).
template <bool Tolerant = false>
inline bool blocks(const std::vector<Point2>& p, const CornerRing& ring, std::uint32_t k, const Point2* const (&at)[3][3], double s,
                   const NearTriangle* near = nullptr)
{
    const Point2& q = p[k];
    bool coincident = false;
    for (const auto& corner : at) {
        if (!samePoint(q, *corner[0]))
            continue;
        coincident = true;
        for (std::uint32_t side : {ring.prev[k], ring.next[k]})
            if (pointsInto(minus(p[side], q), *corner[0], *corner[1], *corner[2], s))
                return true;
    }
    if constexpr (Tolerant)
        return !coincident && near->holds(q);
    return !coincident && insideOrOnTriangle(q, *at[0][0], *at[0][1], *at[0][2]);
}

// The corners still to be cut in a tree of boxes: each box is split at the middle corner along
// its longer side until a few corners are left in it, and knows how many of its corners are
// still there, so that an ear test looks only into the boxes that meet its triangle's box and
// still hold a corner.
class CornerTree {
public:
    explicit CornerTree(const std::vector<Point2>& p) : p_(p), leafOf_(p.size(), kNone)
    {
        for (std::uint32_t i = 0; i < p.size(); ++i)
            if (finite(p[i]))
                order_.push_back(i);
        if (!order_.empty())
            build(0, static_cast<std::uint32_t>(order_.size()));
    }

    void remove(std::uint32_t i)
    {
        const std::uint32_t leaf = leafOf_[i];
        if (leaf == kNone)
            return;
        leafOf_[i] = kNone;
        for (std::uint32_t node = leaf; node != kNone; node = nodes_[node].parent)
            --nodes_[node].left;
    }

    // Calls visit(k) for every corner still there inside the box from low to high, until it
    // returns false, passing over the boxes that `outside` says lie wholly outside what is
    // looked for; returns whether all were visited.
    template <class Outside, class Visit>
    bool forEachIn(const Point2& low, const Point2& high, Outside&& outside, Visit&& visit)
    {
        if (nodes_.empty())
            return true;
        // Depth first: a box's two halves wait on the stack, which holds no more than the tree is
        // deep and one (the boxes halve each level, so fewer than 64 levels).
        std::uint32_t stack[64];
        std::size_t waiting = 0;
        stack[waiting++] = 0;
        while (waiting > 0) {
            const Node& node = nodes_[stack[--waiting]];
            if (node.left == 0 || node.high.u < low.u || node.low.u > high.u || node.high.v < low.v || node.low.v > high.v ||
                outside(node.low, node.high))
                continue;
            if (node.children == kNone) {
                for (std::uint32_t k = node.begin; k < node.end; ++k) {
                    const std::uint32_t i = order_[k];
                    const Point2& q = p_[i];
                    if (leafOf_[i] != kNone && q.u >= low.u && q.u <= high.u && q.v >= low.v && q.v <= high.v && !visit(i))
                        return false;
                }
                continue;
            }
            stack[waiting++] = node.children + 1;
            stack[waiting++] = node.children;
        }
        return true;
    }

private:
    static constexpr std::uint32_t kLeafCorners = 8;
    struct Node {
        Point2 low, high;
        std::uint32_t begin = 0, end = 0, left = 0;
        std::uint32_t parent = kNone, children = kNone; // children: the first of two
    };

    // Builds the tree of order_[begin, end) without recursion: the nodes are made level by level.
    void build(std::uint32_t begin, std::uint32_t end)
    {
        nodes_.push_back({{}, {}, begin, end, end - begin, kNone, kNone});
        for (std::uint32_t at = 0; at < nodes_.size(); ++at) {
            Node node = nodes_[at];
            node.low = node.high = p_[order_[node.begin]];
            for (std::uint32_t k = node.begin; k < node.end; ++k) {
                const Point2& q = p_[order_[k]];
                node.low = {std::min(node.low.u, q.u), std::min(node.low.v, q.v)};
                node.high = {std::max(node.high.u, q.u), std::max(node.high.v, q.v)};
            }
            auto first = order_.begin() + node.begin, last = order_.begin() + node.end;
            if (node.end - node.begin <= kLeafCorners) {
                std::sort(first, last);
                for (auto it = first; it != last; ++it)
                    leafOf_[*it] = at;
                nodes_[at] = node;
                continue;
            }
            // Split at the middle corner along the longer side (ties by corner number, so that
            // the tree is the same whatever the standard library).
            const bool alongU = node.high.u - node.low.u >= node.high.v - node.low.v;
            const std::uint32_t middle = node.begin + (node.end - node.begin) / 2;
            std::nth_element(first, order_.begin() + middle, last, [&](std::uint32_t x, std::uint32_t y) {
                const double a = alongU ? p_[x].u : p_[x].v, b = alongU ? p_[y].u : p_[y].v;
                return a != b ? a < b : x < y;
            });
            node.children = static_cast<std::uint32_t>(nodes_.size());
            nodes_[at] = node;
            nodes_.push_back({{}, {}, node.begin, middle, middle - node.begin, at, kNone});
            nodes_.push_back({{}, {}, middle, node.end, node.end - middle, at, kNone});
        }
    }

    const std::vector<Point2>& p_;
    std::vector<std::uint32_t> order_;  // the corners, each box's together
    std::vector<std::uint32_t> leafOf_; // the box of each corner still there (kNone: gone)
    std::vector<Node> nodes_;
};


// Whether the polygon turns its way (s) at b, between a and c.
bool convex(const Point2& a, const Point2& b, const Point2& c, double s)
{
    return s * ((b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u)) > 0;
}

} // namespace

template <bool Tolerant>
void cutEarsOfFewCorners(const std::vector<ObjCorner>& corners, const std::vector<Point2>& p, double s, CornerRing& ring,
                         Triangles& triangles, const Slack& slack, bool* straightEar)
{
    auto isEar = [&](std::uint32_t prev, std::uint32_t cur, std::uint32_t next) {
        const Point2 &a = p[prev], &b = p[cur], &c = p[next];
        if constexpr (Tolerant) {
            if (!(s * turnWithin(minus(c, a), minus(b, a), slack) < 0)) // (b off the line from a to c)
                return false;
        } else if (!convex(a, b, c, s)) {
            return false;
        }
        const Point2* at[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
        if constexpr (!Tolerant) {
            // A corner outside the triangle's box is neither inside it nor at one of its corners.
            const double lowU = std::min({a.u, b.u, c.u}), highU = std::max({a.u, b.u, c.u});
            const double lowV = std::min({a.v, b.v, c.v}), highV = std::max({a.v, b.v, c.v});
            for (std::uint32_t k = ring.next[next]; k != prev; k = ring.next[k]) {
                const Point2& q = p[k];
                if (q.u < lowU || q.u > highU || q.v < lowV || q.v > highV)
                    continue;
                if (blocks(p, ring, k, at, s))
                    return false;
            }
            return true;
        }
        const NearTriangle near(a, b, c, slack);
        for (std::uint32_t k = ring.next[next]; k != prev; k = ring.next[k])
            if (blocks<Tolerant>(p, ring, k, at, s, &near))
                return false;
        return true;
    };
    std::uint32_t cur = ring.head;
    std::size_t failures = 0; // corners tried in a row without finding an ear
    while (ring.size > 3 && failures < ring.size) {
        const std::uint32_t prev = ring.prev[cur], next = ring.next[cur];
        if (!isEar(prev, cur, next)) {
            cur = next;
            ++failures;
            continue;
        }
        triangles.push_back({corners[prev], corners[cur], corners[next]});
        if (straightEar && !*straightEar)
            *straightEar = straightTurn(cross(minus(p[cur], p[prev]), minus(p[next], p[cur])), p[prev], p[cur], p[next]);
        ring.remove(cur);
        failures = 0;
        cur = prev;
    }
}

template <bool Tolerant>
void cutEarsOfManyCorners(const std::vector<ObjCorner>& corners, const std::vector<Point2>& p, double s, CornerRing& ring,
                          Triangles& triangles, const Slack& slack, bool* straightEar)
{
    const std::size_t n = corners.size();
    CornerTree tree(p);
    if (ring.size < n) // corners passed over are no ear's obstacle
        for (std::uint32_t i = 0; i < n; ++i)
            if (ring.prev[i] == kNone)
                tree.remove(i);

    // Whether the corner cur (between prev and next) is an ear: a convex corner whose triangle
    // holds no other corner. A corner at the same place as one of the triangle's corners (the
    // two ends of a bridge into a hole) does not count, unless one of its sides runs into the
    // triangle. Gives kNone for an ear, else the first corner found in the way (cur when the
    // corner is not convex).
    auto earBlocker = [&](std::uint32_t prev, std::uint32_t cur, std::uint32_t next) {
        const Point2 &a = p[prev], &b = p[cur], &c = p[next];
        if (!finite(a) || !finite(b) || !finite(c))
            return cur;
        if constexpr (Tolerant) {
            if (!(s * turnWithin(minus(c, a), minus(b, a), slack) < 0)) // (b off the line from a to c)
                return cur;
        } else if (!convex(a, b, c, s)) {
            return cur;
        }
        const Point2* at[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
        std::uint32_t blocker = kNone;
        Point2 low{std::min({a.u, b.u, c.u}), std::min({a.v, b.v, c.v})};
        Point2 high{std::max({a.u, b.u, c.u}), std::max({a.v, b.v, c.v})};
        if constexpr (Tolerant) {
            // A corner counts as on a side within `slack` (or rounding) of twice the area it makes
            // with it: as far from it as that over the side's length, looked for round the box.
            const double shortest = std::sqrt(std::min({squaredLength(minus(b, a)), squaredLength(minus(c, b)),
                                                        squaredLength(minus(a, c))}));
            const double extent = std::max(high.u - low.u, high.v - low.v);
            const double margin =
                std::max(slack.reach, shortest > 0 ? std::max(slack.area, kStraight * 8 * extent * extent) / shortest : extent);
            low = {low.u - margin, low.v - margin};
            high = {high.u + margin, high.v + margin};
        }
        // A box lies outside the triangle when its four corners lie strictly beyond one side.
        auto outside = [&](const Point2& boxLow, const Point2& boxHigh) {
            if constexpr (Tolerant)
                return false; // (the box round the triangle is wide enough)
            const Point2 box[4] = {boxLow, {boxHigh.u, boxLow.v}, boxHigh, {boxLow.u, boxHigh.v}};
            for (const auto& side : at) {
                const Point2 along = minus(*side[1], *side[0]);
                bool beyond = true;
                for (const Point2& q : box)
                    beyond = beyond && s * cross(along, minus(q, *side[0])) < 0;
                if (beyond)
                    return true;
            }
            return false;
        };
        std::optional<NearTriangle> near;
        if constexpr (Tolerant)
            near.emplace(a, b, c, slack);
        tree.forEachIn(low, high, outside, [&](std::uint32_t k) {
            if (k == prev || k == cur || k == next || !blocks<Tolerant>(p, ring, k, at, s, near ? &*near : nullptr))
                return true;
            blocker = k;
            return false;
        });
        return blocker;
    };

    // The corners to test, in rounds: every corner in the first, then each corner whose side
    // changed (next to a cut ear) or whose triangle lost the corner in its way, in the next.
    // A round cuts no two ears that touch: a corner next to one cut in the round waits for the
    // next, so the polygon is cut in small triangles rather than in a fan of ever longer ones,
    // whose tests would each look at a large part of it. A corner is tested at its latest place
    // in the queue only. Each cut and each failed test adds at most two candidates, so a polygon
    // takes a number of tests proportional to its corners.
    struct Candidate {
        std::uint32_t corner, round;
    };
    std::vector<Candidate> queue;
    queue.reserve(3 * n);
    std::vector<std::size_t> latest(n);
    auto enqueue = [&](std::uint32_t i, std::uint32_t round) {
        latest[i] = queue.size();
        queue.push_back({i, round});
    };
    for (std::uint32_t i = 0; i < n; ++i)
        enqueue(i, 0);
    std::vector<std::uint32_t> touched(n, kNone); // the round in which a side of the corner changed
    // The corners whose test stopped at each corner, to be tested again once it goes or turns.
    struct Waiter {
        std::uint32_t corner, next;
    };
    std::vector<Waiter> waiters;
    std::vector<std::uint32_t> firstWaiter(n, kNone);
    auto wake = [&](std::uint32_t k, std::uint32_t round) {
        for (std::uint32_t w = firstWaiter[k]; w != kNone; w = waiters[w].next)
            if (ring.prev[waiters[w].corner] != kNone)
                enqueue(waiters[w].corner, round);
        firstWaiter[k] = kNone;
    };

    for (std::size_t at = 0; at < queue.size() && ring.size > 3; ++at) {
        const auto [cur, round] = queue[at];
        if (latest[cur] != at || ring.prev[cur] == kNone)
            continue;
        const std::uint32_t prev = ring.prev[cur], next = ring.next[cur];
        if (touched[prev] == round || touched[next] == round) {
            enqueue(cur, round + 1);
            continue;
        }
        const std::uint32_t blocker = earBlocker(prev, cur, next);
        if (blocker == cur)
            continue; // not convex: tested again when a side changes
        if (blocker != kNone) {
            if (waiters.size() < kNone) {
                waiters.push_back({cur, firstWaiter[blocker]});
                firstWaiter[blocker] = static_cast<std::uint32_t>(waiters.size() - 1);
            }
            continue;
        }
        triangles.push_back({corners[prev], corners[cur], corners[next]});
        if (straightEar && !*straightEar)
            *straightEar = straightTurn(cross(minus(p[cur], p[prev]), minus(p[next], p[cur])), p[prev], p[cur], p[next]);
        ring.remove(cur);
        ring.prev[cur] = kNone; // cut: the corners that wait for it pass over it
        tree.remove(cur);
        touched[prev] = touched[next] = round;
        wake(cur, round + 1);
        wake(prev, round + 1);
        wake(next, round + 1);
        enqueue(prev, round + 1);
        enqueue(next, round + 1);
    }
}

template void cutEarsOfFewCorners<false>(const std::vector<ObjCorner>&, const std::vector<Point2>&, double, CornerRing&,
                                         Triangles&, const Slack&, bool*);
template void cutEarsOfFewCorners<true>(const std::vector<ObjCorner>&, const std::vector<Point2>&, double, CornerRing&,
                                        Triangles&, const Slack&, bool*);
template void cutEarsOfManyCorners<false>(const std::vector<ObjCorner>&, const std::vector<Point2>&, double, CornerRing&,
                                          Triangles&, const Slack&, bool*);
template void cutEarsOfManyCorners<true>(const std::vector<ObjCorner>&, const std::vector<Point2>&, double, CornerRing&,
                                         Triangles&, const Slack&, bool*);

} // namespace faces
