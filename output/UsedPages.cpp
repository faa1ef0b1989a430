/*
 * Works out which cells of the page grid hold something to print and keeps them in a shared list.
 * A rebuild empties that list and fills it row by row, either with the whole grid or, when blank
 * pages are to be left out, with the cells that a part, text or image reaches. Page numbers are
 * 1-based positions in the list, so a rebuild has to come before a lookup once the document or the
 * options have changed. The registration marks at the end do not use the grid; they are laid out
 * from the paper size and the global margins.
 */
#include "output/UsedPages.h"

#include <cmath>

#include "core/Document.h"
#include "core/Flaps.h"
#include "core/Options.h"
#include "core/Pattern.h"

std::vector<PageCell> usedPages;
// Equals usedPages.size() after a rebuild, on the early returns too.
std::int32_t usedPageCount = 0;

namespace {

// Inclusive page range of an extent, clamped to the grid; empty when it lies wholly outside.
struct PageRange {
    // The defaults describe an empty range (last below first), so loops over a returned {} do not
    // run at all.
    int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    bool empty() const { return c1 < c0 || r1 < r0; }
};

// Page sizes w and h must be above 0; the caller checks that before it asks.
PageRange pageRangeOf(double minX, double minY, double maxX, double maxY, double w, double h, int across, int down)
{
    const double c0 = std::floor(minX / w), c1 = std::floor(maxX / w);
    const double r0 = std::floor(minY / h), r1 = std::floor(maxY / h);
    // The comparisons are written negated so that a NaN coordinate also ends in the empty range.
    if (!(c1 >= 0.0) || !(r1 >= 0.0) || !(c0 <= across - 1) || !(r0 <= down - 1))
        return {};
    PageRange range;
    // Limits are compared as doubles before the cast, because casting a value outside the int
    // range is undefined. With 4 columns of 200 mm, an extent from -30 to 450 has floors -1 and 2,
    // which gives columns 0 to 2.
    range.c0 = c0 < 0.0 ? 0 : static_cast<int>(c0);
    range.r0 = r0 < 0.0 ? 0 : static_cast<int>(r0);
    range.c1 = c1 > across - 1 ? across - 1 : static_cast<int>(c1);
    range.r1 = r1 > down - 1 ? down - 1 : static_cast<int>(r1);
    return range;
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
    // With blank pages allowed the whole grid is listed, whether or not there is a pattern.
    if (!bNoPrintBrankPage) {
        for (int r = 0; r < down; ++r)
            for (int c = 0; c < across; ++c)
                usedPages.push_back({c, r});
        usedPageCount = static_cast<std::int32_t>(usedPages.size());
        return;
    }
    if (across <= 0 || down <= 0)
        return;
    // One flag per cell, stored row by row; the check above keeps a negative count from becoming a
    // huge size here.
    std::vector<char> used(static_cast<std::size_t>(across) * static_cast<std::size_t>(down), 0);
    auto flag = [&](int c, int r) -> char& { return used[static_cast<std::size_t>(r) * across + c]; };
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
            // The box only narrows the search; touchesRect() decides for the single cell. A cell
            // already marked skips that test.
            for (int r = range.r0; r <= range.r1; ++r)
                for (int c = range.c0; c <= range.c1; ++c)
                    if (!flag(c, r) && part->touchesRect({c * w, r * h}, {(c + 1) * w, (r + 1) * h}))
                        flag(c, r) = 1;
        }
        auto markBox = [&](const TKelement& e) {
            // A box that ends exactly on a page edge also counts for the page beyond: with 200 mm
            // pages, x from 100 to 400 gives columns 0 to 2, and column 2 starts at 400, which
            // passes the <= test.
            const PageRange range = pageRangeOf(e.x, e.y, e.x + e.width, e.y + e.height, w, h, across, down);
            for (int r = range.r0; r <= range.r1; ++r)
                for (int c = range.c0; c <= range.c1; ++c)
                    if (!flag(c, r) && c * w <= e.x + e.width && r * h <= e.y + e.height && e.x <= (c + 1) * w &&
                        e.y <= (r + 1) * h)
                        flag(c, r) = 1;
        };
        for (const TKstring* text : pattern->texts)
            markBox(*text);
        for (const TKimage* image : pattern->imagesBehind)
            markBox(*image);
        for (const TKimage* image : pattern->imagesInFront)
            markBox(*image);
    }
    // This walk fixes the page numbers, left to right and then down, whatever order the elements
    // marked the cells in.
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c)
            if (flag(c, r))
                usedPages.push_back({c, r});
    usedPageCount = static_cast<std::int32_t>(usedPages.size());
}

PageCell getUsedPage(int n)
{
    if (usedPages.empty())
        return {};
    // A number out of range falls back to the first used page, so callers get a cell that is in
    // the list.
    if (n < 1 || n > usedPageCount || n > static_cast<int>(usedPages.size()))
        return usedPages.front();
    return usedPages[static_cast<std::size_t>(n - 1)];
}

// Type 0 gives a square at the top left and two corner marks, type 2 four corner marks, other
// types three without the bottom right. The middle point of a mark is its corner, and the arms run
// inwards from there.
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
