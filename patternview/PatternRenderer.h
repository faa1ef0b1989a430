#pragma once

// Off-screen drawing of the current document's pattern: into an image at any scale
// (renderToImage: raster export, clipboard bitmaps, tiles, texture export, raster PDF pages,
// bitmap printing) or as plain lines onto any device (drawLinesGdi: vector printing, EMF).
// A renderer serves one job: it reads the document when it first builds its geometry and keeps
// that geometry (and the pictures of image elements) for every later page or tile of the job,
// and so does its index of the parts for the clipping of lines (lineIndex), kept across
// limitToParts until clearCaches.

#include <map>
#include <vector>

#include <QImage>

#include "core/geometry/Geometry.h"
#include "core/pattern/PatternLines.h"
#include "patternview/PatternPolylines.h"

class CMaterial;
class GFdoc;
class PatternPainter;
class TKimage;
class TKpart;
struct PainterPen;

class CPatternRenderer {
public:
    // Renders the given document (the current one, g_pGFdoc, by default).
    explicit CPatternRenderer(GFdoc* doc = nullptr);
    CPatternRenderer(const CPatternRenderer&) = delete;
    CPatternRenderer& operator=(const CPatternRenderer&) = delete;

    // Draws the pattern into the image: white, images behind, textured faces (faceDisplayMode
    // 0), the chained lines, images in front, texts. scale is pixels per page mm; origin is the
    // page point at the top-left pixel. False for a null image.
    bool renderToImage(QImage& image, double scale, const qvx::Vec2& origin, bool drawTexts, bool drawLines);
    // The same through any painter covering width x height pixels.
    void render(PatternPainter& painter, int width, int height, double scale, const qvx::Vec2& origin,
                bool drawTexts, bool drawLines);

    // Draws the pattern's segments at device point (x * sx, y * sy) with pens of
    // iLineWidthID + 1 device units; the caller sets up the device's origin.
    void drawLinesGdi(PatternPainter& painter, double sx, double sy);
    // Builds the segments that drawLinesGdi draws ahead of it, telling `progress` of each part;
    // false when `progress` stopped the build (nothing is kept then).
    bool buildLines(const PatternLinesProgress& progress);

    // Chains the lines (consumed) into this renderer's polylines.
    void chainPolylines(PatternLineList& lines);
    // Draws one image element at its box, truncated to whole pixels.
    void drawImageElement(PatternPainter& painter, double scale, const qvx::Vec2& origin, const TKimage& image);
    // Frees the geometry and the cached pictures; the renderer is empty afterwards.
    void clearCaches();
    // Draws only these parts' faces and lines from now on (the work of one page: the parts whose
    // boxes reach it); texts and images stay. Frees the geometry built for other parts.
    void limitToParts(std::vector<TKpart*> parts);
    // The index of the parts its line builds use; the job's other line builds may share it.
    PatternLineIndex& lineIndex() { return lineIndex_; }

    const std::vector<PatternPolyline>& polylines() const { return polylines_; }
    bool polylinesBuilt() const { return polylinesBuilt_; }
    bool linesBuilt() const { return linesBuilt_; }

private:
    void drawPolylines(PatternPainter& painter, double scale, const qvx::Vec2& origin);

    // The parts drawn: all of the pattern's, or the ones given to limitToParts.
    const std::vector<TKpart*>& drawnParts() const;

    GFdoc* doc_;
    bool partsLimited_ = false;
    std::vector<TKpart*> limitParts_;
    bool polylinesBuilt_ = false;
    bool linesBuilt_ = false;
    PatternLineList lines_;
    std::map<const CMaterial*, QImage> bitmaps_;
    std::vector<PatternPolyline> polylines_;
    PatternLineIndex lineIndex_;
};

// Pen width (pixels) of the renderer's lines: (iLineWidthID + 1) * 0.025 * scale.
double rendererLineWidth(double scale);
// The line alpha byte: trunc(dLineAlphaValue * 255) with the option clamped to 0..1.
int lineAlphaByte();
// Dash array of a document dash pattern (dash, gap pairs; a pair counts when both values are
// positive) for the renderer's pens: value / max(width, 1) * scale.
std::vector<double> rendererDashArray(const double pattern[6], double width, double scale);
// The same in device units for the line path: dash * s, gap * s.
std::vector<double> deviceDashVector(const double pattern[6], double s);
// Dashes of one segment from S to E along the vector (dash, gap pairs), each a line between
// points truncated to ints; nothing when the vector is empty or its first dash is below 0.01.
void drawDashedSegmentGdi(PatternPainter& painter, const qvx::Vec2& s, const qvx::Vec2& e,
                          const std::vector<double>& dashes);
