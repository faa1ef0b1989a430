#pragma once

// The pattern's texts on a device: text elements and, when the document shows them, the edge
// IDs and fold angles written along the part edges. A text of n points is as tall on the device
// as n points would be on paper at the current scale. Shared by the screen view, the raster
// renderer and printing.

#include <functional>
#include <map>
#include <string>

#include <QFont>
#include <QPoint>
#include <QSize>

#include "core/geometry/Geometry.h"

class GFdoc;
class PatternPainter;

// Largest device size (pixels) of a text or label font that is drawn at all.
constexpr double kMaxTextPixels = 32767.0;

// Rotated label fonts and label extents, reused while the label height stays the same.
class FontCache {
public:
    // Takes the label font, emptying both maps, unless the cache already holds one of the same
    // pixel size.
    void reset(const QFont& labelFont);
    // Whole-degree rotation key of an escapement in tenths of a degree: trunc(e) / 10 * 10. The
    // first use of a key counts as creating its font.
    int rotatedFontKey(double escapement);
    // Extent of the text in the painter's current font; texts that differ only in the digits 1
    // to 9 share one measurement.
    QSize textExtent(PatternPainter& painter, const std::string& text);

    const QFont& font() const { return font_; }
    bool initialised() const { return initialised_; }
    int fontCount() const { return static_cast<int>(rotations_.size()); }
    int extentCount() const { return static_cast<int>(extents_.size()); }

private:
    QFont font_;
    bool initialised_ = false;
    std::map<int, bool> rotations_;
    std::map<std::string, QSize> extents_;
};

// The caller's description of the target.
struct TextRenderParams {
    // Page point (mm, origin added) to device pixel; empty: (trunc(x * scale), trunc(y * scale)).
    std::function<QPoint(const qvx::Vec2&)> mapping;
    int clientWidth = 0;  // the visible device rectangle, used with the mapping to skip
    int clientHeight = 0; // labels off screen
    FontCache* fontCache = nullptr; // null: a cache local to the call
    bool nonAntialiased = false;    // text elements drawn without antialiasing
    double minimumLabelSize = 1.0;  // points; labels only when their size exceeds it
    bool darkSheet = false;         // the screen's Dark Mode: text colours made readable on it
};

// The segment between the mapped points misses the client rectangle.
bool isSegmentOffscreen(const TextRenderParams& params, const qvx::Vec2& p1, const qvx::Vec2& p2);

// One label along P1-P2 (page mm, origin added): turned to run along the segment, centred on
// its midpoint, one text height to the side. Nothing when the points are under 1e-9 mm apart.
void drawEdgeLabel(PatternPainter& painter, const TextRenderParams& params, double scale, const qvx::Vec2& p1,
                   const qvx::Vec2& p2, const std::string& text, FontCache& cache);

// Text elements, fold angles and edge IDs of the document's pattern; scale is pixels per page
// mm, origin is added to every page point before it is mapped. Nothing without a pattern.
void drawTextElements(PatternPainter& painter, const GFdoc& doc, double scale, const qvx::Vec2& origin,
                      const TextRenderParams& params);

// The label text of a fold: "m%.1f" for a mountain fold, "v%.1f" otherwise.
std::string foldAngleLabel(double angleDegrees, bool mountain);
