/*
 * Forwards the pattern's drawing calls to a QPainter and supplies one-by-one fallbacks for the
 * batch calls. The line pen is kept in the object as well as in the painter, because paintPixels
 * may end and restart the painter and must then set it again. Fills and texts change pen and brush
 * between save and restore, so the line pen outlives them. With a QImage behind the painter,
 * rectangle batches and direct pixel access take a faster route than on other devices.
 */
#include "patternview/PatternPainter.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

// Dash lengths go over unscaled, since both pens count them in the same unit: dashes {4, 2} give
// 12 and 6 pixels at width 3, but 4 and 2 pixels at width 0.5.
QPen toQPen(const PainterPen& pen)
{
    QPen q(pen.colour);
    // Qt draws a width of 0 as a cosmetic line, one pixel wide under any transform.
    q.setWidthF(pen.width);
    q.setCapStyle(pen.cap);
    q.setJoinStyle(pen.join);
    if (!pen.dashes.empty()) {
        // QPen measures dashes in pen widths, with widths under 1 pixel counting as 1.
        QList<qreal> pattern;
        pattern.reserve(static_cast<qsizetype>(pen.dashes.size() + 1));
        // Zero or negative lengths are raised to 0.000001, because QPen expects positive entries.
        for (double d : pen.dashes)
            pattern.append(std::max(d, 1e-6));
        // QPen needs dash and gap in pairs, so an odd list repeats its last entry: {4, 2, 1}
        // becomes {4, 2, 1, 1}.
        if (pattern.size() % 2 != 0)
            pattern.append(pattern.back());
        q.setDashPattern(pattern);
    }
    return q;
}

void PatternPainter::drawLines(const std::vector<QLineF>& lines)
{
    for (const QLineF& line : lines)
        drawLine(line.p1(), line.p2());
}

void PatternPainter::fillPolygons(const std::vector<QPointF>& points, const std::vector<std::size_t>& starts,
                                  const QColor& colour)
{
    std::vector<QPointF> one;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // A polygon ends where the next begins, the last at the end of the points: starts {0, 4}
        // with 7 points give 0 to 3 and 4 to 6.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : points.size();
        // A start that runs backwards or past the points ends the batch; polygons already filled
        // stay.
        if (starts[i] > end || end > points.size())
            return;
        one.assign(points.begin() + static_cast<std::ptrdiff_t>(starts[i]), points.begin() + static_cast<std::ptrdiff_t>(end));
        fillPolygon(one, colour);
    }
}

void PatternPainter::fillRects(const std::vector<QRectF>& rects, const QColor& colour)
{
    for (const QRectF& rect : rects)
        fillRect(rect, colour);
}

double PatternPainter::textAscent()
{
    return 0.8 * textExtent(QStringLiteral("A")).height();
}

// Keeps references to the painter and the image without owning them. The default pen is applied at
// once, so the painter's earlier pen is not used for lines.
QPainterPatternPainter::QPainterPatternPainter(QPainter& painter, QImage* image)
    : painter_(painter), image_(image)
{
    painter_.setBrush(Qt::NoBrush);
    applyPen();
}

void QPainterPatternPainter::applyPen()
{
    painter_.setPen(toQPen(pen_));
}

void QPainterPatternPainter::setPen(const PainterPen& pen)
{
    pen_ = pen;
    applyPen();
}

void QPainterPatternPainter::setAntialiasing(bool on)
{
    painter_.setRenderHint(QPainter::Antialiasing, on);
}

void QPainterPatternPainter::setSmoothImages(bool on)
{
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, on);
}

void QPainterPatternPainter::drawLine(const QPointF& a, const QPointF& b)
{
    painter_.drawLine(a, b);
}

void QPainterPatternPainter::drawLines(const std::vector<QLineF>& lines)
{
    if (!lines.empty())
        painter_.drawLines(lines.data(), static_cast<int>(lines.size()));
}

void QPainterPatternPainter::drawPath(const std::vector<QPointF>& points, bool closed)
{
    if (points.size() < 2)
        return;
    // One path instead of separate lines lets the pen's join style shape the corners and the
    // dashes run on through them.
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    // Closing draws the line back to the first point and joins it there, where an extra lineTo
    // would leave two caps.
    if (closed)
        path.closeSubpath();
    // drawPath also fills with the current brush, so it is cleared to leave just the outline.
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(path);
}

void QPainterPatternPainter::fillPolygon(const std::vector<QPointF>& points, const QColor& colour)
{
    if (points.size() < 3)
        return;
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(colour);
    painter_.drawPolygon(points.data(), static_cast<int>(points.size()));
    painter_.restore();
}

void QPainterPatternPainter::fillPolygons(const std::vector<QPointF>& points, const std::vector<std::size_t>& starts,
                                          const QColor& colour)
{
    if (starts.empty())
        return;
    // One pen and brush change for the whole batch.
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(colour);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : points.size();
        // Leaves the loop rather than the method, because the restore below must still run.
        if (starts[i] > end || end > points.size())
            break;
        // A run of fewer than three points has no area; it is passed over and the batch goes on.
        if (end - starts[i] >= 3)
            painter_.drawPolygon(points.data() + starts[i], static_cast<int>(end - starts[i]));
    }
    painter_.restore();
}

void QPainterPatternPainter::fillRect(const QRectF& rect, const QColor& colour)
{
    painter_.fillRect(rect, colour);
}

void QPainterPatternPainter::fillRects(const std::vector<QRectF>& rects, const QColor& colour)
{
    // Antialiased on an image, the raster engine fills a list of rectangles as it fills each one
    // alone, and sets up the fill once for the list.
    if (!image_ || !painter_.testRenderHint(QPainter::Antialiasing)) {
        PatternPainter::fillRects(rects, colour);
        return;
    }
    if (rects.empty())
        return;
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(colour);
    painter_.drawRects(rects.data(), static_cast<int>(rects.size()));
    painter_.restore();
}

void QPainterPatternPainter::drawImage(const QRectF& target, const QImage& image)
{
    painter_.drawImage(target, image);
}

void QPainterPatternPainter::setFont(const QFont& font)
{
    painter_.setFont(font);
}

void QPainterPatternPainter::setTextColour(const QColor& colour)
{
    // Kept aside until drawText, because QPainter draws text with its pen, which here belongs to
    // the lines.
    textColour_ = colour;
}

void QPainterPatternPainter::drawText(const QPointF& topLeft, double angleDegrees, const QString& text)
{
    painter_.save();
    painter_.setPen(textColour_);
    // Moving the origin before turning makes topLeft the centre of the rotation.
    painter_.translate(topLeft);
    // QPainter turns clockwise for positive angles, hence the minus: 90 makes the text run
    // upwards.
    if (angleDegrees != 0.0)
        painter_.rotate(-angleDegrees);
    const QFontMetricsF metrics(painter_.font(), painter_.device());
    // QPainter places text by its baseline, so the ascent is added to keep the cell's top at the
    // origin.
    painter_.drawText(QPointF(0.0, metrics.ascent()), text);
    painter_.restore();
}

QSizeF QPainterPatternPainter::textExtent(const QString& text)
{
    const QFontMetricsF metrics(painter_.font(), painter_.device());
    // The height depends on the font alone, so an empty text has width 0 but full height.
    return {metrics.horizontalAdvance(text), metrics.height()};
}

double QPainterPatternPainter::textAscent()
{
    return QFontMetricsF(painter_.font(), painter_.device()).ascent();
}

double QPainterPatternPainter::dpiY() const
{
    const QPaintDevice* device = painter_.device();
    return device ? device->logicalDpiY() : 96.0;
}

void QPainterPatternPainter::paintPixels(const std::function<void(QImage& pixels)>& fill)
{
    if (image_ && (image_->format() == QImage::Format_RGB32 || image_->format() == QImage::Format_ARGB32 ||
                   image_->format() == QImage::Format_ARGB32_Premultiplied)) {
        // The raster engine paints straight into the image's memory: finish pending work and
        // hand the same pixels over.
        const QPainter::RenderHints hints = painter_.renderHints();
        const QFont font = painter_.font();
        painter_.end();
        fill(*image_);
        painter_.begin(image_);
        // begin() resets the painter's state, so hints, font and pen are put back by hand.
        painter_.setRenderHints(hints);
        painter_.setFont(font);
        applyPen();
        return;
    }
    const QPaintDevice* device = painter_.device();
    if (!device || device->width() <= 0 || device->height() <= 0)
        return;
    QImage layer(device->width(), device->height(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels; clearing it keeps what is on the device wherever fill
    // writes nothing.
    layer.fill(Qt::transparent);
    fill(layer);
    painter_.save();
    // The layer is already in device pixels, so the current transform must not move or scale it
    // again.
    painter_.resetTransform();
    painter_.drawImage(QPointF(0, 0), layer);
    painter_.restore();
}
