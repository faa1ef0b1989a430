#pragma once

// Textured faces, flaps and bleed of the pattern painted straight into an image's pixels: the
// geometry becomes screen-space textured triangles, each filled row by row while sampling its
// material's texture (wrap-around, optional bilinear filter, a mipmap level chosen from the
// triangle's texture density). The bleed extends each part's texture outward across its outline.

#include <vector>

#include <QImage>

#include "core/geometry/Geometry.h"

class CHalfEdge;
class CMaterial;
class CModel;
class CPattern;
class GFdoc;
class TKpart;

struct TexturedTriangle {
    qvx::Vec2 p[3];   // image pixels (or page mm before mapping)
    qvx::Vec2 uv[3];  // texture coordinates
    int material = -1; // -1: the model's default face material
    bool flap = false;
    bool hasSolid = false; // painted in `solid` instead of its material
    QRgb solid = 0;
};

// One row of a triangle being filled.
struct RowSpan {
    double minX = 0.0, maxX = 0.0;
    double minU = 0.0, minV = 0.0;
    double maxU = 0.0, maxV = 0.0;
    bool touched() const { return minX <= maxX; }
};

// The switches that shape the triangles and their filling.
struct FaceRasterSettings {
    bool bleed = false;           // the document's "Extend beyond Outline (Bleed)"
    bool drawFlaps = true;
    bool faceDisplayTextured = true; // faceDisplayMode 0
    bool flapsWithFaceTexture = false; // bPaintFlapWithNeighboringFaceInsteadOfOffsetFill
    bool smooth = false;          // bTextureSmooth
    double bleedWidth = 1.0;      // iVirtualFlapHeightMM
    bool mirrored = false;        // the pattern's mirrored orientation

    // Bleed strips are made (and flap triangles then skipped).
    bool bleedStrips() const { return bleed && faceDisplayTextured && !flapsWithFaceTexture; }
    // The settings of the current options and the document.
    static FaceRasterSettings of(const GFdoc& doc);
};

// The bleed of one outline corner a (no joined link) in page mm: two strip triangles along
// A-B and the corner fan at B, appended to `out`. Nothing when a's outline neighbours cannot be
// found or one of the three sides has zero length.
void appendBleedCorner(const CHalfEdge& a, const TKpart& part, double width, bool mirrored,
                       std::vector<TexturedTriangle>& out);
// The same from the positions: C before A, B after it, Z after B, with the texture coordinates
// of a (at A), of a's next corner M (at B) and of the outline successor b (for the fan).
void appendBleedGeometry(const qvx::Vec2& A, const qvx::Vec2& B, const qvx::Vec2& C, const qvx::Vec2& Z,
                         const qvx::Vec2& uvA, const qvx::Vec2& uvM, const qvx::Vec2& uvB, int material,
                         double width, bool mirrored, std::vector<TexturedTriangle>& out);
// Bleed strips of every outline corner of every part, page mm.
void appendBleedStrips(const CPattern& pattern, double width, bool mirrored, std::vector<TexturedTriangle>& out);
void appendBleedStrips(const std::vector<TKpart*>& parts, double width, bool mirrored,
                       std::vector<TexturedTriangle>& out);

// Triangles in image pixels, in painting order: bleed strips, flaps, faces.
std::vector<TexturedTriangle> buildFaceTriangles(const CPattern& pattern, const FaceRasterSettings& settings,
                                                 double scale, const qvx::Vec2& origin);
// The same for some of the pattern's parts (in the pattern's order).
std::vector<TexturedTriangle> buildFaceTriangles(const std::vector<TKpart*>& parts, const FaceRasterSettings& settings,
                                                 double scale, const qvx::Vec2& origin);

// Widens the row spans [firstRow, firstRow + spans.size()) along the triangle's edge from point
// k to point (k + 1) mod 3.
void scanTriangleEdge(std::vector<RowSpan>& spans, int firstRow, const TexturedTriangle& triangle, int k);

// Fills the triangles in order into a 32-bit image (later ones over earlier ones).
void fillTexturedTriangles(QImage& image, const std::vector<TexturedTriangle>& triangles, CModel& model,
                           const FaceRasterSettings& settings);

// The same one triangle at a time, for callers that make the triangles as they go. The image
// must stay alive and unchanged in size while the filler is used.
class TriangleFiller {
public:
    TriangleFiller(QImage& image, CModel& model, const FaceRasterSettings& settings);
    void fill(const TexturedTriangle& triangle);

private:
    QImage& image_;
    CModel& model_;
    FaceRasterSettings settings_;
    int width_ = 0, height_ = 0;
    bool usable_ = false;
    std::vector<RowSpan> spans_;
    std::vector<double> minX_, maxX_;
    // The material of the previous triangle and its plain colour.
    int lastMaterial_ = 0;
    CMaterial* material_ = nullptr;
    QRgb plain_ = 0;
};

// Builds and fills the triangles of the document's pattern; scale is pixels per mm, origin the
// page point at the image's top-left pixel.
void drawTexturedFaces(QImage& image, const GFdoc& doc, double scale, const qvx::Vec2& origin);
// The same for some of the pattern's parts.
void drawTexturedFaces(QImage& image, const GFdoc& doc, const std::vector<TKpart*>& parts, double scale,
                       const qvx::Vec2& origin);
