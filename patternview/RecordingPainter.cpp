/*
 * Stores every painter call as a PaintRecord in call order, so that drawing code can be checked
 * without a device. Pen, font and text colour are also kept as current state: each record gets a
 * copy of the pen, text records get the colour, and textExtent measures with the font.
 */
#include "patternview/RecordingPainter.h"

// Appends a record stamped with the current pen. The returned reference points into the vector, so
// it must be filled in before the next add, which may reallocate.
PaintRecord& RecordingPainter::add(PaintRecord::Kind kind)
{
    PaintRecord& r = records.emplace_back();
    r.kind = kind;
    r.pen = pen_;
    return r;
}

void RecordingPainter::setPen(const PainterPen& pen)
{
    // Set before add, so that the Pen record itself carries the new pen.
    pen_ = pen;
    add(PaintRecord::Pen);
}

void RecordingPainter::setAntialiasing(bool on)
{
    add(PaintRecord::Antialiasing).closed = on;
}

void RecordingPainter::setSmoothImages(bool on)
{
    add(PaintRecord::SmoothImages).closed = on;
}

void RecordingPainter::drawLine(const QPointF& a, const QPointF& b)
{
    add(PaintRecord::Line).points = {a, b};
}

void RecordingPainter::drawPath(const std::vector<QPointF>& points, bool closed)
{
    PaintRecord& r = add(PaintRecord::Path);
    r.points = points;
    r.closed = closed;
}

void RecordingPainter::fillPolygon(const std::vector<QPointF>& points, const QColor& colour)
{
    PaintRecord& r = add(PaintRecord::Polygon);
    r.points = points;
    r.colour = colour;
}

void RecordingPainter::fillRect(const QRectF& rect, const QColor& colour)
{
    PaintRecord& r = add(PaintRecord::Rect);
    r.rect = rect;
    r.colour = colour;
}

void RecordingPainter::drawImage(const QRectF& target, const QImage& image)
{
    PaintRecord& r = add(PaintRecord::Image);
    r.rect = target;
    // Only the size is kept; the picture's pixels are not recorded.
    r.imageSize = image.size();
}

void RecordingPainter::setFont(const QFont& font)
{
    font_ = font;
    PaintRecord& r = add(PaintRecord::Font);
    r.text = font.family();
    // Qt reports -1 here for a font sized in points.
    r.angle = font.pixelSize();
}

void RecordingPainter::setTextColour(const QColor& colour)
{
    textColour_ = colour;
    add(PaintRecord::TextColour).colour = colour;
}

void RecordingPainter::drawText(const QPointF& topLeft, double angleDegrees, const QString& text)
{
    PaintRecord& r = add(PaintRecord::Text);
    r.points = {topLeft};
    r.angle = angleDegrees;
    r.text = text;
    r.colour = textColour_;
}

QSizeF RecordingPainter::textExtent(const QString& text)
{
    ++extentCalls;
    // A point size is converted through the dpi: 12 pt at 96 dpi is 16 px, so three characters
    // measure 28.8 x 16.
    const double px = font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF() * dpi_ / 72.0;
    return {0.6 * px * text.size(), px};
}

void RecordingPainter::paintPixels(const std::function<void(QImage& pixels)>& fill)
{
    add(PaintRecord::Pixels);
    if (pixelTarget) {
        fill(*pixelTarget);
        return;
    }
    // The callback still runs without a target, on one white pixel that is then discarded.
    QImage scratch(1, 1, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    fill(scratch);
}

// The pointers refer into records and may dangle once another call is recorded.
std::vector<const PaintRecord*> RecordingPainter::of(PaintRecord::Kind kind) const
{
    std::vector<const PaintRecord*> out;
    for (const PaintRecord& r : records)
        if (r.kind == kind)
            out.push_back(&r);
    return out;
}

std::vector<PaintRecord::Kind> RecordingPainter::drawingOrder() const
{
    std::vector<PaintRecord::Kind> out;
    for (const PaintRecord& r : records) {
        if (r.kind == PaintRecord::Pen || r.kind == PaintRecord::Font || r.kind == PaintRecord::TextColour ||
            r.kind == PaintRecord::Antialiasing || r.kind == PaintRecord::SmoothImages)
            continue;
        // Skipped kinds do not break a run: Line, Pen, Line, Path gives Line, Path.
        if (out.empty() || out.back() != r.kind)
            out.push_back(r.kind);
    }
    return out;
}
