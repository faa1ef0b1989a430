#pragma once

// The picture of the 2D pattern view, drawn through the painter seam into the view's back
// buffer: background, sheets with grid, page borders and registration marks, the pattern
// (images, bleed, flaps, faces, lines, marks), guides, texts and labels, part names, page
// numbers and the editing or viewer overlay. Geometry in page millimetres is cached between
// frames, so panning and zooming only transform it.

#include <cstdint>
#include <map>
#include <vector>

#include <QImage>
#include <QRectF>

#include "core/geometry/Geometry.h"
#include "patternview/FaceRaster.h"

class CFace;
class CMaterial;
class CPattern;
class CPartEdge;
class GFdoc;
class PatternPainter;
class PatternViewState;
class TKelement;
class TKimage;
class TKpart;

// Size of the top-right corner pictures.
constexpr int kCornerPictureWidth = 122;
constexpr int kCornerPictureHeight = 26;
// The corner pictures: 428 editing, 429 locked, 430 unlocked.
const QImage& cornerPicture(int id);

class PatternViewDrawing {
public:
    // Draws the whole client area of the view's state.
    void draw(PatternPainter& painter, PatternViewState& view);
    // Forgets the cached geometry (after any change of the pattern).
    void invalidateGeometry() { geometryValid_ = false; }
    // Forgets the cached pictures of image elements (hints 14 and 1000).
    void invalidateTextures() { imageCache_.clear(); }
    // Memory the cached geometry, the screen plan and the cached pictures hold.
    std::size_t cacheBytes() const;
    // Number of geometry rebuilds so far (for tests and benchmarks).
    int geometryBuilds() const { return geometryBuilds_; }
    // Number of times the per-zoom screen plan was made (for tests and benchmarks).
    int screenPlans() const { return screenPlans_; }
    // Parts whose box is narrower and lower than this many pixels are drawn as their box.
    static constexpr double kTinyPartPixels = 1.0;

    // Box of an element with its rotation handle when due (tool 1, parts and groups, not in
    // viewer mode, nothing rotating).
    static void drawSelectionBox(PatternPainter& painter, const PatternViewState& view, const TKelement& element);

private:
    struct EdgeSegment {
        qvx::Vec2 a, b;       // page mm
        std::int32_t kind;    // part-edge line kind
        std::int32_t style;   // document style of the kind
        QRgb colour;
        bool hidden;
    };
    // A face triangle of the cached geometry: page mm, texture coordinates (single precision: a
    // dense pattern has hundreds of thousands of faces, and a float is far finer than a texel),
    // material (-1: the model's default).
    struct FaceTriangle {
        qvx::Vec2 p[3];
        float uv[3][2];
        int material;
    };
    struct FlapQuad {
        const TKpart* part;
        qvx::Vec2 S, P, Q, E;
        bool openAtStart, openAtEnd;
        QRgb colour;
        int material;
        qvx::Vec2 uvS, uvE;
        double height; // of the free side above the base (mm): below a pixel the flap is its box
    };
    struct Geometry {
        std::vector<FaceTriangle> faces;
        std::vector<const CFace*> faceOf; // its part is the face's

        std::vector<TexturedTriangle> bleed; // page mm
        std::vector<FlapQuad> flaps;
        std::vector<EdgeSegment> edges;
        // Each part's share of the lists above, in part order.
        struct PartRange {
            const TKpart* part;
            std::size_t faces, facesEnd, flaps, flapsEnd, edges, edgesEnd;
            QRgb outline; // colour of the first drawn outline line (the box of a tiny part)
        };
        std::vector<PartRange> parts;
    };
    // What one zoom level draws: the runs of the lists that belong to parts seen at a size that
    // matters and the boxes of the parts below a pixel.
    struct Span {
        std::size_t begin, end;
    };
    struct ScreenPlan {
        double zoom = 0.0;
        int builtFor = -1; // geometryBuilds_ when made
        std::vector<Span> faces, flaps, edges;
        std::vector<QRectF> boxes; // page mm
        std::vector<QRgb> boxColours;
    };
    void planScreen(double zoom);

    bool geometryCurrent(const GFdoc& doc) const;
    void buildGeometry(const GFdoc& doc);
    std::uint64_t signatureOf(const GFdoc& doc) const;

    void drawBackground(PatternPainter& p, const PatternViewState& view);
    void drawSheetGrid(PatternPainter& p, const PatternViewState& view);
    void drawRegistrationMarks(PatternPainter& p, const PatternViewState& view);
    void drawGuides(PatternPainter& p, const PatternViewState& view);
    void drawPattern(PatternPainter& p, const PatternViewState& view, const GFdoc& doc);
    void drawImages(PatternPainter& p, const PatternViewState& view, const std::vector<TKimage*>& images);
    void drawPartNames(PatternPainter& p, const PatternViewState& view, const CPattern& pattern);
    void drawPageNumbers(PatternPainter& p, const PatternViewState& view, const GFdoc& doc);
    void drawEditingOverlay(PatternPainter& p, PatternViewState& view, const GFdoc& doc);
    void drawViewerOverlay(PatternPainter& p, PatternViewState& view, const GFdoc& doc);
    void drawWelcome(PatternPainter& p, const PatternViewState& view);
    void drawRegistrationDistance(PatternPainter& p, const PatternViewState& view, const GFdoc& doc);

    Geometry geometry_;
    bool geometryValid_ = false;
    std::uint64_t signature_ = 0;
    std::uint64_t geometryRevision_ = 0; // the view's pattern revision the geometry was built for
    const CPattern* geometryPattern_ = nullptr;
    int geometryBuilds_ = 0;
    std::size_t givenBackAt_ = 0; // cacheBytes() when free memory last went back after a build
    ScreenPlan plan_;
    int screenPlans_ = 0;
    std::map<const CMaterial*, QImage> imageCache_;
};

// The pages (column, row, number from 1) whose centres may be visible in the client area, with
// their numbers among the used pages. Only visible pages are visited; used pages come from the
// elements' page ranges.
struct NumberedPage {
    int column, row;
    long long number;
};
std::vector<NumberedPage> visiblePageNumbers(const GFdoc& doc, const PatternViewState& view);
