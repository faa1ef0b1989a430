#include "patternview/ui/PatternViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <unordered_map>

#include <QPainter>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/UsedPages.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pictures/ImageCodec.h"
#include "core/records/ParallelRanges.h"
#include "core/records/RecordPool.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/settings/QColorRef.h"
#include "patternview/DeviceMath.h"
#include "patternview/PatternPainter.h"
#include "patternview/PatternRenderer.h"
#include "patternview/PatternViewState.h"
#include "patternview/TextDrawing.h"
#include "patternview/ToolOverlay.h"
#include "platform/Strings.h"

namespace {

constexpr double kDarkGrey = 0.11764706;
// Dashes of one segment beyond this many are not drawn (a damaged dash pattern).
constexpr std::size_t kMaxDashesPerSegment = 100000;

QColor grey(double level, int alpha = 255)
{
    const int v = static_cast<int>(level * 255.0);
    return QColor(v, v, v, alpha);
}

// A line colour of the pattern as the screen shows it: in Dark Mode, where the faces are drawn in
// dark grey rather than in their colours and textures, readable on them and on the dark sheet.
QColor shownLineColour(QRgb c, int alpha)
{
    if (bDarkMode && g_faceDrawMode != 0) {
        return qColorFromColorRef(readableOnDark(colorRefFromQColor(QColor(c))), alpha);
    }
    return QColor(qRed(c), qGreen(c), qBlue(c), alpha);
}

QRgb fromRGBf(const RGBf& c)
{
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return qRgb(byte(c.r), byte(c.g), byte(c.b));
}

// Page millimetres to untruncated client pixels.
struct Xform {
    qvx::Vec2 origin;
    double zoom = 1.0;

    explicit Xform(const PatternViewState& view) : origin(view.pixelOrigin()), zoom(view.zoom) {}
    QPointF operator()(const qvx::Vec2& p) const { return {(p.x - origin.x) * zoom, (p.y - origin.y) * zoom}; }
    QPointF operator()(double x, double y) const { return {(x - origin.x) * zoom, (y - origin.y) * zoom}; }
    // Visible page range.
    double left() const { return origin.x; }
    double top() const { return origin.y; }
    double right(int width) const { return origin.x + width / zoom; }
    double bottom(int height) const { return origin.y + height / zoom; }
};

// Style of a part edge's kind: mountain for 1 and 4, valley for 2 and 5, cut for 0; none (-1)
// for 3, 6 and unknown kinds.
std::int32_t styleOfKind(const DocumentSettings& s, std::int32_t kind)
{
    switch (kind) {
    case kLineCut: return s.cutLineStyle;
    case kLineMountain:
    case kLineFlapMountain: return s.mountainLineStyle;
    case kLineValley:
    case kLineFlapValley: return s.valleyLineStyle;
    default: return -1;
    }
}

// The dashes of S-E in page mm, one after another: the pattern's (dash, gap) pairs taken
// cyclically from S, the last dash cut at E; none when the first dash is under 0.01 mm. Dashes
// of one segment beyond kMaxDashesPerSegment are not made.
class DashRun {
public:
    DashRun(const qvx::Vec2& s, const qvx::Vec2& e, const double pattern[6])
        : s_(s), e_(e), pattern_(pattern), length_(qvx::distance(s, e))
    {
        valid_ = pattern[0] >= 0.01 && length_ > 0.0 && std::isfinite(length_);
        if (valid_)
            u_ = (e - s) / length_;
    }

    // Steps to the next dash (the first one at the first call); false after the last.
    bool next()
    {
        if (!valid_ || last_)
            return false;
        if (count_ > 0)
            at_ += dash_ + gap_;
        if (!(at_ < length_) || count_ >= kMaxDashesPerSegment)
            return false;
        ++count_;
        if (pair_ > 2 || pattern_[2 * pair_] < 0.01)
            pair_ = 0;
        dash_ = pattern_[2 * pair_];
        gap_ = std::max(pattern_[2 * pair_ + 1], 0.0);
        ++pair_;
        last_ = at_ + dash_ >= length_;
        return true;
    }

    double length() const { return length_; }
    // The current dash: its span along the segment (mm from S) and its ends in page mm.
    double from() const { return at_; }
    double to() const { return last_ ? length_ : at_ + dash_; }
    qvx::Vec2 start() const { return s_ + u_ * at_; }
    qvx::Vec2 end() const { return last_ ? e_ : s_ + u_ * (at_ + dash_); }

private:
    qvx::Vec2 s_, e_, u_;
    const double* pattern_;
    double length_;
    double at_ = 0.0, dash_ = 0.0, gap_ = 0.0; // start, length and gap of the current dash
    std::uint32_t pair_ = 0;                   // the pair after the current dash's
    std::size_t count_ = 0;                    // dashes so far, the current one included
    bool valid_ = false, last_ = false;
};

int pointsToPixels(double points, double dpi)
{
    return std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
}

QFont uiFont(double points, double dpi)
{
    QFont font(QString::fromStdString(loadString(158)));
    font.setPixelSize(pointsToPixels(points, dpi));
    return font;
}

// A text centred horizontally on x with its top (or baseline) at y.
void drawCentredText(PatternPainter& p, const QString& text, double x, double y, bool baseline)
{
    const QSizeF size = p.textExtent(text);
    const double top = baseline ? y - p.textAscent() : y;
    p.drawText(QPointF(std::trunc(x - size.width() / 2.0), std::trunc(top)), 0.0, text);
}

QImage makeCornerPicture(int id)
{
    QImage image(kCornerPictureWidth, kCornerPictureHeight, QImage::Format_RGB32);
    image.fill(id == 428 ? QColor(232, 240, 250) : QColor(245, 238, 220));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(110, 110, 110));
    p.drawRect(0, 0, kCornerPictureWidth - 1, kCornerPictureHeight - 1);
    if (id == 428) {
        // A pencil: editing.
        p.setPen(QPen(QColor(40, 70, 140), 3.0));
        p.drawLine(QPointF(52, 19), QPointF(68, 7));
        p.setPen(QPen(QColor(40, 70, 140), 1.0));
        p.drawLine(QPointF(50, 21), QPointF(52, 19));
    } else {
        // A padlock, closed (locked) or open (unlocked).
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 110, 30));
        p.drawRoundedRect(QRectF(52, 12, 18, 11), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(150, 110, 30), 2.0));
        if (id == 429)
            p.drawArc(QRectF(55, 4, 12, 14), 0, 180 * 16);
        else
            p.drawArc(QRectF(63, 2, 12, 14), 0, 180 * 16);
    }
    return image;
}

PainterPen solidPen(const QColor& colour, double width)
{
    PainterPen pen;
    pen.colour = colour;
    pen.width = width;
    return pen;
}

} // namespace

const QImage& cornerPicture(int id)
{
    static const QImage editing = makeCornerPicture(428);
    static const QImage locked = makeCornerPicture(429);
    static const QImage unlocked = makeCornerPicture(430);
    return id == 429 ? locked : id == 430 ? unlocked : editing;
}

// ---- page numbers

std::vector<NumberedPage> visiblePageNumbers(const GFdoc& doc, const PatternViewState& view)
{
    std::vector<NumberedPage> out;
    const SheetGrid g = SheetGrid::of(&doc);
    if (!(g.Wp > 0.0) || !(g.Hp > 0.0) || g.C <= 0 || g.R <= 0)
        return out;
    const Xform x(view);
    // Pages whose centre lies in the client area, clamped to the grid.
    auto range = [](double lo, double hi, double size, int count, long long& first, long long& last) {
        first = static_cast<long long>(std::clamp(std::floor(lo / size - 0.5), 0.0, count - 1.0));
        last = static_cast<long long>(std::clamp(std::ceil(hi / size - 0.5), 0.0, count - 1.0));
    };
    long long c0, c1, r0, r1;
    range(x.left(), x.right(view.clientWidth), g.Wp, g.C, c0, c1);
    range(x.top(), x.bottom(view.clientHeight), g.Hp, g.R, r0, r1);
    auto visible = [&](long long c, long long r) { return c >= c0 && c <= c1 && r >= r0 && r <= r1; };

    if (!bNoPrintBrankPage) {
        for (long long r = r0; r <= r1; ++r)
            for (long long c = c0; c <= c1; ++c)
                out.push_back({static_cast<int>(c), static_cast<int>(r), r * g.C + c + 1});
        return out;
    }
    // Used pages: the pages each element's box reaches (parts: where their outline does).
    std::vector<std::pair<long long, long long>> used; // (row, column)
    const CPattern* pattern = doc.pattern;
    if (!pattern)
        return out;
    auto addBox = [&](const TKelement& e, const TKpart* part) {
        const double fc0 = std::floor(e.x / g.Wp), fc1 = std::floor((e.x + e.width) / g.Wp);
        const double fr0 = std::floor(e.y / g.Hp), fr1 = std::floor((e.y + e.height) / g.Hp);
        if (!(fc1 >= 0.0) || !(fr1 >= 0.0) || !(fc0 <= g.C - 1.0) || !(fr0 <= g.R - 1.0))
            return;
        const long long a0 = static_cast<long long>(std::max(fc0, 0.0)), a1 = static_cast<long long>(std::min(fc1, g.C - 1.0));
        const long long b0 = static_cast<long long>(std::max(fr0, 0.0)), b1 = static_cast<long long>(std::min(fr1, g.R - 1.0));
        for (long long r = b0; r <= b1; ++r)
            for (long long c = a0; c <= a1; ++c) {
                // An element across a huge block of pages (a damaged file) counts only where it is seen.
                if ((a1 - a0 + 1) * (b1 - b0 + 1) > 1000000 && !visible(c, r))
                    continue;
                if (part && !part->touchesRect({c * g.Wp, r * g.Hp}, {(c + 1) * g.Wp, (r + 1) * g.Hp}))
                    continue;
                used.emplace_back(r, c);
            }
    };
    for (const TKpart* part : pattern->parts)
        addBox(*part, part);
    for (const TKstring* t : pattern->texts)
        addBox(*t, nullptr);
    for (const TKimage* i : pattern->imagesBehind)
        addBox(*i, nullptr);
    for (const TKimage* i : pattern->imagesInFront)
        addBox(*i, nullptr);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (std::size_t i = 0; i < used.size(); ++i)
        if (visible(used[i].second, used[i].first))
            out.push_back({static_cast<int>(used[i].second), static_cast<int>(used[i].first),
                           static_cast<long long>(i) + 1});
    return out;
}

// ---- geometry cache

namespace {

std::uint64_t bitsOf(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::uint64_t rotl(std::uint64_t v, int k)
{
    return (v << k) | (v >> (64 - k));
}

// What one part edge shows besides its position: line kind, hidden flag, line and flap colours,
// folded into 64 bits. The words are mixed independently of each other, so the loads of many
// edges can be under way at once. Colours are compared by their colour-table indices, which are
// the same exactly when the colours' bits are.
std::uint64_t edgeLook(const CPartEdge& e)
{
    std::uint64_t k = static_cast<std::uint32_t>(e.lineKind) | (static_cast<std::uint64_t>(e.forcedFlat) << 32);
    const CHalfEdge* h = e.thisSide;
    if (!h)
        return k * 0x9E3779B97F4A7C15ULL;
    k |= std::uint64_t{1} << 40;
    const std::uint64_t a = h->lineColourIndex(), b = h->flapColourIndex();
    return k * 0x9E3779B97F4A7C15ULL + rotl(a * 0xC2B2AE3D27D4EB4FULL, 17) + rotl(b * 0x165667B19E3779F9ULL, 31);
}

// How far the free side P-Q of a flap on the base S-E reaches from the base's line (mm).
double flapHeight(const qvx::Vec2& S, const qvx::Vec2& P, const qvx::Vec2& Q, const qvx::Vec2& E)
{
    const qvx::Vec2 base = E - S;
    const double length = std::hypot(base.x, base.y);
    auto offBase = [&](const qvx::Vec2& q) {
        const qvx::Vec2 d = q - S;
        return length > 0.0 ? std::abs(base.x * d.y - base.y * d.x) / length : std::hypot(d.x, d.y);
    };
    return std::max(offBase(P), offBase(Q));
}

} // namespace

namespace {

// Folds 64-bit words into a hash one after another.
struct HashMix {
    std::uint64_t h = 1469598103934665603ULL;
    void operator()(std::uint64_t bits) { h = (h ^ bits) * 1099511628211ULL; }
    void operator()(double v) { (*this)(bitsOf(v)); }
};

// What one part shows: its box, its counts of faces and edges, and the look of its edges.
std::uint64_t partSignature(const TKpart& part)
{
    HashMix mix;
    mix(part.x);
    mix(part.y);
    mix(part.width);
    mix(part.height);
    mix(std::uint64_t{part.faces.size()});
    mix(std::uint64_t{part.edges.size()});
    // Records lie scattered in memory: the edge records and then their half-edges are fetched
    // some edges ahead of their use.
    constexpr std::size_t kRecordsAhead = 16, kSidesAhead = 8;
    // Line kinds, colours and hidden lines change without moving anything.
    const std::vector<CPartEdge*>& edges = part.edges;
    const std::size_t n = edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kRecordsAhead < n)
            __builtin_prefetch(edges[i + kRecordsAhead]);
        if (i + kSidesAhead < n)
            if (const CHalfEdge* side = edges[i + kSidesAhead]->thisSide) {
                __builtin_prefetch(side->lineColourAddress());
                __builtin_prefetch(side->flapColourAddress());
            }
        mix(edgeLook(*edges[i]));
    }
    return mix.h;
}

// Parts whose signatures are worth a thread of their own.
constexpr std::size_t kPartsPerThread = 256;

} // namespace

std::uint64_t PatternViewDrawing::signatureOf(const GFdoc& doc) const
{
    const CPattern& pattern = *doc.pattern;
    // The parts are read on several threads at once, each part's signature on its own, and the
    // signatures folded in part order: the waits for the scattered records overlap.
    std::vector<std::uint64_t> parts(pattern.parts.size());
    parallelRanges(parts.size(), kPartsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            parts[i] = partSignature(*pattern.parts[i]);
    });
    HashMix mix;
    mix(std::uint64_t{parts.size()});
    mix(std::uint64_t{pattern.mirrored});
    for (std::uint64_t part : parts)
        mix(part);
    const DocumentSettings& s = doc.settings;
    mix(std::uint64_t{s.drawFlaps});
    mix(std::uint64_t{s.bleed});
    mix(std::uint64_t{static_cast<std::uint32_t>(s.cutLineStyle)});
    mix(std::uint64_t{static_cast<std::uint32_t>(s.mountainLineStyle)});
    mix(std::uint64_t{static_cast<std::uint32_t>(s.valleyLineStyle)});
    mix(iVirtualFlapHeightMM);
    return mix.h;
}

bool PatternViewDrawing::geometryCurrent(const GFdoc& doc) const
{
    return geometryValid_ && geometryPattern_ == doc.pattern && signature_ == signatureOf(doc);
}

void PatternViewDrawing::buildGeometry(const GFdoc& doc)
{
    ++geometryBuilds_;
    geometry_ = Geometry{};
    const CPattern& pattern = *doc.pattern;
    const DocumentSettings& s = doc.settings;
    Geometry& g = geometry_;
    // The lists take what they need at once: grown step by step they would hold up to twice that
    // (and three times while they move), which for a dense model is hundreds of bytes a face.
    std::size_t triangles = 0, edges = 0, flaps = 0;
    for (const TKpart* part : pattern.parts) {
        for (const CFace* face : part->faces)
            triangles += face->corners.size() >= 3 ? face->corners.size() - 2 : 0;
        edges += part->edges.size();
        if (s.drawFlaps)
            for (const CPartEdge* e : part->edges)
                flaps += e->lineKind == kLineFlapMountain || e->lineKind == kLineFlapValley || e->lineKind == kLineFlapOnly;
    }
    g.faces.reserve(triangles);
    g.faceOf.reserve(triangles);
    g.flaps.reserve(flaps);
    g.edges.reserve(edges);
    g.parts.reserve(pattern.parts.size());
    for (const TKpart* part : pattern.parts) {
        const qvx::Vec2 o = part->origin();
        Geometry::PartRange range{part, g.faces.size(), 0, g.flaps.size(), 0, g.edges.size(), 0, qRgb(0, 0, 0)};
        for (const CFace* face : part->faces) {
            const std::size_t k = face->corners.size();
            for (std::size_t i = 1; i + 1 < k; ++i) {
                const CHalfEdge* c0 = face->corners[0];
                const CHalfEdge* ci = face->corners[i];
                const CHalfEdge* cj = face->corners[i + 1];
                g.faces.push_back({{c0->pos2D + o, ci->pos2D + o, cj->pos2D + o},
                                   {{float(c0->u), float(c0->v)}, {float(ci->u), float(ci->v)}, {float(cj->u), float(cj->v)}},
                                   face->materialIndex});
                g.faceOf.push_back(face);
            }
        }
        if (s.drawFlaps)
            for (const CPartEdge* e : part->edges) {
                if (e->lineKind != kLineFlapMountain && e->lineKind != kLineFlapValley && e->lineKind != kLineFlapOnly)
                    continue;
                const CHalfEdge* h = e->thisSide;
                if (!h || !h->next || !h->face)
                    continue;
                FlapOutline f;
                getEdgeFlapOutline(f, h, o);
                g.flaps.push_back({part, f.p0, f.p1, f.p2, f.p3, f.openAtStart, f.openAtEnd, fromRGBf(h->flapColour()),
                                   h->face->materialIndex, {h->u, h->v}, {h->next->u, h->next->v},
                                   flapHeight(f.p0, f.p1, f.p2, f.p3)});
            }
        for (const CPartEdge* e : part->edges) {
            const CHalfEdge* h = e->thisSide;
            if (!h || !h->next)
                continue;
            g.edges.push_back({h->pos2D + o, h->next->pos2D + o, e->lineKind, styleOfKind(s, e->lineKind),
                               fromRGBf(h->lineColour()), e->forcedFlat});
        }
        range.facesEnd = g.faces.size();
        range.flapsEnd = g.flaps.size();
        range.edgesEnd = g.edges.size();
        for (std::size_t i = range.edges; i < range.edgesEnd; ++i)
            if (!g.edges[i].hidden && g.edges[i].style >= 0 && g.edges[i].style != 1) {
                range.outline = g.edges[i].colour;
                break;
            }
        g.parts.push_back(range);
    }
    // The strips beyond the outlines only while they are shown (turning them on builds the
    // geometry again): for a hundred thousand parts they would take hundreds of megabytes.
    if (s.bleed)
        appendBleedStrips(pattern, iVirtualFlapHeightMM, pattern.mirrored, g.bleed);
    geometryPattern_ = doc.pattern;
    signature_ = signatureOf(doc);
    geometryValid_ = true;
}

std::size_t PatternViewDrawing::cacheBytes() const
{
    auto held = [](const auto& list) { return list.capacity() * sizeof(list[0]); };
    const Geometry& g = geometry_;
    std::size_t bytes = held(g.faces) + held(g.faceOf) + held(g.bleed) + held(g.flaps) +
                        held(g.edges) + held(g.parts);
    const ScreenPlan& p = plan_;
    bytes += held(p.faces) + held(p.flaps) + held(p.edges) + held(p.boxes) + held(p.boxColours);
    for (const auto& [material, picture] : imageCache_)
        bytes += static_cast<std::size_t>(picture.sizeInBytes());
    return bytes;
}

// ---- layers

void PatternViewDrawing::planScreen(double zoom)
{
    ++screenPlans_;
    const Geometry& g = geometry_;
    ScreenPlan& plan = plan_;
    for (std::vector<Span>* spans : {&plan.faces, &plan.flaps, &plan.edges})
        spans->clear();
    plan.boxes.clear();
    plan.boxColours.clear();
    plan.zoom = zoom;
    plan.builtFor = geometryBuilds_;
    // Consecutive parts seen at a size that matters make one run of each list.
    auto extend = [](std::vector<Span>& spans, std::size_t begin, std::size_t end) {
        if (begin == end)
            return;
        if (!spans.empty() && spans.back().end == begin)
            spans.back().end = end;
        else
            spans.push_back({begin, end});
    };
    for (const Geometry::PartRange& r : g.parts) {
        const TKpart& part = *r.part;
        if (part.width * zoom < kTinyPartPixels && part.height * zoom < kTinyPartPixels) {
            plan.boxes.emplace_back(part.x, part.y, part.width, part.height);
            plan.boxColours.push_back(r.outline);
            continue;
        }
        extend(plan.faces, r.faces, r.facesEnd);
        extend(plan.flaps, r.flaps, r.flapsEnd);
        extend(plan.edges, r.edges, r.edgesEnd);
    }
}

void PatternViewDrawing::drawBackground(PatternPainter& p, const PatternViewState& view)
{
    const int w = view.clientWidth, h = view.clientHeight;
    if (bDarkMode) {
        p.fillRect(QRectF(0, 0, w, h), grey(kDarkGrey));
        return;
    }
    // Vertical gradient, grey 0.8 at the top to 0.5 at the bottom.
    for (int y = 0; y < h; ++y) {
        const double t = (y + 0.5) / h;
        p.fillRect(QRectF(0, y, w, 1), grey(0.8 + (0.5 - 0.8) * t));
    }
}

void PatternViewDrawing::drawSheetGrid(PatternPainter& p, const PatternViewState& view)
{
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    const Xform x(view);
    p.setAntialiasing(false);
    const QPointF tl = x(-g.ms, -g.mt);
    const QPointF br = x(-g.ms + g.Wg, -g.mt + g.Hg);
    const QRectF sheet(tl, br);
    p.fillRect(sheet.translated(3.0, 3.0), Qt::black);
    p.fillRect(sheet, bDarkMode ? grey(kDarkGrey) : QColor(Qt::white));
    p.setPen(solidPen(bDarkMode ? grey(0.8) : QColor(Qt::black), 1.0));
    p.drawPath({tl, QPointF(tl.x(), br.y()), br, QPointF(br.x(), tl.y())}, true);

    const double totalW = g.C * g.Wp, totalH = g.R * g.Hp;
    const double visL = std::max(0.0, x.left()), visR = std::min(totalW, x.right(view.clientWidth));
    const double visT = std::max(0.0, x.top()), visB = std::min(totalH, x.bottom(view.clientHeight));
    if (visL > visR || visT > visB)
        return;
    const double lineTop = std::max(0.0, x.top() - 1.0 / view.zoom);
    const double lineBottom = std::min(totalH, x.bottom(view.clientHeight) + 1.0 / view.zoom);
    const double lineLeft = std::max(0.0, x.left() - 1.0 / view.zoom);
    const double lineRight = std::min(totalW, x.right(view.clientWidth) + 1.0 / view.zoom);

    // Grid: lines at k g over the printable areas, only visible ones and only while 2 px apart.
    const double gs = dGridSizeMM;
    if (g_showGrid && gs > 0.0 && gs * view.zoom >= 2.0) {
        std::vector<QLineF> lines;
        for (double k = std::max(1.0, std::floor(visL / gs)); k * gs < totalW && k * gs <= visR; k += 1.0)
            lines.emplace_back(x(k * gs, lineTop), x(k * gs, lineBottom));
        for (double k = std::max(1.0, std::floor(visT / gs)); k * gs < totalH && k * gs <= visB; k += 1.0)
            lines.emplace_back(x(lineLeft, k * gs), x(lineRight, k * gs));
        p.setPen(solidPen(grey(0.8), 1.0));
        p.drawLines(lines);
    }

    // Page borders, dotted (4 on, 4 off), white under them while the grid shows.
    std::vector<QLineF> borders;
    if (g.Wp > 0.0 && g.Hp > 0.0) {
        const double i0 = std::max(0.0, std::floor(visL / g.Wp)), i1 = std::min<double>(g.C, std::ceil(visR / g.Wp));
        for (double i = i0; i <= i1; i += 1.0)
            borders.emplace_back(x(i * g.Wp, lineTop), x(i * g.Wp, lineBottom));
        const double j0 = std::max(0.0, std::floor(visT / g.Hp)), j1 = std::min<double>(g.R, std::ceil(visB / g.Hp));
        for (double j = j0; j <= j1; j += 1.0)
            borders.emplace_back(x(lineLeft, j * g.Hp), x(lineRight, j * g.Hp));
    }
    if (g_showGrid) {
        p.setPen(solidPen(Qt::white, 1.0));
        p.drawLines(borders);
    }
    PainterPen dotted = solidPen(grey(0.6), 1.0);
    dotted.dashes = {4.0, 4.0};
    p.setPen(dotted);
    p.drawLines(borders);
}

void PatternViewDrawing::drawRegistrationMarks(PatternPainter& p, const PatternViewState& view)
{
    const GFdoc* doc = g_pGFdoc;
    const SheetGrid g = SheetGrid::of(doc);
    if (!(g.Wp > 0.0) || !(g.Hp > 0.0))
        return;
    CPaper fallback;
    const CPaper& paper = doc ? doc->settings.paper : fallback;
    RegistrationMarks marks;
    marks.build(paper.getPaperWidth(), paper.getPaperHeight());
    const Xform x(view);
    const double c0 = std::max(0.0, std::floor(x.left() / g.Wp) - 1.0);
    const double c1 = std::min(g.C - 1.0, std::floor(x.right(view.clientWidth) / g.Wp) + 1.0);
    const double r0 = std::max(0.0, std::floor(x.top() / g.Hp) - 1.0);
    const double r1 = std::min(g.R - 1.0, std::floor(x.bottom(view.clientHeight) / g.Hp) + 1.0);
    p.setAntialiasing(false);
    // Near black on the white sheet; on Dark Mode's dark sheet the marks are drawn light.
    const QColor ink = bDarkMode ? grey(0.85) : grey(0.1);
    p.setPen(solidPen(ink, 2.0));
    for (double r = r0; r <= r1; r += 1.0)
        for (double c = c0; c <= c1; c += 1.0) {
            const double ox = c * g.Wp - g.ms, oy = r * g.Hp - g.mt;
            if (marks.hasSquare) {
                const double s = marks.squareSize;
                p.fillPolygon({x(ox + marks.squareX, oy + marks.squareY), x(ox + marks.squareX, oy + marks.squareY + s),
                               x(ox + marks.squareX + s, oy + marks.squareY + s), x(ox + marks.squareX + s, oy + marks.squareY)},
                              ink);
            }
            for (const CornerMark& m : marks.cornerMarks)
                p.drawPath({x(ox + m.points[0].x, oy + m.points[0].y), x(ox + m.points[1].x, oy + m.points[1].y),
                            x(ox + m.points[2].x, oy + m.points[2].y)},
                           false);
        }
}

void PatternViewDrawing::drawGuides(PatternPainter& p, const PatternViewState& view)
{
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    const Xform x(view);
    p.setAntialiasing(false);
    p.setPen(solidPen(QColor(51, 153, 51), 2.0));
    p.drawLines({QLineF(x(g_guideLinePos.x, 0.0), x(g_guideLinePos.x, g.R * g.Hp)),
                 QLineF(x(0.0, g_guideLinePos.y), x(g.C * g.Wp, g_guideLinePos.y))});
}

void PatternViewDrawing::drawImages(PatternPainter& p, const PatternViewState& view, const std::vector<TKimage*>& images)
{
    const Xform x(view);
    p.setSmoothImages(bTextureSmooth);
    for (const TKimage* image : images) {
        const QRectF target(x(image->x, image->y), x(image->x + image->width, image->y + image->height));
        const CMaterial* material = image->material;
        if (!material)
            continue;
        auto it = imageCache_.find(material);
        if (it == imageCache_.end()) {
            QImage picture;
            if (material->textureImage && !material->textureImage->empty())
                picture = createBitmapFromRGB(*material->textureImage);
            it = imageCache_.emplace(material, picture).first;
        }
        if (it->second.isNull()) {
            const float* c = material->displayColour;
            p.fillRect(target, QColor::fromRgbF(std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f),
                                                std::clamp(c[2], 0.0f, 1.0f)));
        } else {
            p.drawImage(target, it->second);
        }
    }
}

void PatternViewDrawing::drawPattern(PatternPainter& p, const PatternViewState& view, const GFdoc& doc)
{
    const CPattern& pattern = *doc.pattern;
    const DocumentSettings& s = doc.settings;
    if (view.patternRevision != geometryRevision_) {
        geometryRevision_ = view.patternRevision;
        geometryValid_ = false;
    }
    if (!geometryCurrent(doc))
        buildGeometry(doc);
    if (plan_.zoom != view.zoom || plan_.builtFor != geometryBuilds_)
        planScreen(view.zoom);
    const Geometry& g = geometry_;
    const ScreenPlan& plan = plan_;
    const Xform x(view);
    const bool textured = g_faceDrawMode == 0;
    const bool paintFlaps = bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
    const bool bleedStrips = s.bleed && textured && !paintFlaps && !g_foldLineEmphasis;
    CModel* model = doc.model;
    FaceRasterSettings raster = FaceRasterSettings::of(doc);
    raster.bleed = true; // no flap triangles pass through the rasteriser here

    auto toPixels = [&x](TexturedTriangle t) {
        for (qvx::Vec2& q : t.p) {
            const QPointF px = x(q);
            q = {px.x(), px.y()};
        }
        return t;
    };
    // A cached face triangle, widened as it is mapped.
    auto faceToPixels = [&x](const FaceTriangle& f) {
        TexturedTriangle t;
        for (int k = 0; k < 3; ++k) {
            const QPointF px = x(f.p[k]);
            t.p[k] = {px.x(), px.y()};
            t.uv[k] = {f.uv[k][0], f.uv[k][1]};
        }
        t.material = f.material;
        return t;
    };

    // Only what reaches the client area is handed on (the margin covers the widest pen); the
    // rest would put no pixel on the screen.
    constexpr double kMargin = 4.0;
    const double clientRight = view.clientWidth + kMargin, clientBottom = view.clientHeight + kMargin;
    const bool clientKnown = view.clientWidth > 0 && view.clientHeight > 0;
    // `spare` pixels more around the client area keep whatever the test without them keeps.
    auto offScreen = [&](std::initializer_list<QPointF> points, double spare = 0.0) {
        if (!clientKnown)
            return false;
        bool left = true, right = true, above = true, below = true;
        for (const QPointF& q : points) {
            left = left && q.x() < -kMargin - spare;
            right = right && q.x() > clientRight + spare;
            above = above && q.y() < -kMargin - spare;
            below = below && q.y() > clientBottom + spare;
        }
        return left || right || above || below;
    };
    auto triangleOffScreen = [&](const TexturedTriangle& t) {
        return offScreen({{t.p[0].x, t.p[0].y}, {t.p[1].x, t.p[1].y}, {t.p[2].x, t.p[2].y}});
    };

    drawImages(p, view, pattern.imagesBehind);

    // Bleed strips.
    if (bleedStrips && model && !g.bleed.empty()) {
        std::vector<TexturedTriangle> strips;
        strips.reserve(g.bleed.size());
        for (const TexturedTriangle& t : g.bleed)
            if (TexturedTriangle px = toPixels(t); !triangleOffScreen(px))
                strips.push_back(px);
        p.paintPixels([&](QImage& pixels) { fillTexturedTriangles(pixels, strips, *model, raster); });
    }

    // Flaps.
    const int edgeAlpha = (bApplyTransparencyToEdgeDraw && bLineAlpha) ? lineAlphaByte() : 255;
    if (s.drawFlaps && !g.flaps.empty()) {
        const bool texturedFlaps = s.bleed && textured && paintFlaps;
        if (texturedFlaps && model) {
            std::vector<TexturedTriangle> tris;
            for (const Span& span : plan.flaps)
                for (std::size_t i = span.begin; i < span.end; ++i) {
                    const FlapQuad& f = g.flaps[i];
                    if (g_checkOverlaps && f.part->overlapping)
                        continue;
                    if (offScreen({x(f.S), x(f.E), x(f.Q), x(f.P)}))
                        continue;
                    tris.push_back(toPixels({{f.S, f.E, f.Q}, {f.uvS, f.uvE, f.uvE}, f.material, false}));
                    tris.push_back(toPixels({{f.S, f.Q, f.P}, {f.uvS, f.uvE, f.uvS}, f.material, false}));
                }
            p.paintPixels([&](QImage& pixels) { fillTexturedTriangles(pixels, tris, *model, raster); });
        }
        p.setAntialiasing(true);
        // Consecutive flaps of one fill colour go to the painter as one batch, in order.
        std::vector<QPointF> quads;
        std::vector<std::size_t> quadStarts;
        QColor quadsColour;
        auto flushQuads = [&] {
            if (!quadStarts.empty())
                p.fillPolygons(quads, quadStarts, quadsColour);
            quads.clear();
            quadStarts.clear();
        };
        // Likewise the flaps drawn as their boxes.
        std::vector<QRectF> dots;
        QColor dotsColour;
        auto flushDots = [&] {
            if (!dots.empty())
                p.fillRects(dots, dotsColour);
            dots.clear();
        };
        const QColor overlapFill(255, 0, 0);
        const QColor normalFill = (bleedStrips || texturedFlaps) ? grey(0.8, 127)
                                  : g_foldLineEmphasis           ? QColor(Qt::white)
                                                                 : grey(0.9);
        for (const Span& span : plan.flaps)
            for (std::size_t i = span.begin; i < span.end; ++i) {
                const FlapQuad& f = g.flaps[i];
                const QPointF S = x(f.S), E = x(f.E), Q = x(f.Q), P = x(f.P);
                if (offScreen({S, E, Q, P}))
                    continue;
                const QColor& fill = (g_checkOverlaps && f.part->overlapping) ? overlapFill : normalFill;
                if (f.height * view.zoom < kTinyPartPixels) {
                    // A flap whose free side stays within a pixel of its base is its box.
                    flushQuads();
                    if (!dots.empty() && fill != dotsColour)
                        flushDots();
                    dotsColour = fill;
                    const QPointF a = x(qvx::Vec2{std::min({f.S.x, f.P.x, f.Q.x, f.E.x}), std::min({f.S.y, f.P.y, f.Q.y, f.E.y})});
                    const QPointF b = x(qvx::Vec2{std::max({f.S.x, f.P.x, f.Q.x, f.E.x}), std::max({f.S.y, f.P.y, f.Q.y, f.E.y})});
                    dots.emplace_back(a, b);
                } else {
                    flushDots();
                    if (!quadStarts.empty() && fill != quadsColour)
                        flushQuads();
                    quadsColour = fill;
                    quadStarts.push_back(quads.size());
                    quads.insert(quads.end(), {S, E, Q, P});
                }
            }
        flushQuads();
        flushDots();
        // The sides, one pen for each run of flaps of the same colour.
        std::vector<QLineF> sides;
        QRgb sidesColour = 0;
        auto flushSides = [&] {
            if (sides.empty())
                return;
            p.setPen(solidPen(shownLineColour(sidesColour, edgeAlpha), 1.0));
            p.drawLines(sides);
            sides.clear();
        };
        for (const Span& span : plan.flaps)
            for (std::size_t i = span.begin; i < span.end; ++i) {
                const FlapQuad& f = g.flaps[i];
                if (offScreen({x(f.S), x(f.E), x(f.Q), x(f.P)}))
                    continue;
                if (f.colour != sidesColour)
                    flushSides();
                sidesColour = f.colour;
                if (f.openAtStart)
                    sides.emplace_back(x(f.S), x(f.P));
                if (qvx::distance(f.P, f.Q) > 0.001)
                    sides.emplace_back(x(f.P), x(f.Q));
                if (f.openAtEnd)
                    sides.emplace_back(x(f.Q), x(f.E));
            }
        flushSides();
    }

    // Faces.
    if (model && !g.faces.empty()) {
        const QRgb mark = qColorFromColorRef(getDisplayColor(9)).rgb();
        const QRgb plain = bDarkMode ? grey(0.3).rgb() : qRgb(255, 255, 255);
        // Each triangle goes to the rasteriser as soon as it is mapped: no copy of the list.
        p.paintPixels([&](QImage& pixels) {
            TriangleFiller filler(pixels, *model, raster);
            // The face records lie scattered in memory: their picked flags are fetched ahead.
            constexpr std::size_t kAhead = 32;
            for (const Span& span : plan.faces)
                for (std::size_t i = span.begin; i < span.end; ++i) {
                    if (i + kAhead < span.end)
                        __builtin_prefetch(&g.faceOf[i + kAhead]->highlighted);
                    TexturedTriangle t = faceToPixels(g.faces[i]);
                    if (triangleOffScreen(t))
                        continue;
                    if (g.faceOf[i]->highlighted || (g_checkOverlaps && g.faceOf[i]->part->overlapping)) {
                        t.hasSolid = true;
                        t.solid = mark;
                    } else if (!textured) {
                        t.hasSolid = true;
                        t.solid = plain;
                    }
                    filler.fill(t);
                }
        });
    }

    // Fold-emphasis wash over the faces.
    if (g_foldLineEmphasis && textured) {
        const bool skipSelected = g_editMode == 6 || viewerMode;
        for (const Span& span : plan.faces)
            for (std::size_t i = span.begin; i < span.end; ++i) {
                if (skipSelected && g.faceOf[i]->part->selected)
                    continue;
                const FaceTriangle& t = g.faces[i];
                if (offScreen({x(t.p[0]), x(t.p[1]), x(t.p[2])}))
                    continue;
                p.fillPolygon({x(t.p[0]), x(t.p[1]), x(t.p[2])}, QColor(255, 255, 255, 128));
            }
    }

    // Edge lines, grouped by colour, each colour's solid lines before its dashes; white underlay
    // first. The lines of a colour are kept as their places in the geometry, and a dashed line's
    // dashes are made while they are drawn, from its first dash on the screen to its last: what
    // goes to the painter is made in batches as it is drawn, never a list of every line.
    p.setAntialiasing(true);
    // A dashed line is kept as where its dashes reach the screen; its dashes are made again when
    // they are drawn (a dash run is several times the size of this for every line on the screen).
    struct DashedFrom {
        std::size_t line;      // in g.edges
        double until;          // no dash beginning after this is on the screen
        std::uint32_t skipped; // dashes before its first one on the screen
    };
    struct ColourLines {
        std::vector<std::size_t> solid; // in g.edges
        std::vector<DashedFrom> dashed;
    };
    std::unordered_map<QRgb, ColourLines> lines;
    // Lines go to the painter in batches of a multiple of 16 lines, the size of the painter's
    // own batches of a line list, so that they are drawn as one list would be.
    constexpr std::size_t kLineBatch = 16 * 1024;
    auto handOnWhenFull = [&p](std::vector<QLineF>& list) {
        if (list.size() < kLineBatch)
            return;
        p.drawLines(list);
        list.clear();
    };
    std::vector<QLineF> underlay;
    bool underlayPen = false;
    // Lines of one colour mostly come in long runs: the colour's lists are looked up once a run.
    QRgb runColour = 0;
    ColourLines* run = nullptr;
    auto colourLines = [&](QRgb colour) -> ColourLines& {
        if (run == nullptr || colour != runColour) {
            run = &lines[colour];
            runColour = colour;
        }
        return *run;
    };
    auto dashPattern = [&s](const EdgeSegment& e) { return e.style == 2 ? s.valleyDash : s.mountainDash; };
    // A pixel to spare keeps every dash that the test of its own two ends keeps, whatever the
    // rounding of the points along a line.
    constexpr double kSpare = 1.0;
    // The stretch of a line (mm from its start) that can reach the client area: a dash ending
    // before `from` or beginning after `to` lies beyond one side of it and its margin.
    struct Stretch {
        double from, to;
    };
    auto shownStretch = [&](const QPointF& a, const QPointF& b, double length) {
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        Stretch w{-kInfinity, kInfinity};
        // One pixel axis: c(t) = c0 + d t along the line, within [low, high] on the screen.
        auto within = [&](double c0, double c1, double low, double high) {
            const double d = (c1 - c0) / length;
            if (d > 0.0) {
                w.from = std::max(w.from, (low - c0) / d);
                w.to = std::min(w.to, (high - c0) / d);
            } else if (d < 0.0) {
                w.from = std::max(w.from, (high - c0) / d);
                w.to = std::min(w.to, (low - c0) / d);
            } else if (!(c0 >= low && c0 <= high)) {
                w.to = -kInfinity;
            }
        };
        // Both ends on the screen: the whole line.
        auto inside = [&](const QPointF& q) {
            return q.x() >= -kMargin && q.x() <= clientRight && q.y() >= -kMargin && q.y() <= clientBottom;
        };
        if (!clientKnown || (inside(a) && inside(b)))
            return w;
        within(a.x(), b.x(), -kMargin - kSpare, clientRight + kSpare);
        within(a.y(), b.y(), -kMargin - kSpare, clientBottom + kSpare);
        return w;
    };
    std::vector<std::size_t> dashedLines; // that may reach the screen
    for (const Span& span : plan.edges)
        for (std::size_t i = span.begin; i < span.end; ++i) {
            const EdgeSegment& e = g.edges[i];
            if (e.hidden || e.style < 0 || e.style == 1)
                continue;
            const QPointF a = x(e.a), b = x(e.b);
            if (e.style == 0) {
                if (!offScreen({a, b}))
                    colourLines(e.colour).solid.push_back(i);
                continue;
            }
            if (s.drawWhiteLineBefore && !offScreen({a, b})) {
                // Nothing else is drawn before the colours' lines: the underlay goes as it comes.
                underlay.emplace_back(a, b);
                if (underlay.size() == kLineBatch && !underlayPen) {
                    p.setPen(solidPen(Qt::white, 1.0));
                    underlayPen = true;
                }
                handOnWhenFull(underlay);
            }
            if ((e.style == 2 || e.style == 3) && !offScreen({a, b}, kSpare))
                dashedLines.push_back(i);
        }
    for (std::size_t i : dashedLines) {
        const EdgeSegment& e = g.edges[i];
        DashRun dashes(e.a, e.b, dashPattern(e));
        const Stretch w = shownStretch(x(e.a), x(e.b), dashes.length());
        for (std::uint32_t skipped = 0; dashes.next(); ++skipped) {
            if (dashes.from() > w.to)
                break;
            if (dashes.to() < w.from || offScreen({x(dashes.start()), x(dashes.end())}))
                continue;
            colourLines(e.colour).dashed.push_back({i, w.to, skipped});
            break;
        }
    }
    if (!underlay.empty()) {
        if (!underlayPen)
            p.setPen(solidPen(Qt::white, 1.0));
        p.drawLines(underlay);
    }
    std::vector<QLineF> batch = std::move(underlay);
    for (auto& [colour, group] : lines) {
        p.setPen(solidPen(shownLineColour(colour, edgeAlpha), 1.0));
        batch.clear();
        for (std::size_t i : group.solid) {
            const EdgeSegment& e = g.edges[i];
            batch.emplace_back(x(e.a), x(e.b));
            handOnWhenFull(batch);
        }
        for (const DashedFrom& d : group.dashed) {
            const EdgeSegment& e = g.edges[d.line];
            DashRun dashes(e.a, e.b, dashPattern(e));
            for (std::uint32_t k = 0; k <= d.skipped; ++k)
                dashes.next();
            do {
                const QPointF a = x(dashes.start()), b = x(dashes.end());
                if (offScreen({a, b}))
                    continue;
                batch.emplace_back(a, b);
                handOnWhenFull(batch);
            } while (dashes.next() && dashes.from() <= d.until);
        }
        p.drawLines(batch);
    }

    // Parts below a pixel: each its box, in the colour of its outline.
    if (!plan.boxes.empty())
        p.setAntialiasing(false);
    for (std::size_t i = 0; i < plan.boxes.size(); ++i) {
        const QRectF& b = plan.boxes[i];
        const QPointF a = x(qvx::Vec2{b.left(), b.top()}), c = x(qvx::Vec2{b.right(), b.bottom()});
        if (offScreen({a, c}))
            continue;
        p.fillRect(QRectF(a, c), shownLineColour(plan.boxColours[i], edgeAlpha));
    }
    if (!plan.boxes.empty())
        p.setAntialiasing(true);

    // Emphasis lines.
    if (g_foldLineEmphasis) {
        std::vector<QLineF> mountain, valley;
        for (const Span& span : plan.edges)
            for (std::size_t i = span.begin; i < span.end; ++i) {
                const EdgeSegment& e = g.edges[i];
                if (e.kind == kLineMountain || e.kind == kLineFlapMountain)
                    mountain.emplace_back(x(e.a), x(e.b));
                else if (e.kind == kLineValley || e.kind == kLineFlapValley)
                    valley.emplace_back(x(e.a), x(e.b));
            }
        p.setPen(solidPen(qColorFromColorRef(getDisplayColor(1), 128), 3.0));
        p.drawLines(mountain);
        p.setPen(solidPen(qColorFromColorRef(getDisplayColor(2), 128), 3.0));
        p.drawLines(valley);
    }

    // Rotation arm.
    const ViewInteractionState& is = view.interaction;
    if (is.rotationElement && is.rotationArmShown) {
        p.setPen(solidPen(qColorFromColorRef(getDisplayColor(9)), 2.0));
        p.drawLine(x(is.rotationPivot), x(is.rotationArmEnd));
    }

    // Faces of the material selected in the texture window.
    if (model && model->highlightMaterial) {
        p.setPen(solidPen(QColor(255, 255, 0), 3.0));
        PainterPen whitePen = solidPen(Qt::white, 3.0);
        for (const TKpart* part : pattern.parts)
            for (const CFace* face : part->faces) {
                if (&model->faceMaterial(*face) != model->highlightMaterial)
                    continue;
                std::vector<QPointF> loop;
                bool allZero = true;
                for (const CHalfEdge* c : face->corners) {
                    loop.push_back(x(c->pos2D + part->origin()));
                    allZero = allZero && c->u == 0.0 && c->v == 0.0;
                }
                p.setPen(allZero ? whitePen : solidPen(QColor(255, 255, 0), 3.0));
                p.drawPath(loop, true);
            }
    }

    drawImages(p, view, pattern.imagesInFront);
}

void PatternViewDrawing::drawPartNames(PatternPainter& p, const PatternViewState& view, const CPattern& pattern)
{
    p.setFont(uiFont(10, p.dpiY()));
    p.setTextColour(Qt::black);
    p.setAntialiasing(false);
    p.setPen(solidPen(QColor(0x80, 0x80, 0x00), 1.0));
    for (const TKpart* part : pattern.parts) {
        const QPoint at = view.pageToScreen(part->centre());
        const QString name = QString::fromStdString(part->label.empty() ? part->name : part->label);
        const QSizeF size = p.textExtent(name);
        const int w = static_cast<int>(std::ceil(size.width())), h = static_cast<int>(std::ceil(size.height()));
        const QRectF box(QPointF(at.x() - w / 2 - 3, at.y() - 3), QPointF(at.x() + w / 2 + 3, at.y() + h + 3));
        p.fillRect(box, Qt::white);
        p.drawPath({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()}, true);
        drawCentredText(p, name, at.x(), at.y(), false);
    }
}

void PatternViewDrawing::drawPageNumbers(PatternPainter& p, const PatternViewState& view, const GFdoc& doc)
{
    const SheetGrid g = SheetGrid::of(&doc);
    p.setFont(uiFont(14, p.dpiY()));
    p.setTextColour(QColor(0, 0, 255));
    for (const NumberedPage& page : visiblePageNumbers(doc, view)) {
        const QString text = QString::fromStdString(formatMessage(" p.%d ", {page.number}));
        const QPoint at = view.pageToScreen({(page.column + 0.5) * g.Wp, (page.row + 0.5) * g.Hp});
        const QSizeF size = p.textExtent(text);
        const double left = std::trunc(at.x() - size.width() / 2.0);
        p.fillRect(QRectF(left, at.y(), size.width(), size.height()), Qt::white);
        p.drawText(QPointF(left, at.y()), 0.0, text);
    }
}

void PatternViewDrawing::drawSelectionBox(PatternPainter& p, const PatternViewState& view, const TKelement& element)
{
    const QPoint a = view.pageToScreen({element.x, element.y});
    const QPoint b = view.pageToScreen({element.x + element.width, element.y + element.height});
    p.drawPath({QPointF(a.x(), a.y()), QPointF(a.x(), b.y()), QPointF(b.x(), b.y()), QPointF(b.x(), a.y())}, true);
    if (g_editMode == 1 && (element.kind == kElementPart || element.kind == kElementGroup) && !viewerMode &&
        !view.interaction.rotationElement) {
        const int cx = (a.x() + b.x()) / 2;
        const int top = a.y();
        const PainterPen previous = solidPen(qColorFromColorRef(getDisplayColor(9)), 1.0);
        p.setPen(solidPen(Qt::black, 1.0));
        p.drawLine(QPointF(cx, top - 10), QPointF(cx, top));
        drawCornerCircle(p, QPoint(cx, top - 10), QColor(0, 255, 0), Qt::black);
        p.setPen(previous);
    }
}

void PatternViewDrawing::drawEditingOverlay(PatternPainter& p, PatternViewState& view, const GFdoc& doc)
{
    p.setAntialiasing(false);
    p.drawImage(QRectF(view.clientWidth - kCornerPictureWidth, 0, kCornerPictureWidth, kCornerPictureHeight),
                cornerPicture(428));
    const QColor mark = qColorFromColorRef(getDisplayColor(9));
    const PainterPen markPen = solidPen(mark, 1.0);
    if (doc.pattern) {
        p.setPen(markPen);
        for (const TKelement* e : doc.selection) {
            p.setPen(markPen);
            drawSelectionBox(p, view, *e);
        }
        if (g_editMode == 1) {
            if (doc.selection.size() == 1 && doc.selection[0]->kind == kElementImage) {
                const TKelement& e = *doc.selection[0];
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) {
                        if (i == 1 && j == 1)
                            continue;
                        const QPoint c = view.pageToScreen({e.x + i * e.width * 0.5, e.y + j * e.height * 0.5});
                        const QRectF handle(QPointF(c.x() - 2, c.y() - 2), QPointF(c.x() + 3, c.y() + 3));
                        if (i == 1 || j == 1) {
                            p.fillRect(handle, mark);
                        } else {
                            p.fillRect(handle, Qt::white);
                            p.setPen(markPen);
                            p.drawPath({handle.topLeft(), handle.topRight(), handle.bottomRight(), handle.bottomLeft()},
                                       true);
                        }
                    }
            }
            for (const TKelement* e : view.interaction.highlightElements) {
                p.setPen(markPen);
                drawSelectionBox(p, view, *e);
            }
        }
        if (view.currentTool && g_editMode != 5) {
            p.setPen(markPen);
            p.setAntialiasing(true);
            view.currentTool->drawOverlay(p);
            p.setAntialiasing(false);
        }
    }
    if (view.interaction.rubberBandActive) {
        PainterPen dotted = solidPen(Qt::black, 1.0);
        dotted.dashes = {1.0, 1.0};
        p.setPen(dotted);
        const QPointF a = view.interaction.buttonDownPoint, b = view.interaction.lastMousePoint;
        p.drawPath({a, QPointF(a.x(), b.y()), b, QPointF(b.x(), a.y())}, true);
    }
}

void PatternViewDrawing::drawViewerOverlay(PatternPainter& p, PatternViewState& view, const GFdoc& doc)
{
    p.setAntialiasing(false);
    p.drawImage(QRectF(view.clientWidth - kCornerPictureWidth, 0, kCornerPictureWidth, kCornerPictureHeight),
                cornerPicture(doc.lockState != 0 ? 429 : 430));
    if (!doc.pattern)
        return;
    const QColor mark = qColorFromColorRef(getDisplayColor(9));
    for (const TKelement* e : doc.selection)
        if (e->kind == kElementPart) {
            p.setPen(solidPen(mark, 1.0));
            drawSelectionBox(p, view, *e);
        }
    p.setAntialiasing(true);
    // The two tools of viewer mode show their marks as in editing mode.
    if ((g_editMode == 6 || g_editMode == 8) && view.currentTool)
        view.currentTool->drawOverlay(p);
}

void PatternViewDrawing::drawWelcome(PatternPainter& p, const PatternViewState& view)
{
    p.setFont(uiFont(12, p.dpiY()));
    p.setTextColour(Qt::black);
    const int cx = view.clientWidth / 2, cy = view.clientHeight / 2;
    const struct {
        int id, dy;
    } lines[] = {{239, -30}, {241, 0}, {242, 20}, {243, 40}};
    // The lines stay on the sheet: a sheet narrower than the widest line gets a smaller font.
    const SheetGrid g = SheetGrid::of(g_pGFdoc);
    const Xform x(view);
    const double sheetWidth = x(-g.ms + g.Wg, 0.0).x() - x(-g.ms, 0.0).x() - 8.0;
    double widest = 0.0;
    for (const auto& l : lines)
        widest = std::max(widest, p.textExtent(QString::fromStdString(loadString(l.id))).width());
    if (widest > sheetWidth && sheetWidth > 0.0)
        p.setFont(uiFont(std::max(6.0, 12.0 * sheetWidth / widest), p.dpiY()));
    for (const auto& l : lines) {
        const std::string text = loadString(l.id);
        if (!text.empty())
            drawCentredText(p, QString::fromStdString(text), cx, cy + l.dy, true);
    }
}

void PatternViewDrawing::drawRegistrationDistance(PatternPainter& p, const PatternViewState& view, const GFdoc& doc)
{
    const CPaper& paper = doc.settings.paper;
    const int X = truncToDevice(paper.getPaperWidth() - CutTomboRightMM - CutTomboLeftMM);
    const int Y = truncToDevice(paper.getPaperHeight() - CutTomboButtomMM - CutTomboTopMM);
    const std::string text = iLengthUnitID == 1 ? formatString(393, {X / 25.4, Y / 25.4}) : formatString(394, {X, Y});
    const QString shown = QString::fromStdString(text);
    p.setFont(uiFont(10, p.dpiY()));
    p.setTextColour(bDarkMode ? grey(0.85) : QColor(Qt::black));
    // Beside the mode picture of the top-right corner when it fits there, else below it.
    const QRectF corner(view.clientWidth - kCornerPictureWidth, 0, kCornerPictureWidth, kCornerPictureHeight);
    const double top = std::trunc(20 - p.textAscent());
    const double width = p.textExtent(shown).width();
    const bool clear = 20.0 + width + 4.0 <= corner.left() || top >= corner.bottom();
    p.drawText(QPointF(20, clear ? top : corner.bottom() + 4.0), 0.0, shown);
}

void PatternViewDrawing::draw(PatternPainter& p, PatternViewState& view)
{
    if (view.clientWidth <= 0 || view.clientHeight <= 0)
        return;
    GFdoc* doc = g_pGFdoc;
    drawBackground(p, view);
    drawSheetGrid(p, view);
    if (bShowRegistrationMark)
        drawRegistrationMarks(p, view);
    if (doc && doc->pattern) {
        const int builds = geometryBuilds_;
        drawPattern(p, view, *doc);
        // A dense pattern's first frame after a change builds the geometry and the lists its
        // drawing works through, tens of megabytes: the pages the heap keeps of the latter go
        // back at once rather than lie beside what the next view builds.
        if (builds != geometryBuilds_)
            recordpool::giveBackAfterLargeBuild(cacheBytes(), givenBackAt_);
    }
    if (g_showGuide)
        drawGuides(p, view);

    if (doc) {
        TextRenderParams params;
        params.mapping = [&view](const qvx::Vec2& page) { return view.pageToScreen(page); };
        params.clientWidth = view.clientWidth;
        params.clientHeight = view.clientHeight;
        params.fontCache = &view.textFontCache;
        params.minimumLabelSize = 1.0;
        params.darkSheet = bDarkMode;
        drawTextElements(p, *doc, view.zoom, {0.0, 0.0}, params);
        p.setTextColour(bDarkMode ? grey(0.85) : QColor(Qt::black));
        if (doc->pattern && bDispPartsName)
            drawPartNames(p, view, *doc->pattern);
        if (g_showPageNumbers)
            drawPageNumbers(p, view, *doc);
        if (viewerMode)
            drawViewerOverlay(p, view, *doc);
        else
            drawEditingOverlay(p, view, *doc);
        // The welcome lines point to the guide's cube: no other document shows them.
        if (!doc->pattern && bFirstLaunch && doc->quickStartGuide)
            drawWelcome(p, view);
        if (bShowRegistrationMark)
            drawRegistrationDistance(p, view, *doc);
    }
}
