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

} // namespace

bool isPointInPart(const std::vector<TKpart*>& parts, const qvx::Vec2& p)
{
    for (const TKpart* q : parts) {
        const qvx::Vec2 o = partOrigin(q);
        if (!qvx::isPointInBox(p, o, qvx::Vec2(q->x + q->width, q->y + q->height)))
            continue;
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
    }
    return false;
}

void clipPatternLine(const std::vector<TKpart*>& parts, const PatternLine& line, PatternLineList& out)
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
    for (const TKpart* q : parts) {
        const qvx::Vec2 o = partOrigin(q);
        const qvx::Vec2 boxMax(q->x + q->width, q->y + q->height);
        if (!qvx::isPointInBox(a, o, boxMax) && !qvx::isPointInBox(b, o, boxMax) &&
            !qvx::segmentIntersectsBox(a, b, o, boxMax))
            continue;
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
    }

    if (crossings.empty()) {
        if (!isPointInPart(parts, (a + b) / 2.0))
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
            if (!isPointInPart(parts, (from + to) / 2.0)) {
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

bool buildPatternLines(const std::vector<TKpart*>& parts, PatternLineList& out, bool includeNoneLines,
                       const PatternLinesProgress& progress)
{
    return buildPatternLinesOf(parts, parts, out, includeNoneLines, progress);
}

bool buildPatternLinesOf(const std::vector<TKpart*>& parts, const std::vector<TKpart*>& drawn, PatternLineList& out,
                         bool includeNoneLines, const PatternLinesProgress& progress)
{
    const GFdoc* doc = g_pGFdoc;
    const bool drawFlaps = doc == nullptr || doc->settings.drawFlaps;
    const bool everyPart = &drawn == &parts;
    if (drawFlaps) {
        for (TKpart* part : parts)
            for (CPartEdge* record : part->edges)
                record->lineDone = false;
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
                    line.r = colourByte(h->flapColour.r);
                    line.g = colourByte(h->flapColour.g);
                    line.b = colourByte(h->flapColour.b);
                    line.lineKind = 0;
                    clipPatternLine(parts, line, out);
                }
                record->lineDone = true;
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
            line->r = colourByte(h->lineColour.r);
            line->g = colourByte(h->lineColour.g);
            line->b = colourByte(h->lineColour.b);
            line->lineKind = record->lineKind;
            out.push_back(std::move(line));
        }
    }
    return true;
}
