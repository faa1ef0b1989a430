#pragma once

// The one drawing interface of the pattern: the screen view, the raster renderer, printing and
// the vector exports all draw through it. Coordinates are device pixels (doubles); colours carry
// their alpha. QPainterPatternPainter draws on any QPaintDevice (QImage, QPrinter, QPdfWriter);
// RecordingPainter (RecordingPainter.h) keeps the calls for tests and for writers that want them.

#include <functional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QPaintDevice;

// A pen: colour with alpha, width in pixels, dashes as alternating dash and gap lengths in units
// of max(width, 1) pixels (empty: solid), caps and joins.
struct PainterPen {
    QColor colour = Qt::black;
    double width = 1.0;
    std::vector<double> dashes;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;

    bool operator==(const PainterPen&) const = default;
};

class PatternPainter {
public:
    virtual ~PatternPainter() = default;

    // Pen for the following lines and paths.
    virtual void setPen(const PainterPen& pen) = 0;
    // Antialiased lines and paths.
    virtual void setAntialiasing(bool on) = 0;
    // Bilinear (true) or nearest-neighbour (false) scaling of images.
    virtual void setSmoothImages(bool on) = 0;

    virtual void drawLine(const QPointF& a, const QPointF& b) = 0;
    // Many separate lines with the current pen (by default one drawLine each).
    virtual void drawLines(const std::vector<QLineF>& lines);
    // A path of connected lines through the points, closed (a figure) when asked.
    virtual void drawPath(const std::vector<QPointF>& points, bool closed) = 0;
    // A filled polygon without outline.
    virtual void fillPolygon(const std::vector<QPointF>& points, const QColor& colour) = 0;
    // Filled polygons of one colour without outline, in order; `starts` holds where each
    // polygon's points begin in `points` (by default one fillPolygon each).
    virtual void fillPolygons(const std::vector<QPointF>& points, const std::vector<std::size_t>& starts,
                              const QColor& colour);
    virtual void fillRect(const QRectF& rect, const QColor& colour) = 0;
    // Filled rectangles of one colour, in order (by default one fillRect each).
    virtual void fillRects(const std::vector<QRectF>& rects, const QColor& colour);
    // The image scaled into the rectangle.
    virtual void drawImage(const QRectF& target, const QImage& image) = 0;

    // Font and colour of the following texts.
    virtual void setFont(const QFont& font) = 0;
    virtual void setTextColour(const QColor& colour) = 0;
    // A line of text whose cell's top-left corner is at `topLeft`, turned counter-clockwise by
    // `angleDegrees` about that corner.
    virtual void drawText(const QPointF& topLeft, double angleDegrees, const QString& text) = 0;
    // Width and height of the text's cell in the current font, in device pixels.
    virtual QSizeF textExtent(const QString& text) = 0;
    // Distance from the top of a text cell to its baseline in the current font (by default
    // four fifths of the cell height).
    virtual double textAscent();
    // Vertical resolution of the device, dots per inch.
    virtual double dpiY() const = 0;

    // Gives the rasteriser the device's pixels as a 32-bit image to write into directly.
    // Devices without pixels of their own get a transparent image of their size, drawn over
    // what is there afterwards.
    virtual void paintPixels(const std::function<void(QImage& pixels)>& fill) = 0;
};

// The seam over QPainter. The painter must be active on its device for the object's lifetime.
class QPainterPatternPainter : public PatternPainter {
public:
    // `image` is the painter's device when it is a QImage (its pixels are then written
    // directly by paintPixels); null for other devices.
    explicit QPainterPatternPainter(QPainter& painter, QImage* image = nullptr);

    void setPen(const PainterPen& pen) override;
    void setAntialiasing(bool on) override;
    void setSmoothImages(bool on) override;
    void drawLine(const QPointF& a, const QPointF& b) override;
    void drawLines(const std::vector<QLineF>& lines) override;
    void drawPath(const std::vector<QPointF>& points, bool closed) override;
    void fillPolygon(const std::vector<QPointF>& points, const QColor& colour) override;
    void fillPolygons(const std::vector<QPointF>& points, const std::vector<std::size_t>& starts,
                      const QColor& colour) override;
    void fillRect(const QRectF& rect, const QColor& colour) override;
    void fillRects(const std::vector<QRectF>& rects, const QColor& colour) override;
    void drawImage(const QRectF& target, const QImage& image) override;
    void setFont(const QFont& font) override;
    void setTextColour(const QColor& colour) override;
    void drawText(const QPointF& topLeft, double angleDegrees, const QString& text) override;
    QSizeF textExtent(const QString& text) override;
    double textAscent() override;
    double dpiY() const override;
    void paintPixels(const std::function<void(QImage& pixels)>& fill) override;

    QPainter& painter() { return painter_; }

private:
    void applyPen();

    QPainter& painter_;
    QImage* image_;
    PainterPen pen_;
    QColor textColour_ = Qt::black;
};

// The QPen of a pen of the seam.
class QPen;
QPen toQPen(const PainterPen& pen);
