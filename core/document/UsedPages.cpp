#include "core/document/UsedPages.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/document/Document.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

std::vector<PageCell> usedPages;
std::int32_t usedPageCount = 0;

namespace {

// Largest grid listed page by page while blank pages are printed (a 1000 x 1000 sheet), and the
// most pages one element is tested on page by page (100 x 100 sheets, 18 x 27 m of A4); sound
// patterns stay far below both.
constexpr std::int64_t kMaxListedPages = 1000000;
constexpr std::int64_t kMaxPagesPerElement = 10000;

// Inclusive page range of an extent, clamped to the grid; empty when it lies wholly outside.
struct PageRange {
    int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    bool empty() const { return c1 < c0 || r1 < r0; }
    std::int64_t pageCount() const { return empty() ? 0 : std::int64_t{c1 - c0 + 1} * (r1 - r0 + 1); }
};

PageRange pageRangeOf(double minX, double minY, double maxX, double maxY, double w, double h, int across, int down)
{
    const double c0 = std::floor(minX / w), c1 = std::floor(maxX / w);
    const double r0 = std::floor(minY / h), r1 = std::floor(maxY / h);
    if (!(c1 >= 0.0) || !(r1 >= 0.0) || !(c0 <= across - 1) || !(r0 <= down - 1))
        return {};
    PageRange range;
    range.c0 = c0 < 0.0 ? 0 : static_cast<int>(c0);
    range.r0 = r0 < 0.0 ? 0 : static_cast<int>(r0);
    range.c1 = c1 > across - 1 ? across - 1 : static_cast<int>(c1);
    range.r1 = r1 > down - 1 ? down - 1 : static_cast<int>(r1);
    return range;
}

// The page holding the point, when it lies on the grid.
void markPageOf(const qvx::Vec2& point, double w, double h, int across, int down, std::vector<std::pair<int, int>>& reached)
{
    const PageRange range = pageRangeOf(point.x, point.y, point.x, point.y, w, h, across, down);
    if (!range.empty())
        reached.emplace_back(range.r0, range.c0);
}

// The pages holding a corner (or, while flaps are shown, a flap tip) of the part: what counts of
// a part spread over more pages than any sound pattern reaches.
void markCornerPages(const TKpart& part, bool showFlaps, double w, double h, int across, int down,
                     std::vector<std::pair<int, int>>& reached)
{
    const qvx::Vec2 o = part.origin();
    for (const CFace* face : part.faces)
        for (const CHalfEdge* c : face->corners) {
            markPageOf(o + c->pos2D, w, h, across, down, reached);
            if (showFlaps && c->hasFlap) {
                FlapOutline flap;
                getEdgeFlapOutline(flap, c, o);
                markPageOf(flap.p1, w, h, across, down, reached);
                markPageOf(flap.p2, w, h, across, down, reached);
            }
        }
}

// Box of the part's corners and, while flaps are shown, of its flaps' tip corners.
bool partExtent(const TKpart& part, bool showFlaps, qvx::Box2& box)
{
    const qvx::Vec2 o = part.origin();
    for (const CFace* face : part.faces) {
        for (const CHalfEdge* c : face->corners) {
            box.extend(o + c->pos2D);
            if (showFlaps && c->hasFlap) {
                FlapOutline flap;
                getEdgeFlapOutline(flap, c, o);
                box.extend(flap.p1);
                box.extend(flap.p2);
            }
        }
    }
    return !box.isEmpty();
}

} // namespace

void rebuildUsedPages()
{
    rebuildUsedPages(g_pGFdoc);
}

void rebuildUsedPages(const GFdoc* doc)
{
    usedPages.clear();
    usedPageCount = 0;
    if (doc == nullptr)
        return;
    const int across = doc->pagesAcross;
    const int down = doc->pagesDown;
    if (across <= 0 || down <= 0)
        return;
    // Every page of the grid while blank pages are printed, unless the grid is too large to
    // list (a damaged file): then the pages something reaches, as below.
    if (!bNoPrintBrankPage && std::int64_t{across} * down <= kMaxListedPages) {
        for (int r = 0; r < down; ++r)
            for (int c = 0; c < across; ++c)
                usedPages.push_back({c, r});
        usedPageCount = static_cast<std::int32_t>(usedPages.size());
        return;
    }
    // The pages each element reaches, collected from the elements' page ranges (never from a
    // walk over the whole grid), then sorted into row-major order.
    std::vector<std::pair<int, int>> reached; // (row, column)
    const double w = doc->settings.paper.getPrintableWidth();
    const double h = doc->settings.paper.getPrintableHeight();
    const CPattern* pattern = doc->pattern;
    if (pattern != nullptr && w > 0.0 && h > 0.0) {
        const bool showFlaps = doc->settings.drawFlaps;
        for (const TKpart* part : pattern->parts) {
            qvx::Box2 box;
            if (!partExtent(*part, showFlaps, box))
                continue;
            const PageRange range = pageRangeOf(box.minX, box.minY, box.maxX, box.maxY, w, h, across, down);
            if (range.pageCount() > kMaxPagesPerElement) {
                markCornerPages(*part, showFlaps, w, h, across, down, reached);
                continue;
            }
            for (int r = range.r0; r <= range.r1; ++r)
                for (int c = range.c0; c <= range.c1; ++c)
                    if (part->touchesRect({c * w, r * h}, {(c + 1) * w, (r + 1) * h}))
                        reached.emplace_back(r, c);
        }
        auto markBox = [&](const TKelement& e) {
            const PageRange range = pageRangeOf(e.x, e.y, e.x + e.width, e.y + e.height, w, h, across, down);
            if (range.pageCount() > kMaxPagesPerElement) {
                // A closed box reaches every page of its range, the range's corners among them.
                for (int r : {range.r0, range.r1})
                    for (int c : {range.c0, range.c1})
                        reached.emplace_back(r, c);
                return;
            }
            for (int r = range.r0; r <= range.r1; ++r)
                for (int c = range.c0; c <= range.c1; ++c)
                    if (c * w <= e.x + e.width && r * h <= e.y + e.height && e.x <= (c + 1) * w && e.y <= (r + 1) * h)
                        reached.emplace_back(r, c);
        };
        for (const TKstring* text : pattern->texts)
            markBox(*text);
        for (const TKimage* image : pattern->imagesBehind)
            markBox(*image);
        for (const TKimage* image : pattern->imagesInFront)
            markBox(*image);
    }
    std::sort(reached.begin(), reached.end());
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    usedPages.reserve(reached.size());
    for (const auto& [r, c] : reached)
        usedPages.push_back({c, r});
    usedPageCount = static_cast<std::int32_t>(usedPages.size());
}

PageCell getUsedPage(int n)
{
    if (usedPages.empty())
        return {};
    if (n < 1 || n > usedPageCount || n > static_cast<int>(usedPages.size()))
        return usedPages.front();
    return usedPages[static_cast<std::size_t>(n - 1)];
}

void RegistrationMarks::build(double width, double height)
{
    const double L = CutTomboLeftMM, R = CutTomboRightMM, T = CutTomboTopMM, B = CutTomboButtomMM;
    const double S = CutTomboSizeMM;
    const double xR = width - R;
    const double yB = height - B;
    hasSquare = cutTomboType == 0;
    squareX = L;
    squareY = T;
    squareSize = 5.0;
    cornerMarks.clear();
    if (cutTomboType != 0)
        cornerMarks.push_back({{{L + S, T}, {L, T}, {L, T + S}}});
    cornerMarks.push_back({{{xR - S, T}, {xR, T}, {xR, T + S}}});
    cornerMarks.push_back({{{L, yB - S}, {L, yB}, {L + S, yB}}});
    if (cutTomboType == 2)
        cornerMarks.push_back({{{xR, yB - S}, {xR, yB}, {xR - S, yB}}});
}

double getRegistrationMarkThickness()
{
    return CutTomboThicknessMM;
}
