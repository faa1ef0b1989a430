/*
 * Paints the faces, flaps and bleed strips of a pattern into a 32-bit image, with the materials'
 * textures or plain colours. The pattern is first turned into a list of triangles in pixel
 * coordinates, ordered so that faces come last and cover the rest. TriangleFiller then takes them
 * one by one: it finds the left and right end of each pixel row from the three edges and fills
 * between them, interpolating the texture coordinates. Later triangles overwrite earlier ones, so
 * the order of the list is the drawing order.
 */
#include "patternview/FaceRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

qvx::Vec2 uvOf(const CHalfEdge& c)
{
    return {c.u, c.v};
}

// Turns the edge direction by a quarter to the side away from the face. Mirroring reverses the way
// round the boundary, so the side changes: direction (1, 0) gives (0, 1), or (0, -1) when
// mirrored.
qvx::Vec2 outwardNormal(const qvx::Vec2& d, bool mirrored)
{
    return mirrored ? qvx::Vec2{d.y, -d.x} : qvx::Vec2{-d.y, d.x};
}

qvx::Vec2 unit(const qvx::Vec2& v)
{
    qvx::Vec2 u = v;
    u.normalize();
    return u;
}

// Row bounds are clamped in double before they become ints.
int rowOf(double y)
{
    // Converting a double outside the int range is undefined, hence the limit of 2^30, which also
    // leaves room to add or subtract rows. Truncation goes towards zero, so -0.4 gives row 0.
    constexpr double kLimit = 1073741824.0;
    return static_cast<int>(std::clamp(std::trunc(y), -kLimit, kLimit));
}

// The remainder in C++ takes the sign of the dividend: -1 with m = 8 gives -1, which becomes 7.
// The divisor m must be positive.
int nonNegativeMod(long long a, int m)
{
    const long long r = a % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// The fractional part of a texture coordinate; 0 for a value that is not finite.
double wrap(double t)
{
    if (!std::isfinite(t))
        return 0.0;
    // Makes the texture repeat: 2.25 gives 0.25 and -0.25 gives 0.75.
    return t - std::floor(t);
}

long long floorToLong(double v)
{
    // The limits lie inside the range of long long, so the conversion is defined for huge values
    // too.
    return static_cast<long long>(std::clamp(std::floor(v), -4.0e18, 4.0e18));
}

// The image is borrowed from the material, and w and h have a meaning only when it is set.
struct Texture {
    const CRGBImage* image = nullptr; // null: paint the display colour
    int w = 0, h = 0;
};

// The image sampled for a triangle: the base image, or a box-filtered level when the texture is
// minified by 4 or more with smoothing on.
Texture pickTexture(CMaterial& material, const TexturedTriangle& t, bool smooth)
{
    Texture tex;
    const CRGBImage* base = material.textureImage.get();
    // A pixel buffer shorter than the image size claims would be read past its end, so such an
    // image counts as no texture.
    if (!base || base->empty() || base->pixels.size() < base->byteCount())
        return tex;
    tex.image = base;
    if (smooth) {
        const double texArea = 0.5 * std::fabs(qvx::cross(t.uv[1] - t.uv[0], t.uv[2] - t.uv[0]));
        const double pixArea = 0.5 * std::fabs(qvx::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
        // Texels per pixel: the area in texture coordinates times the image size, over the area on
        // screen. A triangle without area gets 0 and so keeps the base image.
        const double density = pixArea > 0.0 ? texArea * base->width * base->height / pixArea : 0.0;
        if (std::isfinite(density) && density >= 4.0) {
            // The smaller levels are built when a triangle first needs them, which is why the
            // material is not const here.
            if (!material.boxImages[0])
                material.buildMipmaps();
            // Each level stands for a factor of 4 in area. A density of 5 gives 1.16 - 1, so level
            // 0; a density of 20 gives 2.16 - 1, so level 1.
            int level = static_cast<int>(std::clamp(std::trunc(std::log(density) / std::log(4.0) - 1.0), 0.0, 8.0));
            level = std::min(level, material.boxLevelCount);
            // Falls back to the next finer level that has pixels; if there is none, the base image
            // stays chosen.
            while (level >= 0 && (!material.boxImages[level] || material.boxImages[level]->empty()))
                --level;
            if (level >= 0)
                tex.image = material.boxImages[level].get();
        }
    }
    // Taken after the choice of level, because sample scales the texture coordinates by the size
    // of the image it really reads.
    tex.w = tex.image->width;
    tex.h = tex.image->height;
    return tex;
}

QRgb texel(const Texture& tex, int col, int row)
{
    const std::uint8_t* p = tex.image->pixel(col, row);
    return qRgb(p[0], p[1], p[2]);
}

QRgb sample(const Texture& tex, double u, double v, bool smooth)
{
    const double uf = wrap(u);
    const double vf = wrap(v);
    if (!smooth) {
        // wrap can round up to exactly 1.0 for a tiny negative coordinate. The column would then
        // be w, one past the end, and the modulo takes it back to 0.
        const int col = nonNegativeMod(static_cast<long long>(tex.w * uf), tex.w);
        const int row = nonNegativeMod(static_cast<long long>(tex.h * vf), tex.h);
        return texel(tex, col, row);
    }
    // With w = 4 and u = 0.5, fx is 1.75: column 1 is blended with column 2 at weight 0.75.
    const double fx = (tex.w - 0.5) * uf;
    const double fy = (tex.h - 0.5) * vf;
    const long long ix = floorToLong(fx);
    const long long iy = floorToLong(fy);
    const int n = nonNegativeMod(ix, tex.w);
    const int r = nonNegativeMod(iy, tex.h);
    // The last column and row have no neighbour to blend with, and reading one would leave the
    // image, so the texel is taken as it is.
    if (n == tex.w - 1 || r == tex.h - 1)
        return texel(tex, n, r);
    const double wx = fx - static_cast<double>(ix);
    const double wy = fy - static_cast<double>(iy);
    const std::uint8_t* t00 = tex.image->pixel(n, r);
    const std::uint8_t* t10 = tex.image->pixel(n + 1, r);
    const std::uint8_t* t01 = tex.image->pixel(n, r + 1);
    const std::uint8_t* t11 = tex.image->pixel(n + 1, r + 1);
    int c[3];
    for (int i = 0; i < 3; ++i) {
        // Blends along the two rows first, then between them. Both weights lie from 0 up to 1, so
        // the result stays within a byte.
        const double top = t00[i] + (t10[i] - t00[i]) * wx;
        const double bottom = t01[i] + (t11[i] - t01[i]) * wx;
        c[i] = static_cast<int>(top + (bottom - top) * wy);
    }
    return qRgb(c[0], c[1], c[2]);
}

CMaterial& materialOf(CModel& model, int index)
{
    if (index >= 0 && index < static_cast<int>(model.materials.size()) && model.materials[index])
        return *model.materials[index];
    // An index out of range or an empty entry falls back to the default material, so the caller
    // gets a usable material for any number.
    return model.defaultMaterial;
}

qvx::Vec2 toPixels(const qvx::Vec2& p, double scale, const qvx::Vec2& origin)
{
    return (p - origin) * scale;
}

// Adds the flaps as triangles already in pixels, marked as flaps so that fill can leave them out
// or paint them white.
void appendFlaps(const TKpart& part, double scale, const qvx::Vec2& origin, std::vector<TexturedTriangle>& out)
{
    for (const CPartEdge* record : part.edges) {
        if (record->lineKind != kLineFlapMountain && record->lineKind != kLineFlapValley &&
            record->lineKind != kLineFlapOnly)
            continue;
        const CHalfEdge* h = record->thisSide;
        if (!h || !h->next || !h->face)
            continue;
        FlapOutline flap;
        getEdgeFlapOutline(flap, h, part.origin());
        const qvx::Vec2 S = toPixels(flap.p0, scale, origin);
        const qvx::Vec2 P = toPixels(flap.p1, scale, origin);
        const qvx::Vec2 Q = toPixels(flap.p2, scale, origin);
        const qvx::Vec2 E = toPixels(flap.p3, scale, origin);
        const qvx::Vec2 uvS = uvOf(*h), uvE = uvOf(*h->next);
        const int material = h->face->materialIndex;
        // The outline runs S, P, Q, E with S and E on the edge. When P and Q are less than 2
        // pixels apart the flap is nearly a triangle, and one triangle is enough.
        if (qvx::distance(P, Q) < 2.0) {
            out.push_back({{S, P, E}, {uvS, uvS, uvE}, material, true});
        } else {
            // The outer corners take the texture coordinates of the edge's ends, so the texture
            // along the edge is drawn out across the flap.
            out.push_back({{S, P, Q}, {uvS, uvS, uvE}, material, true});
            out.push_back({{S, Q, E}, {uvS, uvE, uvE}, material, true});
        }
    }
}

} // namespace

// Gathers the document's settings and the global options in one place, so that building and
// filling work from the same values. A document without a pattern counts as not mirrored.
FaceRasterSettings FaceRasterSettings::of(const GFdoc& doc)
{
    FaceRasterSettings s;
    s.bleed = doc.settings.bleed;
    s.drawFlaps = doc.settings.drawFlaps;
    s.faceDisplayTextured = g_faceDrawMode == 0;
    s.flapsWithFaceTexture = bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
    s.smooth = bTextureSmooth;
    s.bleedWidth = iVirtualFlapHeightMM;
    s.mirrored = doc.pattern && doc.pattern->mirrored;
    return s;
}

// Adds the strip outside the boundary edge A to B, where C is the boundary point before A and Z
// the one after B. On a convex corner at B it also adds a fan, which closes the wedge up to the
// next edge's strip.
void appendBleedGeometry(const qvx::Vec2& A, const qvx::Vec2& B, const qvx::Vec2& C, const qvx::Vec2& Z,
                         const qvx::Vec2& uvA, const qvx::Vec2& uvM, const qvx::Vec2& uvB, int material,
                         double width, bool mirrored, std::vector<TexturedTriangle>& out)
{
    // Zero-length sides have no direction: no strip and no fan.
    if ((A - C).squaredLength() <= 0.0 || (B - A).squaredLength() <= 0.0 || (Z - B).squaredLength() <= 0.0)
        return;
    const qvx::Vec2 dp = unit(A - C);
    const qvx::Vec2 d = unit(B - A);
    const qvx::Vec2 dn = unit(Z - B);
    const qvx::Vec2 normal = outwardNormal(d, mirrored) * width;

    qvx::Vec2 offA = normal;
    // At a concave corner the offset follows the line between the two edges' normals. The strip
    // before computes the same vector for its end B, so the two meet without overlapping.
    // Directions (1, 0) then (0, 1) with width 3 give about (-2.1, 2.1).
    if (!((d - dp).length() < 1e-5 || (qvx::cross(dp, d) < 0.0) != mirrored))
        offA = unit(d - dp) * width;
    const bool convexAtB = (qvx::cross(d, dn) < 0.0) != mirrored;
    qvx::Vec2 offB = normal;
    if (!((dn - d).length() < 1e-5 || convexAtB))
        offB = unit(dn - d) * width;

    // The two triangles make up the strip. Its outer corners repeat the texture coordinates of A
    // and B, so the colours at the edge continue outwards.
    out.push_back({{A + offA, A, B}, {uvA, uvA, uvM}, material, false});
    out.push_back({{A + offA, B, B + offB}, {uvA, uvM, uvM}, material, false});

    if (!convexAtB)
        return;
    const double turn = std::atan2(std::fabs(qvx::cross(d, dn)), qvx::dot(d, dn));
    // Splits the turn into equal steps of at most about 30 degrees, at least one: 45 degrees gives
    // 1.5 + 1, so 2 steps of 22.5.
    const int steps = static_cast<int>(turn / (kPi / 6.0) + 1.0);
    const double step = (mirrored ? turn : -turn) / steps;
    const double c = std::cos(step), s = std::sin(step);
    qvx::Vec2 w = normal;
    for (int i = 0; i < steps; ++i) {
        // Rotates the offset by one step. It starts at this edge's normal and ends at the next
        // edge's, where the next strip begins.
        const qvx::Vec2 next{c * w.x - s * w.y, s * w.x + c * w.y};
        out.push_back({{B, B + w, B + next}, {uvB, uvB, uvB}, material, false});
        w = next;
    }
}

void appendBleedCorner(const CHalfEdge& a, const TKpart& part, double width, bool mirrored,
                       std::vector<TexturedTriangle>& out)
{
    // A joined half-edge is a fold inside the part and needs no strip.
    if (a.joined || !a.next || !a.face)
        return;
    // The outline functions take a non-const pointer; the half-edge is just read here.
    CHalfEdge* self = const_cast<CHalfEdge*>(&a);
    const CHalfEdge* b = nextOutlineEdge(self);
    const CHalfEdge* c = prevOutlineEdge(self);
    if (!b || !c || b == &a || c == &a || !b->next)
        return;
    const qvx::Vec2 origin = part.origin();
    // Positions are relative to the part, so its origin is added. The previous edge's start serves
    // as C and the next edge's end as Z.
    appendBleedGeometry(a.pos2D + origin, a.next->pos2D + origin, c->pos2D + origin, b->next->pos2D + origin,
                        uvOf(a), uvOf(*a.next), uvOf(*b), a.face->materialIndex, width, mirrored, out);
}

void appendBleedStrips(const CPattern& pattern, double width, bool mirrored, std::vector<TexturedTriangle>& out)
{
    appendBleedStrips(pattern.parts, width, mirrored, out);
}

// Works in pattern units, the width included; buildFaceTriangles converts the result to pixels.
void appendBleedStrips(const std::vector<TKpart*>& parts, double width, bool mirrored,
                       std::vector<TexturedTriangle>& out)
{
    for (const TKpart* part : parts)
        for (const CFace* face : part->faces)
            for (const CHalfEdge* a : face->corners)
                appendBleedCorner(*a, *part, width, mirrored, out);
}

std::vector<TexturedTriangle> buildFaceTriangles(const CPattern& pattern, const FaceRasterSettings& settings,
                                                 double scale, const qvx::Vec2& origin)
{
    return buildFaceTriangles(pattern.parts, settings, scale, origin);
}

std::vector<TexturedTriangle> buildFaceTriangles(const std::vector<TKpart*>& parts, const FaceRasterSettings& settings,
                                                 double scale, const qvx::Vec2& origin)
{
    std::vector<TexturedTriangle> out;
    if (settings.bleedStrips()) {
        appendBleedStrips(parts, settings.bleedWidth, settings.mirrored, out);
        // Must run while the list holds nothing but strips: flaps and faces are added in pixels
        // already and would be scaled twice.
        for (TexturedTriangle& t : out)
            for (qvx::Vec2& p : t.p)
                p = toPixels(p, scale, origin);
    }
    if (settings.drawFlaps)
        for (const TKpart* part : parts)
            appendFlaps(*part, scale, origin, out);
    for (const TKpart* part : parts)
        for (const CFace* face : part->faces) {
            const std::size_t k = face->corners.size();
            if (k < 3)
                continue;
            const CHalfEdge* c0 = face->corners[0];
            const qvx::Vec2 p0 = toPixels(c0->pos2D + part->origin(), scale, origin);
            // Splits the face into a fan around corner 0: five corners give 0-1-2, 0-2-3 and
            // 0-3-4.
            for (std::size_t i = 1; i + 1 < k; ++i) {
                const CHalfEdge* ci = face->corners[i];
                const CHalfEdge* cj = face->corners[i + 1];
                out.push_back({{p0, toPixels(ci->pos2D + part->origin(), scale, origin),
                                toPixels(cj->pos2D + part->origin(), scale, origin)},
                               {uvOf(*c0), uvOf(*ci), uvOf(*cj)},
                               face->materialIndex,
                               false});
            }
        }
    return out;
}

namespace {

// Edge k of a triangle (corner k to corner k + 1) from its upper end i0 to its lower end i1, and
// the rows from firstRow to lastRow that it crosses (none for an edge within one row).
struct EdgeRows {
    int i0, i1;
    int begin, end; // rows begin .. end, inclusive; empty when begin > end
};

EdgeRows edgeRows(const TexturedTriangle& triangle, int k, int firstRow, int lastRow)
{
    int i0 = k, i1 = (k + 1) % 3;
    if (triangle.p[i1].y < triangle.p[i0].y)
        std::swap(i0, i1);
    const int top = rowOf(triangle.p[i0].y);
    const int bottom = rowOf(triangle.p[i1].y);
    // An edge within one row gives an empty range. This also keeps the scans from dividing by
    // zero, since ends in different rows differ in y.
    if (top == bottom)
        return {i0, i1, 1, 0};
    // Both end rows count before clipping: y from 2.3 to 5.8 gives rows 2 to 5.
    return {i0, i1, std::max(top, firstRow), std::min(bottom, lastRow)};
}

} // namespace

// Widens the row spans by one edge. The spans must start with minX very large and maxX very small,
// and they are complete after all three edges have been scanned.
void scanTriangleEdge(std::vector<RowSpan>& spans, int firstRow, const TexturedTriangle& triangle, int k)
{
    const EdgeRows e = edgeRows(triangle, k, firstRow, firstRow + static_cast<int>(spans.size()) - 1);
    const qvx::Vec2& P0 = triangle.p[e.i0];
    const qvx::Vec2& P1 = triangle.p[e.i1];
    const qvx::Vec2& uv0 = triangle.uv[e.i0];
    const qvx::Vec2& uv1 = triangle.uv[e.i1];
    for (int row = e.begin; row <= e.end; ++row) {
        // The first row can lie above the upper end: with y from 2.3 to 5.8, row 2 gives -0.09,
        // which becomes 0 so that x stays on the edge.
        const double s = std::clamp((row - P0.y) / (P1.y - P0.y), 0.0, 1.0);
        const double x = P0.x + (P1.x - P0.x) * s;
        RowSpan& span = spans[static_cast<std::size_t>(row - firstRow)];
        if (x < span.minX) {
            span.minX = x;
            // The texture coordinates are stored together with the x they belong to, so each end
            // of the span keeps its own pair.
            span.minU = uv0.x + (uv1.x - uv0.x) * s;
            span.minV = uv0.y + (uv1.y - uv0.y) * s;
        }
        if (x > span.maxX) {
            span.maxX = x;
            span.maxU = uv0.x + (uv1.x - uv0.x) * s;
            span.maxV = uv0.y + (uv1.y - uv0.y) * s;
        }
    }
}

namespace {

// scanTriangleEdge without the texture coordinates: the same row bounds, for triangles of one
// colour.
void scanTriangleEdgeX(double* minX, double* maxX, int firstRow, int rows, const TexturedTriangle& triangle, int k)
{
    // Must compute rows and x just as scanTriangleEdge does, or plain and textured triangles of
    // the same shape would cover different pixels.
    const EdgeRows e = edgeRows(triangle, k, firstRow, firstRow + rows - 1);
    const qvx::Vec2& P0 = triangle.p[e.i0];
    const qvx::Vec2& P1 = triangle.p[e.i1];
    for (int row = e.begin; row <= e.end; ++row) {
        const double s = std::clamp((row - P0.y) / (P1.y - P0.y), 0.0, 1.0);
        const double x = P0.x + (P1.x - P0.x) * s;
        const std::size_t r = static_cast<std::size_t>(row - firstRow);
        if (x < minX[r])
            minX[r] = x;
        if (x > maxX[r])
            maxX[r] = x;
    }
}

} // namespace

// The fill writes whole QRgb values, so images of another depth are marked unusable and left
// untouched. The size is read once here and must not change while the filler is in use.
TriangleFiller::TriangleFiller(QImage& image, CModel& model, const FaceRasterSettings& settings)
    : image_(image), model_(model), settings_(settings), width_(image.width()), height_(image.height()),
      usable_(image.depth() == 32 && image.width() > 0 && image.height() > 0)
{
}

void TriangleFiller::fill(const TexturedTriangle& t)
{
    if (!usable_)
        return;
    // With bleed strips on, flaps are not painted.
    if (t.flap && settings_.bleedStrips())
        return;
    bool finite = true;
    for (const qvx::Vec2& p : t.p)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    if (!finite)
        return;
    // A triangle between two pixel rows' centres covers no pixel: nothing to set up.
    int rowStart = rowOf(t.p[0].y + 0.5), rowEnd = rowStart;
    // The rows run from rowStart up to but not including rowEnd: y from 2.3 to 4.6 gives 2 and 5,
    // so rows 2, 3 and 4. Triangles that meet at a level edge therefore do not both paint the same
    // row.
    for (int i = 1; i < 3; ++i) {
        rowStart = std::min(rowStart, rowOf(t.p[i].y + 0.5));
        rowEnd = std::max(rowEnd, rowOf(t.p[i].y + 0.5));
    }
    rowStart = std::max(rowStart, 0);
    rowEnd = std::min(rowEnd, height_);
    if (rowStart >= rowEnd)
        return;

    // Keeps the last material and its plain colour, so a run of triangles with one material looks
    // it up once. The model's materials must stay in place between calls.
    if (material_ == nullptr || t.material != lastMaterial_) {
        material_ = &materialOf(model_, t.material);
        lastMaterial_ = t.material;
        const float* c = material_->displayColour;
        plain_ = qRgb(static_cast<int>(std::clamp(c[0], 0.0f, 1.0f) * 255.0f),
                      static_cast<int>(std::clamp(c[1], 0.0f, 1.0f) * 255.0f),
                      static_cast<int>(std::clamp(c[2], 0.0f, 1.0f) * 255.0f));
    }
    const Texture tex = t.hasSolid ? Texture{} : pickTexture(*material_, t, settings_.smooth);
    const int rows = rowEnd - rowStart;

    // One colour over the whole triangle: only the row bounds are needed.
    const bool flapWhite = t.flap && !settings_.bleed;
    if (t.hasSolid || flapWhite || !tex.image) {
        // A solid colour wins, then white for a flap without bleed, then the material's display
        // colour.
        const QRgb colour = t.hasSolid ? t.solid : flapWhite ? qRgb(255, 255, 255) : plain_;
        minX_.assign(static_cast<std::size_t>(rows), std::numeric_limits<double>::max());
        maxX_.assign(static_cast<std::size_t>(rows), -std::numeric_limits<double>::max());
        for (int k = 0; k < 3; ++k)
            scanTriangleEdgeX(minX_.data(), maxX_.data(), rowStart, rows, t, k);
        for (int row = rowStart; row < rowEnd; ++row) {
            const std::size_t r = static_cast<std::size_t>(row - rowStart);
            const double minX = minX_[r], maxX = maxX_[r];
            // A row that no edge touched still has minX above maxX and is skipped here, as is one
            // with practically no width.
            if (!(minX <= maxX) || maxX - minX < 1e-10)
                continue;
            // Both ends are included: 3.2 to 7.6 gives pixels 3 to 8. A neighbour that starts at
            // 7.6 also begins at 8, so no gap opens between them.
            const int x0 = std::max(rowOf(minX + 0.5), 0);
            const int x1 = std::min(rowOf(maxX + 0.5), width_ - 1);
            QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
            for (int x = x0; x <= x1; ++x)
                line[x] = colour;
        }
        return;
    }

    spans_.assign(static_cast<std::size_t>(rows),
                  RowSpan{std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()});
    for (int k = 0; k < 3; ++k)
        scanTriangleEdge(spans_, rowStart, t, k);
    for (int row = rowStart; row < rowEnd; ++row) {
        const RowSpan& span = spans_[static_cast<std::size_t>(row - rowStart)];
        const double spanWidth = span.maxX - span.minX;
        if (!span.touched() || spanWidth < 1e-10)
            continue;
        const int x0 = std::max(rowOf(span.minX + 0.5), 0);
        const int x1 = std::min(rowOf(span.maxX + 0.5), width_ - 1);
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
        for (int x = x0; x <= x1; ++x) {
            // Rounding can put the first pixel just left of the span, so s may fall slightly
            // outside 0 to 1; sample wraps whatever coordinates result.
            const double s = (x - span.minX) / spanWidth;
            const double u = span.minU + (span.maxU - span.minU) * s;
            const double v = span.minV + (span.maxV - span.minV) * s;
            line[x] = sample(tex, u, v, settings_.smooth);
        }
    }
}

void fillTexturedTriangles(QImage& image, const std::vector<TexturedTriangle>& triangles, CModel& model,
                           const FaceRasterSettings& settings)
{
    // One filler serves the whole list, so its row buffers and the last material are reused.
    TriangleFiller filler(image, model, settings);
    for (const TexturedTriangle& t : triangles)
        filler.fill(t);
}

void drawTexturedFaces(QImage& image, const GFdoc& doc, double scale, const qvx::Vec2& origin)
{
    if (!doc.pattern || !doc.model)
        return;
    const FaceRasterSettings settings = FaceRasterSettings::of(doc);
    const std::vector<TexturedTriangle> triangles = buildFaceTriangles(*doc.pattern, settings, scale, origin);
    // The document is const, but its model is not treated so: filling may build smaller texture
    // levels in its materials.
    fillTexturedTriangles(image, triangles, *doc.model, settings);
}

void drawTexturedFaces(QImage& image, const GFdoc& doc, const std::vector<TKpart*>& parts, double scale,
                       const qvx::Vec2& origin)
{
    // The pattern is required although the parts are passed in, because the settings take the
    // mirrored state from it.
    if (!doc.pattern || !doc.model)
        return;
    const FaceRasterSettings settings = FaceRasterSettings::of(doc);
    const std::vector<TexturedTriangle> triangles = buildFaceTriangles(parts, settings, scale, origin);
    fillTexturedTriangles(image, triangles, *doc.model, settings);
}
