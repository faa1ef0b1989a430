#include "core/PatternLines.h"

#include <algorithm>
#include <cmath>

#include "core/Document.h"
#include "core/Flaps.h"
#include "core/Pattern.h"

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
        originX_ = minX;
        originY_ = minY;
        cell_ = cell;
        columns_ = static_cast<int>(std::min(kMaxCellsPerSide, std::floor((maxX - minX) / cell))) + 1;
        rows_ = static_cast<int>(std::min(kMaxCellsPerSide, std::floor((maxY - minY) / cell))) + 1;
        cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {});
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Box box = boxOf(parts[i]);
            if (!box.finite()) {
                everywhere_.push_back(i);
                continue;
            }
            for (int r = rowOf(box.minY); r <= rowOf(box.maxY); ++r)
                for (int c = columnOf(box.minX); c <= columnOf(box.maxX); ++c)
                    cells_[static_cast<std::size_t>(r) * columns_ + c].push_back(i);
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
        for (int r = rowOf(minY); r <= rowOf(maxY); ++r)
            for (int c = columnOf(minX); c <= columnOf(maxX); ++c)
                for (const std::size_t i : cells_[static_cast<std::size_t>(r) * columns_ + c])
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
    // Monotonic in the coordinate, clamped to the grid: a box and a rectangle that meet share a
    // cell.
    int columnOf(double x) const
    {
        const double c = std::floor((x - originX_) / cell_);
        return c <= 0.0 ? 0 : c >= columns_ - 1 ? columns_ - 1 : static_cast<int>(c);
    }
    int rowOf(double y) const
    {
        const double r = std::floor((y - originY_) / cell_);
        return r <= 0.0 ? 0 : r >= rows_ - 1 ? rows_ - 1 : static_cast<int>(r);
    }

    std::size_t parts_;
    double originX_ = 0.0, originY_ = 0.0, cell_ = 1.0;
    int columns_ = 0, rows_ = 0;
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

bool pointInParts(const std::vector<TKpart*>& parts, PartBoxGrid* grid, const qvx::Vec2& p);
void clipLine(const std::vector<TKpart*>& parts, PartBoxGrid* grid, const PatternLine& line, PatternLineList& out);

} // namespace

bool isPointInPart(const std::vector<TKpart*>& parts, const qvx::Vec2& p)
{
    return pointInParts(parts, nullptr, p);
}

void clipPatternLine(const std::vector<TKpart*>& parts, const PatternLine& line, PatternLineList& out)
{
    clipLine(parts, nullptr, line, out);
}

namespace {

bool pointInParts(const std::vector<TKpart*>& parts, PartBoxGrid* grid, const qvx::Vec2& p)
{
    return visitNear(parts, grid, p.x, p.y, p.x, p.y, [&](const TKpart* q) {
        const qvx::Vec2 o = partOrigin(q);
        if (!qvx::isPointInBox(p, o, qvx::Vec2(q->x + q->width, q->y + q->height)))
            return false;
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

void clipLine(const std::vector<TKpart*>& parts, PartBoxGrid* grid, const PatternLine& line, PatternLineList& out)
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
        if (!pointInParts(parts, grid, (a + b) / 2.0))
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
            if (!pointInParts(parts, grid, (from + to) / 2.0)) {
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
                       const PatternLinesProgress& progress)
{
    return buildPatternLinesOf(parts, parts, out, includeNoneLines, progress);
}

bool buildPatternLinesOf(const std::vector<TKpart*>& parts, const std::vector<TKpart*>& drawn, PatternLineList& out,
                         bool includeNoneLines, const PatternLinesProgress& progress,
                         const std::function<bool()>& keepAlive)
{
    const GFdoc* doc = g_pGFdoc;
    const bool drawFlaps = doc == nullptr || doc->settings.drawFlaps;
    const bool everyPart = &drawn == &parts;
    if (drawFlaps) {
        for (TKpart* part : parts)
            for (CPartEdge* record : part->edges)
                record->lineDone = false;
        // Each flap outline is clipped against the parts whose boxes it meets.
        PartBoxGrid grid(parts);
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
                    clipLine(parts, &grid, line, out);
                }
                record->lineDone = true;
                if (keepAlive && !keepAlive())
                    return false;
            }
        }
    }

    const std::int32_t cutStyle = doc != nullptr ? doc->settings.cutLineStyle : 0;
    const std::int32_t mountainStyle = doc != nullptr ? doc->settings.mountainLineStyle : 3;
    const std::int32_t valleyStyle = doc != nullptr ? doc->settings.valleyLineStyle : 2;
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
