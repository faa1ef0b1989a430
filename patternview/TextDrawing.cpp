/*
 * Draws a pattern's texts through one painter. drawTextElements draws the free text elements with
 * their own fonts, then sets a single label font and walks the corners of the part faces for fold
 * angles and edge IDs, which both end in drawEdgeLabel. Page points become pixels in mapPoint, by
 * the caller's mapping or the plain scale. The label passes rely on shared state: FontCache
 * extents hold only for the label font set on the painter, and the fold angle pass uses the
 * corners' workMark.
 */
#include "patternview/TextDrawing.h"

#include <cmath>

#include <QColor>
#include <QString>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/settings/QColorRef.h"
#include "patternview/DeviceMath.h"
#include "patternview/PatternPainter.h"
#include "platform/Format.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

QPoint mapPoint(const TextRenderParams& params, double scale, const qvx::Vec2& p)
{
    if (params.mapping)
        return params.mapping(p);
    return {truncToDevice(p.x * scale), truncToDevice(p.y * scale)};
}

// Pixel size of a font of `tenths` tenths of a point on a device of `dpi` dots per inch.
int pixelsOfPointTenths(double tenths, double dpi)
{
    // A point is 1/72 inch, so tenths divide by 720: 120 tenths at 96 dpi give 16 pixels.
    return std::max(1, static_cast<int>(std::lround(tenths * dpi / 720.0)));
}

void drawTextElement(PatternPainter& painter, const TKstring& text, double scale, const qvx::Vec2& origin,
                     const TextRenderParams& params, double dpi)
{
    const double pt = text.fontSize * scale / (dpi / 25.4);
    if (!std::isfinite(pt) || pt < 1.0)
        return;
    const double tenths = std::trunc(pt * 10.0 + 0.5);
    // Checked as a double, before pixelsOfPointTenths narrows the size to int.
    if (tenths * dpi / 720.0 > kMaxTextPixels)
        return;
    QFont font(QString::fromStdString(text.fontFace));
    font.setPixelSize(pixelsOfPointTenths(tenths, dpi));
    if (params.nonAntialiased)
        font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setTextColour(qColorFromColorRef(params.darkSheet ? readableOnDark(text.colour) : text.colour));

    const double n = static_cast<double>(text.lines.size());
    const double s = text.lineSpacing;
    // Takes the line height back out of the total height, which includes n - 1 gaps: 34 mm for 3
    // lines with 2 mm spacing gives (34 - 4) / 3 = 10, so the lines start 12 mm apart.
    const double pitch = n > 0 ? s + (text.height - (n - 1) * s) / n : 0.0;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const qvx::Vec2 at{text.x + origin.x, text.y + origin.y + static_cast<double>(i) * pitch};
        painter.drawText(QPointF(mapPoint(params, scale, at)), 0.0, QString::fromStdString(text.lines[i]));
    }
}

// Endpoints of the label of corner c: A its 2D corner, B the next one, both on the page.
void cornerSegment(const CHalfEdge& c, const TKpart& part, qvx::Vec2& a, qvx::Vec2& b)
{
    a = c.pos2D + part.origin();
    b = (c.next ? c.next->pos2D : c.pos2D) + part.origin();
}

void drawFoldAngles(PatternPainter& painter, const GFdoc& doc, const CPattern& pattern, double scale,
                    const qvx::Vec2& origin, const TextRenderParams& params, FontCache& cache)
{
    painter.setTextColour(Qt::black);
    // Marks left by an earlier drawing would suppress labels below, so they are cleared before the
    // first corner is tested.
    for (const TKpart* part : pattern.parts)
        for (const CFace* face : part->faces)
            for (CHalfEdge* c : face->corners)
                c->workMark = false;
    const bool straight = pattern.mirrored == bInvertEdgeID;
    for (const TKpart* part : pattern.parts)
        for (const CFace* face : part->faces)
            for (CHalfEdge* c : face->corners) {
                if ((c->partEdge && c->partEdge->forcedFlat) || !c->partner || !c->edge)
                    continue;
                // Once one of two joined corners is marked, the other is skipped, so the fold is
                // labelled once. A corner without a joined one is labelled only if it has a flap.
                if (c->joined ? c->joined->workMark : !c->hasFlap)
                    continue;
                if (doc.settings.omitFlatEdges && c->edge->foldAngle > doc.settings.flatEdgeAngle)
                    continue;
                // Set before the screen test, so that a label skipped as off screen does not turn
                // up at the joined corner instead.
                c->workMark = true;
                qvx::Vec2 a, b;
                cornerSegment(*c, *part, a, b);
                // The direction decides which way a label runs and on which side of the edge it
                // lies. drawEdgeIds picks the opposite order, which keeps the two labels of one
                // corner apart.
                const qvx::Vec2 p1 = straight ? a : b;
                const qvx::Vec2 p2 = straight ? b : a;
                if (params.mapping && isSegmentOffscreen(params, p1 + origin, p2 + origin))
                    continue;
                drawEdgeLabel(painter, params, scale, p1 + origin, p2 + origin,
                              foldAngleLabel(c->edge->foldAngle, c->edge->convex), cache);
            }
}

void drawEdgeIds(PatternPainter& painter, const CPattern& pattern, double scale, const qvx::Vec2& origin,
                 const TextRenderParams& params, FontCache& cache)
{
    painter.setTextColour(qColorFromColorRef(getDisplayColor(10)));
    const bool straight = pattern.mirrored == bInvertEdgeID;
    for (const TKpart* part : pattern.parts)
        for (const CFace* face : part->faces)
            for (const CHalfEdge* c : face->corners) {
                if (!c->edge || c->edge->edgeId == -1)
                    continue;
                qvx::Vec2 a, b;
                cornerSegment(*c, *part, a, b);
                const qvx::Vec2 p1 = straight ? b : a;
                const qvx::Vec2 p2 = straight ? a : b;
                if (params.mapping && isSegmentOffscreen(params, p1 + origin, p2 + origin))
                    continue;
                drawEdgeLabel(painter, params, scale, p1 + origin, p2 + origin,
                              formatMessage("%d", {c->edge->edgeId}), cache);
            }
}

} // namespace

void FontCache::reset(const QFont& labelFont)
{
    // Only the pixel size is compared, so callers must pass fonts that are otherwise alike.
    // Extents measured at another size would misplace labels, hence the clearing below.
    if (initialised_ && font_.pixelSize() == labelFont.pixelSize())
        return;
    font_ = labelFont;
    rotations_.clear();
    extents_.clear();
    initialised_ = true;
}

int FontCache::rotatedFontKey(double escapement)
{
    const int key = truncToDevice(escapement) / 10 * 10;
    rotations_.emplace(key, true);
    return key;
}

QSize FontCache::textExtent(PatternPainter& painter, const std::string& text)
{
    std::string key = text;
    // Treats these digits as equally wide: "m90.5" and "m45.0" share the key "m00.0", while
    // "m135.0" gets its own. The text measured is the first one met, not the key.
    for (char& ch : key)
        if (ch >= '1' && ch <= '9')
            ch = '0';
    auto it = extents_.find(key);
    if (it != extents_.end())
        return it->second;
    const QSizeF size = painter.textExtent(QString::fromStdString(text));
    const QSize extent(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    extents_.emplace(std::move(key), extent);
    return extent;
}

bool isSegmentOffscreen(const TextRenderParams& params, const qvx::Vec2& p1, const qvx::Vec2& p2)
{
    // The mapping must be set, as calling an empty std::function throws; callers test it first.
    const QPoint a = params.mapping(p1);
    const QPoint b = params.mapping(p2);
    return !qvx::segmentIntersectsBox({double(a.x()), double(a.y())}, {double(b.x()), double(b.y())}, {0.0, 0.0},
                                      {double(params.clientWidth), double(params.clientHeight)});
}

std::string foldAngleLabel(double angleDegrees, bool mountain)
{
    return formatMessage(mountain ? "m%.1f" : "v%.1f", {angleDegrees});
}

void drawEdgeLabel(PatternPainter& painter, const TextRenderParams& params, double scale, const qvx::Vec2& p1,
                   const qvx::Vec2& p2, const std::string& text, FontCache& cache)
{
    const qvx::Vec2 delta = p2 - p1;
    const double length = delta.length();
    // Negated so that a NaN length is also turned away before the division.
    if (!(length >= 1e-9) || !std::isfinite(length))
        return;
    const qvx::Vec2 u = delta / length;
    // The label runs from p2 back towards p1. atan2 stays within 1800 tenths either way, so the
    // result lies from 0 to 3600.
    const double escapement = 1800.0 - std::atan2(delta.y, delta.x) * 1800.0 / kPi;
    const int key = cache.rotatedFontKey(escapement);
    const QSize extent = cache.textExtent(painter, text);
    const QPoint m = mapPoint(params, scale, (p1 + p2) * 0.5);
    const double cx = extent.width();
    const double cy = extent.height();
    // Start of the text: half its width from the midpoint towards p2 and one height sideways. With
    // the midpoint at (100, 50), an extent of 40 x 12 and u = (1, 0) this is (120, 62).
    const int x = truncToDevice(m.x() + 0.5 * cx * u.x - cy * u.y);
    const int y = truncToDevice(m.y() + 0.5 * cx * u.y + cy * u.x);
    painter.drawText(QPointF(x, y), key / 10.0, QString::fromStdString(text));
}

void drawTextElements(PatternPainter& painter, const GFdoc& doc, double scale, const qvx::Vec2& origin,
                      const TextRenderParams& params)
{
    const CPattern* pattern = doc.pattern;
    if (!pattern)
        return;
    const double dpi = painter.dpiY();
    for (const TKstring* text : pattern->texts)
        drawTextElement(painter, *text, scale, origin, params, dpi);

    const bool angles = doc.settings.showFoldAngles;
    const bool ids = doc.settings.showEdgeIds;
    if (!angles && !ids)
        return;
    const double e = iEdgeIDfontSizePoint * scale / (dpi / 25.4);
    if (!std::isfinite(e) || !(e > params.minimumLabelSize))
        return;
    // Labels use whole points: 8.7 becomes 8, which is 10.67 and so 11 pixels at 96 dpi.
    const double pixels = std::trunc(e) * dpi / 72.0;
    if (pixels > kMaxTextPixels)
        return;
    QFont labelFont("Arial");
    labelFont.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    labelFont.setWeight(QFont::Normal);
    FontCache local;
    FontCache& cache = params.fontCache ? *params.fontCache : local;
    cache.reset(labelFont);
    // The text elements may have changed the painter's font; without this the extents would be
    // measured in theirs.
    painter.setFont(cache.font());
    if (angles)
        drawFoldAngles(painter, doc, *pattern, scale, origin, params, cache);
    if (ids)
        drawEdgeIds(painter, *pattern, scale, origin, params, cache);
}
