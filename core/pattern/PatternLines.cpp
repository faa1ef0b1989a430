#include "core/pattern/PatternLines.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/pattern/CurrentDocument.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DocumentSettings.h"

std::uint8_t colourByte(float c)
{
    const double v = std::trunc(static_cast<double>(c) * 255.0);
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<std::uint8_t>(v);
}

namespace {

bool isFlapKind(std::int32_t kind)
{
    return kind == kLineFlapMountain || kind == kLineFlapValley || kind == kLineFlapOnly;
}

// Is the flap of corner c already drawn in this build?
bool flapDrawn(const CHalfEdge* c)
{
    return c->hasFlap && c->partEdge != nullptr && c->partEdge->lineDone;
}

qvx::Vec2 partOrigin(const TKpart* part)
{
    return {part->x, part->y};
}

// Square cells over a rectangle, at most `maxPerSide` along a side. columnOf and rowOf are
// monotonic in the coordinate and clamped to the grid, so a box and a query rectangle that meet
// share a cell; only for finite coordinates.
struct CellFrame {
    double originX = 0.0, originY = 0.0, cell = 1.0;
    int columns = 0, rows = 0;

    void span(double minX, double minY, double width, double height, double cellSize, double maxPerSide)
    {
        originX = minX;
        originY = minY;
        cell = cellSize;
        columns = static_cast<int>(std::min(maxPerSide, std::floor(width / cellSize))) + 1;
        rows = static_cast<int>(std::min(maxPerSide, std::floor(height / cellSize))) + 1;
    }
    std::size_t cellCount() const { return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows); }
    std::size_t cellAt(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
    }
    int columnOf(double x) const
    {
        const double c = std::floor((x - originX) / cell);
        return c <= 0.0 ? 0 : c >= columns - 1 ? columns - 1 : static_cast<int>(c);
    }
    int rowOf(double y) const
    {
        const double r = std::floor((y - originY) / cell);
        return r <= 0.0 ? 0 : r >= rows - 1 ? rows - 1 : static_cast<int>(r);
    }
};

// The parts' boxes sorted into a grid of square cells, so that a segment or a point meets only the
// parts near it instead of every part. A query gives the indices, in the parts' order, of every
// part whose box meets the query's rectangle (closed), and maybe a few more: the callers apply
// their own exact box tests to each, so the result is the same as walking every part.
class PartBoxGrid {
public:
    explicit PartBoxGrid(const std::vector<TKpart*>& parts) : parts_(parts.size()), stamps_(parts.size(), 0)
    {
        double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL, sides = 0.0;
        std::size_t boxed = 0;
        for (const TKpart* part : parts) {
            const Box box = boxOf(part);
            if (!box.finite())
                continue;
            minX = std::min(minX, box.minX);
            minY = std::min(minY, box.minY);
            maxX = std::max(maxX, box.maxX);
            maxY = std::max(maxY, box.maxY);
            sides += std::max(box.maxX - box.minX, box.maxY - box.minY);
            ++boxed;
        }
        if (boxed == 0 || !std::isfinite(sides) || !std::isfinite(maxX - minX) || !std::isfinite(maxY - minY))
            return; // no grid: every query gives every part
        // Cells about as large as a part, and not more than about four cells per part.
        constexpr double kMaxCellsPerSide = 2048.0;
        const double cell = std::max({sides / static_cast<double>(boxed),
                                      std::sqrt((maxX - minX) * (maxY - minY) / (4.0 * static_cast<double>(boxed))),
                                      (maxX - minX) / kMaxCellsPerSide, (maxY - minY) / kMaxCellsPerSide, 1e-9});
        grid_.span(minX, minY, maxX - minX, maxY - minY, cell, kMaxCellsPerSide);
        cells_.assign(grid_.cellCount(), {});
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Box box = boxOf(parts[i]);
            if (!box.finite()) {
                everywhere_.push_back(i);
                continue;
            }
            for (int r = grid_.rowOf(box.minY); r <= grid_.rowOf(box.maxY); ++r)
                for (int c = grid_.columnOf(box.minX); c <= grid_.columnOf(box.maxX); ++c)
                    cells_[grid_.cellAt(r, c)].push_back(i);
        }
    }

    // The parts that may meet the rectangle, in ascending order, into `out`.
    void query(double minX, double minY, double maxX, double maxY, std::vector<std::size_t>& out)
    {
        out.clear();
        if (cells_.empty() || !std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
            !std::isfinite(maxY)) {
            for (std::size_t i = 0; i < parts_; ++i)
                out.push_back(i);
            return;
        }
        ++stamp_;
        for (int r = grid_.rowOf(minY); r <= grid_.rowOf(maxY); ++r)
            for (int c = grid_.columnOf(minX); c <= grid_.columnOf(maxX); ++c)
                for (const std::size_t i : cells_[grid_.cellAt(r, c)])
                    if (stamps_[i] != stamp_) {
                        stamps_[i] = stamp_;
                        out.push_back(i);
                    }
        out.insert(out.end(), everywhere_.begin(), everywhere_.end());
        std::sort(out.begin(), out.end());
    }

private:
    struct Box {
        double minX, minY, maxX, maxY;
        bool finite() const
        {
            return std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY);
        }
    };
    // The box as the clipping's tests see it: between the part's corner and corner + size.
    static Box boxOf(const TKpart* part)
    {
        const double x1 = part->x + part->width, y1 = part->y + part->height;
        return {std::min(part->x, x1), std::min(part->y, y1), std::max(part->x, x1), std::max(part->y, y1)};
    }

    std::size_t parts_;
    CellFrame grid_;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::size_t> everywhere_; // boxes that are not finite: met by every query
    std::vector<std::uint64_t> stamps_; // the last query that gave the part
    std::uint64_t stamp_ = 0;
};

// Calls visit(part) for the parts that may meet the rectangle, in the parts' order (every part
// without a grid), until it returns true; true then.
template <typename Visit>
bool visitNear(const std::vector<TKpart*>& parts, PartBoxGrid* grid, double minX, double minY, double maxX,
               double maxY, Visit&& visit)
{
    if (grid == nullptr) {
        for (const TKpart* q : parts)
            if (visit(q))
                return true;
        return false;
    }
    std::vector<std::size_t> near;
    grid->query(minX, minY, maxX, maxY, near);
    for (const std::size_t i : near)
        if (visit(parts[i]))
            return true;
    return false;
}

// The outline edges, the flap outlines and the face triangles of one part, as the clipping tests
// them, sorted into a grid of square cells over the part, so that a segment or a point meets the
// few items near it instead of every face and flap of the part. Items keep the order in which
// the part's faces and corners give them, so crossings are found in the same order as by a walk
// over all of them. Coordinates are on the page, with the part where it was when the index was
// made.
class PartLineIndex {
public:
    explicit PartLineIndex(const TKpart& part)
    {
        const qvx::Vec2 o = partOrigin(&part);
        for (const CFace* face : part.faces)
            for (const CHalfEdge* c : face->corners)
                if (c->joined == nullptr && c->next != nullptr)
                    edges_.push_back({o + c->pos2D, o + c->next->pos2D});
        for (const CFace* face : part.faces)
            for (const CHalfEdge* c : face->corners)
                if (c->hasFlap && c->partEdge != nullptr) {
                    Flap flap{c, {}};
                    getEdgeFlapOutline(flap.outline, c, o);
                    flaps_.push_back(flap);
                }
        for (const CFace* face : part.faces) {
            const std::size_t n = face->corners.size();
            if (n < 3)
                continue;
            const qvx::Vec2 a = o + face->corners[0]->pos2D;
            for (std::size_t i = 1; i + 1 < n; ++i)
                triangles_.push_back({a, o + face->corners[i]->pos2D, o + face->corners[i + 1]->pos2D});
        }
        buildGrid();
    }

    // Appends the crossings of a-b with the part's outline edges, then with the sides of its flaps
    // drawn so far, in the part's order.
    void addCrossings(const qvx::Vec2& a, const qvx::Vec2& b, std::vector<qvx::Vec2>& crossings,
                      std::vector<std::uint32_t>& near) const
    {
        const std::uint32_t flapsEnd = static_cast<std::uint32_t>(edges_.size() + flaps_.size());
        itemsNear(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), flapsEnd, near);
        auto addCrossing = [&](const qvx::Vec2& c, const qvx::Vec2& d) {
            qvx::Vec2 point;
            if (qvx::segmentIntersectionPoint(a, b, c, d, point))
                crossings.push_back(point);
        };
        for (const std::uint32_t item : near) {
            if (item < edges_.size()) {
                addCrossing(edges_[item].a, edges_[item].b);
                continue;
            }
            const Flap& flap = flaps_[item - edges_.size()];
            if (!flapDrawn(flap.corner))
                continue;
            addCrossing(flap.outline.p0, flap.outline.p1);
            addCrossing(flap.outline.p1, flap.outline.p2);
            addCrossing(flap.outline.p2, flap.outline.p3);
        }
    }

    // True when p lies in one of the part's faces or in one of its flaps drawn so far.
    bool contains(const qvx::Vec2& p, std::vector<std::uint32_t>& near) const
    {
        itemsNear(p.x, p.y, p.x, p.y, static_cast<std::uint32_t>(itemCount()), near);
        for (const std::uint32_t item : near) {
            if (item < edges_.size())
                continue;
            if (item < edges_.size() + flaps_.size()) {
                const Flap& f = flaps_[item - edges_.size()];
                if (!flapDrawn(f.corner))
                    continue;
                const FlapOutline& flap = f.outline;
                if (flap.hasFarSide) {
                    if (qvx::isPointInTriangle(p, flap.p0, flap.p1, flap.p2) ||
                        qvx::isPointInTriangle(p, flap.p0, flap.p2, flap.p3))
                        return true;
                } else if (qvx::isPointInTriangle(p, flap.p0, flap.p1, flap.p3)) {
                    return true;
                }
                continue;
            }
            const Triangle& t = triangles_[item - edges_.size() - flaps_.size()];
            if (qvx::isPointInTriangle(p, t.a, t.b, t.c))
                return true;
        }
        return false;
    }

private:
    struct Segment {
        qvx::Vec2 a, b;
    };
    struct Flap {
        const CHalfEdge* corner;
        FlapOutline outline;
    };
    struct Triangle {
        qvx::Vec2 a, b, c;
    };
    struct Box {
        double minX, minY, maxX, maxY;
        bool finite() const
        {
            return std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY);
        }
    };

    std::size_t itemCount() const { return edges_.size() + flaps_.size() + triangles_.size(); }

    // The closed box of an item: every test the clipping makes of an item fails for a query
    // whose box does not meet it.
    Box boxOf(std::size_t item) const
    {
        auto of = [](std::initializer_list<qvx::Vec2> points) {
            Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            bool finite = true;
            for (const qvx::Vec2& p : points) {
                finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
                box.minX = std::min(box.minX, p.x);
                box.minY = std::min(box.minY, p.y);
                box.maxX = std::max(box.maxX, p.x);
                box.maxY = std::max(box.maxY, p.y);
            }
            if (!finite)
                box.minX = NAN;
            return box;
        };
        if (item < edges_.size())
            return of({edges_[item].a, edges_[item].b});
        item -= edges_.size();
        if (item < flaps_.size()) {
            const FlapOutline& f = flaps_[item].outline;
            return of({f.p0, f.p1, f.p2, f.p3});
        }
        const Triangle& t = triangles_[item - flaps_.size()];
        return of({t.a, t.b, t.c});
    }

    void buildGrid()
    {
        const std::size_t count = itemCount();
        std::vector<Box> boxes(count);
        Box all{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (std::size_t i = 0; i < count; ++i) {
            boxes[i] = boxOf(i);
            if (!boxes[i].finite()) {
                everywhere_.push_back(static_cast<std::uint32_t>(i));
                continue;
            }
            all.minX = std::min(all.minX, boxes[i].minX);
            all.minY = std::min(all.minY, boxes[i].minY);
            all.maxX = std::max(all.maxX, boxes[i].maxX);
            all.maxY = std::max(all.maxY, boxes[i].maxY);
        }
        const std::size_t boxed = count - everywhere_.size();
        if (boxed == 0 || !std::isfinite(all.maxX - all.minX) || !std::isfinite(all.maxY - all.minY)) {
            everywhere_.clear();
            for (std::size_t i = 0; i < count; ++i)
                everywhere_.push_back(static_cast<std::uint32_t>(i));
            return;
        }
        // Cells of about two items' area each, and not more than kMaxCellsPerSide along a side.
        constexpr double kMaxCellsPerSide = 4096.0;
        const double w = all.maxX - all.minX, h = all.maxY - all.minY;
        grid_.span(all.minX, all.minY, w, h,
                   std::max({std::sqrt(2.0 * w * h / static_cast<double>(boxed)), w / kMaxCellsPerSide,
                             h / kMaxCellsPerSide, 1e-9}),
                   kMaxCellsPerSide);
        // Two passes: the count of each cell, then its items in ascending order.
        cellStart_.assign(grid_.cellCount() + 1, 0);
        auto forCells = [&](const Box& box, auto&& visit) {
            const int c0 = grid_.columnOf(box.minX), c1 = grid_.columnOf(box.maxX);
            for (int r = grid_.rowOf(box.minY), r1 = grid_.rowOf(box.maxY); r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    visit(grid_.cellAt(r, c));
        };
        for (std::size_t i = 0; i < count; ++i)
            if (boxes[i].finite())
                forCells(boxes[i], [&](std::size_t cell) { ++cellStart_[cell + 1]; });
        for (std::size_t cell = 1; cell < cellStart_.size(); ++cell)
            cellStart_[cell] += cellStart_[cell - 1];
        cellItems_.resize(cellStart_.back());
        std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
        for (std::size_t i = 0; i < count; ++i)
            if (boxes[i].finite())
                forCells(boxes[i], [&](std::size_t cell) { cellItems_[fill[cell]++] = static_cast<std::uint32_t>(i); });
    }


    // The items below `end` that may meet the closed rectangle, ascending and each once.
    void itemsNear(double minX, double minY, double maxX, double maxY, std::uint32_t end,
                   std::vector<std::uint32_t>& out) const
    {
        out.clear();
        if (cellStart_.empty() || !std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
            !std::isfinite(maxY)) {
            for (std::uint32_t i = 0; i < end; ++i)
                out.push_back(i);
            return;
        }
        const int c0 = grid_.columnOf(minX), c1 = grid_.columnOf(maxX);
        for (int r = grid_.rowOf(minY), r1 = grid_.rowOf(maxY); r <= r1; ++r) {
            const std::size_t row = grid_.cellAt(r, 0);
            for (std::size_t i = cellStart_[row + c0]; i < cellStart_[row + c1 + 1]; ++i)
                if (cellItems_[i] < end)
                    out.push_back(cellItems_[i]);
        }
        for (const std::uint32_t i : everywhere_)
            if (i < end)
                out.push_back(i);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    std::vector<Segment> edges_;
    std::vector<Flap> flaps_;
    std::vector<Triangle> triangles_;
    CellFrame grid_;
    std::vector<std::uint32_t> cellStart_; // cell i's items: cellItems_[cellStart_[i], cellStart_[i + 1])
    std::vector<std::uint32_t> cellItems_;
    std::vector<std::uint32_t> everywhere_; // items without a finite box: met by every query
};

} // namespace

struct PatternLineIndex::Store {
    // The part's index, made on first use.
    const PartLineIndex& of(const TKpart* part)
    {
        std::unique_ptr<PartLineIndex>& index = parts[part];
        if (!index)
            index = std::make_unique<PartLineIndex>(*part);
        return *index;
    }
    // The box grid of a list of parts; the last one made is kept for the next build over the
    // same list.
    PartBoxGrid& gridOf(const std::vector<TKpart*>& list)
    {
        if (!grid || gridParts != list) {
            grid = std::make_unique<PartBoxGrid>(list);
            gridParts = list;
        }
        return *grid;
    }

    std::unordered_map<const TKpart*, std::unique_ptr<PartLineIndex>> parts;
    std::unique_ptr<PartBoxGrid> grid;
    std::vector<TKpart*> gridParts;
    std::vector<std::uint32_t> near; // scratch of the queries
};

PatternLineIndex::PatternLineIndex() : store_(std::make_unique<Store>()) {}
PatternLineIndex::~PatternLineIndex() = default;

void PatternLineIndex::clear()
{
    store_ = std::make_unique<Store>();
}

namespace {

bool pointInParts(const std::vector<TKpart*>& parts, PartBoxGrid* grid, PatternLineIndex::Store* index,
                  const qvx::Vec2& p);
void clipLine(const std::vector<TKpart*>& parts, PartBoxGrid* grid, PatternLineIndex::Store* index,
              const PatternLine& line, PatternLineList& out);

} // namespace

bool isPointInPart(const std::vector<TKpart*>& parts, const qvx::Vec2& p)
{
    return pointInParts(parts, nullptr, nullptr, p);
}

void clipPatternLine(const std::vector<TKpart*>& parts, const PatternLine& line, PatternLineList& out)
{
    clipLine(parts, nullptr, nullptr, line, out);
}

namespace {

bool pointInParts(const std::vector<TKpart*>& parts, PartBoxGrid* grid, PatternLineIndex::Store* index,
                  const qvx::Vec2& p)
{
    return visitNear(parts, grid, p.x, p.y, p.x, p.y, [&](const TKpart* q) {
        const qvx::Vec2 o = partOrigin(q);
        if (!qvx::isPointInBox(p, o, qvx::Vec2(q->x + q->width, q->y + q->height)))
            return false;
        if (index != nullptr)
            return index->of(q).contains(p, index->near);
        for (const CFace* face : q->faces) {
            const std::size_t n = face->corners.size();
            if (n < 3)
                continue;
            const qvx::Vec2 a = o + face->corners[0]->pos2D;
            for (std::size_t i = 1; i + 1 < n; ++i)
                if (qvx::isPointInTriangle(p, a, o + face->corners[i]->pos2D, o + face->corners[i + 1]->pos2D))
                    return true;
        }
        for (const CFace* face : q->faces) {
            for (const CHalfEdge* c : face->corners) {
                if (!flapDrawn(c))
                    continue;
                FlapOutline flap;
                getEdgeFlapOutline(flap, c, o);
                if (flap.hasFarSide) {
                    if (qvx::isPointInTriangle(p, flap.p0, flap.p1, flap.p2) ||
                        qvx::isPointInTriangle(p, flap.p0, flap.p2, flap.p3))
                        return true;
                } else if (qvx::isPointInTriangle(p, flap.p0, flap.p1, flap.p3)) {
                    return true;
                }
            }
        }
        return false;
    });
}

void clipLine(const std::vector<TKpart*>& parts, PartBoxGrid* grid, PatternLineIndex::Store* index,
              const PatternLine& line, PatternLineList& out)
{
    const qvx::Vec2 a = line.start;
    const qvx::Vec2 b = line.end;
    if (qvx::distance(a, b) < 0.001)
        return;

    std::vector<qvx::Vec2> crossings;
    auto addCrossing = [&](const qvx::Vec2& c, const qvx::Vec2& d) {
        qvx::Vec2 point;
        if (qvx::segmentIntersectionPoint(a, b, c, d, point))
            crossings.push_back(point);
    };
    visitNear(parts, grid, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
              [&](const TKpart* q) {
        const qvx::Vec2 o = partOrigin(q);
        const qvx::Vec2 boxMax(q->x + q->width, q->y + q->height);
        if (!qvx::isPointInBox(a, o, boxMax) && !qvx::isPointInBox(b, o, boxMax) &&
            !qvx::segmentIntersectsBox(a, b, o, boxMax))
            return false;
        if (index != nullptr) {
            index->of(q).addCrossings(a, b, crossings, index->near);
            return false;
        }
        for (const CFace* face : q->faces)
            for (const CHalfEdge* c : face->corners)
                if (c->joined == nullptr && c->next != nullptr)
                    addCrossing(o + c->pos2D, o + c->next->pos2D);
        for (const CFace* face : q->faces) {
            for (const CHalfEdge* c : face->corners) {
                if (!flapDrawn(c))
                    continue;
                FlapOutline flap;
                getEdgeFlapOutline(flap, c, o);
                addCrossing(flap.p0, flap.p1);
                addCrossing(flap.p1, flap.p2);
                addCrossing(flap.p2, flap.p3);
            }
        }
        return false;
    });

    if (crossings.empty()) {
        if (!pointInParts(parts, grid, index, (a + b) / 2.0))
            out.push_back(std::make_unique<PatternLine>(line));
        return;
    }
    crossings.push_back(b);
    std::stable_sort(crossings.begin(), crossings.end(), [&](const qvx::Vec2& u, const qvx::Vec2& v) {
        return qvx::squaredDistance(a, u) < qvx::squaredDistance(a, v);
    });
    qvx::Vec2 from = a;
    for (const qvx::Vec2& to : crossings) {
        if (qvx::distance(from, to) >= 0.001) {
            if (!pointInParts(parts, grid, index, (from + to) / 2.0)) {
                auto piece = std::make_unique<PatternLine>(line);
                piece->start = from;
                piece->end = to;
                piece->chained = 0;
                out.push_back(std::move(piece));
            }
        }
        from = to;
    }
}

} // namespace

bool buildPatternLines(const std::vector<TKpart*>& parts, PatternLineList& out, bool includeNoneLines,
                       const PatternLinesProgress& progress, PatternLineIndex* index)
{
    return buildPatternLinesOf(parts, parts, out, includeNoneLines, progress, {}, index);
}

bool buildPatternLinesOf(const std::vector<TKpart*>& parts, const std::vector<TKpart*>& drawn, PatternLineList& out,
                         bool includeNoneLines, const PatternLinesProgress& progress,
                         const std::function<bool()>& keepAlive, PatternLineIndex* index)
{
    const DocumentSettings* settings = currentDocumentSettings();
    const bool drawFlaps = settings == nullptr || settings->drawFlaps;
    const bool everyPart = &drawn == &parts;
    if (drawFlaps) {
        for (TKpart* part : parts)
            for (CPartEdge* record : part->edges)
                record->lineDone = false;
        // Each flap outline is clipped against the faces and drawn flaps near it, of the parts
        // whose boxes it meets.
        PatternLineIndex ownIndex;
        if (index == nullptr)
            index = &ownIndex;
        PatternLineIndex::Store& store = index->store();
        PartBoxGrid& grid = store.gridOf(parts);
        // The parts in `parts`' order; a part that is not drawn only has its flaps counted as
        // drawn, as the whole build would have drawn them by then.
        std::size_t next = 0; // the next part of `drawn`
        for (TKpart* part : parts) {
            if (!everyPart && (next == drawn.size() || drawn[next] != part)) {
                for (CPartEdge* record : part->edges)
                    if (isFlapKind(record->lineKind) && record->thisSide != nullptr)
                        record->lineDone = true;
                continue;
            }
            if (progress && !progress(next))
                return false;
            ++next;
            const qvx::Vec2 o = partOrigin(part);
            for (CPartEdge* record : part->edges) {
                if (!isFlapKind(record->lineKind) || record->thisSide == nullptr)
                    continue;
                const CHalfEdge* h = record->thisSide;
                FlapOutline flap;
                getEdgeFlapOutline(flap, h, o);
                const qvx::Vec2 points[4] = {flap.p0, flap.p1, flap.p2, flap.p3};
                const bool sides[3] = {flap.openAtStart, flap.hasFarSide, flap.openAtEnd};
                for (int i = 0; i < 3; ++i) {
                    if (!sides[i])
                        continue;
                    PatternLine line;
                    line.start = points[i];
                    line.end = points[i + 1];
                    line.part = part;
                    line.style = 0;
                    line.isFlapOutline = 1;
                    const RGBf colour = h->flapColour();
                    line.r = colourByte(colour.r);
                    line.g = colourByte(colour.g);
                    line.b = colourByte(colour.b);
                    line.lineKind = 0;
                    clipLine(parts, &grid, &store, line, out);
                }
                record->lineDone = true;
                if (keepAlive && !keepAlive())
                    return false;
            }
        }
    }

    const std::int32_t cutStyle = settings != nullptr ? settings->cutLineStyle : 0;
    const std::int32_t mountainStyle = settings != nullptr ? settings->mountainLineStyle : 3;
    const std::int32_t valleyStyle = settings != nullptr ? settings->valleyLineStyle : 2;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!drawFlaps && progress && !progress(i))
            return false;
        TKpart* part = drawn[i];
        const qvx::Vec2 o = partOrigin(part);
        for (CPartEdge* record : part->edges) {
            const CHalfEdge* h = record->thisSide;
            if (record->forcedFlat || h == nullptr || h->next == nullptr)
                continue;
            std::int32_t style;
            switch (record->lineKind) {
            case kLineCut:
                style = cutStyle;
                break;
            case kLineMountain:
            case kLineFlapMountain:
                style = mountainStyle;
                break;
            case kLineValley:
            case kLineFlapValley:
                style = valleyStyle;
                break;
            default:
                continue;
            }
            if (!includeNoneLines && style == 1)
                continue;
            auto line = std::make_unique<PatternLine>();
            line->start = o + h->pos2D;
            line->end = o + h->next->pos2D;
            line->part = part;
            line->style = style;
            line->isFlapOutline = 0;
            const RGBf colour = h->lineColour();
            line->r = colourByte(colour.r);
            line->g = colourByte(colour.g);
            line->b = colourByte(colour.b);
            line->lineKind = record->lineKind;
            out.push_back(std::move(line));
        }
    }
    return true;
}
