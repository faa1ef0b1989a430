/*
 * Draws a pattern through a PatternPainter in two ways. The render path paints a whole page from
 * back to front: white ground, rear images, textured faces, chained polylines, front images and
 * texts. The drawLinesGdi path draws just the lines, segment by segment, with dashes it cuts
 * itself. Each path builds its line geometry on first use and keeps it, so after a change to the
 * pattern the caches must be cleared before drawing again.
 */
#include "patternview/PatternRenderer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/pictures/ImageCodec.h"
#include "core/settings/Options.h"
#include "patternview/DeviceMath.h"
#include "patternview/FaceRaster.h"
#include "patternview/PatternPainter.h"
#include "patternview/TextDrawing.h"

namespace {

// Minimum size of a label drawn by the renderer, points.
constexpr double kRendererMinimumLabelSize = 3.0;

QPointF truncatedPoint(const qvx::Vec2& p)
{
    return QPointF(truncToDevice(p.x), truncToDevice(p.y));
}

} // namespace

double rendererLineWidth(double scale)
{
    // The width grows with the scale: ID 3 at scale 10 gives 4 * 0.025 * 10 = 1.
    return static_cast<float>((iLineWidthID + 1) * 0.025 * scale);
}

int lineAlphaByte()
{
    // A value that is not finite counts as opaque, because clamp would let a NaN through to the
    // integer cast. The product is cut, not rounded: 0.5 gives 127.
    const double alpha = std::isfinite(dLineAlphaValue) ? std::clamp(dLineAlphaValue, 0.0, 1.0) : 1.0;
    return static_cast<int>(alpha * 255.0);
}

// The six numbers are three dash and gap pairs, and a pair counts only if both are positive.
// Lengths are divided by the line width, but by no less than 1: dash 3 at scale 10 gives 30 for
// width 0.5 and 15 for width 2. With no usable pair the result is empty.
std::vector<double> rendererDashArray(const double pattern[6], double width, double scale)
{
    const double d = std::max(width, 1.0);
    std::vector<double> out;
    for (int i = 0; i < 6; i += 2)
        if (pattern[i] > 0.0 && pattern[i + 1] > 0.0) {
            out.push_back(pattern[i] / d * scale);
            out.push_back(pattern[i + 1] / d * scale);
        }
    return out;
}

// Unlike rendererDashArray this does not divide by the width, because drawDashedSegmentGdi
// measures dashes along the line in device units.
std::vector<double> deviceDashVector(const double pattern[6], double s)
{
    std::vector<double> out;
    for (int i = 0; i < 6; i += 2)
        if (pattern[i] > 0.0 && pattern[i + 1] > 0.0) {
            out.push_back(pattern[i] * s);
            out.push_back(pattern[i + 1] * s);
        }
    return out;
}

void drawDashedSegmentGdi(PatternPainter& painter, const qvx::Vec2& s, const qvx::Vec2& e,
                          const std::vector<double>& dashes)
{
    // The negated comparison also rejects a NaN. The first dash must be usable because the walk
    // below falls back to pair 0.
    if (dashes.size() < 2 || !(dashes[0] >= 0.01))
        return;
    const double length = qvx::distance(s, e);
    // A zero length would divide by zero below, and an infinite one would keep the loop from
    // ending.
    if (!std::isfinite(length) || length <= 0.0)
        return;
    const qvx::Vec2 u = (e - s) / length;
    double p = 0.0;
    std::size_t pair = 0;
    while (p < length) {
        if (pair + 1 >= dashes.size() || dashes[pair] < 0.01)
            pair = 0;
        const double dash = dashes[pair];
        const double gap = dashes[pair + 1];
        pair += 2;
        // The last dash is cut at the segment's end. With dash 4 and gap 2, a length of 10 draws 0
        // to 4 and 6 to 10; a length of 11 draws the same two and ends in a gap.
        if (p + dash >= length) {
            painter.drawLine(truncatedPoint(s + u * p), truncatedPoint(e));
            break;
        }
        painter.drawLine(truncatedPoint(s + u * p), truncatedPoint(s + u * (p + dash)));
        p += dash + gap;
    }
}

// The global document is read once, here. It may be null too, so the drawing methods test doc_
// again.
CPatternRenderer::CPatternRenderer(GFdoc* doc) : doc_(doc ? doc : g_pGFdoc) {}

// The global function appends to polylines_, so building twice without clearing would draw each
// line twice; render guards against that with polylinesBuilt_.
void CPatternRenderer::chainPolylines(PatternLineList& lines)
{
    ::chainPolylines(lines, polylines_);
}

void CPatternRenderer::clearCaches()
{
    polylines_.clear();
    polylines_.shrink_to_fit();
    lines_.clear();
    lines_.shrink_to_fit();
    // Bitmaps are keyed by material address, so they have to go before a material changes or its
    // address is reused. The part limit stays in force.
    bitmaps_.clear();
    lineIndex_.clear();
    polylinesBuilt_ = false;
    linesBuilt_ = false;
}

// Lists and flags are reset together, or the next drawing would still show the former parts.
// Bitmaps stay, as they do not depend on the parts. An empty list means that no part is drawn.
void CPatternRenderer::limitToParts(std::vector<TKpart*> parts)
{
    polylines_.clear();
    lines_.clear();
    polylinesBuilt_ = false;
    linesBuilt_ = false;
    limitParts_ = std::move(parts);
    partsLimited_ = true;
}

const std::vector<TKpart*>& CPatternRenderer::drawnParts() const
{
    return partsLimited_ || !doc_->pattern ? limitParts_ : doc_->pattern->parts;
}

void CPatternRenderer::drawImageElement(PatternPainter& painter, double scale, const qvx::Vec2& origin,
                                        const TKimage& image)
{
    const CMaterial* material = image.material;
    if (!material)
        return;
    // Images with the same material share one bitmap. A failed conversion is not remembered, so it
    // is tried again at the next drawing.
    auto it = bitmaps_.find(material);
    if (it == bitmaps_.end()) {
        if (!material->textureImage || material->textureImage->empty())
            return;
        QImage bitmap = createBitmapFromRGB(*material->textureImage);
        if (bitmap.isNull())
            return;
        it = bitmaps_.emplace(material, std::move(bitmap)).first;
    }
    const QRectF target(truncToDevice((image.x - origin.x) * scale), truncToDevice((image.y - origin.y) * scale),
                        truncToDevice(image.width * scale), truncToDevice(image.height * scale));
    painter.drawImage(target, it->second);
}

void CPatternRenderer::drawPolylines(PatternPainter& painter, double scale, const qvx::Vec2& origin)
{
    const DocumentSettings& settings = doc_->settings;
    painter.setAntialiasing(true);
    const double width = rendererLineWidth(scale);
    const std::vector<double> valley = rendererDashArray(settings.valleyDash, width, scale);
    const std::vector<double> mountain = rendererDashArray(settings.mountainDash, width, scale);
    const int alpha = lineAlphaByte();

    PainterPen white;
    white.colour = QColor(255, 255, 255, 255);
    white.width = width;
    PainterPen pen;
    pen.width = width;
    const std::vector<double>* dashes = nullptr; // null: solid
    bool dashed = false;

    std::vector<QPointF> points;
    for (const PatternPolyline& polyline : polylines_) {
        // The dash state outlives the loop pass, so any other style would keep that of the
        // polyline before it.
        if (polyline.style == 0) {
            dashes = nullptr;
            dashed = false;
        } else if (polyline.style == 2) {
            dashes = &valley;
            dashed = true;
        } else if (polyline.style == 3) {
            dashes = &mountain;
            dashed = true;
        }
        // A dashed style without a dash pattern draws nothing.
        if (dashed && (!dashes || dashes->empty()))
            continue;
        pen.colour = QColor(polyline.r, polyline.g, polyline.b, alpha);
        pen.dashes = dashes ? *dashes : std::vector<double>{};

        points.clear();
        for (const qvx::Vec2& p : polyline.points)
            points.emplace_back(static_cast<float>((p.x - origin.x) * scale),
                                static_cast<float>((p.y - origin.y) * scale));
        if (points.size() < 2)
            continue;
        const QPointF gap = points.front() - points.back();
        // The gap is in device units: ends less than 1e-6 apart make a closed figure, so the
        // outline is joined at its starting corner.
        const bool closed = gap.x() * gap.x() + gap.y() * gap.y() < 1e-12;
        // The white line goes under the dashes, so that their gaps show white instead of the face
        // or image beneath.
        if (polyline.style != 0 && settings.drawWhiteLineBefore) {
            painter.setPen(white);
            painter.drawPath(points, closed);
        }
        painter.setPen(pen);
        painter.drawPath(points, closed);
    }
}

void CPatternRenderer::render(PatternPainter& painter, int width, int height, double scale, const qvx::Vec2& origin,
                              bool drawTexts, bool drawLines)
{
    if (!doc_)
        return;
    CPattern* pattern = doc_->pattern;
    if (drawLines && !polylinesBuilt_ && pattern) {
        PatternLineList lines;
        buildPatternLines(drawnParts(), lines, false, {}, &lineIndex_);
        chainPolylines(lines);
        polylinesBuilt_ = true;
    }
    // Without a pattern the result is still a white page; without a document the target is left
    // untouched.
    painter.fillRect(QRectF(0, 0, width, height), QColor(255, 255, 255, 255));
    if (!pattern)
        return;
    painter.setSmoothImages(true);
    for (const TKimage* image : pattern->imagesBehind)
        drawImageElement(painter, scale, origin, *image);
    if (g_faceDrawMode == 0 && doc_->model) {
        GFdoc& doc = *doc_;
        // The faces get the same limited list as the line builder, so both cover the same parts.
        // The pattern's images are drawn whatever the limit.
        if (partsLimited_) {
            const std::vector<TKpart*>& parts = limitParts_;
            painter.paintPixels(
                [&doc, &parts, scale, origin](QImage& pixels) { drawTexturedFaces(pixels, doc, parts, scale, origin); });
        } else {
            painter.paintPixels([&doc, scale, origin](QImage& pixels) { drawTexturedFaces(pixels, doc, scale, origin); });
        }
    }
    if (drawLines)
        drawPolylines(painter, scale, origin);
    painter.setSmoothImages(bTextureSmooth);
    for (const TKimage* image : pattern->imagesInFront)
        drawImageElement(painter, scale, origin, *image);
    // Edge IDs and fold angles need this call even when the pattern has no text elements. The
    // origin is passed negated, while the other steps subtract it.
    if (drawTexts && (!pattern->texts.empty() || doc_->settings.showEdgeIds || doc_->settings.showFoldAngles)) {
        TextRenderParams params;
        params.nonAntialiased = true;
        params.minimumLabelSize = kRendererMinimumLabelSize;
        drawTextElements(painter, *doc_, scale, {-origin.x, -origin.y}, params);
    }
}

bool CPatternRenderer::renderToImage(QImage& image, double scale, const qvx::Vec2& origin, bool drawTexts,
                                     bool drawLines)
{
    // False means that nothing was painted, for example when QPainter cannot open the image's
    // format. True does not prove that a pattern existed.
    if (image.isNull())
        return false;
    QPainter qp(&image);
    if (!qp.isActive())
        return false;
    QPainterPatternPainter painter(qp, &image);
    render(painter, image.width(), image.height(), scale, origin, drawTexts, drawLines);
    return true;
}

bool CPatternRenderer::buildLines(const PatternLinesProgress& progress)
{
    if (linesBuilt_ || !doc_ || !doc_->pattern)
        return true;
    // If the build answers false, the partial list is dropped and the flag stays unset, so the
    // next call starts over. Having nothing to build counts as success.
    if (!buildPatternLines(drawnParts(), lines_, false, progress, &lineIndex_)) {
        lines_.clear();
        return false;
    }
    linesBuilt_ = true;
    return true;
}

void CPatternRenderer::drawLinesGdi(PatternPainter& painter, double sx, double sy)
{
    if (!doc_ || !doc_->pattern)
        return;
    const DocumentSettings& settings = doc_->settings;
    const double width = iLineWidthID + 1;
    // Returns at once if the caller has already built the lines, for instance with a progress
    // callback; otherwise they are built here without one.
    buildLines({});
    const bool underlay = settings.drawWhiteLineBefore;
    // Dashes have one factor for both axes, the root of the summed squares: scales 3 and 4 give 5,
    // so a dash of 2 becomes 10 units.
    const double s = std::sqrt(sx * sx + sy * sy);
    const std::vector<double> mountain = deviceDashVector(settings.mountainDash, s);
    const std::vector<double> valley = deviceDashVector(settings.valleyDash, s);

    PainterPen white;
    white.colour = Qt::white;
    white.width = width;
    white.cap = Qt::RoundCap;
    PainterPen pen = white;
    painter.setAntialiasing(false);
    for (const auto& line : lines_) {
        const qvx::Vec2 S{line->start.x * sx, line->start.y * sy};
        const qvx::Vec2 E{line->end.x * sx, line->end.y * sy};
        if (underlay && line->style != 0) {
            painter.setPen(white);
            painter.drawLine(truncatedPoint(S), truncatedPoint(E));
        }
        pen.colour = QColor(line->r, line->g, line->b);
        painter.setPen(pen);
        // A dashed style with no usable dash pair leaves just the white underlay, if that is on,
        // whereas drawPolylines skips both.
        if (line->style == 0)
            painter.drawLine(truncatedPoint(S), truncatedPoint(E));
        else if (line->style == 2)
            drawDashedSegmentGdi(painter, S, E, valley);
        else if (line->style == 3)
            drawDashedSegmentGdi(painter, S, E, mountain);
    }
}
