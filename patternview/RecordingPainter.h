#pragma once

// A painter that keeps every call as a record instead of drawing: tests read the records to
// check what was drawn in which order, with which pen and where.

#include <string>
#include <vector>

#include "patternview/PatternPainter.h"

struct PaintRecord {
    enum Kind { Pen, Antialiasing, SmoothImages, Line, Path, Polygon, Rect, Image, Font, TextColour, Text, Pixels };
    Kind kind = Line;
    std::vector<QPointF> points; // line ends, path or polygon points, text position
    bool closed = false;         // path closed; antialiasing and smooth switches
    PainterPen pen;              // the pen current at the call
    QColor colour;               // fill colour, text colour
    QRectF rect;                 // rectangle of a fill or image
    QString text;                // text, or the font family for Font
    double angle = 0.0;          // text angle, or the font's pixel size for Font
    QSize imageSize;             // size of a drawn image
};

class RecordingPainter : public PatternPainter {
public:
    // `dpi` answers dpiY; texts measure 0.6 font pixel sizes per character by the pixel size.
    explicit RecordingPainter(double dpi = 96.0) : dpi_(dpi) {}

    void setPen(const PainterPen& pen) override;
    void setAntialiasing(bool on) override;
    void setSmoothImages(bool on) override;
    void drawLine(const QPointF& a, const QPointF& b) override;
    void drawPath(const std::vector<QPointF>& points, bool closed) override;
    void fillPolygon(const std::vector<QPointF>& points, const QColor& colour) override;
    void fillRect(const QRectF& rect, const QColor& colour) override;
    void drawImage(const QRectF& target, const QImage& image) override;
    void setFont(const QFont& font) override;
    void setTextColour(const QColor& colour) override;
    void drawText(const QPointF& topLeft, double angleDegrees, const QString& text) override;
    QSizeF textExtent(const QString& text) override;
    double dpiY() const override { return dpi_; }
    void paintPixels(const std::function<void(QImage& pixels)>& fill) override;

    // The records of one kind, in order.
    std::vector<const PaintRecord*> of(PaintRecord::Kind kind) const;
    // The sequence of record kinds, with consecutive repeats and pen, font and switch records
    // left out; for order checks.
    std::vector<PaintRecord::Kind> drawingOrder() const;

    std::vector<PaintRecord> records;
    int extentCalls = 0;       // textExtent calls
    QImage* pixelTarget = nullptr; // when set, paintPixels writes into it; else into a scratch image

private:
    PaintRecord& add(PaintRecord::Kind kind);

    double dpi_;
    PainterPen pen_;
    QFont font_;
    QColor textColour_ = Qt::black;
};
