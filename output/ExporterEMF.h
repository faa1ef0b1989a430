#pragma once

// The pattern's cut and fold lines as an enhanced metafile (EMF): a header with the description
// "Plivota Doderore", pens and move/line records, nothing else (no faces, fills or texts).

#include <cstdint>
#include <string>
#include <vector>

#include "patternview/PatternPainter.h"

class GFdoc;
class OutputProgress;

// The reference device the metafile is made for (the main window's screen).
struct EmfReference {
    double dpiX = 96.0;
    double dpiY = 96.0;
    int widthPixels = 1920;
    int heightPixels = 1080;
};

// A painter that records lines as EMF records. Fills, images and texts are not part of the
// line picture and are dropped.
class CEmfPainter : public PatternPainter {
public:
    explicit CEmfPainter(const EmfReference& reference);

    void setPen(const PainterPen& pen) override;
    void setAntialiasing(bool) override {}
    void setSmoothImages(bool) override {}
    void drawLine(const QPointF& a, const QPointF& b) override;
    void drawPath(const std::vector<QPointF>& points, bool closed) override;
    void fillPolygon(const std::vector<QPointF>&, const QColor&) override {}
    void fillRect(const QRectF&, const QColor&) override {}
    void drawImage(const QRectF&, const QImage&) override {}
    void setFont(const QFont&) override {}
    void setTextColour(const QColor&) override {}
    void drawText(const QPointF&, double, const QString&) override {}
    QSizeF textExtent(const QString&) override { return {}; }
    double dpiY() const override { return reference_.dpiY; }
    void paintPixels(const std::function<void(QImage& pixels)>&) override {}

    // The whole file: header, description, the records so far, end-of-file record.
    std::vector<std::uint8_t> finish() const;
    int lineCount() const { return lines_; }

private:
    void selectPenIfChanged();
    void moveTo(std::int32_t x, std::int32_t y);
    void lineTo(std::int32_t x, std::int32_t y);
    void include(std::int32_t x, std::int32_t y);

    EmfReference reference_;
    std::vector<std::uint8_t> records_;
    std::uint32_t recordCount_ = 0;
    PainterPen pen_;
    bool penPending_ = true;  // the pen changed since the last drawn line
    int selectedHandle_ = 0;  // 0: none created yet, else 1 or 2
    int lines_ = 0;
    bool hasBounds_ = false;
    std::int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// Writes the document's pattern lines as an EMF file at the reference device's pixels per
// millimetre. Returns 0 when written, 1 when the file cannot be written (an existing file then
// stays as it was), 2 when the user cancelled in `progress` (nothing is written). `progress`
// (none when null) gets one step per part of the pattern.
class ExporterEMF {
public:
    ExporterEMF(std::string path, GFdoc* doc, const EmfReference& reference = {});
    virtual ~ExporterEMF() = default;
    int write(OutputProgress* progress = nullptr);

private:
    std::string path_;
    GFdoc* doc_;
    EmfReference reference_;
};
